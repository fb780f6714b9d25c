/*
 * Holds the rewrite engine's documents and drives its matching passes. Loading a document adds
 * hooks, options and screens to what earlier documents left. A pass copies the host's cells into
 * one flat text, drops what the previous pass produced, then tries the screens in order;
 * runMatches does this in one go, runMatchesUntil in slices that resume from m_nextScreen and
 * m_screenProgress. m_runStage, m_runPending and m_passBegun carry a run from one call to the
 * next, while m_inPass turns nested requests into a follow-up.
 */
#include "rewrite/tav_screens.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "rewrite/tav_barcode_match.h"
#include "rewrite/tav_screen.h"
#include "rewrite/tav_screen_timer.h"
#include "support/trace.h"
#include "support/utf8.h"

namespace {

constexpr char16_t kLineFeed = 10;
constexpr char16_t kReplacement = 0xfffd;

// One cell is one unit: a character that needs a surrogate pair (or is half
// of one) would, cut to 16 bits, name an unrelated character or a key value.
char16_t cellUnit(uint32_t character)
{
    // Cut to 16 bits, U+1F600 would read as 0xf600; it becomes U+FFFD instead. The result is
    // always exactly one unit, which keeps offsets in the snapshot equal to cell positions.
    if (character > 0xffff || (character >= 0xd800 && character <= 0xdfff))
        return kReplacement;
    return static_cast<char16_t>(character);
}

}  // namespace

TavScreens::TavScreens(const tav_screen_host &host) : m_host(host) {}

TavScreens::TavScreens(const TavJSValue &document, const tav_screen_host &host) : m_host(host)
{
    loadScreens(document);
}

bool TavScreens::loadScreens(const TavJSValue &document)
{
    // The order below matters to the screens: each is built with a pointer to this engine, when
    // the document's screenOptions are already in place but its rewriteOptions are not.
    _initialize(document);
    const bool object = document.isObject();
    const TavJSValue screens = object ? document["screens"] : document;
    const TavJSValue rewriteOptions = object ? document["rewriteOptions"] : TavJSValue();
    const TavJSValue screenOptions = object ? document["screenOptions"] : TavJSValue();
    const TavJSValue events = object ? document["events"] : TavJSValue();

    // A name whose hook list comes out empty is not stored, so a later document can still supply
    // that event.
    if (events.isObject()) {
        for (const std::string &name : events.keys()) {
            std::vector<TavHook> hooks;
            TavHook::_fillDestinations(events[name], hooks);
            // The first document loaded keeps its event: documents load in
            // name order, so which one that is does not depend on the machine.
            if (!hooks.empty() && m_events.find(name) == m_events.end())
                m_events.emplace(name, std::move(hooks));
        }
    }
    if (screenOptions.isObject()) {
        m_screenDebug = screenOptions["screenDebug"].boolValue();
        m_dataThreshold = screenOptions["dataThreshold"].saturatedIntValue();
        m_dataTimeout = screenOptions["dataTimeout"].saturatedIntValue();
        // Starts from a fresh object so that no attribute of an earlier document survives in the
        // new defaults.
        m_defaultAttributes = TavRewriteAttribute();
        m_defaultAttributes.initialize(screenOptions["defaultAttributes"]);
    }
    _loadScreens(screens);
    if (rewriteOptions.isObject()) {
        m_rewriteWidth = rewriteOptions["w"].saturatedIntValue();
        m_rewriteHeight = rewriteOptions["h"].saturatedIntValue();
        // A missing "enabled" counts as on: {"w": 80, "h": 24} alone makes rewriteEnabled true,
        // while "enabled" without a positive size does not.
        const TavJSValue enabled = rewriteOptions["enabled"];
        m_rewriteEnabled = enabled.isNull() || enabled.boolValue();
    }
    const TavJSValue matched = object ? document["cursorTypeMatched"] : TavJSValue();
    if (matched.isString())
        m_cursorMatched = _cursorTypeFromString(matched.stringValue());
    const TavJSValue unmatched = object ? document["cursorTypeUnmatched"] : TavJSValue();
    if (unmatched.isString())
        m_cursorUnmatched = _cursorTypeFromString(unmatched.stringValue());
    return true;
}

