// A regular expression tested against the text of a template, usually a
// reference to a variable of the session's global context ("<user.name>").
// Hooks use it as a condition, screen matches as an extra test. Its JSON is
// "regex" (always the default syntax, no options), "invert" (a boolean) and
// the template under "variable", else under "name".
#pragma once

#include "rewrite/tav_match.h"

class TavVariableMatch : public TavMatch {
public:
    explicit TavVariableMatch(const TavJSValue &value);

    // Expands the template (unless it was expanded by its owner already) and
    // searches it; the result is inverted when "invert" is true. A search
    // error counts as no match; without an expression the result is false
    // whatever "invert" says.
    virtual bool runMatch(app_s *session);

    // The text is final: a condition hook expands its arguments, variable
    // texts among them, and they must not be expanded a second time (what a
    // variable resolved to may hold "<...>" or "$&" typed by the host).
    void setTextExpanded(bool expanded) { m_textExpanded = expanded; }

    bool invert() const { return m_invert; }
    const std::string &variableText() const { return m_variableText; }

protected:
    int scanCallback(int n, int position, const TavRegexRegion &region) override;

private:
    bool m_invert = false;
    bool m_textExpanded = false;
    std::string m_variableText;
    std::u16string m_subject;  // the text searched by the current run
};
