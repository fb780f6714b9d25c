// 3270 and 5250 windows as the view shows them: a 3270 configuration
// connected into a tab that ran a character terminal, and block-mode windows
// that change size. Each picture is held against that of a window that was
// already a block-mode window of that size when its host's screen came.
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "net/tests/telnet_test_support.h"
#include "session/app_engine.h"
#include "session/app_settings.h"
#include "session/tests/host_end.h"
#include "src/exe/zel/tests/frame_test_support.h"
#include "src/exe/zel/tests/grab_test_support.h"
#include "session/app_view_calls.h"
#include "support/tav_dict.h"

namespace {

using frametest::FrameTest;
using frametest::mainOf;

// Where a picture is not its background (the colour most of it has).
struct Ink {
    int left = -1, top = -1, right = -1, bottom = -1;
    int count = 0;
    QRgb background = 0;
};

Ink inkOf(const QImage &image)
{
    Ink ink;
    ink.background = grabtest::backgroundOf(image, image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == ink.background)
                continue;
            if (ink.count++ == 0) {
                ink.left = ink.right = x;
                ink.top = ink.bottom = y;
            }
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

std::string describe(const Ink &ink)
{
    return "x " + std::to_string(ink.left) + ".." + std::to_string(ink.right) + ", y " + std::to_string(ink.top) +
        ".." + std::to_string(ink.bottom);
}

// The terminal's part of the view (without the scroll bar), as shown.
QImage picture(app_s *app)
{
    auto *view = qobject_cast<TavTeWidget *>(app->widget);
    const QImage whole = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QSize area = (QSizeF(view->terminalSize()) * view->devicePixelRatioF()).toSize();
    return whole.copy(0, 0, area.width(), area.height());
}

// Waits until the session's screen shows the text on the row.
bool waitForRow(app_s *app, int row, const std::string &text)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        if (app_engine_of(app).row_text(row).find(text) != std::string::npos)
            return true;
        QTest::qWait(20);
    }
    return false;
}

// Both pictures show the same: ink in the same place and as much of it, but
// for a caret cell (it blinks in one of them) that moves no edge of a screen
// with text around it.
void expectSameScreen(app_s *app, const QImage &got, const QImage &want, const char *what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(got.size(), want.size());
    const Ink a = inkOf(got), b = inkOf(want);
    EXPECT_EQ(a.background, b.background);
    EXPECT_GT(a.count, 0) << "nothing is drawn";
    EXPECT_EQ(describe(a), describe(b));
    int cellWidth = 0, cellHeight = 0;
    app_view_cell_size(app, &cellWidth, &cellHeight);
    EXPECT_LE(std::abs(a.count - b.count), cellWidth * cellHeight) << a.count << " against " << b.count;
}

// A loopback TN3270 host that sends one screen to the one client it takes.
class Tn3270Host {
public:
    explicit Tn3270Host(const std::string &records, const telnettest::TempFolder &folder, const char *name)
    {
        const std::string file = folder.file(name);
        std::ofstream(file) << records << "\n";
        m_peer.reset(new telnettest::PeerProcess(
            {"python3", std::string(ZEL_SOURCE_DIR) + "/ibm/tests/data/3270/loopback_host.py", file}));
        const std::string line = m_peer->readLine(30000);
        port = line.compare(0, 5, "port ") == 0 ? std::atoi(line.c_str() + 5) : 0;
    }
    int port = 0;

private:
    std::unique_ptr<telnettest::PeerProcess> m_peer;
};

TavDict *tn3270Settings(int port)
{
    auto *dict = new TavDict();
    dict->setStringForKey("node", "127.0.0.1");
    dict->setIntForKey("port", port);
    dict->setIntForKey("commtype", 1);
    dict->setIntForKey("emulate", 24);
    dict->setIntForKey("colorbg0", 5);
    return dict;
}

