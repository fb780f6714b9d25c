// The offscreen window zel-3270 and zel-5250 draw into: the window layer's
// paint requests reach the engine's text-cell paint as a session's do.
#pragma once

#include "ibm/te3270.h"
#include "src/lib/pgl/pgl_window.h"

namespace ibmtool {

struct Frame {
    pgl_s *pgl = nullptr;
    pgltagHWND *hwnd = nullptr;
    te3270 *te = nullptr;  // painted while set
};

// Makes the frame's window record; its size is the caller's to set. The
// window is freed with winfreepgl(frame->pgl).
void openFrame(Frame *frame);

}  // namespace ibmtool
