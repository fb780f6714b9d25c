// Keys to the host: what a key typed into a session sends, captured by a peer
// on 127.0.0.1 that logs every byte it receives; the block-mode routes with
// recording engines; read-input mode, the mirror link and local echo.
// Before Qt, whose "slots" keyword would otherwise rename a member of the keymap.
#include "src/lib/tcs/tcs_keymap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ibm/te3270.h"
#include "net/telnet_connection.h"
#include "net/tests/telnet_test_support.h"
#include "session/app_core.h"
#include "session/app_connect.h"
#include "session/app_engine.h"
#include "session/app_keys.h"
#include "session/app_neutral_calls.h"
#include "session/app_settings.h"
#include "session/platform_paths.h"
#include "session/tav_keymap.h"
#include "session/terminal_services.h"
#include "session/tests/session_test_support.h"
#include "src/lib/pgl/pgl_qt.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/file_utils.h"
#include "support/tav_dict.h"
#include "terminal/cell_text.h"
#include "terminal/te.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "support/tests/command_output.h"

namespace {

using sessiontest::SessionTest;

// Key values of keys the view hands over.
constexpr uint32_t kKeyUp = 0xF700;
constexpr uint32_t kKeyF1 = 0xF704;
constexpr uint32_t kTerminalKey = 0xF000;  // + TCS key code
constexpr uint32_t kBackspace = kTerminalKey + 319;
// Follows every key of a case, so the bytes of each key are told apart and a
// key that sends nothing still ends its case.
constexpr uint32_t kSentinel = '~';
const char kCodePage437[] = "STD 437 MS-DOS Latin US";

std::string hexOf(const std::string &bytes)
{
    return telnettest::hex(bytes);
}

// The peer: byte_peer.py on a free port of 127.0.0.1, logging to a file.
class LoggingPeer {
public:
    explicit LoggingPeer(std::vector<std::string> options = {})
    {
        std::vector<std::string> argv = {"python3", std::string(ZEL_SOURCE_DIR) + "/net/tests/data/byte_peer.py",
                                         "--log", m_folder.file("received")};
        argv.insert(argv.end(), options.begin(), options.end());
        m_process.reset(new telnettest::PeerProcess(argv));
        m_port = m_process->readPort();
    }
    int port() const { return m_port; }
    // Lets a peer started with --hold begin to read.
    void go() { m_process->say("go"); }
    std::string received() const { return telnettest::readFile(m_folder.file("received")); }
    // Waits until the log holds `text`.
    std::string waitForText(const std::string &text, int timeoutMs = 10000) const
    {
        int64_t deadline = tavClockMono() + timeoutMs;
        std::string log = received();
        while (log.find(text) == std::string::npos && tavClockMono() < deadline) {
            dodelay(2);
            log = received();
        }
        return log;
    }
    // Waits until the log holds at least `size` bytes.
    std::string waitFor(size_t size, int timeoutMs = 10000) const
    {
        int64_t deadline = tavClockMono() + timeoutMs;
        std::string text = received();
        while (text.size() < size && tavClockMono() < deadline) {
            dodelay(2);
            text = received();
        }
        return text;
    }
    // After the connection ended: everything it received.
    std::string finish()
    {
        std::string done = m_process->readLine(60000);
        EXPECT_EQ(done.compare(0, 5, "DONE "), 0) << done;
        EXPECT_EQ(m_process->wait(), 0);
        return received();
    }

private:
    telnettest::TempFolder m_folder;
    std::unique_ptr<telnettest::PeerProcess> m_process;
    int m_port = 0;
};

// Events raised while a test runs.
struct RaisedEvent {
    std::string name;
    std::string json;
};
std::vector<RaisedEvent> g_events;

class KeysTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        g_events.clear();
    }
    // Every session of these tests records the events it raises.
    app_s *session(int emulate = 12, const std::vector<std::pair<const char *, std::string>> &settings = {})
    {
        app_s *app = SessionTest::session(emulate, settings);
        app_set_event_observer(
            app,
            [](void *, app_s *, const char *name, const TavJSValue &value) {
                g_events.push_back({name, value.jsonString()});
            },
            nullptr);
        return app;
    }
    void TearDown() override
    {
        for (auto &entry : m_connections) {
            entry.first->connection = nullptr;
            delete entry.second;
        }
        SessionTest::TearDown();
    }

    // "MBMode", "bsdel" and "mode" (local echo) applied to the session's
    // terminal, and "cptrxin" when given.
    static void keySettings(app_s *app, int mbmode, int bsdel = 0, int localEcho = 0, const char *codePage = nullptr)
    {
        app->dict->setIntForKey("MBMode", mbmode);
        app->dict->setIntForKey("bsdel", bsdel);
        app->dict->setIntForKey("mode", localEcho);
        if (codePage)
            app->dict->setStringForKey("cptrxin", codePage);
        app_set_te_safe_values(app, app->dict);
        ASSERT_EQ(app_te(app)->mbmode, mbmode);
        ASSERT_EQ(app_te(app)->bsdel, bsdel);
        ASSERT_EQ(app_te(app)->localecho, localEcho);
    }
    // Connects the session to the peer with a real Telnet connection.
    TavTelnetConnection *connect(app_s *app, LoggingPeer &peer)
    {
        auto *connection = new TavTelnetConnection();
        connection->setDialogs(m_dialogs.table());
        m_dicts.emplace_back(new TavDict());
        int fd = telnettest::connectLoopback(*connection, *m_dicts.back(), peer.port());
        EXPECT_GT(fd, 0);
        app->connection = connection;
        app->fd = fd;
        // As if the connect had reported the size: the peer's log then holds
        // only what keys send, also when settings are applied later.
        app->reported_rows = app->rows;
        app->reported_cols = app->cols;
        m_connections.emplace_back(app, connection);
        return connection;
    }
    // A VT220 session with the key settings, connected to the peer; null
    // (with the failure reported) when any step fails.
    app_s *connectedVt220(LoggingPeer &peer, int mbmode, int bsdel = 0, int localEcho = 0,
                          const char *codePage = nullptr)
    {
        EXPECT_GT(peer.port(), 0);
        app_s *app = peer.port() > 0 ? session(12) : nullptr;
        if (!app)
            return nullptr;
        keySettings(app, mbmode, bsdel, localEcho, codePage);
        if (testing::Test::HasFatalFailure())
            return nullptr;
        connect(app, peer);
        return app;
    }
    telnettest::RecordedDialogs m_dialogs;
    std::vector<std::unique_ptr<TavDict>> m_dicts;
    std::vector<std::pair<app_s *, TavTelnetConnection *>> m_connections;
};

