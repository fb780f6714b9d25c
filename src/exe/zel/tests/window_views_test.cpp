// The window layer under a session's real main window and view: the first
// sizing, and what the view shows against the frame buffer (caret, partial
// repaints, scale factors, a move to a screen of another scale).
#include <QBackingStore>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <string>

#include "graphics/screen.h"
#include "src/exe/zel/tavtewidget.h"
#include "src/exe/zel/tests/window_test_support.h"
#include "src/lib/pgl/tavframe.h"

namespace {

TEST(WindowResize, FirstSizingOnlyOnce)
{
    windowtest::Session s(200, 150);
    winresize(s.pgl, 300, 220);
    EXPECT_EQ(s.pgl->shown, 1);
    EXPECT_TRUE(s.app.frame->isVisible());
    EXPECT_EQ(s.app.frame->size(), QSize(300, 220));
    ZQDEVICE *screen = s.pgl->screen;
    winresize(s.pgl, 500, 400);
    EXPECT_EQ(s.app.frame->size(), QSize(300, 220));
    EXPECT_EQ(s.pgl->screen, screen);
    // Titles are the session's to set; opening the window sets none.
    EXPECT_EQ(s.app.frame->windowTitle(), QString());
    EXPECT_EQ(s.pgl->view, static_cast<TavFrame *>(s.app.widget));
    EXPECT_EQ(wingethwnd(s.pgl)->dc_pgl, s.pgl);
    EXPECT_EQ(wingethwnd(s.pgl)->wnd_pgl, s.pgl);
}

// Compares a grabbed image with the frame buffer, colour bytes only (a frame
// pixel never drawn has alpha 0 and shows as black).
int countDifferences(const QImage &shown, const QImage &frame)
{
    QImage a = shown.convertToFormat(QImage::Format_RGB32);
    QImage b = frame.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size())
        return -1;
    int diff = 0;
    for (int y = 0; y < a.height(); ++y) {
        auto *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        auto *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if ((ra[x] & 0xFFFFFF) != (rb[x] & 0xFFFFFF))
                ++diff;
    }
    return diff;
}

// What the partial repaints left in the window's backing store (the offscreen
// platform keeps it as an image in device pixels) over the frame's area. A
// loaded machine may deliver the last repaints late: they are waited for, up
// to 10 s. The store's image is asked for again each time: a late resize of
// the window replaces it. With `noCaret`, a caret the view shows is hidden
// first: a focus change that comes late draws it in its unfocused form over
// the frame.
QImage shownFrame(windowtest::Session &s, QWidget *view, bool noCaret)
{
    double ratio = view->devicePixelRatioF();
    QPoint at = view->mapTo(s.app.frame, QPoint(0, 0));
    QRect area(QPoint(static_cast<int>(at.x() * ratio), static_cast<int>(at.y() * ratio)), s.pgl->image->size());
    QImage shown;
    for (int waited = 0; waited <= 10000; waited += 20) {
        if (noCaret && wincaretdrawn(s.pgl)) {
            s.pgl->caret_drawn = 0;
            s.pgl->caret_count = 0;
            windrawcaret(s.pgl);
        }
        QTest::qWait(20);
        QBackingStore *store = s.app.frame->backingStore();
        if (!store || store->paintDevice()->devType() != static_cast<int>(QInternal::Image)) {
            ADD_FAILURE() << "no image behind the window";
            return shown;
        }
        shown = static_cast<QImage *>(store->paintDevice())->copy(area);
        if (countDifferences(shown, *s.pgl->image) == 0)
            break;
    }
    return shown;
}

