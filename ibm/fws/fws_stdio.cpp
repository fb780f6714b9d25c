// Creating and releasing the text-cell window of a block-mode context, and
// the device-context requests through which it reaches its window.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "ibm/fws.h"

namespace {

// Applies only when newstdio is given a history of -1; StdInit asks for 0, so its window keeps no
// history rows.
constexpr int kDefaultHistoryRows = 24;
// Bounds that keep the buffer sizes far from overflowing: no block-mode
// screen comes near them.
constexpr int kMaxScreenRows = 1000;
// With both bounds reached the buffer has 11000 rows of 160 cells: 1,760,000 cells, or 3,520,000
// bytes of text.
constexpr int kMaxHistoryRows = 10000;

// Releases the arrays only. The attribute nodes are reached through extattr_rows, so freestdio
// frees them before it calls this. The cleared pointers are what InitStdio and StdInit test to see
// whether there are buffers.
void freeBuffers(te3270 *te)
{
    dogfree(te->text_buf);
    dogfree(te->attr_buf);
    dofree(te->extattr_rows);
    te->text_buf = nullptr;
    te->attr_buf = nullptr;
    te->extattr_rows = nullptr;
}

// Takes the pointer by reference and clears it, so deleting the same field twice does nothing the
// second time.
void deleteObject(pgltagGDIOBJ *&object)
{
    if (object)
        PGL_DeleteObject(object);
    object = nullptr;
}

// Rounds up, so a partly visible cell counts: 1920 pixels at 9 a cell give (1920 + 8) / 9 = 214. A
// divisor of zero or less returns the dividend instead of dividing.
int ceilDiv(int a, int b)
{
    return b > 0 ? (a + b - 1) / b : a;
}

}  // namespace

// The length is in bytes, not cells. Each cell is stored low byte first, and an odd last byte is
// left alone: 5 bytes fill two cells.
void memset_w(void *buffer, uint16_t value, size_t bytes)
{
    auto *cells = static_cast<unsigned char *>(buffer);
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        cells[i] = static_cast<unsigned char>(value & 0xFF);
        cells[i + 1] = static_cast<unsigned char>(value >> 8);
    }
}

// Brackets nest: only the outermost call fetches and prepares the context, and inner ones share
// it. The depth rises even when there is no window or context, so a null result still needs its
// fws_release; only a null te goes uncounted.
pgltagHWND *fws_prime(te3270 *te)
{
    if (!te)
        return nullptr;
    if (te->dc_depth++ == 0) {
        te->dc = te->hwnd ? PGL_GetDC(te->hwnd) : nullptr;
        if (te->dc)
            SetupStdioDC(te, te->dc);
    }
    return te->dc;
}

void fws_release(te3270 *te)
{
    if (!te || te->dc_depth == 0)
        return;
    // Only the release matching the outermost fws_prime gives the context back; a surplus release
    // was already turned away above.
    if (--te->dc_depth == 0) {
        if (te->dc)
            PGL_ReleaseDC(te->hwnd, te->dc);
        te->dc = nullptr;
    }
}

void SetupStdioDC(te3270 *te, pgltagHWND *dc)
{
    if (!te || !dc)
        return;
    PGL_SetViewportOrgEx(dc, 0, 0, nullptr);
    PGL_SetMapMode(dc, 1);
    PGL_SetBkMode(dc, 2);
    // A non-zero gap implies that both pens exist: InitStdio sets it to 0 when either could not be
    // made, and freestdio when it deletes them.
    if (te->gap)
        PGL_SelectObject(dc, te->gap_pen_is_bg ? te->gap_pen_bg : te->gap_pen_fg);
    setup_attr(te, dc);
}