// What one key sends: the bytes the peer logged for it.
std::string bytesOfKey(app_s *app, LoggingPeer &peer, uint32_t key)
{
    size_t before = peer.received().size();
    app_onkey(app, key);
    app_onkey(app, kSentinel);
    std::string log = peer.waitFor(before + 1);
    int64_t deadline = tavClockMono() + 10000;
    while ((log.size() <= before || log.back() != static_cast<char>(kSentinel)) && tavClockMono() < deadline) {
        dodelay(2);
        log = peer.received();
    }
    if (log.size() <= before || log.back() != static_cast<char>(kSentinel))
        return "(no sentinel)";
    return log.substr(before, log.size() - before - 1);
}

// The terminfo string of a capability, its \E read as ESC.
std::string terminfoString(const char *capability)
{
    std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/terminal/tests/data/vtx/terminfo-vt220.txt");
    std::string line;
    std::string prefix = std::string(capability) + "=";
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0)
            continue;
        std::string value = line.substr(start + prefix.size());
        if (!value.empty() && value.back() == ',')
            value.pop_back();
        std::string out;
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'E') {
                out += '\033';
                ++i;
            } else {
                out += value[i];
            }
        }
        return out;
    }
    return std::string();
}

// The bytes iconv gives for UTF-8 text in another encoding.
std::string iconvBytes(const std::string &utf8, const char *encoding)
{
    telnettest::TempFolder folder;
    std::string input = folder.file("in");
    std::ofstream(input, std::ios::binary) << utf8;
    std::string command = std::string("iconv -f UTF-8 -t ") + encoding + " '" + input + "'";
    return testsupport::commandOutput(command);
}

