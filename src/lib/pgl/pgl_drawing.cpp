// Text, fills, lines, scrolling, repaint and caret calls.
#include "src/lib/pgl/pgl_drawing.h"
#include "src/lib/pgl/pgl_window.h"

#include <algorithm>
#include <cstring>

#include "graphics/font_freetype2.h"
#include "graphics/regions.h"
#include "graphics/screen.h"
#include "graphics/text_pictures.h"
#include "support/trace.h"
#include "support/utf8.h"

namespace {

// Runs of text come from one screen row; anything longer than this is not a
// row but a bad count, and is cut here before it sizes a fill.
constexpr int kMaxTextUnits = 0x10000;

// Upper bound for the `last` code in PGL_GetCharABCWidths, which measures one byte per code.
constexpr unsigned kMaxCharCode = 0xFF;

int clampCount(int count)
{
    // A negative count becomes 0, so the loops and fills sized by it do nothing; 70000 becomes
    // 65536.
    return std::clamp(count, 0, kMaxTextUnits);
}

// Coordinates and sizes, and the sums of the two computed here, are held to
// the window layer's range before they reach it: no sum there can overflow,
// and a rectangle that reaches past the frame still reaches past it.
constexpr int64_t kCoordinateLimit = PGL_COORDINATE_LIMIT;

int coordinate(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, -kCoordinateLimit, kCoordinateLimit));
}

// A PGL rectangle as x, y, width and height within the range above.
struct Area {
    int x, y, width, height;
};
// Each edge is clamped before the subtraction and the difference is clamped again, so width and
// height stay in range too. Left 10, top 20, right 50, bottom 36 gives x 10, y 20, width 40,
// height 16. An inverted rectangle is not rejected: left 30 with right 10 gives width -20, which
// goes on to the fill or scroll as it is.
Area areaOf(const pgltagRECT &rect)
{
    const int left = coordinate(rect.left), top = coordinate(rect.top);
    return Area{left, top, coordinate(static_cast<int64_t>(coordinate(rect.right)) - left),
                coordinate(static_cast<int64_t>(coordinate(rect.bottom)) - top)};
}

// Cells of one UTF-16 unit: 2 for double-width characters, else 1 (zero-width
// and control characters still take a cell, so text never overlaps).
int unitCells(uint16_t unit)
{
    return cell_wcwidth(unit) == 2 ? 2 : 1;
}

// One struct type serves as both window and device context, with a separate context pointer for
// each role. Text, fill, line, highlight and scroll calls go by dc_pgl; repaint, paint, size and
// caret calls go by wnd_pgl. A null argument gives a null context, which callers test before
// drawing.
pgl_s *drawingContext(pgltagHWND *dc)
{
    return dc ? dc->dc_pgl : nullptr;
}
pgl_s *windowContext(pgltagHWND *window)
{
    return window ? window->wnd_pgl : nullptr;
}

// Fills in the context's background colour, leaving the text colour as the
// window's foreground.
void fillBackground(pgltagHWND *dc, pgl_s *pgl, int64_t x, int64_t y, int64_t width, int64_t height)
{
    // winfillrect takes no colour of its own, so the background colour has to stand in as the
    // window's foreground while it runs. What is left afterwards is the context's text colour, not
    // whatever foreground was set before the call.
    winsetfgcolor(pgl, dc->bk_color);
    winfillrect(pgl, coordinate(x), coordinate(y), coordinate(width), coordinate(height));
    winsetfgcolor(pgl, dc->text_color);
}

// Whether a fill of this rectangle changes any pixel of the frame buffer.
bool reachesFrame(pgl_s *pgl, const pgltagRECT &rect)
{
    if (!pgl || !pgl->screen)
        return false;
    // The rectangle is cut to the frame, and something must remain. In a frame 800 wide, left -5
    // and right 10 leave 0 to 10, which counts; left 800 and right 900 leave nothing, as do empty
    // and inverted rectangles.
    const int64_t left = std::max<int64_t>(rect.left, 0), top = std::max<int64_t>(rect.top, 0);
    const int64_t right = std::min<int64_t>(rect.right, pgl->screen->xres);
    const int64_t bottom = std::min<int64_t>(rect.bottom, pgl->screen->yres);
    return left < right && top < bottom;
}

