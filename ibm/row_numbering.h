// The three row numberings of the block-mode screens, and the one place that
// converts between them:
// - window rows (`WindowRow`): the text-cell window stores its rows from the
//   bottom up, 0 being the bottom screen row;
// - screen rows (`ScreenRow`): 3270 rows from the top, 0-based, and the
//   buffer address row × columns + column;
// - 5250 rows and columns: from the top, 1-based.
// Distinct types keep one numbering from being passed where another is meant.
#pragma once

struct WindowRow {
    int value;
};
struct ScreenRow {
    int value;
};
struct Row5250 {
    int value;
};

inline bool operator==(WindowRow a, WindowRow b)
{
    return a.value == b.value;
}
inline bool operator==(ScreenRow a, ScreenRow b)
{
    return a.value == b.value;
}
inline bool operator==(Row5250 a, Row5250 b)
{
    return a.value == b.value;
}

// A 3270 screen position taken apart.
struct ScreenCell {
    ScreenRow row;
    int col;
};

struct RowNumbering {
    int rows;
    int cols;

    WindowRow window(ScreenRow r) const { return {rows - 1 - r.value}; }
    WindowRow window(Row5250 r) const { return {rows - r.value}; }
    ScreenRow screen(WindowRow r) const { return {rows - 1 - r.value}; }
    ScreenRow screen(Row5250 r) const { return {r.value - 1}; }
    Row5250 row5250(WindowRow r) const { return {rows - r.value}; }
    Row5250 row5250(ScreenRow r) const { return {r.value + 1}; }
    static int col5250(int col) { return col + 1; }
    static int colFrom5250(int col5250) { return col5250 - 1; }

    int address(ScreenRow r, int col) const { return r.value * cols + col; }
    int address(WindowRow r, int col) const { return address(screen(r), col); }
    ScreenCell cell(int address) const { return {{address / cols}, address % cols}; }

    bool contains(WindowRow r) const { return r.value >= 0 && r.value < rows; }
    bool contains(ScreenRow r) const { return r.value >= 0 && r.value < rows; }
};
