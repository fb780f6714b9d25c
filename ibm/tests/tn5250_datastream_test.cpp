// 5250 host records against a control over a real window and a recording
// host: the fixtures of ibm/tests/data/5250, one malformed record per cause
// of a negative response, the orders' edge cases, the record buffer and a
// bounded random run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ibm/te3270.h"
#include "ibm/tests/ibm_test_support.h"
#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(const std::string &text)
{
    Bytes out;
    std::istringstream in(text);
    std::string part;
    while (in >> part)
        out.push_back(static_cast<uint8_t>(std::stoul(part, nullptr, 16)));
    return out;
}

std::string DataPath(const char *name)
{
    const char *top = std::getenv("ZEL_SOURCE_DIR");
    return std::string(top ? top : ZEL_SOURCE_DIR) + "/ibm/tests/data/5250/" + name;
}

// A header for a payload: length, record type, variable length 4, opcode.
Bytes Record(const Bytes &payload, int opcode = 3)
{
    const int length = static_cast<int>(payload.size()) + 10;
    Bytes r = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0x12, 0xA0, 0, 0, 4, 0, 0,
               static_cast<uint8_t>(opcode)};
    r.insert(r.end(), payload.begin(), payload.end());
    return r;
}

struct Terminal {
    ibmtest::FrameWindow frame{1100, 600};
    ibmtest::RecordingHost host;
    CTe5250Ctrl *ctrl;
    Terminal()
    {
        te3270 *te = TE5250Init(nullptr, frame.hwnd);
        ctrl = static_cast<CTe5250Ctrl *>(te->owner);
        host.attach(te);
        ctrl->OnConnect();
    }
    ~Terminal()
    {
        ctrl->GetTE()->owner = ctrl;
        delete static_cast<CIteControl *>(ctrl);
    }
    CSesStruct &s() { return *ctrl->Session(); }
    void send(const Bytes &record) { ctrl->GotData(record.data(), static_cast<int>(record.size()), true); }
    // The records sent so far, each followed by its IAC EOR.
    Bytes sent() const { return host.data; }
    unsigned char cell(int row, int col) { return s().m_CharBuffer[(row - 1) * s().m_CurSize.columns + col - 1]; }
};

TEST(Tn5250DataStream, HelloRecord)
{
    std::ifstream file(DataPath("hello.hex"));
    ASSERT_TRUE(file) << DataPath("hello.hex");
    std::string line, hex;
    while (std::getline(file, line))
        if (!line.empty() && line[0] != '#')
            hex += line + " ";
    Terminal t;
    t.send(Hex(hex));
    CSesStruct &s = t.s();
    EXPECT_EQ(s.m_CurSize.columns, 80);
    EXPECT_EQ(s.m_CurSize.rows, 25);
    const char hello[] = "HELLO";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ebc_asc(t.cell(1, 2 + i)), hello[i]);
    ASSERT_EQ(s.m_FieldTable->Count(), 1);
    EXPECT_EQ(s.m_FieldTable->Field(0)->m_Start, 81);
    EXPECT_EQ(s.m_FieldTable->Field(0)->m_Length, 10);
    EXPECT_EQ(s.m_FieldTable->Field(0)->m_FFW, 0x4000);
    EXPECT_EQ(t.cell(2, 1), 0x20) << "leading attribute";
    EXPECT_EQ(t.cell(2, 12), 0x20) << "trailing attribute";
    EXPECT_EQ(s.m_BufferAddress, 81);
    EXPECT_EQ(s.m_KeyboardState, 1);
    EXPECT_EQ(s.m_ReadCommand, 0x52);
    EXPECT_EQ(s.m_CurrentField, s.m_FieldTable->Field(0));
    EXPECT_TRUE(t.sent().empty());
    // The window shows the text after the record's redraw.
    te3270 *te = t.ctrl->GetTE();
    std::string row1;
    for (int col = 0; col < 7; ++col)
        row1.push_back(static_cast<char>(*fws_text_cell(te, te->scr_rows - 1, col)));
    EXPECT_EQ(row1, " HELLO ");
}

TEST(Tn5250DataStream, OneNegativeResponsePerMalformedRecord)
{
    std::ifstream file(DataPath("negative_responses.txt"));
    ASSERT_TRUE(file);
    std::string line;
    int cases = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t bar = line.find('|'), hash = line.find('#');
        const Bytes code = Hex(line.substr(0, bar));
        const Bytes payload = Hex(line.substr(bar + 1, hash == std::string::npos ? std::string::npos : hash - bar - 1));
        SCOPED_TRACE(line);
        Terminal t;
        t.send(Record(payload));
        Bytes expected = {0x00, 0x0e, 0x12, 0xa0, 0x00, 0x00, 0x04, 0x80, 0x00, 0x00};
        expected.insert(expected.end(), code.begin(), code.end());
        EXPECT_EQ(t.sent(), expected);
        EXPECT_EQ(t.host.raw, (Bytes{0xFF, 0xEF}));
        ++cases;
    }
    EXPECT_GT(cases, 0) << "the fixture was read";
}