struct KeyCase {
    const char *what;
    uint32_t key;
    std::string bytes;
};

void expectKeys(app_s *app, LoggingPeer &peer, const std::vector<KeyCase> &cases)
{
    for (const KeyCase &c : cases)
        EXPECT_EQ(hexOf(bytesOfKey(app, peer, c.key)), hexOf(c.bytes)) << c.what;
}

// A VT220 session sending UTF-8 ("MBMode" 1).
TEST_F(KeysTest, KeysOfAVt220SessionInUtf8)
{
    LoggingPeer peer;
    app_s *app = connectedVt220(peer, 1);
    ASSERT_NE(app, nullptr);
    std::string f1 = terminfoString("kf1");
    ASSERT_FALSE(f1.empty());
    expectKeys(app, peer,
               {
                   {"a", 'a', "a"},
                   {"e acute", 0xE9, "\xC3\xA9"},
                   {"emoji", 0x1F600, "\xF0\x9F\x98\x80"},
                   // Beyond 16 bits a key is a character, never the F1 key.
                   {"U+1F704", 0x1F704, "\xF0\x9F\x9C\x84"},
                   {"snowman", 0x2603, "\xE2\x98\x83"},
                   {"Ctrl+C", 3, "\x03"},
                   {"Return", '\r', "\r"},
                   {"Up", kKeyUp, "\033[A"},
                   {"Up as its TCS key", kTerminalKey + 276, "\033[A"},
                   {"F1", kKeyF1, f1},
                   {"Backspace, bsdel 0", kBackspace, "\b"},
                   // A terminal key this terminal has no string for.
                   {"key without a string", kTerminalKey + 400, ""},
               });
    keySettings(app, 1, 1);
    expectKeys(app, peer, {{"Backspace, bsdel 1", kBackspace, "\x7f"}});
}

// "MBMode" 0 with the host output code page 437.
TEST_F(KeysTest, KeysOfASessionInCodePage437)
{
    LoggingPeer peer;
    app_s *app = connectedVt220(peer, 0, 0, 0, kCodePage437);
    ASSERT_NE(app, nullptr);
    expectKeys(app, peer,
               {
                   {"a", 'a', "a"},
                   {"e acute", 0xE9, "\x82"},
                   {"Ctrl+C", 3, "\x03"},
                   // Characters the code page lacks are not sent as the low
                   // byte of their value (03, Ctrl+C, for U+2603).
                   {"snowman", 0x2603, ""},
                   {"emoji", 0x1F600, ""},
                   // 7-bit controls: the host has not asked for 8-bit ones.
                   {"Up", kKeyUp, "\033[A"},
               });
}

// "MBMode" 2: GB2312, the bytes iconv gives.
TEST_F(KeysTest, KeysOfASessionInGb2312)
{
    LoggingPeer peer;
    app_s *app = connectedVt220(peer, 2);
    ASSERT_NE(app, nullptr);
    std::string zhong = iconvBytes("\xE4\xB8\xAD", "GB2312");
    ASSERT_EQ(zhong.size(), 2u) << hexOf(zhong);
    expectKeys(app, peer,
               {
                   {"zhong", 0x4E2D, zhong},
                   {"a", 'a', "a"},
                   {"e acute keeps its byte", 0xE9, "\xE9"},
                   {"snowman, not in GB2312", 0x2603, ""},
                   {"emoji", 0x1F600, ""},
               });
}

TEST_F(KeysTest, TextEntersAsKeys)
{
    LoggingPeer peer;
    app_s *app = connectedVt220(peer, 1);
    ASSERT_NE(app, nullptr);
    // An unknown key name sends nothing.
    app_send_tcs_string(app, "<F1>a<ENTER><NO-SUCH-KEY>");
    app_send_utf8(app, "h\xC3\xA9\xF0\x9F\x98\x80");
    std::string want = terminfoString("kf1") + "a\r" + "h\xC3\xA9\xF0\x9F\x98\x80";
    EXPECT_EQ(hexOf(peer.waitFor(want.size())), hexOf(want));

    EXPECT_EQ(hexOf(app_translate_string_to_utf8("a<ESC>")), hexOf("a\033"));
    // A key travels as its private-use value.
    EXPECT_EQ(hexOf(app_translate_string_to_utf8("<F1>")), hexOf("\xEF\x84\x80"));
    EXPECT_EQ(app_translate_string_to_utf8(nullptr), "");
    // Nothing to send and nowhere to send it: no effect.
    app_send_utf8(nullptr, "x");
    app_send_utf8(app, nullptr);
    app_send_tcs_string(nullptr, "x");
}

