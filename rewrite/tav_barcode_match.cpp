/*
 * Tests a scanned barcode against a regular expression and calls the hooks configured for the
 * outcome. The constructor reads the hooks and the optional location and type conditions. runMatch
 * applies those conditions, then searches; scanCallback collects the groups into m_groupResults,
 * which runMatch passes on to the hooks. Both share m_subject, so it must stay unchanged during a
 * search.
 */
#include "rewrite/tav_barcode_match.h"

#include "rewrite/tav_screens.h"
#include "support/trace.h"

#include <climits>

namespace {

// Checked before tracing so that the JSON text is not built when nobody will see it.
bool tracingMacros()
{
    return g_nTraceRoute != 0 && (g_dwTraceMask & TRACE_MACROS) != 0;
}

// Calls every hook of a copy of the list: a destination may re-arm or free
// the matches it came from.
bool callAll(std::vector<TavHook> hooks, app_s *session, void *caller, const TavJSValue &callValue)
{
    for (TavHook &hook : hooks)
        hook.call(session, caller, callValue);
    // True says that there was a hook to call, not that one succeeded.
    return !hooks.empty();
}

}  // namespace

TavBarcodeMatch::TavBarcodeMatch(const TavJSValue &value, TavScreens *engine) : TavMatch(value), m_engine(engine)
{
    if (!value.isObject())
        return;
    const TavJSValue destinations = value["destinations"];
    // A bare array is the short form for matched hooks alone; an object can name both lists.
    if (destinations.isArray()) {
        TavHook::_fillDestinations(destinations, m_matchedDestinations);
    } else if (destinations.isObject()) {
        TavHook::_fillDestinations(destinations["matched"], m_matchedDestinations);
        TavHook::_fillDestinations(destinations["unmatched"], m_unmatchedDestinations);
    }
    const TavJSValue location = value["location"];
    if (!location.isNull())
        m_location.initialize(location);
    const TavJSValue type = value["type"];
    if (type.isString())
        m_type = type.stringValue();
}

// A missing expression, a wrong location or a wrong type returns false without calling any hook.
// The unmatched hooks run only when the search itself finds nothing, so true can also mean that
// they were called.
bool TavBarcodeMatch::runMatch(app_s *session, const std::string &type, const std::string &value)
{
    if (!m_regex)
        return false;
    m_subject = TavScreens::utf8ToWideString(value);
    m_matchCount = 0;
    // Clears the previous barcode's groups, which would otherwise reach the hooks with this one.
    m_groupResults = TavJSValue();
    if (m_location.isValid()) {
        int column = -1, row = -1, columns = 0, rows = 0;
        if (m_engine) {
            m_engine->cursor(&column, &row);
            if (m_engine->host().screen_size)
                m_engine->host().screen_size(m_engine->host().context, &columns, &rows);
        }
        // The cursor is 0-based and the location 1-based: a cursor at column 4, row 2 is tested as
        // 5, 3. Without an engine the test gets 0, 0.
        if (!m_location.contains(columns, column + 1, row + 1))
            return false;
    }
    if (!m_type.empty() && m_type != type)
        return false;
    const char16_t *start = m_subject.data();
    const int found = searchRegex(start, start + m_subject.size());
    if (found <= 0) {
        TavJSValueObject callValue;
        callValue.setWithPath("barcode.matchedString", TavJSValue(value));
        callValue.setWithPath("type.matchedString", TavJSValue(type));
        return callAll(m_unmatchedDestinations, session, this, callValue);
    }
    TavJSValue callValue = m_groupResults.isObject() ? m_groupResults : TavJSValueObject();
    callValue.setWithPath("barcode.matchedString", TavJSValue(value));
    callValue.setWithPath("type.matchedString", TavJSValue(type));
    if (tracingMacros())
        TE_Trace(TRACE_MACROS, "%s: itemGroups = %s\n", "runMatch", callValue.jsonString().c_str());
    return callAll(m_matchedDestinations, session, this, callValue);
}

int TavBarcodeMatch::scanCallback(int n, int position, const TavRegexRegion &region)
{
    if (position < 0)
        return 0;
    if (!m_groupResults.isObject())
        m_groupResults = TavJSValueObject();
    const char16_t *subject = m_subject.data();
    for (int i = 0; i < region.count; ++i) {
        // A group that took no part in the match has no text and no place.
        if (region.begin[i] < 0 || region.end[i] < region.begin[i])
            continue;
        // Region offsets count bytes and the subject has two per UTF-16 unit. Bytes 6 to 12 are
        // units 3 to 6, reported as starting at 4 with length 3.
        const int start = region.begin[i] / 2;
        const int end = region.end[i] / 2;
        const std::string text = _getRegionString(subject, start, end);
        const std::string empty;
        // A group beyond the known names is stored under the empty name.
        const std::string &name = static_cast<size_t>(i) < m_groupNames.size() ? m_groupNames[i] : empty;
        TavJSValueObject group;
        group.add("location", _locationValue(start + 1, 1, end - start, 1, false));
        group.add("matchedString", TavJSValue(text));
        m_groupResults.add(name, group);
        // Counts groups, not whole matches, and stops at INT_MAX because signed overflow is
        // undefined.
        if (m_matchCount < INT_MAX)
            ++m_matchCount;
        TE_Trace(TRACE_MACROS, "TavBarcodeMatch: match n=%d r=%d i=%d found [%s] %d-%d for group [%s]\n", n, position,
                 i, text.c_str(), region.begin[i], region.end[i], name.c_str());
    }
    return 0;
}
