// The on-screen keyboard strip as a user sees and uses it: keys drawn as
// rounded buttons with their labels, the strip below the terminal, clicks that
// send keys to the host or switch keyboards, and the strip's life with its
// view.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/tests/case_bound.h"
#include "session/app_core.h"
#include "session/app_keys.h"
#include "session/tests/host_end.h"
#include "src/exe/zel/tests/session_frontend_support.h"
#include "src/exe/zel/tavkeyboard.h"
#include "src/exe/zel/tavteframe.h"
#include "src/exe/zel/tavtewidget.h"
#include "src/exe/zel/tests/frame_test_support.h"
#include "src/lib/pgl/tests/pgl_test_support.h"
#include "support/tav_dict.h"

namespace {

using frontendtest::SessionTest;
using sessiontest::HostEnd;

// The mask drops the alpha byte, so an opaque pixel read as 0xFFCCCCCC compares equal to the plain
// colour 0xCCCCCC. x and y must lie inside the image.
QRgb pixelAt(const QImage &image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

// Keeps the one keyboard file a test works with. The strips and key widgets that tests build point
// into its models, so a strip on the stack has to end before the file is replaced or the fixture
// goes away.
class KeyboardWidgetTest : public frametest::FrameTest {
protected:
    // Each call writes the same path again and replaces the file object, so the reference from an
    // earlier call, and each keyboard or key taken from it, is dead afterwards.
    TavKeyboardFile &file(const std::string &text)
    {
        std::string path = m_dir.path().toStdString() + "/k.qnkeyboard";
        // The stream is a temporary that ends with this statement. That flushes and closes the
        // file before the next line opens it for parsing.
        std::ofstream(path, std::ios::binary) << text;
        m_file.reset(new TavKeyboardFile(path));
        return *m_file;
    }
    // A VT220 session whose view shows the on-screen keyboard of that
    // setting, its window shown.
    TavTeWidget *openView(const char *keyboard, app_s **out = nullptr)
    {
        app_s *app = session(12, {{"AuxKeyboard", keyboard}, {"ShowAuxKeyboard", "1"}, {"MBMode", "1"}});
        if (!app)
            return nullptr;
        // Written only once a session exists: on failure the caller's pointer keeps the value it
        // had.
        if (out)
            *out = app;
        auto *view = qobject_cast<TavTeWidget *>(app->widget);
        EXPECT_NE(view, nullptr);
        app->frame->resize(800, 600);
        app->frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app->frame));
        view->showAuxKeyboard(true);
        QCoreApplication::processEvents();
        return view;
    }
    // Searches the shown keyboard line by line and returns the first key whose decoded label
    // matches, or null when no keyboard is shown or no label fits. Labels are compared after
    // decoding, so the caller passes UTF-8 and not the escapes of the keyboard file. The pointer
    // is borrowed from the model.
    static TavKeyModel *keyLabelled(TavKeyboardWidget *strip, const std::string &label)
    {
        if (!strip->keyboard())
            return nullptr;
        for (const TavKeyLine &line : strip->keyboard()->keyboardLines())
            for (const auto &key : line)
                if (TavKeyModel::decodeString(key->getLabel()) == label)
                    return key.get();
        return nullptr;
    }
    // Declared before m_file so that it is destroyed after it: the folder outlasts the object read
    // from it.
    QTemporaryDir m_dir;
    std::unique_ptr<TavKeyboardFile> m_file;
};

