// A cursor the host turns off is off in the view: whatever the window layer's
// caret does on its own (a blink's on phase, a focus change, a resize that
// makes the caret anew, a whole redraw), no caret is drawn until the host
// turns the cursor on again.
#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_neutral_calls.h"
#include "session/app_view_calls.h"
#include "src/exe/zel/tests/session_frontend_support.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/tav_dict.h"
#include "terminal/te.h"

namespace {

using frontendtest::SessionTest;
using sessiontest::engineReads;

class CaretHiddenTest : public SessionTest {};

constexpr QRgb kCaretRed = qRgb(255, 0, 0);

// The view as a user sees it, the caret in its on phase whatever the blink.
int caretPixels(app_s *app)
{
    app->window->caret_drawn = 1;
    const QImage view = app->widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int red = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            red += view.pixel(x, y) == kCaretRed;
    return red;
}

TEST_F(CaretHiddenTest, EveryCursorOffSequenceKeepsTheCaretOffTheView)
{
    // emulate: the setting's number of the emulation.
    const struct {
        const char *name;
        int emulate;
        const char *off;
        const char *on;
    } cases[] = {
        {"VT100 DECTCEM", 10, "\x1b[?25l", "\x1b[?25h"}, {"VT220 DECTCEM", 12, "\x1b[?25l", "\x1b[?25h"},
        {"VT420 DECTCEM", 16, "\x1b[?25l", "\x1b[?25h"}, {"Linux DECTCEM", 11, "\x1b[?25l", "\x1b[?25h"},
        {"ANSI DECTCEM", 1, "\x1b[?25l", "\x1b[?25h"},   {"SCO ANSI DECTCEM", 5, "\x1b[?25l", "\x1b[?25h"},
        {"Wyse 50 ESC ` 0", 17, "\x1b`0", "\x1b`1"},     {"Wyse 60 ESC ` 0", 18, "\x1b`0", "\x1b`1"},
        {"TVI 950 ESC . 0", 9, "\x1b.0", "\x1b.1"},      {"PC TERM ESC . 0", 4, "\x1b.0", "\x1b.1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *dict = new TavDict();
        dict->setIntForKey("emulate", c.emulate);
        dict->setStringForKey("colorfg0", "1");
        dict->setStringForKey("colorbg0", "16");
        dict->setStringForKey("RGBMap13", "FF0000");
        dict->setStringForKey("CursorColor", "14");
        app_s *app = app_create(nullptr, dict, 0, 0);
        ASSERT_NE(app, nullptr);
        app->frame->resize(700, 500);
        app->frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->frame));
        te_s *te = app_te(app);
        ASSERT_NE(te, nullptr);
        ASSERT_GT(caretPixels(app), 0) << "the caret shows before the host hides it";

        engineReads(app, c.off);
        EXPECT_EQ(te->cursoron, 0);
        EXPECT_EQ(caretPixels(app), 0) << "after the sequence";
        for (int tick = 0; tick < 3; ++tick) {
            app_view_blink(app);
            EXPECT_EQ(caretPixels(app), 0) << "blink tick " << tick;
        }
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(app->widget, &out);
        EXPECT_EQ(caretPixels(app), 0) << "focus out";
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(app->widget, &in);
        EXPECT_EQ(caretPixels(app), 0) << "focus in";
        app->frame->resize(640, 460);
        app_onresize(app, app->widget->width(), app->widget->height(), 1);
        EXPECT_EQ(te->cursoron, 0) << "resized";
        EXPECT_EQ(caretPixels(app), 0) << "resized";
        engineReads(app, "text after the resize\r\n");
        app_engine_of(app).paint();
        EXPECT_EQ(caretPixels(app), 0) << "more text and a whole redraw";

        engineReads(app, c.on);
        EXPECT_EQ(te->cursoron, 1);
        EXPECT_GT(caretPixels(app), 0) << "turned on again";
    }
}

}  // namespace
