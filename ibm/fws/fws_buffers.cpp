// The text-cell window's cells: checked access, heap storage, and the
// attribute given to written text with the colours that follow it.
#include <algorithm>
#include <iterator>
#include <cassert>
#include <cstring>
#include <utility>

#include "ibm/fws.h"

// Gates access to the text and attribute buffers, gathers changed cells into one span with column
// limits per row, keeps each heap block's handle in front of it, and holds the drawing colours in
// step with the attribute in force. Marks widen the span until a take copies it out and drops the
// `changed` flag; the next mark then starts afresh. The colour routines share `dc_text_color` and
// `dc_bk_color` as the record of what is set, and remake pens and brush only when a wanted colour
// differs from it.
bool fws_cell_valid(const te3270 *te, int row, int col)
{
    return te && te->text_buf && te->attr_buf && row >= 0 && row < te->buf_rows && col >= 0 && col < kFwsRowCells;
}

uint16_t *fws_text_cell(te3270 *te, int row, int col)
{
    const bool valid = fws_cell_valid(te, row, col);
    assert(valid && "text-cell access outside the buffer");
    // Rows lie one after another, 160 cells each: row 2, column 5 is cell 325.
    return valid ? te->text_buf + static_cast<size_t>(row) * kFwsRowCells + col : nullptr;
}

uint8_t *fws_attr_cell(te3270 *te, int row, int col)
{
    const bool valid = fws_cell_valid(te, row, col);
    assert(valid && "attribute access outside the buffer");
    return valid ? te->attr_buf + static_cast<size_t>(row) * kFwsRowCells + col : nullptr;
}

void fws_mark_changed(te3270 *te, int top_row, int left_col, int bottom_row, int right_col)
{
    if (!te || top_row < bottom_row || right_col < left_col)
        return;
    if (!te->changed) {
        te->changed = 1;
        te->changed_rect[0] = top_row;
        te->changed_rect[1] = left_col;
        te->changed_rect[2] = bottom_row;
        te->changed_rect[3] = right_col;
        // A take leaves the old row limits behind, so the first mark after it resets them to an
        // empty range (first past last), which the min and max below can widen.
        std::fill(std::begin(te->changed_first), std::end(te->changed_first), kFwsRowCells);
        std::fill(std::begin(te->changed_last), std::end(te->changed_last), -1);
    } else {
        te->changed_rect[0] = std::max(te->changed_rect[0], top_row);
        te->changed_rect[1] = std::min(te->changed_rect[1], left_col);
        te->changed_rect[2] = std::min(te->changed_rect[2], bottom_row);
        te->changed_rect[3] = std::max(te->changed_rect[3], right_col);
    }
    // The rectangle keeps the columns as given; only the row limits are clamped. A span wholly
    // right of the row becomes 160 to 159, which still reads as empty.
    const auto first = static_cast<int16_t>(std::clamp(left_col, 0, kFwsRowCells));
    const auto last = static_cast<int16_t>(std::clamp(right_col, -1, kFwsRowCells - 1));
    // Rows from `kFwsTrackedRows` up have no limits of their own and are covered by the rectangle
    // alone.
    for (int row = std::max(bottom_row, 0); row <= top_row && row < kFwsTrackedRows; ++row) {
        te->changed_first[row] = std::min(te->changed_first[row], first);
        te->changed_last[row] = std::max(te->changed_last[row], last);
    }
}

void fws_mark_changed_from(te3270 *te, int row, int col)
{
    if (!te || !te->extattr_rows || row < 0 || row >= te->buf_rows)
        return;
    // Rows below inherit until one has its own node at column 0. With a change in row 5 and such a
    // node in row 3, the walk stops at row 4.
    int bottom = row;
    while (bottom > 0) {
        const extattr_node *first = te->extattr_rows[bottom - 1].first;
        if (first && first->col == 0)
            break;
        --bottom;
    }
    // The span has a single left column, so once it reaches a lower row, which is affected from
    // its start, it must begin at 0.
    fws_mark_changed(te, row, bottom < row ? 0 : col, bottom, kFwsRowCells - 1);
}

bool fws_take_changed(te3270 *te, int rect[4])
{
    if (!te || !te->changed)
        return false;
    for (int i = 0; i < 4; ++i)
        rect[i] = te->changed_rect[i];
    te->changed = 0;
    return true;
}

bool fws_take_changed_rows(te3270 *te, int rect[4], int16_t first[kFwsTrackedRows], int16_t last[kFwsTrackedRows])
{
    if (!te || !te->changed)
        return false;
    for (int i = 0; i < kFwsTrackedRows; ++i) {
        const int row = te->changed_rect[2] + i;
        // A row without limits of its own gets the rectangle's columns, so nothing changed in it
        // is missed.
        const bool tracked = row >= 0 && row < kFwsTrackedRows;
        first[i] = tracked ? te->changed_first[row] : static_cast<int16_t>(te->changed_rect[1]);
        last[i] = tracked ? te->changed_last[row] : static_cast<int16_t>(te->changed_rect[3]);
    }
    return fws_take_changed(te, rect);
}

// A block carries its handle in the 8 bytes before the address handed out,
// as the window's records always have.
namespace {
constexpr size_t kHandleBytes = 8;

void *allocWithHandle(void *(*alloc)(unsigned, size_t), void *(*lock)(void *), size_t len)
{
    void *block = alloc(0x42, len + kHandleBytes);
    if (!block)
        return nullptr;
    auto *base = static_cast<unsigned char *>(lock(block));
    if (!base)
        return nullptr;
    std::memcpy(base, &block, sizeof block);
    // A request for 24 bytes allocates 32 and hands out the address 8 bytes in.
    return base + kHandleBytes;
}

// `p` must be exactly an address `allocWithHandle` returned, and not null; the callers rule null
// out first.
void *handleOf(void *p)
{
    void *block = nullptr;
    std::memcpy(&block, static_cast<unsigned char *>(p) - kHandleBytes, sizeof block);
    return block;
}
}  // namespace

