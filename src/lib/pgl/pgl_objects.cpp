// Device contexts, drawing objects with their reference counts, colours and
// memory blocks.
#include "src/lib/pgl/pgl_objects.h"
#include "src/lib/pgl/pgl_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

pgltagGDIOBJ *newObject(int32_t kind)
{
    auto *object = static_cast<pgltagGDIOBJ *>(std::calloc(1, sizeof(pgltagGDIOBJ)));
    if (!object)
        return nullptr;
    object->kind = kind;
    object->refcount = 1;
    return object;
}

// A window whose current font is the one being destroyed forgets it, so no
// measuring or drawing call reaches a released font.
void forgetFont(pgl_s *pgl, ZQFONTREC *font)
{
    if (pgl && pgl->font == font)
        winsetfont(pgl, nullptr);
}

void releaseFont(pgltagGDIOBJ *object, pgl_s *holder)
{
    auto *font = static_cast<ZQFONTREC *>(object->payload);
    object->payload = nullptr;
    if (!font)
        return;
    // The context that let it go and the focus window are the windows that
    // can still hold it as their current font; a window that has been freed
    // is neither.
    forgetFont(holder, font);
    if (pgl_application.current_te)
        forgetFont(pgl_application.current_te->dc_pgl, font);
    font_unloadfont(nullptr, font);
}

void releasePayload(pgltagGDIOBJ *object, pgl_s *holder)
{
    if (object->kind == PGL_OBJECT_FONT) {
        releaseFont(object, holder);
    } else if (object->kind == PGL_OBJECT_PEN) {
        std::free(object->payload);
        object->payload = nullptr;
    }
}

void freeObject(pgltagGDIOBJ *object, pgl_s *holder)
{
    releasePayload(object, holder);
    std::free(object);
}

// Drops the reference a device context held. When it was the last one (the
// creator has deleted the object already) the object is freed and the caller
// gets null, never a pointer to freed memory.
pgltagGDIOBJ *deselect(pgltagGDIOBJ *object, pgl_s *holder)
{
    if (!object)
        return nullptr;
    if (--object->refcount > 0)
        return object;
    freeObject(object, holder);
    return nullptr;
}

// The largest cell the engine is asked to fit a font to. Cell sizes come
// from settings and from window sizes divided by host-chosen row counts; a
// larger one is a bad value, and fitting to it would create a font per pixel
// of height on the way up.
constexpr int32_t kMaxFontPixels = 512;

int32_t fontPixels(int32_t value)
{
    return std::clamp(value, -kMaxFontPixels, kMaxFontPixels);
}

void *newBlock(size_t size)
{
    // A block of 0 bytes is still a distinct block the caller can free.
    return std::calloc(size ? size : 1, 1);
}

}  // namespace

int32_t pgl_font_attributes(int32_t weight, uint8_t char_set)
{
    int32_t flags = weight >= 700 ? ZQFONTATTR_BOLD : 0;
    switch (char_set) {
    case 0:  // ANSI
        flags |= ZQFONTATTR_ANTIALIAS;
        break;
    case 2:  // symbol: the font's own character map
        flags |= ZQFONTATTR_ANTIALIAS | ZQFONTATTR_CMAP1 | ZQFONTATTR_SYMBOL;
        break;
    default: flags |= ZQFONTATTR_ANTIALIAS | ZQFONTATTR_CMAP0; break;
    }
    return flags;
}

pgltagHWND *PGL_GetDC(pgltagHWND *window)
{
    return window;
}

int PGL_ReleaseDC(pgltagHWND *, pgltagHWND *)
{
    return 1;
}

int PGL_DeleteDC(pgltagHWND *dc)
{
    return dc ? 1 : 0;
}

pgltagHWND *PGL_GetFocus()
{
    return pgl_application.current_te;
}

pgltagHWND *PGL_SetFocus(pgltagHWND *window)
{
    pgltagHWND *previous = pgl_application.current_te;
    pgl_application.current_te = window;
    return previous;
}

pgltagGDIOBJ *PGL_CreatePen(int style, int width, uint32_t color)
{
    pgltagGDIOBJ *object = newObject(PGL_OBJECT_PEN);
    if (!object)
        return nullptr;
    auto *pen = static_cast<pgltagPEN *>(std::calloc(1, sizeof(pgltagPEN)));
    if (!pen) {
        std::free(object);
        return nullptr;
    }
    pen->color = color | PGL_OPAQUE;
    pen->half_width = static_cast<int32_t>(width * 0.5);
    pen->style = style;
    object->payload = pen;
    return object;
}

pgltagGDIOBJ *PGL_CreateSolidBrush(uint32_t color)
{
    pgltagGDIOBJ *object = newObject(PGL_OBJECT_BRUSH);
    if (object)
        object->brush_color = color | PGL_OPAQUE;
    return object;
}

