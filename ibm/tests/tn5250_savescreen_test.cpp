// The saved screen: its run-length code, Save Screen's bytes, random
// sessions through Save and Restore, and saved data that Restore refuses
// before it changes anything.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ibm/tests/tn5250_test_support.h"

namespace {

using namespace tn5250test;

// Returns the coded form of a whole byte string. Three output bytes per input byte is the worst
// case, an isolated 0x11 that becomes 11 11 01, so the buffer holds any input.
Bytes Compressed(const Bytes &in)
{
    Bytes work = in;
    Bytes out(in.size() * 3 + 3, 0xEE);
    // Compress advances count by what it writes, so byte 0 has to keep its 0xEE filler and the
    // result starts at byte 1.
    int count = 1;  // appends after what is there
    CDataStream::Compress(work.data(), 0, static_cast<int>(work.size()) - 1, out.data(), count);
    EXPECT_EQ(out[0], 0xEE);
    return Bytes(out.begin() + 1, out.begin() + count);
}

// A run is written as 0x11, the byte, the count. Runs of one to three stay plain, except for 0x11
// itself, which is coded even when single. Counts stop at 255: 300 bytes become a run of 0xff and
// one of 0x2d (45), and 256 nulls become a full run and one plain null.
TEST(Tn5250SavedScreen, RunLengthCode)
{
    struct Case {
        Bytes in;
        const char *out;
    } cases[] = {
        {Bytes{0x11}, "11 11 01"},
        {Bytes(300, 0x41), "11 41 ff 11 41 2d"},
        {Bytes(3, 0x41), "41 41 41"},
        {Bytes(4, 0x41), "11 41 04"},
        {Bytes(4, 0x11), "11 11 04"},
        {Bytes{0xC1, 0x11, 0x11, 0xC2}, "c1 11 11 01 11 11 01 c2"},
        {Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0xC1}, "11 00 05 c1"},
        {Bytes(255, 0x00), "11 00 ff"},
        {Bytes(256, 0x00), "11 00 ff 00"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(Compressed(k.in), Hex(k.out)) << k.out;
    Bytes nothing(4, 0xEE);
    int count = 2;
    // The last index is inclusive, so first 3 with last 2 is the empty range.
    CDataStream::Compress(nothing.data(), 3, 2, nothing.data(), count);
    EXPECT_EQ(count, 2) << "an empty range appends nothing";
}

// The saved-screen bytes of what a Save Screen sent: payload without header and end mark.
Bytes SavedScreen(Terminal &t)
{
    t.host_sends("04 02");
    Bytes sent = t.take();
    EXPECT_GE(sent.size(), 12u + 30u);
    // EXPECT_GE does not stop the function, and with a shorter reply the two iterators below would
    // cross.
    if (sent.size() < 12)
        return {};
    EXPECT_EQ(sent[9], 4) << "opcode";
    return Bytes(sent.begin() + 10, sent.end() - 2);
}

TEST(Tn5250SavedScreen, SaveCountsTheCodedBytes)
{
    Terminal t;
    // The field's attribute goes to row 2, column 1 (address 80), its data starts at 81 (0x51),
    // and the cursor order 13 02 03 gives (2 - 1) * 80 + 3 - 1 = 82 (0x52), which appears twice in
    // the fixed part checked below.
    t.host_sends("04 11 00 00 11 02 01 1d 40 00 20 00 05 c1 c2 13 02 03");
    t.cell(10, 10) = 0x11;
    const Bytes saved = SavedScreen(t);
    ASSERT_GE(saved.size(), 27u);
    EXPECT_EQ(
        Bytes(saved.begin(), saved.begin() + 4),
        (Bytes{0x04, 0x12, static_cast<uint8_t>((saved.size() - 4) >> 8), static_cast<uint8_t>(saved.size() - 4)}));
    // The fixed part ends at byte 26 with the field count. Eight bytes per field follow, then the
    // error line's length byte and, if it is not 0, its coded bytes, then a two-byte length and
    // the coded screen.
    EXPECT_EQ(Bytes(saved.begin() + 4, saved.begin() + 27),
              Hex("00 50 00 18 00 52 00 52 00 00 00 00 00 00 01 00 04 18 00 00 00 00 01"));
    EXPECT_EQ(Bytes(saved.begin() + 27, saved.begin() + 35), Hex("00 51 00 05 40 00 01 00"));
    EXPECT_EQ(saved[35], 0) << "no saved error line";
    const int m = (saved[36] << 8) | saved[37];
    // The length counts coded bytes, not the 1920 cells, and has to reach exactly to the end of
    // the record.
    EXPECT_EQ(static_cast<size_t>(m), saved.size() - 38);
    const Bytes expected = Compressed(Bytes(t.s().m_CharBuffer, t.s().m_CharBuffer + 1920));
    EXPECT_EQ(Bytes(saved.begin() + 38, saved.end()), expected);
    // The 0x11 byte is there as a run of one.
    const Bytes run = Hex("11 11 01");
    EXPECT_NE(std::search(saved.begin() + 38, saved.end(), run.begin(), run.end()), saved.end());
}

// The state that a restore must reproduce and a refused restore must leave alone. It copies the
// buffers and field values, so later changes in the terminal do not reach it.
struct Snapshot {
    int columns, rows, home, cursor, state, saved_state, error_row, reseq;
    uint32_t mask;
    Bytes buffer, error_line;
    std::vector<std::tuple<int, int, int, int, int, int, int>> fields;
    explicit Snapshot(Terminal &t)
    {
        CSesStruct &s = t.s();
        CFieldTable &f = t.table();
        columns = s.m_CurSize.columns;
        rows = s.m_CurSize.rows;
        home = s.m_InsertCursorAddress;
        cursor = s.m_BufferAddress;
        state = s.m_KeyboardState;
        saved_state = s.m_SavedKeyboardState;
        error_row = f.m_ErrorRow;
        reseq = f.m_ResequenceStart;
        mask = f.m_CommandKeyMask;
        buffer.assign(s.m_CharBuffer, s.m_CharBuffer + s.m_LastAddress + 1);
        // Without a saved error line the vector stays empty, which keeps "none" distinct from a
        // line of blanks or nulls.
        if (s.m_SavedErrorLine)
            error_line.assign(s.m_SavedErrorLine, s.m_SavedErrorLine + columns);
        for (int i = 0; i < f.Count(); ++i) {
            const FieldDescriptor &d = *f.Field(i);
            // Only the low byte of m_NextReseq is compared, so -1 and 255 count as equal.
            fields.emplace_back(d.m_Start, d.m_Length, d.m_FFW, d.m_NextReseq & 0xFF, d.m_Transparent, d.m_EdgeTrigger,
                                d.m_SelectorField);
        }
    }
    bool operator==(const Snapshot &o) const
    {
        // A member added to the struct must be added to both ties, or a difference in it goes
        // unnoticed.
        return std::tie(columns, rows, home, cursor, state, saved_state, error_row, reseq, mask, buffer, error_line,
                        fields) ==
            std::tie(o.columns, o.rows, o.home, o.cursor, o.state, o.saved_state, o.error_row, o.reseq, o.mask,
                     o.buffer, o.error_line, o.fields);
    }
};

// One byte as a blank and two digits, so that pieces can be joined into a payload. Higher bits are
// dropped, which makes HexOf(random()) a random byte.
std::string HexOf(int value)
{
    char text[4];
    std::snprintf(text, sizeof text, " %02x", value & 0xFF);
    return text;
}

TEST(Tn5250SavedScreen, RandomSessionsRoundTrip)
{
    // The fixed seed makes a failing round repeatable with the same build.
    std::mt19937 random(5250);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int model = static_cast<int>(random() % 3);
        Terminal t(model);
        if (round % 4 == 3)
            t.host_sends("04 20 00");  // 132x28
        // Read after the possible change of size, since the addresses and the error row below
        // depend on it.
        const int columns = t.columns(), rows = t.s().m_CurSize.rows;
        // A header, then fields in ascending order with random format words and control words.
        std::string wtd = "04 11 00 08 01 07 10 00" + HexOf(round % 3) + HexOf(1 + random() % rows) + HexOf(random()) +
            HexOf(random()) + HexOf(random());
        int address = static_cast<int>(random() % 40);
        for (int i = 0; i < 30; ++i) {
            const int length = 1 + static_cast<int>(random() % 12);
            // The field needs its attribute, its data and one cell behind them on the screen.
            if (address + length + 2 >= columns * rows)
                break;
            wtd += " 11" + HexOf(address / columns + 1) + HexOf(address % columns + 1) + " 1d";
            // The top two bits are 01 in either branch, which marks a field format word; control
            // words start with 10.
            wtd += HexOf(0x40 | (random() % 0x40 & ~0x07 ? random() % 0x40 : 0)) + HexOf(random() & 0xFD);
            // 0 sends no control word, so fields without one are covered too.
            const int fcw = static_cast<int>(random() % 5);
            if (fcw == 1)
                wtd += " 84 00";
            if (fcw == 2)
                wtd += " 85 01";
            if (fcw == 3)
                wtd += " 81 02";
            if (fcw == 4)
                wtd += " 80" + HexOf(1 + random() % 30);
            wtd += " 20 00" + HexOf(length);
            // With address 10 and length 5 the attribute is at 10, the data at 11 to 15 and the
            // cell behind at 16, so the next attribute is at 17 or later and fields do not
            // overlap.
            address += length + 2 + static_cast<int>(random() % 30);
        }
        t.host_sends(wtd);
        // Random cells: runs, 0x11 bytes and single bytes.
        for (int a = 0; a <= t.s().m_LastAddress;) {
            const int run = 1 + static_cast<int>(random() % 9);
            const int pick = static_cast<int>(random() % 4);
            // Runs of one to nine lie on both sides of the coding threshold of four, and a quarter
            // of them are 0x11, the byte that needs escaping.
            const uint8_t b = pick == 0 ? 0x11 : pick == 1 ? 0x00 : static_cast<uint8_t>(random());
            for (int i = 0; i < run && a <= t.s().m_LastAddress; ++i, ++a)
                t.s().m_CharBuffer[a] = b;
        }
        t.s().m_BufferAddress = static_cast<int>(random() % (t.s().m_LastAddress + 1));
        if (round % 2)
            t.host_sends("04 21 28 f0 f0 f0 f5 20");  // an error message: a saved error line
        // Drops earlier replies, because SavedScreen expects its own record at the start of what
        // take() returns.
        t.take();
        const Bytes saved = SavedScreen(t);
        const Snapshot before(t);
        ASSERT_GT(t.table().Count(), 0);

        // The target may have another model and has text of its own, so the restore has to replace
        // both size and contents.
        Terminal u(static_cast<int>(random() % 3));
        u.host_sends("04 11 00 00 11 05 05 c1 c1");
        // The saved bytes begin with 04 12, the restore command itself, so the host returns them
        // unchanged.
        u.send(Record(saved, 5));
        EXPECT_TRUE(u.take().empty());
        const Snapshot after(u);
        EXPECT_TRUE(after == before);
        // Not part of the snapshot: the current field has to match the restored cursor in the new
        // table.
        EXPECT_EQ(u.s().m_CurrentField, u.s().GetField(u.s().m_BufferAddress));
        EXPECT_TRUE(u.table().Sound());
        EXPECT_EQ(u.ctrl->GetTE()->scr_rows, rows);
        EXPECT_EQ(u.ctrl->GetTE()->scr_cols, columns);
    }
}

TEST(Tn5250SavedScreen, RestoreRefusesBeforeChangingAnything)
{
    Terminal source;
    source.host_sends("04 11 00 08 11 02 01 1d 40 00 20 00 05 c1 c2");
    const Bytes good = SavedScreen(source);
    // The offset just behind the field entries, where the error line's length byte stands: 35 with
    // one field.
    const int fields_at = 27 + 8 * good[26];
    // Bytes to overwrite in a good record and the expected answer: 22 at the end for values out of
    // range, 21 for lengths that do not fit the data. The cursor and home cases use 0x0780 = 1920,
    // one past the last cell of 80x24.
    struct Case {
        const char *what;
        int offset;  // -1: cut the record
        std::vector<int> bytes;
        const char *response;
    } cases[] = {
        {"0x0 size", 4, {0, 0, 0, 0}, "10 05 01 22"},
        {"200 columns", 4, {0, 200}, "10 05 01 22"},
        {"65535x65535", 4, {0xff, 0xff, 0xff, 0xff}, "10 05 01 22"},
        {"132x24", 4, {0, 132}, "10 05 01 22"},
        {"keyboard state 5", 18, {5}, "10 05 01 22"},
        {"saved state 9", 19, {9}, "10 05 01 22"},
        {"error row 0", 21, {0}, "10 05 01 22"},
        {"error row past the screen", 21, {25}, "10 05 01 22"},
        {"cursor past the screen", 8, {0x07, 0x80}, "10 05 01 22"},
        {"home past the screen", 10, {0x07, 0x80}, "10 05 01 22"},
        {"length past the record", 2, {0x7f, 0xff}, "10 05 01 21"},
        {"a cut record", -1, {}, "10 05 01 21"},
        {"a field count past the data", 26, {200}, "10 05 01 21"},
        {"an error line length past the data", fields_at, {250}, "10 05 01 21"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Bytes bad = good;
        // Record() computes its header from the shortened payload, so only the length inside the
        // saved data is now wrong.
        if (k.offset < 0)
            bad.resize(bad.size() - 5);
        else
            for (size_t i = 0; i < k.bytes.size(); ++i)
                bad[k.offset + i] = static_cast<uint8_t>(k.bytes[i]);
        Terminal t;
        // Field and text differ from the source's, so even a partly applied restore would show in
        // the snapshot.
        t.host_sends("04 11 00 08 11 03 01 1d 40 00 20 00 07 c3 c4 c5");
        const Snapshot before(t);
        t.send(Record(bad, 5));
        EXPECT_EQ(t.take(), Sent(Hex(k.response), 0, 0x80));
        EXPECT_TRUE(Snapshot(t) == before);
    }
}

TEST(Tn5250SavedScreen, FieldsTheTableRefusesAreSkipped)
{
    Terminal source;
    source.host_sends("04 11 00 08 11 02 01 1d 40 00 20 00 05 11 04 01 1d 40 00 20 00 05");
    Bytes saved = SavedScreen(source);
    ASSERT_EQ(saved[26], 2);
    // The second field moved inside the first, and a third past the screen's end.
    saved[27 + 8] = 0x00;
    // 0x0053 is 83, inside the first field's cells 81 to 85.
    saved[27 + 9] = 0x53;
    // 0x077f is 1919, the last cell, so nine cells cannot fit.
    const Bytes past = Hex("07 7f 00 09 40 00 03 00");
    saved.insert(saved.begin() + 27 + 16, past.begin(), past.end());
    saved[26] = 3;
    // The length leaves out the command and itself, four bytes. It must follow the insertion, or
    // the record would be judged by its old size.
    saved[2] = static_cast<uint8_t>((saved.size() - 4) >> 8);
    saved[3] = static_cast<uint8_t>(saved.size() - 4);
    Terminal t;
    t.send(Record(saved, 5));
    // Unlike a bad size or cursor, a bad field draws no negative response; the rest is restored.
    EXPECT_TRUE(t.take().empty());
    ASSERT_EQ(t.table().Count(), 1);
    EXPECT_EQ(t.table().Field(0)->m_Start, 81);
    EXPECT_TRUE(t.table().Sound());
}

TEST(Tn5250SavedScreen, ExpansionStopsAtItsBuffers)
{
    Terminal source;
    source.host_sends("04 21 28 f0 f0 f0 f5 20");
    Bytes saved = SavedScreen(source);
    // Without field entries the error line's length byte is at 27, where the record is cut and
    // rebuilt.
    ASSERT_EQ(saved[26], 0);
    // Replace the coded error line and screen by runs far longer than they hold.
    saved.resize(27);
    // Ten runs of 255 are 2550 cells for a line of 80; the twenty below are 5100 for a screen of
    // 1920.
    saved.push_back(30);
    for (int i = 0; i < 10; ++i)
        saved.insert(saved.end(), {0x11, 0xC1, 0xFF});
    Bytes screen;
    for (int i = 0; i < 20; ++i)
        screen.insert(screen.end(), {0x11, 0xC2, 0xFF});
    screen.insert(screen.end(), {0xC3, 0x11});  // a run cut short at the end
    saved.push_back(static_cast<uint8_t>(screen.size() >> 8));
    saved.push_back(static_cast<uint8_t>(screen.size()));
    saved.insert(saved.end(), screen.begin(), screen.end());
    saved[2] = static_cast<uint8_t>((saved.size() - 4) >> 8);
    saved[3] = static_cast<uint8_t>(saved.size() - 4);
    Terminal t;
    t.send(Record(saved, 5));
    EXPECT_TRUE(t.take().empty());
    ASSERT_NE(t.s().m_SavedErrorLine, nullptr);
    EXPECT_EQ(Bytes(t.s().m_SavedErrorLine, t.s().m_SavedErrorLine + 80), Bytes(80, 0xC1));
    // The screen is full before the trailing 0xC3 is reached, so it must not appear.
    EXPECT_EQ(Bytes(t.s().m_CharBuffer, t.s().m_CharBuffer + 1920), Bytes(1920, 0xC2));
    // Without coded cells the screen comes back cleared, and the session takes records.
    saved.resize(28 + 30);
    // Keeps the 27 fixed bytes, the length byte and the 30 coded bytes of the error line, and
    // gives the screen a length of 0.
    saved.insert(saved.end(), {0x00, 0x00});
    saved[2] = static_cast<uint8_t>((saved.size() - 4) >> 8);
    saved[3] = static_cast<uint8_t>(saved.size() - 4);
    t.send(Record(saved, 5));
    ASSERT_NE(t.s().m_CharBuffer, nullptr);
    EXPECT_EQ(t.cell(1, 1), 0x20);
    EXPECT_EQ(t.cell(3, 3), 0x00);
    t.host_sends("11 01 02 c9");
    EXPECT_EQ(t.cell(1, 2), 0xC9);
}

TEST(Tn5250SavedScreen, ErrorLineTooLongForItsLengthByte)
{
    Terminal t(1);  // 132 columns: 66 isolated 0x11 bytes take 264 coded bytes
    t.host_sends("04 11 00 00 11 02 01 1d 40 00 20 00 05");
    Bytes message = {0x28};
    // 66 bytes of 0x11 take 198 coded bytes and the 66 others one each: 264, more than a length
    // byte can hold.
    for (int i = 1; i < 132; ++i)
        message.push_back(i % 2 ? 0x11 : 0xC1);
    // Has to come first, as the copy below writes into the line that m_SavedErrorLine points to.
    t.s().SaveErrorLine();
    std::memcpy(t.s().m_SavedErrorLine, message.data(), message.size());
    const Bytes saved = SavedScreen(t);
    ASSERT_GE(saved.size(), 36u);
    EXPECT_EQ(saved[27 + 8], 0) << "saved as absent";
    Terminal u(1);
    u.send(Record(saved, 5));
    EXPECT_EQ(u.s().m_SavedErrorLine, nullptr);
    // Leaving out the error line must not shift what follows it or cost the field.
    EXPECT_EQ(u.table().Count(), 1);
}

}  // namespace
