// Regular-expression matches: the base of every match object of the engine.
// A match reads its expression and options from JSON, compiles it for 16-bit
// (UTF-16LE) subjects, searches a stretch of 16-bit text and hands every
// match found to its subclass, which builds the group results (a match
// context: group name -> {"matchedString", "location"}). A match may carry two
// more tests: variable matches (an expression tested against a template's
// text) and a cursor location.
//
// Expressions are read as UTF-8 and compiled in UTF-16LE, so a non-ASCII
// character in an expression matches the same character on the screen.
// Searches are bounded (rewrite/onig_limits.h): a search that reaches a bound
// is a search error and finds nothing.
#pragma once

#include "rewrite/tav_location.h"
#include "rewrite/tav_rewrite_base.h"
#include "support/tav_js_value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct app_s;
struct re_pattern_buffer;  // the library's compiled expression
struct re_registers;       // and its match region
class TavScreens;
class TavVariableMatch;

// The groups of one match as the library reports them: byte offsets from
// the start of the subject (twice the unit offsets), -1 for a group that took
// no part in the match. (The library's own region type is not used in this
// header: its name collides with the C library's <regex.h>.)
struct TavRegexRegion {
    int count;
    const int *begin;
    const int *end;
};

class TavMatch : public TavRewriteBase {
public:
    explicit TavMatch(const TavJSValue &value);
    TavMatch(const TavMatch &) = delete;
    TavMatch &operator=(const TavMatch &) = delete;
    ~TavMatch() override;

    // The number of matches over [start, end) (16-bit units, end exclusive);
    // 0 without a compiled expression, -1 on a search error.
    int searchRegex(const char16_t *start, const char16_t *end);

    // Runs every variable match with the engine's session (each one, also
    // after one failed); each one that matches adds 1 to the match count.
    // True when any matched; false without an engine.
    virtual bool runVariableMatches(TavScreens *screens);
    // With a cursor location: whether the engine's cursor is in it (adding 1
    // to the match count when it is). False without a cursor location or an
    // engine.
    virtual bool runCursorMatch(TavScreens *screens);

    bool isValid() const { return m_valid; }
    bool hasRegex() const { return m_regex != nullptr; }
    const std::string &regexText() const { return m_regexText; }
    const TavJSValue &groupMatches() const { return m_groupResults; }
    int matchCount() const { return m_matchCount; }
    const std::string &groupName() const { return m_groupName; }
    void setGroupName(const std::string &name) { m_groupName = name; }
    // Group names by group number; unnamed groups have the empty name.
    const std::vector<std::string> &groupNames() const { return m_groupNames; }
    const std::vector<std::unique_ptr<TavVariableMatch>> &variableMatches() const { return m_variableMatches; }
    const TavLocation &cursorLocation() const { return m_cursor; }
    // The library's text for the last compile or search error; empty after a
    // search that succeeded.
    const std::string &errorText() const { return m_errorText; }
    // The library's option bits (IGNORECASE 1, EXTEND 2, MULTILINE 4,
    // SINGLELINE 8) and the syntax's name ("" for the library's default).
    unsigned options() const { return m_options; }
    const char *syntaxName() const;
    // Replaces the options and syntax with those of an array of option names
    // (as "regexOptions" gives them) and compiles the expression again.
    void setRegexOptions(const TavJSValue &names);

    // 16-bit text to UTF-8; a surrogate without its partner becomes U+FFFD.
    static std::string utf16ToUtf8(const char16_t *start, const char16_t *end);

protected:
    // Reads only "regex" (default syntax, no options): variable matches are
    // described by a few members of an object that may also describe their
    // owner, and must not read the owner's other members.
    struct RegexOnly {};
    TavMatch(const TavJSValue &value, RegexOnly);

    virtual bool _compileRegex();
    // One call per match found: n counts the matches from 0, position is the
    // byte offset of the match from the start of the subject. The result is
    // returned to the library: 0 goes on scanning.
    virtual int scanCallback(int n, int position, const TavRegexRegion &region) = 0;

    // The UTF-8 text of units [start, end) of text, trimmed as configured.
    std::string _getRegionString(const char16_t *text, int start, int end) const;

    // The location object of group results: x, y, w, h 1-based cells.
    static TavJSValue _locationValue(int x, int y, int w, int h, bool block);

    void _readRegex(const TavJSValue &value);
    void _readRegexOptions(const TavJSValue &names);
    void _compileIfGiven();

    bool m_valid = true;
    std::string m_regexText;
    unsigned m_options = 0;
    int m_syntax = -1;  // row of the option-name table; -1: the library's default
    re_pattern_buffer *m_regex = nullptr;
    std::vector<std::string> m_groupNames;
    std::vector<std::unique_ptr<TavVariableMatch>> m_variableMatches;
    TavLocation m_cursor;  // undefined unless "cursor" was given
    TavJSValue m_groupResults;
    int m_matchCount = 0;
    bool m_trimBeginning = false;
    bool m_trimEnd = false;
    std::string m_groupName;
    std::string m_errorText;

private:
    static int _scanForward(int n, int position, re_registers *region, void *state);
    static int _storeName(const unsigned char *name, const unsigned char *nameEnd, int groupCount, int *groups,
                          re_pattern_buffer *regex, void *match);
};
