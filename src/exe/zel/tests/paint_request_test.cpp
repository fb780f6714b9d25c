// A block-mode window's paint request (message 15) paints the session's
// screen at once, as the window layer delivers it to the session's paint
// entry: a full repaint after the frame buffer was spoiled shows the host's
// text again, not what was under it.
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>

#include "ibm/fws.h"
#include "net/tests/telnet_test_support.h"
#include "session/app_engine.h"
#include "session/app_view_calls.h"
#include "session/tests/host_end.h"
#include "src/exe/zel/tests/frame_test_support.h"
#include "support/tav_dict.h"

namespace {

using frametest::FrameTest;
using frametest::mainOf;

// How many pixels of a screen row, as the view shows it, have this colour.
int pixelsOfColour(app_s *app, int row, QRgb colour)
{
    int x = 0, y = 0, w = 0, h = 0;
    app_view_cell_place(app, 0, row, &x, &y);
    app_view_cell_size(app, &w, &h);
    const QImage view = app->widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double scale = app->widget->devicePixelRatioF();
    int count = 0;
    for (int py = static_cast<int>(y / scale); py < static_cast<int>((y + h) / scale) && py < view.height(); ++py)
        for (int px = 0; px < view.width() * 3 / 4; ++px)
            count += view.pixel(px, py) == colour;
    return count;
}

TEST_F(FrameTest, AFullRepaintOfA3270WindowDrawsItsScreenAgain)
{
    auto *dict = new TavDict();
    dict->setIntForKey("emulate", 24);
    app_s *app = app_create(nullptr, dict, 0, 0);
    TavTeFrame *main = mainOf(app);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    // Erase/Write: a protected field of "XYZ" from the first cell.
    sessiontest::engineReads(app, telnettest::unhex("f5 c3 11 40 40 1d 60 e7 e8 e9"));
    ASSERT_NE(app_engine_of(app).row_text(0).find("XYZ"), std::string::npos);

    // A colour no screen of this session uses, over the whole frame buffer.
    const QRgb junk = qRgb(0x1f, 0x3f, 0x7f);
    ZQDEVICE *screen = app->window->screen;
    ASSERT_NE(screen, nullptr);
    for (int y = 0; y < screen->yres; ++y)
        for (int x = 0; x < screen->xres; ++x) {
            const uint32_t pixel = 0xff000000u | junk;
            std::memcpy(screen->addr + y * screen->pitch + 4 * x, &pixel, 4);
        }
    update_screen_now(app_3270(app));
    QTest::qWait(0);
    EXPECT_EQ(pixelsOfColour(app, 0, junk), 0) << "the spoiled row is still on the screen";
    delete main;
}

}  // namespace