// Width of a run in pixels: the sum of the caller's advances when given, else one font cell width
// per cell. Advances are indexed per character, so the array must hold `count` entries. The sum is
// 64-bit so that large advances cannot overflow before coordinate() clamps the result.
int64_t textWidth(const pgltagGDIOBJ *font, int cells, const int *advances, int count)
{
    if (!advances)
        return static_cast<int64_t>(font->cell_width) * cells;
    int64_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += advances[i];
    return sum;
}

// Runs up to this long are tried from finished pictures (a screen row is far
// shorter); longer ones are drawn plainly.
constexpr int kPictureRun = 512;

// The text call of a run drawn from finished pictures of its characters' boxes
// (graphics/text_pictures.h): the same pixels, colours, font and repaint as the
// fill and text call below would leave. False, with nothing drawn, when the
// run has to be drawn plainly.
bool drawnFromPictures(pgltagHWND *dc, pgl_s *pgl, ZQFONTREC *engine_font, int64_t x, int64_t y, const pgltagRECT *clip,
                       const void *text, int count, const int *advances, int encoding, int64_t fill_width,
                       int64_t text_y, uint32_t alignment)
{
    // The count test also protects the fixed arrays below, which hold kPictureRun entries. With
    // text-drawing trace on, the run takes the plain path.
    if (!pgl->screen || !engine_font || !text || count <= 0 || count > kPictureRun ||
        (TE_Trace_Mask() & TRACE_TEXT_DRAWING))
        return false;
    const pgltagGDIOBJ *font = dc->font;
    // Where the plain call would hold a coordinate to the window layer's
    // range, the boxes and the glyphs would no longer meet.
    constexpr int64_t kNear = kCoordinateLimit / 4;
    // With position, width and height each within a quarter of the limit, the sums made from them
    // stay within half of it, so the narrowing casts further down lose nothing and coordinate()
    // would not have changed them either.
    if (x < -kNear || x > kNear || y < -kNear || y > kNear || fill_width > kNear || font->cell_height > kNear)
        return false;
    uint16_t units[kPictureRun];
    int32_t spans[kPictureRun];
    int64_t width = 0;
    for (int i = 0; i < count; ++i) {
        // 8-bit text is read as unsigned bytes, so codes from 0x80 up become 128 to 255 and not
        // sign-extended values.
        units[i] =
            encoding == ZQTEXT_16BIT ? static_cast<const uint16_t *>(text)[i] : static_cast<const uint8_t *>(text)[i];
        // One box per character: the caller's advance if there is one, else the cell width,
        // doubled for a double-width 16-bit unit. A zero or negative advance gives no usable box
        // and sends the whole run to the plain path.
        const int64_t span = advances
            ? advances[i]
            : static_cast<int64_t>(font->cell_width) * (encoding == ZQTEXT_16BIT ? unitCells(units[i]) : 1);
        if (span <= 0 || span > kNear)
            return false;
        spans[i] = static_cast<int32_t>(span);
        width += span;
    }
    // The boxes have to cover the fill exactly.
    if (width != fill_width)
        return false;
    ZQRECT clip_rect{};
    if (clip)
        clip_rect =
            ZQRECT{coordinate(clip->left), coordinate(clip->top), coordinate(clip->right), coordinate(clip->bottom)};
    // These are set before the attempt because the window must end with the same colours and font
    // as after a plain draw. If the attempt fails they do no harm, since the plain path sets the
    // same values again.
    winsetfgcolor(pgl, dc->text_color);
    winsetbgcolor(pgl, dc->bk_color);
    winsetfont(pgl, engine_font);
    const ZQTEXTRUN run{engine_font,
                        static_cast<int32_t>(x),
                        static_cast<int32_t>(y),
                        font->cell_height,
                        static_cast<int32_t>(text_y),
                        alignment,
                        units,
                        count,
                        spans,
                        reinterpret_cast<const int32_t *>(advances),
                        dc->bk_color,
                        clip ? &clip_rect : nullptr};
    if (!GdDrawTextPictures(pgl->screen, run))
        return false;
    // The pictures go straight to the screen and not through winfillrect, so the repaint has to be
    // requested here. winfillarea may adjust the four values in place, and a zero return means no
    // repaint is requested.
    int fill_x = static_cast<int>(x), fill_y = static_cast<int>(y), fill_w = static_cast<int>(fill_width),
        fill_h = font->cell_height;
    if (winfillarea(&fill_x, &fill_y, &fill_w, &fill_h)) {
        const ZQRECT filled{fill_x, fill_y, fill_x + fill_w, fill_y + fill_h};
        winsetrepaint(pgl, &filled);
    }
    return true;
}