// Names are compared exactly, case included; any other text, an empty one too, gives the follow
// policy.
TavScreens::TavScreenCursorType TavScreens::_cursorTypeFromString(const std::string &name)
{
    if (name == "lock")
        return kCursorLock;
    if (name == "hidden" || name == "off")
        return kCursorHidden;
    return kCursorFollow;
}

// The pointer leads into the map's own node, so it stays good while further documents add other
// events.
const std::vector<TavHook> *TavScreens::eventHooks(const std::string &name) const
{
    auto found = m_events.find(name);
    return found == m_events.end() ? nullptr : &found->second;
}

void TavScreens::updateCursor(int column, int row)
{
    // The session is known from the first pass on; before it there is no
    // mirror to move.
    if (!m_session || !m_host.mirror_cursor)
        return;
    int mirrorColumn = 0, mirrorRow = 0;
    if (m_rewriteList.map(column, row, &mirrorColumn, &mirrorRow))
        m_host.mirror_cursor(m_host.context, mirrorColumn, mirrorRow);
    else
        m_host.mirror_cursor(m_host.context, column, row);
}

TavScreens::~TavScreens()
{
    clearHotspots();
    // Last to first, as they were loaded.
    while (!m_screens.empty())
        m_screens.pop_back();
    // Waiting timers go without running.
    while (!m_timers.empty())
        m_timers.pop_back();
    releaseBuffer();
    m_events.clear();
}

// Anything but an array leaves m_valid as earlier documents set it; an empty array sets it
// although it adds no screen.
void TavScreens::_loadScreens(const TavJSValue &screens)
{
    if (!screens.isArray())
        return;
    for (const TavJSValue &element : screens.vector())
        m_screens.push_back(std::make_unique<TavScreen>(element, this));
    m_valid = true;
}

TavScreen *TavScreens::getScreenByName(const std::string &name) const
{
    for (const std::unique_ptr<TavScreen> &screen : m_screens)
        if (screen->description() == name)
            return screen.get();
    return nullptr;
}

bool TavScreens::runMatches(app_s *session)
{
    if (m_inPass) {
        // A destination asked for a whole pass: running it here would match
        // screens on a snapshot the running pass is still using and could
        // recurse without end.
        m_passRequested = true;
        TE_Trace(TRACE_MACROS, "TavScreens::%s: a pass asked for during a pass runs after it\n", "runMatches");
        return false;
    }
    // INT64_MAX stands for no deadline: the clock checks in this class are skipped for it.
    runMatchesUntil(session, true, INT64_MAX);
    return true;
}

// One run moves m_runStage from 0 to 1 for its pass, then to 2 if a hook asked for another pass,
// then back to 0. With start set while a pass is unfinished, m_runPending stays true until that
// run is back at 0, and the loop then begins the new one.
bool TavScreens::runMatchesUntil(app_s *session, bool start, int64_t deadline)
{
    if (m_inPass) {
        m_passRequested = true;
        TE_Trace(TRACE_MACROS, "TavScreens::%s: a pass asked for during a pass runs after it\n", "runMatches");
        return false;
    }
    if (start)
        m_runPending = true;
    // At most the unfinished run and one more: a run is a pass and at most
    // one follow-up, and m_runPending is set only above.
    while (m_runStage != 0 || m_runPending) {
        // Only a pass not yet begun is held back by the clock. One that has begun goes on even if
        // the deadline is already past, so repeated late calls still advance it. A follow-up held
        // back here keeps m_runStage at 2, which passUnfinished reports.
        if (!m_passBegun) {
            // A pass begins only while time is left, so that it starts on
            // the screen as it is when it can run.
            if (deadline != INT64_MAX && nowMs() >= deadline)
                return false;
            // A request left over from an earlier follow-up is dropped here, since the run now
            // starting serves it. At stage 2 this block is skipped: the follow-up belongs to the
            // run already under way.
            if (m_runStage == 0) {
                m_runPending = false;
                m_passRequested = false;
                m_runStage = 1;
            }
            _beginPass(session);
        }
        // Returning without _endPass keeps m_passBegun set, so the next call resumes on the same
        // snapshot instead of taking a new one.
        if (!_matchScreens(deadline))
            return false;
        _endPass();
        if (m_runStage == 1 && m_passRequested) {
            // Served once; a request made during the follow-up stays pending
            // for the caller's next run, so destinations that always ask
            // cannot spin.
            m_passRequested = false;
            m_runStage = 2;
        } else {
            m_runStage = 0;
        }
    }
    return true;
}

