// Applying a settings dictionary to a session: what each key does to the
// terminals, what a value the terminal cannot use leaves, and what changes
// while the session is connected.
// Before Qt, whose "slots" keyword would otherwise rename a member of the keymap.
#include "src/lib/tcs/tcs_keymap.h"

#include <QDir>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ibm/te3270.h"
#include "ibm/tn5250_ctrl.h"
#include "net/tav_connection.h"
#include "net/tests/telnet_test_support.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_settings.h"
#include "session/platform_paths.h"
#include "session/settings_vocabulary.h"
#include "session/tests/session_test_support.h"
#include "support/key_names.h"
#include "support/tav_dict.h"
#include "terminal/te.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"

namespace {

using sessiontest::readFile;
using sessiontest::SessionTest;
using sessiontest::TraceCapture;

using Entries = std::vector<std::pair<std::string, std::string>>;

// Makes a new dictionary on each call, so two applies never share one object even when they use
// the same entries. A key left out of the entries is missing from the dictionary, which the tests
// keep apart from a key whose text is empty.
TavDict *dictWith(const Entries &entries)
{
    auto *dict = new TavDict();
    for (const auto &e : entries)
        dict->setStringForKey(e.first, e.second);
    return dict;
}

// A connection that is up: one end of a socket pair stands for the host, and
// every size the session asks for is recorded.
class SocketPairConnection : public TavConnection {
public:
    // When the pair cannot be made, both entries of m_pair stay -1 and m_fd is not set here. On
    // success the session's side is m_pair[0]; m_pair[1] is held open only so that the session's
    // end has a peer.
    SocketPairConnection()
    {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, m_pair) == 0)
            m_fd = m_pair[0];
    }
    // Both ends are closed through m_pair. m_fd is only a copy of m_pair[0], so closing it here as
    // well would close the same descriptor twice.
    ~SocketPairConnection() override
    {
        for (int fd : m_pair)
            if (fd >= 0)
                close(fd);
    }
    int MakeConnection() override { return m_fd; }
    // Rows come first in each recorded pair, so a 30 by 100 screen is compared as {30, 100}.
    void ChangePtySize(int rows, int cols) override { sizes.emplace_back(rows, cols); }
    // A failed or short write is dropped without a report. What is written stays in the socket's
    // buffer, since nothing here reads the other end.
    void Comout(const unsigned char *data, unsigned long length) override
    {
        if (write(m_fd, data, length) < 0)
            return;
    }
    // MSG_DONTWAIT keeps a read from blocking the test. No data, an error and a closed peer all
    // come back as 0, so a caller cannot tell them apart.
    long Read(unsigned char *buffer, unsigned long size) override
    {
        long n = recv(m_fd, buffer, size, MSG_DONTWAIT);
        return n > 0 ? n : 0;
    }
    // Only the flag changes: the object stays in place as the session's connection and its
    // descriptors stay open until the destructor. The tests can so switch one session from
    // connected to disconnected between two applies.
    void Disconnect() override { m_up = false; }
    bool IsConnected() override { return m_up && m_fd > 0; }

    std::vector<std::pair<int, int>> sizes;

private:
    // -1 marks an end that was never opened; the destructor skips it.
    int m_pair[2] = {-1, -1};
    bool m_up = true;
};

// Each test makes a session from a list of entries, then applies other lists to it and reads the
// session's and the terminal's fields directly.
class AppApplySettingsTest : public SessionTest {
protected:
    app_s *session(const Entries &entries)
    {
        app_s *app = app_create(nullptr, dictWith(entries), 0, 0);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // works only in functions that return void. A null session is reported here and still
        // handed to the caller.
        EXPECT_NE(app, nullptr);
        return app;
    }
    // Applies a copy, as the settings editor hands the session a new one.
    void apply(app_s *app, const Entries &entries) { app_set_te_using_dictionary(app, dictWith(entries)); }
};

// The count includes "." and "..", and the descriptor opendir itself holds while it reads. That
// surplus is the same on every call, so only differences between two counts mean something.
// Without /proc the result is 0.
int openDescriptors()
{
    int count = 0;
    DIR *dir = opendir("/proc/self/fd");
    while (dir && readdir(dir))
        ++count;
    if (dir)
        closedir(dir);
    return count;
}

