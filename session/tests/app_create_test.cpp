// Creating, configuring and destroying real sessions.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

#include "rewrite/tav_screens.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_neutral_calls.h"
#include "session/tests/session_test_support.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/tav_dict.h"
#include "ibm/te3270.h"
#include "terminal/te.h"

namespace {

using sessiontest::SessionTest;
using sessiontest::TraceCapture;

class AppCreateTest : public SessionTest {};

TavDict *dictWith(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    auto *dict = new TavDict();
    for (const auto &entry : entries)
        dict->setStringForKey(entry.first, entry.second);
    return dict;
}

TEST_F(AppCreateTest, ANewSessionIsLinkedToItsWindowTerminalAndTable)
{
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app_validate(app));
    ASSERT_NE(app->window, nullptr);
    EXPECT_EQ(app->window->app, app);
    ASSERT_NE(app_te(app), nullptr);
    EXPECT_EQ(app_te(app)->session, app);
    EXPECT_NE(app->frame, nullptr);
    EXPECT_NE(app->widget, nullptr);
    EXPECT_NE(app->keymap, nullptr);
    EXPECT_EQ(app->rows, 25);
    EXPECT_EQ(app->cols, 80);
    EXPECT_EQ(app->reported_rows, -1);
    EXPECT_EQ(app->reported_cols, -1);
    EXPECT_EQ(app->retina_scale, 1.0);
    EXPECT_EQ(app->frame->windowTitle().toStdString(), "Quillon - Disconnected");
    // The saved main-window size (800 by 600 when none is saved) is applied last.
    EXPECT_EQ(app->frame->width(), 800);
    EXPECT_EQ(app->frame->height(), 600);
}