// Typing or pasting into a host that does not read yet loses nothing: the
// bytes wait in the connection's queue.
TEST_F(KeysTest, PasteIntoABusyHostLosesNothing)
{
    // The host reads nothing until the bytes are queued (a fixed pause raced
    // the writes on a loaded machine).
    LoggingPeer peer({"--hold", "--rcvbuf", "4096"});
    ASSERT_GT(peer.port(), 0);
    app_s *app = session(12);
    ASSERT_NE(app, nullptr);
    keySettings(app, 1);
    TavTelnetConnection *connection = connect(app, peer);
    std::string text;
    for (int line = 0; text.size() < 100000; ++line)
        text += "line " + std::to_string(line) + " \xC3\xA9t\xC3\xA9 of a paste\r";
    // More than the socket takes while the host does not read, through the
    // session's output, then typed text behind it.
    std::string block(3u << 20, 'x');
    for (size_t at = 0; at < block.size(); at += 4096)
        app_bcomout(app, block.data() + at, 4096);
    EXPECT_GT(connection->QueuedOutput(), 0u);
    app_send_utf8(app, text.c_str());
    text = block + text;
    peer.go();
    int64_t deadline = tavClockMono() + 60000;
    while (connection->QueuedOutput() > 0 && tavClockMono() < deadline) {
        connection->KeepAliveCheck();
        dodelay(5);
    }
    EXPECT_EQ(connection->QueuedOutput(), 0u);
    std::string got = peer.waitFor(text.size(), 30000);
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text);
}

// The Telnet command byte 255 is doubled in data and left alone in raw
// output; every send forgets the time of the last host data.
TEST_F(KeysTest, OutputDoublesTheTelnetCommandByteUnlessRaw)
{
    LoggingPeer peer;
    ASSERT_GT(peer.port(), 0);
    app_s *app = session(12);
    ASSERT_NE(app, nullptr);
    connect(app, peer);
    const unsigned char command = 0xFF;
    struct Case {
        const char *what;
        void (*send)(app_s *app, const unsigned char *byte);
        std::string wire;
    } cases[] = {
        {"app_comout", [](app_s *a, const unsigned char *b) { app_comout(a, *b); }, "\xff\xff"},
        {"app_bcomout", [](app_s *a, const unsigned char *b) { app_bcomout(a, b, 1); }, "\xff\xff"},
        {"_app_bcomout", [](app_s *a, const unsigned char *b) { _app_bcomout(a, b, 1); }, "\xff\xff"},
        {"app_bcomout_raw", [](app_s *a, const unsigned char *b) { app_bcomout_raw(a, b, 1); }, "\xff"},
    };
    for (const Case &c : cases) {
        size_t before = peer.received().size();
        app->last_host_data = 1234;
        c.send(app, &command);
        app_comout(app, kSentinel);
        std::string got = peer.waitFor(before + c.wire.size() + 1);
        EXPECT_EQ(hexOf(got.substr(before)), hexOf(c.wire + "~")) << c.what;
        EXPECT_EQ(app->last_host_data, 0) << c.what;
    }
    // Code page 437 puts no-break space at 255: a typed one goes out doubled.
    keySettings(app, 0, 0, 0, kCodePage437);
    EXPECT_EQ(hexOf(bytesOfKey(app, peer, 0xA0)), "ff ff");
}

