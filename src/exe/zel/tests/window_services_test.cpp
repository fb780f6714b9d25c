// The session and front-end services the window layer calls, as the layer
// sees them.
#include <QTest>
#include <gtest/gtest.h>

#include "src/exe/zel/tavteframe.h"
#include "src/exe/zel/tavtetabwidget.h"
#include "src/exe/zel/tavtewidget.h"
#include "src/exe/zel/tests/window_test_support.h"

namespace {

TEST(ServicesResize, RaisesSmallSizesAndRecordsOnChangeOrForce)
{
    windowtest::Session s(300, 200);
    winresize(s.pgl, 300, 200);
    struct Step {
        const char *name;
        int width, height, force;
        int frame_w, frame_h, recorded_w, recorded_h;
    } steps[] = {
        {"Normal", 400, 300, 0, 400, 300, 400, 300},        {"RaisedTo100", 40, 0, 0, 100, 100, 100, 100},
        {"NegativeRaised", -7, 250, 0, 100, 250, 100, 250}, {"Same", 100, 250, 0, 100, 250, 100, 250},
        {"Forced", 100, 250, 1, 100, 250, 100, 250},        {"NegativeHeight", 300, -4, 0, 300, 100, 300, 100},
        {"LargerAgain", 640, 480, 0, 640, 480, 640, 480},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.name);
        app_onresize(&s.app, st.width, st.height, st.force);
        EXPECT_EQ(s.pgl->screen->xres, st.frame_w);
        EXPECT_EQ(s.pgl->screen->yres, st.frame_h);
        EXPECT_EQ(s.app.view_width, st.recorded_w);
        EXPECT_EQ(s.app.view_height, st.recorded_h);
    }
}

TEST(ServicesFrame, OneTabPerSessionAndViewBoundToContext)
{
    windowtest::Session a(300, 200);
    EXPECT_NE(a.app.frame, nullptr);
    ASSERT_NE(a.app.widget, nullptr);
    EXPECT_EQ(app_get_widget(&a.app), a.app.widget);
    EXPECT_EQ(a.app.widget->context, a.pgl);
    auto *main = qobject_cast<TavTeFrame *>(a.app.frame);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->tabs->count(), 1);

    // A second session opened in the same main window gets its own tab.
    app_s second;
    second.window = wininit(&second);
    winopen(second.window, a.app.frame, 300, 200);
    EXPECT_EQ(second.frame, a.app.frame);
    EXPECT_EQ(main->tabs->count(), 2);
    EXPECT_NE(second.widget, a.app.widget);
    EXPECT_EQ(second.widget->context, second.window);
    winfreepgl(second.window);
    delete second.widget;
}

TEST(ServicesFrame, ViewGetsContextEvenBeforeSessionRecordsIt)
{
    windowtest::ensureApplication();
    app_s app;  // the session has not stored its context yet
    pgl_s *pgl = wininit(&app);
    winopen(pgl, nullptr, 200, 100);
    ASSERT_NE(app.widget, nullptr);
    EXPECT_EQ(app.widget->context, pgl);
    QWidget *frame = app.frame;
    winfreepgl(pgl);
    delete frame;
}

TEST(ServicesFrame, ClosedViewIsNoLongerPainted)
{
    windowtest::Session s(200, 100);
    winresize(s.pgl, 200, 100);
    delete s.app.widget;
    EXPECT_EQ(s.pgl->view, nullptr);
    EXPECT_EQ(s.app.widget, nullptr);
    winsetfgcolor(s.pgl, 0xFFFFFFFF);
    winfillrect(s.pgl, 0, 0, 10, 10);
    winpaint(s.pgl, 1);
}

// The main window goes away on its own: the session forgets it, and asking
// for its view afterwards reaches no freed window.
TEST(ServicesFrame, DestroyedMainWindowIsForgotten)
{
    windowtest::ensureApplication();
    app_s app;
    pgl_s *pgl = wininit(&app);
    app.window = pgl;
    winopen(pgl, nullptr, 200, 100);
    ASSERT_NE(app.frame, nullptr);
    delete app.frame;
    EXPECT_EQ(app.frame, nullptr);
    EXPECT_EQ(app.widget, nullptr);
    EXPECT_EQ(app_get_widget(&app), nullptr);
    app_onresize(&app, 300, 200, 1);
    winfreepgl(pgl);
}

// After the first sizing, the view's size changes reach the frame buffer.
TEST(ServicesFrame, ResizedWindowResizesFrameBuffer)
{
    windowtest::Session s(300, 200);
    winresize(s.pgl, 300, 200);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.app.frame));
    s.app.frame->resize(420, 260);
    auto *view = qobject_cast<TavTeWidget *>(s.app.widget);
    // The resize reaches the view and the frame buffer through the event loop.
    pgltest::tryFor([&] {
        return view->terminalSize().width() > 300 && s.pgl->screen->xres == view->terminalSize().width() &&
            s.pgl->screen->yres == view->terminalSize().height();
    });
    EXPECT_EQ(s.pgl->screen->xres, view->terminalSize().width());
    EXPECT_EQ(s.pgl->screen->yres, view->terminalSize().height());
    EXPECT_EQ(s.app.view_width, view->terminalSize().width());
}

TEST(ServicesTimer, TickReachesSession)
{
    windowtest::SessionWindow w(10, 10, false);
    static int ticks;
    ticks = 0;
    w.app.timer_callback = [](app_s *) { ++ticks; };
    winontimer(w.pgl);
    winontimer(nullptr);
    EXPECT_EQ(ticks, 1);
    // The count moves on: dialog-script time-outs and print-job pauses are
    // measured with it.
    uint32_t first = wingettickcount();
    EXPECT_TRUE(pgltest::waitFor([&] { return wingettickcount() > first; }));
}

}  // namespace
