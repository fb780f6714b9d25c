// The paint request and the window scroll: a scroll moves the pixels of its
// rectangle and leaves only the uncovered strip invalid; message 15 paints
// the invalid area through the window's paint handler, at once when sent,
// from the event loop when posted, and never after the window has gone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <vector>

#include "src/lib/pgl/pgl_drawing.h"
#include "src/lib/pgl/pgl_qt.h"
#include "src/lib/pgl/tests/pgl_calls_support.h"

namespace {

// A paint handler that records the rectangle each paint was asked for.
struct PaintRecorder {
    std::vector<pgltagRECT> painted;
    pgltagHWND *hwnd = nullptr;
    pgl_services table{};

    explicit PaintRecorder(PglWindow &w) : hwnd(w.hwnd)
    {
        table.onpaint = [](app_s *app) {
            auto *self = reinterpret_cast<PaintRecorder *>(app);
            pgltagPAINTSTRUCT paint{};
            PGL_BeginPaint(self->hwnd, &paint);
            self->painted.push_back(paint.rcPaint);
            PGL_EndPaint(self->hwnd, &paint);
        };
        w.pgl->services = &table;
        w.pgl->app = reinterpret_cast<app_s *>(this);
    }
};

void paintRows(PglWindow &w)
{
    // Each pixel row in its own colour, so a move shows in every pixel.
    for (int y = 0; y < w.pgl->screen->yres; ++y)
        for (int x = 0; x < w.pgl->screen->xres; ++x) {
            const uint32_t argb = 0xFF000000u | static_cast<uint32_t>(y * 4 + 1);
            std::memcpy(w.pgl->screen->addr + y * w.pgl->screen->pitch + 4 * x, &argb, 4);
        }
}

uint32_t rowColour(int y)
{
    return 0xFF000000u | static_cast<uint32_t>(y * 4 + 1);
}

TEST(PglWindowMessages, ScrollMovesPixelsAndInvalidatesWhatItUncovers)
{
    struct Case {
        const char *name;
        int dy;
        bool whole;
        pgltagRECT rect;
        pgltagRECT invalid;
        int source_of_row_10;  // where row 10's new pixels came from; -1: not moved
    };
    const Case cases[] = {
        {"up over the whole window", -16, true, {}, {32, 0, 48, 40}, 26},
        {"down inside a rectangle", 8, false, {4, 0, 36, 40}, {4, 0, 12, 40}, -1},
        {"up inside a rectangle", -4, false, {8, 0, 24, 40}, {20, 0, 24, 40}, 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PglWindow w(40, 48);
        paintRows(w);
        EXPECT_EQ(PGL_ScrollWindow(w.hwnd, 0, c.dy, c.whole ? nullptr : &c.rect, nullptr), 1);
        if (c.source_of_row_10 >= 0)
            EXPECT_EQ(w.pixel(5, 10), rowColour(c.source_of_row_10));
        // Rows outside the rectangle keep their pixels.
        if (!c.whole) {
            EXPECT_EQ(w.pixel(5, c.rect.top - 1), rowColour(c.rect.top - 1));
            EXPECT_EQ(w.pixel(5, c.rect.bottom), rowColour(c.rect.bottom));
        }
        pgltagPAINTSTRUCT paint{};
        PGL_BeginPaint(w.hwnd, &paint);
        EXPECT_EQ(text(paint.rcPaint), text(c.invalid));
        PGL_EndPaint(w.hwnd, &paint);
    }
    EXPECT_EQ(PGL_ScrollWindow(nullptr, 0, -16, nullptr, nullptr), 0);
}

TEST(PglWindowMessages, SentPaintPaintsTheInvalidAreaOnce)
{
    PglWindow w(64, 32);
    PaintRecorder recorder(w);
    // Nothing invalid: no paint.
    PGL_SendMessage(w.hwnd, 15, 0, 0);
    EXPECT_TRUE(recorder.painted.empty());
    const pgltagRECT a{2, 3, 10, 20}, b{5, 30, 12, 40};
    PGL_InvalidateRect(w.hwnd, &a, 1);
    PGL_InvalidateRect(w.hwnd, &b, 1);
    // Other messages paint nothing.
    PGL_SendMessage(w.hwnd, 16, 0, 0);
    EXPECT_TRUE(recorder.painted.empty());
    PGL_SendMessage(w.hwnd, 15, 0, 0);
    ASSERT_EQ(recorder.painted.size(), 1u);
    EXPECT_EQ(text(recorder.painted[0]), text(pgltagRECT{2, 3, 12, 40}));
    PGL_SendMessage(w.hwnd, 15, 0, 0);
    EXPECT_EQ(recorder.painted.size(), 1u);
    EXPECT_EQ(PGL_SendMessage(nullptr, 15, 0, 0), 0);
}

TEST(PglWindowMessages, PostedPaintWaitsForTheEventLoopAndSkipsAGoneWindow)
{
    // The first wininit makes the application object whose loop runs posts.
    pgl_qt_install();
    winfreepgl(wininit(nullptr));
    ASSERT_NE(QCoreApplication::instance(), nullptr);

    {
        PglWindow w(64, 32);
        PaintRecorder recorder(w);
        PGL_InvalidateRect(w.hwnd, nullptr, 1);
        EXPECT_EQ(PGL_PostMessage(w.hwnd, 15, 0, 0), 1);
        EXPECT_EQ(PGL_PostMessage(w.hwnd, 15, 0, 0), 1);
        EXPECT_TRUE(recorder.painted.empty());
        QCoreApplication::processEvents();
        ASSERT_EQ(recorder.painted.size(), 1u);
        EXPECT_EQ(text(recorder.painted[0]), text(pgltagRECT{0, 0, 32, 64}));

        // A request posted by a window that goes before the loop runs.
        PglWindow gone(16, 16);
        PaintRecorder late(gone);
        PGL_InvalidateRect(gone.hwnd, nullptr, 1);
        PGL_PostMessage(gone.hwnd, 15, 0, 0);
    }
    QCoreApplication::processEvents();
}

}  // namespace