// The stored "emulate" number is an index of its own and not the terminal's emulation id: 12 gives
// id 3, 16 gives 31 and 0 gives 17. Sizes above the limits are cut to TE_MAXROWS and TE_MAXCOLS,
// unlike zero or negative sizes, which the next test shows being refused.
TEST_F(AppApplySettingsTest, EmulationAndSizeChooseTheTerminal)
{
    const struct {
        const char *name;
        Entries entries;
        int family;
        int emulation;  // the character terminal's emulation id, family 0
        int rows, cols;
    } cases[] = {
        {"VT220 of 30 by 100", {{"emulate", "12"}, {"lines", "30"}, {"col", "100"}}, APP_FAMILY_CHARACTER, 3, 30, 100},
        {"VT420", {{"emulate", "16"}, {"lines", "24"}, {"col", "80"}}, APP_FAMILY_CHARACTER, 31, 24, 80},
        {"ADM1 for 0", {{"emulate", "0"}, {"lines", "24"}, {"col", "80"}}, APP_FAMILY_CHARACTER, 17, 24, 80},
        {"MAC, the last", {{"emulate", "30"}, {"lines", "24"}, {"col", "80"}}, APP_FAMILY_CHARACTER, 35, 24, 80},
        {"rows past the limit",
         {{"emulate", "12"}, {"lines", "100000"}, {"col", "132"}},
         APP_FAMILY_CHARACTER,
         3,
         TE_MAXROWS,
         132},
        {"columns past the limit",
         {{"emulate", "12"}, {"lines", "24"}, {"col", "9999"}},
         APP_FAMILY_CHARACTER,
         3,
         24,
         TE_MAXCOLS},
        {"3270", {{"emulate", "24"}}, APP_FAMILY_3270, 0, 0, 0},
        {"3270, the last index", {{"emulate", "27"}}, APP_FAMILY_3270, 0, 0, 0},
        {"5250", {{"emulate", "23"}}, APP_FAMILY_5250, 0, 0, 0},
    };
    for (const auto &c : cases) {
        // A session per case, so no value of an earlier case can make a later one pass.
        app_s *app = session(c.entries);
        ASSERT_EQ(app->family, c.family) << c.name;
        // A block-mode session is checked for its family and block_mode only. The zeros in its row
        // for emulation, rows and columns are never compared.
        if (c.family != APP_FAMILY_CHARACTER) {
            EXPECT_TRUE(app->block_mode) << c.name;
            continue;
        }
        EXPECT_EQ(app_te(app)->emulation, c.emulation) << c.name;
        EXPECT_EQ(app_te(app)->rows, c.rows) << c.name;
        EXPECT_EQ(app_te(app)->cols, c.cols) << c.name;
        // A new size is published to the rewrite engine's variables.
        if (c.rows != 24 || c.cols != 80) {
            // The published values are compared as text, and the column count goes under
            // "emulator.width".
            EXPECT_STREQ(app->global_context.getWithPath("emulator.rows").stringValue(), std::to_string(c.rows).c_str())
                << c.name;
            EXPECT_STREQ(app->global_context.getWithPath("emulator.width").stringValue(),
                         std::to_string(c.cols).c_str())
                << c.name;
        }
    }
}

TEST_F(AppApplySettingsTest, AValueTheTerminalCannotUseIsTracedAndLeavesTheOldOne)
{
    // The base values differ from the usual 24 by 80, so a refused size that fell back to the
    // default would be noticed, not only one that was taken over.
    const Entries base = {{"emulate", "12"}, {"lines", "30"},  {"col", "100"},
                          {"cursor", "1"},   {"charset", "2"}, {"MBMode", "3"}};
    const struct {
        const char *key;
        const char *value;
    } cases[] = {
        {"emulate", "99"}, {"emulate", "-1"}, {"cursor", "4"},  {"cursor", "-1"}, {"charset", "14"}, {"charset", "-2"},
        {"MBMode", "5"},   {"MBMode", "37"},  {"MBMode", "-1"}, {"col", "-5"},    {"lines", "0"},
    };
    for (const auto &c : cases) {
        app_s *app = session(base);
        // The pointer is fetched once and read again after the apply, so the checks also rely on
        // the session keeping the same terminal object. The four values are remembered here
        // because the stored numbers differ from the terminal's own, as "emulate" 12 and id 3 do.
        te_s *te = app_te(app);
        const int emulation = te->emulation, cursor = te->cursorset, charset = te->charset, mbmode = te->mbmode;
        Entries changed = base;
        // Exactly one entry changes. Each key in the cases has to be present in the base list;
        // otherwise the base would be applied unchanged and no trace would name the key.
        for (auto &e : changed)
            if (e.first == c.key)
                e.second = c.value;
        // Capturing starts after the session was made, so the trace that names the key has to come
        // from this apply.
        TraceCapture trace;
        apply(app, changed);
        std::string why = std::string(c.key) + "=" + c.value;
        EXPECT_EQ(app->family, APP_FAMILY_CHARACTER) << why;
        EXPECT_EQ(te->emulation, emulation) << why;
        EXPECT_EQ(te->cursorset, cursor) << why;
        EXPECT_EQ(te->charset, charset) << why;
        EXPECT_EQ(te->mbmode, mbmode) << why;
        EXPECT_EQ(te->rows, 30) << why;
        EXPECT_EQ(te->cols, 100) << why;
        EXPECT_NE(trace.text().find(c.key), std::string::npos) << why << "\n" << trace.text();
    }
}

