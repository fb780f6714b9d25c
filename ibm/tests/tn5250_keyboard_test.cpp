// The 5250 keyboard against a form with one field of each kind: every
// operator error code with its error line, state and alarm; the keys of the
// keyboard states, system request and error help; and random keys on random
// forms that never touch a cell outside the current field.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "ibm/tests/tn5250_test_support.h"

namespace {

using namespace tn5250test;
using namespace tn5250key;

// Joins two expected records, for keys that send one after the other before the test takes the
// output.
Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A terminal already showing the form, with replies to the form itself taken out, so the next
// take() returns just what the test's own keys have sent. The beep count is read through a static
// function, so tests compare it with an earlier reading and not with zero.
struct Form : Terminal {
    BeepCounter beeps;
    Form()
    {
        send(HexFile("keyboard_form.hex"));
        take();
    }
    // The cursor to a cell (1-based row and column), as the mouse puts it there.
    void at(int row, int col) { ctrl->MoveCursor(col - 1, s().m_CurSize.rows - row + 1); }
    // The form's fields start in column 2, behind an attribute in column 1, so a row number is
    // enough to find one.
    FieldDescriptor *field(int row) { return s().GetField(address(row, 2)); }
    // A copy of the screen with the error row cut out. An error message may change that row, while
    // the comparison still catches a change in any other cell.
    Bytes screen_without_error_line()
    {
        Bytes all(s().m_CharBuffer, s().m_CharBuffer + s().m_LastAddress + 1);
        all.erase(all.begin() + address(table().m_ErrorRow, 1),
                  all.begin() + address(table().m_ErrorRow, 1) + columns());
        return all;
    }
};

TEST(Tn5250Keyboard, OperatorErrors)
{
    // One case per refusal: the cursor is placed, the optional step prepares the state, and then
    // the key has to fail with the code. Keys written as 512 plus a character are typed
    // characters.
    struct Case {
        const char *code;
        int row, col;  // the cursor
        // Runs after the cursor is placed and before the screen is copied, so cells it fills are
        // not taken for changes by the refused key. The 0018 case uses it to set the buffer
        // address to column 7, one past the five cells of the field in row 2, without going
        // through a cursor move.
        std::function<void(Form &)> before;
        int key;
    } cases[] = {
        {"0004", 3, 2, nullptr, 512 + 'a'},
        {"0005", 20, 40, nullptr, 512 + 'a'},
        {"0006", 2, 2, [](Form &t) { t.key(kSysReq); }, kPf1},
        {"0008", 4, 2, nullptr, 512 + '1'},
        {"0009", 5, 2, nullptr, 512 + 'a'},
        {"0010", 6, 2, nullptr, 512 + 'a'},
        {"0010", 7, 2, nullptr, 512 + '-'},
        {"0011", 7, 6, nullptr, 512 + '1'},
        {"0012", 9, 2,
         [](Form &t) {
             // All five cells are filled, so insert mode has no room for another character and
             // typing x gives 0012.
             std::memcpy(&t.cell(9, 2), "\xc1\xc2\xc3\xc4\xc5", 5);
             t.key(kInsert);
         },
         512 + 'x'},
        {"0014", 8, 2, nullptr, kTab},
        {"0014", 8, 6, nullptr, kRight},
        {"0014", 8, 2, nullptr, kEnterRec},
        {"0016", 2, 2, nullptr, kFieldMinus},
        {"0017", 8, 3, nullptr, kFieldExit},
        {"0018", 2, 2, [](Form &t) { t.s().m_BufferAddress = t.address(2, 7); }, 512 + 'a'},
        {"0019", 12, 2, nullptr, kDup},
        {"0021", 2, 2, nullptr, kEnterRec},
        {"0021", 10, 3, nullptr, kFieldExit},
        {"0026", 5, 4, [](Form &t) { std::memcpy(&t.cell(5, 2), "\xf1\x40", 2); }, kFieldMinus},
        {"0026", 5, 2, nullptr, kFieldMinus},  // no number to make negative
        {"0036", 11, 2, nullptr, kCursorSelect},
        {"0037", 12, 2, nullptr, kCursorSelect},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.code) + " at row " + std::to_string(k.row));
        Form t;
        t.at(k.row, k.col);
        // Taken before the preparing step. In the 0006 case that step opens the system request
        // line, and Error Reset has to bring back the row from before the request.
        const Bytes line = t.error_line();
        if (k.before)
            k.before(t);
        const Bytes screen = t.screen_without_error_line();
        const int beeps = BeepCounter::count();
        // A refused key still returns 1: it was handled, though with an error.
        EXPECT_EQ(t.key(k.key), 1);
        // The error line is an attribute, four digits, another attribute and nulls up to 80 cells.
        // For 0004 that is 28 f0 f0 f0 f4 20 and 74 nulls.
        Bytes expected = Hex("28") + Ebcdic(k.code);
        expected.push_back(0x20);
        expected.resize(80, 0x00);
        EXPECT_EQ(t.error_line(), expected);
        EXPECT_EQ(t.s().m_KeyboardState, 2);
        EXPECT_EQ(BeepCounter::count(), beeps + 1);
        EXPECT_EQ(t.screen_without_error_line(), screen) << "a refused key changes no cell";
        EXPECT_TRUE(t.take().empty());
        // Keys other than Error Reset and help only beep now.
        t.key(512 + 'a');
        EXPECT_EQ(BeepCounter::count(), beeps + 2);
        // Error Reset ends the error state and restores the saved row, so that after the pair of
        // error and reset the keyboard is unlocked again.
        EXPECT_EQ(t.key(kErrorReset), 1);
        EXPECT_EQ(t.s().m_KeyboardState, 1);
        EXPECT_EQ(t.error_line(), line);
    }
}