TEST_F(KeysTest, ReadInputCollectsUntilReturnAndSendsNothing)
{
    LoggingPeer peer;
    app_s *app = connectedVt220(peer, 1);
    ASSERT_NE(app, nullptr);
    app->read_input = true;
    // Only what the keys raise counts: the session's first layout has raised
    // its size already.
    g_events.clear();
    for (uint32_t key : {uint32_t('a'), uint32_t('b'), uint32_t(0xE9), uint32_t(kKeyF1)})
        app_onkey(app, key);
    EXPECT_TRUE(g_events.empty());
    app_onkey(app, '\r');
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].name, "readInput");
    TavJSValue value;
    ASSERT_TRUE(value.loadString(g_events[0].json));
    EXPECT_STREQ(value.getWithPath("readInput.matchedString").stringValue(), "ab\xC3\xA9\xEF\x9C\x84");
    EXPECT_FALSE(app->read_input);
    EXPECT_EQ(app->read_input_text, "");
    // The mode has ended: keys reach the host again, and nothing before them.
    EXPECT_EQ(hexOf(bytesOfKey(app, peer, 'z')), hexOf("z"));
    EXPECT_EQ(peer.received(), "z~");

    // A line feed ends the mode too.
    app->read_input = true;
    app_onkey(app, 'q');
    app_onkey(app, '\n');
    ASSERT_EQ(g_events.size(), 2u);
    ASSERT_TRUE(value.loadString(g_events[1].json));
    EXPECT_STREQ(value.getWithPath("readInput.matchedString").stringValue(), "q");
}

TEST_F(KeysTest, AKeyTypedIntoAMirrorReachesTheOwnersHost)
{
    LoggingPeer peer;
    ASSERT_GT(peer.port(), 0);
    app_s *owner = session(12);
    app_s *mirror = session(12);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(mirror, nullptr);
    keySettings(owner, 1);
    keySettings(mirror, 0);
    mirror->owner = owner;
    owner->mirror = mirror;
    connect(owner, peer);
    // The owner's encoding applies: UTF-8, not the mirror's code page.
    EXPECT_EQ(hexOf(bytesOfKey(mirror, peer, 0xE9)), hexOf("\xC3\xA9"));
    EXPECT_EQ(hexOf(bytesOfKey(mirror, peer, kKeyUp)), hexOf("\033[A"));

    // Once the owner's close was asked for, keys go nowhere.
    owner->closing = true;
    app_onkey(mirror, 'q');
    app_onkey(owner, 'q');
    owner->closing = false;
    EXPECT_EQ(hexOf(bytesOfKey(mirror, peer, 'z')), hexOf("z"));
    EXPECT_EQ(peer.received().find('q'), std::string::npos);
}

// With "mode" 1 the session shows what it sends as the host would echo it,
// once; the terminal's replies are not shown.
TEST_F(KeysTest, LocalEchoShowsEachSentByteOnce)
{
    LoggingPeer peer;
    app_s *app = connectedVt220(peer, 1, 0, 1);
    ASSERT_NE(app, nullptr);
    for (unsigned char byte : std::string("\033[H\033[2J"))
        ttyout(app_te(app), byte);

    app_onkey(app, 'h');
    app_onkey(app, 'i');
    EXPECT_EQ(rowText(app_te(app), 0), "hi");
    // Pasted text too, decoded by the terminal as the host's UTF-8 would be.
    app_send_utf8(app, " \xC3\xA9");
    EXPECT_EQ(rowText(app_te(app), 0), "hi \xC3\xA9");
    // A key string of the terminal's own echoes once.
    skey(app_te(app), "!!");
    EXPECT_EQ(rowText(app_te(app), 0), "hi \xC3\xA9!!");
    // A reply to the host's request (primary device attributes) goes out and
    // is not shown.
    for (unsigned char byte : std::string("\033[c"))
        ttyout(app_te(app), byte);
    EXPECT_EQ(rowText(app_te(app), 0), "hi \xC3\xA9!!");
    const std::string typed = "hi \xC3\xA9!!";
    std::string got = peer.waitForText("?62;");
    EXPECT_EQ(got.compare(0, typed.size(), typed), 0) << hexOf(got);
    EXPECT_NE(got.find("?62;"), std::string::npos) << hexOf(got);

    // Without local echo nothing shows.
    keySettings(app, 1, 0, 0);
    for (unsigned char byte : std::string("\033[H\033[2J"))
        ttyout(app_te(app), byte);
    app_onkey(app, 'x');
    EXPECT_EQ(rowText(app_te(app), 0), "");
}