TEST_F(AppApplySettingsTest, TheDoubleByteDisplayFlagRidesWithAnEncoding)
{
    app_s *app = session({{"emulate", "12"}, {"MBMode", "0x"}});
    apply(app, {{"emulate", "12"}, {"MBMode", "17"}});  // 0x10 | UTF-8
    // The value is kept whole, flag included: 17 is 16 + 1. By contrast 37, which is 32 + 5, is
    // refused in the test above, as is 5 alone.
    EXPECT_EQ(app_te(app)->mbmode, 17);
}

// Applies the same second dictionary three times: while connected, again while connected, and
// after the disconnect. Settings the connection was made with change only in the last step; size,
// colours and code page change in the first.
TEST_F(AppApplySettingsTest, ConnectionSettingsWaitForTheDisconnect)
{
    const Entries first = {{"emulate", "12"},  {"lines", "24"},
                           {"col", "80"},      {"node", "first.example"},
                           {"port", "23"},     {"commtype", "1"},
                           {"user", "ann"},    {"colorfg0", "1"},
                           {"colorbg0", "16"}, {"cptrxin", "STD 437 MS-DOS Latin US"}};
    // Apart from "emulate", every value differs from the first list, so a setting that is taken
    // too early or not at all shows up. "port" and "sshport" differ from each other to show which
    // of them counts.
    const Entries second = {{"emulate", "12"},
                            {"lines", "30"},
                            {"col", "100"},
                            {"node", "second.example<dev:1>"},
                            {"port", "2323"},
                            {"sshport", "2222"},
                            {"commtype", "5"},
                            {"user", "bob"},
                            {"colorfg0", "5"},
                            {"colorbg0", "3"},
                            {"cptrxin", "ISO 8859-1 Latin 1"}};
    app_s *app = session(first);
    auto *connection = new SocketPairConnection();
    // The connection is put straight into the session, so no host is contacted. It goes in after
    // the session was made, when the first settings had already been taken.
    app->connection = connection;
    ASSERT_TRUE(connection->IsConnected());

    apply(app, second);
    // The connection keeps what it was made with...
    EXPECT_EQ(app->node, "first.example");
    EXPECT_EQ(app->port, 23);
    EXPECT_EQ(app->commtype, 1);
    EXPECT_EQ(app->user, "ann");
    // ...while the terminal takes the rest, and the host hears the new size.
    EXPECT_EQ(app_te(app)->rows, 30);
    EXPECT_EQ(app_te(app)->cols, 100);
    EXPECT_EQ(app_te(app)->colorset[0], 5);
    // Foregrounds fill the colour set from index 0 and backgrounds from TE_COLORSETTINGS, so
    // "colorbg0" lands at that index.
    EXPECT_EQ(app_te(app)->colorset[TE_COLORSETTINGS], 3);
    EXPECT_EQ(app->codepage_applied, "ISO 8859-1 Latin 1");
    // Rows and columns both changed, yet the host gets one notice carrying both and not one for
    // each.
    EXPECT_EQ(connection->sizes, (std::vector<std::pair<int, int>>{{30, 100}}));
    // The same size again is not sent again.
    apply(app, second);
    EXPECT_EQ(connection->sizes.size(), 1u);

    // The session still holds the connection object after this, so the settings are let through
    // because IsConnected() answers false, not because the pointer is null.
    connection->Disconnect();
    apply(app, second);
    EXPECT_EQ(app->node, "second.example");  // the device tag has no provider
    EXPECT_EQ(app->port, 2222);              // SSH takes its own port
    EXPECT_EQ(app->commtype, 5);
    EXPECT_EQ(app->user, "bob");
}

// A screen is cleared only when both conditions hold: the colours really change and there is no
// live connection. The cases leave out one condition at a time.
TEST_F(AppApplySettingsTest, NewColoursClearTheScreenOnlyWhileDisconnected)
{
    const struct {
        const char *name;
        bool connected;
        const char *fg;
        bool cleared;
    } cases[] = {
        {"new colours, disconnected", false, "5", true},
        {"new colours, connected", true, "5", false},
        {"same colours, disconnected", false, "1", false},
    };
    for (const auto &c : cases) {
        app_s *app = session({{"emulate", "12"}, {"colorfg0", "1"}, {"colorbg0", "16"}});
        if (c.connected)
            app->connection = new SocketPairConnection();
        // The escape sequence puts the cursor at the top left first, so the "h" lands in cell 0,
        // 0, the one cell the check reads.
        for (const char *p = "\033[Hhost text"; *p; ++p)
            ttyout(app_te(app), static_cast<unsigned char>(*p));
        apply(app, {{"emulate", "12"}, {"colorfg0", c.fg}, {"colorbg0", "16"}});
        EXPECT_EQ(get_vscreen_unicode(app_te(app), 0, 0) == 'h', !c.cleared) << c.name;
        // The new colour is stored in each case, connected or not; only the clearing depends on
        // the connection.
        EXPECT_EQ(app_te(app)->colorset[0], std::atoi(c.fg)) << c.name;
    }
}