void TavScreens::_beginPass(app_s *session)
{
    // Must come before the session is set: takeSnapshot puts the host's session in m_session, and
    // the caller's, when given, replaces it. Its result is not needed; with no screen to copy, the
    // pass runs on the text of the previous snapshot.
    takeSnapshot();
    if (session)
        m_session = session;
    // These results build up over all slices of a pass, so they are emptied here and not when a
    // slice resumes.
    _clearHotspots();
    _clearRewriteMap();
    m_armedBarcodeMatches.clear();
    m_nextScreen = 0;
    m_screenProgress = TavScreenProgress();
    m_passBegun = true;
}

bool TavScreens::_matchScreens(int64_t deadline)
{
    // Set only while a slice is running, and reset on every way out. Between slices inPass is
    // false although passUnfinished is true.
    m_inPass = true;
    // By index: a destination may load more screens while the pass runs.
    while (m_nextScreen < m_screens.size()) {
        // The screen is owned through a unique_ptr, so this pointer holds even if loading more
        // screens makes the vector move its elements.
        TavScreen *screen = m_screens[m_nextScreen].get();
        // On false neither m_nextScreen nor m_screenProgress is touched, so the next call
        // re-enters this screen at the match it had reached.
        if (!screen->matchScreenUntil(this, m_screenProgress, deadline)) {
            m_inPass = false;
            if (m_slicesStopped < INT32_MAX)
                ++m_slicesStopped;
            TE_Trace(TRACE_MACROS, "TavScreens::%s: pass stopped inside screen %d, goes on at the next call\n",
                     "runMatches", static_cast<int>(std::min<size_t>(m_nextScreen, INT32_MAX)));
            return false;
        }
        // Progress belongs to one screen; left as it was, it would make the next screen start
        // partway through its matches.
        m_screenProgress = TavScreenProgress();
        ++m_nextScreen;
        const bool matched = screen->isMatched();
        if (matched)
            for (const std::unique_ptr<TavBarcodeMatch> &barcode : screen->barcodeMatchList())
                m_armedBarcodeMatches.push_back(barcode.get());
        // Ending here counts as a complete pass: the screens after this one are not tested, and
        // the result is true.
        if (matched ? !screen->matchedContinue() : !screen->unmatchedContinue())
            break;
        // After the last screen the clock is not asked, so a pass with nothing left to test ends
        // now rather than in another slice.
        if (deadline != INT64_MAX && m_nextScreen < m_screens.size() && nowMs() >= deadline) {
            m_inPass = false;
            if (m_slicesStopped < INT32_MAX)
                ++m_slicesStopped;
            TE_Trace(TRACE_MACROS, "TavScreens::%s: pass stopped before screen %d, goes on at the next call\n",
                     "runMatches", static_cast<int>(std::min<size_t>(m_nextScreen, INT32_MAX)));
            return false;
        }
    }
    m_inPass = false;
    return true;
}

void TavScreens::_endPass()
{
    m_nextScreen = 0;
    m_screenProgress = TavScreenProgress();
    m_passBegun = false;
    if (m_passCount < INT32_MAX)
        ++m_passCount;
}

// Zero capacity makes the next takeSnapshot allocate again. m_used may keep its old value, as
// screenBufferEnd checks the pointer first.
void TavScreens::releaseBuffer()
{
    std::free(m_buffer);
    m_buffer = nullptr;
    m_capacity = 0;
}

TavJSValue TavScreens::globalContext() const
{
    return m_host.global_context ? m_host.global_context(m_host.context) : TavJSValue();
}

