// What the window layer keeps for the application as a whole rather than per
// window: which window has the focus (fonts are made for it when no window is
// named), which window owns the blinking caret, and the window a font is being
// made for. There is one application per process, so one record; everything
// else belongs to a window's own context (pgl_s).
#pragma once

struct pgltagHWND;

struct pgl_application_state {
    // The focus window; written by winsetfocushwnd and PGL_SetFocus (a
    // terminal engine making a terminal on a window), read by PGL_GetFocus and
    // PGL_CreateFontIndirect.
    pgltagHWND *current_te;
    // The window whose caret the view's blink timer drives.
    pgltagHWND *caret_owner;
    // Set by PglFontWindow while a terminal makes fonts for its own window.
    pgltagHWND *font_window;
};

extern pgl_application_state pgl_application;
