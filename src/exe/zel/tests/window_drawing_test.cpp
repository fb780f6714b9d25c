// The caret's blink through a session: the window that owns the caret ticks
// its session and blinks, and the view shows the frame again after a cycle.
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

#include "src/exe/zel/tests/window_test_support.h"

namespace {

using windowtest::SessionWindow;

int g_ticks = 0;
void countTick(app_s *)
{
    ++g_ticks;
}

TEST(DrawingBlink, SteadyStaysShownBlinkingAlternatesOthersUntouched)
{
    SessionWindow w(40, 40), other(40, 40);
    w.app.timer_callback = countTick;
    other.app.timer_callback = countTick;
    winsetfocushwnd(nullptr, wingethwnd(w.pgl));
    EXPECT_EQ(pgl_application.current_te, wingethwnd(w.pgl));
    winshowcaret(w.pgl);

    g_ticks = 0;
    handle_blink(other.pgl);
    EXPECT_EQ(g_ticks, 0) << "a window that does not own the caret does nothing";

    EXPECT_EQ(winsetcaretblink(w.pgl, PGL_CARET_STEADY), 1);
    for (int i = 0; i < 3; ++i) {
        handle_blink(w.pgl);
        EXPECT_EQ(wincaretdrawn(w.pgl), 1) << i;
        EXPECT_EQ(wingetcaretcount(w.pgl), 1) << i;
    }
    EXPECT_EQ(g_ticks, 3);

    winsetcaretblink(w.pgl, 530);
    std::vector<int> drawn;
    for (int i = 0; i < 4; ++i) {
        handle_blink(w.pgl);
        drawn.push_back(wincaretdrawn(w.pgl));
    }
    EXPECT_EQ(drawn, (std::vector<int>{0, 1, 0, 1}));
    winsetfocushwnd(nullptr, nullptr);
}

// The caret is drawn by the view over the frame: a full blink cycle must leave
// the view showing what it showed before, and the frame untouched.
TEST(DrawingBlink, CycleLeavesPixelsAsTheyWere)
{
    windowtest::Session s(120, 80);
    winresize(s.pgl, 120, 80);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.app.frame));
    winsetfgcolor(s.pgl, 0xFF808080);
    winfillrect(s.pgl, 0, 0, 120, 80);
    winsetcurcolor(s.pgl, 0x0000FF00);
    winsetcaretsize(s.pgl, 8, 14);
    winsetcaretpos(s.pgl, 16, 20);
    winsetfocushwnd(nullptr, wingethwnd(s.pgl));
    winshowcaret(s.pgl);
    winsetcaretblink(s.pgl, 530);
    QCoreApplication::processEvents();
    QImage frame_before = s.pgl->image->copy();
    QImage view_before = s.app.widget->grab().toImage();
    handle_blink(s.pgl);
    QImage view_hidden = s.app.widget->grab().toImage();
    handle_blink(s.pgl);
    QImage view_after = s.app.widget->grab().toImage();
    EXPECT_NE(view_hidden, view_before) << "the caret blinked off";
    EXPECT_EQ(view_after, view_before);
    EXPECT_EQ(*s.pgl->image, frame_before);
    winsetfocushwnd(nullptr, nullptr);
}

}  // namespace
