// Drawing, text, repaint and caret calls of the PGL call set. They take the
// device contexts and objects of pgl_objects.h and draw through the window
// layer into the window's frame buffer.
//
// A call that has nothing to draw with (no device context or window, no
// selected font for text, no brush, no pen) returns 0 and draws nothing.
#pragma once

#include <cstdint>

#include "graphics/device.h"
#include "src/lib/pgl/pgl_objects.h"

// The PGL rectangle: top, left, bottom, right (right and bottom exclusive).
// The engine's ZQRECT is left, top, right, bottom; the two helpers below are
// the only place the order changes.
struct pgltagRECT {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};

struct pgltagPOINT {
    int32_t x;
    int32_t y;
};

struct pgltagSIZE {
    int32_t cx;
    int32_t cy;
};

// Laid out as Win32's PAINTSTRUCT; only rcPaint is written.
struct pgltagPAINTSTRUCT {
    pgltagHWND *hdc;
    int32_t fErase;
    pgltagRECT rcPaint;
    int32_t fRestore;
    int32_t fIncUpdate;
    uint8_t rgbReserved[32];
};

// Laid out as Win32's TEXTMETRIC with 8-bit characters; only the height, the
// two leadings, the maximum character width and the pitch byte are written.
struct pgltagTEXTMETRIC {
    int32_t tmHeight;
    int32_t tmAscent;
    int32_t tmDescent;
    int32_t tmInternalLeading;
    int32_t tmExternalLeading;
    int32_t tmAveCharWidth;
    int32_t tmMaxCharWidth;
    int32_t tmWeight;
    int32_t tmOverhang;
    int32_t tmDigitizedAspectX;
    int32_t tmDigitizedAspectY;
    uint8_t tmFirstChar;
    uint8_t tmLastChar;
    uint8_t tmDefaultChar;
    uint8_t tmBreakChar;
    uint8_t tmItalic;
    uint8_t tmUnderlined;
    uint8_t tmStruckOut;
    uint8_t tmPitchAndFamily;
    uint8_t tmCharSet;
};

struct pgltagABC {
    int32_t abcA;
    int32_t abcB;
    int32_t abcC;
};

ZQRECT pgl_to_zqrect(const pgltagRECT &rect);
pgltagRECT pgl_from_zqrect(const ZQRECT &rect);

// Text. The cell is the selected font's requested width and height; text is
// drawn over its background, which fills one cell per character (two for a
// double-width character).
int PGL_ExtTextOutW(pgltagHWND *dc, int x, int y, unsigned options, const pgltagRECT *clip, const uint16_t *text,
                    int count, const int *advances);
int PGL_ExtTextOutA(pgltagHWND *dc, int x, int y, unsigned options, const pgltagRECT *clip, const char *text, int count,
                    const int *advances);
// Whether the selected font draws `unit` inside `width` pixels from its pen
// position (0 when that cannot be told).
int PGL_GlyphWithin(pgltagHWND *dc, uint16_t unit, int width);
int PGL_TextOut(pgltagHWND *dc, int x, int y, const char *text, int count);
int PGL_TextOutA(pgltagHWND *dc, int x, int y, const char *text, int count);
int PGL_GetTextExtentPoint32(pgltagHWND *dc, const char *text, int count, pgltagSIZE *size);
int PGL_GetCharABCWidths(pgltagHWND *dc, unsigned first, unsigned last, pgltagABC *widths);
int PGL_GetTextMetrics(pgltagHWND *dc, pgltagTEXTMETRIC *metrics);

// Fills and lines.
int PGL_FillRect(pgltagHWND *dc, const pgltagRECT *rect, pgltagGDIOBJ *brush);
int PGL_FastFillRect(pgltagHWND *dc, const pgltagRECT *rect, uint32_t color);
int PGL_FastFill(pgltagHWND *dc, int x, int y, int width, int height, uint32_t color);
int PGL_MoveToEx(pgltagHWND *dc, int x, int y, pgltagPOINT *previous);
int PGL_LineTo(pgltagHWND *dc, int x, int y);
int PGL_PatBlt(pgltagHWND *dc, int x, int y, int width, int height, uint32_t rop);
enum : int {
    PGL_HIGHLIGHT_CARET = 0,
    PGL_HIGHLIGHT_SELECTION = 1,
    PGL_HIGHLIGHT_KINDS = 2
};
// The caret or a selection (PGL_HIGHLIGHT_CARET, PGL_HIGHLIGHT_SELECTION)
// laid over `cells`, a block of cells `cell_width` by `cell_height` pixels
// from its top-left corner, or only over its `part` drawn again: each cell
// stands out from its ground by the legible contrast and its letter stays
// readable. Removing a highlight puts back the pixels it covered.
int PGL_HighlightCells(pgltagHWND *dc, int kind, const pgltagRECT *cells, int cell_width, int cell_height,
                       const pgltagRECT *part);
int PGL_RemoveHighlight(pgltagHWND *dc, int kind);
int PGL_ScrollDC(pgltagHWND *dc, int dx, int dy, const pgltagRECT *rect, const pgltagRECT *clip, void *update);
int PGL_Arc(pgltagHWND *dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);

// Windows and repaint.
int PGL_InvalidateRect(pgltagHWND *window, const pgltagRECT *rect, int erase);
int PGL_UpdateWindow(pgltagHWND *window);
int PGL_GetClientRect(pgltagHWND *window, pgltagRECT *rect);
int PGL_GetWindowRect(pgltagHWND *window, pgltagRECT *rect);
int PGL_GetUpdateRect(pgltagHWND *window, pgltagRECT *rect, int erase);
pgltagHWND *PGL_BeginPaint(pgltagHWND *window, pgltagPAINTSTRUCT *paint);
int PGL_EndPaint(pgltagHWND *window, const pgltagPAINTSTRUCT *paint);
int PGL_EqualRect(const pgltagRECT *a, const pgltagRECT *b);

// Caret.
int PGL_CreateCaret(pgltagHWND *window, void *bitmap, int width, int height);
int PGL_ShowCaret(pgltagHWND *window);
int PGL_HideCaret(pgltagHWND *window);
int PGL_SetCaretPosEx(pgltagHWND *window, int x, int y);
int PGL_SetCaretBlinkTime(unsigned time);
unsigned PGL_GetCaretBlinkTime();

// Other.
int PGL_MessageBeep(unsigned type);
uint32_t PGL_GetTickCount();
int PGL_GetSystemMetrics(int index);
