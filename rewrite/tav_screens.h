// TavScreens: the rewrite engine of one session. Every matching pass starts
// by copying the emulator screen into one flat UTF-16 text, the snapshot,
// which regular expressions search in place and every location is cut to.
//
// The class grows with the engine; members are grouped by the job they do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rewrite/screen_host.h"
#include "rewrite/tav_hook.h"
#include "rewrite/tav_hotspot.h"
#include "rewrite/tav_location.h"
#include "rewrite/tav_rewrite_attribute.h"
#include "rewrite/tav_rewrite_base.h"
#include "rewrite/tav_rewrite_list.h"
#include "rewrite/tav_screen.h"
#include "rewrite/tav_screen_index.h"

class TavBarcodeMatch;
class TavScreen;
class TavScreenTimer;

class TavScreens : public TavRewriteBase {
public:
    // What the mirror's cursor does on a recognised and on an unrecognised
    // screen. Kept for the document's sake: the mirror cursor follows the
    // rewrite map whatever they say.
    enum TavScreenCursorType {
        kCursorFollow = 0,
        kCursorHidden = 1,
        kCursorLock = 2
    };

    explicit TavScreens(const tav_screen_host &host);
    // An engine made from its first document (see loadScreens).
    TavScreens(const TavJSValue &document, const tav_screen_host &host);
    ~TavScreens() override;
    TavScreens(const TavScreens &) = delete;
    TavScreens &operator=(const TavScreens &) = delete;

    // ---- The host ----
    const tav_screen_host &host() const { return m_host; }
    void setHost(const tav_screen_host &host) { m_host = host; }
    // The session the last pass ran for (null before the first).
    app_s *app() const { return m_session; }
    TavJSValue globalContext() const;
    int64_t nowMs() const;
    // The cursor, 0-based; false when the host has none.
    bool cursor(int *column, int *row) const;
    void cellSize(int *width, int *height) const;

    // ---- Documents ----
    // Merges one document: its screens are appended; an event name keeps the
    // hooks of the first document that named it; the last document with
    // "screenOptions" or "rewriteOptions" sets all of that object's values;
    // the last top-level cursor policy holds. A bare array stands for
    // "screens". Always true; isValid tells whether any document had screens.
    bool loadScreens(const TavJSValue &document);
    static TavScreenCursorType _cursorTypeFromString(const std::string &name);

    // ---- Options ----
    // Bytes a burst must exceed before it runs a pass (-1: never) and the
    // silence in ms after host data that runs one (0: never).
    int dataThreshold() const { return m_dataThreshold; }
    int dataTimeout() const { return m_dataTimeout; }
    // Rewriting needs a size and the switch.
    bool rewriteEnabled() const { return m_rewriteWidth > 0 && m_rewriteHeight > 0 && m_rewriteEnabled; }
    // The configured size, else the last pass's screen.
    int rewriteWidth() const { return m_rewriteWidth > 0 ? m_rewriteWidth : m_columns; }
    int rewriteHeight() const { return m_rewriteHeight > 0 ? m_rewriteHeight : m_rows; }
    uint64_t defaultChattr() const { return m_defaultAttributes.isValid() ? m_defaultAttributes.chattrValue() : 0; }
    const TavRewriteAttribute &defaultAttributes() const { return m_defaultAttributes; }
    TavScreenCursorType cursorTypeMatched() const { return m_cursorMatched; }
    TavScreenCursorType cursorTypeUnmatched() const { return m_cursorUnmatched; }
    // The hooks stored under an event name (null when none are).
    const std::vector<TavHook> *eventHooks(const std::string &name) const;
    size_t eventCount() const { return m_events.size(); }

    // The session terminal's cursor moved to (column, row), 0-based: the
    // mirror's cursor goes where the rewrite map put that host cell, else to
    // the same cell. Nothing happens before the first pass, which tells the
    // engine its session.
    void updateCursor(int column, int row);

    // ---- Screens and the matching pass ----
    bool isValid() const { return m_valid; }
    const std::vector<std::unique_ptr<TavScreen>> &screens() const { return m_screens; }
    // The first screen of that description, or null.
    TavScreen *getScreenByName(const std::string &name) const;
    // One matching pass for session (the host's session when null): takes
    // the snapshot, then tries the screens in order until one that matched
    // or did not says not to go on. A pass asked for while one runs (by a
    // procedure a destination calls) is not started inside it: it runs once
    // right after the running pass ends. A pass that stopped at its deadline
    // (runMatchesUntil) is finished first. False when no pass ran (the call
    // came during a pass).
    bool runMatches(app_s *session);
    bool inPass() const { return m_inPass; }
    // A pass was asked for during the follow-up pass and waits for the
    // caller's next one.
    bool passRequested() const { return m_passRequested; }
    // Passes run since the engine was made (saturating).
    int passCount() const { return m_passCount; }