// Must run before InitStdio, which does nothing without text_buf. Returns 0, or -1 with no buffers
// left and buf_rows at 0.
int newstdio(te3270 *te, int rows, int cols, int history)
{
    if (!te)
        return -1;
    // Keeps the width asked for, before the limit below: 200 columns give autosize_cols 200 but
    // scr_cols 160.
    te->autosize_cols = cols > 0 ? cols : 80;
    te->caret_enabled = 1;
    // A row holds 160 cells; a wider screen could not be stored.
    te->scr_cols = std::min(cols > 0 ? cols : 80, kFwsRowCells);
    te->scr_rows = std::min(rows > 0 ? rows : 25, kMaxScreenRows);
    if (history == -1)
        history = kDefaultHistoryRows;
    history = std::max(0, std::min(history, kMaxHistoryRows));
    // History rows come on top of the screen's: 24 rows with the default history make 48, so
    // last_buf_row is 47 and sb_lines 24.
    te->buf_rows = te->scr_rows + history;
    te->buf_cols = kFwsRowCells;
    te->last_buf_col = kFwsRowCells - 1;
    te->last_buf_row = te->buf_rows - 1;
    freeBuffers(te);
    const size_t cells = static_cast<size_t>(te->buf_rows) * kFwsRowCells;
    te->text_buf = static_cast<uint16_t *>(dogalloc(cells * sizeof(uint16_t)));
    te->attr_buf = static_cast<uint8_t *>(dogalloc(cells));
    te->extattr_rows = static_cast<extattr_row *>(doalloc(static_cast<size_t>(te->buf_rows) * sizeof(extattr_row)));
    // All three buffers or none: if one allocation fails, those that succeeded are freed too.
    if (!te->text_buf || !te->attr_buf || !te->extattr_rows) {
        freeBuffers(te);
        te->buf_rows = 0;
        return -1;
    }
    te->sb_lines = te->buf_rows - te->scr_rows;
    // Top row, left column, bottom row, right column, with rows counted upwards from the bottom: a
    // 24 by 80 screen gives 23, 0, 0, 79.
    te->scroll_region[0] = te->scr_rows - 1;
    te->scroll_region[1] = 0;
    te->scroll_region[2] = 0;
    te->scroll_region[3] = te->scr_cols - 1;
    std::memcpy(te->default_region, te->scroll_region, sizeof te->default_region);
    te->vscroll_on = 1;
    te->wrap = 1;
    te->last_col = te->scr_cols - 1;
    te->last_row = te->scr_rows - 1;

    te->gap_pen_is_bg = 1;
    // Starting colours only; InitStdio replaces them with system colours and makes the brush
    // again.
    te->fg_color = 0xFF000000u;
    te->bg_color = te->ws_color = te->ws_pen_color = 0xFFFFFFFFu;
    te->ws_pattern = 103;
    te->dc_text_color = 0xFF000000u;
    te->dc_bk_color = 0xFFFFFFFFu;
    deleteObject(te->bk_brush);
    te->bk_brush = PGL_CreateSolidBrush(te->dc_bk_color);
    te->interpret = 1;
    te->suspend_when_iconic = 1;
    te->suspended = 0;
    te->initialising = 0;
    return 0;
}

