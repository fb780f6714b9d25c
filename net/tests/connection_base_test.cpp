// The connection base: what it takes from the dictionary, the size rule, the
// terminal-type names, its dialogs and the SIGPIPE handler.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/tests/telnet_test_support.h"

using namespace telnettest;

namespace {

// The base alone, with its settings in view.
class BareConnection : public TavConnection {
public:
    int MakeConnection() override { return -1; }
    void ChangePtySize(int, int) override {}
    void Comout(const unsigned char *data, unsigned long length) override
    {
        sent.append(reinterpret_cast<const char *>(data), length);
    }
    using TavConnection::Comout;
    long Read(unsigned char *, unsigned long) override { return -1; }
    void Disconnect() override {}

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }

    std::string sent;
};

// One row of the size table: the settings, the size held once UseDictionary has run, the size then
// asked of _PtySizeChanging, and what that call returns and leaves in its two arguments.
struct SizeCase {
    const char *name;
    std::vector<std::pair<const char *, const char *>> settings;
    int initialRows, initialCols;  // after UseDictionary
    int askRows, askCols;
    bool sent;
    int sentRows, sentCols;
};

TEST(ConnectionBase, SizeRuleAppliesFixedSizesOnlyWhenBothAreSet)
{
    // With 40 and 132 both set, a request for 30 by 100 comes back as 40 by 132, and the starting
    // size is 40 by 132 as well. With just one of them set it has no effect: the start stays 24 by
    // 80 and the request stays 30 by 100.
    const SizeCase cases[] = {
        {"no fixed size", {{"lines", "24"}, {"col", "80"}}, 24, 80, 30, 100, true, 30, 100},
        {"fixed rows and columns",
         {{"lines", "24"}, {"col", "80"}, {"connFixedRows", "40"}, {"connFixedCols", "132"}},
         40,
         132,
         30,
         100,
         true,
         40,
         132},
        {"fixed rows without fixed columns",
         {{"lines", "24"}, {"col", "80"}, {"connFixedRows", "40"}},
         24,
         80,
         30,
         100,
         true,
         30,
         100},
        {"fixed columns without fixed rows",
         {{"lines", "24"}, {"col", "80"}, {"connFixedCols", "132"}},
         24,
         80,
         30,
         100,
         true,
         30,
         100},
        {"no pty sizing", {{"lines", "24"}, {"col", "80"}, {"connNoPtySizing", "1"}}, 24, 80, 30, 100, false, 30, 100},
    };
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.name);
        TavDict dict;
        fillDict(dict, c.settings);
        BareConnection connection;
        connection.UseDictionary(&dict);
        EXPECT_EQ(connection.rows(), c.initialRows);
        EXPECT_EQ(connection.cols(), c.initialCols);
        // _PtySizeChanging rewrites its arguments in place, so it gets copies and the constant
        // table row keeps the request.
        int rows = c.askRows, cols = c.askCols;
        // A false result, as with connNoPtySizing, still leaves 30 by 100 in the arguments; the
        // return value alone tells that the size is not to be sent.
        EXPECT_EQ(connection._PtySizeChanging(rows, cols), c.sent);
        EXPECT_EQ(rows, c.sentRows);
        EXPECT_EQ(cols, c.sentCols);
    }
}

struct NameCase {
    const char *name;
    std::vector<std::pair<const char *, const char *>> settings;
    bool telnet;
    const char *expected;
};

