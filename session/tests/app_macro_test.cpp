// Macro playback in sessions: the automatic log-in on the first host data of
// a character session (the test plays the host on a socket pair), the
// compilation of dialog lines, block-mode waits resumed at record ends, and
// the bounds on lines and numbers.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ibm/te3270.h"
#include "net/telnet_connection.h"
#include "net/tests/telnet_test_support.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_hostdata.h"
#include "session/app_macro.h"
#include "session/platform_paths.h"
#include "session/secret_store.h"
#include "session/tests/host_end.h"
#include "session/tests/session_test_support.h"
#include "support/tests/missing_peer.h"
#include "support/escaped_strings.h"
#include "support/trace.h"
#include "terminal/cell_text.h"
#include "terminal/te.h"

namespace {

using sessiontest::HostEnd;
using sessiontest::SessionTest;
using sessiontest::TraceCapture;
using sessiontest::waitFor;
using sessiontest::writeFile;

std::string compiled(const std::vector<std::string> &lines, bool *dialog = nullptr)
{
    MacroScript script;
    for (const std::string &line : lines)
        script.add(line);
    if (dialog)
        *dialog = script.isDialog();
    return strconv(script.script(), 2);
}

// Lines to dialog script, shown in the notation (a caret that stands for
// itself as \^).
TEST(MacroScriptTest, DialogLinesCompileToAScript)
{
    struct Case {
        const char *name;
        std::vector<std::string> lines;
        std::string script;
        bool dialog;
    } cases[] = {
        {"wait and text", {"E 1", "w login: ", "t user^M"}, "^T30^Slogin: ^Suser\\^M", true},
        {"n adds a second's pause per count", {"n 03"}, "^T30^W^W^W", true},
        {"u and p before any dialog line act on the session", {"u", "p", "k 65"}, "^T30", false},
        {"u and p after a dialog line are script commands", {"t x", "u", "p"}, "^T30x^U^P", true},
        {"E 0 leaves the macro as it is", {"E 0", "u"}, "^T30", false},
        {"header lines and e are ignored", {"T title", "H x", "K y", "L z", "e", ""}, "^T30", false},
        {"a '|' in a wait is part of the text", {"w a|b"}, "^T30^Sa^K|b^S", true},
        {"a command byte in a text is sent as it stands", {std::string("t a\x15z")}, "^T30a^K^Uz", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool dialog = false;
        EXPECT_EQ(compiled(c.lines, &dialog), c.script);
        EXPECT_EQ(dialog, c.dialog);
    }
}

// "n" adds at most an hour of pauses, and says so.
TEST(MacroScriptTest, HugeCountsAreCut)
{
    TraceCapture trace(TRACE_MACROS | TRACE_ERRORS);
    MacroScript script;
    script.add("n 99999999");
    EXPECT_EQ(script.script().size(), 3 + static_cast<size_t>(kMacroPauseLimit));
    EXPECT_NE(trace.text().find("pause of 99999999 seconds cut to 3600"), std::string::npos);
}

// Lines end at LF, CR or CR LF; a line past the limit is reported with its
// length, for a text as for a file.
TEST(MacroScriptTest, LinesAndTheirLimit)
{
    std::string text = "a\r\nb\rc\n\nd";
    size_t position = 0, length = 0;
    std::string line;
    std::vector<std::string> lines;
    while (app_macro_read_line(nullptr, text, &position, 10, &line, &length) == MacroRead::Line)
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "", "d"}));
    std::string longLine(5000, 'x');
    position = 0;
    EXPECT_EQ(app_macro_read_line(nullptr, longLine + "\nk 65", &position, kMacroLineLimit, &line, &length),
              MacroRead::TooLong);
    EXPECT_EQ(length, 5000u);
}

class MacroSessionTest : public SessionTest {
protected:
    // A character session whose automatic log-in plays `macro`, with a host
    // at the test's end.
    app_s *autoLogin(const std::string &macro, HostEnd **host)
    {
        app_s *app = session(12, {{"autologin", "1"}, {"autologinMacroHash", macro}});
        *host = sessiontest::attachHost(app);
        return app;
    }
    std::string macroFile(const std::string &name, const std::string &text)
    {
        std::string folder = app_get_macro_directory();
        QDir().mkpath(QString::fromStdString(folder));
        writeFile(folder + "/" + name, text);
        return folder + "/" + name;
    }
    // The secret store of this test's own folder, for the life of the test.
    std::string storeSecret(const char *secret)
    {
        if (!m_dataHomeSet) {
            m_dataHomeSet = true;
            m_savedDataHome = qgetenv("XDG_DATA_HOME");
            qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toUtf8());
        }
        char *handle = app_macro_store_secure(nullptr, secret);
        std::string out = handle ? handle : "";
        std::free(handle);
        return out;
    }
    void TearDown() override
    {
        SessionTest::TearDown();
        if (!m_dataHomeSet)
            return;
        if (m_savedDataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_savedDataHome);
    }
    bool m_dataHomeSet = false;
    QByteArray m_savedDataHome;
    // Writes text at a row (from 1 at the top) of a block-mode screen.
    static void showOnBlockScreen(app_s *app, int row, const std::string &text)
    {
        te3270 *block = app_block(app);
        ASSERT_NE(block, nullptr);
        int stored = block->scr_rows - row;
        for (size_t i = 0; i < text.size(); ++i)
            block->text_buf[stored * kFwsRowCells + static_cast<int>(i)] = static_cast<unsigned char>(text[i]);
    }
};