void InitStdio(te3270 *te)
{
    // State bit 1 marks a window already initialised; it is set near the end here and cleared by
    // freestdio.
    if (!te || (te->state & 1) || !te->text_buf)
        return;
    te->hilite.count = 0;
    auto *node = static_cast<extattr_node *>(doalloc(sizeof(extattr_node)));
    te->fallback_font = PGL_GetStockObject(16);

    fontlist_node *font = newfont(te, "lucon", 10, 0, nullptr);
    te->font_points = 10;
    // The description of the text font that auto-sizing and font changes
    // start from.
    te->font_desc = LOGFONT{};
    te->font_desc.lfHeight = 10;
    te->font_desc.lfWeight = 400;
    te->font_desc.lfQuality = 3;
    std::strcpy(te->font_desc.lfFaceName, "lucon");

    te->bg_color = te->ws_color = PGL_GetSysColor(5);
    te->fg_color = te->ws_pen_color = PGL_GetSysColor(8);
    te->ws_pattern = 103;

    te->default_attr = extattr_node{};
    te->default_attr.flags = font ? uint32_t{EXTATTR_HAS_FONT} : 0u;
    te->default_attr.font = font;
    // This reference belongs to default_attr; the first node, a copy of it made at the end, takes
    // its own.
    fws_font_addref(font);
    if (font)
        std::strncpy(te->face_name, font->name, sizeof te->face_name - 1);

    if (font) {
        te->cell_w = te->font_w = font->variants[0].width;
        te->cell_h = te->font_h = font->variants[0].height;
    }

    pgltagHWND *dc = fws_prime(te);
    // Starts at the cell height, so a failed measurement leaves no gap.
    int text_height = te->cell_h;
    if (dc && font && font->variants[0].font) {
        PGL_SelectObject(dc, font->variants[0].font);
        if (const int measured = fws_text_height(dc))
            text_height = measured;
    }
    // The part of the cell the text does not fill: a cell 16 high with text measured at 13 leaves
    // 3, which is also the pens' width. Text taller than the cell gives 0.
    te->gap = std::max(0, te->cell_h - text_height);
    if (te->gap > 0) {
        te->gap_pen_fg = PGL_CreatePen(0, te->gap, te->fg_color);
        te->gap_pen_bg = PGL_CreatePen(0, te->gap, te->bg_color);
        if (te->gap_pen_fg && te->gap_pen_bg) {
            if (dc)
                PGL_SelectObject(dc, te->gap_pen_bg);
            te->gap_pen_is_bg = 1;
        } else {
            deleteObject(te->gap_pen_fg);
            deleteObject(te->gap_pen_bg);
            te->gap = 0;
        }
    }
    // These fields record what the context holds, and restoreRowState puts them back after the
    // status line; the context is given the same colours below.
    te->dc_text_color = te->fg_color;
    te->dc_bk_color = te->bg_color;
    deleteObject(te->bk_brush);
    deleteObject(te->text_pen);
    deleteObject(te->bk_pen);
    te->bk_brush = PGL_CreateSolidBrush(te->dc_bk_color);
    te->text_pen = PGL_CreatePen(0, 1, te->dc_text_color);
    te->bk_pen = PGL_CreatePen(0, 1, te->dc_bk_color);
    te->cur_font = font ? font->variants[0].font : nullptr;
    if (dc) {
        PGL_SelectObject(dc, te->text_pen);
        PGL_SetTextColor(dc, te->dc_text_color);
        PGL_SetBkColor(dc, te->dc_bk_color);
        if (te->cur_font)
            PGL_SelectObject(dc, te->cur_font);
    }
    fws_release(te);

    if (te->cell_w <= 0)
        te->cell_w = 1;
    if (te->cell_h <= 0)
        te->cell_h = 1;
    const int screen_width = PGL_GetSystemMetrics(0), screen_height = PGL_GetSystemMetrics(1);
    // The last column that can be in view, limited by screen and display: at 10 pixels a cell, a
    // 640-pixel display gives 63, while 1920 would give 191 and is held to last_col, 79 for 80
    // columns.
    te->max_view_col = std::min(te->last_col, ceilDiv(screen_width, te->cell_w) - 1);
    te->max_view_row = std::min(te->last_row, ceilDiv(screen_height, te->cell_h) - 1);

    memset_w(te->text_buf, ' ', static_cast<size_t>(te->buf_rows) * kFwsRowCells * sizeof(uint16_t));
    te->caret_col = 0;
    te->caret_row = 0;
    // Bit 1 stops a second initialisation; bit 2 is needed before drawingOn lets cells be drawn.
    te->state = 3;
    te->scroll_proc = nullptr;

    // The top row's column-0 node goes in last: from here on every cell has
    // attributes in force.
    if (node) {
        *node = te->default_attr;
        node->col = 0;
        node->next = nullptr;
        fws_font_addref(node->font);
        add_extattr(te, te->buf_rows - 1, node);
    }
}