// A caret made smaller while it shows, then hidden: the view repaints every
// pixel the larger caret covered.
TEST(WindowCaret, ResizedWhileShownLeavesNoTrace)
{
    windowtest::Session s(400, 300);
    winresize(s.pgl, 400, 300);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.app.frame));
    winsetfgcolor(s.pgl, 0xFF808080);
    winfillrect(s.pgl, 0, 0, 400, 300);
    ASSERT_EQ(countDifferences(shownFrame(s, s.app.widget, false), *s.pgl->image), 0) << "before the caret";
    winsetcurcolor(s.pgl, 0x0000FF00);
    winsetcaretsize(s.pgl, 12, 20);
    winsetcaretpos(s.pgl, 16, 20);
    winshowcaret(s.pgl);
    QTest::qWait(50);
    winsetcaretsize(s.pgl, 4, 6);
    winhidecaret(s.pgl);
    EXPECT_EQ(countDifferences(shownFrame(s, s.app.widget, false), *s.pgl->image), 0);
}

// Runs in a child process with QT_SCALE_FACTOR set (the factor is read once,
// when the application starts).
TEST(WindowGrabChild, ShownImageEqualsFrame)
{
    if (qEnvironmentVariableIsEmpty("ZEL_PGL_GRAB_CHILD"))
        GTEST_SKIP() << "run by WindowGrab";
    // An odd size leaves a fractional device pixel at the right and bottom
    // edges at ratio 1.5.
    const QStringList size = qEnvironmentVariable("ZEL_PGL_GRAB_SIZE", "400x300").split('x');
    const int width = size.value(0).toInt(), height = size.value(1).toInt();
    windowtest::Session s(width, height);
    winresize(s.pgl, width, height);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.app.frame));
    auto *view = qobject_cast<TavTeWidget *>(s.app.widget);
    double ratio = view->devicePixelRatioF();
    // The frame buffer fills the view but for the scroll bar at its right.
    const QRect terminal(QPoint(0, 0), view->terminalSize());
    ASSERT_EQ(QSize(s.pgl->screen->xres, s.pgl->screen->yres), (QSizeF(terminal.size()) * ratio).toSize());
    QRandomGenerator rng(7);
    for (int round = 0; round < 30; ++round) {
        for (int i = 0; i < 5; ++i) {
            winsetfgcolor(s.pgl, 0xFF000000u | rng.bounded(0x1000000));
            int x = rng.bounded(s.pgl->screen->xres), y = rng.bounded(s.pgl->screen->yres);
            if (rng.bounded(2))
                winfillrect(s.pgl, x, y, rng.bounded(1, 60), rng.bounded(1, 40));
            else
                windrawline(s.pgl, x, y, rng.bounded(s.pgl->screen->xres), y + rng.bounded(-3, 3));
        }
        // A caret shown, moved and hidden again between the draws: the view
        // draws it over the frame, and hiding it must repaint every device
        // pixel it covered.
        if (round % 3 == 0) {
            winsetcurcolor(s.pgl, 0x0000FF00);
            winsetcaretsize(s.pgl, rng.bounded(1, 12), rng.bounded(1, 20));
            winsetcaretpos(s.pgl, rng.bounded(s.pgl->screen->xres), rng.bounded(s.pgl->screen->yres));
            winshowcaret(s.pgl);
            QTest::qWait(1);
            winsetcaretpos(s.pgl, rng.bounded(s.pgl->screen->xres), rng.bounded(s.pgl->screen->yres));
            QTest::qWait(1);
            winhidecaret(s.pgl);
        }
        QTest::qWait(1);
        QCoreApplication::processEvents();
    }
    // What the partial repaints left in the window's backing store (the
    // offscreen platform keeps it as an image in device pixels). A loaded
    // machine may deliver the last repaints late: they are waited for.
    QImage shown_area = shownFrame(s, view, true);
    EXPECT_EQ(countDifferences(shown_area, *s.pgl->image), 0) << "partial repaints";
    if (!qEnvironmentVariableIsEmpty("ZEL_PGL_GRAB_DUMP")) {
        shown_area.save(qEnvironmentVariable("ZEL_PGL_GRAB_DUMP") + "-shown.png");
        s.pgl->image->save(qEnvironmentVariable("ZEL_PGL_GRAB_DUMP") + "-frame.png");
    }
    // A full repaint of the view.
    EXPECT_FALSE(wincaretdrawn(s.pgl));
    EXPECT_EQ(countDifferences(view->grab(terminal).toImage(), *s.pgl->image), 0) << "grab";
}