void *doalloc(size_t len)
{
    return allocWithHandle(PGL_LocalAlloc, PGL_LocalLock, len);
}

void dofree(void *p)
{
    if (!p)
        return;
    // The handle lies inside the block, so it is read before the block is unlocked and freed.
    // Blocks from `doalloc` come back here, those from `dogalloc` go to `dogfree`.
    void *block = handleOf(p);
    PGL_LocalUnlock(block);
    PGL_LocalFree(block);
}

void *dogalloc(size_t len)
{
    return allocWithHandle(PGL_GlobalAlloc, PGL_GlobalLock, len);
}

void dogfree(void *p)
{
    if (!p)
        return;
    void *block = handleOf(p);
    PGL_GlobalUnlock(block);
    PGL_GlobalFree(block);
}

namespace {
// Takes ownership of `made`, which may be null, and deletes the object held before.
void remake(pgltagGDIOBJ *&object, pgltagGDIOBJ *made)
{
    if (object)
        PGL_DeleteObject(object);
    object = made;
}

void setTextColour(te3270 *te, pgltagHWND *dc, uint32_t colour)
{
    // Recorded even without a context, so that `setup_attr` can apply it to one later.
    te->dc_text_color = colour;
    if (dc)
        PGL_SetTextColor(dc, colour);
    remake(te->text_pen, PGL_CreatePen(0, 1, colour));
    if (dc)
        PGL_SelectObject(dc, te->text_pen);
}

void setBackColour(te3270 *te, pgltagHWND *dc, uint32_t colour)
{
    te->dc_bk_color = colour;
    remake(te->bk_brush, PGL_CreateSolidBrush(colour));
    if (dc)
        PGL_SetBkColor(dc, colour);
    remake(te->bk_pen, PGL_CreatePen(0, 1, colour));
}
}  // namespace

void swap_colors(te3270 *te, uint8_t attr)
{
    // Compares with the attribute still in force, so callers must update `out_attr` after this
    // call, not before; otherwise no change of reverse would be seen.
    if (!te || ((attr ^ te->out_attr) & FWS_ATTR_REVERSE) == 0)
        return;
    pgltagHWND *dc = fws_prime(te);
    const bool reverse = attr & FWS_ATTR_REVERSE;
    const uint32_t text = reverse ? te->bg_color : te->fg_color;
    const uint32_t back = reverse ? te->fg_color : te->bg_color;
    if (text != te->dc_text_color)
        setTextColour(te, dc, text);
    if (back != te->dc_bk_color)
        setBackColour(te, dc, back);
    fws_release(te);
}

void fws_setattr(te3270 *te, uint8_t attr)
{
    if (!te)
        return;
    swap_colors(te, attr);
    // Bit 7 is kept out of written attributes because in `attr_buf` it marks the node columns.
    te->out_attr = attr & 0x7F;
}

void fws_addattr(te3270 *te, uint8_t bits)
{
    if (!te)
        return;
    // The colour update sees only the added bits, so adding bits without
    // reverse while reverse is on puts the normal colours back in the
    // context although `out_attr` keeps reverse.
    swap_colors(te, bits);
    te->out_attr |= bits & 0x7F;
}

void fws_subattr(te3270 *te, uint8_t bits)
{
    if (!te)
        return;
    // Worked out first so that the colour update sees the final attribute: taking away reverse
    // restores the normal pair, taking away another bit leaves the colours alone.
    const uint8_t remaining = te->out_attr & ~(bits & 0x7F);
    swap_colors(te, remaining);
    te->out_attr = remaining;
}

void setup_attr(te3270 *te, pgltagHWND *dc)
{
    if (!te || !te->cur_font || !dc)
        return;
    PGL_SelectObject(dc, te->cur_font);
    PGL_SetTextColor(dc, te->dc_text_color);
    PGL_SetBkColor(dc, te->dc_bk_color);
}

void setattr(te3270 *te, pgltagHWND *dc, int row, uint8_t attr, const extattr_node *node, const extattr_node *range)
{
    if (!te)
        return;
    uint32_t text, back;
    // A colour range wins over the row's own pair. Otherwise, with 24 screen rows, rows 0 to 23
    // take the screen pair and row 24 upwards, the history, the other.
    if (range) {
        text = range->fg;
        back = range->bg;
    } else if (row < te->scr_rows) {
        text = te->fg_color;
        back = te->bg_color;
    } else {
        text = te->ws_pen_color;
        back = te->ws_color;
    }
    // Swapped after the choice, so reverse applies to a range's colours as well.
    if (attr & FWS_ATTR_REVERSE)
        std::swap(text, back);
    if (text != te->dc_text_color)
        setTextColour(te, dc, text);
    if (back != te->dc_bk_color)
        setBackColour(te, dc, back);
    if (!node || !node->font)
        return;
    const fontlist_variant &variant = node->font->variants[fws_font_variant(attr)];
    // `cur_font` stands for the font selected in the context. Code that selects another one must
    // put this one back, or the test would skip a selection that is needed. The cell metrics
    // change together with it.
    if (variant.font && variant.font != te->cur_font) {
        te->cur_font = variant.font;
        if (dc)
            PGL_SelectObject(dc, variant.font);
        te->font_w = variant.width;
        te->font_h = variant.height;
    }
}
