// Replies to attention keys and read commands, the query replies and the
// framing they leave with, seen as the bytes a recording host receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ibm/tests/tn3270_reply_support.h"
#include "ibm/tests/tn3270_test_support.h"
#include "ibm/tn3270_inbound.h"

namespace {

using tn3270test::fromHex;
using tn3270test::Recorder;
using tn3270test::Screen;

// Renders bytes as lowercase two-digit hex parted by single spaces, with none at either end.
// Replies are compared as such text, so a failed check prints readable bytes.
std::string hex(const std::vector<uint8_t> &bytes)
{
    std::string out;
    // Room for the longest piece: a space, two digits and the terminating null.
    char text[4];
    for (uint8_t b : bytes) {
        std::snprintf(text, sizeof text, "%s%02x", out.empty() ? "" : " ", b);
        out += text;
    }
    return out;
}

// Parses and prints the text again, so spacing and letter case in an expected literal cannot make
// a comparison fail.
std::string norm(const std::string &text)
{
    return hex(fromHex(text));
}

// A reply record as the wire carries it: 0xFF doubled, then IAC EOR.
std::string wireRecord(const std::string &reply)
{
    // A reply of 7d ff becomes 7d ff ff ff ef: the data byte is doubled, while the FF that opens
    // the closing EOR stays single.
    std::vector<uint8_t> wire;
    for (uint8_t b : fromHex(reply)) {
        wire.push_back(b);
        if (b == 0xFF)
            wire.push_back(0xFF);
    }
    wire.push_back(0xFF);
    wire.push_back(0xEF);
    return hex(wire);
}

// A screen joined to a host that records what is sent. The terminal keeps the addresses of this
// object's recorder and table, so a Host must stay where it was built and not be copied.
struct Host : Screen {
    Recorder recorder;
    IbmHost table;
    explicit Host(int model = 2) : Screen(model)
    {
        table.send = &Recorder::send;
        table.send_raw = &Recorder::sendRaw;
        table.is_connected = &Recorder::isConnected;
        te->owner = &recorder;
        te->host = &table;
        te->In3270 = 1;
    }
    // An attention key as the keyboard leaves it: the AID set, a reply due.
    std::string press(int aid, int cursor)
    {
        te->AID = aid;
        te->CursorAddress = cursor;
        te->AidPending = 1;
        // Emptied first so that the result holds this key's bytes alone. The recorder's list of
        // calls is left as it was; tests that check it clear it themselves.
        recorder.wire.clear();
        SendToIBM(te);
        return hex(recorder.wire);
    }
    std::string answer(const std::string &record)
    {
        recorder.wire.clear();
        // Named with its class because the point is to feed a host record to the screen; whatever
        // the engine sends while handling it is the answer.
        Screen::record(record);
        return hex(recorder.wire);
    }
};

// A formatted 24 x 80 screen: a modified field at 0 holding A at 1 and B at 4
// with nulls between them, a protected unmodified field at 8 holding XY, a
// modified empty field at 11 ended by a protected field at 12.
const char *kFormatted = "f5 c3 1d c1 c1 11 40 c4 c2 11 40 c8 1d 60 e7 e8 1d c1 1d 60";

TEST(Tn3270Inbound, ReadModifiedReplies)
{
    struct Case {
        const char *what;
        const char *screen;
        int aid;
        int cursor;
        const char *command;  // a host read command, or "" for the key itself
        const char *wire;
    };
    // In kFormatted the field at 0 is answered as 11 40 c1, the address after its attribute, and
    // the empty one at 11 as 11 40 4c, address 12 with no data. In the wrapping case 5d 7f is
    // address 1919, the last cell, so the field's data starts at 0 and its address is sent as 40
    // 40.
    const Case cases[] = {
        {"Enter, unformatted", "f5 c3 c1 c2", 0x7D, 2, "", "7d 40 c2 c1 c2 ff ef"},
        {"nulls of an unformatted screen left out", "f5 c3 c1 11 40 c5 c2", 0x7D, 0, "", "7d 40 40 c1 c2 ff ef"},
        {"Enter, formatted: modified fields only, nulls left out", kFormatted, 0x7D, 0, "",
         "7d 40 40 11 40 c1 c1 c2 11 40 4c ff ef"},
        {"PF24 like Enter", kFormatted, 0x4C, 1, "", "4c 40 c1 11 40 c1 c1 c2 11 40 4c ff ef"},
        {"Clear is a short read", kFormatted, 0x6D, 5, "", "6d ff ef"},
        {"PA1 is a short read", kFormatted, 0x6C, 5, "", "6c ff ef"},
        {"PA2 is a short read", kFormatted, 0x6E, 5, "", "6e ff ef"},
        {"PA3 is a short read", kFormatted, 0x6B, 5, "", "6b ff ef"},
        {"Read Modified after Clear", kFormatted, 0x6D, 5, "f6", "6d ff ef"},
        {"Read Modified All after Clear is a full read", kFormatted, 0x6D, 5, "6e",
         "6d 40 c5 11 40 c1 c1 c2 11 40 4c ff ef"},
        {"Read Modified with no key", kFormatted, 0, 3, "06", "60 40 c3 11 40 c1 c1 c2 11 40 4c ff ef"},
        {"a field wrapping past the end", "f5 c3 11 5d 7f 1d c1 c1 c2", 0x7D, 0, "", "7d 40 40 11 40 40 c1 c2 ff ef"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Host host;
        host.record(c.screen);
        std::string wire;
        // For a read command the AID and cursor are set by hand without marking a reply as due, so
        // the bytes come from the host's read and not from a key.
        if (*c.command) {
            host.te->AID = c.aid;
            host.te->CursorAddress = c.cursor;
            wire = host.answer(c.command);
        } else {
            wire = host.press(c.aid, c.cursor);
        }
        EXPECT_EQ(wire, norm(c.wire));
        // Holds on both paths: a reply that went out leaves nothing pending.
        EXPECT_EQ(host.te->AidPending, 0);
    }
}

// Read Buffer keeps the nulls that Read Modified leaves out, so the length follows from the screen
// size.
TEST(Tn3270Inbound, ReadBufferSendsEveryCell)
{
    Host host;
    host.record("f5 c3 1d 60 c1");
    host.te->CursorAddress = 1;
    const std::vector<uint8_t> sent = fromHex(host.answer("f2"));
    // AID, two cursor bytes, 1d and the attribute for cell 0, one byte for each of the other 1919
    // cells, then IAC EOR: 1926 bytes. No cell holds FF, so doubling adds nothing.
    ASSERT_EQ(sent.size(), 1u + 2 + 2 + 1919 + 2);
    EXPECT_EQ(hex({sent.begin(), sent.begin() + 7}), "60 40 c1 1d 60 c1 00");
    EXPECT_EQ(hex({sent.end() - 2, sent.end()}), "ff ef");
}

// Cursor 5000 on a 64 x 80 screen: the 14-bit form, which no model has.
TEST(Tn3270Inbound, FourteenBitAddressOnALargeScreen)
{
    Host host;
    // The alternate size must be set before the record, since its 7e (Erase/Write Alternate) is
    // what puts it to use.
    host.te->AltRows = 64;
    host.te->AltCols = 80;
    host.record("7e c3 11 00 05 1d c1 c1");
    ASSERT_EQ(host.te->BufferSize, 5120);
    // 5000 is 0x1388, sent as 13 88. The field address 6 goes as 00 06 and not as 40 c6: on this
    // screen small addresses take the 14-bit form too.
    EXPECT_EQ(host.press(0x7D, 5000), norm("7d 13 88 11 00 06 c1 ff ef"));
}

TEST(Tn3270Inbound, Tn3270eLongReplyHasOneHeaderAndOneEor)
{
    Host host(4);
    // Five header bytes come before the command; having seen them, the engine puts a header on its
    // own replies.
    host.record("00 00 00 00 00 7e c3");
    ASSERT_EQ(host.te->BufferSize, 27 * 132);
    host.recorder.calls.clear();
    const std::vector<uint8_t> sent = fromHex(host.answer("00 00 00 00 00 f2"));
    // 3567 bytes on an empty 27 x 132 screen, so the data leaves in pieces of 2048 and 1519. The
    // header comes once before the first piece and the EOR once after the last.
    const int reply = 1 + 2 + 27 * 132;
    EXPECT_EQ(host.recorder.calls,
              (std::vector<std::string>{"data 5", "data 2048", "data " + std::to_string(reply - 2048), "raw 2"}));
    ASSERT_EQ(sent.size(), 5u + reply + 2);
    EXPECT_EQ(hex({sent.begin(), sent.begin() + 6}), "00 00 00 00 00 60");
    // The next record gets its own header.
    host.recorder.calls.clear();
    EXPECT_EQ(host.press(0x7D, 0), norm("00 00 00 00 00 7d 40 40 ff ef"));
}

TEST(Tn3270Inbound, FramingOfDataAndCommands)
{
    Host host;
    const uint8_t reply[] = {0x7D, 0xFF, 0x40};
    // The result counts the three bytes handed in, not the doubled FF or the EOR that the last
    // argument asks for.
    EXPECT_EQ(DataToNetwork(host.te, reply, sizeof reply, 1), 3);
    EXPECT_EQ(hex(host.recorder.wire), "7d ff ff 40 ff ef");
    host.recorder.wire.clear();
    ibm_send_break(host.te);
    EXPECT_EQ(hex(host.recorder.wire), "ff f3");
    // The break is a telnet command, so it takes the raw path: sent as data its FF would be
    // doubled and the host would read a plain byte.
    EXPECT_EQ(host.recorder.calls.back(), "raw 2");
}

// The key sends IAC BREAK alone, with no AID, cursor or EOR around it.
TEST(Tn3270Inbound, AttentionKeySendsABreak)
{
    Host host;
    host.te->In3270 = 1;
    tn3270_input(host.te, 1151);
    EXPECT_EQ(hex(host.recorder.wire), "ff f3");
}

TEST(Tn3270Inbound, ReplyWaitsWhileNotConnected)
{
    Host host;
    host.recorder.connected = false;
    host.record("f5 c3 c1");
    EXPECT_EQ(host.press(0x7D, 1), "");
    // The record is finished and kept although nothing could be sent, so it must not be mixed with
    // a later one.
    EXPECT_EQ(host.te->OutRecordComplete, 1);
    // A second answer finds the first record still waiting: it stays pending,
    // built once however often it is asked for, and follows the first.
    host.press(0xF1, 1);
    EXPECT_EQ(host.te->AidPending, 1);
    // Asking again while the second answer is pending must not queue another copy; the wire check
    // below would show F1 twice.
    SendToIBM(host.te);
    host.recorder.connected = true;
    // One call sends both records in the order the keys were pressed, each with its own EOR.
    tx_send(host.te);
    EXPECT_EQ(hex(host.recorder.wire), "7d 40 c1 c1 ff ef f1 40 c1 c1 ff ef");
    EXPECT_EQ(host.te->AidPending, 0);
}

// A reply longer than both buffers while nothing can be sent: the buffers
// fill to their ends and the rest is dropped, nothing written past them.
TEST(Tn3270Inbound, BufferFullDropsTheRest)
{
    // The reply would be 3 + 64 x 80 = 5123 bytes. The two buffers keep 4096 of them, so the last
    // 1027 are lost.
    Host host;
    host.recorder.connected = false;
    host.te->AltRows = 64;
    host.te->AltCols = 80;
    host.record("7e c3");
    DoReadBuffer(host.te);
    EXPECT_EQ(host.te->OutWrite - host.te->OutBuffer, kTe3270OutBytes);
    EXPECT_EQ(host.te->ReplyWrite - host.te->ReplyBuffer, kTe3270ReplyBytes);
    host.recorder.connected = true;
    // What was kept goes out as one record; the dropped bytes are lost.
    tx_send(host.te);
    // The calls are compared from the start of the test. The closing raw 2 shows that even a cut
    // reply ends its record, so the host can tell where the next begins.
    EXPECT_EQ(host.recorder.calls, (std::vector<std::string>{"data 2048", "data 2048", "raw 2"}));
    EXPECT_EQ(host.te->AidPending, 0);
}

// The query replies of a model 2 terminal (alternate size 32 x 80).
const char *kSummary = "00 0c 81 80 80 81 84 85 86 87 88 a6";
// Every reply opens with its own length, here 0x17 = 23 bytes. 00 50 and 00 20 are the 80 columns
// and 32 rows, and the closing 0a 00 is their product, 2560.
const char *kUsableArea = "00 17 81 81 03 00 00 50 00 20 00 00 01 00 60 00 01 00 60 0c 1a 0a 00";
const char *kAlphaPartitions = "00 08 81 84 00 0a 00 00";
const char *kCharsets = "00 1b 81 85 82 00 09 0c 00 00 00 00 07 00 10 00 02 b9 00 25 01 10 f1 03 c3 01 36";
// Length 0x26 = 38: six bytes, then 0x10 = 16 pairs. The last pair is ff ff, which wireRecord
// turns into four bytes.
const char *kColor =
    "00 26 81 86 00 10 00 f4 f1 f1 f2 f2 f3 f3 f4 f4 f5 f5 f6 f6 f7 f7 f8 f8 f9 f9 fa fa fb fb fc fc fd fd fe fe ff ff";
const char *kHighlight = "00 0d 81 87 04 00 f0 f1 f1 f2 f2 f4 f4";
const char *kReplyModes = "00 07 81 88 00 01 02";
// Carries both sizes: 00 50 by 00 18 is the default 80 x 24, 00 50 by 00 20 the alternate 80 x 32.
const char *kImplicit = "00 11 81 a6 00 00 0b 01 00 00 50 00 18 00 50 00 20";

TEST(Tn3270StructuredFields, QueryReplies)
{
    // One 88 opens the record and the replies follow in the order in which kSummary lists their
    // codes; a change to the set or its order must be made in both.
    const std::string all = std::string("88 ") + kSummary + " " + kUsableArea + " " + kAlphaPartitions + " " +
        kCharsets + " " + kColor + " " + kHighlight + " " + kReplyModes + " " + kImplicit;
    struct Case {
        const char *what;
        const char *record;
        std::vector<std::string> replies;
    };
    // A field's length counts its own two bytes: 00 07 01 ff 03 00 86 is seven. A field that is
    // merely not understood is stepped over by that length, while a length that cannot be right
    // ends the walk, leaving later fields unanswered.
    const Case cases[] = {
        {"Read Partition Query", "f3 00 05 01 ff 02", {all}},
        {"Query List, all", "f3 00 06 01 ff 03 80", {all}},
        {"Query List naming Color", "f3 00 07 01 ff 03 00 86", {std::string("88 ") + kColor}},
        {"Query List in table order whatever the list order",
         "f3 00 0a 01 ff 03 00 a6 88 84 80",
         {std::string("88 ") + kSummary + " " + kReplyModes + " " + kImplicit}},
        {"Query List without codes", "f3 00 06 01 ff 03 00", {"88"}},
        {"two fields, two replies", "f3 00 07 01 ff 03 00 86 00 05 01 00 02", {std::string("88 ") + kColor, all}},
        {"a zero length ends the walk", "f3 00 00 00 05 01 ff 02", {}},
        {"a length past the record ends the walk", "f3 00 09 01 ff 03 00 86", {}},
        {"a length shorter than a field ends the walk", "f3 00 02 00 05 01 ff 02", {}},
        {"a field too short for its type is skipped", "f3 00 04 01 ff 00 05 01 ff 02", {all}},
        {"other Read Partition types are skipped", "f3 00 05 01 ff 06", {}},
        {"Erase/Reset is traced only", "f3 00 04 03 00", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Host host(2);
        std::string wire;
        // Each reply is a record with its own EOR. An empty list leaves the expected text empty,
        // so the engine must then send nothing.
        for (const std::string &reply : c.replies)
            wire += (wire.empty() ? "" : " ") + wireRecord(reply);
        EXPECT_EQ(host.answer(c.record), wire);
    }
}

TEST(Tn3270StructuredFields, Embedded3270DataStreamActsLikeTheRecord)
{
    struct Case {
        const char *what;
        const char *prefix;  // "" or a TN3270E header
        const char *field;
        bool runs;
    };
    // Both screens start with H at 0 and the field writes A at 5. Erase/Write removes the H and
    // Write keeps it, so the two commands cannot be mistaken for each other.
    const Case cases[] = {
        {"Erase/Write", "", "00 0a 40 00 f5 c3 11 40 c5 c1", true},
        {"Erase/Write on TN3270E", "00 00 00 00 00 ", "00 0a 40 00 f5 c3 11 40 c5 c1", true},
        {"Write", "", "00 0a 40 00 f1 c3 11 40 c5 c1", true},
        {"another partition", "", "00 0a 40 01 f5 c3 11 40 c5 c1", false},
        {"a read command", "", "00 05 40 00 f2", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Host plain;
        plain.record(std::string(c.prefix) + "f5 c3 c8");
        Host embedded;
        embedded.record(std::string(c.prefix) + "f5 c3 c8");
        // Twelve characters are four bytes of hex text: length, type 40 and partition. What
        // remains is the bare command, run here as an ordinary record.
        plain.record(std::string(c.prefix) + std::string(c.field).substr(12));
        embedded.recorder.wire.clear();
        embedded.record(std::string(c.prefix) + "f3 " + c.field);
        // Checked in all cases; for the embedded f2 it shows that the read is not answered.
        EXPECT_TRUE(embedded.recorder.wire.empty());
        if (c.runs)
            EXPECT_EQ(tn3270test::view(embedded.te), tn3270test::view(plain.te));
        else
            EXPECT_EQ(embedded.row(0), "H");
    }
}

}  // namespace
