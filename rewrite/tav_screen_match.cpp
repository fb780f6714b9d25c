#include "rewrite/tav_screen_match.h"

#include "rewrite/tav_screens.h"
#include "support/trace.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {

bool tracingScreens()
{
    return g_nTraceRoute != 0 && (g_dwTraceMask & TRACE_MACROS) != 0;
}

// A unit of the searched text as one byte of a trace line: controls as
// blanks, anything outside ASCII as '?', so no line is cut or garbled.
char narrowed(char16_t unit)
{
    if (unit < 0x20)
        return ' ';
    return unit > 0x7e ? '?' : static_cast<char>(unit);
}

}  // namespace

TavScreenMatch::TavScreenMatch(const TavJSValue &value) : TavMatch(value)
{
    m_objectValid = value.isObject();
    if (!m_objectValid)
        return;
    TavJSValue keep = value["keepMatches"];
    m_keepMatches = keep.isBool() && keep.boolValue();
    TavJSValue attributes = value["attributes"];
    if (attributes.isObject())
        m_attributes.initialize(attributes);
    TavJSValue location = value["location"];
    if (location.isArray() && location[0].isObject()) {
        for (const TavJSValue &element : location.vector())
            m_locations.emplace_back(element);
    } else if (!location.isNull()) {
        // Whatever is not a location form reads as the undefined location:
        // the whole screen.
        m_locations.emplace_back(location);
    }
}

TavScreenMatch::~TavScreenMatch() = default;

void TavScreenMatch::_addCount(int64_t count)
{
    // Saturates: a document may hold thousands of locations and expressions
    // of many groups; only zero and non-zero decide anything.
    m_matchCount = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(m_matchCount) + count, INT_MAX));
}

void TavScreenMatch::_appendResult(const TavJSValue &element)
{
    if (!m_groupResults.isArray())
        m_groupResults = TavJSValueArray();
    m_groupResults.add(element);
}

bool TavScreenMatch::runMatch(TavScreens *engine)
{
    // Every run starts from nothing, also one that cannot search: the last
    // run's results must not stand for this screen.
    m_matchCount = 0;
    m_groupResults = TavJSValue();
    if (!m_objectValid || !engine) {
        TE_Trace(TRACE_MACROS | TRACE_ERRORS, "%s: invalid object state\n", "runMatch");
        return false;
    }
    m_engine = engine;
    if (m_attributes.isValid()) {
        if (m_locations.empty())
            _runAttributeRuns(TavLocation());
        for (const TavLocation &location : m_locations)
            _runAttributeRuns(location);
    } else {
        for (const TavLocation &location : m_locations)
            _runMatchAtLocation(location);
    }
    runVariableMatches(engine);
    runCursorMatch(engine);
    return m_matchCount > 0;
}

void TavScreenMatch::_runMatchAtLocation(const TavLocation &location)
{
    const char16_t *buffer = m_engine->screenBuffer();
    const int64_t lineSize = m_engine->screenBufferLineSize();
    // One cut to the screen for every use of the location; a location wholly
    // outside the screen (or any before the first snapshot) searches nothing.
    const TavScreenArea area = m_engine->clampToSnapshot(location);
    if (!buffer || area.empty)
        return;
    m_current = &location;
    if (location.isUndefined() || hasRegex()) {
        const char16_t *start = buffer;
        const char16_t *end = m_engine->screenBufferEnd();
        if (!location.isUndefined()) {
            // A block, too, is searched as the stretch from its top-left to
            // its bottom-right cell: text beside it on its rows is searched.
            start = buffer + static_cast<int>(area.begin(lineSize));
            end = buffer + static_cast<int>(area.end(lineSize));
        }
        m_currentStart = static_cast<int>(start - buffer);
        m_currentEnd = static_cast<int>(end - buffer);
        if (m_engine->screenDebug() && tracingScreens()) {
            TE_Trace(TRACE_MACROS, "TavScreenMatch::%s: Regex attempt [%s] on the following text:\n",
                     "_runMatchAtLocation", m_regexText.c_str());
            _traceSearchedText(start, end);
        }
        // Without a compiled expression (an undefined location and none
        // given, or one that did not compile) this finds nothing.
        searchRegex(start, end);
    } else if (m_regexText.empty()) {
        // A location without an expression: its text is the result, kept or
        // not.
        TavJSValueObject group;
        group.add("location", TavLocation(location).jsonValue());
        group.add("matchedString", TavJSValue(_locationString(area)));
        TavJSValueObject element;
        element.add("", group);
        _appendResult(element);
        _addCount(1);
    }
    // An expression given that did not compile finds nothing here either: a
    // broken rule must not match every screen.
    m_current = nullptr;
}

void TavScreenMatch::_traceSearchedText(const char16_t *start, const char16_t *end) const
{
    std::string line;
    for (const char16_t *unit = start; unit < end; ++unit) {
        if (*unit == 10) {
            TE_Trace(TRACE_MACROS, "[%s] (EOL newline)\n", line.c_str());
            line.clear();
        } else {
            line += narrowed(*unit);
        }
    }
    if (!line.empty())
        TE_Trace(TRACE_MACROS, "[%s]\n", line.c_str());
}

