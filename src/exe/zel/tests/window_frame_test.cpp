// The view's caret under a session's real main window: drawn by the view over
// the frame, solid with the focus, outlined without it.
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "src/exe/zel/tavtewidget.h"
#include "src/exe/zel/tests/window_test_support.h"

namespace {

QRgb at(const QImage &image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

TEST(FrameCaret, SolidWithFocusOutlineWithoutNothingWhenNotDrawn)
{
    windowtest::Session s(100, 80);
    winresize(s.pgl, 100, 80);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.app.frame));
    auto *view = qobject_cast<TavTeWidget *>(s.app.widget);
    winsetfgcolor(s.pgl, 0xFF000000);
    winfillrect(s.pgl, 0, 0, 100, 80);
    winsetcurcolor(s.pgl, 0x0000FF00);
    winsetcaretsize(s.pgl, 8, 10);
    winsetcaretpos(s.pgl, 4, 4);
    const QRgb green = 0x00FF00;

    // Not drawn: nothing, with or without focus.
    EXPECT_EQ(at(view->grab().toImage(), 6, 6), 0u);

    s.app.frame->activateWindow();
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.app.frame));
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->hasFocus());
    EXPECT_EQ(pgl_application.current_te, wingethwnd(s.pgl));
    EXPECT_EQ(at(view->grab().toImage(), 6, 6), 0u);
    winshowcaret(s.pgl);
    QImage focused = view->grab().toImage();
    // Filled from (4, 4) to (10, 12) inclusive.
    EXPECT_EQ(at(focused, 4, 4), green);
    EXPECT_EQ(at(focused, 7, 8), green);
    EXPECT_EQ(at(focused, 10, 12), green);
    EXPECT_EQ(at(focused, 11, 12), 0u);
    EXPECT_EQ(at(focused, 10, 13), 0u);

    view->clearFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(wincaretdrawn(s.pgl), 1);
    EXPECT_EQ(wingetcaretcount(s.pgl), 0);
    QImage outline = view->grab().toImage();
    // The rectangle (5, 5)-(10, 12) outlined with a one-pixel pen: Qt strokes
    // it one pixel larger, so the box ends on the cell's last column and row.
    EXPECT_EQ(at(outline, 5, 5), green);
    EXPECT_EQ(at(outline, 11, 13), green);
    EXPECT_EQ(at(outline, 11, 9), green);
    EXPECT_EQ(at(outline, 4, 4), 0u);
    EXPECT_EQ(at(outline, 7, 8), 0u);

    winhidecaret(s.pgl);
    EXPECT_EQ(at(view->grab().toImage(), 5, 5), 0u);
    winsetfocushwnd(nullptr, nullptr);
}

}  // namespace