TEST_F(AppApplySettingsTest, TheKeyCodeKeymapComesFromTheConfigurationFolder)
{
    app_s *app = session({{"emulate", "12"}});
    EXPECT_EQ(app->key_keymap, nullptr);  // no "keyboard.dat" yet
    makeConfigDir();
    sessiontest::writeFile(configDir() + "/keyboard.dat", "[default.keyboard]\n<F1>=hello\n");
    app_load_compatible_keymap(app);
    // Fatal on failure, because the lookup below is given this keymap.
    ASSERT_NE(app->key_keymap, nullptr);
    EXPECT_EQ(getkeyTCSString(app->key_keymap, keyid("F1"), nullptr), TCSConvert("hello", 0));
    // Loading again replaces the old one; the sanitizers see it freed.
    app_load_compatible_keymap(app);
    EXPECT_NE(app->key_keymap, nullptr);
}

// Tells a kept table from a reloaded one by changing one element in it: a fresh load would bring
// the code page's own value back, and the mark would be gone.
TEST_F(AppApplySettingsTest, TheSameCodePagesAreNotLoadedTwice)
{
    const Entries entries = {{"emulate", "12"},
                             {"cptrxin", "STD 437 MS-DOS Latin US"},
                             {"cpdecmn", "VT200 Multinational Mapping"},
                             {"cpdecsg", "VT200 Special Graphics Mapping"},
                             {"cpdecvt", "VT100 Special Graphics Mapping"}};
    app_s *app = session(entries);
    te_s *te = app_te(app);
    // A mark in each loaded table survives only as long as the table does.
    std::vector<std::pair<uint16_t **, uint16_t>> tables = {
        {&te->incp, 0}, {&te->decmn, 0}, {&te->decsg, 0}, {&te->vt100sg, 0}};
    // Each entry points to the terminal's table pointer and not to the table, so a check after an
    // apply reads whichever table is in force then.
    for (auto &t : tables) {
        ASSERT_NE(*t.first, nullptr);
        t.second = (*t.first)[65];
        (*t.first)[65] = 0x7ABC;
    }
    // This table holds bytes, which are too narrow for the mark, so the address is compared
    // instead.
    uint8_t *vidcp = te->vidcp;
    apply(app, entries);
    for (auto &t : tables)
        EXPECT_EQ((*t.first)[65], 0x7ABC);
    EXPECT_EQ(te->vidcp, vidcp);

    // Another name is loaded.
    Entries other = entries;
    // The positions follow the order of the list above: 1 is "cptrxin" and 2 is "cpdecmn".
    // Inserting an entry before them would change the wrong setting.
    other[1].second = "ISO 8859-1 Latin 1";              // "cptrxin"
    other[2].second = "VT100 Special Graphics Mapping";  // "cpdecmn"
    apply(app, other);
    EXPECT_NE(te->incp[65], 0x7ABC);
    EXPECT_NE(te->decmn[65], 0x7ABC);
    EXPECT_EQ(te->decsg[65], 0x7ABC);  // unchanged name: kept
}

// Channel 0 takes the keys without a suffix, and a channel n above it takes suffix n + 1, so
// "printcols6" reaches channel 5. Columns and lines count only as a pair: 132 by 0 gives 80 by 65,
// not 132 by 65. In "prnopt4", 34 is 0x20 + 2: the 0x20 goes to the options, and kind 2 without a
// file name gives type 3, as "no destination" does.
TEST_F(AppApplySettingsTest, PrintChannelsTakeTheirKeys)
{
    app_s *app = session({{"emulate", "12"}});
    te_s *te = app_te(app);
    const struct {
        const char *name;
        Entries entries;
        int channel;  // 0-based
        int type, options, columns, lines;
    } cases[] = {
        {"no columns: 80 by 65", {{"printcols", "0"}, {"printlines", "30"}}, 0, 4, 0, 80, 65},
        {"no lines: 80 by 65", {{"printcols", "132"}, {"printlines", "0"}}, 0, 4, 0, 80, 65},
        {"negative: 80 by 65", {{"printcols", "-132"}, {"printlines", "66"}}, 0, 4, 0, 80, 65},
        {"a page of its own", {{"printcols", "132"}, {"printlines", "66"}}, 0, 4, 0, 132, 66},
        {"channel 6, suffix 6", {{"prnopt6", "1"}, {"printcols6", "100"}, {"printlines6", "50"}}, 5, 4, 0, 100, 50},
        {"no destination", {{"prnopt3", "3"}}, 2, 3, 0, 80, 65},
        {"options above the kind", {{"prnopt4", "34"}}, 3, 3, 0x20, 80, 65},
    };
    // One session serves all the cases, so channel 0 also shows that a bad size following a good
    // or bad one returns to 80 by 65.
    for (const auto &c : cases) {
        apply(app, c.entries);
        const prchannel &channel = te->prch[c.channel];
        EXPECT_EQ(channel.type, c.type) << c.name;
        EXPECT_EQ(channel.options, c.options) << c.name;
        EXPECT_EQ(channel.columns, c.columns) << c.name;
        EXPECT_EQ(channel.lines, c.lines) << c.name;
    }

    apply(app, {{"PrintStop", "1"}, {"printpause", "7"}, {"IgnorePrintStop", "1"}});
    // The terminal's stop mode is not the stored number: "PrintStop" is 1 here and the mode reads
    // 2.
    EXPECT_EQ(te->prch[0].stopmode, 2);
    EXPECT_EQ(te->prch[0].pause, 7);
    EXPECT_EQ(te->prch[0].holdstop, 1);
}