TEST_F(KeyboardWidgetTest, KeysAreRoundedAndShadedBySize)
{
    TavKeyboardFile &keys = file("-keyboardHeight 100\n+K\n[A][B]\n");
    TavKeyboardModel *k = keys.getKeyboard("K");
    ASSERT_NE(k, nullptr);
    struct Case {
        // The radius goes with the width and the margin with the height: 140 against 70 wide
        // changes only the radius, 60 against 40 high only the margin.
        int width, height, radius, margin;
        // The key's corner at (4, 4): the strip's grey outside a rounding
        // of 20, on the outline of a rounding of 10.
        bool cornerIsStrip;
    } cases[] = {
        {140, 60, 20, 6, true},
        {70, 60, 10, 6, false},
        {70, 40, 10, 5, false},
    };
    for (const Case &c : cases) {
        // A new strip for each case, so that the grab holds one key and nothing of the case
        // before. The strip is the key's parent and deletes it.
        TavKeyboardWidget strip(nullptr, &keys);
        strip.resize(200, 100);
        auto *key = new TavKeyWidget(&strip, k->keyboardLines()[0][0].get());
        key->setGeometry(10, 10, c.width, c.height);
        key->show();
        EXPECT_EQ(TavKeyWidget::cornerRadius(c.width), c.radius);
        EXPECT_EQ(TavKeyWidget::textMargin(c.height), c.margin);
        QImage image = strip.grab().toImage();
        // The key starts at (10, 10), so its own (4, 4) is (14, 14) of the strip. With a radius of
        // 20 the arc's centre is near (30, 30), some 22.6 pixels away, which leaves the point
        // outside the key. With a radius of 10 the centre is near (20, 20), some 8.5 away, and the
        // key paints it.
        QRgb corner = pixelAt(image, 14, 14);
        EXPECT_EQ(corner == 0xCCCCCC, c.cornerIsStrip) << c.width << " " << std::hex << corner;
        // Inside: lighter at the top than at the bottom, a black outline.
        QRgb top = pixelAt(image, 10 + c.width / 2, 10 + 4);
        QRgb bottom = pixelAt(image, 10 + c.width / 2, 10 + c.height - 4);
        EXPECT_GT(qRed(top), qRed(bottom)) << c.width;
        EXPECT_EQ(pixelAt(image, 10 + c.width / 2, 10 + 1), 0x000000u) << c.width;
    }
}

TEST_F(KeyboardWidgetTest, LabelFontFollowsTheKeyHeight)
{
    TavKeyboardFile &keys = file("+K\n[A;;fontSize=20;;shiftFontSize=10;;shiftLabel=s]\n");
    TavKeyboardModel *k = keys.getKeyboard("K");
    ASSERT_NE(k, nullptr);
    struct Case {
        // The shift label has half the font size of the label and comes out at about half its
        // points: 13 and 6, 8 and 4. At a height of 4 both stop at 1, as Qt takes no point size of
        // zero or less.
        int height, label, shift;
    } cases[] = {{60, 13, 6}, {40, 8, 4}, {4, 1, 1}};
    TavKeyboardWidget strip(nullptr, &keys);
    strip.resize(200, 100);
    auto *key = new TavKeyWidget(&strip, k->keyboardLines()[0][0].get());
    key->show();
    for (const Case &c : cases) {
        key->setGeometry(0, 0, 60, c.height);
        // Grabbing paints the key at its new height although the strip is not on screen; the fonts
        // are read only after that.
        strip.grab();
        EXPECT_EQ(key->labelFont().family(), "Arial");
        EXPECT_EQ(key->labelFont().pointSize(), c.label) << c.height;
        EXPECT_EQ(key->shiftLabelFont().pointSize(), c.shift) << c.height;
        EXPECT_EQ(key->labelText(), "A");
    }
}

TEST_F(KeyboardWidgetTest, LabelPositions)
{
    // In Qt's flags 0xA4 is top, vertical centre and horizontal centre together, and 0x42 is
    // bottom and right.
    EXPECT_EQ(int(alignFlags(1)), 0xA4);
    EXPECT_EQ(int(alignFlags(8)), 0x42);
    EXPECT_EQ(int(alignFlags(9)), 0);
    // The last value is the smallest int, spelled as a subtraction because 2147483648 does not fit
    // an int. It shows that negative positions are caught before they can index the table.
    for (int outside : {10, 42, -1, -2147483647 - 1})
        EXPECT_EQ(int(alignFlags(outside)), 0) << outside;

    // The default position, and positions outside the table, draw as the top
    // left one; the bottom right does not.
    auto drawn = [this](int position) {
        // Replaces the file of the previous call. That is in order because the previous strip
        // ended with its call, and only the image, a copy of the pixels, outlives it.
        TavKeyboardFile &keys = file("+K\n[W;;fontSize=60;;labelPosition=" + std::to_string(position) + "]\n");
        TavKeyboardWidget strip(nullptr, &keys);
        strip.resize(100, 100);
        auto *key = new TavKeyWidget(&strip, keys.getKeyboard("K")->keyboardLines()[0][0].get());
        key->setGeometry(0, 0, 100, 100);
        key->show();
        return strip.grab().toImage();
    };
    QImage topLeft = drawn(0);
    EXPECT_EQ(drawn(9), topLeft);
    EXPECT_EQ(drawn(77), topLeft);
    EXPECT_EQ(drawn(-3), topLeft);
    EXPECT_NE(drawn(8), topLeft);
}