// Shared body of the two ExtTextOut calls, where y is the top of the cell. It tries finished
// pictures first, then falls back to filling the background and drawing the glyphs over it. A
// result of 1 means the call was carried out, not that pixels inside the frame changed.
int textOutCells(pgltagHWND *dc, int x, int y, const pgltagRECT *clip, const void *text, int count, const int *advances,
                 int encoding)
{
    pgl_s *pgl = drawingContext(dc);
    if (!pgl || !dc->font)
        return 0;
    pgltagGDIOBJ *font = dc->font;
    // Without text the call is a plain rectangle fill in the background colour, and `count` is
    // ignored. PGL_FastFillRect depends on this branch. With neither text nor rectangle there is
    // nothing to do.
    if (!text) {
        if (!clip)
            return 0;
        const Area area = areaOf(*clip);
        fillBackground(dc, pgl, area.x, area.y, area.width, area.height);
        return 1;
    }
    count = clampCount(count);
    int cells = count;
    // 16-bit text is counted in cells, not units: one single-width and one double-width character
    // make 3 cells, so an 8-pixel cell gives a 24-pixel fill. 8-bit text takes one cell per byte.
    if (encoding == ZQTEXT_16BIT) {
        cells = 0;
        const auto *units = static_cast<const uint16_t *>(text);
        for (int i = 0; i < count; ++i)
            cells += unitCells(units[i]);
    }
    auto *engine_font = static_cast<ZQFONTREC *>(font->payload);
    const int64_t fill_width = static_cast<int64_t>(font->cell_width) * cells;
    // The glyphs are aligned by their bottom edge, so the text position is the cell's top plus its
    // height: y 40 with a 16-pixel cell puts it at 56.
    if (drawnFromPictures(dc, pgl, engine_font, x, y, clip, text, count, advances, encoding, fill_width,
                          static_cast<int64_t>(y) + font->cell_height, ZQTEXT_BOTTOM))
        return 1;
    // Without an engine font and without a clip, the width spanned by the advances is filled as
    // well. Three characters advancing 10 pixels each in 8-pixel cells fill 30 here, and the fill
    // below covers only the first 24.
    if (!engine_font && !clip)
        fillBackground(dc, pgl, x, y, textWidth(font, cells, advances, count), font->cell_height);
    // The clip must be in place before the background fill, so that fill and glyphs are both held
    // to it, and it is cleared at the end so that later drawing in this window is not cut. Note
    // the argument order: top, left, bottom, right.
    if (clip)
        winsetcliprect(pgl, coordinate(clip->top), coordinate(clip->left), coordinate(clip->bottom),
                       coordinate(clip->right));
    fillBackground(dc, pgl, x, y, fill_width, font->cell_height);
    winsetfgcolor(pgl, dc->text_color);
    winsetbgcolor(pgl, dc->bk_color);
    winsetfont(pgl, engine_font);
    windrawtext(pgl, coordinate(x), coordinate(static_cast<int64_t>(y) + font->cell_height), text, count, advances,
                encoding | ZQTEXT_BOTTOM);
    if (clip)
        winclearcliprect(pgl);
    return 1;
}