TEST_F(AppApplySettingsTest, AFileChannelAppendsOrOverwritesAndClosesWhenSwitchedAway)
{
    QTemporaryDir dir;
    std::string path = dir.path().toStdString() + "/print.txt";
    app_s *app = session({{"emulate", "12"}});
    te_s *te = app_te(app);

    // The same kind 2 that gave type 3 without a file name gives type 1 now that "prnfllst2" names
    // one.
    apply(app, {{"prnopt2", "2"}, {"prnfllst2", path}, {"prnftype2", "1"}});
    EXPECT_EQ(te->prch[1].type, 1);
    EXPECT_STREQ(te->prch[1].name, path.c_str());
    EXPECT_EQ(te->prch[1].fileflags & 0x3, 0x2);

    // Only the low two bits of the flags are compared. Exactly one of them may be set, 0x2 for
    // overwriting and 0x1 for appending, so switching must clear the old bit as well as set the
    // new one.
    apply(app, {{"prnopt2", "2"}, {"prnfllst2", path}, {"prnftype2", "0"}});
    EXPECT_EQ(te->prch[1].fileflags & 0x3, 0x1);

    // A print in append mode opens the file and keeps it open...
    te->prcur = 1;
    int before = openDescriptors();
    ASSERT_EQ(setprint(te, 4), 0);
    ASSERT_NE(te->prfile, nullptr);
    EXPECT_EQ(openDescriptors(), before + 1);
    // Moving the index back by hand closes nothing, so the file is still open and its channel is
    // no longer the current one when the settings change.
    te->prcur = 0;
    // ...until the channel is no file channel any more.
    apply(app, {{"prnopt2", "0"}});
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(te->prch[1].type, 4);
    EXPECT_EQ(te->prcur, 0);
}

// Slots count from 0 and keys from 1: slot 1 is "prfile_bkm2". Slots 6 and -1 are outside the
// range and are refused.
TEST_F(AppApplySettingsTest, PrinterFileBookmarks)
{
    makeConfigDir();
    std::string tpx = configDir() + "/mine.tpx";
    app_s *app = session({{"emulate", "12"}});
    ASSERT_TRUE(app_save_prf_bookmark(app, app->dict, "/tmp/first-print.txt", 1));
    std::string name = app->dict->stringValueForKey("prfile_bkm2");
    EXPECT_EQ(name.rfind("bookmark.", 0), 0u) << name;
    EXPECT_FALSE(app_save_prf_bookmark(app, app->dict, "/tmp/x", 6));
    EXPECT_FALSE(app_save_prf_bookmark(app, app->dict, "/tmp/x", -1));

    // A bookmark that opens gives the channel's file key its path; one that
    // no longer opens empties it; either change saves the file.
    apply(app,
          {{"emulate", "12"},
           {"filename", tpx},
           {"prfile_bkm2", name},
           {"prfile_bkm3", "bookmark.gone"},
           {"prnfllst3", "/tmp/old.txt"}});
    // The dictionary is read through the session again, since the apply handed it a new one.
    EXPECT_EQ(app->dict->stringValueForKey("prnfllst2"), "/tmp/first-print.txt");
    EXPECT_EQ(app->dict->stringValueForKey("prnfllst3"), "");
    ASSERT_NE(app->printer_bookmarks[1], nullptr);
    EXPECT_STREQ(app->printer_bookmarks[1], "/tmp/first-print.txt");
    std::string saved = readFile(tpx);
    EXPECT_NE(saved.find("prnfllst2=/tmp/first-print.txt"), std::string::npos) << saved;

    // Nothing changed: nothing is written.
    QFile::remove(QString::fromStdString(tpx));
    // The file is removed first, so any write would bring it back. Both file keys already hold
    // what their bookmarks give, the path for channel 2 and the empty text for the bookmark that
    // is gone, so there is no change to save.
    app_open_prf_bookmarks(app);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(tpx)));
}