TEST_F(AppCreateTest, PlacementAndFirstSizeOfTheWindow)
{
    struct Case {
        int x, y, width, height;
        int wantX, wantY, wantWidth, wantHeight;
    } cases[] = {
        {0, 0, -1, -1, 100, 100, 768, 600},
        {0, 50, -1, 300, 100, 100, 768, 600},  // one zero coordinate places both
        {30, 40, 320, 240, 30, 40, 320, 240},
    };
    for (const Case &c : cases) {
        app_s *app = app_alloc(nullptr, c.x, c.y, c.width, c.height);
        ASSERT_NE(app->frame, nullptr);
        EXPECT_EQ(app->frame->pos().x(), c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(app->frame->pos().y(), c.wantY) << c.x << "," << c.y;
        // The program's view opens the frame at the room it has instead
        // (src/exe/zel/tests/first_frame_test.cpp); this view has no room of
        // its own, so the size asked for stands.
        EXPECT_EQ(app->window_width, c.wantWidth) << c.width;
        EXPECT_EQ(app->window_height, c.wantHeight) << c.height;
        // No settings before app_complete_create.
        EXPECT_EQ(app->dict, nullptr);
        delete app->frame;
    }
    EXPECT_EQ(sessionsInTable(), 0);
}

TEST_F(AppCreateTest, GivingTheSameDictionaryAgainKeepsItAndRebuildsTpx)
{
    app_s *app = app_create(nullptr, dictWith({{"node", "first.example"}, {"extra", "1"}}), 0, 0);
    TavDict *dict = app->dict;
    EXPECT_STREQ(app->global_context.getWithPath("tpx.node").stringValue(), "first.example");

    dict->setStringForKey("node", "second.example");
    app_set_dict(app, dict);
    EXPECT_EQ(app->dict, dict);
    EXPECT_EQ(dict->stringValueForKey("node"), "second.example");
    EXPECT_STREQ(app->global_context.getWithPath("tpx.node").stringValue(), "second.example");

    // Another dictionary replaces "tpx" as a whole: keys it lacks are gone.
    app_set_dict(app, dictWith({{"node", "third.example"}}));
    EXPECT_STREQ(app->global_context.getWithPath("tpx.node").stringValue(), "third.example");
    EXPECT_TRUE(app->global_context.getWithPath("tpx.extra").isNull());
    // Every value is copied as a string.
    EXPECT_TRUE(app->global_context.getWithPath("tpx.node").isString());

    app_set_dict(app, nullptr);
    EXPECT_EQ(app->dict, nullptr);
}

TEST_F(AppCreateTest, ScreenMatchingOffDropsTheRewriteEngine)
{
    struct Case {
        const char *value;  // null: key missing
        bool dropped;
    } cases[] = {{"0", true}, {"1", false}, {nullptr, false}};
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    for (const Case &c : cases) {
        app_screen_free(app);
        app->screens = new TavScreens(app_screen_host(app));
        TavDict *dict = dictWith({{"node", "h"}});
        if (c.value)
            dict->setStringForKey("screenMatching", c.value);
        app_set_dict(app, dict);
        EXPECT_EQ(app->screens == nullptr, c.dropped) << (c.value ? c.value : "missing");
        // And no documents are loaded for such a session.
        if (c.dropped) {
            EXPECT_FALSE(app_screen_load_config(app));
        }
    }
}

TEST_F(AppCreateTest, ANullSessionIsTraced)
{
    TraceCapture trace;
    TavDict dict;
    app_set_dict(nullptr, &dict);
    EXPECT_NE(trace.text().find("app_set_dict: app pointer is NULL\n"), std::string::npos) << trace.text();
}

TEST_F(AppCreateTest, TheConnectCommandWorksOnACopy)
{
    TavDict original;
    original.setStringForKey("node", "host.example");
    app_s *app = app_create_connect_dict(nullptr, 0, 0, &original);
    ASSERT_NE(app->dict, nullptr);
    EXPECT_NE(app->dict, &original);
    EXPECT_EQ(app->dict->stringValueForKey("node"), "host.example");
    app->dict->setStringForKey("node", "changed.example");
    EXPECT_EQ(original.stringValueForKey("node"), "host.example");
}

TEST_F(AppCreateTest, ClosingTheViewDestroysTheSession)
{
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    app_s *other = app_create(nullptr, nullptr, 0, 0);
    delete app->frame;
    EXPECT_EQ(sessionsInTable(), 1);
    EXPECT_TRUE(app_validate(other));
}

TEST_F(AppCreateTest, ASessionGivenAMainWindowBecomesItsNextTab)
{
    app_s *first = app_create(nullptr, nullptr, 0, 0);
    QPoint where = first->frame->pos();
    app_s *second = app_create(first->frame, nullptr, 300, 300);
    EXPECT_EQ(second->frame, first->frame);
    EXPECT_NE(second->widget, first->widget);
    // The given window stays where it is.
    EXPECT_EQ(first->frame->pos(), where);
    delete first->frame;
    EXPECT_EQ(sessionsInTable(), 0);
}

// A mirror gone first leaves its owner as it was; an owner gone first takes
// its mirror, which shows only the owner's screens, with it on the next turn
// of the event loop.
TEST_F(AppCreateTest, DestroyingOneSideOfAMirrorPairClearsTheOthersLink)
{
    for (bool ownerFirst : {true, false}) {
        SCOPED_TRACE(ownerFirst ? "owner first" : "mirror first");
        app_s *owner = app_create(nullptr, nullptr, 0, 0);
        app_s *mirror = app_create(nullptr, nullptr, 0, 0);
        owner->mirror = mirror;
        mirror->owner = owner;
        // Without the program's front end nothing closes a window its last
        // view left: the test does, so that no window outlives it.
        QPointer<QWidget> mirrorFrame = mirror->frame;
        if (ownerFirst) {
            delete owner->frame;
            EXPECT_EQ(mirror->owner, nullptr);
        } else {
            delete mirror->frame;
            EXPECT_EQ(owner->mirror, nullptr);
        }
        EXPECT_EQ(sessionsInTable(), 1);
        QElapsedTimer clock;
        clock.start();
        while (ownerFirst && sessionsInTable() > 0 && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(sessionsInTable(), ownerFirst ? 0 : 1);
        TearDown();
        delete mirrorFrame.data();
    }
}

TEST_F(AppCreateTest, WhatOtherPartsLeaveOpenIsReleasedWithTheSession)
{
    static std::vector<std::string> released;
    static app_s *seen = nullptr;
    released.clear();
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    app_release_hooks &release = app->env.release;
    release.dialog = [](app_s *a) { released.push_back("dialog"), seen = a; };
    release.macro = [](app_s *) { released.push_back("macro"); };
    release.print = [](app_s *) { released.push_back("print"); };
    release.mqtt = [](app_s *) { released.push_back("mqtt"); };
    QWidget *frame = app->frame;
    app_destroy(app);
    delete frame;
    EXPECT_EQ(released, (std::vector<std::string>{"dialog", "macro", "print", "mqtt"}));
    EXPECT_EQ(seen, app);
    EXPECT_EQ(sessionsInTable(), 0);
}

TEST_F(AppCreateTest, TheEmulationNumberChoosesTheFamily)
{
    struct Case {
        const char *emulate;
        int family;
        int emulation;  // the character terminal's, for family 0
    } cases[] = {
        {"24", APP_FAMILY_3270, 0}, {"27", APP_FAMILY_3270, 0},      {"22", APP_FAMILY_5250, 0},
        {"23", APP_FAMILY_5250, 0}, {"10", APP_FAMILY_CHARACTER, 5}, {"0", APP_FAMILY_CHARACTER, 17},
    };
    for (const Case &c : cases) {
        app_s *app = app_create(nullptr, dictWith({{"emulate", c.emulate}}), 0, 0);
        EXPECT_EQ(app->family, c.family) << c.emulate;
        EXPECT_EQ(app->block_mode, c.family != APP_FAMILY_CHARACTER) << c.emulate;
        if (c.family == APP_FAMILY_3270)
            EXPECT_EQ(app_block(app), app_3270(app)) << c.emulate;
        else if (c.family == APP_FAMILY_5250)
            EXPECT_EQ(app_block(app), app_5250_window(app)) << c.emulate;
        else
            EXPECT_EQ(app_te(app)->emulation, c.emulation) << c.emulate;
        if (c.family != APP_FAMILY_CHARACTER) {
            // A new block-mode screen holds the banner and nothing else.
            const te3270 *block = app_block(app);
            ASSERT_NE(block->text_buf, nullptr);
            std::string shown;
            for (int i = 0; i < block->buf_rows * kFwsRowCells; ++i) {
                uint16_t unit = block->text_buf[i];
                if (unit != 0 && unit != ' ')
                    shown += unit < 0x80 ? static_cast<char>(unit) : '?';
            }
            EXPECT_EQ(shown, std::string("QuillonforLinuxv") + PROJECT_VERSION) << c.emulate;
        }
        delete app->frame;
    }
}

// Many sessions of every emulation family made and destroyed in one process;
// the sanitizers see every leak and every use after the end.
TEST_F(AppCreateTest, AHundredSessionsOfEachFamilyComeAndGo)
{
    for (const char *emulate : {"1", "22", "24"}) {
        int family = emulate[0] == '1' ? APP_FAMILY_CHARACTER : emulate[1] == '2' ? APP_FAMILY_5250 : APP_FAMILY_3270;
        for (int i = 0; i < 100; ++i) {
            app_s *app = app_create(nullptr, dictWith({{"emulate", emulate}, {"screenMatching", "1"}}), 0, 0);
            ASSERT_TRUE(app_validate(app));
            ASSERT_EQ(app->family, family);
            QWidget *frame = app->frame;
            // Half by closing the window, half by the session core itself.
            if (i % 2)
                delete frame;
            else {
                app_destroy(app);
                delete frame;
            }
        }
        EXPECT_EQ(sessionsInTable(), 0) << emulate;
    }
}

}  // namespace