TEST(Tn5250Keyboard, MandatoryEnterMovesTheCursorButPaOneIsSent)
{
    Form t;
    // Enter is refused with 0021 because the mandatory-enter field in row 10 was not filled in.
    // The cursor goes to that field and nothing is sent.
    t.key(kEnterRec);
    EXPECT_EQ(t.cursor(), std::make_pair(10, 2));
    EXPECT_TRUE(t.take().empty());
    t.key(kErrorReset);
    t.at(2, 2);
    // PA1 skips the mandatory-enter check. Its record is the cursor row, the cursor column and the
    // key's code, without field data, and the keyboard then stays locked until the host answers.
    t.key(kPa1);
    EXPECT_EQ(t.take(), Sent(Hex("02 02 6c")));
    EXPECT_EQ(t.s().m_KeyboardState, 0);
}

TEST(Tn5250Keyboard, ErrorHelpSendsTheCode)
{
    Form t;
    t.key(kEnterRec);  // 0021
    t.key(kHelp);
    // The error code 0021 travels as the two bytes 00 21, under header flag 0x01 and not as a key
    // record.
    EXPECT_EQ(t.take(), Sent(Hex("00 21"), 0, 0x01));
    EXPECT_EQ(t.s().m_KeyboardState, 3);
    // The message stays on the line, but its attribute changes from 0x28 to 0x22 once help was
    // asked for.
    EXPECT_EQ(t.error_line()[0], 0x22);
    // The reading is taken here because the refused Enter above has already beeped.
    const int beeps = BeepCounter::count();
    t.key(512 + 'a');
    EXPECT_EQ(BeepCounter::count(), beeps + 1) << "state 3 only beeps";
}

