// A session's dialog script: host bytes from a Telnet connection on a socket
// pair (the test plays the host), the answers sent back, and the script's
// real time-out call on the event loop.
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTemporaryFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "session/app_core.h"
#include "session/app_hostdata.h"
#include "session/app_keys.h"
#include "session/tav_dialog_zel.h"
#include "session/tests/host_end.h"
#include "session/tests/session_test_support.h"

namespace {

using sessiontest::HostEnd;
using sessiontest::SessionTest;
using sessiontest::waitFor;
using sessiontest::warningBoxes;

const std::string S = "\x13", T = "\x14", W = "\x17", P = "\x10";

// What the process writes to standard error while it lives (the warnings of
// winwarn go there).
class StderrCapture {
public:
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = dup(2);
        dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    std::string text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll().toStdString();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Runs the event loop until every 0 ms timer and posted call due now has run.
void settle()
{
    bool marked = false;
    QTimer::singleShot(0, [&marked] { QTimer::singleShot(0, [&marked] { marked = true; }); });
    waitFor([&] { return marked; });
}

class DialogSessionTest : public SessionTest {
protected:
    // A character session with a host at the test's end, playing a script.
    app_s *playing(const std::string &script, HostEnd **host, int *first = nullptr)
    {
        app_s *app = session();
        *host = sessiontest::attachHost(app);
        app->macro_playing = true;
        int result = app_dialog_start(app, script.c_str());
        if (first)
            *first = result;
        return app;
    }
};

// The log-in script answers the prompts the host sends; with the empty
// password of this system the script ends and playback with it.
TEST_F(DialogSessionTest, ScriptAnswersTheHostsPromptsAndEnds)
{
    HostEnd *host = nullptr;
    int first = 0;
    app_s *app = playing(T + "30" + S + "login: " + S + "zeltest^M" + S + "assword: " + S + P, &host, &first);
    EXPECT_EQ(first, 1);
    host->hostSends("Debian GNU/Linux\r\nlogin: ");
    EXPECT_EQ(host->hostReceives(8, app), "zeltest\r");
    ASSERT_NE(app->dialog, nullptr);
    host->hostSends("Password: ");
    app_oncom(app);
    EXPECT_TRUE(waitFor([&] { return !app->macro_playing; }));
    EXPECT_EQ(app->dialog, nullptr);
    // The bytes the script saw reached the screen too.
    app_oncom(app);
    EXPECT_EQ(host->hostReceives(), "");
}

// A wait on a silent host ends by its real time-out: the warning shows once
// and playback stops.
TEST_F(DialogSessionTest, SilentHostTimesOutOnceAndStopsPlayback)
{
    StderrCapture err;
    HostEnd *host = nullptr;
    app_s *app = playing(T + "01" + S + "never" + S + "late", &host);
    ASSERT_TRUE(waitFor([&] { return !app->macro_playing; }, 10000));
    EXPECT_EQ(app->dialog, nullptr);
    // Host data after the end goes to the screen only.
    host->hostSends("never");
    app_oncom(app);
    settle();
    EXPECT_EQ(host->hostReceives(), "");
    std::string text = err.text();
    EXPECT_EQ(count(text, "The running macro timed out waiting for input."), 1u) << text;
    // Standard error alone reaches nobody at a desktop: a box over the
    // session's window says it too, without holding the host data up.
    EXPECT_EQ(warningBoxes(), std::vector<std::string>{"Warning: The running macro timed out waiting for input."});
}

// A ^W pause ends by the time-out call: what follows it is sent.
TEST_F(DialogSessionTest, PauseEndsAfterItsSecond)
{
    HostEnd *host = nullptr;
    app_s *app = playing(W + "later", &host);
    EXPECT_TRUE(waitFor([&] { return host->hostReceives().find("later") != std::string::npos; }, 10000));
    EXPECT_TRUE(waitFor([&] { return !app->macro_playing; }));
}

// A cancelled time-out delivers nothing; one that falls due inside the
// session's host-data call waits until that call is over.
TEST_F(DialogSessionTest, CancelledOrGuardedTimeoutsDeliverNothingThen)
{
    HostEnd *host = nullptr;
    app_s *app = playing(W + "later", &host);
    auto *dialog = dynamic_cast<TavDialogZEL *>(app->dialog);
    ASSERT_NE(dialog, nullptr);
    app_dialog_schedule_timeout(app, 0);
    app_dialog_cancel_timeout(app);
    EXPECT_FALSE(dialog->timeoutPending());
    settle();
    EXPECT_EQ(host->hostReceives(), "");
    EXPECT_EQ(dialog->state(), TavDialog::kPaused);

    app->oncom_guard = 1;
    app_dialog_schedule_timeout(app, 0);
    settle();
    EXPECT_EQ(host->hostReceives(), "");
    EXPECT_EQ(dialog->state(), TavDialog::kPaused);
    EXPECT_TRUE(dialog->timeoutPending());
    app->oncom_guard = 0;
    EXPECT_TRUE(waitFor([&] { return host->hostReceives().find("later") != std::string::npos; }));
}

// A new script replaces the running one with its time-out; a session that
// goes while its script waits takes the script with it.
TEST_F(DialogSessionTest, ScriptsGoWithTheirSuccessorOrTheirSession)
{
    HostEnd *host = nullptr;
    app_s *app = playing(W + "first", &host);
    EXPECT_EQ(app_dialog_start(app, (W + "second").c_str()), 1);
    EXPECT_TRUE(waitFor([&] { return host->hostReceives().find("second") != std::string::npos; }, 10000));
    settle();
    EXPECT_EQ(host->hostReceives().find("first"), std::string::npos);

    app_s *other = playing(T + "01" + S + "x" + S, &host);
    sessiontest::destroySession(other);
    settle();
}

// A script error shows its warning and stops playback at the byte that
// started it.
TEST_F(DialogSessionTest, ScriptErrorWarnsAndStops)
{
    StderrCapture err;
    HostEnd *host = nullptr;
    app_s *app = playing(S + "a" + S + S + "b|c" + S, &host);
    host->hostSends("a");
    app_oncom(app);
    EXPECT_FALSE(app->macro_playing);
    EXPECT_EQ(app->dialog, nullptr);
    std::string text = err.text();
    EXPECT_EQ(count(text, "The macro encountered an unexpected error"), 1u) << text;
    EXPECT_EQ(warningBoxes(), std::vector<std::string>{"Warning: The macro encountered an unexpected error"});
}

}  // namespace
