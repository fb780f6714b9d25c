/*
 * Compiles a rule's expression with Oniguruma, runs it over UTF-16 text and evaluates the variable
 * and cursor tests a rule may carry instead or as well. Construction reads the pattern and options
 * first, then compiles, which also fills the table of group names. searchRegex passes each match
 * through _scanForward to the subclass's scanCallback, which decides whether the scan goes on.
 * Variable and cursor tests run separately and add their successes to m_matchCount. A failed
 * compilation or scan leaves its message in m_errorText.
 */
#include "rewrite/tav_match.h"

#include "rewrite/onig_limits.h"
#include "rewrite/tav_screens.h"
#include "rewrite/tav_variable_match.h"
#include "support/trace.h"
#include "support/utf8.h"

#include <oniguruma.h>

#include <chrono>
#include <climits>
#include <cstring>

namespace {

// m_syntax holds the row number of an entry in the table below, or -1 for the library's default
// syntax, so reordering rows is harmless only while no number is kept elsewhere.
struct RegexOptionName {
    const char *name;
    OnigOptionType option;   // OR-ed into the options
    OnigSyntaxType *syntax;  // or, when not null, the syntax (the last one named wins)
};

// The names "regexOptions" accepts; any other name is ignored.
const RegexOptionName kRegexOptionNames[] = {
    {"IGNORECASE", ONIG_OPTION_IGNORECASE, nullptr},
    {"EXTEND", ONIG_OPTION_EXTEND, nullptr},
    {"MULTILINE", ONIG_OPTION_MULTILINE, nullptr},
    {"SINGLELINE", ONIG_OPTION_SINGLELINE, nullptr},
    {"POSIX_BASIC", 0, ONIG_SYNTAX_POSIX_BASIC},
    {"POSIX_EXTENDED", 0, ONIG_SYNTAX_POSIX_EXTENDED},
    {"PERL", 0, ONIG_SYNTAX_PERL},
    {"PERL_NG", 0, ONIG_SYNTAX_PERL_NG},
    {"GNU_REGEX", 0, ONIG_SYNTAX_GNU_REGEX},
    {"GREP", 0, ONIG_SYNTAX_GREP},
};

// What the scan callback returns to stop a scan that ran out of time; the
// library hands a non-zero callback result back as the scan's result.
constexpr int kScanTimedOut = 0x7FFF0001;

bool isHighSurrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Compile errors pass info because some messages quote the offending part of the pattern; scan
// errors have none to pass.
std::string errorString(int code, OnigErrorInfo *info)
{
    OnigUChar text[ONIG_MAX_ERROR_MESSAGE_LEN];
    if (info)
        onig_error_code_to_str(text, code, info);
    else
        onig_error_code_to_str(text, code);
    return reinterpret_cast<const char *>(text);
}

}  // namespace

TavMatch::TavMatch(const TavJSValue &value) : TavRewriteBase(value)
{
    if (value.isString()) {
        m_regexText = value.stringValue();
        _compileIfGiven();
        return;
    }
    if (!value.isObject())
        return;
    // Text, options and syntax must all be set before compiling, since _compileRegex reads the
    // three members.
    _readRegex(value);
    _readRegexOptions(value["regexOptions"]);
    _compileIfGiven();

    TavJSValue variables = value["variables"];
    TavJSValue variable = value["variable"];
    TavJSValue cursor = value["cursor"];
    // Only the first form that fits is used, in the order list, single object, name, cursor; a
    // cursor beside a usable variable is ignored. The list is taken only if its first element is
    // an object.
    if (variables.isArray() && variables[0].isObject()) {
        for (const TavJSValue &element : variables.vector())
            m_variableMatches.push_back(std::make_unique<TavVariableMatch>(element));
    } else if (variable.isObject()) {
        m_variableMatches.push_back(std::make_unique<TavVariableMatch>(variable));
    } else if (variable.isString()) {
        // With a plain name, the variable's other settings sit beside it, so the whole rule is
        // passed on as the description.
        m_variableMatches.push_back(std::make_unique<TavVariableMatch>(value));
    } else if (cursor.isObject() || cursor.isArray()) {
        m_cursor = TavLocation(cursor);
    }
    m_trimBeginning = value["trimBeginning"].isBool() && value["trimBeginning"].boolValue();
    m_trimEnd = value["trimEnd"].isBool() && value["trimEnd"].boolValue();
}