TEST_F(AppApplySettingsTest, BlockModeCharactersAndWrap)
{
    app_s *block =
        session({{"emulate", "24"}, {"DBCSEndChar", "xyz"}, {"IBMBlankChar", ""}, {"DBCSStartChar", "\xC2\xB7"}});
    // An empty text gives 0, a longer one only its first character, and the two bytes C2 B7 are
    // read as the single code point U+00B7 rather than as the byte C2.
    EXPECT_EQ(app_block(block)->blank_char, 0);
    EXPECT_EQ(app_block(block)->dbcs_end_char, 'x');
    EXPECT_EQ(app_block(block)->dbcs_start_char, 0xB7);

    app_s *app = session({{"emulate", "12"}, {"wrap", "1"}});
    EXPECT_EQ(app_te(app)->autowrap, 1);
    apply(app, {{"emulate", "12"}});  // missing: the mode stays
    EXPECT_EQ(app_te(app)->autowrap, 1);
    apply(app, {{"emulate", "12"}, {"wrap", ""}});
    EXPECT_EQ(app_te(app)->autowrap, 1);
    apply(app, {{"emulate", "12"}, {"wrap", "0"}});
    EXPECT_EQ(app_te(app)->autowrap, 0);
}

// The numbers run in step for the 3270: index 3 is engine model 4 and the name IBM-3278-5.
// "TE3270EnExAtt" adds the "-E" to the name.
TEST_F(AppApplySettingsTest, ModelsOfTheBlockModeTerminals)
{
    app_s *app3270 = session({{"emulate", "24"}, {"em3270idx", "3"}, {"TE3270EnExAtt", "1"}});
    EXPECT_EQ(app3270->dict->stringValueForKey("ibmterminalname"), "IBM-3278-5-E");
    EXPECT_EQ(app_3270(app3270)->EngineModel, 4);
    app_s *app5250 = session({{"emulate", "22"}, {"em5250idx", "1"}});
    EXPECT_EQ(app5250->dict->stringValueForKey("ibmterminalname"), "IBM-3477-FC");

    // A model index the terminal does not have is traced and leaves the model.
    for (const char *index : {"4", "-1", "-2147483648"}) {
        TraceCapture trace;
        apply(app3270, {{"emulate", "24"}, {"em3270idx", index}, {"TE3270EnExAtt", "0"}});
        EXPECT_EQ(app_3270(app3270)->EngineModel, 4) << index;
        // A refused index does not stop the rest: the model number stays 5 while the "-E" goes,
        // because the extended attributes were switched off in the same dictionary.
        EXPECT_EQ(app3270->dict->stringValueForKey("ibmterminalname"), "IBM-3278-5") << index;
        apply(app5250, {{"emulate", "22"}, {"em5250idx", index}});
        EXPECT_EQ(app_5250(app5250)->m_ModelIndex, 1) << index;
        EXPECT_EQ(app5250->dict->stringValueForKey("ibmterminalname"), "IBM-3477-FC") << index;
        EXPECT_NE(trace.text().find("em3270idx"), std::string::npos) << index;
        EXPECT_NE(trace.text().find("em5250idx"), std::string::npos) << index;
    }
}