    // ---- Rewrite items, hotspots and barcode matches ----
    // Where rewrite items put the host cells they copied; emptied by every
    // pass.
    TavRewriteList &rewriteList() { return m_rewriteList; }
    const TavRewriteList &rewriteList() const { return m_rewriteList; }
    void addHotspot(const TavHotspot &hotspot) { m_hotspots.push_back(hotspot); }
    const std::vector<TavHotspot> &hotspots() const { return m_hotspots; }
    void clearHotspots() { m_hotspots.clear(); }
    // A press at the 1-based cell: a visible overlay window of the session's
    // terminal there takes it alone (its "onTouch" hooks run); otherwise every
    // hotspot holding the cell fires, in the order laid. True when anything
    // took the press; false before the first pass.
    bool testHotspots(int column, int row);
    // The barcode matches of the screens the last pass recognised, in screen
    // order (the screens own them).
    const std::vector<TavBarcodeMatch *> &armedBarcodeMatches() const { return m_armedBarcodeMatches; }
    // Offers a scan to every armed barcode match; true when any ran a
    // destination, false when none is armed.
    bool runBarcodeMatches(app_s *session, const std::string &type, const std::string &value);

    // ---- The matching pass in slices (screen processing) ----
    // What one call of screen processing may spend on matching, in ms of the
    // engine's clock: the update tick runs in the window's event loop, and a
    // document of many slow screens (each search bounded, but 100 of them
    // can take longer than a tenth of a second) would otherwise hold it up.
    static constexpr int kPassBudgetMs = 20;
    // Starts a pass (start) and goes on with one that stopped at a deadline;
    // after each match of a screen, and after each screen, when the
    // engine's clock has reached deadline and matches or screens are left,
    // the pass stops and the next call goes on from the next match or
    // screen, on the same snapshot, so a pass tests what one pass without a
    // deadline would. A slice so ends at most one match's searches past its
    // deadline (each search bounded by the scan limit of onig_limits.h). A pass started while one is unfinished runs
    // after it; a follow-up asked for during a pass (see runMatches) runs
    // after that pass; a pass begins only before the deadline. True when no pass is left unfinished; false also when
    // called during a pass (which asks for a follow-up, as runMatches does).
    bool runMatchesUntil(app_s *session, bool start, int64_t deadline);
    // A pass stopped at its deadline, or one asked for has not begun: the
    // next call goes on.
    bool passUnfinished() const { return m_runStage != 0 || m_runPending; }
    // The screen the unfinished pass goes on with.
    size_t nextScreen() const { return m_nextScreen; }
    // How many times a pass stopped at its deadline, between two screens or
    // inside one (saturating).
    int slicesStopped() const { return m_slicesStopped; }

    // ---- Screen timers and named events ----
    // A timer from the object a timer hook hands over; appended to the list.
    void createTimer(const TavJSValue &timer);
    // Fires every waiting timer whose run time the clock has passed, once,
    // in creation order (each is taken out of the list before its hooks run,
    // and deleted after). Hooks may create and kill timers meanwhile: the
    // visit goes by the timers' identities, so it neither skips nor repeats
    // one, a timer killed before its turn does not fire, and one created
    // during the visit is visited too. True when a waiting timer blocks
    // passes.
    bool runTimers();
    // Deletes every waiting timer of that name without running it.
    void killTimer(const std::string &name);
    // Runs the hooks stored under name (a copy of the list, so hooks may load
    // documents) with value as their call value; true when one ran.
    bool runEvent(app_s *session, const std::string &name, TavJSValue value);
    size_t timerCount() const;
    // The waiting timer at that position (creation order), null past the end.
    const TavScreenTimer *timerAt(size_t index) const;
    // A pass, a timer or an event of this engine is under way: the engine
    // must not be freed or changed until it ends.
    bool inUse() const { return m_inPass || m_hookRuns > 0; }