std::string TavScreenMatch::_locationString(const TavScreenArea &area) const
{
    const char16_t *buffer = m_engine->screenBuffer();
    const int64_t lineSize = m_engine->screenBufferLineSize();
    if (!area.block)
        return _getRegionString(buffer, area.begin(lineSize), area.end(lineSize));
    std::string text;
    for (int row = area.top; row <= area.bottom; ++row) {
        if (row > area.top)
            text += '\n';
        const char16_t *first = buffer + (static_cast<int64_t>(row) - 1) * lineSize + area.left - 1;
        const char16_t *last = first;
        const char16_t *rowEnd = first + (area.right - area.left + 1);
        while (last < rowEnd && *last != 10 && *last != 0)
            ++last;
        text += utf16ToUtf8(first, last);
    }
    return text;
}

int TavScreenMatch::scanCallback(int, int position, const TavRegexRegion &region)
{
    if (position < 0 || !m_engine)
        return 0;
    const bool undefined = !m_current || m_current->isUndefined();
    const int locationStart = undefined ? 0 : static_cast<int>(TavCharIndex(TavScreenIndex(m_currentStart)));
    const int locationEnd = undefined ? 0 : static_cast<int>(TavCharIndex(TavScreenIndex(m_currentEnd)));
    // Group offsets are bytes from the start of the search range.
    const int rangeStart = static_cast<int>(TavCharIndex(TavScreenIndex(m_currentStart)));
    const bool tracing = tracingScreens();
    const bool wantText = m_keepMatches || tracing;
    const char16_t *buffer = m_engine->screenBuffer();
    const int64_t lineSize = m_engine->screenBufferLineSize();
    TavJSValue element;
    for (int i = 0; i < region.count; ++i) {
        if (!region.begin || !region.end || region.begin[i] < 0 || region.end[i] < region.begin[i])
            continue;  // a group that took no part in this match
        const int start = rangeStart + region.begin[i];
        const int end = rangeStart + region.end[i];
        if (wantText) {
            const int startUnit = static_cast<int>(TavCharIndex(start).screenIndex());
            const int endUnit = static_cast<int>(TavCharIndex(end).screenIndex());
            std::string text = _getRegionString(buffer, startUnit, endUnit);
            const std::string &name =
                static_cast<size_t>(i) < m_groupNames.size() ? m_groupNames[static_cast<size_t>(i)] : std::string();
            if (m_keepMatches) {
                TavJSValueObject group;
                group.add("matchedString", TavJSValue(text));
                group.add("location",
                          TavLocation(lineSize, TavScreenIndex(startUnit), TavScreenIndex(endUnit)).jsonValue());
                if (!element.isObject())
                    element = TavJSValueObject();
                element.add(name, group);
            }
            TE_Trace(TRACE_MACROS, "TavScreenMatch::%s: %d: (%d-%d) [%s]=[%s]", "scanCallback", i, start, end,
                     name.c_str(), text.c_str());
        }
        if (!undefined && start >= locationStart && end <= locationEnd) {
            _addCount(region.count);
            TE_Trace(TRACE_MACROS, " (Matched within %d %d)\n", locationStart, locationEnd);
        } else if (undefined) {
            _addCount(region.count);
            TE_Trace(TRACE_MACROS, " (Matched in undefined region)\n");
        } else {
            TE_Trace(TRACE_MACROS, " (Not matched within %d %d)\n", locationStart, locationEnd);
        }
    }
    _appendResult(element);
    return 0;
}

void TavScreenMatch::_runAttributeRuns(const TavLocation &location)
{
    const TavScreenArea area = m_engine->clampToSnapshot(location);
    if (area.empty)
        return;
    const int columns = m_engine->snapshotColumns();
    // The whole screen (no location, or an undefined one) is one stream.
    const bool block = !location.isUndefined() && area.block;
    bool open = false;
    int top = 0, bottom = 0, left = 0, right = 0;
    auto close = [&] {
        // The run as a location of the given kind: a stream run that wraps
        // a row end reads as one stretch of cells.
        _runMatchAtLocation(TavLocation(left + 1, top + 1, right - left + 1, bottom - top + 1, block));
        open = false;
    };
    for (int row = area.top - 1; row <= area.bottom - 1; ++row) {
        // A stream covers whole rows between its first and last; a block
        // only its columns.
        const int first = (block || row == area.top - 1) ? area.left - 1 : 0;
        const int last = (block || row == area.bottom - 1) ? area.right - 1 : columns - 1;
        for (int column = first; column <= last; ++column) {
            const bool selected = m_attributes.matchesChattr(m_engine->getScreenChattr(row, column));
            if (selected && !open) {
                open = true;
                top = bottom = row;
                left = right = column;
            } else if (!selected && open) {
                close();
            }
            // The run's last cell so far: a run that wrapped into this row
            // and ends in it ends on this row, not on the one before.
            if (open) {
                right = column;
                bottom = row;
            }
        }
    }
    if (open)
        close();
}

TavJSValue TavScreenMatch::jsonValue()
{
    TavJSValueObject object;
    jsonValue(object);
    return object;
}

void TavScreenMatch::jsonValue(TavJSValue &object)
{
    object.checkForObject();
    if (!m_regexText.empty())
        object.add("regex", TavJSValue(m_regexText));
    object.addBool("keepMatches", m_keepMatches);
    if (!m_locations.empty()) {
        TavJSValueArray locations;
        for (TavLocation &location : m_locations)
            locations.add(location.jsonValue());
        object.add("location", locations);
    }
    TavRewriteBase::jsonValue(object);
}
