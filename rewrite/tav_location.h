// TavLocation: a region of the screen in 1-based cells, either a rectangle
// (a block) or a stream of cells that runs in reading order from its first
// cell to its last. Rules read it from JSON in several forms; whatever
// numbers a document holds, clampTo cuts it to a real screen before anything
// indexes the snapshot with it.
#pragma once

#include <cstdint>

#include "rewrite/tav_rewrite_base.h"
#include "rewrite/tav_screen_index.h"

// A location cut to a screen of known size: the first and the last cell it
// covers there (1-based), in reading order for a stream, as corners for a
// block. Empty when the location covers no cell of that screen.
struct TavScreenArea {
    bool empty = true;
    bool block = false;
    int left = 0, top = 0, right = 0, bottom = 0;

    // The stretch of a snapshot of the given line size from the first to one
    // past the last cell; [0, 0) when empty. Never outside the screen's
    // rows × line size units.
    TavScreenIndex begin(int64_t lineSize) const;
    TavScreenIndex end(int64_t lineSize) const;
    // Does the area hold the 1-based cell? Blocks by rectangle, streams by
    // reading order.
    bool contains(int column, int row) const;
};

class TavLocation : public TavRewriteBase {
public:
    // Undefined: stands for the whole screen where a search region is meant.
    TavLocation();
    TavLocation(int x, int y, int w, int h, bool block);
    // Reads "description", then the location itself (initialize).
    explicit TavLocation(const TavJSValue &value);
    // The stream from start up to, not including, end.
    TavLocation(int64_t lineSize, const TavScreenIndex &start, const TavScreenIndex &end);

    // Re-reads the location from value; true when the result is defined.
    bool initialize(const TavJSValue &value);

    int x() const { return m_x; }
    int y() const { return m_y; }
    int w() const { return m_w; }
    int h() const { return m_h; }
    int64_t left() const { return m_x; }
    int64_t top() const { return m_y; }
    // 64 bits: x + w − 1 of two values near the 32-bit limits cannot wrap.
    int64_t right() const { return static_cast<int64_t>(m_x) + m_w - 1; }
    int64_t bottom() const { return static_cast<int64_t>(m_y) + m_h - 1; }
    bool isBlock() const { return m_block; }
    bool isUndefined() const { return m_x == -1 || m_y == -1 || m_w == -1 || m_h == -1; }
    bool isValid() const { return !isUndefined(); }

    // Column and row 1-based; width is what the caller measures a stream's
    // first row against (the snapshot line size, or the emulator's columns).
    bool contains(int width, int column, int row) const;

    // Snapshot positions of the first cell and of one past the last, held
    // at the 32-bit limits. Only clampTo's area is safe to index with.
    TavScreenIndex beginning(int64_t lineSize) const;
    TavScreenIndex end(int64_t lineSize) const;
    // 1-based column and row of a snapshot index.
    static void convert(int64_t lineSize, const TavScreenIndex &index, int &x, int &y);

    // The one cut of a location to a screen of columns × rows: an undefined
    // location is the whole screen; the rest keeps only the cells the
    // location covers there.
    TavScreenArea clampTo(int columns, int rows) const;

    // Traces the geometry, then answers the description.
    std::string description() const;

    TavJSValue jsonValue() override;
    void jsonValue(TavJSValue &object) override;

private:
    int32_t m_x = -1, m_y = -1, m_w = -1, m_h = -1;
    bool m_block = false;
};
