#include <QBackingStore>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QWindow>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "graphics/font_types.h"
#include "graphics/regions.h"
#include "graphics/screen.h"
#include "src/exe/zel/tavtewidget.h"
#include "src/lib/pgl/tavframe.h"
#include "src/lib/pgl/tests/pgl_test_support.h"

namespace {

using pgltest::BareWindow;
using pgltest::SpyView;

bool sameRect(const ZQRECT &a, const ZQRECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(WindowSize, SameSizeKeepsFrameAndContents)
{
    BareWindow w(64, 48);
    ZQDEVICE *screen = w.pgl->screen;
    QImage *image = w.pgl->image;
    winsetfgcolor(w.pgl, 0xFF3366CC);
    winfillrect(w.pgl, 0, 0, 4, 4);
    uint32_t before = w.pixel(1, 1);
    winsetsize(w.pgl, 64, 48);
    EXPECT_EQ(w.pgl->screen, screen);
    EXPECT_EQ(w.pgl->image, image);
    EXPECT_EQ(w.pixel(1, 1), before);
}

TEST(WindowSize, NewSizeGivesZeroFrameAndMatchingImage)
{
    BareWindow w(64, 48);
    winsetfgcolor(w.pgl, 0xFFFFFFFF);
    winfillrect(w.pgl, 0, 0, 64, 48);
    struct {
        int w, h, expect_w, expect_h;
    } cases[] = {{100, 30, 100, 30}, {1, 1, 1, 1}, {0, 0, 1, 1}, {-5, 7, 1, 7}, {33, 17, 33, 17}};
    for (const auto &c : cases) {
        winsetsize(w.pgl, c.w, c.h);
        ASSERT_NE(w.pgl->screen, nullptr);
        EXPECT_EQ(w.pgl->screen->xres, c.expect_w);
        EXPECT_EQ(w.pgl->screen->yres, c.expect_h);
        EXPECT_EQ(w.pgl->image->size(), QSize(c.expect_w, c.expect_h));
        EXPECT_EQ(w.pgl->image->constBits(), w.pgl->screen->addr);
        EXPECT_EQ(w.pgl->image->bytesPerLine(), 4 * c.expect_w);
        std::vector<uint8_t> zero(static_cast<size_t>(w.pgl->screen->size), 0);
        EXPECT_EQ(std::memcmp(w.pgl->screen->addr, zero.data(), zero.size()), 0);
        int x, y, cw, ch;
        wingetclientrect(w.pgl, &x, &y, &cw, &ch);
        EXPECT_EQ(cw, c.expect_w);
        EXPECT_EQ(ch, c.expect_h);
    }
}

TEST(WindowSize, ImpossibleSizeKeepsOldFrame)
{
    BareWindow w(64, 48);
    ZQDEVICE *screen = w.pgl->screen;
    for (auto size : {std::pair{100000, 10}, std::pair{10, 1 << 30}, std::pair{0x7FFFFFFF, 0x7FFFFFFF}}) {
        winsetsize(w.pgl, size.first, size.second);
        EXPECT_EQ(w.pgl->screen, screen);
        EXPECT_EQ(w.pgl->image->size(), QSize(64, 48));
    }
    winsetfgcolor(w.pgl, 0xFF00FF00);
    winfillrect(w.pgl, 60, 40, 10, 10);
    EXPECT_EQ(w.pixel(63, 47), 0xFF00FF00u);
}

TEST(WindowPaint, BlitsBoundingBoxClippedToFrameThenEmpties)
{
    BareWindow w(100, 80);
    struct Case {
        const char *name;
        std::vector<ZQRECT> updates;  // x, y, width, height through winsetupdate
        int whole;
        std::vector<SpyView::Blit> expected;
    } cases[] = {
        {"Empty", {}, 0, {}},
        {"One", {{10, 20, 5, 6}}, 0, {{10, 20, 10, 20, 5, 6}}},
        {"BoundingBoxOfTwo", {{10, 20, 5, 6}, {50, 5, 2, 2}}, 0, {{10, 5, 10, 5, 42, 21}}},
        {"BeyondFrame", {{90, 70, 50, 50}}, 0, {{90, 70, 90, 70, 10, 10}}},
        {"ZeroMeansWholeSide", {{0, 10, 0, 1}}, 0, {{0, 10, 0, 10, 100, 1}}},
        {"WholeFlag", {}, 1, {{0, 0, 0, 0, 100, 80}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w.clearRegion();
        w.view->blits.clear();
        for (const ZQRECT &r : c.updates)
            winsetupdate(w.pgl, r.left, r.top, r.right, r.bottom);
        winpaint(w.pgl, c.whole);
        EXPECT_EQ(w.view->blits, c.expected);
        EXPECT_EQ(w.region()->count, 0);
    }
}

TEST(WindowRepaint, MarksRectangleOrWholeFrame)
{
    BareWindow w(100, 80);
    struct Case {
        const char *name;
        bool whole;
        ZQRECT rect;
        bool marks;
        ZQRECT expected;
    } cases[] = {
        {"Rectangle", false, {3, 4, 10, 12}, true, {3, 4, 10, 12}},
        {"Null", true, {}, true, {0, 0, 100, 80}},
        {"EmptyMarksNothing", false, {5, 5, 5, 9}, false, {}},
        {"InvertedMarksNothing", false, {9, 5, 5, 9}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w.clearRegion();
        w.pgl->repaint_requested = 0;
        winsetrepaint(w.pgl, c.whole ? nullptr : &c.rect);
        EXPECT_EQ(w.region()->count > 0, c.marks);
        if (c.marks) {
            EXPECT_TRUE(sameRect(w.region()->extents, c.expected));
        }
        EXPECT_EQ(w.pgl->repaint_requested, c.marks ? 1 : 0);
    }
}

TEST(WindowRepaint, WithoutViewDropsRequest)
{
    BareWindow w(40, 30, false);
    w.clearRegion();
    winsetrepaint(w.pgl, nullptr);
    EXPECT_EQ(w.region()->count, 0);
    EXPECT_EQ(w.pgl->repaint_requested, 0);
}

TEST(WindowContexts, KeepTheirOwnRegionsColoursAndSizes)
{
    BareWindow a(80, 60), b(30, 20);
    a.clearRegion();
    b.clearRegion();
    winsetupdate(a.pgl, 1, 1, 2, 2);
    winsetupdate(b.pgl, 5, 5, 3, 3);
    winpaint(a.pgl, 0);
    EXPECT_EQ(a.region()->count, 0);
    ASSERT_GT(b.region()->count, 0);
    EXPECT_TRUE(sameRect(b.region()->extents, ZQRECT{5, 5, 8, 8}));

    winsetbgcolor(a.pgl, 0xFF0000FF);
    winsetbgcolor(b.pgl, 0xFFFF0000);
    EXPECT_EQ(GdDrawingState(a.pgl->screen).background_rgb, 0xFF0000FFu);
    EXPECT_EQ(GdDrawingState(b.pgl->screen).background_rgb, 0xFFFF0000u);

    int x, y, w, h;
    wingetclientrect(a.pgl, &x, &y, &w, &h);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 60);
}

// Opening another window's screen leaves a window's colours as they were.
TEST(WindowContexts, OpeningAnotherScreenKeepsLoadedColours)
{
    BareWindow a(40, 30);
    winsetfgcolor(a.pgl, 0xFF00AA00);
    winsetbgcolor(a.pgl, 0xFF0000AA);
    BareWindow b(20, 10);
    winsetsize(b.pgl, 25, 12);
    EXPECT_EQ(GdDrawingState(a.pgl->screen).foreground_rgb, 0xFF00AA00u);
    EXPECT_EQ(GdDrawingState(a.pgl->screen).background_rgb, 0xFF0000AAu);
}

// The same random drawing into two windows in turn and into two windows alone
// gives the same frames: no state of one window leaks into the other.
TEST(WindowContexts, AlternateDrawingEqualsDrawingAlone)
{
    BareWindow a(800, 600, false), b(300, 200, false);
    BareWindow ref_a(800, 600, false), ref_b(300, 200, false);
    struct Op {
        int kind, x, y, w, h;
        uint32_t colour;
    };
    auto make_ops = [](quint32 seed, int width, int height) {
        QRandomGenerator rng(seed);
        std::vector<Op> ops;
        for (int i = 0; i < 400; ++i) {
            Op op;
            op.kind = rng.bounded(7);
            op.x = rng.bounded(-20, width + 20);
            op.y = rng.bounded(-20, height + 20);
            op.w = rng.bounded(-30, width / 2);
            op.h = rng.bounded(-30, height / 2);
            op.colour = 0xFF000000u | rng.bounded(0x1000000);
            ops.push_back(op);
        }
        return ops;
    };
    auto apply = [](pgl_s *pgl, const Op &op) {
        switch (op.kind) {
        case 0:
            winsetfgcolor(pgl, op.colour);
            winfillrect(pgl, op.x, op.y, op.w, op.h);
            break;
        case 1:
            winsetfgcolor(pgl, op.colour);
            windrawline(pgl, op.x, op.y, op.x + op.w, op.y + op.h);
            break;
        case 2: winpatblt(pgl, op.x, op.y, op.w, op.h); break;
        case 3:
            winscroll(pgl, 0, op.h % 40, std::max(0, op.x), std::max(0, op.y), std::abs(op.w), std::abs(op.h));
            break;
        case 5: {
            // Text takes the engine's foreground colour, which only the
            // context switch puts back for this window.
            static const char text[] = "Alg$^|() 0123456789";
            windrawtext(pgl, op.x, op.y, text, 1 + std::abs(op.w) % 18, nullptr, ZQTEXT_8BIT);
            break;
        }
        case 6: winsetfgcolor(pgl, op.colour); break;
        case 4:
            winsetcliprect(pgl, op.y, op.x, op.y + std::abs(op.h), op.x + std::abs(op.w));
            winsetfgcolor(pgl, op.colour);
            winfillrect(pgl, 0, 0, 10000, 10000);
            winclearcliprect(pgl);
            break;
        }
    };
    std::vector<ZQFONTREC *> fonts;
    for (BareWindow *w : {&a, &b, &ref_a, &ref_b}) {
        ZQFONTREC *font = font_createfont(w->pgl, "DroidSansMono", 14 + static_cast<int>(fonts.size() % 2) * 6, 0,
                                          ZQFONTATTR_ANTIALIAS);
        ASSERT_NE(font, nullptr);
        winsetfont(w->pgl, font);
        fonts.push_back(font);
    }
    std::vector<Op> ops_a = make_ops(11, 800, 600), ops_b = make_ops(12, 300, 200);
    for (size_t i = 0; i < ops_a.size(); ++i) {
        apply(a.pgl, ops_a[i]);
        apply(b.pgl, ops_b[i]);
    }
    for (const Op &op : ops_a)
        apply(ref_a.pgl, op);
    for (const Op &op : ops_b)
        apply(ref_b.pgl, op);
    EXPECT_EQ(std::memcmp(a.pgl->screen->addr, ref_a.pgl->screen->addr, static_cast<size_t>(a.pgl->screen->size)), 0);
    EXPECT_EQ(std::memcmp(b.pgl->screen->addr, ref_b.pgl->screen->addr, static_cast<size_t>(b.pgl->screen->size)), 0);
    int i = 0;
    for (BareWindow *w : {&a, &b, &ref_a, &ref_b}) {
        winsetfont(w->pgl, nullptr);
        font_unloadfont(w->pgl, fonts[i++]);
    }
}

TEST(WindowResize, FirstSizingOnlyOnce)
{
    pgltest::Session s(200, 150);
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
QImage shownFrame(pgltest::Session &s, QWidget *view, bool noCaret)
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
    pgltest::Session s(400, 300);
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
    pgltest::Session s(width, height);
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
    pgltest::ensureApplication();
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
    pgltest::ensureApplication();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    pgltest::Session s(300, 200);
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
    pgltest::ensureApplication();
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
