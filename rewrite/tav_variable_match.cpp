/*
 * Tests a regular expression against expanded template text held as UTF-16, using the search
 * inherited from TavMatch. runMatch clears the previous results, prepares the text and searches
 * it; scanCallback records the groups of a match. The text stays in m_subject because scanCallback
 * cuts the group strings out of it by offset.
 */
#include "rewrite/tav_variable_match.h"

#include "rewrite/tav_screens.h"
#include "rewrite/tav_template.h"
#include "support/trace.h"

#include <climits>

TavVariableMatch::TavVariableMatch(const TavJSValue &value) : TavMatch(value, RegexOnly{})
{
    if (value["invert"].isBool())
        m_invert = value["invert"].boolValue();
    TavJSValue variable = value["variable"];
    m_variableText = variable.isString() ? variable.stringValue() : value["name"].stringValue();
}

bool TavVariableMatch::runMatch(app_s *session)
{
    if (!m_regex)
        return false;
    m_matchCount = 0;
    m_groupResults = TavJSValue();
    std::string text =
        m_textExpanded ? m_variableText : TavTemplate::insertTextString(session, nullptr, m_variableText, TavJSValue());
    m_subject = TavScreens::utf8ToWideString(text);
    TE_Trace(TRACE_MACROS, "TavVariableMatch: Regex attempt [%s] in [%s]\n", m_regexText.c_str(), text.c_str());
    const auto *start = reinterpret_cast<const char16_t *>(m_subject.data());
    int found = searchRegex(start, start + m_subject.size());
    // A negative result counts like zero, so with m_invert set a failed search gives true.
    return m_invert ? found <= 0 : found > 0;
}

int TavVariableMatch::scanCallback(int n, int position, const TavRegexRegion &region)
{
    if (position < 0)
        return 0;
    if (!m_groupResults.isObject())
        m_groupResults = TavJSValueObject();
    const auto *subject = reinterpret_cast<const char16_t *>(m_subject.data());
    for (int i = 0; i < region.count; ++i) {
        // A group that took no part in the match has no text and no place.
        if (region.begin[i] < 0 || region.end[i] < region.begin[i])
            continue;
        // Region offsets count bytes, two to a UTF-16 unit: 4 to 10 becomes units 2 to 5, recorded
        // as place 3 with length 3.
        int start = region.begin[i] / 2;
        int end = region.end[i] / 2;
        std::string text = _getRegionString(subject, start, end);
        const std::string empty;
        // A group beyond the name list is filed under the empty name, the key "$&" reads in a
        // template.
        const std::string &name = static_cast<size_t>(i) < m_groupNames.size() ? m_groupNames[i] : empty;
        TavJSValueObject group;
        group.add("location", _locationValue(start + 1, 1, end - start, 1, false));
        group.add("matchedString", TavJSValue(text));
        m_groupResults.add(name, group);
        // Counts recorded groups, not matches, and stops at INT_MAX instead of overflowing.
        if (m_matchCount < INT_MAX)
            ++m_matchCount;
        TE_Trace(TRACE_MACROS, "TavVariableMatch::scanCallback: match n=%d r=%d i=%d found [%s] %d-%d for group [%s]\n",
                 n, position, i, text.c_str(), region.begin[i], region.end[i], name.c_str());
    }
    return 0;
}