TEST_F(KeyboardWidgetTest, StripDrawsItsEdgeAndGrey)
{
    TavKeyboardFile &keys = file("");
    TavKeyboardWidget strip(nullptr, &keys);
    strip.resize(50, 20);
    QImage image = strip.grab().toImage();
    // Left end, middle and right end of a strip 50 wide: the edge lines at rows 0 and 1 run the
    // whole width, and the grey reaches from row 2 to the last row, 19.
    for (int x : {0, 25, 49}) {
        EXPECT_EQ(pixelAt(image, x, 0), 0x000000u) << x;
        EXPECT_EQ(pixelAt(image, x, 1), 0x888888u) << x;
        EXPECT_EQ(pixelAt(image, x, 2), 0xCCCCCCu) << x;
        EXPECT_EQ(pixelAt(image, x, 19), 0xCCCCCCu) << x;
    }
    // An unknown name gives -1 and leaves the strip without a keyboard, so callers must expect
    // keyboard() to be null.
    EXPECT_EQ(strip.useKeyboard("none"), -1);
    EXPECT_EQ(strip.keyboard(), nullptr);
}

TEST_F(KeyboardWidgetTest, StripSitsBelowTheTerminalWithItsKeysPlaced)
{
    app_s *app = nullptr;
    TavTeWidget *view = openView("Function Keys", &app);
    ASSERT_NE(view, nullptr);
    TavKeyboardWidget *strip = view->keyboardWidget();
    // The strip gets its width through events that arrive after the window is shown, so the
    // geometry below is compared only once the two widths agree.
    ASSERT_TRUE(pgltest::tryFor([&] { return strip->isVisible() && strip->width() == view->width(); }));
    ASSERT_NE(strip->keyboard(), nullptr);
    EXPECT_EQ(strip->keyboard()->name(), "Function Keys");
    EXPECT_EQ(strip->height(), 150);
    // The strip takes the bottom 150 rows and the terminal what is left: in a view 550 high the
    // strip starts at 400 and view_height is 400.
    EXPECT_EQ(strip->geometry(), QRect(0, view->height() - 150, view->width(), 150));
    EXPECT_EQ(app->view_height, view->height() - 150);
    int shown = 0;
    for (const TavKeyLine &line : strip->keyboard()->keyboardLines()) {
        for (const auto &key : line) {
            auto *widget = static_cast<TavKeyWidget *>(key->visual());
            // Blank keys only take up room in the line; they get no widget, so visual() has to be
            // checked before use.
            if (key->isBlank()) {
                EXPECT_EQ(widget, nullptr);
                continue;
            }
            ASSERT_NE(widget, nullptr);
            EXPECT_TRUE(widget->isVisible());
            // The casts drop any fraction of the model's position and size, as a widget sits on
            // whole pixels.
            EXPECT_EQ(widget->geometry(), QRect(int(key->x()), int(key->y()), int(key->width()), int(key->height())));
            EXPECT_GT(widget->width(), 10);
            ++shown;
        }
    }
    // Twelve function keys, four arrows, Esc, Tab and the switch "abc": 12 + 4 + 2 + 1 = 19.
    EXPECT_EQ(shown, 19);
    // The setting left empty shows "default".
    app->dict->setStringForKey("AuxKeyboard", "");
    // Lays the strip out again, which is when the changed setting is picked up.
    view->doResize();
    EXPECT_EQ(strip->keyboard()->name(), "default");
}

// The bytes `tput -T vt220 NAME` gives; empty where terminfo has none.
std::string terminfo(const std::string &name)
{
    std::string bytes;
    // The name goes into a shell command unquoted, so pass plain capability names only. Error
    // output is discarded, which makes an unknown name look like an empty one.
    FILE *out = popen(("tput -T vt220 " + name + " 2>/dev/null").c_str(), "r");
    if (!out)
        return bytes;
    char buffer[64];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
        bytes.append(buffer, n);
    pclose(out);
    return bytes;
}

