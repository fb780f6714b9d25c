// The dialog-script interpreter on a fake clock: host text in, bytes sent and
// results out.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "session/tav_dialog.h"

namespace {

// A script on a fake clock whose time-out call comes when the test ticks.
class FakeDialog : public TavDialog {
public:
    // TavDialog is constructed before m_port and the other fields here, and virtual calls made
    // during its construction would not reach these overrides. The tests therefore build the
    // dialog first and start the script with feed(0).
    explicit FakeDialog(const std::string &script, int port = 23) : TavDialog(nullptr, script), m_port(port) {}

    // One character, the session's empty answers given as a session gives
    // them; every result, questions included, is kept.
    int feed(int c)
    {
        // Run takes three kinds of call through this one parameter: 0 from the tests to start the
        // script, -1 from tick() for a time-out, and otherwise a character from the host.
        int result = Run(c);
        results.push_back(result);
        // A loop, not a single test, because an answer lets the script run on and may bring the
        // next question at once. The value returned is thus the first result that is no question;
        // the questions can be found in results alone.
        while (result == kWantsUserName || result == kWantsPassword) {
            result = result == kWantsPassword ? setPasswordAnswer(password) : setUserNameAnswer(userName);
            results.push_back(result);
        }
        return result;
    }
    // Empty text makes no call to Run and gives kGoesOn, whatever state the script is in.
    int feed(const std::string &text)
    {
        int result = kGoesOn;
        // The unsigned type matters: as a signed char the host byte 0xFF would become -1 and pass
        // for a time-out call.
        for (unsigned char c : text)
            result = feed(c);
        return result;
    }
    // Advances the clock, delivering the due time-out calls in order.
    int tick(unsigned ms)
    {
        // When no call falls due in the interval, the answer is the last known result, so a script
        // that already ended still reports its end.
        int result = results.empty() ? kGoesOn : results.back();
        const unsigned until = now + ms;
        // A call due exactly at the end of the interval is delivered. The condition is read afresh
        // after each call, since the script may have asked for another one that also falls within
        // the interval.
        while (armed && due <= until) {
            // The clock stands at the due time during the call, not at the end of the interval. A
            // script that asks for 1000 ms more from there gets evenly spaced calls even when one
            // tick covers several.
            now = due;
            // Cleared before the call, because Run may schedule the next time-out from inside it;
            // clearing afterwards would lose that request.
            armed = false;
            ++calls;
            result = feed(-1);
        }
        now = until;
        return result;
    }
    std::string sent;
    std::vector<int> results;
    // In milliseconds, and changed by tick() alone. A one-second call asked for at the start is
    // due at 2000, so tick(900) stops short of it at 1900 and tick(1100) passes it at 2100.
    unsigned now = 1000;
    bool armed = false;
    // Has a meaning only while armed is true; cancelling leaves the old value here.
    unsigned due = 0;
    // Counts the time-out calls delivered, not those asked for.
    int calls = 0;
    // Both answers must be set before the feed that reaches the question, as feed() replies within
    // the same call.
    std::string userName;
    std::string password;

protected:
    void _writeBytes(const char *data, size_t length) override { sent.append(data, length); }
    unsigned _tickCount() override { return now; }
    int _portNumber() override { return m_port; }
    void _scheduleTimeout(int milliseconds) override
    {
        // There is one pending call at most: a new request replaces the due time of the one
        // before.
        armed = true;
        due = now + static_cast<unsigned>(milliseconds);
    }
    void _cancelTimeout() override { armed = false; }

private:
    int m_port;
};

// Script control characters as the tests write them.
std::string S = "\x13", T = "\x14", W = "\x17", L = "\x0c", N = "\x0e", P = "\x10", U = "\x15", Z = "\x1a", K = "\x0b",
            E = "\x05", C = "\x03", R = "\x12";

struct Step {
    std::string text;  // host text; empty: tick
    unsigned tick = 0;
};

struct Case {
    const char *name;
    std::string script;
    std::vector<Step> steps;
    // A std::string with its own length, so that the byte 0 sent by ^Z takes part in the
    // comparison.
    std::string sent;
    // What the last step returned, or the starting call when the case has no steps.
    int result;
};

TEST(TavDialog, ScriptsAnswerTheHostAsTheyAreWritten)
{
    // The ^W cases depend on counting calls one second apart. With "ab" received during the pause,
    // 1100 ms covers the call that ends the pause and sends "go"; 2100 ms also covers the first
    // call of the wait, which finds "ab" and sends "ok".
    const Case cases[] = {
        {"log-in: the user and CR after the prompt, then the empty password and the end",
         T + "30" + S + "login: " + S + "user^M" + S + "password: " + S + P,
         {{"Debian\r\nlogin: "}, {"password: "}},
         "user\r",
         TavDialog::kEnded},
        {"the prompt not yet complete: the script waits",
         S + "login: " + S + "user^M",
         {{"Debian\r\nlogin:"}},
         "",
         TavDialog::kGoesOn},
        {"first of two cases: execution goes on at the '|', which is text, then waits for the second",
         S + "yes|" + S + "no" + S + "done",
         {{"yes"}},
         "|",
         TavDialog::kGoesOn},
        {"first of two cases, then the second",
         S + "yes|" + S + "no" + S + "done",
         {{"yes"}, {"no"}},
         "|done",
         TavDialog::kEnded},
        {"second of two cases: execution goes on after the last ^S",
         S + "yes|" + S + "no" + S + "done",
         {{"no"}},
         "done",
         TavDialog::kEnded},
        {"closing ^S before the next case", S + "yes" + S + "|" + S + "no" + S + "x", {{"no"}}, "x", TavDialog::kEnded},
        {"^N: a|b is one text", N + S + "a|b" + S + "ok", {{"b"}, {"a|b"}}, "ok", TavDialog::kEnded},
        {"^N: a alone is no match", N + S + "a|b" + S + "ok", {{"a"}}, "", TavDialog::kGoesOn},
        {"the tail of lolog stays a candidate", S + "login: " + S + "u", {{"lolog"}, {"in: "}}, "u", TavDialog::kEnded},
        {"ogin: alone is not login: ", S + "login: " + S + "u", {{"ogin: "}}, "", TavDialog::kGoesOn},
        {"a received CR is one character: its caret letter never starts another text",
         S + "Mx" + S + "u",
         {{"\rx"}},
         "",
         TavDialog::kGoesOn},
        {"a received dollar sign matches its notation", S + "\\x24 " + S + "ls^M", {{"$ "}}, "ls\r", TavDialog::kEnded},
        {"^K makes '|' part of a case", S + "a" + K + "|b" + S + "ok", {{"a|b"}}, "ok", TavDialog::kEnded},
        {"a '|' later in the script is text to send",
         S + "\\x24 " + S + "ls | wc^M",
         {{"$ "}},
         "ls | wc\r",
         TavDialog::kEnded},
        {"^Z sends a byte 0 and what follows it", "a" + Z + "b", {}, std::string("a\0b", 3), TavDialog::kEnded},
        {"^C sends the port number", "p" + C + "q", {}, "p23q", TavDialog::kEnded},
        {"^R ends the script", "a" + R + "12b", {}, "a", TavDialog::kEnded},
        {"^K before a command makes it text", K + U + "x", {}, "\x15x", TavDialog::kEnded},
        {"output that is not in the notation is not sent", "a\\q" + S + "x" + S + "b", {{"x"}}, "b", TavDialog::kEnded},
        {"a wait for ten cases",
         S + "0|" + S + "1|" + S + "2|" + S + "3|" + S + "4|" + S + "5|" + S + "6|" + S + "7|" + S + "8|" + S + "9" +
             S + "!",
         {{"9"}},
         "!",
         TavDialog::kEnded},
        {"an eleventh case is an error",
         S + "0|" + S + "1|" + S + "2|" + S + "3|" + S + "4|" + S + "5|" + S + "6|" + S + "7|" + S + "8|" + S + "9|" +
             S + "10" + S + "!",
         {},
         "",
         TavDialog::kError},
        {"a '|' not followed by ^S is an error", "x" + S + "a|b" + S, {}, "x", TavDialog::kError},
        {"a scrambled field without its closing ^E is an error", "x" + E + "abcd", {}, "x", TavDialog::kError},
        {"a scrambled field longer than the decoder takes is an error",
         E + std::string(388, 'A') + E,
         {},
         "",
         TavDialog::kError},
        {"a scrambled field that does not decode sends nothing",
         "a" + E + "abcde" + E + "b",
         {},
         "ab",
         TavDialog::kEnded},
        {"^W: what comes during the pause is examined first by the next wait",
         W + "go" + S + "ab" + S + "ok",
         {{"a"}, {"b"}, {"", 2100}},
         "gook",
         TavDialog::kEnded},
        {"^W: the wait after the pause examines them at its first call",
         W + "go" + S + "ab" + S + "ok",
         {{"ab"}, {"", 1100}},
         "go",
         TavDialog::kGoesOn},
        {"^W: text after the pause is sent when the second is over",
         W + "later",
         {{"", 1100}},
         "later",
         TavDialog::kEnded},
        {"^W: before the second is over nothing is sent", W + "later", {{"", 900}}, "", TavDialog::kGoesOn},
        {"^T02 with a silent host times out", T + "02" + S + "never" + S, {{"", 5000}}, "", TavDialog::kTimedOut},
        {"^T02: not before two seconds", T + "02" + S + "never" + S, {{"", 1500}}, "", TavDialog::kGoesOn},
        {"^T00 never times out", T + "00" + S + "never" + S, {{"", 600000}}, "", TavDialog::kGoesOn},
        {"^L03 tries the wait three times",
         L + "03x" + T + "01" + S + "never" + S,
         {{"", 10000}},
         "xxx",
         TavDialog::kTimedOut},
        {"a case that comes after the script's 60 seconds times out",
         T + "00" + S + "a" + S + "b",
         {{"", 61000}, {"a"}},
         "",
         TavDialog::kTimedOut},
        {"a case within the 60 seconds goes on",
         T + "00" + S + "a" + S + "b",
         {{"", 59000}, {"a"}},
         "b",
         TavDialog::kEnded},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDialog dialog(c.script);
        // Scripts without a wait or pause run to their end or error in this call, which is why
        // their cases list no steps.
        int result = dialog.feed(0);
        for (const Step &step : c.steps)
            result = step.text.empty() ? dialog.tick(step.tick) : dialog.feed(step.text);
        EXPECT_EQ(dialog.sent, c.sent);
        EXPECT_EQ(result, c.result);
    }
}

// The questions come to the session as results and the answers are sent
// where the script asks for them.
TEST(TavDialog, UserNameAndPasswordAreAskedAndSent)
{
    FakeDialog dialog(U + "^M" + S + "word:" + S + P + "^M");
    dialog.userName = "zeltest";
    dialog.password = "secret";
    dialog.feed(0);
    // The return value of feed(0) no longer shows the question, because feed() has answered it
    // already; the first entry in results does.
    EXPECT_EQ(dialog.results.front(), TavDialog::kWantsUserName);
    EXPECT_EQ(dialog.sent, "zeltest\r");
    // The wait is for "word:", so it is met by the tail of "Password:". The last colon brings the
    // password question, its answer and the end of the script in one feed.
    EXPECT_EQ(dialog.feed("Password:"), TavDialog::kEnded);
    EXPECT_NE(std::find(dialog.results.begin(), dialog.results.end(), TavDialog::kWantsPassword), dialog.results.end());
    EXPECT_EQ(dialog.sent, "zeltest\rsecret\r");
    // An answer nobody asked for changes nothing.
    FakeDialog waiting(S + "x" + S);
    waiting.feed(0);
    EXPECT_EQ(waiting.setUserNameAnswer("u"), TavDialog::kGoesOn);
    EXPECT_EQ(waiting.state(), TavDialog::kWaiting);
}

// The time-out call is asked for while a wait or pause runs and cancelled
// when the script asks a question or ends.
TEST(TavDialog, TimeoutCallsFollowTheScript)
{
    FakeDialog dialog(S + "x" + S + U + S + "y" + S);
    dialog.feed(0);
    EXPECT_TRUE(dialog.armed);
    // From 1000 the calls fall at 2000, 3000 and 4000, and the clock stops at 4500 with the next
    // one still pending.
    dialog.tick(3500);
    EXPECT_EQ(dialog.calls, 3);  // one a second, each asking for the next
    EXPECT_TRUE(dialog.armed);
    dialog.userName = "";
    // The question cancels the call; the next wait asks again.
    dialog.feed("x");
    EXPECT_TRUE(dialog.armed);
    FakeDialog ending("a");
    ending.feed(0);
    EXPECT_FALSE(ending.armed);
}

// A host that floods during a pause grows nothing past the bounds, and the
// stash keeps the newest characters in order.
TEST(TavDialog, StashAndMatchBufferStayBounded)
{
    FakeDialog dialog(W + S + "tail" + S + "ok");
    dialog.feed(0);
    std::string flood(200000, '.');
    // No tick comes in between, so the pause lasts through the whole flood and the characters go
    // to the stash.
    dialog.feed(flood);
    EXPECT_EQ(dialog.stashCount(), TavDialog::kStashLimit);
    dialog.feed("tail");
    // An unchanged count means that four older dots made room for "tail".
    EXPECT_EQ(dialog.stashCount(), TavDialog::kStashLimit);
    // Two calls are needed: one ends the pause, the next lets the wait examine the stash. It can
    // match only if "tail" survived whole at the newest end.
    EXPECT_EQ(dialog.tick(2000), TavDialog::kEnded);
    EXPECT_EQ(dialog.sent, "ok");
    EXPECT_EQ(dialog.stashCount(), 0u);
}

// 200 KB of random host bytes, cut at random points, against scripts with
// long case texts: the matcher never holds more than the longest case.
TEST(TavDialog, RandomHostTextAgainstLongCases)
{
    // The fixed seed repeats the same host text, cuts and ticks on every run, so a failure can be
    // reproduced.
    std::mt19937 random(20261213);
    const std::string longCase(3000, 'q');
    // The three cases are 3000, 501 and 2 characters long, which makes longCase the bound checked
    // below. ^T00 keeps the waits from timing out while the text comes in.
    const std::string script = T + "00" + L + "00" + S + longCase + "|" + S + std::string(500, 'r') + "x|" + S +
        "\\x24^M" + S + W + "again" + S + "zz" + S;
    FakeDialog dialog(script);
    dialog.feed(0);
    std::string host;
    for (int i = 0; i < 200000; ++i) {
        int pick = random() % 8;
        // Half of the picks give a random byte, an eighth each 'q' and 'r', and a quarter '$'.
        // Partial matches of all three cases thus begin often and are mostly broken off by the
        // next byte.
        host += pick < 4 ? static_cast<char>(random() % 256) : pick == 4 ? 'q' : pick == 5 ? 'r' : '$';
    }
    size_t at = 0;
    while (at < host.size()) {
        // Between 1 and 4096 bytes; substr shortens the last piece. Run still gets single
        // characters, so the cuts decide where the clock may advance and where the bounds are
        // checked.
        size_t piece = 1 + random() % 4096;
        dialog.feed(host.substr(at, piece));
        if (random() % 3 == 0)
            dialog.tick(random() % 1500);
        at += piece;
        EXPECT_LE(dialog.matchBufferSize(), longCase.size());
        EXPECT_LE(dialog.stashCount(), TavDialog::kStashLimit);
    }
}

}  // namespace