// Reads the pattern alone: options, variables, cursor and trim flags in the value are not looked
// at.
TavMatch::TavMatch(const TavJSValue &value, RegexOnly) : TavRewriteBase(value)
{
    if (value.isObject())
        _readRegex(value);
    _compileIfGiven();
}

TavMatch::~TavMatch()
{
    if (m_regex)
        onig_free(m_regex);
}

void TavMatch::_readRegexOptions(const TavJSValue &names)
{
    for (const TavJSValue &option : names.vector()) {
        if (!option.isString())
            continue;
        for (size_t row = 0; row < sizeof kRegexOptionNames / sizeof kRegexOptionNames[0]; ++row) {
            const RegexOptionName &entry = kRegexOptionNames[row];
            if (std::strcmp(entry.name, option.stringValue()) != 0)
                continue;
            // A syntax is stored by row and replaces the earlier one, while options accumulate.
            if (entry.syntax)
                m_syntax = static_cast<int>(row);
            else
                m_options |= entry.option;
        }
    }
}

// Replaces the earlier options instead of adding to them, then compiles again, because options are
// fixed into the compiled expression.
void TavMatch::setRegexOptions(const TavJSValue &names)
{
    m_options = 0;
    m_syntax = -1;
    _readRegexOptions(names);
    _compileIfGiven();
}

void TavMatch::_readRegex(const TavJSValue &value)
{
    m_regexText = value["regex"].stringValue();
}

void TavMatch::_compileIfGiven()
{
    // No pattern counts as valid, as a rule may consist of variable or cursor tests only; m_regex
    // then stays null and searchRegex finds nothing.
    m_valid = m_regexText.empty() ? true : _compileRegex();
}

std::string TavMatch::utf16ToUtf8(const char16_t *start, const char16_t *end)
{
    std::string text;
    for (const char16_t *unit = start; unit < end; ++unit) {
        uint32_t codePoint = *unit;
        // The bound is checked before unit[1] is read, so a high surrogate at the very end is
        // treated as a lone one.
        if (isHighSurrogate(codePoint) && unit + 1 < end && isLowSurrogate(unit[1])) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (unit[1] - 0xDC00);
            ++unit;
        }
        // A lone surrogate has no UTF-8 form; the encoder writes U+FFFD.
        text += tavUnicodeToUTF8String(static_cast<int32_t>(codePoint));
    }
    return text;
}

bool TavMatch::_compileRegex()
{
    tavRegexInitialize();
    // Compiling can happen more than once, so the old expression is released and its group names
    // dropped before the new pattern is tried; a failure then leaves nothing of the old one.
    if (m_regex) {
        onig_free(m_regex);
        m_regex = nullptr;
    }
    m_groupNames.clear();
    std::u16string pattern = TavScreens::utf8ToWideString(m_regexText);
    const auto *patternStart = reinterpret_cast<const OnigUChar *>(pattern.data());
    // The library addresses bytes, so a pattern of three 16-bit units ends six bytes after its
    // start.
    const OnigUChar *patternEnd = patternStart + pattern.size() * sizeof(char16_t);

    OnigCompileInfo info;
    // The number of fields that follow in the structure, as the library requires.
    info.num_of_elements = 5;
    info.pattern_enc = TAV_REGEX_ENCODING;
    info.target_enc = TAV_REGEX_ENCODING;
    info.syntax = m_syntax < 0 ? ONIG_SYNTAX_DEFAULT : kRegexOptionNames[m_syntax].syntax;
    info.option = m_options;
    info.case_fold_flag = 0;
    OnigErrorInfo errorInfo{};
    int result = onig_new_deluxe(&m_regex, patternStart, patternEnd, &info, &errorInfo);
    if (result != ONIG_NORMAL) {
        // Null keeps searchRegex and the destructor away from an expression that was not built.
        m_regex = nullptr;
        m_errorText = errorString(result, &errorInfo);
        TE_Trace(TRACE_MACROS | TRACE_ERRORS, "%s ERROR: %s\n", "_compileRegex", m_errorText.c_str());
        return false;
    }
    m_errorText.clear();
    onig_foreach_name(m_regex, &TavMatch::_storeName, this);
    return true;
}

