// Device contexts and drawing objects of the Win32-style PGL call set that
// the terminal engines draw through.
//
// A window handle (pgltagHWND, made by the window layer) is at the same time
// its window's device context. Fonts, brushes and pens are pgltagGDIOBJ
// records with reference counts: one reference belongs to whoever created
// the object until it calls PGL_DeleteObject, and one to each device
// context that has it selected. The record, and a font's engine font, live
// until the last reference is gone, so a context never points at freed
// memory. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/font_types.h"
#include "src/lib/pgl/pgl_application.h"

// The window handle of the window layer (pgl_window.h); the engines only
// pass it along.
struct pgltagHWND;

enum : int32_t {
    PGL_OBJECT_FONT = 1,
    PGL_OBJECT_BRUSH = 2,
    PGL_OBJECT_PEN = 3,
};

// Colours arrive as 0x00BBGGRR; what a context or object stores carries
// alpha 0xFF, the engine's opaque form.
constexpr uint32_t PGL_OPAQUE = 0xFF000000u;

// The pen record owned by a pen object. Lines are always drawn one pixel
// wide and solid; width and style are kept for callers that read them back.
struct pgltagPEN {
    uint32_t color;
    int32_t half_width;
    int32_t style;
};

struct pgltagGDIOBJ {
    int32_t kind;          // PGL_OBJECT_FONT, _BRUSH or _PEN
    uint32_t brush_color;  // brushes
    void *payload;         // fonts: ZQFONTREC; pens: pgltagPEN; brushes: null
    int32_t cell_width;    // fonts: the requested width, unchanged
    int32_t cell_height;   // fonts: the requested height, unchanged
    int32_t baseline;      // fonts: baseline of the window's sample text
    int32_t weight;        // fonts
    int32_t refcount;      // creator's reference plus one per selection
    int32_t deleted;       // 1 once the creator's reference is gone
};

// The font request, laid out as Win32's LOGFONT but with a longer face name.
struct LOGFONT {
    int32_t lfHeight;
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char lfFaceName[1025];
};

// The window a font is being made for. Fonts are fitted to a window's own
// sample text and screen, and the focus window is often another session's:
// a terminal engine that makes fonts for its window names that window with
// this guard around PGL_CreateFontIndirect. Without a guard the font is made
// for the focus window (pgl_application.current_te). Guards nest.
class PglFontWindow {
public:
    explicit PglFontWindow(pgltagHWND *window) : previous_(pgl_application.font_window)
    {
        pgl_application.font_window = window;
    }
    ~PglFontWindow() { pgl_application.font_window = previous_; }
    PglFontWindow(const PglFontWindow &) = delete;
    PglFontWindow &operator=(const PglFontWindow &) = delete;

private:
    pgltagHWND *previous_;
};

// Engine attribute flags for a font request's weight and character set.
int32_t pgl_font_attributes(int32_t weight, uint8_t char_set);

// Device contexts.
pgltagHWND *PGL_GetDC(pgltagHWND *window);
int PGL_ReleaseDC(pgltagHWND *window, pgltagHWND *dc);
int PGL_DeleteDC(pgltagHWND *dc);
pgltagHWND *PGL_GetFocus();
// Makes `window` the focus window; gives the one that was.
pgltagHWND *PGL_SetFocus(pgltagHWND *window);

// Drawing objects.
pgltagGDIOBJ *PGL_CreatePen(int style, int width, uint32_t color);
pgltagGDIOBJ *PGL_CreateSolidBrush(uint32_t color);
pgltagGDIOBJ *PGL_CreateFontIndirect(const LOGFONT *request);
// Bytes of a face's coverage of the Basic Multilingual Plane: bit (code & 7)
// of byte code >> 3.
constexpr int kPglCoverageBytes = 0x10000 / 8;
// An installed face that has the character `code` (of the Basic Multilingual
// Plane), for a character none of the caller's own faces has: 1 with its
// name in `face` (shorter than faceSize; PGL_CreateFontIndirect takes it)
// and, when `coverage` is given, every character of the face there
// (kPglCoverageBytes); 0 when no installed face has it. A search walks a list
// of the installed fonts made at the first call: the caller keeps its
// results.
int PGL_FindFaceForChar(uint32_t code, char *face, int faceSize, uint8_t *coverage);
pgltagGDIOBJ *PGL_SelectObject(pgltagHWND *dc, pgltagGDIOBJ *object);
void *PGL_DeleteObject(pgltagGDIOBJ *object);
pgltagGDIOBJ *PGL_GetStockObject(int index);
// Lets go of the font, brush and pen selected into a context, freeing those
// already deleted. For a window that is being closed.
void pgl_releaseobjects(pgltagHWND *dc);

// Colours of a device context.
uint32_t PGL_SetTextColor(pgltagHWND *dc, uint32_t color);
uint32_t PGL_SetBkColor(pgltagHWND *dc, uint32_t color);
uint32_t PGL_GetTextColor(pgltagHWND *dc);

// Memory blocks. The flags are not examined; blocks are zero-filled and never
// move, so locking gives the block itself.
void *PGL_LocalAlloc(unsigned flags, size_t size);
void *PGL_GlobalAlloc(unsigned flags, size_t size);
void *PGL_LocalLock(void *block);
void *PGL_GlobalLock(void *block);
int PGL_LocalUnlock(void *block);
int PGL_GlobalUnlock(void *block);
void *PGL_LocalFree(void *block);
int PGL_GlobalFree(void *block);
