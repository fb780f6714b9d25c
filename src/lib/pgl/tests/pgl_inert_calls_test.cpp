/*
 * Checks the library calls that have no effect here. A table pairs each call with the fixed answer
 * it must give, and one loop runs the whole table twice, first with a real window and then with a
 * null one. Before each call the real window is repainted and new out-parameters are made, so a
 * change is blamed on the call that caused it. Afterwards the answer, the out-parameters, the
 * pixels and the window's region are compared with their expected state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "src/lib/pgl/tests/pgl_calls_support.h"

namespace {

// Out-parameters every call gets; none of them may change.
struct OutParameters {
    // The start values are nonzero and differ from each other, so clearing the point or swapping
    // its members shows up.
    pgltagPOINT point{11, 12};
    pgltagRECT rect{21, 22, 23, 24};
    // Also passed as the region, printer or object argument of some calls, so writing through such
    // a pointer is noticed too.
    unsigned char buffer[16];
    // PGL_WritePrinter gets the address of this. It is asked to write one byte, so a reported
    // count of 0 or 1 would replace the marker.
    uint32_t written = 0xDEADBEEF;
    // The array has no initializer of its own; untouched() relies on every instance starting with
    // the same bytes.
    OutParameters() { std::memset(buffer, 0x5A, sizeof buffer); }
    bool untouched() const
    {
        // A new instance supplies the expected rectangle and buffer, so their start values can be
        // changed in one place. The point and the counter are compared with literals, which must
        // be changed together with the initializers above.
        OutParameters fresh;
        return point.x == 11 && point.y == 12 && std::memcmp(&rect, &fresh.rect, sizeof rect) == 0 &&
            std::memcmp(buffer, fresh.buffer, sizeof buffer) == 0 && written == 0xDEADBEEF;
    }
};

struct InertCall {
    const char *name;
    // The window is a parameter, not a capture, because the table is built before the window
    // exists and the same row also runs with null.
    std::function<intptr_t(pgltagHWND *, OutParameters &)> call;
    // For a call that returns nothing the lambda supplies the 0 itself, so only the checks for
    // side effects can fail in such a row.
    intptr_t result;
};

// The answers the terminal engines get from the calls that have no effect
// here; a null window or null pointer gives the same answer as a real one.
TEST(PglInertCalls, FixedAnswersAndNoEffect)
{
    // Lets calls that return a pointer share the integer result column, with null expected as 0.
    auto asInt = [](const void *p) { return reinterpret_cast<intptr_t>(p); };
    // Captured by reference in the table, so it has to live as long as the rows are called.
    const pgltagRECT r{0, 0, 10, 10};
    // clang-format off
    const InertCall calls[] = {
        // Nothing returned: reported as 0.
        {"PGL_SetClassBrush", [](pgltagHWND *w, OutParameters &) { PGL_SetClassBrush(w, nullptr); return intptr_t{0}; }, 0},
        {"PGL_DrawBitmapTile", [&](pgltagHWND *w, OutParameters &) { PGL_DrawBitmapTile(w, nullptr, &r); return intptr_t{0}; }, 0},
        {"WinStartTimedCallbackProc", [](pgltagHWND *w, OutParameters &) { WinStartTimedCallbackProc(w, [](void *) { ADD_FAILURE() << "called back"; }, nullptr); return intptr_t{0}; }, 0},
        {"WinStopTimedCallbackProc", [](pgltagHWND *, OutParameters &) { WinStopTimedCallbackProc(); return intptr_t{0}; }, 0},
        // 1.
        {"PGL_ReleaseCapture", [](pgltagHWND *, OutParameters &) { return intptr_t{PGL_ReleaseCapture()}; }, 1},
        {"PGL_EndPagePrinter", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_EndPagePrinter(w)}; }, 1},
        {"PGL_EndPage", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_EndPage(w)}; }, 1},
        {"PGL_ClosePrinter", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_ClosePrinter(w)}; }, 1},
        {"PGL_EndDocPrinter", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_EndDocPrinter(w)}; }, 1},
        {"EPrint", [](pgltagHWND *, OutParameters &) { return intptr_t{EPrint()}; }, 1},
        {"ECapture", [](pgltagHWND *w, OutParameters &) { return intptr_t{ECapture(w, 1, 7)}; }, 1},
        {"EPrintStop", [](pgltagHWND *, OutParameters &) { return intptr_t{EPrintStop()}; }, 1},
        // Null.
        {"PGL_GetParent", [&](pgltagHWND *w, OutParameters &) { return asInt(PGL_GetParent(w)); }, 0},
        {"PGL_CreateRectRgnIndirect", [&](pgltagHWND *, OutParameters &o) { return asInt(PGL_CreateRectRgnIndirect(&o.rect)); }, 0},
        {"PGL_CreateRectRgn", [&](pgltagHWND *, OutParameters &) { return asInt(PGL_CreateRectRgn(0, 0, 5, 5)); }, 0},
        {"PGL_CreateCompatibleBitmap", [&](pgltagHWND *w, OutParameters &) { return asInt(PGL_CreateCompatibleBitmap(w, 5, 5)); }, 0},
        {"PGL_CreateCompatibleDC", [&](pgltagHWND *w, OutParameters &) { return asInt(PGL_CreateCompatibleDC(w)); }, 0},
        // 0.
        {"PGL_GetWindowLong", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_GetWindowLong(w, -21)}; }, 0},
        {"PGL_ShowScrollBar", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_ShowScrollBar(w, 1, 1)}; }, 0},
        {"PGL_ScrollWindow", [](pgltagHWND *w, OutParameters &o) { return intptr_t{PGL_ScrollWindow(w, 0, -16, &o.rect, &o.rect)}; }, 0},
        {"PGL_MoveWindow", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_MoveWindow(w, 1, 2, 3, 4, 1)}; }, 0},
        {"PGL_ScreenToClient", [](pgltagHWND *w, OutParameters &o) { return intptr_t{PGL_ScreenToClient(w, &o.point)}; }, 0},
        {"PGL_IsZoomed", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_IsZoomed(w)}; }, 0},
        {"PGL_IsIconic", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_IsIconic(w)}; }, 0},
        {"PGL_BitBlt", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_BitBlt(w, 0, 0, 8, 8, w, 1, 1, 0xCC0020)}; }, 0},
        {"PGL_SetTextCharacterExtra", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_SetTextCharacterExtra(w, 2)}; }, 0},
        {"PGL_InvertRect", [](pgltagHWND *w, OutParameters &o) { return intptr_t{PGL_InvertRect(w, &o.rect)}; }, 0},
        {"PGL_IntersectRect", [](pgltagHWND *, OutParameters &o) { return intptr_t{PGL_IntersectRect(&o.rect, &o.rect, &o.rect)}; }, 0},
        {"PGL_SendMessage", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_SendMessage(w, 15, 0, 0)}; }, 0},
        {"PGL_PostMessage", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_PostMessage(w, 15, 0, 0)}; }, 0},
        {"PGL_SetScrollRange", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_SetScrollRange(w, 1, 0, 100, 1)}; }, 0},
        {"PGL_SetScrollPos", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_SetScrollPos(w, 1, 50, 1)}; }, 0},
        {"PGL_GetScrollPos", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_GetScrollPos(w, 1)}; }, 0},
        {"PGL_ValidateRect", [](pgltagHWND *w, OutParameters &o) { return intptr_t{PGL_ValidateRect(w, &o.rect)}; }, 0},
        {"PGL_CombineRgn", [](pgltagHWND *, OutParameters &o) { return intptr_t{PGL_CombineRgn(o.buffer, o.buffer, o.buffer, 2)}; }, 0},
        {"PGL_InvalidateRgn", [](pgltagHWND *w, OutParameters &o) { return intptr_t{PGL_InvalidateRgn(w, o.buffer, 1)}; }, 0},
        {"PGL_SetMapMode", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_SetMapMode(w, 1)}; }, 0},
        {"PGL_SetViewportOrgEx", [](pgltagHWND *w, OutParameters &o) { return intptr_t{PGL_SetViewportOrgEx(w, 3, 4, &o.point)}; }, 0},
        {"PGL_SetBkMode", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_SetBkMode(w, 2)}; }, 0},
        {"PGL_GetSysColor window", [](pgltagHWND *, OutParameters &) { return intptr_t{PGL_GetSysColor(5)}; }, 0},
        {"PGL_GetSysColor window text", [](pgltagHWND *, OutParameters &) { return intptr_t{PGL_GetSysColor(8)}; }, 0},
        {"PGL_SelectClipRgn", [](pgltagHWND *w, OutParameters &o) { return intptr_t{PGL_SelectClipRgn(w, o.buffer)}; }, 0},
        {"PGL_IntersectClipRect", [](pgltagHWND *w, OutParameters &) { return intptr_t{PGL_IntersectClipRect(w, 0, 0, 4, 4)}; }, 0},
        {"PGL_GetClipBox", [](pgltagHWND *w, OutParameters &o) { return intptr_t{PGL_GetClipBox(w, &o.rect)}; }, 0},
        {"PGL_GetObject", [](pgltagHWND *, OutParameters &o) { return intptr_t{PGL_GetObject(o.buffer, sizeof o.buffer, o.buffer)}; }, 0},
        {"PGL_WritePrinter", [](pgltagHWND *, OutParameters &o) { return intptr_t{PGL_WritePrinter(o.buffer, "x", 1, &o.written)}; }, 0},
    };
    // clang-format on
    PglWindow w(32, 32);
    // The cast gives both list elements the same type, which the braced list needs. In the null
    // pass the checks below still look at the real window, so a call that drew there instead would
    // be caught.
    for (pgltagHWND *window : {w.hwnd, static_cast<pgltagHWND *>(nullptr)}) {
        // Rows run in table order, so the timed callback is started and then stopped by the next
        // row. If it runs during the test, it adds a failure itself.
        for (const InertCall &c : calls) {
            SCOPED_TRACE(c.name);
            // The region is cleared after painting, so nothing the painting may have recorded
            // there counts against the call.
            w.fillAll(0xFF010203);
            w.clearRegion();
            OutParameters out;
            EXPECT_EQ(c.call(window, out), c.result);
            EXPECT_TRUE(out.untouched());
            // The colour must be the one passed to fillAll, or the untouched 32 by 32 window would
            // count as changed. The all-zero box means that no pixel differs.
            EXPECT_EQ(text(w.changedBox(0xFF010203)), text(ZQRECT{0, 0, 0, 0}));
            EXPECT_EQ(w.region()->count, 0);
        }
        // Kept out of the table because the answer is the window passed in, not a fixed number:
        // the real window in the first pass and null in the second.
        EXPECT_EQ(PGL_SetCapture(window), window);
    }
}

}  // namespace
