// The 3270 engine's curses-like output layer over the text-cell window:
// characters collected a row at a time, caret placement, highlighting,
// clearing, sizing, field colouring, batched repaints, painting suspension,
// the keyboard lock and the operator status texts.
#include <algorithm>
#include <cstring>

#include "ibm/fws.h"
#include "ibm/tn3270.h"
#include "support/trace.h"

namespace {

constexpr uint8_t kAttrStandout = 0x02;
constexpr int kDefaultKind = 4;
constexpr int kExtendedKind = 13;
constexpr int kTraceScreen = 0x8000;

int windowRow(const te3270 *te, int row)
{
    return te->ScreenRows - 1 - row;
}

// Whether the window cell `offset` cells right of the caret already shows
// `ch` with the attribute written text gets.
bool cellShows(te3270 *te, int offset, uint8_t ch)
{
    const int row = te->caret_row, col = te->caret_col + offset;
    if (col > te->last_col || !fws_cell_valid(te, row, col))
        return false;
    return *fws_text_cell(te, row, col) == ch && (*fws_attr_cell(te, row, col) & 0x7F) == (te->out_attr & 0x7F);
}

// A repaint writes whole rows, but only the cells that change are written:
// the render step draws what was written, so a screen repainted after one
// character changed draws that character only. The caret ends where the
// whole row would have left it. The view is not brought to the caret: the
// whole 3270 screen is shown, and moving a view that has not settled yet
// marks every cell for drawing again.
void flushRow(te3270 *te)
{
    const int count = te->RowBufferCount;
    te->RowBufferCount = 0;
    if (count <= 0)
        return;
    const int row = te->caret_row, end = std::min(te->caret_col + count, te->last_col);
    int first = 0;
    while (first < count && cellShows(te, first, te->RowBuffer[first]))
        ++first;
    if (first == count) {
        caretset(te, end, row, 0);
        return;
    }
    int last = count - 1;
    while (last > first && cellShows(te, last, te->RowBuffer[last]))
        --last;
    if (first > 0)
        caretset(te, te->caret_col + first, row, 0);
    fws_puts(te, reinterpret_cast<const char *>(te->RowBuffer + first), last - first + 1, 0);
    if (last < count - 1)
        caretset(te, end, row, 0);
}

void flushPending(te3270 *te)
{
    if (te->RowBufferCount > 0)
        flushRow(te);
}

void renderIfDrawing(te3270 *te)
{
    tn3270_render(te);
}

void suspendPainting(te3270 *te)
{
    if (te->RedrawLock++ == 0)
        fws_setredraw(te, 0);
}

// Only suspensions nested three deep survive an inner resume: callers that
// bracket a record rely on an outer resume ending every inner one.
// What changed while painting was held was marked cell by cell: the render
// step draws just that, where resuming the window's own way would have it
// paint the whole window again after every host record.
void resumePainting(te3270 *te)
{
    if (te->RedrawLock-- <= 2) {
        te->RedrawLock = 0;
        if (te->state & 2)
            return;
        te->state = static_cast<uint8_t>(te->state | 2);
        caret_show(te);
        renderIfDrawing(te);
    }
}

void resetRowColours(te3270 *te)
{
    fws_newfgc(te, GetFGColor(te, kDefaultKind));
    fws_newbgc(te, GetBGColor(te, kDefaultKind));
    for (int row = 0; row <= te->OutLastRow; ++row)
        fws_resetcolor(te, windowRow(te, row), 0, te->OutLastCol + 1);
}

void colourRow(te3270 *te, int row, int from, int to, uint32_t fg, uint32_t bg)
{
    // Cells that carry their own attribute word keep the colours it gave them.
    const int base = row * te->ScreenCols;
    int col = from;
    while (col < to) {
        if (base + col >= te->BufferSize || te->CellAttrs[base + col] != 0) {
            ++col;
            continue;
        }
        const int start = col;
        while (col < to && base + col < te->BufferSize && te->CellAttrs[base + col] == 0)
            ++col;
        tn3270_setcolor(te, windowRow(te, row), start, col - start, fg, bg);
    }
}

}  // namespace