// A block-mode model chosen while connected: the host was told the model in
// force at its connect (the terminal name) and writes its screens for it, so
// the model waits for the next connect; what stays with the terminal
// (underlined fields) applies at once.
TEST_F(AppApplySettingsTest, ABlockModeModelWaitsForTheNextConnect)
{
    // Model 3, 32 by 80: the host's Erase/Write Alternate with "ROW2" at the
    // start of row 2 (buffer address 80).
    app_s *app = session({{"emulate", "24"}, {"em3270idx", "1"}, {"TE3270EnExAtt", "1"}});
    // Connected only after the session was made, so model index 1 was taken while the session was
    // still free to change it.
    auto *connection = new SocketPairConnection();
    app->connection = connection;
    // The buffer address counts cells, so 80 is the start of row 2 only while a row has 80
    // columns. On the 132 columns of a model 5 the same bytes would put the text in the first row.
    const std::string alternate = telnettest::unhex("7e c3 11 c1 50 d9 d6 e6 f2");
    auto hostWrites = [app, &alternate] {
        app->engine->feed(reinterpret_cast<const unsigned char *>(alternate.data()),
                          static_cast<long>(alternate.size()), true);
    };
    // What the screen shows: its size and the first cells of row 2.
    auto screen = [app] {
        // The engine reports columns before rows, while the text built below puts rows first.
        // Cells are addressed by column, then by row counted from 0, so row 1 is the second one.
        int columns = 0, rows = 0;
        app->engine->screen_size(&columns, &rows);
        std::string row2;
        for (int column = 0; column < 4; ++column)
            row2 += static_cast<char>(app->engine->cell_char(column, 1));
        return std::to_string(rows) + "x" + std::to_string(columns) + " " + row2;
    };
    hostWrites();
    ASSERT_EQ(screen(), "32x80 ROW2");

    const Entries model5 = {{"emulate", "24"}, {"em3270idx", "3"}, {"TE3270EnExAtt", "1"}, {"underlineFields", "1"}};
    apply(app, model5);
    EXPECT_EQ(app_3270(app)->EngineModel, 2);
    EXPECT_EQ(app->dict->stringValueForKey("ibmterminalname"), "IBM-3278-3-E");
    EXPECT_EQ(screen(), "32x80 ROW2");
    EXPECT_TRUE(app_3270(app)->UnderlineFields);
    // The host writes once more, because an Erase/Write Alternate is what brings up the alternate
    // size; a model changed too early might not show until then.
    hostWrites();
    EXPECT_EQ(screen(), "32x80 ROW2");

    connection->Disconnect();
    apply(app, model5);
    // The same dictionary now takes effect: index 3 gives engine model 4, where index 1 had given
    // 2.
    EXPECT_EQ(app_3270(app)->EngineModel, 4);
    EXPECT_EQ(app->dict->stringValueForKey("ibmterminalname"), "IBM-3278-5-E");

    // The 5250's model is the terminal name and the screen sizes its
    // queries are answered with.
    app_s *app5250 = session({{"emulate", "22"}, {"em5250idx", "2"}});
    auto *connection5250 = new SocketPairConnection();
    app5250->connection = connection5250;
    apply(app5250, {{"emulate", "22"}, {"em5250idx", "1"}});
    EXPECT_EQ(app_5250(app5250)->m_ModelIndex, 2);
    EXPECT_EQ(app5250->dict->stringValueForKey("ibmterminalname"), "IBM-3179-2");
    connection5250->Disconnect();
    apply(app5250, {{"emulate", "22"}, {"em5250idx", "1"}});
    EXPECT_EQ(app_5250(app5250)->m_ModelIndex, 1);
    EXPECT_EQ(app5250->dict->stringValueForKey("ibmterminalname"), "IBM-3477-FC");
}

TEST_F(AppApplySettingsTest, AnswerbackAndTerminalSwitches)
{
    app_s *app = session({{"emulate", "12"},
                          {"wruchar", "5"},
                          {"wru", "id<serial>\\r"},
                          {"mode", "1"},
                          {"bsdel", "1"},
                          {"silenceBEL", "1"},
                          {"maskpar", "1"}});
    te_s *te = app_te(app);
    EXPECT_EQ(te->ansbtrig, 5);
    ASSERT_NE(te->answerback, nullptr);
    // The key name in angle brackets adds nothing here, and the backslash and "r", stored as two
    // characters, become one carriage return.
    EXPECT_STREQ(te->answerback, "id\r");
    EXPECT_EQ(te->localecho, 1);
    EXPECT_EQ(te->bsdel, 1);
    EXPECT_EQ(te->silencebel, 1);
    EXPECT_EQ(te->mask7def, 1);  // the emulation decides whether it masks now
}

// With "vextend" on, the rows and columns come from the window's size divided by the cell's size,
// and the stored 7 by 20 are passed over.
TEST_F(AppApplySettingsTest, VextendLetsTheRowsFollowTheWindow)
{
    app_s *app =
        session({{"emulate", "12"}, {"lines", "7"}, {"col", "20"}, {"vextend", "1"}, {"vextendFontSize", "0"}});
    te_s *te = app_te(app);
    EXPECT_EQ(te->vextend, 1);
    EXPECT_EQ(te->fontsize, 10);
    // Both cell sizes are divisors below, so a zero has to end the test here.
    ASSERT_GT(te->cellh, 0);
    ASSERT_GT(te->cellw, 0);
    // The window size is packed into one integer, height in the upper 16 bits and width in the
    // lower: 0x01E00280 would be 480 high and 640 wide.
    int height = (static_cast<unsigned>(te->winsize) >> 16) & 0xffff;
    int width = te->winsize & 0xffff;
    ASSERT_GT(height, 0);
    EXPECT_EQ(te->rows, std::min(height / te->cellh, static_cast<int>(TE_MAXROWS)));
    EXPECT_EQ(te->cols, std::min(width / te->cellw, static_cast<int>(TE_MAXCOLS)));
    // Guards the checks above against a window that happens to give the stored 7 rows.
    EXPECT_NE(te->rows, 7);
    EXPECT_EQ(app->rows, te->rows);

    // Off again: "lines" and "col" count, and without them the usual 24 by
    // 80, not the size the window gave.
    struct Off {
        const char *name;
        Entries settings;
        int rows, cols;
    } offCases[] = {
        {"stored", {{"emulate", "12"}, {"lines", "7"}, {"col", "20"}, {"vextend", "0"}}, 7, 20},
        {"none stored", {{"emulate", "12"}, {"vextend", "0"}}, 24, 80},
        {"empty keys", {{"emulate", "12"}, {"lines", ""}, {"col", ""}, {"vextend", "0"}}, 24, 80},
    };
    for (const Off &c : offCases) {
        SCOPED_TRACE(c.name);
        // Every case starts with the rows following the window again, and the check after it makes
        // sure they differ from the expected number; otherwise a switch-off that did nothing could
        // pass.
        apply(app, {{"emulate", "12"}, {"vextend", "1"}, {"vextendFontSize", "4"}});
        ASSERT_NE(te->rows, c.rows);
        apply(app, c.settings);
        EXPECT_EQ(te->rows, c.rows);
        EXPECT_EQ(te->cols, c.cols);
        EXPECT_EQ(app->rows, c.rows);
        EXPECT_EQ(app->cols, c.cols);
    }
}