TEST(ConnectionBase, TerminalTypeNames)
{
    // Index 0 and index 30 are the ends of the name table, so 31 and -1 must both give "unknown"
    // rather than read outside it. Index 25 depends on the class: the Telnet connection answers
    // with ibmterminalname, the bare base with "unknown". A teltermtype wins over the index and
    // keeps its capitals.
    const NameCase cases[] = {
        {"override kept as typed", {{"emulate", "12"}, {"teltermtype", "VT100"}}, false, "VT100"},
        {"table name lower-cased", {{"emulate", "12"}}, false, "vt220"},
        {"first index", {{"emulate", "0"}}, false, "adm1"},
        {"last index", {{"emulate", "30"}}, false, "xterm-color"},
        {"block-mode index over SSH", {{"emulate", "25"}, {"ibmterminalname", "IBM-3278-2"}}, false, "unknown"},
        {"index past the table", {{"emulate", "31"}}, false, "unknown"},
        {"negative index", {{"emulate", "-1"}}, false, "unknown"},
        {"block-mode index over Telnet", {{"emulate", "25"}, {"ibmterminalname", "IBM-3278-2"}}, true, "IBM-3278-2"},
        {"5250 over Telnet", {{"emulate", "22"}, {"ibmterminalname", "IBM-3179-2"}}, true, "IBM-3179-2"},
        {"character emulation over Telnet", {{"emulate", "11"}, {"ibmterminalname", "IBM-3278-2"}}, true, "linux"},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.name);
        TavDict dict;
        fillDict(dict, c.settings);
        if (c.telnet) {
            TavTelnetConnection connection;
            connection.UseDictionary(&dict);
            EXPECT_EQ(connection.GetEmName(), c.expected);
        } else {
            BareConnection connection;
            connection.UseDictionary(&dict);
            EXPECT_EQ(connection.GetEmName(), c.expected);
        }
    }
}

struct EntryCase {
    const char *name;
    bool dontSave;
    bool givesText;
    // In these rows 1 means accepted and 3 means accepted with the save box ticked, so the tick is
    // the bit worth 2. With 0 the dialog's text is dropped: Entry returns an empty string and
    // EntryCancelled is true.
    int flags;
    const char *expected;
    bool cancelled;
    bool saveChecked;
    // Whether the dialog was handed a text for the save box. With entryDontSave it is not, and a
    // flags word of 3 then still leaves SaveBoxChecked false.
    bool saveOffered;
};

TEST(ConnectionBase, EntryCountsOnlyAcceptedTexts)
{
    const EntryCase cases[] = {
        {"accepted", false, true, 1, "secret", false, false, true},
        {"accepted with save ticked", false, true, 3, "secret", false, true, true},
        {"text with a zero flags word", false, true, 0, "", true, false, true},
        {"closed without a text", false, false, 0, "", true, false, true},
        {"entryDontSave hides the box and never saves", true, true, 3, "secret", false, false, false},
    };
    for (const EntryCase &c : cases) {
        SCOPED_TRACE(c.name);
        TavDict dict;
        if (c.dontSave)
            dict.setStringForKey("entryDontSave", "1");
        BareConnection connection;
        connection.UseDictionary(&dict);
        RecordedDialogs dialogs;
        dialogs.entryGivesText = c.givesText;
        dialogs.entryText = "secret";
        dialogs.entryFlags = c.flags;
        connection.setDialogs(dialogs.table());
        // The format and its argument make "Password for host:"; the recorder puts the title in
        // front, which gives the message compared below.
        EXPECT_EQ(connection.Entry("Password", true, "Save password", "Password for %s:", "host"), c.expected);
        EXPECT_EQ(connection.EntryCancelled(), c.cancelled);
        EXPECT_EQ(connection.SaveBoxChecked(), c.saveChecked);
        EXPECT_EQ(dialogs.saveTextOffered, c.saveOffered);
        EXPECT_FALSE(connection.DialogInProgress());
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0], "Password: Password for host:");
    }
}

