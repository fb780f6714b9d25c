// The 3270 screen as the window shows it: the output layer's row buffer,
// caret, painting suspension, field colours and status texts, and the
// presentation of host records (what a repaint draws, where the cursor is).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/regions.h"
#include "graphics/screen.h"
#include "ibm/fws.h"
#include "ibm/tests/tn3270_test_support.h"
#include "support/trace.h"

namespace {

using tn3270test::fromHex;
using tn3270test::Screen;

// The window's text of screen row `row` (from the top), trailing blanks and
// empty cells trimmed.
std::string windowText(te3270 *te, int row)
{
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
std::pair<uint32_t, uint32_t> colourAt(te3270 *te, int row, int col)
{
    std::pair<uint32_t, uint32_t> found{0, 0};
    const int windowRow = te->ScreenRows - 1 - row;
    for (const extattr_node *n = te->extattr_rows[windowRow].first; n; n = n->next)
        if ((n->flags & EXTATTR_COLOR_RANGE) && col >= n->col && col < n->col + n->color_len)
            found = {n->fg, n->bg};
    return found;
}

void drainChanged(te3270 *te)
{
    int rect[4];
    while (fws_take_changed(te, rect)) {
    }
}

// A 3270 engine over a real frame that paints: the frame fits the screen and
// its status line, and the frame's update region collects every rectangle
// drawn into it, so a test sees what a repaint drew.
struct PaintedScreen {
    pgl_s *pgl = nullptr;
    te3270 *te = nullptr;
    pgl_services services{};

    PaintedScreen()
    {
        ibmtest::ensureApplication();
        pgl = wininit(nullptr);
        auto *hwnd = static_cast<pgltagHWND *>(std::calloc(1, sizeof(pgltagHWND)));
        hwnd->dc_pgl = pgl;
        hwnd->wnd_pgl = pgl;
        pgl->hwnd = hwnd;
        services.onpaint = [](app_s *app) { stdiopaint(reinterpret_cast<PaintedScreen *>(app)->te, nullptr, nullptr); };
        pgl->services = &services;
        pgl->app = reinterpret_cast<app_s *>(this);
        font_setFontSizeCalc(pgl, 1);
        winsetsize(pgl, 640, 416);
        te = TE3270Init(nullptr, hwnd);
        winsetsize(pgl, te->ScreenCols * te->cell_w, (te->ScreenRows + 2) * te->cell_h);
        sizewnd(te, 0, 0);
        update_screen_now(te);
    }
    ~PaintedScreen()
    {
        TE3270Destroy(te);
        winfreepgl(pgl);
    }
    PaintedScreen(const PaintedScreen &) = delete;
    PaintedScreen &operator=(const PaintedScreen &) = delete;

    // A host record, and the repaint the session makes after each read.
    void hostRead(const std::vector<uint8_t> &bytes)
    {
        te->RecordComplete = 1;
        int sent = 0;
        emu_output(te, te->EngineModel, bytes.data(), static_cast<int>(bytes.size()), nullptr, &sent);
        InvalidateScreen(te);
        RefreshScreen(te);
        fws_render(te);
        // Back in the event loop, which delivers the paints asked for.
        QCoreApplication::processEvents();
    }
    ZQREGION *drawn() const { return GdUpdateRegion(pgl->screen); }
    void forgetDrawn() { GdSetRectRegion(drawn(), 0, 0, 0, 0); }
    // The pixel rectangle of a cell, rows counted from the top.
    ZQRECT cellRect(int row, int col) const
    {
        const int x = cp_to_x(te, col), y = cp_to_y(te, te->ScreenRows - 1 - row);
        return ZQRECT{x, y, x + te->cell_w, y + te->cell_h};
    }
    ZQRECT statusRect() const
    {
        const int h = pgl->screen->yres;
        return ZQRECT{0, h - 2 * te->cell_h, pgl->screen->xres, h};
    }
    uint32_t pixel(int x, int y) const
    {
        uint32_t p;
        std::memcpy(&p, pgl->screen->addr + y * pgl->screen->pitch + 4 * x, 4);
        return p | 0xFF000000u;
    }
    std::vector<uint32_t> cellPixels(int row, int col) const
    {
        const ZQRECT r = cellRect(row, col);
        std::vector<uint32_t> out;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                out.push_back(pixel(x, y));
        return out;
    }
    // The first pixel row of a cell, from its top, with ink; -1 for none.
    int inkTop(int row, int col) const
    {
        const ZQRECT r = cellRect(row, col);
        const uint32_t back = te->BGColors[4] | 0xFF000000u;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (pixel(x, y) != back)
                    return y - r.top;
        return -1;
    }
    // Pixels of a cell that differ from the screen's background.
    int inkedPixels(int row, int col) const
    {
        const ZQRECT r = cellRect(row, col);
        const uint32_t back = te->BGColors[4] | 0xFF000000u;
        int inked = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                inked += pixel(x, y) != back;
        return inked;
    }
};

bool inside(const ZQRECT &inner, const ZQRECT &outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
        inner.bottom <= outer.bottom;
}

std::string rectText(const ZQRECT &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
        std::to_string(r.bottom);
}

// Trace lines of the 3270 screen (mask 0x8000) go to a file while alive.
class ScreenTrace {
public:
    ScreenTrace()
    {
        char pattern[] = "/tmp/zel-3270-trace-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0)
            close(fd);
        path_ = pattern;
        oldMask_ = TE_Trace_SetMask(0x8000);
        oldRoute_ = TE_Trace_SetRoute(TRACE_ROUTE_FILE);
        oldTime_ = TE_Trace_SetShowTraceTime(0);
        TE_Trace_SetOutputFile(path_.c_str());
    }
    ~ScreenTrace()
    {
        TE_Trace_SetMask(oldMask_);
        TE_Trace_SetRoute(oldRoute_);
        TE_Trace_SetShowTraceTime(oldTime_);
        TE_Trace_SetOutputFile(nullptr);
        unlink(path_.c_str());
    }
    ScreenTrace(const ScreenTrace &) = delete;
    ScreenTrace &operator=(const ScreenTrace &) = delete;
    // The status events traced since the last call, one "N on|off" each.
    std::vector<std::string> takeEvents()
    {
        TE_Trace_SetMask(TE_Trace_Mask());  // closes, so flushes, the file
        std::ifstream in(path_);
        std::vector<std::string> events;
        std::string line;
        size_t seen = 0;
        while (std::getline(in, line))
            if (line.rfind("FireEvents: ", 0) == 0 && seen++ >= taken_)
                events.push_back(line.substr(12));
        taken_ = seen;
        return events;
    }

private:
    std::string path_;
    int oldMask_ = 0, oldRoute_ = 0, oldTime_ = 0;
    size_t taken_ = 0;
};

const char kHello[] = "f5 c3 11 40 40 1d 60 c8 c5 d3 d3 d6 11 c1 50 1d 40 13";

TEST(Tn3270Drawing, AOneCharacterWriteDrawsThatCellAndTheCursorOnly)
{
    PaintedScreen screen;
    te3270 *te = screen.te;
    screen.hostRead(fromHex(kHello));
    ASSERT_EQ(te->ShownCursor, 81);
    screen.forgetDrawn();
    // 'D' at row 2, column 0; the cursor stays at row 1, column 1.
    screen.hostRead(fromHex("f1 c3 11 c2 60 c4"));
    const ZQREGION *drawn = screen.drawn();
    ASSERT_GT(drawn->count, 0);
    const ZQRECT allowed[] = {screen.cellRect(2, 0), screen.cellRect(1, 1), screen.statusRect()};
    bool cellDrawn = false;
    for (int i = 0; i < drawn->count; ++i) {
        const ZQRECT &r = drawn->rects[i];
        bool fits = false;
        for (const ZQRECT &a : allowed)
            fits = fits || inside(r, a);
        EXPECT_TRUE(fits) << "drew " << rectText(r);
        cellDrawn = cellDrawn || inside(screen.cellRect(2, 0), r) || inside(r, screen.cellRect(2, 0));
    }
    EXPECT_TRUE(cellDrawn);
    EXPECT_GT(screen.inkedPixels(2, 0), 0);
}

TEST(Tn3270Drawing, AWriteToTheLastCellAloneShowsWithoutScrolling)
{
    PaintedScreen screen;
    te3270 *te = screen.te;
    screen.hostRead(fromHex("f5 c3 11 40 40 c1"));  // 'A' at the top left
    ASSERT_GT(screen.inkedPixels(0, 0), 0);
    // The record alone, drawn by its own repaint (no refresh after it).
    te->RecordComplete = 1;
    int sent = 0;
    const std::vector<uint8_t> last = fromHex("f1 c3 11 5d 7f e7");
    emu_output(te, 1, last.data(), static_cast<int>(last.size()), nullptr, &sent);
    fws_render(te);
    EXPECT_GT(screen.inkedPixels(23, 79), 0);
    EXPECT_GT(screen.inkedPixels(0, 0), 0);
    EXPECT_EQ(screen.inkedPixels(22, 79), 0);
}

// After Enter the keyboard stays locked until the host restores it (a host
// that never answers keeps it so); the cursor is drawn where the engine has
// it all the same, and follows the host's Insert Cursor while locked.
TEST(Tn3270Drawing, TheCursorIsDrawnWhereTheEngineHasItWhileLocked)
{
    PaintedScreen screen;
    te3270 *te = screen.te;
    screen.hostRead(fromHex(kHello));
    const int atField = screen.inkedPixels(1, 1);
    ASSERT_GT(atField, 0);  // the caret
    emu_input(te, 13);
    ASSERT_TRUE(te->KeyboardLocked);
    EXPECT_EQ(te->ShownCursor, 81);
    EXPECT_EQ(screen.inkedPixels(1, 1), atField);
    EXPECT_EQ(screen.inkedPixels(23, 79), 0);
    // A Write without keyboard restore that moves the cursor to row 2.
    screen.hostRead(fromHex("f1 c0 11 c2 60 13"));
    ASSERT_TRUE(te->KeyboardLocked);
    EXPECT_EQ(screen.inkedPixels(1, 1), 0);
    EXPECT_EQ(screen.inkedPixels(2, 0), atField);
    EXPECT_EQ(screen.inkedPixels(23, 79), 0);
}

// What the user types shows at once, with nothing after the key but the
// session's own calls (no paint, no host record): each typed cell holds the
// pixels a fresh full repaint of the same screen gives it.
TEST(Tn3270Drawing, TypedCharactersAreDrawnAtOnce)
{
    PaintedScreen screen;
    te3270 *te = screen.te;
    screen.hostRead(fromHex(kHello));
    for (const char c : std::string("abc42"))
        emu_input(te, 512 + c);
    ASSERT_EQ(te->CursorAddress, 86);
    std::vector<std::vector<uint32_t>> typed;
    for (int col = 1; col <= 5; ++col) {
        EXPECT_GT(screen.inkedPixels(1, col), 0) << "column " << col;
        typed.push_back(screen.cellPixels(1, col));
    }
    update_screen_now(te);
    for (int col = 1; col <= 5; ++col)
        EXPECT_EQ(screen.cellPixels(1, col), typed[col - 1]) << "column " << col;
}

// Accented capitals of code page 037 (63 ec fc: Ä Ö Ü) keep their marks,
// plain and intensified: each has ink in the pixel rows above the top of
// its base letter's ink, which a cell cut at the letters' height loses.
TEST(Tn3270Drawing, AccentedCapitalsShowTheirMarks)
{
    PaintedScreen screen;
    // Row 0: A O U Ä Ö Ü in a protected field; row 1 the same intensified.
    screen.hostRead(fromHex("f5 c3 11 40 40 1d 60 c1 d6 e4 63 ec fc 11 c1 50 1d e8 c1 d6 e4 63 ec fc"));
    for (int row = 0; row < 2; ++row) {
        for (int col = 1; col <= 3; ++col) {
            const int plainTop = screen.inkTop(row, col), accentedTop = screen.inkTop(row, col + 3);
            ASSERT_GE(plainTop, 0) << row << "/" << col;
            EXPECT_LT(accentedTop, plainTop) << "row " << row << ", column " << col + 3;
        }
    }
}

TEST(Tn3270OutputLayer, RowBufferWritesAtTheScreenWidthOrWhenAsked)
{
    Screen screen;
    te3270 *te = screen.te;
    move(te, 5, 0);
    for (int i = 0; i < 79; ++i)
        addch(te, 'a' + i % 26, 0);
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

TEST(Tn3270OutputLayer, RowBufferNeverPassesItsSize)
{
    // Wider screens than the buffer holds are written in pieces of its size.
    Screen screen;
    te3270 *te = screen.te;
    te->ScreenCols = 200;
    for (int i = 0; i < 300; ++i) {
        addch(te, 'x', 0);
        ASSERT_LT(te->RowBufferCount, static_cast<int>(sizeof te->RowBuffer));
    }
    EXPECT_EQ(te->RowBufferCount, 300 - 2 * static_cast<int>(sizeof te->RowBuffer));
}

TEST(Tn3270OutputLayer, MoveCountsRowsFromTheTop)
{
    Screen screen;
    move(screen.te, 0, 0);
    EXPECT_EQ(fws_gety(screen.te), 23);
    move(screen.te, 23, 79);
    EXPECT_EQ(fws_gety(screen.te), 0);
    EXPECT_EQ(fws_getx(screen.te), 79);
}

TEST(Tn3270OutputLayer, ClearResumesPaintingUnlessSuspendedThreeDeep)
{
    struct Case {
        int suspensions;
        int lockAfter;
        bool drawing;
    };
    for (const Case c : {Case{0, 0, true}, Case{1, 0, true}, Case{2, 2, false}, Case{3, 3, false}}) {
        SCOPED_TRACE(c.suspensions);
        Screen screen;
        for (int i = 0; i < c.suspensions; ++i)
            UnsetRedraw(screen.te);
        clear(screen.te);
        EXPECT_EQ(screen.te->RedrawLock, c.lockAfter);
        EXPECT_EQ((screen.te->state & 2) != 0, c.drawing);
    }
}

TEST(Tn3270OutputLayer, FieldColoursRunFromTheAttributeToTheEnd)
{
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

TEST(Tn3270OutputLayer, StatusEventsSetAndEmptyTheText)
{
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

TEST(Tn3270Presentation, HelloIsDrawnWithItsFieldColours)
{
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

TEST(Tn3270Presentation, OneCharacterWrittenRepaintsOnlyItsRow)
{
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

TEST(Tn3270Presentation, TheLastCellShowsWithoutScrolling)
{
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

TEST(Tn3270Presentation, TheCursorStaysAtItsAddressWhileLocked)
{
    Screen screen;
    te3270 *te = screen.te;
    screen.hostRecord(fromHex(kHello));
    EXPECT_EQ(te->ShownCursor, 81);
    OnLock(te);
    DoTerminalOutput(te);
    EXPECT_EQ(te->ShownCursor, 81);
    EXPECT_EQ(fws_gety(te), 22);
    EXPECT_EQ(fws_getx(te), 1);
    // The host moves it while the keyboard stays locked.
    screen.hostRecord(fromHex("f1 c0 11 c2 60 13"));
    EXPECT_TRUE(te->KeyboardLocked);
    EXPECT_EQ(te->ShownCursor, 160);
    EXPECT_EQ(fws_gety(te), 21);
    EXPECT_EQ(fws_getx(te), 0);
}

TEST(Tn3270Presentation, NonDisplayFieldsShowBlanksOrTheBlankCharacter)
{
    Screen screen;
    te3270 *te = screen.te;
    te->blank_char = '*';
    // A non-display unprotected field at 0 holding "AB".
    screen.hostRecord(fromHex("f5 c3 11 40 40 1d 4c c1 c2"));
    EXPECT_EQ(windowText(te, 0), "");  // full repaint: blanks
    screen.hostRecord(fromHex("f1 c3 11 40 43 c3"));
    EXPECT_EQ(windowText(te, 0), "   *");  // partial repaint of the new 'C'
}

TEST(Tn3270Presentation, StatusFollowsTheIndicatorsInTheirOrder)
{
    Screen screen;
    te3270 *te = screen.te;
    ibmtest::RecordingHost host;
    host.attach(te);
    InitMapping(te);
    screen.hostRecord(fromHex(kHello));
    ScreenTrace trace;
    emu_input(te, 512 + 'x');
    emu_input(te, 300);  // Insert on, then Enter
    EXPECT_EQ(trace.takeEvents(), (std::vector<std::string>{"3 on"}));
    emu_input(te, 13);
    EXPECT_EQ(trace.takeEvents(), (std::vector<std::string>{"2 on", "3 off", "1 on"}));
    EXPECT_STREQ(te->StatusText, "X SYSTEM");
    EXPECT_EQ(te->KeyboardLocked, 1);
    // The host's Write reports wait off, its keyboard restore system lock off.
    screen.hostRecord(fromHex("f1 c2"));
    EXPECT_EQ(trace.takeEvents(), (std::vector<std::string>{"2 off", "1 off"}));
    EXPECT_STREQ(te->StatusText, "");
    EXPECT_EQ(te->KeyboardLocked, 0);
}

TEST(Tn3270Records, RecordsAreCutAtTheRecordEndOnly)
{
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

TEST(Tn3270Records, LeftoversNeverReachTheNextRecord)
{
    const char *const leaders[] = {
        "00 00 00 00 00",     // a TN3270E header with no command
        "f2 c1 c2 c3 c4 c5",  // Read Buffer followed by junk
        "06 ff 00 11",        // Read Modified followed by junk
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

TEST(Tn3270Records, AnUnknownCommandDoesNotStopTheScreen)
{
    Screen screen;
    te3270 *te = screen.te;
    screen.hostRecord(fromHex("f5 c3 c1"));
    screen.hostRecord(fromHex("77 c3 c2"));
    EXPECT_EQ(te->ScreenHeld, 0);
    screen.hostRecord(fromHex("f1 c3 11 40 45 c3"));
    // The unknown command's data is still shown, as its orders are parsed.
    EXPECT_EQ(windowText(te, 0).substr(0, 6), "AB   C");
}

TEST(Tn3270Records, ARecordSplitOverReadsIsProcessedOnce)
{
    Screen screen;
    te3270 *te = screen.te;
    ibmtest::RecordingHost host;
    host.attach(te);
    // Read Partition Query in a Write Structured Field, over three reads.
    const std::vector<uint8_t> query = fromHex("f3 00 05 01 ff 02");
    int sent = 0;
    emu_output(te, 1, query.data(), 2, nullptr, &sent);
    emu_output(te, 1, query.data() + 2, 2, nullptr, &sent);
    EXPECT_TRUE(host.raw.empty());
    te->RecordComplete = 1;
    emu_output(te, 1, query.data() + 4, 2, nullptr, &sent);
    // One reply, ended by one IAC EOR.
    EXPECT_EQ(host.raw, (std::vector<uint8_t>{0xFF, 0xEF}));
    ASSERT_FALSE(host.data.empty());
    EXPECT_EQ(host.data.front(), 0x88);
}

TEST(Tn3270Records, AnOversizedRecordIsDroppedToItsEnd)
{
    struct Case {
        const char *name;
        int endBytes;  // bytes that come with the record end
    };
    for (const Case c : {Case{"end with bytes", 10}, Case{"end alone", 0}}) {
        SCOPED_TRACE(c.name);
        Screen screen;
        te3270 *te = screen.te;
        std::vector<uint8_t> chunk(64 * 1024, 0x40);
        chunk[0] = 0xF5;
        int sent = 0;
        for (int i = 0; i < 17; ++i)
            emu_output(te, 1, chunk.data(), static_cast<int>(chunk.size()), nullptr, &sent);
        EXPECT_LE(te->RecordFill, 1024 * 1024);
        // Its end arrives: dropped; the next record is shown.
        te->RecordComplete = 1;
        emu_output(te, 1, chunk.data(), c.endBytes, nullptr, &sent);
        screen.hostRecord(fromHex(kHello));
        EXPECT_EQ(screen.row(0), " HELLO");
    }
}

// The text of the HELLO screen's input field (from address 81), as the
// screen rows show it, trailing blanks trimmed.
std::string inputField(const Screen &screen)
{
    std::string text;
    for (int row = 1; row < screen.te->ScreenRows; ++row) {
        std::string line = screen.row(row);
        line.resize(static_cast<size_t>(screen.te->ScreenCols), ' ');
        text += row == 1 ? line.substr(1) : line;
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(Tn3270Keys, TypeAheadHoldsTwoHundredKeysAndHandsThemOnInOrder)
{
    Screen screen;
    te3270 *te = screen.te;
    screen.hostRecord(fromHex(kHello));
    OnLock(te);
    std::string typed;
    for (int i = 0; i < 201; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        EXPECT_EQ(emu_input(te, 512 + c), 1);
        if (i < 200)
            typed += c;
    }
    EXPECT_EQ((te->KeyQueueTail - te->KeyQueueHead + kTe3270KeyQueueSlots) % kTe3270KeyQueueSlots, 200);
    EXPECT_EQ(inputField(screen), "");
    // A host record that restores the keyboard hands them on; the 201st
    // was dropped.
    screen.hostRecord(fromHex("f1 c2"));
    EXPECT_EQ(te->KeyQueueHead, te->KeyQueueTail);
    EXPECT_EQ(inputField(screen), typed);
}

TEST(Tn3270Keys, TypeAheadStopsAtAnAttentionKey)
{
    Screen screen;
    te3270 *te = screen.te;
    ibmtest::RecordingHost host;
    host.attach(te);
    screen.hostRecord(fromHex(kHello));
    OnLock(te);
    for (int key : {512 + 'a', 512 + 'b', 13, 512 + 'c', 512 + 'd'})
        emu_input(te, key);
    screen.hostRecord(fromHex("f1 c2"));
    // "ab" typed, then Enter sent them and locked the keyboard: "cd" waits.
    EXPECT_EQ(inputField(screen), "ab");
    ASSERT_FALSE(host.data.empty());
    EXPECT_EQ(host.data.front(), 0x7D);
    EXPECT_EQ(te->KeyboardLocked, 1);
    EXPECT_EQ(te->KeyQueueTail - te->KeyQueueHead, 2);
    screen.hostRecord(fromHex("f1 c2"));
    EXPECT_EQ(inputField(screen), "abcd");
    EXPECT_EQ(te->KeyQueueHead, te->KeyQueueTail);
}

int g_beeps = 0;

// Counts the alarms while alive; the window layer's own toolkit after.
struct BeepCounter {
    pgl_toolkit toolkit{};
    BeepCounter()
    {
        g_beeps = 0;
        toolkit.beep = [] { ++g_beeps; };
        winsettoolkit(&toolkit);
    }
    ~BeepCounter() { pgl_qt_install(); }
};

TEST(Tn3270Keys, WithoutTypeAheadALockedKeySoundsTheAlarm)
{
    constexpr int kReset = 1174, kAttention = 1151;
    struct Case {
        bool typeAheadDisabled;
        bool silence;
        int key;
        int beeps;
        int queued;
    };
    const Case cases[] = {
        {true, false, 'a' + 512, 1, 0}, {true, false, kReset, 0, 0},     {true, false, kAttention, 0, 0},
        {true, true, 'a' + 512, 0, 0},  {false, false, 'a' + 512, 0, 1},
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

TEST(Tn3270Presentation, BackgroundsOfFieldsAndRunsComeFromTheirTables)
{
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

TEST(Tn3270Models, SwitchingModelRestartsWithTheAlternateSize)
{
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

TEST(Tn3270Models, TheWindowShowsTheRestartedScreenAtItsSize)
{
    PaintedScreen screen;
    te3270 *te = screen.te;
    screen.hostRead(fromHex(kHello));
    te->ModelNumber = 4;
    ASSERT_EQ(emu_changeto(te, 4), 1);
    EXPECT_EQ(te->scr_rows, 27);
    EXPECT_EQ(te->scr_cols, 132);
    for (int row = 0; row < 27; ++row)
        EXPECT_EQ(windowText(te, row), "") << row;
    EXPECT_EQ(fws_gety(te), 26);
    EXPECT_EQ(fws_getx(te), 0);
    // The host's first Erase/Write gives the primary size.
    screen.hostRead(fromHex("f5 c3 c1"));
    EXPECT_EQ(te->scr_rows, 24);
    EXPECT_EQ(te->scr_cols, 80);
    EXPECT_EQ(windowText(te, 0), "A");
    EXPECT_GT(screen.inkedPixels(0, 0), 0);
}

}  // namespace