// Random dictionaries of the vocabulary's keys: numbers far outside every
// range, negative ones, long and binary texts. Every apply must leave a
// session in its limits; the sanitizers watch every step.
TEST_F(AppApplySettingsTest, RandomDictionariesLeaveAWorkingSession)
{
    // The seed is fixed, so a failing round comes back on the next run of the same build.
    std::mt19937 random(20261212);
    std::vector<std::string> keys;
    for (int i = 0; i < kSettingKeyCount; ++i) {
        const SettingKey &row = kSettingKeys[i];
        if (row.bare)
            keys.push_back(row.name);
        // A negative first suffix ends the loop at once, so such a row gives only its bare name. A
        // first suffix of 2 and a last of 4 would add three names, ending in 2, 3 and 4.
        for (int s = row.firstSuffix; s >= 0 && s <= row.lastSuffix; ++s)
            keys.push_back(row.name + std::to_string(s));
    }
    // Settings that reach outside the session: files it would load or write.
    auto outside = [](const std::string &key) {
        return key == "MatchingFile" || key == "KeymapFile" || key == "filename" || key.rfind("prfile_bkm", 0) == 0 ||
            key.rfind("prnfllst", 0) == 0 || key == "aux_devport";
    };
    // Among these, 4294967296 is 2^32, one more than 32 unsigned bits hold, and -2147483649 is one
    // below the lowest 32-bit integer. The others cover small valid numbers, the empty text, a
    // non-number and a hexadecimal prefix.
    const std::vector<std::string> values = {"0",          "1",           "2",     "-1",     "22", "24", "27",  "31",
                                             "4294967296", "-2147483649", "99999", "-99999", "",   "x",  "0x10"};
    // One session lives through all the rounds, so damage left by one dictionary can surface in a
    // later one.
    app_s *app = session({{"emulate", "12"}});
    for (int round = 0; round < 1000; ++round) {
        Entries entries;
        int count = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            const std::string &key = keys[random() % keys.size()];
            // A skipped key is not replaced, so a round may apply fewer entries than it drew, even
            // none. The same key may also be drawn more than once.
            if (outside(key))
                continue;
            std::string value;
            // A quarter of the values are one letter repeated up to 10,240 times, a quarter are
            // random bytes, and the other half come from the list above.
            switch (random() % 4) {
            case 0: value = std::string(1 + random() % 10240, static_cast<char>('A' + random() % 26)); break;
            case 1:
                // Bytes run from 1 to 255, so no NUL cuts the text short. Line ends are taken out
                // afterwards, which can leave fewer than 16 bytes.
                for (int b = 0; b < 16; ++b)
                    value += static_cast<char>(1 + random() % 255);
                value.erase(std::remove(value.begin(), value.end(), '\n'), value.end());
                value.erase(std::remove(value.begin(), value.end(), '\r'), value.end());
                break;
            default: value = values[random() % values.size()]; break;
            }
            entries.emplace_back(key, value);
        }
        apply(app, entries);
        // Fatal, because the checks below read the terminal through this session.
        ASSERT_TRUE(app_validate(app));
        ASSERT_GE(app_te(app)->rows, 1);
        ASSERT_LE(app_te(app)->rows, TE_MAXROWS);
        ASSERT_GE(app_te(app)->cols, 1);
        ASSERT_LE(app_te(app)->cols, TE_MAXCOLS);
        ASSERT_GE(app_te(app)->charset, 0);
        // 13 is the last character set: the earlier test has 14 refused.
        ASSERT_LE(app_te(app)->charset, 13);
    }
}

}  // namespace