// Erase/Write: a protected field of "XYZ" from the first cell.
const char kScreen3270[] = "f5 c3 11 40 40 1d 60 e7 e8 e9";

// A tab that ran a character terminal connects to a 3270 host, as the
// editor's Connect does it: the host's screen and the status line are drawn
// at once, as in a window opened on the 3270 configuration, and every
// resize after it fills the window as there.
TEST_F(FrameTest, A3270ConfigurationConnectedIntoATabDrawsAsANewWindow)
{
    telnettest::TempFolder folder;
    Tn3270Host usedHost(kScreen3270, folder, "used.txt"), newHost(kScreen3270, folder, "new.txt");
    ASSERT_GT(usedHost.port, 0);
    ASSERT_GT(newHost.port, 0);

    auto *character = new TavDict();
    character->setIntForKey("emulate", 12);
    app_s *used = app_create(nullptr, character, 0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mainOf(used)));
    QTest::qWait(0);
    // What the session core does on Connect: the settings, then the connect.
    app_disconnect(used, 0);
    app_set_dict(used, tn3270Settings(usedHost.port));
    app_set_te_using_dictionary(used, used->dict);
    app_connect_using_dictionary(used, used->dict);

    TavDict *fresh = tn3270Settings(newHost.port);
    fresh->setIntForKey("configured", 1);
    app_s *opened = app_create(nullptr, fresh, 0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mainOf(opened)));
    mainOf(opened)->resize(mainOf(used)->size());

    ASSERT_TRUE(waitForRow(used, 0, "XYZ"));
    ASSERT_TRUE(waitForRow(opened, 0, "XYZ"));
    QTest::qWait(50);
    expectSameScreen(used, picture(used), picture(opened), "at once");

    for (QSize step : {QSize(7, 5), QSize(60, 40)}) {
        for (app_s *app : {used, opened})
            mainOf(app)->resize(mainOf(app)->size() + step);
        QTest::qWait(50);
        const QImage resized = picture(used);
        expectSameScreen(used, resized, picture(opened), "resized");
        // The window is filled to its edges in the screen's colours.
        const QRgb background = inkOf(resized).background;
        EXPECT_EQ(resized.pixel(resized.width() - 1, resized.height() / 2), background) << "right edge";
        EXPECT_EQ(resized.pixel(resized.width() / 2, resized.height() - 1), background) << "bottom edge";
    }
    delete mainOf(used);
    delete mainOf(opened);
}

// A 5250 window that grows lays its screen and status line out for the new
// size at once, not at the next key or record.
TEST_F(FrameTest, AGrowing5250WindowFillsItsNewSizeAtOnce)
{
    // Write to Display: "SIGN ON" at the third row's sixth cell.
    const std::string record =
        telnettest::unhex("00 18 12 a0 00 00 04 00 00 03 04 11 00 00 11 03 06 e2 c9 c7 d5 40 d6 d5");
    auto open = [&](QSize size, bool recordFirst) {
        auto *dict = new TavDict();
        dict->setIntForKey("emulate", 22);
        app_s *app = app_create(nullptr, dict, 0, 0);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(mainOf(app)));
        sessiontest::attachHost(app);
        app_engine_of(app).connected();
        if (recordFirst)
            sessiontest::engineReads(app, record);
        mainOf(app)->resize(size);
        QTest::qWait(50);
        if (!recordFirst)
            sessiontest::engineReads(app, record);
        QTest::qWait(50);
        return app;
    };
    app_s *grown = open(QSize(800, 600), true);
    app_s *opened = open(QSize(1000, 700), false);
    mainOf(grown)->resize(1000, 700);
    QTest::qWait(50);
    ASSERT_NE(app_engine_of(grown).row_text(2).find("SIGN ON"), std::string::npos);
    expectSameScreen(grown, picture(grown), picture(opened), "grown");
    delete mainOf(grown);
    delete mainOf(opened);
}

}  // namespace