const char *TavMatch::syntaxName() const
{
    return m_syntax < 0 ? "" : kRegexOptionNames[m_syntax].name;
}

int TavMatch::_storeName(const unsigned char *name, const unsigned char *nameEnd, int groupCount, int *groups,
                         re_pattern_buffer *, void *match)
{
    auto *self = static_cast<TavMatch *>(match);
    // Zero tells the library to go on with the next name.
    if (groupCount < 1 || !groups || groups[0] < 0)
        return 0;
    // The name arrives in the target encoding: whole 16-bit units, converted
    // as characters rather than by their low bytes.
    std::vector<char16_t> units;
    // Low byte first: 0x41 0x00 becomes the unit 0x0041, the letter A.
    for (const OnigUChar *byte = name; byte + 1 < nameEnd; byte += 2)
        units.push_back(static_cast<char16_t>(byte[0] | (byte[1] << 8)));
    size_t group = static_cast<size_t>(groups[0]);
    // The table is indexed by group number, and names need not arrive in that order. If group 3
    // comes first, the table grows to four entries, and 0 to 2 stay empty until their names come,
    // if they have any. A name shared by several groups is stored for the first of them only.
    if (self->m_groupNames.size() <= group)
        self->m_groupNames.resize(group + 1);
    self->m_groupNames[group] = utf16ToUtf8(units.data(), units.data() + units.size());
    return 0;
}

namespace {

// Only the time spent in the library counts against the scan's limit, not
// what the subclass does with each match.
struct ScanState {
    TavMatch *match;
    std::chrono::steady_clock::duration searching{};
    // Starts when the state is built, just before the scan, so the search for the first match is
    // counted too.
    std::chrono::steady_clock::time_point resumed = std::chrono::steady_clock::now();
};

}  // namespace

int TavMatch::_scanForward(int n, int position, re_registers *region, void *state)
{
    auto *scan = static_cast<ScanState *>(state);
    scan->searching += std::chrono::steady_clock::now() - scan->resumed;
    // Checked as each match is reported, before the subclass sees it; the match that arrives over
    // the limit is not delivered.
    if (scan->searching > std::chrono::milliseconds(kTavRegexScanTimeLimitMs))
        return kScanTimedOut;
    // The arrays belong to the region, which the library reuses for the next match, so a callback
    // must copy any offsets it wants to keep.
    TavRegexRegion groups{region ? region->num_regs : 0, region ? region->beg : nullptr,
                          region ? region->end : nullptr};
    // Zero continues the scan. Any other value ends it and becomes the scan's result, so a
    // negative one is reported by searchRegex as an error.
    int result = scan->match->scanCallback(n, position, groups);
    scan->resumed = std::chrono::steady_clock::now();
    return result;
}

