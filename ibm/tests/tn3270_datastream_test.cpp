// The 3270 data stream from the host: header, commands, WCC, orders and the
// field model, on records small enough to show each rule.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ibm/tests/tn3270_test_support.h"
#include "support/trace.h"

namespace {

using tn3270test::fromHex;
using tn3270test::Screen;

// Nothing changed since the last repaint.
void markRepainted(te3270 *te)
{
    // LowestChanged above HighestChanged is how an empty range is written. A first change at
    // address 160 can then lower one bound and raise the other to 160, and a test can ask for
    // "nothing changed" by comparing the two.
    te->LowestChanged = te->BufferSize;
    te->HighestChanged = -1;
    std::memset(te->RowChanged, 0, sizeof te->RowChanged);
}

// The highlighting sits in bits 12 to 15 of a cell's attribute word, above the two colours: 0xC305
// gives 0xC, and 0x1B0B gives 1.
int highlightOf(const te3270 *te, int address)
{
    return (te->CellAttrs[address] >> 12) & 0xF;
}

// The answer compared here is the one for the last record of a case. A dropped record still
// answers with its full length, so row 0 and the header flag are what tell a dropped record from a
// parsed one. A header with nothing behind it leaves the flag at 0; one followed by a command sets
// it.
TEST(Tn3270DataStream, Tn3270eHeaders)
{
    struct Case {
        const char *what;
        const char *records;  // records before the one looked at, then it, separated by '|'
        int answer;
        int header;
        const char *row0;
    };
    const Case cases[] = {
        {"a header alone is dropped", "00 00 00 00 00", 5, 0, ""},
        {"less than a header is dropped", "00 00 00", 3, 0, ""},
        {"a 3270-DATA record", "00 00 00 00 01 f5 c3 c1", 8, 1, "A"},
        {"read buffer answers up to its command", "00 00 00 00 01 f5 c3 c1|00 00 00 00 02 f2", 6, 1, "A"},
        {"once agreed, a record of another type is dropped", "00 00 00 00 01 f5 c3 c1|03 00 00 00 02 f5 c3 c2", 8, 1,
         "A"},
        {"once agreed, a record whose first byte is a command is a header, dropped",
         "00 00 00 00 01 f5 c3 c1|f5 c3 c2 c3 c4", 5, 1, "A"},
        {"without a header a record is a command", "f5 c3 c2", 3, 0, "B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Screen screen;
        std::string records = c.records;
        int answer = 0;
        // The test is <= because the last record has no bar after it: bar becomes the string's
        // size, start goes one past that, and the loop ends. Each pass overwrites answer, so the
        // last one remains.
        for (size_t start = 0; start <= records.size();) {
            size_t bar = records.find('|', start);
            if (bar == std::string::npos)
                bar = records.size();
            answer = screen.record(records.substr(start, bar - start));
            start = bar + 1;
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(screen.te->TN3270EHeader, c.header);
        EXPECT_EQ(screen.row(0), c.row0);
    }
}

TEST(Tn3270DataStream, EraseWriteSetsTheScreenSize)
{
    Screen screen(2);  // IBM-3278-3: 24 x 80, alternate 32 x 80
    // Two address bytes carry six bits each: 40 c5 is 0 * 64 + 5, address 5. The cursor order 13
    // comes before the A, so the cursor stays at 5 while the A moves the buffer address on.
    screen.record("f5 c3 11 40 c5 13 c1");
    EXPECT_EQ(screen.te->CursorAddress, 5);
    // 5d 7f is 29 * 64 + 63 = 1919, the last cell of a 24 x 80 screen. With 2560 cells the buffer
    // address goes on to 1920 after the B; on the smaller screen it would wrap to 0.
    screen.record("7e c3 11 5d 7f c2");  // Erase/Write Alternate
    EXPECT_EQ(screen.te->ScreenRows, 32);
    EXPECT_EQ(screen.te->BufferSize, 2560);
    EXPECT_EQ(screen.te->CursorAddress, 0);
    EXPECT_EQ(screen.cell(1919), 0xA1);  // B
    EXPECT_EQ(screen.te->BufferAddress, 1920);
    // The plain Erase/Write brings back the smaller size. The B at 1919 lies inside both sizes, so
    // finding a null there shows that the buffer was erased as well as resized.
    screen.record("f5 c3");
    EXPECT_EQ(screen.te->ScreenRows, 24);
    EXPECT_EQ(screen.te->ScreenCols, 80);
    EXPECT_EQ(screen.te->BufferSize, 1920);
    EXPECT_EQ(screen.te->BufferAddress, 0);
    EXPECT_EQ(screen.te->CursorAddress, 0);
    EXPECT_EQ(screen.cell(1919), 0);
}

TEST(Tn3270DataStream, ChangedRangeCoversWhatTheHostWrote)
{
    Screen screen;
    // Held, as while the session feeds host data: the range stays to be seen.
    screen.te->ScreenHeld = 1;
    // Fields start at 0 and at 80 (c1 50 is 64 + 16), with ABC in cells 1 to 3. The steps below
    // build on this screen in order.
    screen.record("f5 c3 11 40 40 1d 60 c1 c2 c3 11 c1 50 1d 40");
    markRepainted(screen.te);
    // One character in row 2.
    screen.record("f1 c3 11 c2 60 c4");
    EXPECT_EQ(screen.te->LowestChanged, 160);
    EXPECT_EQ(screen.te->HighestChanged, 160);
    EXPECT_EQ(screen.te->RowChanged[2], 1);
    EXPECT_EQ(screen.te->RowChanged[1], 0);
    // Start Field with the attribute already there changes nothing.
    markRepainted(screen.te);
    // The order carries 0x60 while the buffer holds 0xE0, the same attribute with its two top bits
    // set. The comparison has to be made on the stored form, or this rewrite would count as a
    // change.
    screen.record("f1 c3 11 40 40 1d 60");
    EXPECT_GT(screen.te->LowestChanged, screen.te->HighestChanged);
    // Data over a field attribute removes the field: every boundary after it
    // moves, so the whole screen is to be repainted.
    screen.record("f1 c3 11 c1 50 c5");
    EXPECT_EQ(screen.te->LowestChanged, 0);
    EXPECT_EQ(screen.te->HighestChanged, 1919);
    EXPECT_EQ(tn3270_screen_fields(screen.te), (std::vector<std::pair<int, int>>{{0, 0xE0}}));
    // Data that wraps marks the last cell as well as the first.
    markRepainted(screen.te);
    // A goes to 1919 and B wraps to 0, where it also replaces the field attribute. The buffer
    // address ends at 1. A range kept as a low and a high bound can't describe two separate ends,
    // so it spans the whole screen.
    screen.record("f1 c3 11 5d 7f c1 c2");
    EXPECT_EQ(screen.te->LowestChanged, 0);
    EXPECT_EQ(screen.te->HighestChanged, 1919);
    EXPECT_EQ(screen.te->BufferAddress, 1);
}

TEST(Tn3270DataStream, GraphicEscapeCharactersAreStoredUnconverted)
{
    Screen screen;
    // GE and its character are the record's last two bytes.
    screen.record("f5 c3 c1 08 ad");
    // Flag value 2 marks a graphic-escape cell, where 1 marks a field start. The byte stays as the
    // host sent it, so a reader of the buffer needs the flag to know that 0xAD is not a display
    // code.
    EXPECT_EQ(screen.cell(1), 0xAD);
    EXPECT_EQ(screen.te->CellFlags[1], 2);
    EXPECT_EQ(highlightOf(screen.te, 1), 2);
    EXPECT_EQ(screen.te->GraphicEscape, 0);
    // Repeat to Address of a graphic-escape character.
    screen.record("f5 c3 3c 40 c3 08 c5 c1");
    // The stop address 3 is not filled. The repeated 0xC5 is kept raw in cells 0 to 2, and the C1
    // after the order is an ordinary A again, converted to 0xA0 with flag 0: the escape covers one
    // character.
    for (int address = 0; address < 3; ++address) {
        EXPECT_EQ(screen.cell(address), 0xC5);
        EXPECT_EQ(screen.te->CellFlags[address], 2);
    }
    EXPECT_EQ(screen.cell(3), 0xA0);
    EXPECT_EQ(screen.te->CellFlags[3], 0);
    // A GE without its character is an order cut short.
    screen.record("f5 c3 c1 08");
    EXPECT_EQ(screen.te->BufferAddress, 1);
}

// The fill runs from the current address up to, but not including, the stop, and the buffer
// address ends at the stop. In the first case 5 to 10 fills cells 5 to 9. The stop 30 00 has its
// two top bits clear, so it is read as a 14-bit number, 12288, which is beyond the screen.
TEST(Tn3270DataStream, RepeatToAddressStops)
{
    struct Case {
        const char *what;
        const char *record;
        int filledFrom, filledTo;  // cells holding the repeated X
        int bufferAddress;
    };
    const Case cases[] = {
        {"up to the stop address", "f5 c3 11 40 c5 3c 40 ca e7", 5, 9, 10},
        {"a stop equal to the address fills the buffer", "f5 c3 11 c1 c1 3c c1 c1 e7", 0, 1919, 65},
        {"a stop beyond the screen fills to the last cell", "f5 c3 11 5d 7a 3c 30 00 e7", 1914, 1919, 0},
        {"a stop before the address wraps", "f5 c3 11 5d 7e 3c 40 c2 e7", 1918, 1919, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Screen screen;
        screen.record(c.record);
        for (int address = 0; address < 1920; ++address) {
            // One from-to pair can't describe a fill that wraps, so the second half adds cells 0
            // and 1 for the last case. The buffer address of 2 tells it from the case before it,
            // which also starts above 1000 but stops at the last cell.
            const bool filled = (address >= c.filledFrom && address <= c.filledTo) ||
                (c.filledFrom > 1000 && c.bufferAddress == 2 && address < 2);
            ASSERT_EQ(screen.cell(address), filled ? 0xB7 : 0) << "address " << address;
        }
        EXPECT_EQ(screen.te->BufferAddress, c.bufferAddress);
    }
}

TEST(Tn3270DataStream, ProgramTab)
{
    // An input field at 0 holding ten A, a protected label at 11, an input
    // field at 62 holding B.
    const char *screenRecord = "f5 c3 11 40 40 1d 40 c1 c1 c1 c1 c1 c1 c1 c1 c1 c1 1d 60 d3 11 40 7e 1d 40 c2";
    // Cell 13 is the blank written after the L in the expected rows. These 49 are cells 14 to 62,
    // the last of them the field attribute at 62, which puts the B at 63.
    const std::string gap(49, ' ');
    struct Case {
        const char *what;
        const char *record;
        std::string row0;
        int bufferAddress;
    };
    // In the first case the X goes to cell 2, the tab nulls cells 3 to 10 and stops at the
    // attribute at 11. It then passes over the protected field and lands at 63, the cell after the
    // attribute at 62. In the second case the tab follows an address order directly, so the same
    // move erases nothing.
    const Case cases[] = {
        {"after data it nulls the rest of the field", "f1 c3 11 40 c2 e7 05", " AX         L " + gap + "B", 63},
        {"after an order it nulls nothing", "f1 c3 11 40 c3 05", " AAAAAAAAAA L " + gap + "B", 63},
        {"with no unprotected field after it, address 0", "f1 c3 11 40 7f 05", " AAAAAAAAAA L " + gap + "B", 0},
        {"after data in the last field it nulls to the end", "f1 c3 11 40 7f c4 c5 05", " AAAAAAAAAA L " + gap + "DE",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Screen screen;
        screen.record(screenRecord);
        screen.record("f1 c3 11 5d 7e c1");  // a character at 1918, before the last cell
        screen.record(c.record);
        EXPECT_EQ(screen.row(0), c.row0);
        // The expected value is picked by the words "nulls to the end" in the case's description,
        // so rewording that case changes what is checked. There D and E fill 63 and 64, and the
        // nulls run on through 1918.
        EXPECT_EQ(screen.te->BufferAddress, c.bufferAddress);
        // Nulls never reach the last cell, which the search does not examine.
        EXPECT_EQ(screen.cell(1918), std::string(c.what).find("nulls to the end") != std::string::npos ? 0 : 0xA0);
    }
}

TEST(Tn3270DataStream, EraseUnprotectedToAddress)
{
    Screen screen;
    // Protected fields start at 0 and 16, holding K and KE; the unprotected field at 10 holds EEE.
    screen.record("f5 c3 11 40 40 1d 60 d2 11 40 4a 1d 40 c5 c5 c5 11 40 50 1d 60 d2 c5");
    // The three E go, and the protected text stays. The A after the order lands at 5, inside a
    // protected field: protection limits the erase, not what the host writes.
    screen.record("f1 c3 11 40 c5 12 40 c5 c1");  // equal addresses: the whole buffer
    EXPECT_EQ(screen.row(0), " K   A           KE");
    EXPECT_EQ(screen.te->BufferAddress, 6);
    // A stop beyond the screen ends the record; what came before stays.
    screen.record("f1 c3 11 40 4b c2 12 3f ff c3");
    EXPECT_EQ(screen.row(0), " K   A     B     KE");
}

TEST(Tn3270DataStream, WriteControlCharacterActsAtTheRecordEnd)
{
    struct Case {
        const char *what;
        const char *record;
        bool unlocked;
    };
    // In the WCC, bit 0x02 restores the keyboard and bit 0x01 resets the MDTs, so c2 unlocks and
    // c1 does not. The two cut records show that the restore is still carried out when parsing
    // stops early; otherwise a bad order would leave the operator locked out.
    const Case cases[] = {
        {"Write with keyboard restore", "f1 c2 c1", true},
        {"Write without it", "f1 c1 c1", false},
        {"restore after an address beyond the screen", "f1 c2 c1 11 3f ff c2", true},
        {"restore after a cut order", "f1 c2 c1 29 02 42", true},
        {"Erase All Unprotected restores always", "6f", true},
        {"an unknown command restores nothing", "44 c2 c1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Screen screen;
        te3270 *te = screen.te;
        // The screen starts as it would after Enter: locked, waiting, and with an AID pending. A
        // restore must clear the lock, its indicator and the AID together.
        te->KeyboardLocked = 1;
        te->SystemLockIndicator = 1;
        te->WaitIndicator = 1;
        te->AID = 0x7D;
        screen.record(c.record);
        EXPECT_EQ(te->KeyboardLocked, c.unlocked ? 0 : 1);
        EXPECT_EQ(te->SystemLockIndicator, c.unlocked ? 0 : 1);
        EXPECT_EQ(te->AID, c.unlocked ? 0 : 0x7D);
    }
    // Every write-type command tells the operator the host answered.
    for (const char *record : {"f1 c3", "f5 c3", "7e c3", "6f"}) {
        Screen screen;
        screen.te->WaitIndicator = 1;
        screen.record(record);
        EXPECT_EQ(screen.te->WaitIndicator, 0) << record;
    }
}

TEST(Tn3270DataStream, UnknownCommandStillParsesItsOrders)
{
    Screen screen;
    // The byte after the unknown command is still taken as a WCC. Were it read as data, a C would
    // stand at address 0; the A at 1 comes from the address order.
    screen.record("44 c3 11 40 c1 c1");
    EXPECT_EQ(screen.cell(1), 0xA0);
}

TEST(Tn3270DataStream, EraseAllUnprotectedPlacesTheCursor)
{
    Screen screen;
    // Field attributes stand at 0 (protected), 20 (unprotected, modified) and 40 (protected,
    // modified). AB fills 21 and 22, so the cursor belongs at 21, the first cell the operator can
    // type in.
    screen.record("f5 c3 11 40 40 1d 60 d3 11 40 d4 1d c1 c1 c2 11 40 e8 1d e1");
    screen.record("6f");
    EXPECT_EQ(screen.te->CursorAddress, 21);
    EXPECT_EQ(screen.row(0), " L");
    // MDTs are cleared, the protected field's too.
    EXPECT_EQ(tn3270_screen_fields(screen.te), (std::vector<std::pair<int, int>>{{0, 0xE0}, {20, 0xC0}, {40, 0xE0}}));
    Screen none;
    // The cursor is first put at 256 (c4 40 is 4 * 64), so the 0 below is a real move: with no
    // unprotected field the cursor goes home.
    none.record("f5 c3 11 40 40 1d 60 d3 11 c4 40 13");
    none.record("6f");
    EXPECT_EQ(none.te->CursorAddress, 0);
}

TEST(Tn3270DataStream, ExtendedAttributesAndSetAttribute)
{
    struct Case {
        const char *what;
        const char *record;
        int address;
        uint32_t word;
        bool underlineFields;
    };
    // The word holds highlighting in bits 12 to 15, foreground in bits 8 to 11 and background in
    // the low byte. Colours f1 to f6 appear here as 2 to 7, so f2 on f4 gives 0x0305, and
    // highlighting f1 adds 0xC000. 0xB is the default colour, and an extended field without
    // highlighting gets 1 in the top bits. A plain Start Field clears the top bits to 0, or sets 8
    // when underlining is asked for.
    const Case cases[] = {
        {"SFE pairs set highlighting and colours", "f5 c3 29 04 c0 60 42 f2 41 f1 45 f4", 0, 0xC305, false},
        {"SFE without pairs: defaults", "f5 c3 29 00", 0, 0x1B0B, false},
        {"SFE colours outside the table are the default", "f5 c3 29 02 42 f9 45 fe", 0, 0x1B0B, false},
        {"SFE neutral and white", "f5 c3 29 02 42 f0 45 ff", 0, 0x1809, false},
        {"SFE outlining 0x01 underscores", "f5 c3 29 01 c2 01", 0, 0x8B0B, false},
        {"SFE unprotected underlined when asked", "f5 c3 29 01 c0 40", 0, 0x8B0B, true},
        {"SFE protected not underlined", "f5 c3 29 01 c0 60", 0, 0x1B0B, true},
        {"SF unprotected underlined when asked", "f5 c3 1d 40", 0, 0x8000, true},
        {"SF clears the highlighting otherwise", "f5 c3 29 01 41 f2 11 40 40 1d 40", 0, 0x0B0B, false},
        {"SA colours reach the characters", "f5 c3 28 42 f5 28 45 f6 28 41 f2 c1", 0, 0x4607, false},
        {"SA type 0 resets", "f5 c3 28 42 f5 28 00 00 c1", 0, 0, false},
        {"SA of another type is ignored", "f5 c3 28 42 f3 28 43 f1 c1", 0, 0x0400, false},
        {"MF keeps the attribute, sets colours", "f5 c3 1d 60 c1 11 40 40 2c 01 42 f1", 0, 0x120B, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Screen screen;
        screen.te->UnderlineFields = c.underlineFields;
        screen.record(c.record);
        EXPECT_EQ(screen.te->CellAttrs[c.address], c.word) << std::hex << screen.te->CellAttrs[c.address];
    }
    // The table compares attribute words alone. This repeats its last record to look at the field
    // attribute byte, which Modify Field must leave in place when no c0 pair is sent.
    Screen screen;
    screen.record("f5 c3 1d 60 c1 11 40 40 2c 01 42 f1");
    EXPECT_EQ(screen.cell(0), 0xE0);  // still protected
}

TEST(Tn3270DataStream, YaleOrder)
{
    struct Case {
        const char *what;
        const char *bytes;  // after 0x2B 0x5B
        int consumed;
    };
    // The count tells the caller where ordinary parsing resumes, so one too many would swallow
    // host data. Positions are coded from 0x40: 45 is row 5, and 58 is 24, past the last row. An
    // out-of-range home row or margin is counted as taken, while an out-of-range tab stop is left:
    // six bytes are given in the last case and five consumed.
    const Case cases[] = {
        {"numeric override on", "a5", 1},
        {"an option flag", "a0 c1", 1},
        {"an unknown option", "33 c1", 1},
        {"home row only", "e3 45", 2},
        {"home row out of range ends the set, taken", "e3 58 c1", 2},
        {"margin out of range ends the set, taken", "e3 45 90 c1", 3},
        {"tab stops up to a byte out of range", "e3 45 4a 48 50 e2", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Screen screen;
        const std::vector<uint8_t> bytes = fromHex(c.bytes);
        EXPECT_EQ(OptOrder(screen.te, bytes.data(), static_cast<int>(bytes.size()), 1), c.consumed);
    }
    // At most 28 tab stops; the bytes after them are left to the orders.
    Screen screen;
    // The thirty stops are columns 1 to 30. The first 28 are accepted, so stop 28 is set, 29 is
    // not, and the answer is 31 of the 33 bytes.
    std::vector<uint8_t> many = fromHex("e3 45 4a");
    for (int i = 0; i < 30; ++i)
        many.push_back(static_cast<uint8_t>(0x41 + i));
    EXPECT_EQ(OptOrder(screen.te, many.data(), static_cast<int>(many.size()), 1), 3 + 28);
    EXPECT_EQ(screen.te->HomeRow, 5);
    EXPECT_EQ(screen.te->LeftMargin, 10);
    EXPECT_EQ(screen.te->TabStops[0], 0);  // cleared by the set
    EXPECT_EQ(screen.te->TabStops[1], 1);
    EXPECT_EQ(screen.te->TabStops[28], 1);
    EXPECT_EQ(screen.te->TabStops[29], 0);
    EXPECT_EQ(OptOrder(screen.te, many.data(), 0, 1), 0);

    // In a record: numeric override, then the rest goes on as data; a 0x2B
    // without 0x5B is dropped alone.
    screen.record("f5 c3 c1 2b 5b a5 c2 2b c3");
    EXPECT_EQ(screen.te->NumericOverride, 1);
    EXPECT_EQ(screen.row(0), "ABC");
    screen.record("f1 c3 2b 5b e5");
    EXPECT_EQ(screen.te->NumericOverride, 0);
}

TEST(Tn3270FieldModel, NavigationAndAttributes)
{
    Screen screen;
    te3270 *te = screen.te;
    // An unformatted screen answers 0, which is also a valid field address, so the result alone
    // can't tell the two apart. ModifyMdt must therefore leave cell 0 untouched here.
    EXPECT_EQ(FieldInc(te, 5), 0);  // unformatted
    EXPECT_EQ(FieldDec(te, 5), 0);
    EXPECT_EQ(FieldAttributes(te, 5), 0);
    EXPECT_EQ(ModifyMdt(te, 5, 1), 0);
    EXPECT_EQ(te->HostBuffer[0], 0);

    screen.record("f5 c3 11 40 4a 1d 60 c1 11 c1 40 1d 40 c2 11 c3 40 1d f0");  // fields at 10, 64, 192
    EXPECT_EQ(FieldInc(te, 10), 64);
    EXPECT_EQ(FieldInc(te, 192), 10);  // wraps
    EXPECT_EQ(FieldDec(te, 10), 192);  // the address itself is not examined
    EXPECT_EQ(FieldDec(te, 100), 64);
    EXPECT_EQ(FieldAttributes(te, 5), 0xF0);  // the last field wraps round
    EXPECT_EQ(FieldAttributes(te, 64), 0xC0);
    // Any address within a field will do: 70 leads back to the attribute at 64, which is changed
    // and whose address is returned.
    EXPECT_EQ(ModifyMdt(te, 70, 1), 64);
    EXPECT_EQ(te->HostBuffer[64], 0xC1);
    EXPECT_EQ(ModifyMdt(te, 64, 0), 64);
    EXPECT_EQ(te->HostBuffer[64], 0xC0);
    // A data byte of 0xC0 or more is no field.
    te->HostBuffer[100] = 0xC5;
    EXPECT_EQ(FieldDec(te, 101), 64);

    // The search looks for a flagged attribute within a count of cells, the starting cell
    // included. From 11, a count of 100 reaches 64, but a count of 50 ends at 60 and finds
    // nothing.
    EXPECT_EQ(memNSchr(te, te->HostBuffer, 0xC0, 1920, 0xC0, 1), te->HostBuffer + 10);
    EXPECT_EQ(memNSchr(te, te->HostBuffer + 11, 0xC0, 100, 0xC0, 1), te->HostBuffer + 64);
    EXPECT_EQ(memNSchr(te, te->HostBuffer + 11, 0xC0, 50, 0xC0, 1), nullptr);
    EXPECT_EQ(memNSchr(te, te->HostBuffer + 1900, 0xC0, 5000, 0xC0, 1), nullptr);  // stops at the screen end

    // Reset MDT visits every field once.
    te->HostBuffer[10] |= 1;
    te->HostBuffer[64] |= 1;
    te->HostBuffer[192] |= 1;
    // Bit 0x01 resets the MDTs without the keyboard restore of 0x02. The first field starts at 10,
    // not 0, so the walk has to know where it began in order to end after wrapping.
    HandleWCC(te, 0xF1, 0x01);
    EXPECT_EQ(te->HostBuffer[10], 0xE0);
    EXPECT_EQ(te->HostBuffer[64], 0xC0);
    EXPECT_EQ(te->HostBuffer[192], 0xF0);
}

TEST(Tn3270FieldModel, AddHostAndClear)
{
    Screen screen;
    te3270 *te = screen.te;
    markRepainted(te);
    // AddHost gives each cell the current character attribute, which is what Set Attribute orders
    // change.
    te->CharAttr = 0x4000;
    // Address 85 is row 1, column 5, so row 1 is the one marked.
    AddHost(te, 85, 0xA0);
    EXPECT_EQ(te->HostBuffer[85], 0xA0);
    EXPECT_EQ(te->CellAttrs[85], 0x4000u);
    EXPECT_EQ(te->LowestChanged, 85);
    EXPECT_EQ(te->RowChanged[1], 1);
    markRepainted(te);
    AddHost(te, 85, 0xA0);  // the same character: nothing to repaint
    EXPECT_EQ(te->HighestChanged, -1);
    AddHost(te, 1920, 0xA0);  // outside the screen: refused
    AddHost(te, -1, 0xA0);
    EXPECT_EQ(te->HighestChanged, -1);
    te->CursorAddress = 90;
    te->BufferAddress = 91;
    // Clearing also resets the current character attribute; otherwise the next character would
    // still take 0x4000 on an empty screen.
    Clear3270(te);
    EXPECT_EQ(te->HostBuffer[85], 0);
    EXPECT_EQ(te->CellAttrs[85], 0u);
    EXPECT_EQ(te->CharAttr, 0u);
    EXPECT_EQ(te->CursorAddress, 0);
    EXPECT_EQ(te->BufferAddress, 0);
    EXPECT_EQ(te->LowestChanged, 0);
    EXPECT_EQ(te->HighestChanged, 1919);
}

// Random and mutated records: nothing reads or writes outside the screen,
// and the cursor, the buffer address and the changed range stay on it.
TEST(Tn3270DataStream, RandomRecordsKeepTheScreenInvariants)
{
    // The seed is fixed and the raw generator output is used with %, so a failing round comes back
    // in the next run.
    std::mt19937 random(53);
    const std::vector<std::vector<uint8_t>> seeds = {
        fromHex("f5 c3 11 40 40 1d 60 c8 c5 d3 d3 d6 11 c1 50 1d 40 13"),
        fromHex("7e c3 11 3f ff 3c 3f ff 08 c1 12 3f ff 29 02 c0 40 42 f2"),
        fromHex("00 00 00 00 01 f1 c2 2c 01 c0 60 28 41 f2 05 05 2b 5b e3 45 4a 48"),
        fromHex("6f"),
        fromHex("00 00 00 00 00"),
    };
    const uint8_t interesting[] = {0x00, 0x05, 0x08, 0x11, 0x12, 0x13, 0x1D, 0x28, 0x29, 0x2B,
                                   0x2C, 0x3C, 0x3F, 0x40, 0x5B, 0x6F, 0x7E, 0xC0, 0xF5, 0xFF};
    // One screen takes all 20000 records of its model, so sizes, fields and the header flag left
    // by one record are the starting point of the next.
    for (int model = 1; model <= 4; ++model) {
        Screen screen(model, 1);
        te3270 *te = screen.te;
        for (int round = 0; round < 20000; ++round) {
            std::vector<uint8_t> record;
            if (random() % 2) {
                record = seeds[random() % seeds.size()];
                // Between one and six edits keep most of a seed's structure, which gets the damage
                // past the command byte and into the orders.
                const int edits = 1 + static_cast<int>(random() % 6);
                for (int i = 0; i < edits && !record.empty(); ++i) {
                    const size_t at = random() % record.size();
                    switch (random() % 4) {
                    case 0: record[at] = static_cast<uint8_t>(random()); break;
                    case 1: record[at] = interesting[random() % sizeof interesting]; break;
                    // The cut keeps at least one byte, so the % record.size() of the next edit
                    // never divides by zero.
                    case 2: record.resize(at + 1); break;  // cut
                    default:
                        record.insert(record.begin() + static_cast<long>(at),
                                      interesting[random() % sizeof interesting]);
                    }
                }
            } else {
                const size_t length = random() % 40;
                // A third of these records start with Erase/Write Alternate, which keeps switching
                // to the larger size; the others start with a byte from F1 to FF.
                record.push_back(static_cast<uint8_t>(random() % 3 == 0 ? 0x7E : 0xF1 + random() % 15));
                for (size_t i = 0; i < length; ++i)
                    record.push_back(random() % 2 ? interesting[random() % sizeof interesting]
                                                  : static_cast<uint8_t>(random()));
            }
            // Once a header has been agreed, records without one are dropped before their orders
            // are read. Clearing the flag now and then lets the headerless records reach the
            // parser again.
            if (random() % 50 == 0)
                te->TN3270EHeader = 0;
            screen.record(record);
            ASSERT_GT(te->BufferSize, 0);
            ASSERT_LE(te->BufferSize, kTe3270Capacity);
            ASSERT_EQ(te->BufferSize, te->ScreenRows * te->ScreenCols);
            ASSERT_GE(te->CursorAddress, 0);
            ASSERT_LT(te->CursorAddress, te->BufferSize);
            ASSERT_GE(te->BufferAddress, 0);
            ASSERT_LT(te->BufferAddress, te->BufferSize);
            // An empty range has bounds off the screen by design, such as -1, so the limits apply
            // when there is something to repaint.
            if (te->LowestChanged <= te->HighestChanged) {
                ASSERT_GE(te->LowestChanged, 0);
                ASSERT_LT(te->HighestChanged, te->BufferSize);
            }
            // Rows below the current screen must stay unmarked, also after a change from a larger
            // size to a smaller one.
            for (int row = te->ScreenRows; row < kTe3270MaxScreenRows; ++row)
                ASSERT_EQ(te->RowChanged[row], 0);
            // Without this the range could grow to the whole screen and stay there, hiding later
            // changes that mark too much or too little.
            if (round % 100 == 0)
                markRepainted(te);
        }
    }
}

}  // namespace

namespace {

// Each record leaves the screen buffers in the trace when dumps are asked for.
TEST(Tn3270DataStream, RecordsDumpTheBuffersToTheTrace)
{
    const std::string path = ::testing::TempDir() + "tn3270_dump_trace.txt";
    std::remove(path.c_str());
    Screen screen;
    TE_Trace_SetOutputFile(path.c_str());
    // Each setter hands back the former value. Trace settings are shared by the whole process, so
    // they are put back before the file is read and checked.
    const int route = TE_Trace_SetRoute(TRACE_ROUTE_FILE);
    const int mask = TE_Trace_SetMask(TRACE_3270_DUMPS);
    const int shown = TE_Trace_SetShowTraceTime(0);
    screen.record("f5 c3 28 42 f2 c1 c2");
    TE_Trace_SetShowTraceTime(shown);
    TE_Trace_SetMask(mask);
    TE_Trace_SetRoute(route);
    TE_Trace_SetOutputFile(nullptr);
    std::ifstream in(path);
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string zeros;
    for (int i = 0; i < 14; ++i)
        zeros += "00 ";
    // A line shows 16 cells: the display codes of A and B, 14 nulls, then the same cells as text
    // with nulls as blanks.
    EXPECT_NE(trace.find("Host buffer:\n0000: A0 A1 " + zeros + " ; AB              \n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Attr buffer:\n0000: 0300 0300 0000 "), std::string::npos) << trace;
    // The offsets are hexadecimal: 1920 cells make 120 lines, the last at 0x770 (1904). A line at
    // 0x780 would mean the dump ran past the screen.
    EXPECT_NE(trace.find("0770: "), std::string::npos);  // 1,920 cells, 16 a line
    EXPECT_EQ(trace.find("0780: "), std::string::npos);
    EXPECT_NE(trace.find(" ;\n---------\n"), std::string::npos);
    std::remove(path.c_str());
}

}  // namespace