pgltagGDIOBJ *PGL_CreateFontIndirect(const LOGFONT *request)
{
    if (!request)
        return nullptr;
    pgltagGDIOBJ *object = newObject(PGL_OBJECT_FONT);
    if (!object)
        return nullptr;
    pgltagHWND *window = pgl_application.font_window ? pgl_application.font_window : pgl_application.current_te;
    pgl_s *pgl = window ? window->wnd_pgl : nullptr;

    // The face field comes from settings and host-chosen names: it is read
    // only up to its own end, terminated or not.
    char face[sizeof request->lfFaceName];
    std::memcpy(face, request->lfFaceName, sizeof face);
    face[sizeof face - 1] = '\0';

    int32_t flags = pgl_font_attributes(request->lfWeight, request->lfCharSet);
    // Bold text is drawn with the face's own bold face where it has one, fitted
    // to the cell as every face is. The engine's emboldening, each glyph drawn
    // twice one pixel apart, stays for faces without one: in cells 7 to 9
    // pixels wide it fills the one-pixel gap between the dots of Ä, which then
    // reads as a macron.
    const std::string bold = (flags & ZQFONTATTR_BOLD) ? pglBoldFace(face) : std::string();
    if (!bold.empty())
        flags &= ~ZQFONTATTR_BOLD;
    const char *drawn = bold.empty() ? face : bold.c_str();
    ZQFONTREC *font =
        pgl ? wincreatefont(pgl, drawn, -fontPixels(request->lfHeight), fontPixels(request->lfWidth), flags) : nullptr;
    object->cell_width = request->lfWidth;
    object->cell_height = request->lfHeight;
    if (pgl) {
        ZQFONTREC *previous = winsetfont(pgl, font);
        int width = 0, height = 0, baseline = 0;
        wingettextsize(pgl, pgl->sample_text, pgl->sample_length, pgl->sample_flags, &width, &height, &baseline);
        winsetfont(pgl, previous);
        object->baseline = baseline;
    }
    object->weight = request->lfWeight;
    object->payload = font;
    return object;
}

pgltagGDIOBJ *PGL_SelectObject(pgltagHWND *dc, pgltagGDIOBJ *object)
{
    if (!dc || !object)
        return nullptr;
    pgltagGDIOBJ **slot = nullptr;
    switch (object->kind) {
    case PGL_OBJECT_FONT: slot = &dc->font; break;
    case PGL_OBJECT_BRUSH: slot = &dc->brush; break;
    case PGL_OBJECT_PEN: slot = &dc->pen; break;
    default: return nullptr;
    }
    ++object->refcount;
    pgltagGDIOBJ *previous = *slot;
    *slot = object;
    // The window's current font changes before the previous object is let go,
    // so the window never holds a font that is being destroyed.
    if (object->kind == PGL_OBJECT_FONT && dc->dc_pgl)
        winsetfont(dc->dc_pgl, static_cast<ZQFONTREC *>(object->payload));
    if (previous == object) {
        --object->refcount;
        return object;
    }
    return deselect(previous, dc->dc_pgl);
}

void *PGL_DeleteObject(pgltagGDIOBJ *object)
{
    // The creator holds one reference: deleting again an object that is still
    // selected must not take a context's reference and free it under the
    // context.
    if (!object || object->deleted)
        return nullptr;
    object->deleted = 1;
    if (--object->refcount > 0) {
        // Still selected somewhere. A pen's record goes at once (its context
        // then draws no lines); a font stays whole while a context draws with
        // it and goes when the last context lets it go.
        if (object->kind == PGL_OBJECT_PEN)
            releasePayload(object, nullptr);
        return nullptr;
    }
    freeObject(object, nullptr);
    return nullptr;
}

pgltagGDIOBJ *PGL_GetStockObject(int)
{
    return nullptr;
}

void pgl_releaseobjects(pgltagHWND *dc)
{
    if (!dc)
        return;
    pgltagGDIOBJ *font = dc->font, *brush = dc->brush, *pen = dc->pen;
    dc->font = dc->brush = dc->pen = nullptr;
    if (font && dc->dc_pgl && dc->dc_pgl->font == font->payload)
        winsetfont(dc->dc_pgl, nullptr);
    deselect(font, dc->dc_pgl);
    deselect(brush, dc->dc_pgl);
    deselect(pen, dc->dc_pgl);
}

uint32_t PGL_SetTextColor(pgltagHWND *dc, uint32_t color)
{
    if (!dc)
        return 0;
    uint32_t previous = dc->text_color;
    dc->text_color = color | PGL_OPAQUE;
    return previous;
}

uint32_t PGL_SetBkColor(pgltagHWND *dc, uint32_t color)
{
    if (!dc)
        return 0;
    uint32_t previous = dc->bk_color;
    dc->bk_color = color | PGL_OPAQUE;
    return previous;
}

uint32_t PGL_GetTextColor(pgltagHWND *dc)
{
    return dc ? dc->text_color : 0;
}

void *PGL_LocalAlloc(unsigned, size_t size)
{
    return newBlock(size);
}
void *PGL_GlobalAlloc(unsigned, size_t size)
{
    return newBlock(size);
}
void *PGL_LocalLock(void *block)
{
    return block;
}
void *PGL_GlobalLock(void *block)
{
    return block;
}
int PGL_LocalUnlock(void *)
{
    return 1;
}
int PGL_GlobalUnlock(void *)
{
    return 1;
}

void *PGL_LocalFree(void *block)
{
    std::free(block);
    return nullptr;
}

int PGL_GlobalFree(void *block)
{
    std::free(block);
    return 0;
}
