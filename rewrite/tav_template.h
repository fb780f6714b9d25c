// Text templates: plain text with references to the session's global JSON
// context ("<path>", nested as "<list.<index>>") and to the groups of the
// current match ("$&" the whole match, "$+{name}" a named group), and the
// escapes \n, \r and \\. One expansion returns the text and, when given a
// feed, hands it the text as it is produced, so that group references can
// copy the matched screen cells (with their attributes) instead of retyping
// them.
//
// Only the template's own text is interpreted. What a reference or a group
// resolves to comes from the host or from variables the host filled, so it
// is inserted literally and never read again as a template.
#pragma once

#include "support/tav_js_value.h"

#include <cstdint>
#include <string>

struct app_s;

// What receives an expansion while it is produced (a rewrite item writing
// into its screen).
class TavTextFeed {
public:
    virtual ~TavTextFeed() = default;
    // One character (a whole code point) of the expanded text.
    virtual void _insertText(int32_t character) = 0;
    // A group reference: copy the screen cells of the group's location (the
    // location object of a match context).
    virtual void _insertTextFrom(const TavJSValue &location) = 0;
};

class TavTemplate {
public:
    // References nest at most this deep ("<a.<b.<c>>>" is three levels).
    static constexpr int kMaxNesting = 10;

    // Expands text. References read the global context of session (none for a
    // null session); group forms read context, the match context (may be
    // null). The result does not depend on whether item is given.
    static std::string insertTextString(app_s *session, TavTextFeed *item, const std::string &text,
                                        const TavJSValue &context);
};