// Gives the number of matches when every callback returned 0, 0 without a compiled expression, and
// -1 after an error or timeout. Empty text is still scanned, since an expression can match nothing
// at all.
int TavMatch::searchRegex(const char16_t *start, const char16_t *end)
{
    if (!m_regex || !start || end < start)
        return 0;
    // The library reads a high surrogate as the first half of a 4-byte
    // character; one in the last unit would make it read past the end.
    if (end > start && isHighSurrogate(end[-1]))
        --end;
    OnigRegion *region = onig_region_new();
    ScanState scan{this};
    int result =
        onig_scan(m_regex, reinterpret_cast<const OnigUChar *>(start), reinterpret_cast<const OnigUChar *>(end), region,
                  ONIG_OPTION_NONE, &TavMatch::_scanForward, &scan);
    // Freed before the result is examined, so the error path releases it too; the 1 frees the
    // structure along with its arrays.
    onig_region_free(region, 1);
    // kScanTimedOut is positive and would pass for a huge match count, so it needs its own test.
    if (result < 0 || result == kScanTimedOut) {
        m_errorText = result == kScanTimedOut ? "scan time limit over" : errorString(result, nullptr);
        TE_Trace(TRACE_MACROS | TRACE_ERRORS, "TavMatch::%s: ERROR: %s\n", "searchRegex", m_errorText.c_str());
        return -1;
    }
    m_errorText.clear();
    TE_Trace(TRACE_MACROS, "TavMatch::%s: total: %d match(es)\n", "searchRegex", result);
    return result;
}

// Here start and end count 16-bit units, while Oniguruma's offsets count bytes: bytes 4 to 10 are
// units 2 to 5. A group that took no part has offset -1 and gives an empty string. Trimming
// removes spaces and tabs only, and text made of nothing else becomes empty.
std::string TavMatch::_getRegionString(const char16_t *text, int start, int end) const
{
    if (!text || start < 0 || end <= start)
        return std::string();
    const char16_t *first = text + start;
    const char16_t *last = text + end;
    if (m_trimBeginning)
        while (first < last && (*first == ' ' || *first == '\t'))
            ++first;
    if (m_trimEnd)
        while (last > first && (last[-1] == ' ' || last[-1] == '\t'))
            --last;
    return utf16ToUtf8(first, last);
}

// Builds the x, y, w, h form that TavLocation::initialize reads.
TavJSValue TavMatch::_locationValue(int x, int y, int w, int h, bool block)
{
    TavJSValueObject location;
    location.add("x", TavJSValue(x));
    location.add("y", TavJSValue(y));
    location.add("w", TavJSValue(w));
    location.add("h", TavJSValue(h));
    location.addBool("block", block);
    location.add("description", TavJSValue("No Description"));
    return location;
}

bool TavMatch::runVariableMatches(TavScreens *screens)
{
    if (!screens)
        return false;
    // Before the first pass the engine has not stored its session yet.
    app_s *session = screens->app() ? screens->app() : screens->host().session;
    bool any = false;
    // No early exit: later variables are tested after a success too, and each success counts.
    for (const std::unique_ptr<TavVariableMatch> &variable : m_variableMatches) {
        if (variable->runMatch(session)) {
            // The count stops at the maximum, because overflowing a signed integer is undefined.
            if (m_matchCount < INT_MAX)
                ++m_matchCount;
            any = true;
        }
    }
    return any;
}

bool TavMatch::runCursorMatch(TavScreens *screens)
{
    // A cursor given as a bare point has no size, is therefore undefined, and gives false here.
    if (!screens || !m_cursor.isValid())
        return false;
    int columns = 0;
    int rows = 0;
    if (screens->host().screen_size)
        screens->host().screen_size(screens->host().context, &columns, &rows);
    int column = -1;
    int row = -1;
    screens->cursor(&column, &row);
    // The engine's position counts from 0 and locations from 1, so a cursor at 0, 0 is tested as
    // cell 1, 1.
    bool inside = m_cursor.contains(columns, column + 1, row + 1);
    TE_Trace(TRACE_MACROS, inside ? "%s: cursor at %d %d, in location\n" : "%s: cursor at %d %d, NOT in location\n",
             "runCursorMatch", column + 1, row + 1);
    // Called for its trace of the region; the returned text is not used.
    m_cursor.description();
    if (inside)
        if (m_matchCount < INT_MAX)
            ++m_matchCount;
    return inside;
}