// The render step takes the changed cells even when it cannot draw them:
// while painting is held they stay marked for the resume, and while a host
// record is being taken they wait for its end.
void tn3270_render(te3270 *te)
{
    if (te && te->RenderHold == 0 && te->hwnd && !te->suspended && (te->state & 2))
        fws_render(te);
}

// Colouring marks the cells for the render step; a repaint recolours whole
// fields and runs, so cells that already have the pair are left alone and a
// one-character write redraws that character only.
void tn3270_setcolor(te3270 *te, int windowRow, int col, int count, uint32_t fg, uint32_t bg)
{
    fws_setcolor_changed(te, windowRow, col, count, fg, bg);
}

int initscr(te3270 *te, int recompute)
{
    if (recompute)
        set_emulation_screen_sizes(te);
    // The window counts its rows from the bottom, and the sizing passes
    // through a 24-row screen, which would cut the caret's row to that
    // screen's: the caret keeps its row counted from the top, as the engine
    // counts it.
    const int caretFromTop = te->scr_rows - 1 - te->caret_row;
    int size[2] = {te->ScreenCols, 24};
    fws_scrsize(te, size);
    fws_set_scrollbacklines(te, te->ScreenRows - 24);
    if (te->hwnd && te->text_buf)
        te->caret_row = std::max(0, std::min(te->ScreenRows - 1 - caretFromTop, te->buf_rows - 1));
    size[1] = te->ScreenRows;
    fws_scrsize(te, size);
    te->OutCols = te->ScreenCols;
    te->OutRows = te->ScreenRows;
    te->OutLastCol = te->ScreenCols - 1;
    te->OutLastRow = te->ScreenRows - 1;
    return 1;
}

int endwin()
{
    return 1;
}

int move(te3270 *te, int row, int col)
{
    flushPending(te);
    fws_caretpos(te, col, windowRow(te, row), 0);
    return 1;
}

int addch(te3270 *te, int ch, int flush)
{
    const int limit = te->ScreenCols > 0 && te->ScreenCols < static_cast<int>(sizeof te->RowBuffer)
        ? te->ScreenCols
        : static_cast<int>(sizeof te->RowBuffer);
    te->RowBuffer[te->RowBufferCount++] = static_cast<uint8_t>(ch);
    if ((flush & 0xFF) != 0 || te->RowBufferCount >= limit)
        flushRow(te);
    return 1;
}

int refresh(te3270 *te)
{
    flushRow(te);
    return 1;
}

int standout(te3270 *te)
{
    flushPending(te);
    te->Standout = 1;
    fws_addattr(te, kAttrStandout);
    return 1;
}

int standend(te3270 *te)
{
    flushPending(te);
    te->Standout = 0;
    fws_subattr(te, kAttrStandout);
    return 1;
}

int clear(te3270 *te)
{
    suspendPainting(te);
    fws_prime(te);
    const int shown = fws_showcaret(te, 0);
    fws_clearscreen(te);
    fws_newwc(te, GetBGColor(te, kDefaultKind));
    fws_newwpc(te, GetBGColor(te, kDefaultKind));
    resetRowColours(te);
    if (shown)
        fws_showcaret(te, 1);
    fws_release(te);
    standend(te);
    te->FieldPending = 0;
    resumePainting(te);
    return 1;
}

int ResetAllColorRanges(te3270 *te)
{
    suspendPainting(te);
    fws_prime(te);
    resetRowColours(te);
    fws_release(te);
    resumePainting(te);
    return 1;
}

int BeginOptimizedOutput(te3270 *te)
{
    fws_prime(te);
    te->CaretWasShown = fws_showcaret(te, 0) ? 1 : 0;
    return 1;
}

int EndOptimizedOutput(te3270 *te)
{
    if (te->CaretWasShown)
        fws_showcaret(te, 1);
    fws_release(te);
    // The render step draws the cells the repaint changed, not the whole
    // window: a full repaint after each host read would otherwise draw every
    // cell each time.
    renderIfDrawing(te);
    return 1;
}