TEST(Tn5250DataStream, TheTwoHundredFiftySeventhField)
{
    Terminal t;
    t.ctrl->m_ModelIndex = 1;  // 132x27 holds 256 one-cell fields
    t.s().m_CurSize = SizeTable[1];
    t.s().ChangeEmulation();
    Bytes payload;
    for (int i = 0; i < 257; ++i)
        payload.insert(payload.end(), {0x1d, 0x40, 0x00, 0x20, 0x00, 0x01});
    t.send(Record(payload));
    EXPECT_EQ(t.sent(), Hex("00 0e 12 a0 00 00 04 80 00 00 10 05 01 29"));
    EXPECT_EQ(t.s().m_FieldTable->Count(), 256);
}

TEST(Tn5250DataStream, OrderEdgeCases)
{
    {
        Terminal t;  // header says 100, 80 bytes came: processed as 80
        Bytes payload(70, 0xC1);
        Bytes r = Record(payload);
        r[1] = 100;
        t.send(r);
        EXPECT_EQ(t.cell(1, 70), 0xC1);
        EXPECT_EQ(t.cell(1, 71), 0x00);
        EXPECT_TRUE(t.sent().empty());
    }
    {
        Terminal t;  // opcode 0 only locks
        t.s().Unlock();
        t.send(Record(Hex("c1 c2"), 0));
        EXPECT_EQ(t.s().m_KeyboardState, 0);
        EXPECT_EQ(t.cell(1, 2), 0x00);
    }
    {
        Terminal t;  // SBA to row 1, column 0, then SF: a field at 0 without leading attribute
        t.send(Record(Hex("11 01 00 1d 40 00 22 00 05")));
        ASSERT_EQ(t.s().m_FieldTable->Count(), 1);
        EXPECT_EQ(t.s().m_FieldTable->Field(0)->m_Start, 0);
        EXPECT_EQ(t.cell(1, 1), 0x20) << "the fresh buffer's own first cell";
        EXPECT_EQ(t.cell(1, 6), 0x20) << "trailing attribute";
        EXPECT_TRUE(t.sent().empty());
    }
    {
        Terminal t;  // RA onto the current address writes one cell
        t.send(Record(Hex("11 02 05 02 02 05 c1")));
        EXPECT_EQ(t.cell(2, 5), 0xC1);
        EXPECT_EQ(t.cell(2, 6), 0x00);
        EXPECT_EQ(t.s().m_BufferAddress, 85);
    }
    {
        Terminal t;  // TD of 0 bytes writes nothing; its 0xFF bytes pass their cells
        t.send(Record(Hex("11 03 01 c1 c1 c1 11 03 01 10 00 00 10 00 03 c2 ff c3")));
        EXPECT_EQ(t.s().m_BufferAddress, 163);
        EXPECT_EQ(t.cell(3, 1), 0xC2);
        EXPECT_EQ(t.cell(3, 2), 0xC1);
        EXPECT_EQ(t.cell(3, 3), 0xC3);
    }
    {
        Terminal t;  // a data byte one past the last cell: the last cell kept its byte
        t.send(Record(Hex("11 18 50 c1 c2")));
        EXPECT_EQ(t.cell(24, 80), 0xC1);
    }
    {
        Terminal t;  // SOH of 4 bytes: flag, resequence, error row; no command keys
        t.s().m_FieldTable->m_CommandKeyMask = 0xFFFFFF;
        t.send(Record(Hex("01 04 10 00 02 14")));
        CFieldTable &f = *t.s().m_FieldTable;
        EXPECT_EQ(f.m_CursorInFieldsOnly, 1);
        EXPECT_EQ(f.m_ResequenceStart, 2);
        EXPECT_EQ(f.m_ErrorRow, 20);
        EXPECT_EQ(f.m_CommandKeyMask, 0u);
        t.send(Record(Hex("01 07 00 00 00 00 80 00 01")));
        EXPECT_EQ(t.s().m_FieldTable->m_CommandKeyMask, 0x800001u);
        EXPECT_TRUE(t.sent().empty());
    }
    {
        Terminal t;  // an escape inside Write to Display's data ends the command
        t.send(Record(Hex("04 11 00 00 c1 04 11 00 00 c2")));
        EXPECT_EQ(t.cell(1, 1), 0xC1);
        EXPECT_EQ(t.cell(1, 2), 0xC2);
        EXPECT_TRUE(t.sent().empty());
    }
}

