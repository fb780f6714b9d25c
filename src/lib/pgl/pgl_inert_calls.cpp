// Every PGL call that answers without effect on this platform, in one place.
// A call that comes to need an effect (the block-mode window scrolls and
// repaints through some of these) is built here, and its fixed answer in the
// tests' table changes with it.
#include "src/lib/pgl/pgl.h"
#include "src/lib/pgl/pgl_window.h"

// Nothing to do, nothing to answer.
void PGL_SetClassBrush(pgltagHWND *, pgltagGDIOBJ *) {}
void PGL_DrawBitmapTile(pgltagHWND *, void *, const pgltagRECT *) {}
// The view's blink timer drives blinking instead of timed callbacks.
void WinStartTimedCallbackProc(void *, PglTimedCallback, void *) {}
void WinStopTimedCallbackProc() {}

// Mouse capture: the window keeps the mouse anyway; callers get their window back.
pgltagHWND *PGL_SetCapture(pgltagHWND *window)
{
    return window;
}

// Success without effect: printing and capture go through the session core.
int PGL_ReleaseCapture()
{
    return 1;
}
int PGL_EndPagePrinter(void *)
{
    return 1;
}
int PGL_EndPage(void *)
{
    return 1;
}
int PGL_ClosePrinter(void *)
{
    return 1;
}
int PGL_EndDocPrinter(void *)
{
    return 1;
}
int EPrint()
{
    return 1;
}
int ECapture(void *, int, int)
{
    return 1;
}
int EPrintStop()
{
    return 1;
}

// No parent windows, regions, bitmaps or off-screen contexts.
pgltagHWND *PGL_GetParent(pgltagHWND *)
{
    return nullptr;
}
void *PGL_CreateRectRgnIndirect(const pgltagRECT *)
{
    return nullptr;
}
void *PGL_CreateRectRgn(int, int, int, int)
{
    return nullptr;
}
void *PGL_CreateCompatibleBitmap(pgltagHWND *, int, int)
{
    return nullptr;
}
pgltagHWND *PGL_CreateCompatibleDC(pgltagHWND *)
{
    return nullptr;
}

// Zero: no message queue, scroll bar, window placement, clip region or
// printer; PGL_GetSysColor answers black for every system colour.
long PGL_GetWindowLong(pgltagHWND *, int)
{
    return 0;
}
int PGL_ShowScrollBar(pgltagHWND *, int, int)
{
    return 0;
}
int PGL_ScrollWindow(pgltagHWND *, int, int, const pgltagRECT *, const pgltagRECT *)
{
    return 0;
}
int PGL_MoveWindow(pgltagHWND *, int, int, int, int, int)
{
    return 0;
}
int PGL_ScreenToClient(pgltagHWND *, pgltagPOINT *)
{
    return 0;
}
int PGL_IsZoomed(pgltagHWND *)
{
    return 0;
}
int PGL_IsIconic(pgltagHWND *)
{
    return 0;
}
int PGL_BitBlt(pgltagHWND *, int, int, int, int, pgltagHWND *, int, int, uint32_t)
{
    return 0;
}
int PGL_SetTextCharacterExtra(pgltagHWND *, int)
{
    return 0;
}
int PGL_InvertRect(pgltagHWND *, const pgltagRECT *)
{
    return 0;
}
int PGL_IntersectRect(pgltagRECT *, const pgltagRECT *, const pgltagRECT *)
{
    return 0;
}
long PGL_SendMessage(pgltagHWND *, unsigned, uintptr_t, intptr_t)
{
    return 0;
}
int PGL_PostMessage(pgltagHWND *, unsigned, uintptr_t, intptr_t)
{
    return 0;
}
int PGL_SetScrollRange(pgltagHWND *, int, int, int, int)
{
    return 0;
}
int PGL_SetScrollPos(pgltagHWND *, int, int, int)
{
    return 0;
}
int PGL_GetScrollPos(pgltagHWND *, int)
{
    return 0;
}
int PGL_ValidateRect(pgltagHWND *, const pgltagRECT *)
{
    return 0;
}
int PGL_CombineRgn(void *, void *, void *, int)
{
    return 0;
}
int PGL_InvalidateRgn(pgltagHWND *, void *, int)
{
    return 0;
}
int PGL_SetMapMode(pgltagHWND *, int)
{
    return 0;
}
int PGL_SetViewportOrgEx(pgltagHWND *, int, int, pgltagPOINT *)
{
    return 0;
}
int PGL_SetBkMode(pgltagHWND *, int)
{
    return 0;
}
uint32_t PGL_GetSysColor(int)
{
    return 0;
}
int PGL_SelectClipRgn(pgltagHWND *, void *)
{
    return 0;
}
int PGL_IntersectClipRect(pgltagHWND *, int, int, int, int)
{
    return 0;
}
int PGL_GetClipBox(pgltagHWND *, pgltagRECT *)
{
    return 0;
}
int PGL_GetObject(void *, int, void *)
{
    return 0;
}
int PGL_WritePrinter(void *, const void *, uint32_t, uint32_t *)
{
    return 0;
}
