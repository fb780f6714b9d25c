/*
 * Builds a window record by hand and stores the caller's Frame in it as the application pointer,
 * which the paint callback casts back.
 */
#include "tools/ibm-tool/ibm_tool_frame.h"

#include <cstdlib>

#include "ibm/fws.h"

namespace ibmtool {

namespace {

void paintFrame(app_s *app)
{
    auto *frame = reinterpret_cast<Frame *>(app);
    if (frame->te)
        stdiopaint(frame->te, nullptr, nullptr);
}

const pgl_services kFrameServices = [] {
    pgl_services table{};
    table.onpaint = paintFrame;
    return table;
}();

}  // namespace

void openFrame(Frame *frame)
{
    frame->pgl = wininit(nullptr);
    frame->hwnd = static_cast<pgltagHWND *>(std::calloc(1, sizeof(pgltagHWND)));
    frame->hwnd->dc_pgl = frame->pgl;
    frame->hwnd->wnd_pgl = frame->pgl;
    frame->pgl->hwnd = frame->hwnd;
    // The window keeps only this address, so the table has static storage.
    frame->pgl->services = &kFrameServices;
    frame->pgl->app = reinterpret_cast<app_s *>(frame);
}

}  // namespace ibmtool