// What the host receives up to the sentinel "~" sent after a click.
std::string receivedUpToSentinel(HostEnd *host, app_s *app)
{
    // The sentinel follows the click's own bytes to the host, so what stands before it came from
    // the click. A click that sends nothing can thus be told at once, without waiting for a
    // silence.
    app_onkey(app, '~');
    std::string got;
    QElapsedTimer clock;
    clock.start();
    while ((got.empty() || got.back() != '~') && clock.elapsed() < 10000)
        got += host->hostReceives(got.size() + 1);
    // On a timeout the result is a text that no key sends, so the caller's comparison fails and
    // prints what did arrive.
    if (got.empty() || got.back() != '~')
        return "(no sentinel: " + got + ")";
    got.pop_back();
    return got;
}

TEST_F(KeyboardWidgetTest, ClicksSendWhatTheRealKeysSend)
{
    app_s *app = nullptr;
    TavTeWidget *view = openView("Function Keys", &app);
    ASSERT_NE(view, nullptr);
    TavKeyboardWidget *strip = view->keyboardWidget();
    ASSERT_NE(strip->keyboard(), nullptr);
    HostEnd *host = sessiontest::attachHost(app);
    int compared = 0;
    for (int f = 1; f <= 12; ++f) {
        TavKeyModel *key = keyLabelled(strip, "F" + std::to_string(f));
        ASSERT_NE(key, nullptr) << f;
        auto *widget = static_cast<TavKeyWidget *>(key->visual());
        ASSERT_NE(widget, nullptr) << f;
        widget->click();
        // Read before the check for a missing capability, so that a skipped key's bytes do not run
        // into the next key's.
        std::string sent = receivedUpToSentinel(host, app);
        std::string expected = terminfo("kf" + std::to_string(f));
        if (expected.empty())
            continue;
        EXPECT_EQ(telnettest::hex(sent), telnettest::hex(expected)) << "F" << f;
        ++compared;
    }
    // Without this floor a machine with no vt220 entry would skip each key and the test would pass
    // having compared nothing.
    EXPECT_GE(compared, 10);
    struct Case {
        const char *label;
        std::string cap;
    } cases[] = {{"\xE2\x86\x91", "kcuu1"}, {"\xE2\x86\x93", "kcud1"}, {"\xE2\x86\x90", "kcub1"},
                 {"\xE2\x86\x92", "kcuf1"}, {"Esc", "\x1b"},           {"Tab", "\t"}};
    for (const Case &c : cases) {
        TavKeyModel *key = keyLabelled(strip, c.label);
        ASSERT_NE(key, nullptr) << c.label;
        static_cast<TavKeyWidget *>(key->visual())->click();
        // A cap of several characters is a terminfo name, a single one is the expected byte
        // itself: "kcuu1" is looked up, "\t" is compared as it stands. An answer of ESC O A then
        // becomes ESC [ A.
        std::string expected = c.cap.size() > 1 ? terminfo(c.cap) : c.cap;
        // The arrows in the cursor-key mode the host has not changed.
        if (c.cap.size() > 1 && expected.size() == 3 && expected[1] == 'O')
            expected[1] = '[';
        EXPECT_EQ(telnettest::hex(receivedUpToSentinel(host, app)), telnettest::hex(expected)) << c.label;
    }

    // The switching key shows the other keyboard and sends nothing; that
    // keyboard's keys send their text, and its own switch comes back.
    TavKeyModel *abc = keyLabelled(strip, "abc");
    ASSERT_NE(abc, nullptr);
    static_cast<TavKeyWidget *>(abc->visual())->click();
    EXPECT_EQ(strip->keyboard()->name(), "default");
    EXPECT_EQ(strip->keyboardName(), "default");
    EXPECT_EQ(strip->shiftId(), "default");
    // Switching hides the old page's widgets and keeps them, which is why abc can still be used
    // here and after the way back.
    EXPECT_FALSE(static_cast<TavKeyWidget *>(abc->visual())->isVisible());
    EXPECT_EQ(receivedUpToSentinel(host, app), "");
    for (const char *text : {"q", "]", "\\"}) {
        TavKeyModel *key = keyLabelled(strip, text);
        ASSERT_NE(key, nullptr) << text;
        static_cast<TavKeyWidget *>(key->visual())->click();
        EXPECT_EQ(receivedUpToSentinel(host, app), text);
    }
    TavKeyModel *space = keyLabelled(strip, "Space");
    ASSERT_NE(space, nullptr);
    static_cast<TavKeyWidget *>(space->visual())->click();
    EXPECT_EQ(receivedUpToSentinel(host, app), " ");
    TavKeyModel *back = keyLabelled(strip, "Fn");
    ASSERT_NE(back, nullptr);
    static_cast<TavKeyWidget *>(back->visual())->click();
    EXPECT_EQ(strip->keyboard()->name(), "Function Keys");
    EXPECT_TRUE(static_cast<TavKeyWidget *>(abc->visual())->isVisible());
}