// The automatic log-in plays a file of the macros folder named by
// "autologinMacroHash"; a value that names no file is the macro's text.
TEST_F(MacroSessionTest, AutomaticLogInPlaysAFileOrTheTextItself)
{
    struct Case {
        const char *name;
        std::string file;  // the macros folder's "login.mac"; empty: none
        std::string value;
        std::string hostSends;
        std::string sent;
    } cases[] = {
        {"a file of the macros folder", "E 1\nw login: \nt user^M\nw assword: \n", "login.mac", "login: ", "user\r"},
        {"a value that names no file is one line of text", "", "t hello^M", "Welcome\r\n", "hello\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.file.empty())
            macroFile("login.mac", c.file);
        HostEnd *host = nullptr;
        app_s *app = autoLogin(c.value, &host);
        EXPECT_FALSE(app->macro_playing);
        host->hostSends(c.hostSends);
        EXPECT_EQ(host->hostReceives(c.sent.size(), app), c.sent);
        EXPECT_FALSE(app->autologin);
        sessiontest::destroySession(app);
    }
}

// A character session that stops at a screen wait has no script to feed:
// the next host data ends the macro with the error.
TEST_F(MacroSessionTest, CharacterSessionStoppedAtAScreenWaitEndsWithTheError)
{
    QTemporaryFile err;
    ASSERT_TRUE(err.open());
    std::fflush(stderr);
    int saved = dup(2);
    dup2(err.handle(), 2);
    HostEnd *host = nullptr;
    app_s *app = autoLogin("a 1 1 Ready", &host);
    host->hostSends("Ready\r\n");
    app_oncom(app);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    EXPECT_FALSE(app->macro_playing);
    err.seek(0);
    std::string text = err.readAll().toStdString();
    EXPECT_NE(text.find("The macro encountered an unexpected error"), std::string::npos) << text;
}

// Two screen-text waits of a 3270 session: each is met at a record end, one
// after the other, and the key after them ends the macro.
TEST_F(MacroSessionTest, ScreenTextWaitsResumeAtRecordEnds)
{
    TraceCapture trace(TRACE_MACROS);
    app_s *app = session(24);
    app_macro_playback(app, macroFile("two.mac", "a 1 1 HELLO\na 2 3 WORLD\nk 65\n").c_str());
    ASSERT_TRUE(app->macro_playing);
    ASSERT_NE(app->macro_state->wait, nullptr);
    app_macro_playback_continue_with_hash(app, "");
    EXPECT_EQ(app->macro_state->wait->text, "HELLO");
    showOnBlockScreen(app, 1, "HELLO");
    app_macro_playback_continue_with_hash(app, "");
    ASSERT_NE(app->macro_state->wait, nullptr);
    EXPECT_EQ(app->macro_state->wait->text, "WORLD");
    EXPECT_TRUE(app->macro_playing);
    showOnBlockScreen(app, 2, "  WORLD");
    app_macro_playback_continue_with_hash(app, "");
    EXPECT_FALSE(app->macro_playing);
    std::string text = trace.text();
    EXPECT_NE(text.find("sending key 0041"), std::string::npos) << text;
    EXPECT_NE(text.find("macro playback done"), std::string::npos) << text;
}

// A hash that never comes keeps the macro waiting; the right one, of any
// length, resumes it.
TEST_F(MacroSessionTest, HashWaitsUntilItsScreenComes)
{
    TraceCapture trace(TRACE_MACROS);
    app_s *app = session(24);
    const std::string hash(64, 'f');
    app_macro_playback(app, ("h " + hash).c_str());
    for (int i = 0; i < 3; ++i)
        app_macro_playback_continue_with_hash(app, (hash + "0").c_str());
    EXPECT_TRUE(app->macro_playing);
    EXPECT_TRUE(app->macro_state->waiting);
    app_macro_playback_continue_with_hash(app, hash.c_str());
    EXPECT_FALSE(app->macro_playing);
    std::string text = trace.text();
    EXPECT_NE(text.find("waiting for hash " + hash), std::string::npos) << text;
    EXPECT_NE(text.find("macro playback done"), std::string::npos) << text;
}

// A line past the reader's limit ends the macro before anything of it runs,
// for a file as for a text; a huge pause count is cut and played.
TEST_F(MacroSessionTest, LongLinesEndTheMacroAndCountsSaturate)
{
    struct Case {
        const char *name;
        bool file;
        std::string macro;
        bool playing;
        std::string traced;
    } cases[] = {
        {"a file line of 5000 characters", true, "E 1\nt x\n" + std::string(5000, 'k') + "\nt y\n", false,
         "Line size (1024) too small to hold line of size (5000)"},
        {"a text line of 5000 characters", false, "t " + std::string(4998, 'x'), false,
         "Line size (1024) too small to hold line of size (5000)"},
        {"n 99999999", true, "n 99999999\n", true, "pause of 99999999 seconds cut to 3600"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace(TRACE_MACROS | TRACE_ERRORS);
        HostEnd *host = nullptr;
        app_s *app = session();
        host = sessiontest::attachHost(app);
        std::string name = c.file ? macroFile("long.mac", c.macro) : c.macro;
        app_macro_playback(app, name.c_str());
        EXPECT_EQ(app->macro_playing, c.playing);
        EXPECT_EQ(app->macro_file == nullptr, !c.playing);
        EXPECT_EQ(host->hostReceives(), "");
        EXPECT_NE(trace.text().find(c.traced), std::string::npos) << trace.text();
        // The box that says why a macro did not play is closed, as a user
        // closes it: later tests count the boxes they see. The session goes
        // with its window at the end of the test, as the box has shown the
        // window.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
                box->close();
    }
}

// Keys, cells and secure items act at once; what is out of range is ignored
// with a trace, and a secret never reaches the trace.
TEST_F(MacroSessionTest, ActionsTypeKeysAndSecretsWithinTheirRanges)
{
    // The secret store of this test's own folder.
    QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toUtf8());
    TraceCapture trace(TRACE_MACROS | TRACE_ERRORS | TRACE_NOT_IMPLEMENTED);
    app_s *app = session();
    HostEnd *host = sessiontest::attachHost(app);
    char *handle = app_macro_store_secure(app, "Pw-7x!");
    ASSERT_NE(handle, nullptr);
    std::string macro = "k 65\nk 1114112\nk -1\nc 500 500\nc 2 3\ns " + std::string(handle) + "\nk 66\n";
    std::free(handle);
    app_macro_playback(app, macroFile("keys.mac", macro).c_str());
    EXPECT_EQ(host->hostReceives(8, app), "APw-7x!B");
    EXPECT_FALSE(app->macro_playing);
    std::string text = trace.text();
    EXPECT_NE(text.find("key code 1114112 is no key"), std::string::npos) << text;
    EXPECT_NE(text.find("key code -1 is no key"), std::string::npos) << text;
    EXPECT_NE(text.find("cell 500 500 is off the screen"), std::string::npos) << text;
    EXPECT_NE(text.find("cursor to 2 3"), std::string::npos) << text;
    EXPECT_EQ(text.find("Pw-7x!"), std::string::npos) << text;
    if (savedData.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedData);
}

// Every line acts in its order: a key, a cell or a secret read after a wait
// acts once the host has sent what the wait is for, and after the text the
// script sends before it. A secret typed early would land at the log-in
// prompt, where the host shows and logs it.
TEST_F(MacroSessionTest, KeysCellsAndSecretsActAfterTheWaitsBeforeThem)
{
    const std::string handle = storeSecret("Pw-7x!");
    ASSERT_FALSE(handle.empty());
    struct Step {
        std::string hostSends;  // empty: nothing, time passes
        std::string sent;       // what the session sends after it
        std::string traced;     // a macro trace that comes only after it
    };
    struct Case {
        const char *name;
        std::string macro;
        std::string sentAtOnce;
        std::vector<Step> steps;
    } cases[] = {
        {"a secret after the password prompt",
         "w login: \nt user^M\nw assword: \ns " + handle + "\nt ^M\n",
         "",
         {{"login: ", "user\r", ""}, {"Password: ", "Pw-7x!\r", "sending secure item " + handle}}},
        {"a key between a wait and a text", "w Name: \nk 65\nt ^M\n", "", {{"Name: ", "A\r", "sending key 0041"}}},
        {"a key after a text the script sends", "t ab\nk 67\nt d\n", "abCd", {}},
        {"a cell after a wait", "w go\nc 2 3\nk 66\n", "", {{"go", "B", "cursor to 2 3"}}},
        {"keys before any dialog line act at once", "k 65\nw x\nt y\n", "A", {{"x", "y", ""}}},
        {"held lines one after the other",
         "w one\nk 65\nk 66\nw two\nk 67\n",
         "",
         {{"one", "AB", "sending key 0042"}, {"two", "C", "sending key 0043"}}},
        {"a key after a pause", "n 1\nk 68\n", "", {{"", "D", "sending key 0044"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace(TRACE_MACROS | TRACE_ERRORS);
        app_s *app = session();
        HostEnd *host = sessiontest::attachHost(app);
        app_macro_playback(app, macroFile("order.mac", c.macro).c_str());
        EXPECT_EQ(host->hostReceives(c.sentAtOnce.size(), app), c.sentAtOnce);
        for (const Step &step : c.steps) {
            SCOPED_TRACE(step.hostSends);
            // Nothing of what comes after the wait has gone yet.
            app_oncom(app);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            EXPECT_EQ(host->hostReceives(), "");
            if (!step.traced.empty())
                EXPECT_EQ(trace.text().find(step.traced), std::string::npos) << trace.text();
            if (!step.hostSends.empty())
                host->hostSends(step.hostSends);
            EXPECT_EQ(host->hostReceives(step.sent.size(), app), step.sent);
            if (!step.traced.empty())
                EXPECT_NE(trace.text().find(step.traced), std::string::npos) << trace.text();
        }
        EXPECT_TRUE(waitFor([&] { return !app->macro_playing; }, 5000));
        EXPECT_EQ(trace.text().find("Pw-7x!"), std::string::npos) << trace.text();
        sessiontest::destroySession(app);
    }
}

// The automatic log-in against inetutils telnetd as the tests' user: the
// password comes from the secret store and is typed at the password prompt,
// so the shell runs what the macro types after it and the password is never
// on the screen.
TEST_F(MacroSessionTest, TelnetdLogInTypesTheStoredPasswordAtItsPrompt)
{
    if (std::string why = telnettest::telnetdUnavailable(); !why.empty())
        ZEL_MISSING_PEER(why);
    if (!getpwnam("zeltest"))
        ZEL_MISSING_PEER("the login user zeltest does not exist (tools/install-deps.sh)");
    const std::string handle = storeSecret("zel-test-Pw1");
    ASSERT_FALSE(handle.empty());
    telnettest::PeerProcess acceptor(telnettest::telnetdAcceptor());
    int port = acceptor.readPort();
    ASSERT_GT(port, 0);
    // The shell computes what the screen must show: its output, not the
    // typed line.
    const std::string macro =
        "w login: \nt zeltest^M\nw assword: \ns " + handle + "\nt ^M\nw zeltest@\nt echo zel-$((6*7))-done^M\n";
    app_s *app = session(12, {{"autologin", "1"}, {"autologinMacroHash", macroFile("telnetd.mac", macro)}});
    auto *connection = new TavTelnetConnection();
    telnettest::RecordedDialogs dialogs;
    connection->setDialogs(dialogs.table());
    int fd = telnettest::connectLoopback(*connection, *app->dict, port);
    ASSERT_GT(fd, 0);
    app->connection = connection;
    app_use_read_socket(app, fd, 0);
    app_start_update_timer(app);
    auto screen = [&] {
        std::string text;
        for (int r = 0; r < app_te(app)->rows; ++r)
            text += rowText(app_te(app), r) + "\n";
        return text;
    };
    EXPECT_TRUE(waitFor([&] { return screen().find("zel-42-done\n") != std::string::npos; }, 30000)) << screen();
    EXPECT_EQ(screen().find("zel-test-Pw1"), std::string::npos) << screen();
    EXPECT_EQ(screen().find("Login incorrect"), std::string::npos) << screen();
    EXPECT_TRUE(dialogs.messages.empty());
    app_stop_update_timer(app);
}

// Starting a macro ends the running one: its file closed, its script gone.
TEST_F(MacroSessionTest, StartingAMacroStopsTheRunningOne)
{
    HostEnd *host = nullptr;
    app_s *app = session();
    host = sessiontest::attachHost(app);
    app_macro_playback(app, macroFile("first.mac", "w never\nt first\n").c_str());
    ASSERT_TRUE(app->macro_playing);
    ASSERT_NE(app->dialog, nullptr);
    app_macro_playback(app, "w go\nt second");
    EXPECT_EQ(app->macro_file, nullptr);
    host->hostSends("never go");
    EXPECT_EQ(host->hostReceives(6, app), "second");
    // A null name is refused and changes nothing.
    app_macro_playback(app, nullptr);
    app_macro_playback(nullptr, "t x");
}

}  // namespace