    // ---- The snapshot ----
    // Copies the screen into the snapshot (the start of a matching pass).
    // A screen of no rows or columns leaves the previous snapshot as it was;
    // false then.
    bool takeSnapshot();
    int screenWidth() const { return m_columns; }
    int screenHeight() const { return m_rows; }
    const char16_t *screenBuffer() const { return m_buffer; }
    const char16_t *screenBufferEnd() const { return m_buffer ? m_buffer + m_used : nullptr; }
    int64_t screenBufferLineSize() const { return m_lineSize; }
    // Units the last snapshot wrote, and the bytes its buffer holds.
    int64_t screenBufferUsed() const { return m_used; }
    size_t screenBufferCapacity() const { return m_capacity; }
    // Live cells, 0-based; 0 for a cell outside the live screen. A character
    // that needs two UTF-16 units reads as U+FFFD: one cell is one unit.
    char16_t getScreenChar(int row, int column) const;
    uint64_t getScreenChattr(int row, int column) const;

    // A location cut to the last snapshot's screen; the one way a location
    // reaches the snapshot (search ranges, location texts, attribute runs).
    TavScreenArea clampToSnapshot(const TavLocation &location) const
    {
        return location.clampTo(m_snapshotColumns, m_snapshotRows);
    }
    // The size the snapshot describes (0 before the first).
    int snapshotColumns() const { return m_snapshotColumns; }
    int snapshotRows() const { return m_snapshotRows; }

    bool screenDebug() const { return m_screenDebug; }
    void setScreenDebug(bool on) { m_screenDebug = on; }

    // UTF-8 up to the first NUL as UTF-16; characters past U+FFFF as
    // surrogate pairs.
    static std::u16string utf8ToWideString(const char *text);
    static std::u16string utf8ToWideString(const std::string &text) { return utf8ToWideString(text.c_str()); }

private:
    void releaseBuffer();
    void _loadScreens(const TavJSValue &screens);
    // A pass in steps: the snapshot and what it clears, the screens from the
    // next one on (false when it stopped at the deadline), the end.
    void _beginPass(app_s *session);
    bool _matchScreens(int64_t deadline);
    void _endPass();
    void _clearHotspots() { clearHotspots(); }
    void _clearRewriteMap() { m_rewriteList.clear(); }

    int m_dataThreshold = 10;
    int m_dataTimeout = 0;
    bool m_valid = false;
    int m_rewriteWidth = 0;
    int m_rewriteHeight = 0;
    bool m_rewriteEnabled = false;
    TavScreenCursorType m_cursorMatched = kCursorFollow;
    TavScreenCursorType m_cursorUnmatched = kCursorHidden;
    TavRewriteAttribute m_defaultAttributes;
    std::map<std::string, std::vector<TavHook>> m_events;
    std::vector<std::unique_ptr<TavScreen>> m_screens;
    std::vector<TavBarcodeMatch *> m_armedBarcodeMatches;
    std::vector<TavHotspot> m_hotspots;
    TavRewriteList m_rewriteList;
    bool m_inPass = false;
    bool m_passRequested = false;
    int m_passCount = 0;

    // The pass in slices: 0 no pass unfinished, 1 a run's pass, 2 the
    // follow-up its hooks asked for.
    int m_runStage = 0;
    bool m_passBegun = false;
    // A run asked for that has not begun (a pass was unfinished, or the
    // deadline came first).
    bool m_runPending = false;
    size_t m_nextScreen = 0;
    // How far the matches of the screen at m_nextScreen got.
    TavScreenProgress m_screenProgress;
    int m_slicesStopped = 0;

    // Screen timers, in creation order; the serial orders the visit.
    struct WaitingTimer {
        uint64_t serial;
        std::unique_ptr<TavScreenTimer> timer;
    };
    std::vector<WaitingTimer> m_timers;
    uint64_t m_timerSerial = 0;
    // Timer and event calls under way.
    int m_hookRuns = 0;

    tav_screen_host m_host{};
    bool m_screenDebug = false;

    // Snapshot state: what the last pass saw.
    app_s *m_session = nullptr;
    int m_rows = 0;
    int m_columns = 0;
    char16_t *m_buffer = nullptr;
    size_t m_capacity = 0;  // bytes
    int64_t m_used = 0;     // units
    int64_t m_lineSize = 0;
    // The size the buffer describes; a pass that finds no screen changes
    // m_rows and m_columns but not these.
    int m_snapshotRows = 0;
    int m_snapshotColumns = 0;
};