// The key-code keymap ("keyboard.dat") sends its string for a key before the
// emulation is asked, in the session's encoding.
TEST_F(KeysTest, TheKeyCodeKeymapSendsItsStringInTheSessionsEncoding)
{
    LoggingPeer peer;
    ASSERT_GT(peer.port(), 0);
    app_s *app = session(12);
    ASSERT_NE(app, nullptr);
    app->key_keymap = TCSAllocateKeymap();
    ASSERT_NE(app->key_keymap, nullptr);
    ASSERT_EQ(TCSMapKey(app->key_keymap, 512 + 'a', "<ESC>x<F1>\xC3\xA9"), 0);
    keySettings(app, 1);
    connect(app, peer);
    expectKeys(app, peer,
               {
                   {"mapped key, UTF-8", 'a', "\033x\033OP\xC3\xA9"},
                   {"unmapped key", 'b', "b"},
               });
    keySettings(app, 0, 0, 0, kCodePage437);
    expectKeys(app, peer, {{"mapped key, code page 437", 'a', "\033x\033OP\x82"}});
}

// With the restricted-key switch on, TAB, ESC and the platform's function
// keys are dropped; other keys go on.
TEST_F(KeysTest, RestrictedKeysAreDroppedOnlyWhenTheSwitchIsOn)
{
    LoggingPeer peer;
    app_s *app = connectedVt220(peer, 1);
    ASSERT_NE(app, nullptr);
    struct Switch {
        unsigned char on;
        std::vector<KeyCase> cases;
    } switches[] = {
        {1,
         {{"TAB", 9, ""},
          {"ESC", 27, ""},
          {"F1 of the platform", kKeyF1, ""},
          {"a", 'a', "a"},
          {"F1 as its TCS key", kTerminalKey + 256, "\033OP"}}},
        {0, {{"TAB", 9, "\t"}, {"ESC", 27, "\033"}, {"F1 of the platform", kKeyF1, "\033OP"}}},
    };
    unsigned char saved = g_TavFeatureList[33];
    for (const Switch &s : switches) {
        g_TavFeatureList[33] = s.on;
        expectKeys(app, peer, s.cases);
    }
    g_TavFeatureList[33] = saved;
}

// A key ends a print that stops at the next key.
TEST_F(KeysTest, AKeyEndsAPrintThatStopsAtTheNextKey)
{
    app_s *app = session(12);
    ASSERT_NE(app, nullptr);
    keySettings(app, 1);
    for (int stopAtKey : {1, 0}) {
        prchannel &channel = app_te(app)->prch[0];
        app_te(app)->prcur = 0;
        channel.type = 2;
        channel.state = 4;
        channel.stopmode = stopAtKey;
        app_onkey(app, 'a');
        EXPECT_EQ(channel.state, stopAtKey ? 1 : 4) << stopAtKey;
        channel.state = 0;
        channel.type = 0;
    }
}

// Block-mode keys reach their engine as these codes.
struct BlockCode {
    const char *what;
    uint32_t key;
    int code;  // -1: the key is dropped
};