// The page a user switched to is the page a resize lays out again; only
// the settings applied again bring the setting's keyboard back.
TEST_F(KeyboardWidgetTest, TheChosenPageStaysAcrossResizes)
{
    app_s *app = nullptr;
    TavTeWidget *view = openView("default", &app);
    ASSERT_NE(view, nullptr);
    TavKeyboardWidget *strip = view->keyboardWidget();
    ASSERT_NE(strip->keyboard(), nullptr);
    ASSERT_EQ(strip->keyboard()->name(), "default");
    TavKeyModel *fn = keyLabelled(strip, "Fn");
    ASSERT_NE(fn, nullptr);
    static_cast<TavKeyWidget *>(fn->visual())->click();
    ASSERT_EQ(strip->keyboard()->name(), "Function Keys");
    // One size wider and one narrower than the 800 by 600 the view was opened at, so the keys have
    // to be both spread and squeezed.
    for (QSize size : {QSize(1000, 700), QSize(640, 480)}) {
        app->frame->resize(size);
        // Both conditions are needed: strip and view already agree on the old width before the
        // resize has been handled.
        ASSERT_TRUE(pgltest::tryFor([&] { return strip->width() == view->width() && app->frame->size() == size; }))
            << "awaited the strip at the window's new width " << size.width();
        EXPECT_EQ(strip->keyboard()->name(), "Function Keys") << size.width();
        TavKeyModel *f1 = keyLabelled(strip, "F1");
        ASSERT_NE(f1, nullptr) << size.width();
        auto *key = static_cast<TavKeyWidget *>(f1->visual());
        ASSERT_NE(key, nullptr);
        EXPECT_TRUE(key->isVisible()) << size.width();
        EXPECT_TRUE(strip->rect().contains(key->geometry())) << size.width();
        EXPECT_FALSE(static_cast<TavKeyWidget *>(fn->visual())->isVisible()) << size.width();
    }
    // Applying the setting overrides the page chosen by a click, even though the setting's value
    // is the same as before.
    view->setAuxKeyboard("default");
    EXPECT_EQ(strip->keyboard()->name(), "default");
}

TEST_F(KeyboardWidgetTest, ClicksOfOddKeys)
{
    app_s *app = nullptr;
    TavTeWidget *view = openView("Function Keys", &app);
    ASSERT_NE(view, nullptr);
    HostEnd *host = sessiontest::attachHost(app);
    // Four bracketed keys and one bare character. \xd83d is half of a surrogate pair and decodes
    // to U+FFFD, the bytes EF BF BD looked up below. The bare character has an empty label and
    // sends itself.
    TavKeyboardFile &keys = file("-keyboardHeight 60\n+Odd\n"
                                 "[none;;keyString=\\x0000][self;;shiftTo=Odd;;keyString=me][away;;shiftTo=Nowhere]"
                                 "[\\xd83d;;keyString=\\x00e9\\x2191]\xF0\x9F\x9C\x84\n");
    // A stack object with the view as parent: it ends before the view does and takes itself off
    // the view's children, so the view never deletes it.
    TavKeyboardWidget strip(view, &keys);
    strip.resize(400, 60);
    strip.showLayout("Odd");
    ASSERT_NE(strip.keyboard(), nullptr);
    struct Case {
        const char *label;
        std::string sent;
    } cases[] = {
        {"none", ""},
        // Naming the keyboard shown: the key sends instead of switching.
        {"self", "me"},
        {"\xEF\xBF\xBD", "\xC3\xA9\xE2\x86\x91"},
        {"", "\xF0\x9F\x9C\x84"},
    };
    for (const Case &c : cases) {
        TavKeyModel *key = keyLabelled(&strip, c.label);
        ASSERT_NE(key, nullptr) << c.label;
        // Calls the strip's handler directly, without a widget's click, so the case covers the
        // choice between sending and switching alone.
        strip.keyClicked(key);
        EXPECT_EQ(telnettest::hex(receivedUpToSentinel(host, app)), telnettest::hex(c.sent)) << c.label;
    }
    // A keyboard the file lacks: no keys, the old height.
    strip.keyClicked(keyLabelled(&strip, "away"));
    // The name is kept although no keyboard belongs to it, so keyboardName() does not prove that
    // keyboard() is set.
    EXPECT_EQ(strip.keyboard(), nullptr);
    EXPECT_EQ(strip.keyboardName(), "Nowhere");
    EXPECT_EQ(strip.height(), 60);
    EXPECT_EQ(receivedUpToSentinel(host, app), "");
    // isHidden() and not isVisible(): this strip was never shown itself, so isVisible() would be
    // false for its keys in any case and prove nothing.
    for (const TavKeyLine &line : keys.getKeyboard("Odd")->keyboardLines())
        for (const auto &key : line)
            EXPECT_TRUE(static_cast<TavKeyWidget *>(key->visual())->isHidden());
}