TEST(Tn5250DataStream, CancelInviteAndShortRecords)
{
    Terminal t;
    t.s().m_ReadCommand = 0x52;
    t.send(Record({}, 10));
    EXPECT_EQ(t.sent(), Hex("00 0a 12 a0 00 00 04 00 00 0a"));
    EXPECT_EQ(t.s().m_Invited, 0);
    EXPECT_EQ(t.s().m_ReadCommand, 0);
    // Not invited: even a negative response stays unsent.
    t.send(Record(Hex("04 99"), 2));
    EXPECT_EQ(t.sent().size(), 10u);
    // Records shorter than a header change nothing and send nothing.
    for (const Bytes &r : {Bytes{}, Hex("00 0a 12 a0 00 00 04 00 00")})
        t.send(r);
    EXPECT_EQ(t.sent().size(), 10u);
    EXPECT_EQ(t.s().m_Invited, 0);
    // An invite-type record lets replies out again.
    t.send(Record(Hex("1f")));
    EXPECT_EQ(t.sent().size(), 24u);
}

TEST(Tn5250DataStream, RecordBuffer)
{
    Terminal t;
    // A record in two blocks is processed once, at its end.
    Bytes r = Record(Hex("11 01 01 c1 c2"));
    t.ctrl->GotData(r.data(), 12, false);
    EXPECT_EQ(t.cell(1, 2), 0x00);
    t.ctrl->GotData(r.data() + 12, static_cast<int>(r.size()) - 12, true);
    EXPECT_EQ(t.cell(1, 2), 0xC2);
    // A record longer than the buffer is dropped whole, up to its end.
    Bytes big = Record(Bytes(5000, 0xC3));
    t.ctrl->GotData(big.data(), 5000, false);
    t.ctrl->GotData(big.data() + 5000, 5000, false);
    t.ctrl->GotData(big.data() + 10000, static_cast<int>(big.size()) - 10000, true);
    EXPECT_EQ(t.cell(1, 3), 0x00);
    // The next record is read from the start of the buffer.
    t.send(Record(Hex("11 01 05 c4")));
    EXPECT_EQ(t.cell(1, 5), 0xC4);
    EXPECT_TRUE(t.sent().empty());
}

// Random and mutated records: never more than one reply per record, and the
// session stays usable.
TEST(Tn5250DataStream, RandomRecordsKeepTheSessionSound)
{
    std::mt19937 random(62);
    const Bytes seeds[] = {Hex("04 40 04 11 00 08 11 01 02 c8 c5 d3 d3 d6 11 02 01 1d 40 00 20 00 0a 04 52 00 00"),
                           Hex("01 07 10 00 02 18 00 00 00 11 05 01 1d 40 00 20 00 05 1d 60 80 02 22 00 03"),
                           Hex("04 20 00 02 02 05 c1 03 03 05 03 01 02 10 00 02 c1 ff 04 21 c1 c2 13 02 02")};
    Terminal t;
    for (int round = 0; round < 400; ++round) {
        Bytes payload = seeds[round % 3];
        const int edits = static_cast<int>(random() % 6);
        for (int e = 0; e < edits && !payload.empty(); ++e) {
            const size_t at = random() % payload.size();
            switch (random() % 3) {
            case 0: payload[at] = static_cast<uint8_t>(random()); break;
            case 1: payload.erase(payload.begin() + static_cast<long>(at)); break;
            default:
                payload.insert(payload.begin() + static_cast<long>(at), static_cast<uint8_t>(random() % 0x30));
                break;
            }
        }
        if (round % 5 == 0) {
            payload.resize(random() % 40);
            for (uint8_t &b : payload)
                b = static_cast<uint8_t>(random());
        }
        const size_t before = t.host.raw.size();
        t.send(Record(payload, round % 7 == 0 ? static_cast<int>(random() % 14) : 3));
        ASSERT_LE(t.host.raw.size() - before, 4u) << "at most a reply and an echo";
        CSesStruct &s = t.s();
        ASSERT_TRUE(s.m_FieldTable->Sound());
        ASSERT_LE(s.m_LastAddress, s.m_CurSize.columns * s.m_CurSize.rows - 1);
        if (!s.m_Invited)
            t.send(Record({}, 1));
    }
}

}  // namespace