// Shared body of the two TextOut calls: 8-bit text, no clip, no advances. y is still the top of
// the cell; the glyphs are placed by the font's baseline below it, where textOutCells uses the
// cell's bottom. Null text is treated as an empty run and still returns 1.
int textOutBaseline(pgltagHWND *dc, int x, int y, const char *text, int count)
{
    pgl_s *pgl = drawingContext(dc);
    if (!pgl || !dc->font)
        return 0;
    pgltagGDIOBJ *font = dc->font;
    count = text ? clampCount(count) : 0;
    auto *engine_font = static_cast<ZQFONTREC *>(font->payload);
    const int64_t fill_width = static_cast<int64_t>(font->cell_width) * count;
    if (drawnFromPictures(dc, pgl, engine_font, x, y, nullptr, text, count, nullptr, ZQTEXT_8BIT, fill_width,
                          static_cast<int64_t>(y) + font->baseline, ZQTEXT_BASELINE))
        return 1;
    fillBackground(dc, pgl, x, y, fill_width, font->cell_height);
    winsetfgcolor(pgl, dc->text_color);
    winsetbgcolor(pgl, dc->bk_color);
    winsetfont(pgl, engine_font);
    windrawtext(pgl, coordinate(x), coordinate(static_cast<int64_t>(y) + font->baseline), text, count, nullptr,
                ZQTEXT_8BIT | ZQTEXT_BASELINE);
    return 1;
}

void measure8(pgl_s *pgl, const char *text, int count, int *width, int *height)
{
    int baseline = 0;
    wingettextsize(pgl, text, count, ZQTEXT_8BIT, width, height, &baseline);
}

}  // namespace

// The fields are given by position, so the order matters: top 1, left 2, bottom 3, right 4 becomes
// 2, 1, 4, 3. Values are copied without clamping, unlike the rectangles built with coordinate()
// elsewhere here.
ZQRECT pgl_to_zqrect(const pgltagRECT &rect)
{
    return ZQRECT{rect.left, rect.top, rect.right, rect.bottom};
}

pgltagRECT pgl_from_zqrect(const ZQRECT &rect)
{
    return pgltagRECT{rect.top, rect.left, rect.bottom, rect.right};
}

int PGL_ExtTextOutW(pgltagHWND *dc, int x, int y, unsigned, const pgltagRECT *clip, const uint16_t *text, int count,
                    const int *advances)
{
    return textOutCells(dc, x, y, clip, text, count, advances, ZQTEXT_16BIT);
}

int PGL_ExtTextOutA(pgltagHWND *dc, int x, int y, unsigned, const pgltagRECT *clip, const char *text, int count,
                    const int *advances)
{
    return textOutCells(dc, x, y, clip, text, count, advances, ZQTEXT_8BIT);
}

int PGL_GlyphWithin(pgltagHWND *dc, uint16_t unit, int width)
{
    pgl_s *pgl = drawingContext(dc);
    if (!pgl || !dc->font || !pgl->screen)
        return 0;
    return freetype2_glyph_within(static_cast<ZQFONTREC *>(dc->font->payload), pgl->screen, unit, width) ? 1 : 0;
}

int PGL_TextOut(pgltagHWND *dc, int x, int y, const char *text, int count)
{
    return textOutBaseline(dc, x, y, text, count);
}

int PGL_TextOutA(pgltagHWND *dc, int x, int y, const char *text, int count)
{
    return textOutBaseline(dc, x, y, text, count);
}

int PGL_GetTextExtentPoint32(pgltagHWND *dc, const char *text, int count, pgltagSIZE *size)
{
    pgl_s *pgl = drawingContext(dc);
    if (!pgl || !dc->font || !size)
        return 0;
    // Measuring uses the window's font, so the context's font is selected first, and it stays
    // selected after the call.
    winsetfont(pgl, static_cast<ZQFONTREC *>(dc->font->payload));
    int width = 0, height = 0;
    measure8(pgl, text, text ? clampCount(count) : 0, &width, &height);
    TE_Trace(TRACE_FONTS, "%s: Got font of size w=%d h=%d\n", "PGL_GetTextExtentPoint32", width, height);
    size->cx = width;
    size->cy = height;
    return 1;
}