void StdInit(te3270 *te, pgltagHWND *window)
{
    if (!te)
        return;
    // A window made a second time starts over: its nodes and fonts would
    // otherwise outlive the buffers they belong to.
    if (te->text_buf || (te->state & 1))
        freestdio(te);
    te->hwnd = window;
    // Without buffers the window stays uninitialised, and every later call
    // on it finds no buffers and does nothing.
    if (newstdio(te, 24, 80, 0) < 0)
        return;
    // Raised only after newstdio, which clears it.
    te->initialising = 1;
    InitStdio(te);
    te->vscroll_width = PGL_GetSystemMetrics(2);
    te->hscroll_height = PGL_GetSystemMetrics(3);
    // newstdio switched this on; it goes off again to agree with the hidden scroll bars.
    te->vscroll_on = 0;
    te->hscroll_on = 0;
    if (window) {
        PGL_ShowScrollBar(window, 1, 0);
        PGL_ShowScrollBar(window, 0, 0);
    }
    te->initialising = 0;
}

void freestdio(te3270 *te)
{
    if (!te)
        return;
    // Every device-context request has been given back.
    assert(te->dc_depth == 0 && "setuphdc without its releasehdc");
    // Stock objects replace the window's own in the context before those are deleted. This needs
    // te->hwnd to be still usable.
    pgltagHWND *dc = fws_prime(te);
    if (dc) {
        PGL_SelectObject(dc, PGL_GetStockObject(7));
        PGL_SelectObject(dc, PGL_GetStockObject(0));
        PGL_SelectObject(dc, PGL_GetStockObject(13));
    }
    fws_release(te);
    deleteObject(te->bk_brush);
    deleteObject(te->gap_pen_fg);
    deleteObject(te->gap_pen_bg);
    te->gap = 0;
    // Needs extattr_rows and buf_rows as they were, so it comes before freeBuffers; the nodes also
    // refer to fonts, so it comes before free_fontlist.
    if (te->extattr_rows)
        free_screen_extattrs(te, te->buf_rows - 1, 1);
    // default_attr's reference goes with the list.
    te->default_attr = extattr_node{};
    // Borrowed from a font's variants, so it is cleared here and not deleted.
    te->cur_font = nullptr;
    free_fontlist(te);
    freeBuffers(te);
    te->buf_rows = 0;
    deleteObject(te->text_font);
    deleteObject(te->apl_font);
    deleteObject(te->asian_font);
    deleteObject(te->text_pen);
    deleteObject(te->bk_pen);
    std::free(te->text_font_name);
    std::free(te->apl_font_name);
    std::free(te->asian_font_name);
    te->text_font_name = te->apl_font_name = te->asian_font_name = nullptr;
    te->state = 0;
}

int GetWindowRectEx(te3270 *te, pgltagHWND *window, pgltagRECT *rect)
{
    if (!te || !rect || !PGL_GetWindowRect(window, rect))
        return 0;
    const int height = rect->bottom - rect->top;
    // Takes two row heights off for the status line: a height of 530 with 24 rows gives 530 / 26 =
    // 20, so the bottom moves up by 40. The division's remainder stays with the rows.
    rect->bottom -= 2 * (height / (te->scr_rows + 2));
    return 1;
}

int stdio_maxwidth(te3270 *te)
{
    if (!te)
        return 0;
    if (te->suspended)
        return te->win_width;
    pgltagRECT window{}, client{};
    GetWindowRectEx(te, te->hwnd, &window);
    GetClientRectEx(te, te->hwnd, &client);
    // The frame around the client, plus the margin and the widest view: window 660, client 640,
    // margin 4 and 80 columns of 8 give 20 + 4 + 640 = 664.
    return (window.right - window.left) - (client.right - client.left) + te->right_margin +
        (te->max_view_col + 1) * te->cell_w;
}

int stdio_maxheight(te3270 *te)
{
    if (!te)
        return 0;
    if (te->suspended)
        return te->win_height;
    pgltagRECT window{}, client{};
    GetWindowRectEx(te, te->hwnd, &window);
    GetClientRectEx(te, te->hwnd, &client);
    // The same sum by rows: heights of 480 and 450, a margin of 2 and 24 rows of 16 give 30 + 2 +
    // 384 = 416.
    return (window.bottom - window.top) - (client.bottom - client.top) + te->top_margin +
        (te->max_view_row + 1) * te->cell_h;
}