int UnsetRedraw(te3270 *te)
{
    suspendPainting(te);
    return 1;
}

int SetRedraw(te3270 *te)
{
    resumePainting(te);
    return 1;
}

int StartField(te3270 *te, int kind, te3270_point *point)
{
    if (!point || point->row > te->OutLastRow || point->col > te->OutLastCol)
        return 0;
    if (te->FieldPending && kind != kExtendedKind)
        EndField(te, point);
    if (kind >= 0 && kind <= 3) {
        if (kind == 0 || kind == 2)
            standout(te);
        te->FieldPending = 1;
        te->PendingFieldKind = kind;
        te->PendingFieldStart = *point;
    } else if (kind == kExtendedKind) {
        if (te->FieldIntensity)
            standout(te);
    } else {
        te->FieldPending = 0;
    }
    return 0;
}

int EndField(te3270 *te, te3270_point *point)
{
    if (point && te->FieldPending)
        ColorFieldRange(te, te->PendingFieldKind, te->PendingFieldStart, *point);
    standend(te);
    te->FieldPending = 0;
    return 0;
}

int ColorFieldRange(te3270 *te, int kind, te3270_point start, te3270_point end)
{
    if (start.row < 0 || start.col < 0 || start.row >= te->ScreenRows || start.col >= te->ScreenCols)
        return 0;
    const int startCell = start.row * te->ScreenCols + start.col;
    // A field whose attribute carries its own word was coloured whole from it
    // when it started (foreground and background); colouring it again from
    // its kind would lose the background the host set.
    if (te->CellAttrs[startCell] != 0)
        return 0;
    const uint32_t fg = GetFGColor(te, kind);
    const uint32_t bg = GetBGColor(te, kind);
    if (kind >= 0 && kind <= kDefaultKind)
        tn3270_setcolor(te, windowRow(te, start.row), start.col, 1, fg, bg);

    int row = start.row;
    int col = start.col + 1;
    if (col >= te->OutCols) {
        col = 0;
        if (++row > te->OutLastRow)
            return 0;
    }
    if (end.row < row || (end.row == row && end.col < col))
        return 0;
    if (end.row >= te->ScreenRows)
        end.row = te->ScreenRows - 1;
    if (end.row == row) {
        colourRow(te, row, col, end.col, fg, bg);
        return 0;
    }
    colourRow(te, row, col, te->OutCols, fg, bg);
    for (++row; row < end.row; ++row)
        colourRow(te, row, 0, te->OutCols, fg, bg);
    // A field that ends at the next field's attribute leaves that cell to the
    // next field, which colours it at once: coloured here first, it would
    // change twice in every repaint and have its row drawn each time.
    int stop = end.col + 1 < te->OutCols ? end.col + 1 : te->OutCols;
    const int endCell = end.row * te->ScreenCols + end.col;
    if (endCell < te->BufferSize && IsFieldAttribute(te, endCell))
        stop = end.col;
    colourRow(te, end.row, 0, stop, fg, bg);
    return 0;
}

int OnLock(te3270 *te)
{
    if (te)
        kybdlock_set(te);
    return 1;
}

int OnUnlock(te3270 *te)
{
    if (te)
        kybdlock_clr(te);
    return 1;
}

int GetLocked(te3270 *te)
{
    return te ? te->KeyboardLocked : 0;
}

void FireEvents(te3270 *te, int indicator, bool on)
{
    if (!te)
        return;
    TE_Trace(kTraceScreen, "%s: %d %s\n", "FireEvents", indicator, on ? "on" : "off");
    if (!on)
        te->StatusText[0] = '\0';
    if (indicator == 4)
        te->KeyboardLocked = on ? 1 : 0;
    if (on && indicator == 2)
        std::strcpy(te->StatusText, "X WAIT");
    if (on && indicator == 1)
        std::strcpy(te->StatusText, "X SYSTEM");
    _paintStatus(te);
}

// The file-transfer hook of the data stream; transfers are not carried.
int ProcessTransferData(te3270 *te, const uint8_t *data, int count)
{
    (void)te;
    (void)data;
    (void)count;
    return 0;
}
