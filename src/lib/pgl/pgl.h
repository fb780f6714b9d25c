// The PGL call set: the Win32-style drawing, window and caret calls through
// which the character-cell and block-mode terminal engines reach a session
// window. Engines include this header only.
#pragma once

#include <cstdint>

#include "src/lib/pgl/pgl_drawing.h"
#include "src/lib/pgl/pgl_objects.h"

// Calls that answer without effect on this platform: there is no message
// queue, scroll bar, region, bitmap, window placement, mouse capture, printing
// or timed callback here (the front end, the session core and the view's blink
// timer provide those). Each ignores its arguments, leaves out-parameters as
// they were, and returns a fixed value. They are all defined in
// pgl_inert_calls.cpp, where a call that comes to need an effect is built.
using PglTimedCallback = void (*)(void *argument);

void PGL_SetClassBrush(pgltagHWND *window, pgltagGDIOBJ *brush);
void PGL_DrawBitmapTile(pgltagHWND *dc, void *bitmap, const pgltagRECT *rect);
void WinStartTimedCallbackProc(void *terminal, PglTimedCallback callback, void *argument);
void WinStopTimedCallbackProc();

pgltagHWND *PGL_SetCapture(pgltagHWND *window);

int PGL_ReleaseCapture();
int PGL_EndPagePrinter(void *printer);
int PGL_EndPage(void *printer);
int PGL_ClosePrinter(void *printer);
int PGL_EndDocPrinter(void *printer);
int EPrint();
int ECapture(void *terminal, int on, int kind);
int EPrintStop();

pgltagHWND *PGL_GetParent(pgltagHWND *window);
void *PGL_CreateRectRgnIndirect(const pgltagRECT *rect);
void *PGL_CreateRectRgn(int left, int top, int right, int bottom);
void *PGL_CreateCompatibleBitmap(pgltagHWND *dc, int width, int height);
pgltagHWND *PGL_CreateCompatibleDC(pgltagHWND *dc);

long PGL_GetWindowLong(pgltagHWND *window, int index);
int PGL_ShowScrollBar(pgltagHWND *window, int bar, int show);
int PGL_ScrollWindow(pgltagHWND *window, int dx, int dy, const pgltagRECT *rect, const pgltagRECT *clip);
int PGL_MoveWindow(pgltagHWND *window, int x, int y, int width, int height, int repaint);
int PGL_ScreenToClient(pgltagHWND *window, pgltagPOINT *point);
int PGL_IsZoomed(pgltagHWND *window);
int PGL_IsIconic(pgltagHWND *window);
int PGL_BitBlt(pgltagHWND *dc, int x, int y, int width, int height, pgltagHWND *source, int sx, int sy, uint32_t rop);
int PGL_SetTextCharacterExtra(pgltagHWND *dc, int extra);
int PGL_InvertRect(pgltagHWND *dc, const pgltagRECT *rect);
int PGL_IntersectRect(pgltagRECT *result, const pgltagRECT *a, const pgltagRECT *b);
long PGL_SendMessage(pgltagHWND *window, unsigned message, uintptr_t wparam, intptr_t lparam);
int PGL_PostMessage(pgltagHWND *window, unsigned message, uintptr_t wparam, intptr_t lparam);
int PGL_SetScrollRange(pgltagHWND *window, int bar, int minimum, int maximum, int redraw);
int PGL_SetScrollPos(pgltagHWND *window, int bar, int position, int redraw);
int PGL_GetScrollPos(pgltagHWND *window, int bar);
int PGL_ValidateRect(pgltagHWND *window, const pgltagRECT *rect);
int PGL_CombineRgn(void *result, void *a, void *b, int mode);
int PGL_InvalidateRgn(pgltagHWND *window, void *region, int erase);
int PGL_SetMapMode(pgltagHWND *dc, int mode);
int PGL_SetViewportOrgEx(pgltagHWND *dc, int x, int y, pgltagPOINT *previous);
int PGL_SetBkMode(pgltagHWND *dc, int mode);
uint32_t PGL_GetSysColor(int index);
int PGL_SelectClipRgn(pgltagHWND *dc, void *region);
int PGL_IntersectClipRect(pgltagHWND *dc, int left, int top, int right, int bottom);
int PGL_GetClipBox(pgltagHWND *dc, pgltagRECT *rect);
int PGL_GetObject(void *object, int size, void *buffer);
int PGL_WritePrinter(void *printer, const void *bytes, uint32_t count, uint32_t *written);