TEST_F(KeysTest, BlockModeKeysReachTheirEngineAsTheirCodes)
{
    static std::vector<int> recorded3270, recorded5250;
    LoggingPeer peer;
    ASSERT_GT(peer.port(), 0);
    app_s *app = session(24);
    ASSERT_NE(app, nullptr);
    app->env.block_keys.key3270 = [](app_s *, int code) { recorded3270.push_back(code); };
    app->env.block_keys.key5250 = [](app_s *, int code) { recorded5250.push_back(code); };

    // Disconnected: nothing reaches either engine.
    recorded3270.clear();
    recorded5250.clear();
    app_onkey(app, kTerminalKey + 256);
    app_set_emulation(app, 22);
    app_onkey(app, '\r');
    EXPECT_TRUE(recorded3270.empty());
    EXPECT_TRUE(recorded5250.empty());

    connect(app, peer);
    const BlockCode cases3270[] = {
        {"terminal key 256", kTerminalKey + 256, 1120},
        {"terminal key 274", kTerminalKey + 274, 1138},
        {"F1 of the platform", kKeyF1, 1120},
        {"code 1205", kTerminalKey + 1205, 1141},
        {"block key 1120 as itself", 1120, 1120},
        {"block key 1178 as itself", 1178, 1178},
        {"a", 'a', 512 + 'a'},
        // ISO 8859-1 as itself: its TCS code (code page 437) reads as another character.
        {"i with circumflex", 0xEE, 0xEE},
        {"beyond 16 bits", 0x1F704, -1},
    };
    const BlockCode cases5250[] = {
        {"Return", '\r', 1169},
        {"Ctrl+T, the 3270 Reset key", 0x14, 1175},
        {"terminal key 256", kTerminalKey + 256, 1120},
        {"code 1207", kTerminalKey + 1207, 1143},
        {"a", 'a', 512 + 'a'},
        {"i with circumflex", 0xEE, 0xEE},
        {"beyond 16 bits", 0x1F704, -1},
    };
    struct Family {
        int emulate;
        const BlockCode *cases;
        size_t count;
        std::vector<int> *recorded;
    } families[] = {
        {24, cases3270, sizeof cases3270 / sizeof cases3270[0], &recorded3270},
        {22, cases5250, sizeof cases5250 / sizeof cases5250[0], &recorded5250},
    };
    for (const Family &family : families) {
        app_set_emulation(app, family.emulate);
        for (size_t i = 0; i < family.count; ++i) {
            const BlockCode &c = family.cases[i];
            recorded3270.clear();
            recorded5250.clear();
            app_onkey(app, c.key);
            if (c.code < 0) {
                EXPECT_TRUE(family.recorded->empty()) << c.what;
            } else {
                ASSERT_EQ(family.recorded->size(), 1u) << c.what;
                EXPECT_EQ((*family.recorded)[0], c.code) << c.what;
            }
            EXPECT_EQ(recorded3270.size() + recorded5250.size(), family.recorded->size()) << c.what;
        }
    }
}

// A key map binding a platform key to the 5250's Error Reset: the key is
// taken by the key map before the engine, and what it types reaches the
// engine as the Error Reset key.
TEST_F(KeysTest, AKeyMapBindingReachesThe5250EngineAsItsTerminalKey)
{
    static std::vector<int> recorded;
    LoggingPeer peer;
    ASSERT_GT(peer.port(), 0);
    app_s *app = session(22);
    ASSERT_NE(app, nullptr);
    app->env.block_keys.key5250 = [](app_s *, int code) { recorded.push_back(code); };
    connect(app, peer);
    telnettest::TempFolder folder;
    const std::string path = folder.file("keymap.json");
    std::ofstream(path) << R"({"<F11>": "<ERRORRESET>", "<F10>": "<FLDEX>"})";
    ASSERT_TRUE(app_load_keymap_file(app, path));
    const BlockCode cases[] = {
        {"F11 bound to Error Reset", kKeyF1 + 10, 1175},
        {"F10 bound to Field Exit", kKeyF1 + 9, 1161},
        {"F9 unbound is PF9", kKeyF1 + 8, 1128},
    };
    for (const BlockCode &c : cases) {
        recorded.clear();
        app_onkey(app, c.key);
        ASSERT_EQ(recorded.size(), 1u) << c.what;
        EXPECT_EQ(recorded[0], c.code) << c.what;
    }
}

// The 3270 engine's answer to a key leaves through the session's connection
// as a record ended by IAC EOR.
TEST_F(KeysTest, A3270KeyLeavesAsARecordThroughTheConnection)
{
    LoggingPeer peer;
    ASSERT_GT(peer.port(), 0);
    app_s *app = session(24);
    ASSERT_NE(app, nullptr);
    ASSERT_NE(app_block(app), nullptr);
    connect(app, peer);
    app_block(app)->In3270 = 1;
    app_onkey(app, kKeyF1);
    // PF1's attention identifier, the cursor's address (0), the record end.
    EXPECT_EQ(hexOf(peer.waitFor(5)), "f1 40 40 ff ef");
}

int g_beeps = 0;

