// The mirror session of a session whose rewrite documents enable rewriting,
// and the procedures that write rewrite items and lay overlay windows.
#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

#include "rewrite/tav_screen.h"
#include "rewrite/tav_screens.h"
#include "rewrite/tav_vo_window.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_keys.h"
#include "session/app_neutral_calls.h"
#include "session/app_overlay_procs.h"
#include "session/platform_paths.h"
#include "session/tests/session_test_support.h"
#include "support/tav_dict.h"
#include "terminal/cell_text.h"
#include "terminal/overlay.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"

namespace {

using sessiontest::SessionTest;

using sessiontest::TraceCapture;

// Each test writes a rewrite document into the configuration folder, creates a session and then
// inspects the mirror session and rewrite engine attached to it. The document has to be on disk
// before session() is called, because the tests expect the mirror to be in place as soon as it
// returns. Owner and mirror point at each other, yet each has its own frame and terminal, so a
// test can destroy one or compare the text of both.
class AppMirrorTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        app_fill_rewrite_calls();
    }
    void document(const std::string &text)
    {
        const std::string macros = configDir() + "/macros";
        // mkpath creates missing parents and also succeeds when the folder exists, so a test may
        // call this again after removing the folder.
        QDir().mkpath(QString::fromStdString(macros));
        sessiontest::writeFile(macros + "/matching-mirror.json", text);
    }
    TavJSValue json(const char *text)
    {
        TavJSValue value;
        // ASSERT_TRUE would not compile in a function that returns a value, so a bad text is only
        // reported and the value is still returned.
        EXPECT_TRUE(value.loadString(text)) << text;
        return value;
    }
};

TEST_F(AppMirrorTest, RewritingEnabledGivesAMirrorOfTheRewriteSize)
{
    document(R"({"rewriteOptions": {"w": 80, "h": 24}, "screens": []})");
    app_s *owner = session(12, {{"configured", "1"}, {"node", "127.0.0.1"}, {"port", "1"}});
    ASSERT_NE(owner->mirror, nullptr);
    app_s *mirror = owner->mirror;
    EXPECT_EQ(mirror->owner, owner);
    // The chain stops at one level: the mirror gets none of its own, although the same document is
    // on disk.
    EXPECT_EQ(mirror->mirror, nullptr);
    ASSERT_NE(app_te(mirror), nullptr);
    // "h" becomes the rows and "w" the columns.
    EXPECT_EQ(app_te(mirror)->rows, 24);
    EXPECT_EQ(app_te(mirror)->cols, 80);
    ASSERT_NE(mirror->frame, nullptr);
    EXPECT_NE(mirror->frame, owner->frame);
    EXPECT_EQ(mirror->frame->windowTitle().toStdString(), "Quillon - Rewrite");
    // Its settings stay out of every file and it never connects.
    EXPECT_TRUE(mirror->dict->boolValueForKey("nosave"));
    EXPECT_EQ(mirror->dict->stringValueForKey("Filename"), "");
    EXPECT_EQ(mirror->connection, nullptr);
}

TEST_F(AppMirrorTest, NoMirrorWithoutAnEngineOrWithRewritingOff)
{
    struct Case {
        const char *name;
        const char *document;  // null: none
    } cases[] = {
        {"no document", nullptr},
        {"enabled false", R"({"rewriteOptions": {"w": 80, "h": 24, "enabled": false}, "screens": []})"},
        {"no size", R"({"rewriteOptions": {}, "screens": []})"},
    };
    for (const Case &c : cases) {
        // Clears what the previous case wrote; otherwise its document could still be found.
        QDir(QString::fromStdString(configDir() + "/macros")).removeRecursively();
        if (c.document)
            document(c.document);
        app_s *owner = session();
        EXPECT_EQ(owner->mirror, nullptr) << c.name;
        // Ends this case's session before the next one. GoogleTest calls TearDown once more after
        // the body, so it must tolerate repeated calls without a SetUp between them.
        TearDown();
    }
}

TEST_F(AppMirrorTest, KeysTypedIntoAMirrorWhoseOwnerIsGoneGoNowhere)
{
    document(R"({"rewriteOptions": {"w": 40, "h": 10}, "screens": []})");
    app_s *owner = session();
    app_s *mirror = owner->mirror;
    ASSERT_NE(mirror, nullptr);
    delete owner->frame;
    // Checked before the mirror is read again, since deleting the owner's frame could have ended
    // it too.
    ASSERT_TRUE(app_validate(mirror));
    EXPECT_EQ(mirror->owner, nullptr);
    for (uint32_t key : {uint32_t('a'), uint32_t('\r')})
        app_onkey(mirror, key);
    EXPECT_EQ(rowText(app_te(mirror), 0), "");
}

TEST_F(AppMirrorTest, TerminalRewriteWritesOnlyForAScreenOfTheSessionsEngine)
{
    document(R"({"rewriteOptions": {"w": 40, "h": 10}, "screens": [{"description": "S"}]})");
    app_s *owner = session();
    ASSERT_NE(owner->mirror, nullptr);
    ASSERT_NE(owner->screens, nullptr);
    owner->screens->runMatches(owner);
    TavScreen *screen = owner->screens->getScreenByName("S");
    ASSERT_NE(screen, nullptr);
    // The first item names no target and lands on row 0 of the mirror; the second, with
    // mainScreen, lands on row 1 of the owner's own terminal.
    const TavJSValue call =
        json(R"({"args": {"rewrite": [{"text": "MIRROR"}, {"text": "MAIN", "mainScreen": true, "location": [1, 2]}]},
                                     "itemGroups": null})");
    // Anything else as the caller (a barcode match, a key, nothing) writes
    // nothing and is no fault.
    int notAScreen = 0;
    EXPECT_EQ(app_proc_terminal_rewrite(owner, &notAScreen, call), 0);
    EXPECT_EQ(app_proc_terminal_rewrite(owner, nullptr, call), 0);
    // Must precede the accepted call, which fills this same row. The return value is 0 either way,
    // so only the text tells a refusal from a write.
    EXPECT_EQ(rowText(app_te(owner->mirror), 0), "");
    EXPECT_EQ(app_proc_terminal_rewrite(owner, screen, call), 0);
    EXPECT_EQ(rowText(app_te(owner->mirror), 0), "MIRROR");
    EXPECT_EQ(rowText(app_te(owner), 1), "MAIN");
}

}  // namespace
