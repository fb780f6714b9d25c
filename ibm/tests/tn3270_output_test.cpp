// The 3270 screen as the window shows it: the output layer's row buffer,
// caret, painting suspension, field colours and status texts, and the
// presentation of host records (what a repaint draws, where the cursor is).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ibm/fws.h"
#include "ibm/tests/tn3270_test_support.h"

namespace {

using tn3270test::fromHex;
using tn3270test::Screen;

// The window's text of screen row `row` (from the top), trailing blanks and
// empty cells trimmed.
std::string windowText(te3270 *te, int row) {
    std::string out;
    const int windowRow = te->ScreenRows - 1 - row;
    for (int col = 0; col < te->ScreenCols; ++col) {
        const uint16_t *cell = fws_text_cell(te, windowRow, col);
        const uint16_t ch = cell ? *cell : 0;
        out += ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : ' ';
    }
    return out.substr(0, out.find_last_not_of(' ') + 1);
}

// The colour pair a colour range gives a cell of screen row `row`; {0, 0}
// when no range covers it.
std::pair<uint32_t, uint32_t> colourAt(te3270 *te, int row, int col) {
    std::pair<uint32_t, uint32_t> found{0, 0};
    const int windowRow = te->ScreenRows - 1 - row;
    for (const extattr_node *n = te->extattr_rows[windowRow].first; n; n = n->next)
        if ((n->flags & EXTATTR_COLOR_RANGE) && col >= n->col && col < n->col + n->color_len) found = {n->fg, n->bg};
    return found;
}

void drainChanged(te3270 *te) {
    int rect[4];
    while (fws_take_changed(te, rect)) {
    }
}

const char kHello[] = "f5 c3 11 40 40 1d 60 c8 c5 d3 d3 d6 11 c1 50 1d 40 13";

TEST(Tn3270OutputLayer, RowBufferWritesAtTheScreenWidthOrWhenAsked) {
    Screen screen;
    te3270 *te = screen.te;
    move(te, 5, 0);
    for (int i = 0; i < 79; ++i) addch(te, 'a' + i % 26, 0);
    EXPECT_EQ(te->RowBufferCount, 79);
    EXPECT_EQ(windowText(te, 5), "");
    addch(te, 'z', 0);
    EXPECT_EQ(te->RowBufferCount, 0);
    EXPECT_EQ(windowText(te, 5).size(), 80u);
    EXPECT_EQ(windowText(te, 5).back(), 'z');

    move(te, 7, 3);
    addch(te, 'Q', 1);
    EXPECT_EQ(te->RowBufferCount, 0);
    EXPECT_EQ(windowText(te, 7), "   Q");
    // A move writes what waits first, at the old place.
    addch(te, 'R', 0);
    move(te, 0, 0);
    EXPECT_EQ(windowText(te, 7), "   QR");
}

TEST(Tn3270OutputLayer, MoveCountsRowsFromTheTop) {
    Screen screen;
    move(screen.te, 0, 0);
    EXPECT_EQ(fws_gety(screen.te), 23);
    move(screen.te, 23, 79);
    EXPECT_EQ(fws_gety(screen.te), 0);
    EXPECT_EQ(fws_getx(screen.te), 79);
}

TEST(Tn3270OutputLayer, ClearResumesPaintingUnlessSuspendedThreeDeep) {
    struct Case {
        int suspensions;
        int lockAfter;
        bool drawing;
    };
    for (const Case c : {Case{0, 0, true}, Case{1, 0, true}, Case{2, 2, false}, Case{3, 3, false}}) {
        SCOPED_TRACE(c.suspensions);
        Screen screen;
        for (int i = 0; i < c.suspensions; ++i) UnsetRedraw(screen.te);
        clear(screen.te);
        EXPECT_EQ(screen.te->RedrawLock, c.lockAfter);
        EXPECT_EQ((screen.te->state & 2) != 0, c.drawing);
    }
}

TEST(Tn3270OutputLayer, FieldColoursRunFromTheAttributeToTheEnd) {
    struct Case {
        te3270_point end;
        std::vector<std::pair<int, int>> coloured;    // row, col
        std::vector<std::pair<int, int>> uncoloured;  // row, col
    };
    const Case cases[] = {
        {{2, 20}, {{2, 10}, {2, 11}, {2, 19}}, {{2, 9}, {2, 20}, {3, 0}}},
        {{3, 5}, {{2, 10}, {2, 11}, {2, 79}, {3, 0}, {3, 5}}, {{2, 9}, {3, 6}}},
    };
    for (const Case &c : cases) {
        Screen screen;
        te3270 *te = screen.te;
        te->FGColors[1] = 0xFF112233;
        te->BGColors[1] = 0xFF445566;
        te3270_point start{2, 10};
        StartField(te, 1, &start);
        te3270_point end = c.end;
        EndField(te, &end);
        EXPECT_EQ(te->FieldPending, 0);
        for (auto [row, col] : c.coloured)
            EXPECT_EQ(colourAt(te, row, col), std::make_pair(0xFF112233u, 0xFF445566u)) << row << "," << col;
        for (auto [row, col] : c.uncoloured)
            EXPECT_NE(colourAt(te, row, col).first, 0xFF112233u) << row << "," << col;
    }
}

TEST(Tn3270OutputLayer, StatusEventsSetAndEmptyTheText) {
    Screen screen;
    te3270 *te = screen.te;
    FireEvents(te, 2, true);
    EXPECT_STREQ(te->StatusText, "X WAIT");
    FireEvents(te, 3, false);
    EXPECT_STREQ(te->StatusText, "");
    FireEvents(te, 1, true);
    EXPECT_STREQ(te->StatusText, "X SYSTEM");
    FireEvents(te, 3, true);
    EXPECT_STREQ(te->StatusText, "X SYSTEM");
    FireEvents(te, 4, true);
    EXPECT_EQ(GetLocked(te), 1);
    FireEvents(te, 4, false);
    EXPECT_EQ(GetLocked(te), 0);
    EXPECT_STREQ(te->StatusText, "");
}

TEST(Tn3270Presentation, HelloIsDrawnWithItsFieldColours) {
    Screen screen;
    te3270 *te = screen.te;
    screen.hostRecord(fromHex(kHello));
    EXPECT_EQ(windowText(te, 0), " HELLO");
    // " HELLO" is protected, the field at 80 unprotected: display types 1 and 3.
    EXPECT_EQ(colourAt(te, 0, 1), std::make_pair(te->FGColors[1], te->BGColors[1]));
    EXPECT_EQ(colourAt(te, 1, 1), std::make_pair(te->FGColors[3], te->BGColors[3]));
    EXPECT_EQ(fws_gety(te), 22);
    EXPECT_EQ(fws_getx(te), 1);
}

TEST(Tn3270Presentation, OneCharacterWrittenRepaintsOnlyItsRow) {
    Screen screen;
    te3270 *te = screen.te;
    screen.hostRecord(fromHex(kHello));
    drainChanged(te);
    screen.hostRecord(fromHex("f1 c3 11 c2 60 c4"));  // 'D' at row 2, column 0
    EXPECT_EQ(windowText(te, 2), "D");
    int rect[4];
    ASSERT_TRUE(fws_take_changed(te, rect));
    // Rows bottom-up: only window row 21 (screen row 2) and the cursor's.
    EXPECT_LE(rect[0], 22);
    EXPECT_LE(rect[3], 1) << "columns " << rect[1] << "-" << rect[3];
    EXPECT_GE(rect[2], 21);
}

TEST(Tn3270Presentation, TheLastCellShowsWithoutScrolling) {
    Screen screen;
    te3270 *te = screen.te;
    screen.hostRecord(fromHex("f5 c3"));
    // SBA to 1919 (row 23, column 79), then 'X'.
    screen.hostRecord(fromHex("f1 c3 11 5d 7f e7"));
    EXPECT_EQ(windowText(te, 23).size(), 80u);
    EXPECT_EQ(windowText(te, 23).back(), 'X');
    EXPECT_EQ(windowText(te, 0), "");
    // A full repaint draws it the same way.
    InvalidateScreen(te);
    RefreshScreen(te);
    EXPECT_EQ(windowText(te, 23).back(), 'X');
    EXPECT_EQ(windowText(te, 22), "");
}

TEST(Tn3270Presentation, TheCursorWaitsAtTheLastCellWhileLocked) {
    Screen screen;
    te3270 *te = screen.te;
    screen.hostRecord(fromHex(kHello));
    EXPECT_EQ(te->ShownCursor, 81);
    OnLock(te);
    DoTerminalOutput(te);
    EXPECT_EQ(te->ShownCursor, 1919);
    EXPECT_EQ(fws_gety(te), 0);
    EXPECT_EQ(fws_getx(te), 79);
    // The host's Write with keyboard restore brings it back.
    screen.hostRecord(fromHex("f1 c2"));
    EXPECT_EQ(te->ShownCursor, 81);
    EXPECT_EQ(fws_gety(te), 22);
}

TEST(Tn3270Presentation, NonDisplayFieldsShowBlanksOrTheBlankCharacter) {
    Screen screen;
    te3270 *te = screen.te;
    te->blank_char = '*';
    // A non-display unprotected field at 0 holding "AB".
    screen.hostRecord(fromHex("f5 c3 11 40 40 1d 4c c1 c2"));
    EXPECT_EQ(windowText(te, 0), "");  // full repaint: blanks
    screen.hostRecord(fromHex("f1 c3 11 40 43 c3"));
    EXPECT_EQ(windowText(te, 0), "   *");  // partial repaint of the new 'C'
}

TEST(Tn3270Presentation, StatusFollowsTheIndicators) {
    Screen screen;
    te3270 *te = screen.te;
    // What the attention key reports, in its order.
    te->WaitIndicator = 1;
    StatusLine(te, 2);
    EXPECT_STREQ(te->StatusText, "X WAIT");
    te->InsertIndicator = 0;
    StatusLine(te, 3);
    te->SystemLockIndicator = 1;
    StatusLine(te, 1);
    EXPECT_STREQ(te->StatusText, "X SYSTEM");
    // The host's Write reports wait off, its keyboard restore system lock off.
    screen.hostRecord(fromHex("f1 c2"));
    EXPECT_EQ(te->WaitIndicator, 0);
    EXPECT_EQ(te->SystemLockIndicator, 0);
    EXPECT_STREQ(te->StatusText, "");
}

TEST(Tn3270Records, RecordsAreCutAtTheRecordEndOnly) {
    Screen screen;
    te3270 *te = screen.te;
    const std::vector<uint8_t> hello = fromHex(kHello);
    // Split over three reads, the last with the record end.
    int sent = 0;
    emu_output(te, 1, hello.data(), 4, nullptr, &sent);
    emu_output(te, 1, hello.data() + 4, 6, nullptr, &sent);
    EXPECT_EQ(screen.row(0), "");
    te->RecordComplete = 1;
    emu_output(te, 1, hello.data() + 10, static_cast<int>(hello.size()) - 10, nullptr, &sent);
    EXPECT_EQ(screen.row(0), " HELLO");
    EXPECT_EQ(te->RecordFill, 0);

    // A data byte 0xFF (undoubled by the connection) before 0xEF stays data.
    screen.hostRecord(fromHex("f1 c3 11 40 41 ff ef c1"));
    EXPECT_EQ(screen.cell(3), EbcdicToDisplay(te, 0xC1));
}

TEST(Tn3270Records, LeftoversNeverReachTheNextRecord) {
    const char *const leaders[] = {
        "00 00 00 00 00",      // a TN3270E header with no command
        "f2 c1 c2 c3 c4 c5",   // Read Buffer followed by junk
        "06 ff 00 11",         // Read Modified followed by junk
    };
    for (const char *leader : leaders) {
        SCOPED_TRACE(leader);
        Screen screen;
        screen.hostRecord(fromHex(leader));
        EXPECT_EQ(screen.te->RecordFill, 0);
        screen.hostRecord(fromHex(kHello));
        EXPECT_EQ(screen.row(0), " HELLO");
    }
}

TEST(Tn3270Records, AnUnknownCommandDoesNotStopTheScreen) {
    Screen screen;
    te3270 *te = screen.te;
    screen.hostRecord(fromHex("f5 c3 c1"));
    screen.hostRecord(fromHex("77 c3 c2"));
    EXPECT_EQ(te->ScreenHeld, 0);
    screen.hostRecord(fromHex("f1 c3 11 40 45 c3"));
    // The unknown command's data is still shown, as its orders are parsed.
    EXPECT_EQ(windowText(te, 0).substr(0, 6), "AB   C");
}

TEST(Tn3270Records, AnOversizedRecordIsDroppedToItsEnd) {
    Screen screen;
    te3270 *te = screen.te;
    std::vector<uint8_t> chunk(64 * 1024, 0x40);
    chunk[0] = 0xF5;
    int sent = 0;
    for (int i = 0; i < 17; ++i) emu_output(te, 1, chunk.data(), static_cast<int>(chunk.size()), nullptr, &sent);
    EXPECT_LE(te->RecordFill, 1024 * 1024);
    // Its end arrives: dropped; the next record is shown.
    te->RecordComplete = 1;
    emu_output(te, 1, chunk.data(), 10, nullptr, &sent);
    screen.hostRecord(fromHex(kHello));
    EXPECT_EQ(screen.row(0), " HELLO");
}

TEST(Tn3270Keys, TypeAheadHoldsTwoHundredKeys) {
    Screen screen;
    te3270 *te = screen.te;
    OnLock(te);
    for (int key = 1; key <= 201; ++key) EXPECT_EQ(emu_input(te, 'a' + key % 26), 1);
    const int held = (te->KeyQueueTail - te->KeyQueueHead + kTe3270KeyQueueSlots) % kTe3270KeyQueueSlots;
    EXPECT_EQ(held, 200);
    EXPECT_EQ(te->KeyQueue[te->KeyQueueHead], 'a' + 1);
    // A host record that restores the keyboard hands them on.
    screen.hostRecord(fromHex("f1 c2"));
    EXPECT_EQ(te->KeyQueueHead, te->KeyQueueTail);
}

int g_beeps = 0;

// Counts the alarms while alive; the window layer's own toolkit after.
struct BeepCounter {
    pgl_toolkit toolkit{};
    BeepCounter() {
        g_beeps = 0;
        toolkit.beep = [] { ++g_beeps; };
        winsettoolkit(&toolkit);
    }
    ~BeepCounter() { pgl_qt_install(); }
};

TEST(Tn3270Keys, WithoutTypeAheadALockedKeySoundsTheAlarm) {
    constexpr int kReset = 1174, kAttention = 1151;
    struct Case {
        bool typeAheadDisabled;
        bool silence;
        int key;
        int beeps;
        int queued;
    };
    const Case cases[] = {
        {true, false, 'a' + 512, 1, 0},  {true, false, kReset, 0, 0}, {true, false, kAttention, 0, 0},
        {true, true, 'a' + 512, 0, 0},   {false, false, 'a' + 512, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        Screen screen;
        BeepCounter counter;
        screen.te->TypeAheadDisabled = c.typeAheadDisabled;
        screen.te->SilenceBell = c.silence;
        OnLock(screen.te);
        EXPECT_EQ(emu_input(screen.te, c.key), 1);
        EXPECT_EQ(g_beeps, c.beeps);
        EXPECT_EQ(screen.te->KeyQueueTail - screen.te->KeyQueueHead, c.queued);
    }
}

TEST(Tn3270Presentation, BackgroundsOfFieldsAndRunsComeFromTheirTables) {
    Screen screen(1, 1);
    te3270 *te = screen.te;
    for (int slot = 0; slot < 13; ++slot) {
        te->FGColors[slot] = 0xFF000000u | static_cast<uint32_t>(0x10 + slot);
        te->BGColors[slot] = 0xFF000000u | static_cast<uint32_t>(0x80 + slot);
    }
    // SFE with a red background at 0, "A"; SA red background, "B" at 40.
    screen.hostRecord(fromHex("f5 c3 11 40 40 29 02 c0 60 45 f2 c1 11 40 e8 28 45 f2 c2"));
    EXPECT_EQ(windowText(te, 0).substr(0, 2), " A");
    // Red is colour slot 6: the field's attribute cell takes it from the
    // background table; the characters, coloured as a run, from the
    // foreground table, as does the run set by SA.
    EXPECT_EQ(colourAt(te, 0, 0).second, te->BGColors[6]);
    EXPECT_EQ(colourAt(te, 0, 1).second, te->FGColors[6]);
    EXPECT_EQ(colourAt(te, 0, 40).second, te->FGColors[6]);
}

TEST(Tn3270Models, SwitchingModelRestartsWithTheAlternateSize) {
    Screen screen;
    te3270 *te = screen.te;
    screen.hostRecord(fromHex(kHello));
    te->ModelNumber = 4;
    EXPECT_EQ(emu_changeto(te, 4), 1);
    EXPECT_EQ(te->ScreenRows, 27);
    EXPECT_EQ(te->ScreenCols, 132);
    EXPECT_EQ(te->CursorAddress, 0);
    EXPECT_EQ(screen.row(0), "");
    screen.hostRecord(fromHex("f5 c3 c1"));
    EXPECT_EQ(te->ScreenRows, 24);
    EXPECT_EQ(te->ScreenCols, 80);
    EXPECT_EQ(windowText(te, 0), "A");
    EXPECT_EQ(emu_changeto(te, 5), 0);
    EXPECT_EQ(emu_changeto(te, 4), 1);
}

}  // namespace
