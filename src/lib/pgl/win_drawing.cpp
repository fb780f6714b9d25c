// Drawing into a window's frame buffer, and the window's caret.
#include <algorithm>
#include <cstdlib>

#include "graphics/clipping.h"
#include "graphics/primitives.h"
#include "src/lib/pgl/pgl_window.h"

namespace {

// Applied before sums such as x + width are formed, since overflow of an int there would be
// undefined.
int clampCoordinate(int value)
{
    return pgl_clamp_coordinate(value);
}

// Right and bottom lie one past the last pixel. A caret without width or height gives an empty
// rectangle, which winsetrepaint ignores.
ZQRECT caretRect(const pgl_s *pgl)
{
    return ZQRECT{pgl->caret_x, pgl->caret_y, pgl->caret_x + pgl->caret_width, pgl->caret_y + pgl->caret_height};
}

// Draws nothing itself; it marks the caret's present rectangle for repaint, so callers that move
// or resize the caret need it before and after the change.
void repaintCaret(pgl_s *pgl)
{
    ZQRECT r = caretRect(pgl);
    winsetrepaint(pgl, &r);
}

}  // namespace

// The engine is told even when the colour is unchanged, unlike in winsetbgcolor. Without a screen
// the colour is only remembered, and lines and fills load it later.
uint32_t winsetfgcolor(pgl_s *pgl, uint32_t color)
{
    if (!pgl)
        return 0;
    uint32_t previous = pgl->fg_color;
    if (pgl->screen)
        GdSetForegroundColor(pgl->screen, color);
    pgl->fg_color = color;
    return previous;
}

uint32_t winsetbgcolor(pgl_s *pgl, uint32_t color)
{
    if (!pgl)
        return 0;
    uint32_t previous = pgl->bg_color;
    // Skipping an equal colour is right only while bg_color matches the screen's own background;
    // winsetsize keeps that rule by reading it back from each new screen.
    if (color != pgl->bg_color) {
        if (pgl->screen)
            GdSetBackgroundColor(pgl->screen, color);
        pgl->bg_color = color;
    }
    return previous;
}

void windrawline(pgl_s *pgl, int x1, int y1, int x2, int y2)
{
    if (!pgl || !pgl->screen)
        return;
    x1 = clampCoordinate(x1);
    y1 = clampCoordinate(y1);
    x2 = clampCoordinate(x2);
    y2 = clampCoordinate(y2);
    // A screen opened after winsetfgcolor does not have the window's colour yet, so it is loaded
    // before each line.
    GdSetForegroundColor(pgl->screen, pgl->fg_color);
    GdLine(pgl->screen, x1, y1, x2, y2, 1);
    // The added 1 takes in the end pixels: a line from (5, 3) to (2, 3) marks {2, 3, 6, 4}.
    // Without it a horizontal or vertical line would give an empty rectangle and no repaint.
    ZQRECT r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
    winsetrepaint(pgl, &r);
}

// Works in place and returns whether anything is left to fill. x = -3 with width 10 becomes x = 0
// with width 7; x = -20 with width 15 leaves -5 and returns false. The right and bottom edges are
// not cut here.
bool winfillarea(int *x, int *y, int *width, int *height)
{
    *x = clampCoordinate(*x);
    *y = clampCoordinate(*y);
    *width = clampCoordinate(*width);
    *height = clampCoordinate(*height);
    // A fill that starts left of or above the window (a scrolled or partly
    // visible cell) is cut at the edge rather than dropped.
    if (*x < 0) {
        *width += *x;
        *x = 0;
    }
    if (*y < 0) {
        *height += *y;
        *y = 0;
    }
    return *width > 0 && *height > 0;
}

void winfillrect(pgl_s *pgl, int x, int y, int width, int height)
{
    if (!pgl || !pgl->screen || !winfillarea(&x, &y, &width, &height))
        return;
    GdSetForegroundColor(pgl->screen, pgl->fg_color);
    GdFillRect(pgl->screen, x, y, width, height);
    ZQRECT r{x, y, x + width, y + height};
    winsetrepaint(pgl, &r);
}