TEST(ConnectionBase, ShowErrorAndYesNoMarkTheDialogWhileItIsUp)
{
    BareConnection connection;
    // Lambdas without captures convert to plain function pointers, so what the callbacks see has
    // to travel through the context pointer to this struct.
    struct Seen {
        BareConnection *connection;
        bool inProgress = false;
        std::string text;
    } seen{&connection, false, {}};
    connection.setDialogs({&seen,
                           [](void *context, pgl_s *, const char *message) {
                               auto *s = static_cast<Seen *>(context);
                               // DialogInProgress is sampled inside the callback because it holds
                               // just while the dialog is up; by the time ShowError returns it is
                               // false again.
                               s->inProgress = s->connection->DialogInProgress();
                               s->text = message;
                           },
                           [](void *context, pgl_s *, const char *, const char *message) {
                               auto *s = static_cast<Seen *>(context);
                               s->inProgress = s->connection->DialogInProgress();
                               s->text = message;
                               return true;
                           },
                           nullptr});
    TraceCapture trace(TRACE_CONNECTION);
    connection.ShowError(1, "Connection to %s failed", "example");
    EXPECT_TRUE(seen.inProgress);
    EXPECT_FALSE(connection.DialogInProgress());
    EXPECT_EQ(seen.text, "Connection to example failed");
    connection.ShowError(0, "not fatal");
    std::string traced = trace.text();
    EXPECT_NE(traced.find("FATAL ERROR: Connection to example failed\n"), std::string::npos) << traced;
    // "FATAL ERROR: not fatal" would contain this text as well, so the next check is the one that
    // rules out the fatal prefix for a first argument of 0.
    EXPECT_NE(traced.find(" ERROR: not fatal\n"), std::string::npos) << traced;
    EXPECT_EQ(traced.find("FATAL ERROR: not fatal"), std::string::npos) << traced;

    // ShowError left this true; without the reset the check after AlertYesNo would pass even if
    // the flag were not set.
    seen.inProgress = false;
    EXPECT_TRUE(connection.AlertYesNo("Host key", "Accept the key of %s?", "example"));
    EXPECT_TRUE(seen.inProgress);
    EXPECT_FALSE(connection.DialogInProgress());
    EXPECT_EQ(seen.text, "Accept the key of example?");

    // Texts are cut at the dialog's bound, never written past it.
    std::string longText(5000, 'x');
    connection.ShowError(1, "%s", longText.c_str());
    // 4095 characters and the terminating zero fill 4096 bytes.
    EXPECT_EQ(seen.text.size(), 4095u);
}

TEST(ConnectionBase, ByteAndRawOutputGoThroughTheBlockComout)
{
    BareConnection connection;
    connection.Comout(static_cast<unsigned char>(0x41));
    const unsigned char block[] = {0x01, 0xff, 0x02};
    connection.ComoutRaw(block, sizeof block);
    // The 0xff comes out once; Telnet's doubling of that byte must not happen in the base.
    EXPECT_EQ(hex(connection.sent), "41 01 ff 02");
}

TEST(ConnectionBase, AWriteToAClosedPeerDoesNotEndTheProcess)
{
    TraceCapture trace(TRACE_ERRORS);
    BareConnection connection;  // installs the handler
    // The default action for SIGPIPE ends the process, so getting past this line is part of the
    // test. raise returns after the handler has run in this thread, so the trace text is there to
    // be read below.
    ASSERT_EQ(raise(SIGPIPE), 0);
    EXPECT_NE(trace.text().find("nullPipeHandler: SIGPIPE received"), std::string::npos);
}

TEST(ConnectionBase, NoDelayOnlyOnSockets)
{
    BareConnection connection;
    // 0 counts as no socket here, just like -1, which is why the real socket below has to be
    // greater than 0.
    EXPECT_FALSE(connection._SetNodelay(0));
    EXPECT_FALSE(connection._SetNodelay(-1));

    int tcp = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GT(tcp, 0);
    EXPECT_TRUE(connection._SetNodelay(tcp));
    int value = 0;
    socklen_t length = sizeof value;
    ASSERT_EQ(getsockopt(tcp, IPPROTO_TCP, TCP_NODELAY, &value, &length), 0);
    EXPECT_EQ(value, 1);
    close(tcp);

    TraceCapture trace(0x43);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // A pipe end is an open descriptor but no socket, so the kernel rejects the option, and the
    // call must return false and trace the failure.
    EXPECT_FALSE(connection._SetNodelay(ends[0]));
    EXPECT_NE(trace.text().find("_SetNodelay: TCP_NODELAY not enabled on the socket"), std::string::npos);
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
