// The caret the terminal view draws over the frame buffer, in the colour the
// settings give it.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

#include "session/app_core.h"
#include "session/app_neutral_calls.h"
#include "session/tests/picture_colours.h"
#include "src/exe/zel/tests/session_frontend_support.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/pgl/tavframe.h"
#include "support/tav_dict.h"

namespace {

using frontendtest::SessionTest;
using sessiontest::coloursOf;

// The caret is drawn over the frame buffer when the view paints.
class CaretColourTest : public SessionTest {};

TEST_F(CaretColourTest, CursorColourIsTheCaretsColour)
{
    auto *dict = new TavDict();
    dict->setIntForKey("emulate", 12);
    app_s *app = app_create(nullptr, dict, 0, 0);
    ASSERT_NE(app, nullptr);
    app->frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->frame));
    const struct {
        const char *cursorColour;
        QRgb expected;
    } cases[] = {
        {"13", qRgb(0, 0, 255)},  // entry 12 made blue
        {"14", qRgb(255, 0, 0)},  // entry 13 made red
    };
    for (const auto &c : cases) {
        auto *settings = new TavDict();
        settings->setIntForKey("emulate", 12);
        settings->setStringForKey("colorfg0", "1");
        settings->setStringForKey("colorbg0", "16");
        settings->setStringForKey("RGBMap12", "0000FF");
        settings->setStringForKey("RGBMap13", "FF0000");
        settings->setStringForKey("CursorColor", c.cursorColour);
        app_set_te_using_dictionary(app, settings);
        // Shown, whatever the blink.
        app->window->caret_drawn = 1;
        const QImage view = app->widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        auto places = coloursOf(view);
        EXPECT_TRUE(places.count(c.expected)) << c.cursorColour;
        for (const auto &other : cases) {
            if (other.expected != c.expected) {
                EXPECT_FALSE(places.count(other.expected)) << c.cursorColour;
            }
        }
    }
}

}  // namespace