void winpatblt(pgl_s *pgl, int x, int y, int width, int height)
{
    if (!pgl || !pgl->screen || width == 0 || height == 0)
        return;
    x = clampCoordinate(x);
    y = clampCoordinate(y);
    width = clampCoordinate(width);
    height = clampCoordinate(height);
    // A negative extent reaches left or up from the start: x = 50 with width -10 becomes x = 40
    // with width 10.
    if (width < 0) {
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    GdBlit(pgl->screen, x, y, width, height, pgl->screen, x, y, ZQROP_XOR_FGBG);
    winsetrepaint(pgl, nullptr);
}

// Moves the part of the rectangle that stays inside it after the shift. The uncovered strip keeps
// its old pixels, so the caller has to draw it. A shift as large as the rectangle moves nothing
// and asks for no repaint.
void winscroll(pgl_s *pgl, int dx, int dy, int x, int y, int width, int height)
{
    if (!pgl || !pgl->screen)
        return;
    dx = clampCoordinate(dx);
    dy = clampCoordinate(dy);
    x = clampCoordinate(x);
    y = clampCoordinate(y);
    width = clampCoordinate(width);
    height = clampCoordinate(height);
    int adx = std::abs(dx), ady = std::abs(dy);
    // For a move up or left the source starts further in, so the target starts at the rectangle's
    // edge. With y = 0, height 48 and dy = -16, rows 16 to 47 land on rows 0 to 31.
    int sx = dx < 0 ? x + adx : x;
    int sy = dy < 0 ? y + ady : y;
    int sw = width - adx, sh = height - ady;
    if (sw <= 0 || sh <= 0)
        return;
    GdBlit(pgl->screen, sx + dx, sy + dy, sw, sh, pgl->screen, sx, sy, ZQROP_COPY);
    winsetrepaint(pgl, nullptr);
}

// Pushes a clip onto the screen, to be matched by one winclearcliprect. The edges arrive as top,
// left but are passed on as left, top.
void winsetcliprect(pgl_s *pgl, int top, int left, int bottom, int right)
{
    if (!pgl || !pgl->screen)
        return;
    GdPushClipRect(pgl->screen, clampCoordinate(left), clampCoordinate(top), clampCoordinate(right),
                   clampCoordinate(bottom));
}

void winclearcliprect(pgl_s *pgl)
{
    if (!pgl || !pgl->screen)
        return;
    GdPopClipRect(pgl->screen);
}

ZQFONTREC *wincreatefont(pgl_s *pgl, const char *face, int height, int width, int flags)
{
    return font_createfont(pgl, face, height, width, flags);
}

// Only swaps the pointer: the earlier font is returned, not unloaded, and null deselects.
ZQFONTREC *winsetfont(pgl_s *pgl, ZQFONTREC *font)
{
    if (!pgl)
        return nullptr;
    ZQFONTREC *previous = pgl->font;
    pgl->font = font;
    return previous;
}

void windrawtext(pgl_s *pgl, int x, int y, const void *text, int count, const int *advances, int flags)
{
    font_drawtext(pgl, x, y, text, count, advances, flags);
}

void wingettextsize(pgl_s *pgl, const void *text, int count, int flags, int *width, int *height, int *baseline)
{
    font_gettextsize(pgl, text, count, flags, width, height, baseline);
}

void winsetcaretsize(pgl_s *pgl, int width, int height)
{
    if (!pgl)
        return;
    width = clampCoordinate(width);
    height = clampCoordinate(height);
    // A caret on view is redrawn at its new size; the pixels only the old
    // size covered are repainted from the frame.
    bool shown = pgl->caret_drawn && (width != pgl->caret_width || height != pgl->caret_height);
    if (shown)
        repaintCaret(pgl);
    pgl->caret_width = width;
    pgl->caret_height = height;
    if (shown)
        repaintCaret(pgl);
}

void winsetcaretpos(pgl_s *pgl, int x, int y)
{
    if (!pgl)
        return;
    repaintCaret(pgl);
    pgl->caret_x = clampCoordinate(x);
    pgl->caret_y = clampCoordinate(y);
    repaintCaret(pgl);
}

// Hides add up below zero while shows never go above 1. From 1, two hides give 0 and -1; the next
// show only returns to 0 and the one after it draws the caret. The result is 1 only when the count
// was 1.
int winhidecaret(pgl_s *pgl)
{
    if (!pgl)
        return 0;
    pgl->caret_drawn = 0;
    int before = pgl->caret_count--;
    if (before != 1)
        return 0;
    repaintCaret(pgl);
    return 1;
}

int winshowcaret(pgl_s *pgl)
{
    if (!pgl)
        return 0;
    int before = pgl->caret_count++;
    if (before < 0)
        return 0;
    pgl->caret_drawn = 1;
    // A show on a visible caret would make the count 2, and a single hide would then not bring it
    // to 0.
    pgl->caret_count = 1;
    repaintCaret(pgl);
    return 1;
}

int winsetcaretblink(pgl_s *pgl, int time)
{
    if (pgl)
        pgl->caret_blink = time;
    return 1;
}

int wingetcaretblinktime(pgl_s *pgl)
{
    return pgl ? pgl->caret_blink : 0;
}

int wingetcaretcount(pgl_s *pgl)
{
    return pgl ? pgl->caret_count : 0;
}

// One timer tick, acted on only for the caret's owner. The caret is off while the timer handler
// runs, and the hide and show around it leave a count of 1 or 0 as it was. handle_caret then flips
// it: 1 becomes 0, and 0 becomes 1.
void handle_blink(pgl_s *pgl)
{
    if (!pgl || !pgl_application.caret_owner || pgl_application.caret_owner != pgl->hwnd)
        return;
    pgl_s *owner = pgl_application.caret_owner->wnd_pgl;
    winhidecaret(owner);
    winontimer(pgl);
    winshowcaret(owner);
    handle_caret(pgl);
}

void handle_caret(pgl_s *pgl)
{
    if (!pgl || !pgl_application.caret_owner)
        return;
    pgl_s *owner = pgl_application.caret_owner->wnd_pgl;
    // A steady caret takes the show branch on each tick and so never goes dark here.
    if (pgl->caret_count <= 0 || pgl->caret_blink == PGL_CARET_STEADY)
        winshowcaret(owner);
    else
        winhidecaret(owner);
}