// Deadlines and timer run times mean something only against readings of the same clock. The
// fallback is steady, so changes to the system time do not move it.
int64_t TavScreens::nowMs() const
{
    if (m_host.now_ms)
        return m_host.now_ms(m_host.context);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Both values start at -1, so a host without a cursor callback, or one that writes nothing, yields
// false.
bool TavScreens::cursor(int *column, int *row) const
{
    *column = *row = -1;
    if (m_host.cursor)
        m_host.cursor(m_host.context, column, row);
    return *column >= 0 && *row >= 0;
}

void TavScreens::cellSize(int *width, int *height) const
{
    *width = *height = 0;
    if (m_host.cell_size)
        m_host.cell_size(m_host.context, width, height);
}

// The live size goes into m_columns and m_rows even when no text can be copied; the snapshot's own
// size changes only together with its text.
bool TavScreens::takeSnapshot()
{
    m_session = m_host.session;
    int columns = 0, rows = 0;
    if (m_host.screen_size)
        m_host.screen_size(m_host.context, &columns, &rows);
    m_columns = columns;
    m_rows = rows;
    if (columns <= 0 || rows <= 0 || !m_host.cell_char)
        return false;

    // The line feed after each row makes the stride one more than the width: on 80 columns, row 2,
    // column 5 is unit 2 * 81 + 5 = 167.
    const int64_t lineSize = static_cast<int64_t>(columns) + 1;
    // One unit more per row than the text fills: the room a terminator or a
    // search's look-ahead may use.
    const size_t needed = static_cast<size_t>(rows) * 2 * static_cast<size_t>(lineSize + 1);
    // The buffer grows but does not shrink. For 80 by 24 cells, 24 * 2 * 82 = 3936 bytes are
    // needed, of which the text fills 24 * 81 * 2 = 3888. Old contents need no copy because every
    // row is written again, but pointers got from screenBuffer before a growth are no longer
    // valid.
    if (needed > m_capacity) {
        releaseBuffer();
        m_buffer = static_cast<char16_t *>(std::calloc(needed, 1));
        if (!m_buffer) {
            // No room: the engine carries on with an empty text.
            m_used = m_lineSize = 0;
            m_snapshotRows = m_snapshotColumns = 0;
            return false;
        }
        m_capacity = needed;
    }
    char16_t *out = m_buffer;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column)
            *out++ = cellUnit(m_host.cell_char(m_host.context, column, row));
        *out++ = kLineFeed;
    }
    m_lineSize = lineSize;
    m_used = static_cast<int64_t>(rows) * lineSize;
    m_snapshotRows = rows;
    m_snapshotColumns = columns;
    return true;
}

// Reads the host's screen as it is now, which may differ from the snapshot a pass is working on.
// Without a screen_size callback the bounds stay 0 and every cell reads as 0.
char16_t TavScreens::getScreenChar(int row, int column) const
{
    int columns = 0, rows = 0;
    if (m_host.screen_size)
        m_host.screen_size(m_host.context, &columns, &rows);
    if (!m_host.cell_char || row < 0 || column < 0 || row >= rows || column >= columns)
        return 0;
    return cellUnit(m_host.cell_char(m_host.context, column, row));
}

uint64_t TavScreens::getScreenChattr(int row, int column) const
{
    int columns = 0, rows = 0;
    if (m_host.screen_size)
        m_host.screen_size(m_host.context, &columns, &rows);
    if (!m_host.cell_attr || row < 0 || column < 0 || row >= rows || column >= columns)
        return 0;
    return m_host.cell_attr(m_host.context, column, row);
}

std::u16string TavScreens::utf8ToWideString(const char *text)
{
    std::u16string out;
    if (!text)
        return out;
    UnicodeContext decoder;
    tavInitializeUnicodeContext(&decoder);
    // Zero and negative results add nothing. U+1F600 less 0x10000 is 0xf600, whose upper bits give
    // 0xd83d and lower ten bits 0xde00.
    auto append = [&out](int32_t code) {
        if (code <= 0)
            return;
        if (code > 0x10ffff) {
            out += kReplacement;
        } else if (code > 0xffff) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xd800 + (code >> 10));
            out += static_cast<char16_t>(0xdc00 + (code & 0x3ff));
        } else {
            out += static_cast<char16_t>(code);
        }
    };
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        append(tavDecodeUTF8(&decoder, *p));
        // A single byte can yield two characters; the one the decoder held back is taken before
        // the next byte goes in, which keeps them in order.
        int32_t pending = tavDecodeUTF8_Pending(&decoder);
        if (pending > 0)
            append(pending);
    }
    return out;
}
