// The 5250 control over a real window: size changes and the scroll bars,
// drawing held while minimised, settings it refuses, the engine's events
// drawn into the window (text, colour runs, background, caret, status
// line), local output, selection text and words, code pages and hashes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ibm/te3270.h"
#include "ibm/tests/ibm_test_support.h"
#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"
#include "ibm/tests/tn5250_test_support.h"

namespace {

// A control created over a real window. The frame is declared before the control, so its handle
// exists when TE5250Init needs it, and it is destroyed only after the destructor body has deleted
// the control.
struct Control {
    ibmtest::FrameWindow frame;
    CTe5250Ctrl *ctrl;
    explicit Control(int width = 640, int height = 520)
        : frame(width, height), ctrl(static_cast<CTe5250Ctrl *>(TE5250Init(nullptr, frame.hwnd)->owner))
    {}
    ~Control() { delete static_cast<CIteControl *>(ctrl); }
    te3270 *te() { return ctrl->GetTE(); }
};

TEST(Tn5250Ctrl, SizeChangesAndScrollBars)
{
    struct Case {
        const char *what;
        int type;
        int history;
        bool vertical_after, horizontal_after;
    } cases[] = {
        {"an ordinary size change keeps both bars", 0, 0, true, true},
        {"maximised with the text fitting hides both", 2, 0, false, false},
        {"the other maximise type too", -3, 0, false, false},
        {"history rows keep the vertical bar", 2, 50, true, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Control c;
        te3270 *te = c.te();
        // Both bars start shown, so each row of the table tells which of them the size change took
        // away.
        te->vscroll_on = te->hscroll_on = 1;
        te->sb_lines = k.history;
        // 4000 by 3000 pixels is meant to hold the whole text, so what decides between the rows is
        // the size type and the number of history rows.
        c.ctrl->OnSize(k.type, 4000, 3000);
        EXPECT_EQ(te->vscroll_on != 0, k.vertical_after);
        EXPECT_EQ(te->hscroll_on != 0, k.horizontal_after);
        EXPECT_EQ(te->suspended, 0);
    }
    Control c;
    c.te()->vscroll_on = 1;
    c.ctrl->OnSize(2, 10, 10);  // too small: the bar stays
    EXPECT_EQ(c.te()->vscroll_on, 1);
}

TEST(Tn5250Ctrl, MinimisedHoldsDrawingUntilAnotherSizeChange)
{
    Control c;
    c.te()->suspend_when_iconic = 1;
    c.ctrl->OnSize(1, 0, 0);
    EXPECT_EQ(c.te()->suspended, 1);
    // Repeating the minimise must leave the flag at 1 and not count up, since a single later size
    // change has to release the drawing.
    c.ctrl->OnSize(1, 0, 0);
    EXPECT_EQ(c.te()->suspended, 1);
    c.ctrl->OnSize(0, 640, 520);
    EXPECT_EQ(c.te()->suspended, 0);
    // The three calls must also leave the size event counter where it started, at zero.
    EXPECT_EQ(c.te()->size_events, 0);
}

TEST(Tn5250Ctrl, RefusedSettings)
{
    Control c;
    // A valid type goes in first, so a refused one shows up as the value staying 4 and not merely
    // as a default.
    c.ctrl->SetConnectionType(4);
    for (int bad : {1, 5, -1, 16})
        c.ctrl->SetConnectionType(bad);
    EXPECT_EQ(c.ctrl->GetConnectionType(), 4);
    EXPECT_FALSE(c.ctrl->GetIsConnected());
    EXPECT_EQ(c.ctrl->Connect(), -1);
    EXPECT_EQ(c.ctrl->Disconnect(), -1);
    // Created for a window: 24x80, then the model's size in the session.
    EXPECT_EQ(c.te()->scr_rows, 24);
    EXPECT_EQ(c.te()->scr_cols, 80);
    EXPECT_EQ(c.ctrl->Session()->m_CurSize.rows, 24);
    EXPECT_EQ(c.ctrl->Session()->m_KeyboardState, 0);
}

}  // namespace

namespace {

TEST(Tn5250Ctrl, LockTextsAndEmulationNumbers)
{
    Control c;
    CSesStruct &s = *c.ctrl->Session();
    s.Unlock();
    EXPECT_STREQ(c.te()->StatusText, "");
    s.Lock(true);
    EXPECT_STREQ(c.te()->StatusText, "X SYSTEM");
    // The keyboard state is set to an operator error on purpose, then contradicted by Lock(true)
    // below, to show which of the two picks the text.
    s.m_KeyboardState = CSesStruct::kOperatorError;
    s.Lock(false);
    EXPECT_STREQ(c.te()->StatusText, "X II");
    s.Lock(true);
    EXPECT_STREQ(c.te()->StatusText, "X SYSTEM") << "the engine's flag decides, not the keyboard state";
    EXPECT_EQ(c.ctrl->GetEmulation(), 22);
    // Emulation 23 is more than a stored number: it selects model 1 and resizes the session to 132
    // columns. The numbers tried next, 21, 25 and 0, must leave that model in place.
    c.ctrl->SetEmulation(23);
    EXPECT_EQ(c.ctrl->GetEmulation(), 23);
    EXPECT_EQ(c.ctrl->m_ModelIndex, 1);
    EXPECT_EQ(s.m_CurSize.columns, 132);
    for (int bad : {21, 25, 0})
        c.ctrl->SetEmulation(bad);
    EXPECT_EQ(c.ctrl->m_ModelIndex, 1);
    c.ctrl->SetNode("as400.example");
    c.ctrl->SetNetPort(992);
    EXPECT_STREQ(c.ctrl->GetNode(), "as400.example");
    EXPECT_EQ(c.ctrl->GetNetPort(), 992);
}

TEST(Tn5250Ctrl, ClearDisplayAndHash)
{
    Control c;
    ibmtest::RecordingHost host;
    host.attach(c.te());
    CSesStruct &s = *c.ctrl->Session();
    c.ctrl->Cls();
    // Columns and rows are checked in one number: 80 * 100 + 25 = 8025.
    EXPECT_EQ(s.m_CurSize.columns * 100 + s.m_CurSize.rows, 8025);
    EXPECT_EQ(s.m_KeyboardState, 1) << "CC2 0x18 unlocks";
    const std::string unformatted = c.ctrl->ScreenHash();
    EXPECT_EQ(unformatted.size(), 32u);
    // A long text is cut at the record buffer and the rest of the screen stays sound.
    std::string text(10000, 'A');
    // Row 3, column 1 is cell (3 - 1) * 80 = 160. The attribute takes that cell and the text
    // starts one further, at 161.
    c.ctrl->DisplayAttr(0x22, 3, 1, text.c_str());
    EXPECT_EQ(s.m_CharBuffer[160], 0x22);
    EXPECT_EQ(s.m_CharBuffer[161], 0xC1);
    // The record fills the buffer exactly: its length field says 8192 and
    // its last byte is the text's.
    EXPECT_EQ(s.m_RecordBuffer[0] << 8 | s.m_RecordBuffer[1], CSesStruct::kRecordBufferSize);
    EXPECT_EQ(s.m_RecordBuffer[CSesStruct::kRecordBufferSize - 1], 0xC1);
    // The reply the host must receive is a whole record: its first two bytes, 0x000e, give its own
    // length of 14 bytes.
    const std::vector<uint8_t> past_last_cell = {0x00, 0x0e, 0x12, 0xa0, 0x00, 0x00, 0x04,
                                                 0x80, 0x00, 0x00, 0x10, 0x05, 0x01, 0x28};
    EXPECT_EQ(host.data, past_last_cell) << "the text ran past the last cell";
    const std::string formatted = c.ctrl->ScreenHash();
    EXPECT_NE(formatted, unformatted);
    // Another control hashes its own screen, and each keeps its own text.
    Control other;
    // The pointer is kept, not copied, while the other control computes its hash. If the two
    // shared one result buffer, the text behind it would change and the last comparison would
    // fail.
    const char *mine = c.ctrl->ScreenHash();
    EXPECT_NE(std::string(other.ctrl->ScreenHash()), formatted);
    EXPECT_EQ(std::string(mine), formatted);
    EXPECT_TRUE(c.ctrl->IsProtectedField(0));
    // Makes the control the engine's owner again before the locals go: the host is declared after
    // the control and so is destroyed first, and the control's teardown must not find it there.
    c.te()->owner = c.ctrl;
}

TEST(Tn5250Ctrl, DataWithoutBytesStillRunsTheReader)
{
    Control c;
    ibmtest::RecordingHost host;
    host.attach(c.te());
    // A complete ten-byte header, as its length 0x000a says, but handed over without the
    // end-of-record flag, so nothing may be answered yet.
    const uint8_t head[] = {0x00, 0x0a, 0x12, 0xa0, 0x00, 0x00, 0x04, 0x00, 0x00, 0x0a};
    c.ctrl->GotData(head, sizeof head, false);
    EXPECT_FALSE(c.ctrl->LastBlockEndedRecord());
    EXPECT_TRUE(host.data.empty());
    // The end of a record can arrive with no bytes of its own. A null pointer with length 0 must
    // still run the reader over what was gathered before.
    c.ctrl->GotData(nullptr, 0, true);
    EXPECT_TRUE(c.ctrl->LastBlockEndedRecord());
    EXPECT_EQ(host.data.size(), 10u) << "the cancel-invite echo";
    c.te()->owner = c.ctrl;
}

}  // namespace

namespace {

TEST(Tn5250Ctrl, FirstDataBeforeAConnectClearsTheScreen)
{
    Control c;
    ibmtest::RecordingHost host;
    host.attach(c.te());
    // A record that writes one byte without Clear Unit.
    const uint8_t record[] = {0x00, 0x0e, 0x12, 0xa0, 0x00, 0x00, 0x04, 0x00, 0x00, 0x03, 0x11, 0x01, 0x01, 0xc1};
    c.ctrl->GotData(record, sizeof record, true);
    CSesStruct &s = *c.ctrl->Session();
    // A new control has 24 rows, so 25 shows that the clear took place; the letter in cell 0 shows
    // that it came before the record and not after it.
    EXPECT_EQ(s.m_CurSize.rows, 25) << "Cls ran first";
    EXPECT_EQ(s.m_CharBuffer[0], 0xC1);
    EXPECT_TRUE(host.data.empty());
    c.te()->owner = c.ctrl;
}

TEST(Tn5250Ctrl, SelectionText)
{
    Control c;
    c.ctrl->OnConnect();
    c.ctrl->DisplayAttr(0x20, 1, 1, "HELLO");
    c.ctrl->DisplayAttr(0x20, 2, 1, "WORLD");
    // From 0, 0 with -1 for both extents means the whole screen. Each row adds its columns plus
    // two characters for the line end, so with 80 columns the second row starts at 82.
    const std::string all = c.ctrl->GetSelection_(0, 0, -1, -1, 0);
    const int rows = c.te()->scr_rows, cols = c.te()->scr_cols;
    ASSERT_EQ(all.size(), static_cast<size_t>(rows * (cols + 2)));
    // The leading blank is the attribute's own cell: DisplayAttr puts the attribute at column 1
    // and the text from column 2 on.
    EXPECT_EQ(all.substr(0, 7), " HELLO ");
    EXPECT_EQ(all.substr(cols, 2), "\r\n");
    EXPECT_EQ(all.substr(cols + 2, 7), " WORLD ");
    EXPECT_EQ(all.substr(all.size() - 2), "\r\n");
    // The arguments are column, row, width and height, with positions counted from 1: five cells
    // from column 2 of row 2.
    EXPECT_EQ(c.ctrl->GetSelection_(2, 2, 5, 1, 0), "WORLD") << "one row: no line end";
    EXPECT_EQ(std::string(c.ctrl->GetSelection(2, 1, 100, 1, 0)).substr(0, 5), "HELLO") << "cut at the last column";
    // A width of 0 gives an empty text even though three rows are asked for.
    EXPECT_EQ(c.ctrl->GetSelection_(2, 1, 0, 3, 0), "");
}

TEST(Tn5250Ctrl, CodePageNames)
{
    const std::string file = std::string(ZEL_TCS_DATA_DIR) + "/ibmcodepage.dat";
    Control c;
    // The refused names sit between two that load, so the last table in force is code page 273,
    // which the checks after the loop rely on.
    struct Case {
        const char *file, *name;
        int result;
    } cases[] = {{file.c_str(), "STD 037 EBCDIC US Canada.unicode", 0},
                 {nullptr, "x.unicod", -1},
                 {nullptr, "037.txt", -1},
                 {"", "plain", -1},
                 {file.c_str(), "STD 273 EBCDIC Germany Austria.unicode", 0}};
    for (const Case &k : cases)
        EXPECT_EQ(c.ctrl->SetEmInCP(k.file, k.name), k.result) << k.name;
    // Eight characters or fewer are no table name, even ".unicode" itself.
    EXPECT_EQ(c.ctrl->SetEmInCP(file.c_str(), ".unicode"), -1);
    // The loaded table and its reverse map now convert for the session.
    CSesStruct &s = *c.ctrl->Session();
    ASSERT_NE(s.m_UnicodeTable, nullptr);
    ASSERT_NE(s.m_ReverseTable, nullptr);
    EXPECT_EQ(cp_uni(s.m_UnicodeTable, 0x4A), 0xC4) << "A with diaeresis in code page 273";
    // The result is decoded again before it is compared, so any host code that the reverse map
    // picks for the same character is accepted.
    const int code = uni_cp(s.m_ReverseTable, cp_uni(s.m_UnicodeTable, 0xC1));
    EXPECT_EQ(cp_uni(s.m_UnicodeTable, code), cp_uni(s.m_UnicodeTable, 0xC1));
}

// A name the code-page file has no table of (a character session's page,
// which every configuration switched to 5250 carries) leaves the page in
// use: the engine's own code page 037 at first, a loaded page after. The
// host's text still shows and typed characters still reach the field.
TEST(Tn5250Ctrl, ATableThatCannotBeLoadedLeavesThePageInUse)
{
    const std::string file = std::string(ZEL_TCS_DATA_DIR) + "/ibmcodepage.dat";
    const std::string missing = std::string(ZEL_TCS_DATA_DIR) + "/no-such-file.dat";
    struct Case {
        const char *what;
        const char *loaded_first;  // null: the engine's own page
        const char *file;
        const char *name;
        uint16_t shown_4a;  // what host byte 0x4A shows as
        uint16_t typed_at;  // the host code of a typed "@"
    } cases[] = {
        {"a character page on the engine's own page", nullptr, file.c_str(), "STD 437 MS-DOS Latin US.unicode", 0xA2,
         0x7C},
        {"a character page after code page 273", "STD 273 EBCDIC Germany Austria.unicode", file.c_str(),
         "STD 437 MS-DOS Latin US.unicode", 0xC4, 0xB5},
        {"no code-page file", nullptr, missing.c_str(), "STD 037 EBCDIC US Canada.unicode", 0xA2, 0x7C},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        tn5250test::Terminal t;
        if (k.loaded_first)
            ASSERT_EQ(t.ctrl->SetEmInCP(file.c_str(), k.loaded_first), 0);
        // The pointer itself is remembered: a failed load must leave the very same table in the
        // session, not an equal copy or none.
        const uint16_t *before = t.s().m_UnicodeTable;
        EXPECT_EQ(t.ctrl->SetEmInCP(k.file, k.name), -1);
        EXPECT_EQ(t.s().m_UnicodeTable, before);
        // Write to Display: SIGN ON at row 1, then 0x4A; an input field of
        // five cells at row 2.
        t.host_sends("04 11 00 08 11 01 02 e2 c9 c7 d5 40 d6 d5 4a 11 02 01 1d 40 00 20 00 05");
        te3270 *te = t.ctrl->GetTE();
        // Window rows count from the bottom, so the screen's first row is scr_rows - 1 and the
        // second is one less.
        const int top = te->scr_rows - 1;
        std::string row;
        // The window's columns count from 0, so text written at column 2 fills cells 1 to 7, and
        // the 0x4A that follows lands in cell 8.
        for (int col = 1; col <= 7; ++col)
            row.push_back(static_cast<char>(*fws_text_cell(te, top, col) & 0xFF));
        EXPECT_EQ(row, "SIGN ON");
        EXPECT_EQ(*fws_text_cell(te, top, 8), k.shown_4a);
        // Typing exercises the opposite direction. The letters have the same codes in every case
        // here; only "@" tells the pages apart, 0x7C or 0xB5.
        t.type("ab@");
        EXPECT_EQ(t.cell(2, 2), 0x81);
        EXPECT_EQ(t.cell(2, 3), 0x82);
        EXPECT_EQ(t.cell(2, 4), k.typed_at);
        EXPECT_EQ(*fws_text_cell(te, top - 1, 1) & 0xFF, 'a') << "the typed character is drawn";
    }
}

}  // namespace

namespace {

TEST(Tn5250Ctrl, WordsAroundACell)
{
    Control c;
    c.ctrl->OnConnect();
    c.ctrl->DisplayAttr(0x20, 1, 1, "ONE TWO");
    te3270 *te = c.te();
    const int top = te->scr_rows - 1;
    // Columns count from 0. The attribute fills cell 0, ONE cells 1 to 3, the space cell 4 and TWO
    // cells 5 to 7; on the attribute or the space no word is found.
    struct Case {
        int col;
        bool found;
        int first, last;
    } cases[] = {{1, true, 1, 3}, {3, true, 1, 3}, {4, false, 0, 0}, {6, true, 5, 7}, {0, false, 0, 0}};
    for (const Case &k : cases) {
        int first = -1, last = -1;
        EXPECT_EQ(c.ctrl->WordAt(top, k.col, &first, &last), k.found) << k.col;
        if (k.found) {
            EXPECT_EQ(first, k.first) << k.col;
            EXPECT_EQ(last, k.last) << k.col;
        }
    }
    // A word to the last column is found whole, whatever the width.
    std::string wide(80 - 69, 'W');
    // The attribute goes to column 69, which is cell 68, and the eleven letters to cells 69 to 79,
    // the last of an 80-column row. The search must stop at the edge with no blank to end it.
    c.ctrl->DisplayAttr(0x20, 2, 69, wide.c_str());
    int first = -1, last = -1;
    ASSERT_TRUE(c.ctrl->WordAt(top - 1, 75, &first, &last));
    EXPECT_EQ(first, 69);
    EXPECT_EQ(last, 79);
}

TEST(Tn5250Ctrl, PlainWindowAndSizes)
{
    Control c;
    c.ctrl->SetITEScreenSize(30, 100);  // an emulator keeps its model size
    EXPECT_EQ(c.ctrl->Session()->m_CurSize.rows, 24);
    c.ctrl->SetNotAnEmulator(true);
    EXPECT_TRUE(c.ctrl->IsNotAnEmulator());
    // 30 rows of 100 columns are 3000 cells, so the last address is 2999. The two sizes tried
    // next, one with no rows and one far too wide, must leave that address alone.
    c.ctrl->SetITEScreenSize(30, 100);
    EXPECT_EQ(c.ctrl->Session()->m_CurSize.rows, 30);
    EXPECT_EQ(c.ctrl->Session()->m_CurSize.columns, 100);
    c.ctrl->SetITEScreenSize(0, 100);
    c.ctrl->SetITEScreenSize(30, 100000);
    EXPECT_EQ(c.ctrl->Session()->m_LastAddress, 2999);
    c.ctrl->SetNotAnEmulator(false);
    EXPECT_FALSE(c.ctrl->IsNotAnEmulator());
}

}  // namespace

namespace {

TEST(Tn5250Ctrl, CharactersAndFontNames)
{
    Control c;
    // Given a value of its own first, so that the null argument below can be seen to leave it
    // alone.
    c.te()->dbcs_end_char = 7;
    // Only the first character of each string counts: "[x" sets '['.
    c.ctrl->SetIBMChars("[x", nullptr, ".");
    EXPECT_EQ(c.te()->dbcs_start_char, '[');
    EXPECT_EQ(c.te()->dbcs_end_char, 7) << "a null argument keeps its character";
    EXPECT_EQ(c.te()->blank_char, '.');
    // Created with its display font; without a name that stays.
    ASSERT_NE(c.te()->text_font_name, nullptr);
    // Copied into a string, because the engine's name pointer may point elsewhere after the font
    // call.
    const std::string before = c.te()->text_font_name;
    EXPECT_EQ(c.ctrl->ChangeITEFont(nullptr, 0), 0);
    EXPECT_EQ(before, c.te()->text_font_name);
    EXPECT_EQ(c.ctrl->ChangeITEFont("DejaVu Sans Mono", 0), 0);
    EXPECT_STREQ(c.te()->text_font_name, "DejaVu Sans Mono");
    c.ctrl->SetFontSmoothing(2);
    EXPECT_EQ(c.ctrl->GetFontSmoothing(), 2);
    // The setting and the font's quality are different numbers: smoothing 2 arrives in the font
    // description as 3.
    EXPECT_EQ(c.te()->font_desc.lfQuality, 3);
}

}  // namespace

namespace {

TEST(Tn5250Ctrl, HighlightFlagsToWindowAttributes)
{
    // Blinking is passed to the window as the italic attribute, and column separators as visible
    // blanks, but only while field dots are on; with dots off the flag adds nothing.
    struct Case {
        int flags;
        bool dots;
        uint8_t attr;
    } cases[] = {{0, true, 0},
                 {CColor::kReverse, true, FWS_ATTR_REVERSE},
                 {CColor::kUnderline | CColor::kBlink, true, FWS_ATTR_UNDERLINE | FWS_ATTR_ITALIC},
                 {CColor::kColumnSeparator, true, FWS_ATTR_SHOW_BLANKS},
                 {CColor::kColumnSeparator, false, 0}};
    for (const Case &k : cases)
        EXPECT_EQ(CTe5250Ctrl::WindowAttribute(k.flags, k.dots), k.attr) << k.flags;
}

TEST(Tn5250Ctrl, KeyEchoAtItsCell)
{
    Control c;
    // The key carries row 2 and column 5 counted from 1, so it is drawn in cell 4 of window row
    // scr_rows - 2, while the caret getters answer in the key's own counting.
    c.ctrl->OnConnect();
    KEYDATA key;
    key.ch = 'Q';
    key.col = 5;
    key.row = 2;
    c.ctrl->OnKeypress(key);
    te3270 *te = c.te();
    EXPECT_EQ(*fws_text_cell(te, te->scr_rows - 2, 4), 'Q');
    EXPECT_EQ(c.ctrl->GetCaretCol(), 5);
    EXPECT_EQ(c.ctrl->GetCaretRow(), 2);
}

}  // namespace

namespace {

using tn5250test::Bytes;
using tn5250test::Terminal;

// kJunk is painted over pixels before a drawing call; wherever it can still be read afterwards,
// the call did not draw.
constexpr uint32_t kGreen = 0xFF00FF00u, kJunk = 0xFF7F3F1Fu;

// The foreground of the colour range over a cell (row from the top and
// column, both from 1); 0 when no range covers it.
uint32_t RangeColour(te3270 *te, int row, int col)
{
    // The rows are stored from the bottom and the columns from 0: a range at column 69 with length
    // 11 covers columns 70 to 80 in this function's counting. The first range that covers the cell
    // wins.
    for (const extattr_node *n = te->extattr_rows[te->scr_rows - row].first; n; n = n->next)
        if ((n->flags & EXTATTR_COLOR_RANGE) && col - 1 >= n->col && col - 1 < n->col + n->color_len)
            return n->fg;
    return 0;
}

// Reads count cells from a row and column counted from 1. Just the low byte of each cell is kept,
// so this suits plain Latin text and not wide characters.
std::string WindowRow(te3270 *te, int row, int col, int count)
{
    std::string text;
    for (int c = col - 1; c < col - 1 + count; ++c)
        text.push_back(static_cast<char>(*fws_text_cell(te, te->scr_rows - row, c)));
    return text;
}

// The status area of a control's frame: the two cell rows at its bottom.
struct StatusArea {
    ibmtest::FrameWindow &frame;
    te3270 *te;
    template <typename F> void each(F f)
    {
        // The client area is asked for on every call, so a control that has been resized in
        // between is still measured correctly.
        pgltagRECT client{};
        PGL_GetClientRect(te->hwnd, &client);
        auto *screen = frame.pgl->screen;
        // The area is two cell heights up from the bottom edge. Pixels take four bytes, and the
        // pitch is the distance in bytes from one line to the next.
        for (int y = client.bottom - 2 * te->cell_h; y < client.bottom; ++y)
            for (int x = client.left; x < client.right; ++x)
                f(screen->addr + y * screen->pitch + 4 * x);
    }
    void junk()
    {
        each([](uint8_t *p) { std::memcpy(p, &kJunk, 4); });
    }
    int junkLeft()
    {
        int n = 0;
        each([&n](uint8_t *p) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            // The alpha byte is forced to full on the value read, so that a surface which does not
            // keep alpha still matches kJunk.
            n += (v | 0xFF000000u) == kJunk;
        });
        return n;
    }
};

TEST(Tn5250Ctrl, LockTextsAndRowColumnChangesRepaintTheStatusLine)
{
    Terminal t;
    te3270 *te = t.ctrl->GetTE();
    stdiopaint(te, nullptr, nullptr);  // the first paint: from now on the status line is drawn at once
    StatusArea status{t.frame, te};
    // The order matters: OnFireRowColChanged sets no text of its own, so its empty text is what
    // OnUnlock left one step before.
    struct Step {
        const char *what;
        std::function<void(CTe5250Ctrl *)> call;
        const char *text;
    } steps[] = {
        {"OnLock(true)", [](CTe5250Ctrl *k) { k->OnLock(true); }, "X SYSTEM"},
        {"OnLock(false)", [](CTe5250Ctrl *k) { k->OnLock(false); }, "X II"},
        {"OnUnlock", [](CTe5250Ctrl *k) { k->OnUnlock(); }, ""},
        {"OnFireRowColChanged", [](CTe5250Ctrl *k) { k->OnFireRowColChanged(); }, ""},
    };
    for (const Step &k : steps) {
        SCOPED_TRACE(k.what);
        // Spoiled anew before each step, so every call has to repaint the whole status area
        // itself, even when the text stays the same.
        status.junk();
        k.call(t.ctrl);
        EXPECT_STREQ(te->StatusText, k.text);
        EXPECT_EQ(status.junkLeft(), 0);
    }
    // Minimised: nothing is drawn.
    te->suspended = 1;
    status.junk();
    t.ctrl->OnLock(true);
    // Some of the spoiled pixels must survive, which shows that the lock did not repaint the area
    // while drawing was held.
    EXPECT_GT(status.junkLeft(), 0);
    te->suspended = 0;
}

// The pointer's release ends a drag through the control (the selection
// stays shown, the drag is over), and a paint through the control draws the
// whole window again: cells and status line.
TEST(Tn5250Ctrl, SelectionUpEndsTheDragAndOnPaintDrawsTheWindow)
{
    Terminal t;
    te3270 *te = t.ctrl->GetTE();
    t.send(tn5250test::HexFile("hello.hex"));
    stdiopaint(te, nullptr, nullptr);
    // Gives the pixel in the middle of a cell, with column and row counted from 0 at the top left,
    // so that rounding at a cell's edge cannot pick its neighbour.
    const auto centre = [te](int col, int rowFromTop) {
        return pgltagPOINT{cp_to_x(te, col) + te->cell_w / 2,
                           cp_to_y(te, te->scr_rows - 1 - rowFromTop) + te->cell_h / 2};
    };
    // Dragging from cell 1 to cell 5 of the top row covers the five letters of HELLO and leaves
    // out the attribute in cell 0.
    fws_startselection(te, centre(1, 0), 0);
    fws_updateselection(te, centre(5, 0));
    ASSERT_EQ(te->tracking, 1);
    const pgltagPOINT up = centre(5, 0);
    t.ctrl->SelectionUp(up.x, up.y);
    EXPECT_EQ(te->tracking, 0);
    EXPECT_EQ(te->sel_active, 1);
    // With 1, 1, 0, 0 the call answers with the selection made by the pointer and not with a block
    // of its own.
    EXPECT_EQ(t.ctrl->GetSelection_(1, 1, 0, 0, 0), "HELLO");

    TN3270_ClearSelection(te);
    auto *screen = t.frame.pgl->screen;
    pgltagRECT client{};
    PGL_GetClientRect(te->hwnd, &client);
    const auto junkLeft = [&] {
        int n = 0;
        for (int y = client.top; y < client.bottom; ++y)
            for (int x = client.left; x < client.right; ++x) {
                uint32_t v;
                std::memcpy(&v, screen->addr + y * screen->pitch + 4 * x, 4);
                n += (v | 0xFF000000u) == kJunk;
            }
        return n;
    };
    for (int y = client.top; y < client.bottom; ++y)
        for (int x = client.left; x < client.right; ++x)
            std::memcpy(screen->addr + y * screen->pitch + 4 * x, &kJunk, 4);
    // Proves that the spoiled pixels can be seen at all; without this, a count of zero after the
    // paint would mean nothing.
    ASSERT_GT(junkLeft(), 0);
    // Marks the whole client area as needing a redraw before the paint, since the check that
    // follows expects every pixel to be covered.
    PGL_InvalidateRect(te->hwnd, nullptr, 1);
    t.ctrl->OnPaint(nullptr);
    EXPECT_EQ(junkLeft(), 0);
    EXPECT_EQ(WindowRow(te, 1, 1, 7), " HELLO ");
}

// The engine hands the window its whole screen after a Write to Display;
// a screen written again as it stands changes no cell, and one character
// written anew changes that cell alone.
TEST(Tn5250Ctrl, ScreenWrittenAgainMarksOnlyWhatChanged)
{
    Terminal t;
    te3270 *te = t.ctrl->GetTE();
    t.send(tn5250test::HexFile("hello.hex"));
    int rect[4];
    int16_t first[kFwsTrackedRows], last[kFwsTrackedRows];
    // Taking the changes also empties the record of them, so what is asked for later concerns only
    // the writes made after this line.
    fws_take_changed(te, rect);
    t.host_sends("04 11 00 08 11 01 02 c8 c5 d3 d3 d6");
    EXPECT_EQ(WindowRow(te, 1, 1, 7), " HELLO ");
    EXPECT_FALSE(fws_take_changed_rows(te, rect, first, last)) << "rows " << rect[0] << "-" << rect[2];
    // The last byte changes from 0xD6 to 0xD7, O to P in EBCDIC; the other four letters are sent
    // again as they were.
    t.host_sends("04 11 00 08 11 01 02 c8 c5 d3 d3 d7");
    EXPECT_EQ(WindowRow(te, 1, 1, 7), " HELLP ");
    ASSERT_TRUE(fws_take_changed_rows(te, rect, first, last));
    const int row = te->scr_rows - 1;
    EXPECT_EQ(rect[0], row);
    EXPECT_EQ(rect[2], row);
    // The letters start in cell 1, so the fifth stands in cell 5. First and last are equal because
    // a single cell changed.
    EXPECT_EQ(first[0], 5);
    EXPECT_EQ(last[0], 5);
}

TEST(Tn5250Ctrl, HelloScreenInTheWindow)
{
    Terminal t;
    te3270 *te = t.ctrl->GetTE();
    t.send(tn5250test::HexFile("hello.hex"));
    EXPECT_EQ(WindowRow(te, 1, 1, 7), " HELLO ");
    // HELLO stands under the screen's first attribute, the input field under
    // its own: both 0x20, green in the attribute table.
    for (int col = 2; col <= 6; ++col)
        EXPECT_EQ(RangeColour(te, 1, col), kGreen) << col;
    for (int col = 2; col <= 11; ++col)
        EXPECT_EQ(RangeColour(te, 2, col), kGreen) << col;
    EXPECT_EQ(t.ctrl->GetCaretRow(), 2);
    EXPECT_EQ(t.ctrl->GetCaretCol(), 2);
    // The address counts cells from 0: row 2, column 2 is (2 - 1) * 80 + 1 = 81, the first cell of
    // the input field and the one tested as unprotected below.
    EXPECT_EQ(t.ctrl->GetCurrentAddress(), 80 + 1);
    EXPECT_TRUE(t.ctrl->IsProtectedField(0));
    EXPECT_FALSE(t.ctrl->IsProtectedField(81));
    // Attribute cells shown on request, as the attribute's character.
    t.ctrl->SetShowAttributes(true);
    // The attribute 0x20 would show as a blank, so it is moved up by 0x40 to a visible character,
    // 0x60.
    EXPECT_EQ(*fws_text_cell(te, te->scr_rows - 2, 0), 0x20 + 0x40);
    t.ctrl->SetShowAttributes(false);
    EXPECT_EQ(*fws_text_cell(te, te->scr_rows - 2, 0), ' ');
    // The caret blinks through the window, once it has been painted.
    stdiopaint(te, nullptr, nullptr);
    // A blink turns the drawn state round, so the test compares with the state before and need not
    // know whether the caret was showing.
    const int drawn = te->caret_drawn;
    t.ctrl->CursorBlink();
    EXPECT_NE(te->caret_drawn, drawn);
}

TEST(Tn5250Ctrl, ColourRunsWrapAtTheRowEnd)
{
    // The run over two row ends splits as 6 cells from column 75, two full rows of 80 and 4 more:
    // 170 in all. The one from column 70 splits as 11 and 9.
    struct Case {
        const char *what;
        int col, row, count;
        // Coloured cells, as {row, first column, last column}.
        std::vector<std::array<int, 3>> coloured;
    } cases[] = {
        {"from column 70 for 20 cells", 70, 1, 20, {{1, 70, 80}, {2, 1, 9}}},
        {"one whole row", 1, 3, 80, {{3, 1, 80}}},
        {"over two row ends", 75, 1, 170, {{1, 75, 80}, {2, 1, 80}, {3, 1, 80}, {4, 1, 4}}},
        {"the last cell of the screen", 80, 24, 1, {{24, 80, 80}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Terminal t;
        te3270 *te = t.ctrl->GetTE();
        ASSERT_EQ(te->scr_cols, 80);
        auto run = std::make_unique<EVENTDATA>();
        run->col = k.col;
        run->row = k.row;
        run->attr.fg = 0xFF123456u;
        run->count = k.count;
        for (int i = 0; i < k.count; ++i)
            run->chars[i] = 'x';
        t.ctrl->OnData(*run);
        // The colours are looked for only after this call: OnRefresh turns the runs gathered by
        // OnData into the window's colour ranges.
        t.ctrl->OnRefresh();
        // Every cell is checked, not just those of the run, so colour or text that spills past
        // either end is found too.
        for (int row = 1; row <= te->scr_rows; ++row)
            for (int col = 1; col <= 80; ++col) {
                bool expected = false;
                for (const auto &c : k.coloured)
                    expected |= c[0] == row && col >= c[1] && col <= c[2];
                EXPECT_EQ(RangeColour(te, row, col) == 0xFF123456u, expected) << row << "," << col;
                EXPECT_EQ(*fws_text_cell(te, te->scr_rows - row, col - 1) == 'x', expected) << row << "," << col;
            }
        // Applied once: the runs are gone after the refresh.
        t.ctrl->OnEraseScreen();
        // If the run were still kept, this second refresh would colour the erased cells again.
        t.ctrl->OnRefresh();
        EXPECT_EQ(RangeColour(te, k.row, k.col), 0u);
    }
}

TEST(Tn5250Ctrl, RunHighlightsBecomeCellAttributes)
{
    struct Case {
        int flags;
        bool dots;
        uint8_t attr;
    } cases[] = {{CColor::kReverse, true, FWS_ATTR_REVERSE},
                 {CColor::kUnderline, true, FWS_ATTR_UNDERLINE},
                 {CColor::kColumnSeparator, true, FWS_ATTR_SHOW_BLANKS},
                 {CColor::kColumnSeparator, false, 0},
                 {0, true, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.flags);
        Terminal t;
        t.ctrl->SetFieldDots(k.dots);
        te3270 *te = t.ctrl->GetTE();
        auto run = std::make_unique<EVENTDATA>();
        run->col = 3;
        run->row = 2;
        run->attr.flags = k.flags;
        run->count = 2;
        run->chars[0] = run->chars[1] = 'r';
        t.ctrl->OnData(*run);
        // The top bit is masked out, so only the highlight bits are compared. They are read
        // without a refresh in between: OnData puts them into the cells itself.
        EXPECT_EQ(*fws_attr_cell(te, te->scr_rows - 2, 2) & 0x7F, k.attr);
        EXPECT_EQ(*fws_attr_cell(te, te->scr_rows - 2, 3) & 0x7F, k.attr);
        EXPECT_EQ(*fws_attr_cell(te, te->scr_rows - 2, 4) & 0x7F, 0) << "the cell after the run";
    }
}

TEST(Tn5250Ctrl, DefaultBackgroundRunChangesOnlyTheBackground)
{
    Terminal t;
    te3270 *te = t.ctrl->GetTE();
    t.send(tn5250test::HexFile("hello.hex"));
    t.ctrl->OnRefresh();
    // Taken before the run arrives, to show that no text on the screen is touched by it.
    const std::string before = t.ctrl->GetSelection_(0, 0, -1, -1, 0);
    auto run = std::make_unique<EVENTDATA>();
    run->col = 5;
    run->row = 5;
    // This foreground must not appear anywhere: with the default background flag, the run's bg
    // goes to the window and the cell it names keeps its green.
    run->attr.fg = 0xFF111111u;
    run->attr.bg = 0xFF0000AAu;
    run->attr.flags = CColor::kDefaultBackground;
    t.ctrl->OnData(*run);
    t.ctrl->OnRefresh();
    EXPECT_EQ(te->bg_color, 0xFF0000AAu);
    EXPECT_EQ(t.ctrl->GetSelection_(0, 0, -1, -1, 0), before);
    EXPECT_EQ(RangeColour(te, 5, 5), kGreen) << "no colour run: the cells keep their field's colour";
    // The colour table's default background becomes the window's.
    ASSERT_EQ(t.ctrl->SetBGColorWithColor(4), 0);
    EXPECT_EQ(te->bg_color, t.ctrl->GetRGBEntry(4));
    pgltagPOINT at{};
    // Address 132 * 3 + 7 is 403: three full rows and seven cells. Counted from 1 this is row 4,
    // column 8, with the column in x and the row in y.
    internal_address_to_tn5250ex(&at, 132, 132 * 3 + 7);
    EXPECT_EQ(at.x, 8);
    EXPECT_EQ(at.y, 4);
}

TEST(Tn5250Ctrl, ClsFeedsItsRecordAndLeavesAClearedScreen)
{
    Terminal t;
    te3270 *te = t.ctrl->GetTE();
    t.send(tn5250test::HexFile("hello.hex"));
    t.ctrl->Display("banner");
    t.ctrl->Cls();
    CSesStruct &s = t.s();
    // Cls works by feeding a record to its own session, so the buffer still shows it: 16 bytes, as
    // the length 0x0010 says, with Clear Unit (04 40) and then a Write to Display (04 11) whose
    // second control character is 0x18.
    const Bytes record(s.m_RecordBuffer, s.m_RecordBuffer + 16);
    EXPECT_EQ(record, tn5250test::Hex("00 10 12 a0 00 00 04 00 00 03 04 40 04 11 00 18"));
    EXPECT_EQ(s.m_CurSize.columns, 80);
    EXPECT_EQ(s.m_CurSize.rows, 25);
    EXPECT_EQ(te->scr_rows, 25);
    EXPECT_EQ(t.table().Count(), 0);
    // Starts at 1 because cell 0 is not empty: it holds the screen's first attribute.
    for (int a = 1; a <= s.m_LastAddress; ++a)
        ASSERT_EQ(s.m_CharBuffer[a], 0) << a;
    const std::string blank_row = std::string(80, ' ') + "\r\n";
    std::string blank;
    for (int row = 0; row < 25; ++row)
        blank += blank_row;
    EXPECT_EQ(t.ctrl->GetSelection_(0, 0, -1, -1, 0), blank);
    EXPECT_EQ(RangeColour(te, 25, 80), kGreen) << "the cleared screen under its first attribute";
    EXPECT_EQ(s.m_KeyboardState, CSesStruct::kUnlocked);
    EXPECT_TRUE(t.take().empty());
}

TEST(Tn5250Ctrl, LocalOutputAtTheCaret)
{
    Terminal t;
    te3270 *te = t.ctrl->GetTE();
    t.ctrl->MoveCursor(0, 24);  // the top row, column 1 (window rows from the bottom)
    t.ctrl->OnRefresh();
    t.ctrl->DisplayNL("Quillon");
    // An empty text must move nothing; "two" still starts at column 1 of the second row, where
    // DisplayNL left the caret.
    t.ctrl->Display("");
    t.ctrl->Display("two");
    EXPECT_EQ(WindowRow(te, 1, 1, 8), "Quillon ");
    EXPECT_EQ(WindowRow(te, 2, 1, 4), "two ");
}

TEST(Tn5250Ctrl, SelectWordThroughThePointer)
{
    // A selected word takes one blank after it along, as in "TWO ". A word that reaches the last
    // column has no such blank and comes back bare.
    struct Case {
        const char *what;
        int emulation;  // 23: 132 columns
        int col;        // where the text starts
        const char *text;
        int click;  // the column clicked
        std::string selected;
    } cases[] = {
        {"a word", 24, 2, "ONE TWO", 6, "TWO "},
        {"the first word", 24, 2, "ONE TWO", 2, "ONE "},
        {"a space selects nothing", 24, 2, "ONE TWO", 5, ""},
        {"a word to the last column", 24, 70, "ABCDEFGHIJK", 75, "ABCDEFGHIJK"},
        {"columns 70 to 100 of 132", 23, 70, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", 95, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234 "},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Terminal t;
        te3270 *te = t.ctrl->GetTE();
        t.ctrl->SetEmulation(k.emulation);
        t.ctrl->OnConnect();
        // The attribute is placed one column to the left, so that the text itself starts at the
        // column named in the case.
        t.ctrl->DisplayAttr(0x20, 3, k.col - 1, k.text);
        ASSERT_EQ(WindowRow(te, 3, k.col, static_cast<int>(std::strlen(k.text))), k.text);
        const int x = cp_to_x(te, k.click - 1) + te->cell_w / 2;
        const int y = cp_to_y(te, te->scr_rows - 3) + te->cell_h / 2;
        // Checks the pixel arithmetic first: if the point did not map back to the clicked column,
        // the selection below would be judged on the wrong cell.
        ASSERT_EQ(fws_x_to_cp(te, x), k.click - 1);
        t.ctrl->SelectWord(0, x, y);
        EXPECT_EQ(t.ctrl->GetSelection_(1, 1, 0, 0, 0), k.selected);
    }
}

// A control whose code page comes from the generated IBM code-page file,
// named directly or found through the session's path.
TEST(Tn5250Ctrl, TwoCodePagesDrawAndHashApart)
{
    const std::string file = std::string(ZEL_TCS_DATA_DIR) + "/ibmcodepage.dat";
    Terminal us, de;
    ASSERT_EQ(us.ctrl->SetEmInCP(file.c_str(), "STD 037 EBCDIC US Canada.unicode"), 0);
    // The second control learns its file from the session's callback, which is why SetEmInCP can
    // be given a null file name two steps later.
    de.host.table.codepage_path = [](void *, int ibm) {
        return ibm ? std::string(ZEL_TCS_DATA_DIR) + "/ibmcodepage.dat" : std::string();
    };
    EXPECT_EQ(de.ctrl->GetCodepageFile(), file);
    ASSERT_EQ(de.ctrl->SetEmInCP(nullptr, "STD 273 EBCDIC Germany Austria.unicode"), 0);
    // The same two bytes, 0x7C and 0x4A, go to both controls; what each of them shows depends only
    // on its own code page.
    const char *write = "04 11 00 08 11 01 02 7c 4a";
    us.host_sends(write);
    de.host_sends(write);
    te3270 *u = us.ctrl->GetTE(), *d = de.ctrl->GetTE();
    EXPECT_EQ(*fws_text_cell(u, u->scr_rows - 1, 1), '@');
    EXPECT_EQ(*fws_text_cell(u, u->scr_rows - 1, 2), 0xA2) << "cent sign";
    EXPECT_EQ(*fws_text_cell(d, d->scr_rows - 1, 1), 0xA7) << "section sign";
    EXPECT_EQ(*fws_text_cell(d, d->scr_rows - 1, 2), 0xC4) << "A with diaeresis";
    // The typed character goes back through each control's own page.
    us.host_sends("04 11 00 08 11 02 01 1d 40 00 20 00 05");
    de.host_sends("04 11 00 08 11 02 01 1d 40 00 20 00 05");
    const std::string us_hash = us.ctrl->ScreenHash();
    // Gives the second control another field while the first stays as it was. A field table shared
    // between them would change the first one's hash.
    de.host_sends("04 11 00 08 11 04 01 1d 40 00 20 00 05");
    EXPECT_EQ(std::string(us.ctrl->ScreenHash()), us_hash) << "another control's field";
    EXPECT_NE(std::string(de.ctrl->ScreenHash()), us_hash);
    // The same key must be stored under different host codes, so the reverse maps have to be
    // separate as well.
    us.type("@");
    de.type("@");
    EXPECT_EQ(us.cell(2, 2), 0x7C);
    EXPECT_EQ(de.cell(2, 2), 0xB5) << "@ in code page 273";
    de.ctrl->Redraw();
    EXPECT_EQ(*fws_text_cell(u, u->scr_rows - 1, 1), '@');
}

TEST(Tn5250Ctrl, ReplayReadsAtMostTheRecordBuffer)
{
    char path[] = "/tmp/zel5250-replay-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // One stream is used for all cases: freopen empties the file and writes from its start each
    // time, and the single fclose comes after the loop.
    FILE *f = fdopen(fd, "wb");
    struct Case {
        const char *what;
        Bytes content;
        const char *row1;
    } cases[] = {
        {"a capture of one record", tn5250test::HexFile("hello.hex"), " HELLO"},
        {"a capture longer than the buffer", Bytes(20000, 0x40), ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        f = std::freopen(path, "wb", f);
        ASSERT_NE(f, nullptr);
        std::fwrite(k.content.data(), 1, k.content.size(), f);
        // The replay opens the file by name while this stream is still open, so the bytes must
        // leave the stream's buffer first.
        std::fflush(f);
        Terminal t;
        EXPECT_EQ(t.ctrl->_ReplayCapture(path), 0);
        EXPECT_TRUE(t.ctrl->LastBlockEndedRecord());
        // The row is cut to the length of the expected text. For the long capture that is nothing,
        // so that case rests on the return value and the record flag.
        EXPECT_EQ(WindowRow(t.ctrl->GetTE(), 1, 1, 6).substr(0, std::strlen(k.row1)), k.row1);
    }
    std::fclose(f);
    std::remove(path);
    Terminal t;
    // A capture that cannot be opened gives the same 0 as one that was played, so the result does
    // not tell them apart.
    EXPECT_EQ(t.ctrl->_ReplayCapture("/nonexistent/capture"), 0);
}

TEST(Tn5250Ctrl, BellUnlessSilenced)
{
    for (int silenced : {0, 1}) {
        Terminal t;
        // Made anew for each round, so the count holds just the bell of this control.
        tn5250test::BeepCounter beeps;
        t.ctrl->GetTE()->SilenceBell = silenced;
        t.ctrl->OnBeep();
        EXPECT_EQ(beeps.count(), silenced ? 0 : 1) << silenced;
    }
}

TEST(Tn5250Ctrl, RecordsOutEndWithEorOnlyWhenAsked)
{
    Terminal t;
    const uint8_t bytes[] = {0x00, 0x0a, 0x12, 0xa0};
    EXPECT_EQ(t.ctrl->SendOut(bytes, 4), 0);
    t.ctrl->bcomout(bytes, 2, false);
    EXPECT_EQ(t.host.data, Bytes({0x00, 0x0a, 0x12, 0xa0, 0x00, 0x0a}));
    // FF EF is the telnet end-of-record mark. It stands there once after two sends: SendOut asked
    // for it and bcomout, called with false, did not.
    EXPECT_EQ(t.host.raw, Bytes({0xFF, 0xEF}));
}

TEST(Tn5250Ctrl, WideKeyEchoBetweenShiftCodes)
{
    // A wide character needs either the dbcs flag or kind 4 to be drawn between the shift codes
    // 0x0E and 0x0F. Without them only its low byte is kept, so 0x4E01 becomes 0x01.
    struct Case {
        bool dbcs;
        uint16_t ch;
        int kind;
        std::vector<uint16_t> cells;
    } cases[] = {{false, 'k', 0, {'k', ' '}},
                 {false, 0x4E01, 0, {0x01, ' '}},
                 {true, 0x4E01, 0, {0x0E, 0x4E01, 0x0F}},
                 {false, 0x4E01, 4, {0x0E, 0x4E01, 0x0F}}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.ch);
        Terminal t;
        KEYDATA key;
        key.ch = k.ch;
        key.dbcs = k.dbcs;
        key.kind = k.kind;
        key.col = 10;
        key.row = 4;
        t.ctrl->OnKeypress(key);
        te3270 *te = t.ctrl->GetTE();
        for (size_t i = 0; i < k.cells.size(); ++i)
            EXPECT_EQ(*fws_text_cell(te, te->scr_rows - 4, 9 + static_cast<int>(i)), k.cells[i]) << i;
        // The caret stays at the key's own column, even when the shift codes make the echo three
        // cells wide.
        EXPECT_EQ(t.ctrl->GetCaretCol(), 10);
        EXPECT_EQ(t.ctrl->GetCaretRow(), 4);
    }
}

}  // namespace