// Reports each code's measured width as abcB, with abcA and abcC zero. Unlike
// PGL_GetTextExtentPoint32 it does not select the context's font; it requires that the window
// already has one.
int PGL_GetCharABCWidths(pgltagHWND *dc, unsigned first, unsigned last, pgltagABC *widths)
{
    pgl_s *pgl = drawingContext(dc);
    if (!pgl || !widths || !pgl->font)
        return 0;
    if (first > last)
        return 1;
    // Codes are 8-bit: the run ends at the last one even when a caller asks
    // for more, so a wild range never walks far past the caller's array.
    last = std::min(last, kMaxCharCode);
    // Results are stored from index 0, not by code: codes 32 to 34 fill widths[0] to widths[2]. If
    // `first` is above 255, the clamped `last` lies below it and nothing is written.
    for (unsigned code = first; code <= last; ++code) {
        const char ch = static_cast<char>(code);
        int width = 0, height = 0;
        measure8(pgl, &ch, 1, &width, &height);
        widths[code - first] = pgltagABC{0, width, 0};
    }
    return 1;
}

int PGL_GetTextMetrics(pgltagHWND *dc, pgltagTEXTMETRIC *metrics)
{
    pgl_s *pgl = drawingContext(dc);
    if (!pgl || !metrics || !pgl->font)
        return 0;
    // Letters with ascenders, descenders and the widest glyph of a terminal
    // font give the line height and the widest cell the caller must allow.
    static const char kSample[] = "Alg_$";
    int width = 0, height = 0;
    measure8(pgl, kSample, 5, &width, &height);
    metrics->tmPitchAndFamily = 4;
    metrics->tmHeight = height;
    metrics->tmMaxCharWidth = width;
    metrics->tmInternalLeading = 0;
    metrics->tmExternalLeading = 0;
    return 1;
}

int PGL_FillRect(pgltagHWND *dc, const pgltagRECT *rect, pgltagGDIOBJ *brush)
{
    pgl_s *pgl = drawingContext(dc);
    if (!pgl || !rect || !brush)
        return 0;
    // The brush colour is borrowed as the window's foreground and the earlier colour put back, so
    // text drawn next is unaffected.
    uint32_t previous = winsetfgcolor(pgl, brush->brush_color);
    const Area area = areaOf(*rect);
    winfillrect(pgl, area.x, area.y, area.width, area.height);
    winsetfgcolor(pgl, previous);
    return 1;
}

int PGL_FastFillRect(pgltagHWND *dc, const pgltagRECT *rect, uint32_t color)
{
    if (!dc || !rect)
        return 0;
    // The fill runs through the no-text branch of textOutCells, so it needs a selected font even
    // though no text is drawn. That branch fills with the context's background colour, which is
    // why the colour is swapped in and restored afterwards.
    const uint32_t previous = dc->bk_color;
    PGL_SetBkColor(dc, color);
    const int filled = PGL_ExtTextOutA(dc, 0, 0, 0, rect, nullptr, 0, nullptr);
    dc->bk_color = previous;
    // Stricter than PGL_FillRect, which returns 1 for any fill it passes on: here a rectangle
    // wholly outside the frame returns 0.
    return filled && reachesFrame(drawingContext(dc), *rect) ? 1 : 0;
}

int PGL_FastFill(pgltagHWND *dc, int x, int y, int width, int height, uint32_t color)
{
    // Top comes first in this rectangle: x 10, y 20, width 30, height 5 becomes 20, 10, 25, 40.
    // The sums are made in 64 bits and clamped, so a huge width cannot wrap round to a negative
    // edge.
    const pgltagRECT rect{y, x, coordinate(static_cast<int64_t>(y) + height),
                          coordinate(static_cast<int64_t>(x) + width)};
    return PGL_FastFillRect(dc, &rect, color);
}

int PGL_MoveToEx(pgltagHWND *dc, int x, int y, pgltagPOINT *previous)
{
    if (!dc)
        return 0;
    // The old position is handed out before it is overwritten below.
    if (previous)
        *previous = pgltagPOINT{dc->current_x, dc->current_y};
    dc->current_x = x;
    dc->current_y = y;
    return 1;
}