// A character typed at a protected 3270 position, as the view hands it to a
// connected session: the alarm sounds once through the window layer's beep
// (the system bell), the field and the cursor stay and nothing reaches the
// host. The status line shows nothing for it: the 3270 operator indicators
// are the system lock, the wait and insert mode only.
TEST_F(KeysTest, AKeyAtAProtected3270PositionSoundsTheAlarm)
{
    LoggingPeer peer;
    ASSERT_GT(peer.port(), 0);
    app_s *app = session(24);
    ASSERT_NE(app, nullptr);
    te3270 *te = app_block(app);
    ASSERT_NE(te, nullptr);
    connect(app, peer);
    // The beeps are counted once the session stands (its window needs the
    // window layer's own toolkit).
    struct BeepCounter {
        pgl_toolkit toolkit{};
        BeepCounter()
        {
            g_beeps = 0;
            toolkit.beep = [] { ++g_beeps; };
            winsettoolkit(&toolkit);
        }
        ~BeepCounter() { pgl_qt_install(); }
    } beeps;
    te->In3270 = 1;
    te->HostBuffer[100] = 0xE0;  // a protected field from address 101
    te->CellFlags[100] |= 1;
    te->HostBuffer[120] = 0xC0;  // an unprotected one from 121
    te->CellFlags[120] |= 1;
    struct Case {
        int cursor;
        int beeps;
        int cursorAfter;
    } cases[] = {
        {105, 1, 105},  // protected: refused with the alarm
        {100, 1, 100},  // the attribute itself
        {121, 0, 122},  // unprotected: typed, no alarm
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cursor);
        g_beeps = 0;
        te->CursorAddress = c.cursor;
        const uint8_t before = te->HostBuffer[c.cursor];
        app_onkey(app, 'x');
        EXPECT_EQ(g_beeps, c.beeps);
        EXPECT_EQ(te->CursorAddress, c.cursorAfter);
        if (c.beeps)
            EXPECT_EQ(te->HostBuffer[c.cursor], before);
        EXPECT_EQ(te->KeyboardLocked, 0);
    }
    EXPECT_EQ(peer.received(), "") << "no key reached the host";
}

TEST_F(KeysTest, AStringFitsAtThe3270CursorOnlyInUnprotectedRoom)
{
    app_s *app = session(24);
    ASSERT_NE(app, nullptr);
    te3270 *te = app_block(app);
    ASSERT_NE(te, nullptr);
    ASSERT_GT(te->BufferSize, 200);
    auto field = [te](int address, uint8_t attribute) {
        te->HostBuffer[address] = attribute;
        te->CellFlags[address] |= 1;
    };
    field(100, 0xC0);                  // unprotected, 9 positions
    field(110, 0xE0);                  // protected
    field(te->BufferSize - 10, 0xC0);  // unprotected up to the end
    struct Case {
        int cursor;
        const char *text;
        bool fits;
    } cases[] = {
        {101, "123456789", true},
        {101, "1234567890", false},  // runs into the next attribute
        {101, "12\r\n\t34", true},   // line ends and tabs take no position
        {111, "x", false},           // a protected field
        {110, "x", false},           // the attribute itself
        {te->BufferSize - 2, "ab", true},
        {te->BufferSize - 2, "abc", false},  // past the end of the buffer
    };
    app->prevent_overrun = false;
    te->CursorAddress = 111;
    EXPECT_TRUE(app_will_string_fit(app, "x"));
    app->prevent_overrun = true;
    for (const Case &c : cases) {
        te->CursorAddress = c.cursor;
        EXPECT_EQ(app_will_string_fit(app, c.text), c.fits) << c.cursor << " " << c.text;
    }
    // Only a 3270 session is checked.
    app_set_emulation(app, 12);
    te->CursorAddress = 111;
    EXPECT_TRUE(app_will_string_fit(app, "x"));
    EXPECT_TRUE(app_will_string_fit(nullptr, "x"));
}

TEST_F(KeysTest, ScreenHashOfTheActiveBlockModeScreen)
{
    EXPECT_EQ(app_get_screenhash(nullptr), "");
    app_s *app = session(12);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app_get_screenhash(app), "");
    for (int emulate : {24, 22}) {
        app_set_emulation(app, emulate);
        EXPECT_EQ(app_get_screenhash(app).size(), 32u) << emulate;
    }
    EXPECT_EQ(app_dialog_start(nullptr, "x"), 2);
}

}  // namespace