TEST_F(KeyboardWidgetTest, ShowingSwitchingAndHidingWhileResizing)
{
    // 317 s in the sanitizer build on a loaded machine (62 to 162 s in the
    // release build): about four times that.
    zeltest::setCaseBound(1200);
    app_s *app = nullptr;
    TavTeWidget *view = openView("Function Keys", &app);
    ASSERT_NE(view, nullptr);
    const char *names[] = {"Function Keys", "default", "missing", ""};
    for (int i = 0; i < 1000; ++i) {
        // The factors make the sizes jump about, within 300 to 999 by 200 to 699: round 1 gives
        // 337 by 253, round 20 gives 340 by 260.
        app->frame->resize(300 + (i * 37) % 700, 200 + (i * 53) % 500);
        view->setAuxKeyboard(names[i % 4]);
        // Runs at a quarter of the pace of the line above, so the name applied and the name in the
        // settings mostly differ; 16 rounds go through all 16 pairs.
        app->dict->setStringForKey("AuxKeyboard", names[(i / 4) % 4]);
        view->showAuxKeyboard(i % 3 != 0);
        if (i % 7 == 0) {
            TavKeyboardWidget *strip = view->keyboardWidget();
            // The key is there only when the page holding it is shown, so many of these rounds
            // click nothing. Round 7 looks for "abc", round 14 for "Fn".
            if (TavKeyModel *key = keyLabelled(strip, i % 2 ? "abc" : "Fn"))
                strip->keyClicked(key);
        }
        // Events run only every 50 rounds, so posted work piles up across many switches and must
        // still find its widgets or do without them.
        if (i % 50 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    // Closing the window ends view, strip and file in that order.
    delete app->frame;
}

TEST_F(KeyboardWidgetTest, KeysForgetTheirWidgetsWithTheStrip)
{
    TavKeyboardFile &keys = file("-keyboardHeight 50\n+A\n[a][;;shiftTo=B]\n+B\n[b]\n");
    {
        // Lives in an inner block so that it ends while the file and its keys stay.
        TavKeyboardWidget strip(nullptr, &keys);
        strip.resize(200, 50);
        strip.showLayout("A");
        // Showing B keeps the widgets made for A, so both pages have keys pointing at widgets when
        // the strip ends.
        strip.showLayout("B");
        ASSERT_NE(keys.getKeyboard("A")->keyboardLines()[0][0]->visual(), nullptr);
        ASSERT_NE(keys.getKeyboard("B")->keyboardLines()[0][0]->visual(), nullptr);
    }
    // The keys outlive the widgets. A pointer left here would lead the next strip on the same file
    // to a deleted widget.
    EXPECT_EQ(keys.getKeyboard("A")->keyboardLines()[0][0]->visual(), nullptr);
    EXPECT_EQ(keys.getKeyboard("B")->keyboardLines()[0][0]->visual(), nullptr);
}

}  // namespace