// Draws from the position left by PGL_MoveToEx or the previous PGL_LineTo, then makes the end
// point the new position, so successive calls form a connected line. Without a pen nothing is
// drawn and the position does not move.
int PGL_LineTo(pgltagHWND *dc, int x, int y)
{
    pgl_s *pgl = drawingContext(dc);
    if (!pgl || !dc->pen || !dc->pen->payload)
        return 0;
    const auto *pen = static_cast<const pgltagPEN *>(dc->pen->payload);
    uint32_t previous = winsetfgcolor(pgl, pen->color);
    windrawline(pgl, coordinate(dc->current_x), coordinate(dc->current_y), coordinate(x), coordinate(y));
    winsetfgcolor(pgl, previous);
    dc->current_x = x;
    dc->current_y = y;
    return 1;
}

int PGL_PatBlt(pgltagHWND *dc, int x, int y, int width, int height, uint32_t)
{
    pgl_s *pgl = drawingContext(dc);
    if (!pgl)
        return 0;
    winpatblt(pgl, coordinate(x), coordinate(y), coordinate(width), coordinate(height));
    return 1;
}

int PGL_HighlightCells(pgltagHWND *dc, int kind, const pgltagRECT *cells, int cell_width, int cell_height,
                       const pgltagRECT *part)
{
    pgl_s *pgl = drawingContext(dc);
    if (!pgl || !cells)
        return 0;
    auto frameRect = [](const pgltagRECT &r) {
        return ZQRECT{coordinate(r.left), coordinate(r.top), coordinate(r.right), coordinate(r.bottom)};
    };
    const ZQRECT block = frameRect(*cells);
    const ZQRECT drawn = part ? frameRect(*part) : block;
    // The whole block is passed even when only a part is redrawn, since the cell grid is counted
    // from the block's corner. A null last argument means that no part was named.
    winhighlight(pgl, kind, &block, coordinate(cell_width), coordinate(cell_height), part ? &drawn : nullptr);
    return 1;
}

int PGL_RemoveHighlight(pgltagHWND *dc, int kind)
{
    pgl_s *pgl = drawingContext(dc);
    if (!pgl)
        return 0;
    winunhighlight(pgl, kind);
    return 1;
}

// The clip rectangle and update argument are ignored: the caller is not told which strip the
// scroll uncovered and must redraw it by its own reckoning.
int PGL_ScrollDC(pgltagHWND *dc, int dx, int dy, const pgltagRECT *rect, const pgltagRECT *, void *)
{
    pgl_s *pgl = drawingContext(dc);
    if (!pgl || !rect)
        return 0;
    const Area area = areaOf(*rect);
    winscroll(pgl, coordinate(dx), coordinate(dy), area.x, area.y, area.width, area.height);
    return 1;
}

int PGL_Arc(pgltagHWND *, int, int, int, int, int, int, int, int)
{
    TE_Trace(TRACE_NOT_IMPLEMENTED, "%s needs implementation\n", "PGL_Arc");
    return 0;
}

int PGL_InvalidateRect(pgltagHWND *window, const pgltagRECT *rect, int)
{
    pgl_s *pgl = windowContext(window);
    if (!pgl)
        return 0;
    // Two separate records are updated: winsetrepaint asks for the area to be shown, and
    // wininvalidate marks it for the next PGL_BeginPaint. PGL_UpdateWindow makes only the first of
    // these requests.
    if (rect) {
        const ZQRECT area{coordinate(rect->left), coordinate(rect->top), coordinate(rect->right),
                          coordinate(rect->bottom)};
        winsetrepaint(pgl, &area);
        wininvalidate(pgl, &area);
    } else {
        winsetrepaint(pgl, nullptr);
        wininvalidate(pgl, nullptr);
    }
    return 1;
}

int PGL_UpdateWindow(pgltagHWND *window)
{
    pgl_s *pgl = windowContext(window);
    if (!pgl)
        return 0;
    winsetrepaint(pgl, nullptr);
    return 1;
}

int PGL_GetClientRect(pgltagHWND *window, pgltagRECT *rect)
{
    pgl_s *pgl = windowContext(window);
    if (!pgl || !rect)
        return 0;
    int x = 0, y = 0, width = 0, height = 0;
    // Client coordinates start at 0, 0, so the window's own x and y are dropped. Height comes
    // before width because bottom precedes right in this rectangle.
    wingetclientrect(pgl, &x, &y, &width, &height);
    *rect = pgltagRECT{0, 0, height, width};
    return 1;
}