TEST(WindowGrab, ShownImageEqualsFrameAtEachScale)
{
    windowtest::ensureApplication();
    struct Run {
        const char *factor, *size;
    };
    for (const Run &run : {Run{"1", "400x300"}, Run{"1.5", "400x300"}, Run{"1.5", "401x301"}, Run{"2", "400x300"},
                           Run{"2", "401x301"}}) {
        const char *factor = run.factor, *size = run.size;
        SCOPED_TRACE(std::string(factor) + " " + size);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_SCALE_FACTOR", factor);
        env.insert("ZEL_PGL_GRAB_SIZE", size);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZEL_PGL_GRAB_CHILD", "1");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=WindowGrabChild.*", "--gtest_brief=1"});
        ASSERT_TRUE(child.waitForFinished(120000));
        QByteArray out = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << out.constData();
        EXPECT_FALSE(out.contains("SKIPPED")) << out.constData();
    }
}

// Runs in a child process on two offscreen screens scaled 1 and 1.5.
TEST(WindowScreensChild, ScaleFollowsTheScreen)
{
    if (qEnvironmentVariableIsEmpty("ZEL_PGL_SCREENS_CHILD"))
        GTEST_SKIP() << "run by WindowScreens";
    windowtest::ensureApplication();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    windowtest::Session s(300, 200);
    winresize(s.pgl, 300, 200);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.app.frame));
    auto *view = qobject_cast<TavTeWidget *>(s.app.widget);
    double before = view->devicePixelRatioF();
    EXPECT_EQ(s.pgl->screen->xres, static_cast<int>(view->terminalSize().width() * before));
    // Over to the other screen, whichever the window opened on.
    QScreen *here = s.app.frame->windowHandle()->screen();
    QScreen *there = QGuiApplication::screens().at(here == QGuiApplication::screens().at(0) ? 1 : 0);
    s.app.frame->windowHandle()->setScreen(there);
    s.app.frame->move(there->geometry().topLeft() + QPoint(50, 50));
    pgltest::tryFor([&] { return view->devicePixelRatioF() != before; });
    double after = view->devicePixelRatioF();
    ASSERT_NE(after, before);
    // The frame buffer follows the new ratio through the event loop.
    pgltest::tryFor([&] { return s.pgl->screen->xres == static_cast<int>(view->terminalSize().width() * after); });
    EXPECT_FLOAT_EQ(view->scaleFactor(), static_cast<float>(after));
    EXPECT_EQ(s.pgl->screen->xres, static_cast<int>(view->terminalSize().width() * after));
    EXPECT_EQ(s.pgl->screen->yres, static_cast<int>(view->terminalSize().height() * after));
    winsetfgcolor(s.pgl, 0xFF3060C0);
    winfillrect(s.pgl, 7, 9, 101, 55);
    windrawline(s.pgl, 0, 150, 400, 151);
    auto differences = [&] {
        return countDifferences(view->grab(QRect(QPoint(0, 0), view->terminalSize())).toImage(), *s.pgl->image);
    };
    pgltest::tryFor([&] { return differences() == 0; });
    EXPECT_EQ(differences(), 0);
}

TEST(WindowScreens, ScaleFollowsTheScreen)
{
    windowtest::ensureApplication();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" ZEL_TEST_DATA_DIR "/data/two_screens.json");
    env.insert("ZEL_PGL_SCREENS_CHILD", "1");
    env.remove("QT_SCALE_FACTOR");
    env.insert("QT_SCREEN_SCALE_FACTORS", "1;1.5");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=WindowScreensChild.*", "--gtest_brief=1"});
    ASSERT_TRUE(child.waitForFinished(120000));
    QByteArray out = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.constData();
    EXPECT_FALSE(out.contains("SKIPPED")) << out.constData();
}

}  // namespace
