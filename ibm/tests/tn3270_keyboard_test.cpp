// Keystrokes on 3270 screens: what each key does to the buffer, the
// cursor, the MDT bits and the keyboard lock.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ibm/tests/ibm_test_support.h"
#include "ibm/tests/tn3270_test_support.h"
#include "ibm/tests/tn5250_test_support.h"
#include "ibm/tn3270/tn3270_key_tables.h"

namespace {

using tn3270test::Screen;

constexpr int kChar = 512;  // TCS code of character 0
constexpr int kShiftTab = 305, kHome = 280, kBackspace = 319, kInsert = 300, kDelete = 301;
constexpr int kLeft = 279, kRight = 278, kUp = 276, kDown = 277;
constexpr int kBacktab = 1147, kClear = 1148, kEinp = 1149, kEeof = 1150, kNewline = 1153, kFieldMark = 1162,
              kDup = 1163, kReset = 1174, kPf1 = 1120;

// Attribute bytes as the host sends them.
constexpr int kUnprotected = 0x40, kProtected = 0x60, kNumeric = 0x50, kAutoSkip = 0xF0;

struct Keys : Screen {
    Keys()
    {
        te->In3270 = 1;
        te->SilenceBell = 1;
        InitMapping(te);
    }
    // An Erase/Write with one field attribute per (address, attribute).
    void layout(const std::vector<std::pair<int, int>> &fields)
    {
        std::vector<uint8_t> bytes = {0xF5, 0xC3};
        for (const auto &field : fields) {
            bytes.insert(bytes.end(),
                         {0x11, static_cast<uint8_t>(field.first >> 8), static_cast<uint8_t>(field.first & 0xFF), 0x1D,
                          static_cast<uint8_t>(field.second)});
        }
        record(bytes);
        te->CursorAddress = 0;
    }
    void key(int code) { tn3270_input(te, code); }
    void type(const char *text)
    {
        for (; *text; ++text)
            key(kChar + static_cast<unsigned char>(*text));
    }
    void bytes(const std::vector<uint8_t> &in) { DataFromTerminal(te, in.data(), static_cast<int>(in.size())); }
    int display(char c) const { return EbcdicToDisplay(te, AsciiToEbcdic(te, c)); }
    bool mdt(int field) const { return te->HostBuffer[field] & 0x01; }
    std::vector<uint8_t> cells() const { return std::vector<uint8_t>(te->HostBuffer, te->HostBuffer + te->BufferSize); }
};

TEST(Tn3270Keyboard, EveryPrintableCharacterStoresItsDisplayCodeInEachLocale)
{
    for (int locale : {0, 2, 3, 7}) {
        Keys s;
        s.te->IBMLocale = locale;
        for (int c = 0x20; c < 0x7F; ++c) {
            s.te->CursorAddress = 5;
            s.key(kChar + c);
            EXPECT_EQ(s.cell(5), s.display(static_cast<char>(c))) << "locale " << locale << " char " << c;
            EXPECT_EQ(s.te->CursorAddress, 6);
        }
    }
}

TEST(Tn3270Keyboard, TypingFollowsTheFieldRules)
{
    Keys s;
    // 0: unprotected field 1-9, 10: auto-skip 11-19, 20: unprotected 21-29,
    // 30: protected 31-39, 40: numeric 41-49, 50: unprotected to the end.
    s.layout(
        {{0, kUnprotected}, {10, kAutoSkip}, {20, kUnprotected}, {30, kProtected}, {40, kNumeric}, {50, kUnprotected}});
    // The last character before an auto-skip field moves to the next unprotected field.
    s.te->CursorAddress = 9;
    s.type("a");
    EXPECT_EQ(s.te->CursorAddress, 21);
    EXPECT_TRUE(s.mdt(0));
    // Before a protected, non-numeric field the cursor only steps over the attribute.
    s.te->CursorAddress = 29;
    s.type("b");
    EXPECT_EQ(s.te->CursorAddress, 31);
    // A protected position refuses the character.
    const auto before = s.cells();
    s.type("c");
    EXPECT_EQ(s.cells(), before);
    EXPECT_EQ(s.te->CursorAddress, 31);
    // Numeric field: letters refused, digits and - . , $ taken.
    s.te->CursorAddress = 41;
    s.type("x");
    EXPECT_EQ(s.cell(41), 0);
    EXPECT_EQ(s.te->CursorAddress, 41);
    s.type("1-.,$");
    EXPECT_EQ(s.cell(41), s.display('1'));
    EXPECT_EQ(s.cell(45), s.display('$'));
    s.te->NumericOverride = 1;
    s.type("y");
    EXPECT_EQ(s.cell(46), s.display('y'));
}

TEST(Tn3270Keyboard, InsertModeNeedsABlankAtTheFieldEnd)
{
    Keys s;
    s.layout({{0, kUnprotected}, {6, kProtected}});
    s.te->CursorAddress = 1;
    s.type("abcd");
    s.te->CursorAddress = 1;
    s.key(kInsert);
    EXPECT_EQ(s.te->InsertMode, 1);
    s.type("x");
    EXPECT_EQ(s.cell(1), s.display('x'));
    EXPECT_EQ(s.cell(2), s.display('a'));
    EXPECT_EQ(s.cell(5), s.display('d'));
    // The field (1-5) is full now: the insert changes nothing.
    const auto full = s.cells();
    const int cursor = s.te->CursorAddress;
    s.type("y");
    EXPECT_EQ(s.cells(), full);
    EXPECT_EQ(s.te->CursorAddress, cursor);
    // Reset ends insert mode; typing overwrites again.
    s.key(kReset);
    EXPECT_EQ(s.te->InsertMode, 0);
    s.type("z");
    EXPECT_EQ(s.cell(2), s.display('z'));
}

TEST(Tn3270Keyboard, ErasingKeys)
{
    Keys s;
    s.layout({{0, kUnprotected}, {10, kProtected}, {20, kUnprotected}});
    s.te->CursorAddress = 1;
    s.type("abcdef");
    s.te->BackspaceErases = 1;
    // Backspace with bsdel: the character before the cursor goes, the gap closes.
    s.te->CursorAddress = 3;
    s.key(kBackspace);
    EXPECT_EQ(s.te->CursorAddress, 2);
    EXPECT_EQ(s.cell(1), s.display('a'));
    EXPECT_EQ(s.cell(2), s.display('c'));
    EXPECT_EQ(s.cell(5), s.display('f'));
    EXPECT_EQ(s.cell(6), 0);
    // At a field's first position it refuses.
    s.te->CursorAddress = 1;
    auto before = s.cells();
    s.key(kBackspace);
    EXPECT_EQ(s.cells(), before);
    EXPECT_EQ(s.te->CursorAddress, 1);
    // Without bsdel backspace only moves left.
    s.te->BackspaceErases = 0;
    s.te->CursorAddress = 3;
    s.key(kBackspace);
    EXPECT_EQ(s.te->CursorAddress, 2);
    EXPECT_EQ(s.cells(), before);
    // Delete pulls the rest of the field left.
    s.key(kDelete);
    EXPECT_EQ(s.cell(2), s.display('d'));
    EXPECT_EQ(s.cell(5), 0);
    // Erase to end of field: the cursor's field only, the cursor stays.
    s.te->CursorAddress = 21;
    s.type("keep");
    s.te->CursorAddress = 2;
    s.key(kEeof);
    EXPECT_EQ(s.cell(1), s.display('a'));
    for (int a = 2; a < 10; ++a)
        EXPECT_EQ(s.cell(a), 0) << a;
    EXPECT_EQ(s.cell(21), s.display('k'));
    EXPECT_EQ(s.te->CursorAddress, 2);
    // Erase input: every unprotected field nulled, MDT off, cursor home.
    s.key(kEinp);
    EXPECT_EQ(s.cell(21), 0);
    EXPECT_FALSE(s.mdt(0));
    EXPECT_FALSE(s.mdt(20));
    EXPECT_EQ(s.te->CursorAddress, 1);
}

TEST(Tn3270Keyboard, EraseToEndOfFieldOnAnUnformattedScreen)
{
    Keys s;
    s.te->CursorAddress = 0;
    s.type("hello");
    s.te->CursorAddress = s.te->BufferSize - 3;
    s.type("xyz");
    s.te->CursorAddress = 2;
    s.key(kEeof);
    EXPECT_EQ(s.cell(1), s.display('e'));
    for (int a = 2; a < s.te->BufferSize; ++a)
        ASSERT_EQ(s.cell(a), 0) << a;
    EXPECT_EQ(s.te->CursorAddress, 2);
}

TEST(Tn3270Keyboard, CursorMovement)
{
    struct Case {
        const char *what;
        std::vector<std::pair<int, int>> fields;
        int from;
        int key;
        int to;
    };
    const int last = 1919;
    const Case cases[] = {
        {"tab unformatted", {}, 100, '\t', 0},
        {"tab to next field", {{0, kUnprotected}, {10, kProtected}, {20, kUnprotected}}, 3, '\t', 21},
        {"tab wraps", {{0, kUnprotected}, {10, kProtected}, {20, kUnprotected}}, 22, '\t', 1},
        {"tab to own field", {{5, kUnprotected}, {10, kProtected}}, 8, '\t', 6},
        {"tab skips protected only", {{5, kProtected}}, 8, '\t', 0},
        {"backtab to field start", {{0, kUnprotected}, {10, kProtected}, {20, kUnprotected}}, 25, kBacktab, 21},
        {"backtab to previous field", {{0, kUnprotected}, {10, kProtected}, {20, kUnprotected}}, 21, kBacktab, 1},
        {"backtab unformatted", {}, 100, kBacktab, 0},
        {"home", {{0, kProtected}, {10, kUnprotected}}, 500, kHome, 11},
        {"home none", {{0, kProtected}}, 500, kHome, 0},
        {"newline next row", {}, 85, kNewline, 160},
        {"newline wraps", {}, last - 2, kNewline, 0},
        {"newline skips protected", {{0, kUnprotected}, {80, kProtected}, {200, kUnprotected}}, 5, kNewline, 201},
        {"left wraps", {}, 0, kLeft, last},
        {"right wraps", {}, last, kRight, 0},
        {"up wraps", {}, 5, kUp, 1845},
        {"down wraps", {}, last - 5, kDown, 74},
        {"shift-tab does nothing", {{0, kUnprotected}, {20, kUnprotected}}, 3, kShiftTab, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Keys s;
        s.layout(c.fields);
        s.te->CursorAddress = c.from;
        const auto before = s.cells();
        s.key(c.key);
        EXPECT_EQ(s.te->CursorAddress, c.to);
        EXPECT_EQ(s.cells(), before);
    }
}

TEST(Tn3270Keyboard, DupAndFieldMark)
{
    Keys s;
    s.layout({{0, kUnprotected}, {10, kProtected}, {20, kUnprotected}});
    s.te->CursorAddress = 3;
    s.key(kDup);
    EXPECT_EQ(s.cell(3), 0xC0);
    EXPECT_EQ(s.te->CursorAddress, 21);
    s.key(kFieldMark);
    EXPECT_EQ(s.cell(21), 0xC1);
    EXPECT_EQ(s.te->CursorAddress, 22);
}

TEST(Tn3270Keyboard, UnboundAndForeignKeysChangeNothing)
{
    for (const std::vector<uint8_t> &in :
         std::vector<std::vector<uint8_t>>{{0x12}, {0x13}, {0x18}, {0x16}, {0x01, 't'}}) {
        Keys s;
        s.layout({{0, kUnprotected}});
        s.te->CursorAddress = 4;
        const auto before = s.cells();
        s.bytes(in);
        EXPECT_EQ(s.cells(), before);
        EXPECT_EQ(s.te->CursorAddress, 4);
        EXPECT_EQ(s.te->KeyWrite, s.te->KeyBuffer);
        EXPECT_EQ(s.te->KeySequence, 0);
        // The next key is typed normally.
        s.type("q");
        EXPECT_EQ(s.cell(4), s.display('q'));
    }
}

// Keys that cannot act sound the alarm once and leave screen, cursor and
// key buffer as they were.
TEST(Tn3270Keyboard, RefusedKeysSoundTheAlarmAndChangeNothing)
{
    struct Case {
        const char *what;
        int cursor;
        std::vector<int> keys;       // TCS keys, or
        std::vector<uint8_t> bytes;  // keyboard bytes
        bool insert;
        bool locked;
    };
    const Case cases[] = {
        {"^R (synch)", 4, {}, {0x12}, false, false},
        {"^S (xoff)", 4, {}, {0x13}, false, false},
        {"^X (flinp)", 4, {}, {0x18}, false, false},
        {"shift-tab", 4, {kShiftTab}, {}, false, false},
        {"a block-mode key the table does not name", 4, {1200}, {}, false, false},
        {"ESC and a byte no sequence has", 4, {}, {0x1B, 'x'}, false, false},
        {"typing on a protected cell", 12, {kChar + 'a'}, {}, false, false},
        {"a letter in a numeric field", 21, {kChar + 'a'}, {}, false, false},
        {"insert into a full field", 1, {kChar + 'a'}, {}, true, false},
        {"a key with the key buffer full", 4, {}, {'a'}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Keys s;
        // 0: unprotected 1-5 (full), 6: unprotected 7-9, 10: protected, 20: numeric.
        s.layout({{0, kUnprotected}, {6, kUnprotected}, {10, kProtected}, {20, kNumeric}});
        s.te->CursorAddress = 1;
        s.type("vwxyz");
        s.te->InsertMode = c.insert;
        if (c.locked) {
            kybdlock_set(s.te);
            s.bytes(std::vector<uint8_t>(kTe3270KeyBufferBytes, 'q'));
        }
        s.te->CursorAddress = c.cursor;
        const auto before = s.cells();
        const long queued = s.te->KeyWrite - s.te->KeyBuffer;
        s.te->SilenceBell = 0;
        tn5250test::BeepCounter beeps;
        for (int key : c.keys)
            s.key(key);
        if (!c.bytes.empty())
            s.bytes(c.bytes);
        EXPECT_EQ(tn5250test::BeepCounter::count(), 1);
        EXPECT_EQ(s.cells(), before);
        EXPECT_EQ(s.te->CursorAddress, c.cursor);
        EXPECT_EQ(s.te->KeyWrite - s.te->KeyBuffer, queued);
        EXPECT_EQ(s.te->KeySequence, 0);
    }
}

TEST(Tn3270Keyboard, AttentionKeysLockAndKeysWait)
{
    Keys s;
    ibmtest::RecordingHost host;
    host.attach(s.te);
    s.layout({{0, kUnprotected}, {10, kProtected}});
    s.te->CursorAddress = 1;
    s.type("ab");
    s.key(13);
    EXPECT_EQ(s.te->AID, 0x7D);
    // The Enter record went to the host at once; the keyboard stays locked
    // until the host restores it.
    ASSERT_FALSE(host.data.empty());
    EXPECT_EQ(host.data.front(), 0x7D);
    EXPECT_EQ(s.te->AidPending, 0);
    EXPECT_EQ(s.te->KeyboardLocked, 1);
    // A key while locked waits in the key buffer.
    s.bytes({'c'});
    EXPECT_EQ(s.cell(3), 0);
    EXPECT_EQ(s.te->KeyWrite - s.te->KeyBuffer, 1);
    // The host restores the keyboard: the waiting key is typed.
    s.te->AidPending = 0;
    kybdlock_clr(s.te);
    EXPECT_EQ(TerminalIn(s.te), 1);
    EXPECT_EQ(s.cell(3), s.display('c'));
    EXPECT_EQ(s.te->KeyWrite, s.te->KeyBuffer);
    // PF keys and Clear: Clear empties the screen first.
    s.key(kPf1 + 12);
    EXPECT_EQ(s.te->AID, 0xC1);
    s.te->AidPending = 0;
    kybdlock_clr(s.te);
    s.key(kClear);
    EXPECT_EQ(s.te->AID, 0x6D);
    for (int a = 0; a < s.te->BufferSize; ++a)
        ASSERT_EQ(s.cell(a), 0) << a;
    EXPECT_EQ(s.te->CursorAddress, 0);
    // Reset unlocks when no reply is waiting.
    DataFromTerminal(s.te, reinterpret_cast<const uint8_t *>("\x14"), 1);
    EXPECT_EQ(s.te->KeyboardLocked, 0);
}

// Keys typed while the last host held the keyboard are that host's: the
// next connection starts with none waiting and the keyboard free, and its
// first screen shows only what it wrote.
TEST(Tn3270Keyboard, ANewConnectionStartsWithNoKeysWaitingAndTheKeyboardFree)
{
    Keys s;
    ibmtest::RecordingHost host;
    host.attach(s.te);
    const std::vector<uint8_t> screen = {0xF5, 0xC3, 0x11, 0x00, 0x00, 0x1D, kUnprotected};
    s.hostRecord(screen);
    s.te->CursorAddress = 1;
    emu_input(s.te, 13);
    ASSERT_EQ(s.te->KeyboardLocked, 1);
    for (const char c : {'a', 'b', 'c'})
        emu_input(s.te, kChar + c);
    ASSERT_NE(s.te->KeyQueueHead, s.te->KeyQueueTail) << "the keys wait for the host";

    emu_new_connection(s.te);
    EXPECT_EQ(s.te->KeyboardLocked, 0);
    EXPECT_EQ(s.te->KeyQueueHead, s.te->KeyQueueTail);
    EXPECT_EQ(s.te->SystemLockIndicator, 0);
    EXPECT_EQ(s.te->AID, 0);

    s.hostRecord(screen);
    s.te->CursorAddress = 1;
    for (int address = 1; address <= 3; ++address)
        EXPECT_EQ(s.cell(address), 0) << address;
    host.data.clear();
    emu_input(s.te, kChar + 'Z');
    emu_input(s.te, 13);
    // Enter, the cursor, SBA with the field's address, and its one
    // character: only the key typed for this host reaches it.
    ASSERT_EQ(host.data.size(), 7u);
    EXPECT_EQ(host.data[0], 0x7D);
    EXPECT_EQ(host.data[3], 0x11);
    EXPECT_EQ(host.data[6], AsciiToEbcdic(s.te, 'Z'));
}

// A TN3270E host marks its records with a header; a plain TN3270 host
// reached next in the same window sends none, and its screens still show.
TEST(Tn3270Keyboard, ANewConnectionForgetsTheLastHostsRecordHeader)
{
    Keys s;
    s.hostRecord({0x00, 0x00, 0x00, 0x00, 0x00, 0xF5, 0xC3, 0xC1});
    ASSERT_EQ(s.te->TN3270EHeader, 1);
    ASSERT_EQ(s.cell(0), s.display('A'));
    emu_new_connection(s.te);
    s.hostRecord({0xF5, 0xC3, 0xC2});
    EXPECT_EQ(s.cell(0), s.display('B'));
}

TEST(Tn3270Keyboard, AFullKeyBufferDropsTheKey)
{
    Keys s;
    kybdlock_set(s.te);
    std::vector<uint8_t> many(120, 'a');
    s.bytes(many);
    EXPECT_EQ(s.te->KeyWrite - s.te->KeyBuffer, kTe3270KeyBufferBytes - 5);
    // A two-byte entry is never split at the end.
    s.bytes({0xE9});
    EXPECT_EQ(s.te->KeyWrite - s.te->KeyBuffer, kTe3270KeyBufferBytes - 5);
}

TEST(Tn3270Keyboard, NamedFunctionsThroughTheSignedPair)
{
    // Entries below 195 from the map (clear is one) reach their own function.
    Keys s;
    s.layout({{0, kUnprotected}});
    s.te->CursorAddress = 1;
    s.type("a");
    s.bytes({0x1A});
    EXPECT_EQ(s.te->AID, 0x6D);
    EXPECT_EQ(s.cell(1), 0);
}

TEST(Tn3270Keyboard, RandomKeysKeepTheCursorInsideAndProtectedCellsIntact)
{
    std::mt19937 random(55);
    const int keys[] = {'\t', 13,    10,    kBacktab, kHome,    kBackspace, kInsert, kDelete, kLeft,     kRight,
                        kUp,  kDown, kEinp, kEeof,    kNewline, kFieldMark, kDup,    kReset,  kShiftTab, kPf1,
                        1144, 1151,  1152,  1164,     1167,     300,        1300,    256};
    for (int round = 0; round < 40; ++round) {
        Keys s;
        std::vector<std::pair<int, int>> fields;
        const int attrs[] = {kUnprotected, kProtected, kNumeric, kAutoSkip};
        for (int a = static_cast<int>(random() % 40); a < 1920; a += 1 + static_cast<int>(random() % 200))
            fields.push_back({a, attrs[random() % 4]});
        s.layout(fields);
        s.te->BackspaceErases = random() % 2;
        std::vector<bool> protectedCell(1920);
        for (int a = 0; a < 1920; ++a) {
            const int field = IsFieldAttribute(s.te, a) ? a : FieldDec(s.te, a);
            protectedCell[a] =
                IsFieldAttribute(s.te, a) || (IsFieldAttribute(s.te, field) && (s.te->HostBuffer[field] & 0x20));
        }
        const auto start = s.cells();
        for (int step = 0; step < 300; ++step) {
            const int r = static_cast<int>(random() % 3);
            if (r == 0)
                s.key(kChar + 0x20 + static_cast<int>(random() % 0x5F));
            else if (r == 1)
                s.key(keys[random() % (sizeof keys / sizeof keys[0])]);
            else
                s.te->CursorAddress = static_cast<int>(random() % 1920);
            s.te->AidPending = 0;
            kybdlock_clr(s.te);
            ASSERT_GE(s.te->CursorAddress, 0);
            ASSERT_LT(s.te->CursorAddress, s.te->BufferSize);
        }
        for (int a = 0; a < 1920; ++a) {
            if (protectedCell[a] && !IsFieldAttribute(s.te, a)) {
                ASSERT_EQ(s.cell(a), start[a]) << a;
            }
        }
    }
}

}  // namespace
