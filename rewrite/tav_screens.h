// TavScreens: the rewrite engine of one session. Every matching pass starts
// by copying the emulator screen into one flat UTF-16 text, the snapshot,
// which regular expressions search in place and every location is cut to.
//
// The class grows with the engine; members are grouped by the job they do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rewrite/screen_host.h"
#include "rewrite/tav_location.h"
#include "rewrite/tav_rewrite_base.h"
#include "rewrite/tav_screen_index.h"

class TavScreen;

class TavScreens : public TavRewriteBase {
public:
    explicit TavScreens(const tav_screen_host &host);
    // An engine over the screens of a document: its "screens" array, or the
    // document itself when it is an array. Valid once it had such an array.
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

    // ---- Screens and the matching pass ----
    bool isValid() const { return m_valid; }
    const std::vector<std::unique_ptr<TavScreen>> &screens() const { return m_screens; }
    // The first screen of that description, or null.
    TavScreen *getScreenByName(const std::string &name) const;
    // One matching pass for session (the host's session when null): takes
    // the snapshot, then tries the screens in order until one that matched
    // or did not says not to go on. A pass asked for while one runs (by a
    // procedure a destination calls) is not started inside it: it runs once
    // right after the running pass ends. False when no pass ran (the call
    // came during a pass).
    bool runMatches(app_s *session);
    bool inPass() const { return m_inPass; }
    // A pass was asked for during the follow-up pass and waits for the
    // caller's next one.
    bool passRequested() const { return m_passRequested; }
    // Passes run since the engine was made (saturating).
    int passCount() const { return m_passCount; }
    // The barcode-match descriptions of the screens the last pass
    // recognised, in screen order.
    const std::vector<TavJSValue> &armedBarcodeMatches() const { return m_armedBarcodeMatches; }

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
    void _runPass(app_s *session);
    // Steps of a pass that belong to rewrite items, hotspots and barcode
    // matches; nothing to clear until those exist.
    void _clearHotspots() {}
    void _clearRewriteMap() {}

    bool m_valid = false;
    std::vector<std::unique_ptr<TavScreen>> m_screens;
    std::vector<TavJSValue> m_armedBarcodeMatches;
    bool m_inPass = false;
    bool m_passRequested = false;
    int m_passCount = 0;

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