// A keyboard state the last host left (an operator error, error help, a
// system request) is not the next host's: its first screen frees the
// keyboard, and a key typed then reaches the field.
TEST(Tn5250Keyboard, ANewConnectionStartsWithTheKeyboardWaitingForTheHost)
{
    struct Case {
        const char *what;
        std::function<void(Form &)> leave;
    } cases[] = {
        {"an operator error", [](Form &t) { t.key(kEnterRec); }},
        {"error help", [](Form &t) { t.key(kEnterRec), t.key(kHelp); }},
        {"a system request", [](Form &t) { t.key(kSysReq); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Form t;
        k.leave(t);
        // Makes sure the step really left the normal state; otherwise the checks after OnConnect
        // would prove nothing.
        ASSERT_NE(t.s().m_KeyboardState, 1);
        t.ctrl->OnConnect();
        EXPECT_EQ(t.s().m_KeyboardState, 0) << "locked until the new host's screen";
        // The same form plays the new host's first screen. It has to move the keyboard from 0 to
        // 1, and the x typed next arrives as its EBCDIC code 0xA7.
        t.send(HexFile("keyboard_form.hex"));
        EXPECT_EQ(t.s().m_KeyboardState, 1);
        t.at(2, 2);
        t.type("x");
        EXPECT_EQ(t.cell(2, 2), 0xA7);
    }
}

TEST(Tn5250Keyboard, KeysBeforeTheScreenAndOutsideFields)
{
    {
        ibmtest::FrameWindow frame{640, 480};
        te3270 *te = TE5250Init(nullptr, frame.hwnd);
        auto *ctrl = static_cast<CTe5250Ctrl *>(te->owner);
        // The pointer is set to null as well as freed, because the control goes on being used and
        // is deleted below. Without a buffer both a character and Enter must return 0, that is,
        // not handled.
        delete[] ctrl->Session()->m_CharBuffer;  // as before the first connect
        ctrl->Session()->m_CharBuffer = nullptr;
        EXPECT_EQ(ctrl->ProcessKey(512 + 'a'), 0);
        EXPECT_EQ(ctrl->ProcessKey(kEnterRec), 0);
        delete static_cast<CIteControl *>(ctrl);
    }
    Form t;
    // No field lies at row 20, column 40, so the current field is null. Arrow keys still move
    // there cell by cell; typing would be error 0005.
    t.at(20, 40);
    ASSERT_EQ(t.s().m_CurrentField, nullptr);
    t.key(kDown);
    EXPECT_EQ(t.cursor(), std::make_pair(21, 40));
    t.key(kRight);
    EXPECT_EQ(t.cursor(), std::make_pair(21, 41));
    // Tab from behind the last input field wraps to the first one, and Back Tab from there wraps
    // to the last.
    t.key(kTab);
    EXPECT_EQ(t.cursor(), std::make_pair(2, 2)) << "wraps to the first input field";
    t.key(kBackTab);
    EXPECT_EQ(t.cursor(), std::make_pair(16, 2)) << "the bypass field on row 17 is passed over";
    EXPECT_EQ(t.s().m_KeyboardState, 1);
}

TEST(Tn5250Keyboard, CursorMovementWrapsAndMouseRows)
{
    Form t;
    // The screen is one closed run of cells: Left from row 24, column 1 ends on row 23, column 80,
    // and Right from the last cell returns to the first. Up keeps its column when it wraps.
    t.at(1, 1);
    t.key(kUp);
    EXPECT_EQ(t.cursor(), std::make_pair(24, 1));
    t.key(kLeft);
    EXPECT_EQ(t.cursor(), std::make_pair(23, 80));
    t.at(24, 80);
    t.key(kRight);
    EXPECT_EQ(t.cursor(), std::make_pair(1, 1));
    // Mouse rows count from the bottom; a row above the screen gives the first row.
    struct Case {
        // Columns are 0-based here and rows count up from 1 at the bottom: (4, 24) is row 24 - 24
        // + 1 = 1, column 5. Values off the screen are held at the nearest edge, so column 300
        // gives 80 and row -7 gives row 24.
        int column, row;
        std::pair<int, int> cursor;
    } cases[] = {{0, 0, {24, 1}},  {4, 1, {24, 5}},  {4, 24, {1, 5}},    {4, 25, {1, 5}},
                 {4, 500, {1, 5}}, {-3, 3, {22, 1}}, {300, 3, {22, 80}}, {5, -7, {24, 6}}};
    for (const Case &k : cases) {
        t.ctrl->MoveCursor(k.column, k.row);
        EXPECT_EQ(t.cursor(), k.cursor) << k.column << " " << k.row;
    }
    // With the cursor-restriction flag, moves keep to input fields.
    Terminal r;
    // The header order with flag 0x10 sets the restriction. Two input fields of five cells follow,
    // with attributes in column 1 of rows 5 and 9, so the cells the cursor may use are columns 2
    // to 6 of those rows.
    r.host_sends("04 11 00 08 01 01 10 11 05 01 1d 40 00 20 00 05 11 09 01 1d 40 00 20 00 05");
    ASSERT_EQ(r.table().m_CursorInFieldsOnly, 1);
    ASSERT_EQ(r.cursor(), std::make_pair(5, 2));
    r.key(kDown);
    EXPECT_EQ(r.cursor(), std::make_pair(9, 2));
    // Left from a field's first cell goes to the last cell of the field before it, column 2 + 5 -
    // 1 = 6, and Right from there leads back.
    r.key(kLeft);
    EXPECT_EQ(r.cursor(), std::make_pair(5, 6)) << "the previous field's last cell";
    r.key(kRight);
    EXPECT_EQ(r.cursor(), std::make_pair(9, 2));
    r.key(kUp);
    EXPECT_EQ(r.cursor(), std::make_pair(5, 2));
}

TEST(Tn5250Keyboard, HomeSystemRequestBackspaceDup)
{
    {
        Form t;  // home at the home address sends record backspace
        t.at(5, 4);
        // Home has two meanings. Away from the home address it just moves the cursor there;
        // pressed again at row 2, column 2 it sends code f8 with that position.
        t.key(kHome);
        EXPECT_EQ(t.cursor(), std::make_pair(2, 2));
        EXPECT_TRUE(t.take().empty());
        t.key(kHome);
        EXPECT_EQ(t.take(), Sent(Hex("02 02 f8")));
    }
    {
        Form t;  // system request, then Enter: flags 0x04, empty, everything back
        t.at(5, 4);
        const Bytes line = t.error_line();
        // System request borrows the error row: its old contents are put aside, an attribute 0x34
        // goes into column 1 and the cursor into column 2. Enter then sends a record with flag
        // 0x04 and gives the row back, but the cursor goes home and not back to row 5.
        t.key(kSysReq);
        EXPECT_EQ(t.s().m_KeyboardState, 4);
        EXPECT_EQ(t.cursor(), std::make_pair(24, 2));
        EXPECT_EQ(t.error_line()[0], 0x34);
        t.key(kEnterRec);
        EXPECT_EQ(t.take(), Sent({}, 0, 0x04));
        EXPECT_EQ(t.s().m_KeyboardState, 1);
        EXPECT_EQ(t.error_line(), line);
        EXPECT_EQ(t.cursor(), std::make_pair(2, 2)) << "home";
        // With text typed into the line: trailing nulls dropped, inner ones blank.
        t.key(kSysReq);
        // Right leaves a null between the two letters. Within the text it is sent as a blank,
        // while the nulls behind the b are dropped, which gives "a b".
        t.type("a");
        t.key(kRight);
        t.type("b");
        const Bytes screen = t.screen_without_error_line();
        t.key(kEnterRec);
        EXPECT_EQ(t.take(), Sent(Ebcdic("a b"), 0, 0x04));
        EXPECT_EQ(t.screen_without_error_line(), screen);
    }
    {
        Form t;  // backspace on the first cell of the first field: the last field's last cell
        // Writing the cells directly fills the field without moving the cursor or marking the
        // field as modified.
        std::memcpy(&t.cell(16, 2), "\xc1\xc2\xc3\xc4\xc5", 5);
        t.at(2, 2);
        t.key(kBackspace);
        EXPECT_EQ(t.cursor(), std::make_pair(16, 6));
        EXPECT_EQ(t.cells(16, 2, 5), Hex("c1 c2 c3 c4 00"));
        // Two steps left put the cursor on column 4. Backspace goes on to column 3 and deletes c2
        // there; c3 and c4 close up and nulls fill the end.
        t.key(kLeft);
        t.key(kLeft);
        t.key(kBackspace);
        EXPECT_EQ(t.cells(16, 2, 5), Hex("c1 c3 c4 00 00"));
    }
    {
        Form t;  // dup fills the rest and tabs on
        // Dup writes 1c from the cursor to the end of the field, here columns 3 to 6, and leaves
        // the cell before the cursor alone. It marks the field as modified and moves on to the
        // next one.
        t.at(14, 3);
        t.key(kDup);
        EXPECT_EQ(t.cells(14, 2, 5), Hex("00 1c 1c 1c 1c"));
        EXPECT_EQ(t.cursor(), std::make_pair(15, 2));
        EXPECT_TRUE(t.field(14)->m_FFW & kFfwMdt);
        // Field Mark does the same with 1e from column 5, over the last two of the 1c cells.
        t.at(14, 5);
        t.key(kFieldMark);
        EXPECT_EQ(t.cells(14, 2, 5), Hex("00 1c 1c 1e 1e"));
    }
    {
        Form t;  // erase to end of field, erase input
        std::memcpy(&t.cell(2, 2), "\xc1\xc2\xc3\xc4\xc5", 5);
        std::memcpy(&t.cell(9, 2), "\xc1\xc2\xc3\xc4\xc5", 5);
        // Row 9 was filled behind the keyboard's back, so its modified bit is set by hand. Row 2
        // gets its bit from Erase EOF below.
        t.table().SetMDT(t.field(9), 1);
        t.at(2, 4);
        t.key(kEraseEOF);
        EXPECT_EQ(t.cells(2, 2, 5), Hex("c1 c2 00 00 00"));
        t.at(5, 5);
        // Erase Input empties both modified fields and goes home. It clears the contents but not
        // the modified bit, as the check on row 9 shows.
        t.key(kEraseInput);
        EXPECT_EQ(t.cells(2, 2, 5), Hex("00 00 00 00 00")) << "modified by the erase";
        EXPECT_EQ(t.cells(9, 2, 5), Hex("00 00 00 00 00"));
        EXPECT_TRUE(t.field(9)->m_FFW & kFfwMdt);
        EXPECT_EQ(t.cursor(), std::make_pair(2, 2));
    }
    {
        Form t;  // attention and test request: their flags, no payload, at any state
        // State 0 is the locked keyboard. Attention and test request still go out, in the order
        // pressed, each as a header with its own flag and no data, whereas Control Print just
        // beeps.
        t.s().m_KeyboardState = 0;
        t.key(kAttn);
        t.key(kTestRequest);
        EXPECT_EQ(t.take(), Sent({}, 0, 0x40) + Sent({}, 0, 0x02));
        const int beeps = BeepCounter::count();
        t.key(kControlPrint);
        EXPECT_EQ(BeepCounter::count(), beeps + 1);
    }
}

TEST(Tn5250Keyboard, HelloFixtureThroughTheKeys)
{
    Terminal t;
    t.send(HexFile("hello.hex"));
    t.type("AB");
    t.key(kEnterRec);
    // The whole record, byte by byte: the length 0x12 is 18 and counts itself but not the closing
    // ff ef. The cursor is reported at row 2, column 4, two cells on from the start, then come the
    // key f1 and the field's address and text.
    EXPECT_EQ(t.take(), Hex("00 12 12 a0 00 00 04 00 00 03 02 04 f1 11 02 02 c1 c2 ff ef"));
}

// Random keys on random forms: the cursor stays on the screen and a key
// changes no cell outside the field it edits (or the error line).
TEST(Tn5250Keyboard, RandomKeysStayInTheirField)
{
    // A fixed seed, so that the round and key named by a failure occur again in the next run.
    std::mt19937 random(62);
    const int keys[] = {kTab,         kUp,
                        kDown,        kLeft,
                        kRight,       kHome,
                        kInsert,      kDelete,
                        kBackspace,   kBackTab,
                        kEraseEOF,    kEraseInput,
                        kDup,         kFieldMark,
                        kFieldExit,   kFieldPlus,
                        kFieldMinus,  kCursorSelect,
                        kErrorReset,  kHelp,
                        kSysReq,      kLastFieldPosition,
                        kKeypadMinus, kEnterRec,
                        kPf1 + 3,     kAttn};
    for (int round = 0; round < 30; ++round) {
        Terminal t(static_cast<int>(random() % 3));
        const int columns = t.columns(), cells = t.s().m_LastAddress + 1;
        std::string form = "04 11 00 08";
        // a is the address of the next attribute. Stopping 40 cells before the end leaves room for
        // the longest field, 12 cells, and its trailing attribute.
        for (int a = static_cast<int>(random() % 50); a < cells - 40;) {
            const int length = 1 + static_cast<int>(random() % 12);
            char sf[64];
            // An SBA to the attribute's cell, then the SF order with a random format word. The
            // 0x40 bit is kept set so that the word is read as a format word; about a quarter of
            // the fields also get the control word 81 02.
            std::snprintf(sf, sizeof sf, " 11 %02x %02x 1d %02x %02x%s 20 00 %02x", a / columns + 1, a % columns + 1,
                          0x40 | static_cast<int>(random() % 0x40), static_cast<int>(random() % 0x100),
                          random() % 4 == 0 ? " 81 02" : "", length);
            form += sf;
            // Leaves room for the leading and the trailing attribute: with a = 10 and length 5 the
            // field covers 11 to 15, its trailing attribute is at 16, and the next one starts at
            // 17 or later.
            a += length + 2 + static_cast<int>(random() % 60);
        }
        t.host_sends(form);
        for (int step = 0; step < 300; ++step) {
            CSesStruct &s = t.s();
            // In states 0 and 3 the keyboard waits for the host, so an empty write unlocks it;
            // otherwise the remaining keys of the round would do next to nothing.
            if (s.m_KeyboardState == 0 || s.m_KeyboardState == 3)
                t.host_sends("04 11 00 08");
            // An operator error is cleared about half the time, so that keys pressed during an
            // error are tried as well.
            if (s.m_KeyboardState == 2 && random() % 2)
                t.key(kErrorReset);
            // Taken after the host's write and the reset, so that changes those two make are not
            // blamed on the key.
            const Bytes before(s.m_CharBuffer, s.m_CharBuffer + cells);
            FieldDescriptor *f = s.m_CurrentField;
            // The bounds are copied before the key moves the cursor to another field. Without a
            // field both are -1, an empty range that no cell falls into.
            const int first = f ? f->m_Start : -1, end = f ? f->m_Start + f->m_Length : -1;
            const int error_row = t.table().m_ErrorRow;
            // About one key in three comes from the table; the others are the characters 0x20 to
            // 0x7E.
            const int pick = static_cast<int>(random() % 3);
            const int key = pick == 0 ? keys[random() % (sizeof keys / sizeof keys[0])]
                                      : 512 + static_cast<int>(0x20 + random() % 0x5F);
            t.key(key);
            t.take();
            ASSERT_GE(s.m_BufferAddress, 0);
            ASSERT_LE(s.m_BufferAddress, s.m_LastAddress);
            if (key == kEraseInput || key == kEnterRec || key == kPf1 + 3)
                continue;  // may touch other fields
            // Backspace edits the field it moves into; every other key the one it starts in.
            FieldDescriptor *g = s.m_CurrentField;
            for (int a = 0; a < cells; ++a) {
                if (before[a] == s.m_CharBuffer[a])
                    continue;
                // Both ranges include the start and exclude the end, start + length, where the
                // trailing attribute sits; a key that overwrote that attribute would fail here.
                const bool in_field = (a >= first && a < end) ||
                    (key == kBackspace && g && a >= g->m_Start && a < g->m_Start + g->m_Length);
                const bool in_error_line = a / columns + 1 == error_row;
                ASSERT_TRUE(in_field || in_error_line) << "round " << round << " key " << key << " cell " << a;
            }
        }
    }
}

}  // namespace