int PGL_GetWindowRect(pgltagHWND *window, pgltagRECT *rect)
{
    pgl_s *pgl = windowContext(window);
    if (!pgl || !rect)
        return 0;
    // Same source as PGL_GetClientRect but with the position kept: x 5, y 7, width 100, height 50
    // gives top 7, left 5, bottom 57, right 105.
    int x = 0, y = 0, width = 0, height = 0;
    wingetclientrect(pgl, &x, &y, &width, &height);
    *rect = pgltagRECT{y, x, y + height, x + width};
    return 1;
}

// Reports an empty update area whatever has been invalidated; the real area comes from
// PGL_BeginPaint.
int PGL_GetUpdateRect(pgltagHWND *window, pgltagRECT *rect, int)
{
    if (rect)
        *rect = pgltagRECT{0, 0, 0, 0};
    return 0;
}

pgltagHWND *PGL_BeginPaint(pgltagHWND *window, pgltagPAINTSTRUCT *paint)
{
    pgl_s *pgl = windowContext(window);
    if (!pgl)
        return nullptr;
    if (paint) {
        // The invalid area when something was invalidated, else what the
        // view still has to show.
        ZQREGION *region = pgl->screen ? GdUpdateRegion(pgl->screen) : nullptr;
        paint->rcPaint = pgl->invalid_set ? pgl_from_zqrect(pgl->invalid)
                                          : (region ? pgl_from_zqrect(region->extents) : pgltagRECT{0, 0, 0, 0});
    }
    // The window doubles as its own device context, so nothing is allocated here and PGL_EndPaint
    // has nothing to release.
    return window;
}

int PGL_EndPaint(pgltagHWND *window, const pgltagPAINTSTRUCT *)
{
    // The paint is done: nothing is invalid any more.
    if (pgl_s *pgl = windowContext(window))
        pgl->invalid_set = 0;
    return 0;
}

int PGL_EqualRect(const pgltagRECT *a, const pgltagRECT *b)
{
    // A null rectangle equals nothing, not even another null.
    if (!a || !b)
        return 0;
    return a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right ? 1 : 0;
}

int PGL_CreateCaret(pgltagHWND *window, void *, int width, int height)
{
    pgl_s *pgl = windowContext(window);
    if (!pgl)
        return 0;
    winsetcaretsize(pgl, coordinate(width), coordinate(height));
    // The blink-time calls take no window and act on this one, so the latest window to create a
    // caret receives them.
    pgl_application.caret_owner = window;
    return 1;
}

int PGL_ShowCaret(pgltagHWND *window)
{
    pgl_s *pgl = windowContext(window);
    return pgl ? winshowcaret(pgl) : 0;
}

int PGL_HideCaret(pgltagHWND *window)
{
    pgl_s *pgl = windowContext(window);
    return pgl ? winhidecaret(pgl) : 0;
}

int PGL_SetCaretPosEx(pgltagHWND *window, int x, int y)
{
    if (pgl_s *pgl = windowContext(window))
        winsetcaretpos(pgl, coordinate(x), coordinate(y));
    return 1;
}

int PGL_SetCaretBlinkTime(unsigned time)
{
    if (pgl_s *pgl = windowContext(pgl_application.caret_owner))
        winsetcaretblink(pgl, static_cast<int>(time));
    return 1;
}

unsigned PGL_GetCaretBlinkTime()
{
    pgl_s *pgl = windowContext(pgl_application.caret_owner);
    // 0xFFFF is the answer when no window owns a caret.
    return pgl ? static_cast<unsigned>(wingetcaretblinktime(pgl)) : 0xFFFFu;
}

int PGL_MessageBeep(unsigned)
{
    winmessagebeep();
    return 1;
}

uint32_t PGL_GetTickCount()
{
    return wingettickcount();
}

int PGL_GetSystemMetrics(int index)
{
    // Screen width and height: larger than any frame buffer, so the engines
    // never shrink a window to fit a screen.
    return index == 0 || index == 1 ? 16384 : 0;
}
