// The caret the terminal view draws over the frame buffer, in the colour the
// settings give it, visible on whatever ground its cell has.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "session/app_core.h"
#include "session/app_neutral_calls.h"
#include "session/tests/picture_colours.h"
#include "src/exe/zel/tests/session_frontend_support.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/pgl/tavframe.h"
#include "support/colour_contrast.h"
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

namespace {

using frontendtest::SessionTest;
using sessiontest::engineReads;

class CaretOnItsCellTest : public SessionTest {};

// How far apart two colours look to a reader, as text colours are measured.
double contrast(QRgb a, QRgb b)
{
    auto bgr = [](QRgb c) {
        return static_cast<uint32_t>(qRed(c)) | static_cast<uint32_t>(qGreen(c)) << 8 |
            static_cast<uint32_t>(qBlue(c)) << 16;
    };
    return colourContrast(bgr(a), bgr(b));
}

QRgb mostCommon(const QImage &cell)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            ++counts[cell.pixel(x, y)];
    return std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) { return a.second < b.second; })->first;
}

// The pixels the caret covers as the view shows them, with the caret in its
// on phase or off.
QImage caretCell(app_s *app, bool on)
{
    app->window->caret_drawn = on ? 1 : 0;
    const QImage view = app->widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int x = 0, y = 0, w = 0, h = 0;
    wincaretinfo(app->window, &x, &y, &w, &h);
    return view.copy(QRect(x, y, w - 1, h - 1));
}

// Wherever the screen's colours leave the caret's cell, the caret shows in
// its on phase, and a character under it stays readable: the pixels that
// stand out from the cell's ground are the same in both phases.
TEST_F(CaretOnItsCellTest, ShowsOnEveryGroundAndKeepsTheCharacterReadable)
{
    struct Case {
        std::string name;
        int emulate;
        const char *cursorColour;  // null: the caret colour the settings leave
        std::string bytes;         // the cursor ends on the cell tried
    };
    std::vector<Case> cases = {
        {"normal screen, a letter", 12, nullptr, "\x1b[H\x1b[2JH\x1b[H"},
        {"reversed screen, a letter", 12, nullptr, "\x1b[?5h\x1b[H\x1b[2JH\x1b[H"},
        {"reversed screen, a blank cell", 12, nullptr, "\x1b[?5h\x1b[H\x1b[2J"},
        {"reversed screen, VT100", 10, nullptr, "\x1b[?5h\x1b[H\x1b[2JW\x1b[H"},
        {"a reverse cell", 12, nullptr, "\x1b[H\x1b[2J\x1b[7mH\x1b[m\x1b[H"},
        {"the host's black ground", 11, nullptr, "\x1b[37;40m\x1b[H\x1b[2JH\x1b[H"},
        {"a caret colour of the ground's", 12, "16", "\x1b[H\x1b[2JH\x1b[H"},
        // Colours far apart in one component but about as bright.
        {"a navy cell, reversed screen", 12, nullptr, "\x1b[?5h\x1b[H\x1b[2J\x1b[44mH\x1b[m\x1b[H"},
        {"a yellow caret on the white screen", 12, "15", "\x1b[H\x1b[2JH\x1b[H"},
        {"a cyan caret on the white screen", 12, "12", "\x1b[H\x1b[2JH\x1b[H"},
        {"a white caret on a bright yellow cell", 12, "16", "\x1b[H\x1b[2J\x1b[103mH\x1b[m\x1b[H"},
        {"a navy caret on a black cell", 11, "2", "\x1b[37;40m\x1b[H\x1b[2JH\x1b[H"},
    };
    // A letter on each of the 16 grounds a host sets (SGR 40 to 47 and 100
    // to 107), under the caret the settings leave: navy, maroon and purple
    // are as dark as that caret.
    for (int ground : {40, 41, 42, 43, 44, 45, 46, 47, 100, 101, 102, 103, 104, 105, 106, 107})
        cases.push_back({"a letter on SGR " + std::to_string(ground), 12, nullptr,
                         "\x1b[H\x1b[2J\x1b[" + std::to_string(ground) + "mH\x1b[m\x1b[H"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *dict = new TavDict();
        dict->setIntForKey("emulate", c.emulate);
        if (c.cursorColour)
            dict->setStringForKey("CursorColor", c.cursorColour);
        app_s *app = app_create(nullptr, dict, 0, 0);
        ASSERT_NE(app, nullptr);
        app->frame->show();
        app->frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->frame));
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->frame));
        engineReads(app, c.bytes);
        for (bool focused : {true, false}) {
            SCOPED_TRACE(focused ? "focused" : "unfocused");
            if (focused)
                app->widget->setFocus();
            else
                app->widget->clearFocus();
            QCoreApplication::processEvents();
            ASSERT_EQ(app->widget->hasFocus(), focused);
            const QImage off = caretCell(app, false);
            const QImage on = caretCell(app, true);
            ASSERT_FALSE(off.isNull());
            const QRgb ground = mostCommon(off);
            if (!focused) {
                // The outline: a hollow box in the cell, standing out from
                // the ground as text must.
                int shown = 0, faint = 0;
                QRgb outline = 0;
                for (int y = 0; y < on.height(); ++y)
                    for (int x = 0; x < on.width(); ++x)
                        if (on.pixel(x, y) != off.pixel(x, y)) {
                            ++shown;
                            outline = on.pixel(x, y);
                            faint += contrast(outline, ground) < kLegibleContrast;
                        }
                EXPECT_GT(shown, 0) << "no caret outline on ground #" << std::hex << ground;
                EXPECT_EQ(faint, 0) << std::hex << "outline #" << outline << " on ground #" << ground;
                continue;
            }
            const QRgb block = mostCommon(on);
            // The character under the block is drawn in the ground's colour:
            // both read only as far as block and ground stand apart.
            EXPECT_GE(contrast(block, ground), kLegibleContrast)
                << std::hex << "block #" << block << " on ground #" << ground;
            int ink = 0, differ = 0;
            for (int y = 0; y < on.height(); ++y)
                for (int x = 0; x < on.width(); ++x) {
                    const bool inked = off.pixel(x, y) != ground;
                    ink += inked;
                    differ += inked != (on.pixel(x, y) != block);
                }
            EXPECT_LE(differ * 10, ink) << "of " << ink << " inked pixels";
        }
    }
}

}  // namespace
