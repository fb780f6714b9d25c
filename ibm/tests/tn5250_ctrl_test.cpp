// The 5250 control over a real window: size changes and the scroll bars,
// drawing held while minimised, and settings it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ibm/te3270.h"
#include "ibm/tests/ibm_test_support.h"
#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"

namespace {

struct Control {
    ibmtest::FrameWindow frame{640, 520};
    CTe5250Ctrl *ctrl = static_cast<CTe5250Ctrl *>(TE5250Init(nullptr, frame.hwnd)->owner);
    ~Control() { delete static_cast<CIteControl *>(ctrl); }
    te3270 *te() { return ctrl->GetTE(); }
};

TEST(Tn5250Ctrl, SizeChangesAndScrollBars) {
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
        te->vscroll_on = te->hscroll_on = 1;
        te->sb_lines = k.history;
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

TEST(Tn5250Ctrl, MinimisedHoldsDrawingUntilAnotherSizeChange) {
    Control c;
    c.te()->suspend_when_iconic = 1;
    c.ctrl->OnSize(1, 0, 0);
    EXPECT_EQ(c.te()->suspended, 1);
    c.ctrl->OnSize(1, 0, 0);
    EXPECT_EQ(c.te()->suspended, 1);
    c.ctrl->OnSize(0, 640, 520);
    EXPECT_EQ(c.te()->suspended, 0);
    EXPECT_EQ(c.te()->size_events, 0);
}

TEST(Tn5250Ctrl, RefusedSettings) {
    Control c;
    c.ctrl->SetConnectionType(4);
    for (int bad : {1, 5, -1, 16}) c.ctrl->SetConnectionType(bad);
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

TEST(Tn5250Ctrl, LockTextsAndEmulationNumbers) {
    Control c;
    CSesStruct &s = *c.ctrl->Session();
    s.Unlock();
    EXPECT_STREQ(c.te()->StatusText, "");
    s.Lock(true);
    EXPECT_STREQ(c.te()->StatusText, "X SYSTEM");
    s.m_KeyboardState = CSesStruct::kOperatorError;
    s.Lock(false);
    EXPECT_STREQ(c.te()->StatusText, "X II");
    EXPECT_EQ(c.ctrl->GetEmulation(), 22);
    c.ctrl->SetEmulation(23);
    EXPECT_EQ(c.ctrl->GetEmulation(), 23);
    EXPECT_EQ(c.ctrl->m_ModelIndex, 1);
    EXPECT_EQ(s.m_CurSize.columns, 132);
    for (int bad : {21, 25, 0}) c.ctrl->SetEmulation(bad);
    EXPECT_EQ(c.ctrl->m_ModelIndex, 1);
    c.ctrl->SetNode("as400.example");
    c.ctrl->SetNetPort(992);
    EXPECT_STREQ(c.ctrl->GetNode(), "as400.example");
    EXPECT_EQ(c.ctrl->GetNetPort(), 992);
}

TEST(Tn5250Ctrl, ClearDisplayAndHash) {
    Control c;
    ibmtest::RecordingHost host;
    host.attach(c.te());
    CSesStruct &s = *c.ctrl->Session();
    c.ctrl->Cls();
    EXPECT_EQ(s.m_CurSize.columns * 100 + s.m_CurSize.rows, 8025);
    EXPECT_EQ(s.m_KeyboardState, 1) << "CC2 0x18 unlocks";
    const std::string unformatted = c.ctrl->ScreenHash();
    EXPECT_EQ(unformatted.size(), 32u);
    // A long text is cut at the record buffer and the rest of the screen stays sound.
    std::string text(10000, 'A');
    c.ctrl->DisplayAttr(0x22, 3, 1, text.c_str());
    EXPECT_EQ(s.m_CharBuffer[160], 0x22);
    EXPECT_EQ(s.m_CharBuffer[161], 0xC1);
    const std::vector<uint8_t> past_last_cell = {0x00, 0x0e, 0x12, 0xa0, 0x00, 0x00, 0x04, 0x80,
                                                 0x00, 0x00, 0x10, 0x05, 0x01, 0x28};
    EXPECT_EQ(host.data, past_last_cell) << "the text ran past the last cell";
    const std::string formatted = c.ctrl->ScreenHash();
    EXPECT_NE(formatted, unformatted);
    // Another control hashes its own screen, and each keeps its own text.
    Control other;
    const char *mine = c.ctrl->ScreenHash();
    EXPECT_NE(std::string(other.ctrl->ScreenHash()), formatted);
    EXPECT_EQ(std::string(mine), formatted);
    EXPECT_TRUE(c.ctrl->IsProtectedField(0));
    c.te()->owner = c.ctrl;
}

TEST(Tn5250Ctrl, DataWithoutBytesStillRunsTheReader) {
    Control c;
    ibmtest::RecordingHost host;
    host.attach(c.te());
    const uint8_t head[] = {0x00, 0x0a, 0x12, 0xa0, 0x00, 0x00, 0x04, 0x00, 0x00, 0x0a};
    c.ctrl->GotData(head, sizeof head, false);
    EXPECT_FALSE(c.ctrl->LastBlockEndedRecord());
    EXPECT_TRUE(host.data.empty());
    c.ctrl->GotData(nullptr, 0, true);
    EXPECT_TRUE(c.ctrl->LastBlockEndedRecord());
    EXPECT_EQ(host.data.size(), 10u) << "the cancel-invite echo";
    c.te()->owner = c.ctrl;
}

}  // namespace

namespace {

TEST(Tn5250Ctrl, FirstDataBeforeAConnectClearsTheScreen) {
    Control c;
    ibmtest::RecordingHost host;
    host.attach(c.te());
    // A record that writes one byte without Clear Unit.
    const uint8_t record[] = {0x00, 0x0e, 0x12, 0xa0, 0x00, 0x00, 0x04, 0x00, 0x00, 0x03, 0x11, 0x01, 0x01, 0xc1};
    c.ctrl->GotData(record, sizeof record, true);
    CSesStruct &s = *c.ctrl->Session();
    EXPECT_EQ(s.m_CurSize.rows, 25) << "Cls ran first";
    EXPECT_EQ(s.m_CharBuffer[0], 0xC1);
    EXPECT_TRUE(host.data.empty());
    c.te()->owner = c.ctrl;
}

TEST(Tn5250Ctrl, SelectionText) {
    Control c;
    c.ctrl->OnConnect();
    c.ctrl->DisplayAttr(0x20, 1, 1, "HELLO");
    c.ctrl->DisplayAttr(0x20, 2, 1, "WORLD");
    const std::string all = c.ctrl->GetSelection_(0, 0, -1, -1, 0);
    const int rows = c.te()->scr_rows, cols = c.te()->scr_cols;
    ASSERT_EQ(all.size(), static_cast<size_t>(rows * (cols + 2)));
    EXPECT_EQ(all.substr(0, 7), " HELLO ");
    EXPECT_EQ(all.substr(cols, 2), "\r\n");
    EXPECT_EQ(all.substr(cols + 2, 7), " WORLD ");
    EXPECT_EQ(all.substr(all.size() - 2), "\r\n");
    EXPECT_EQ(c.ctrl->GetSelection_(2, 2, 5, 1, 0), "WORLD") << "one row: no line end";
    EXPECT_EQ(std::string(c.ctrl->GetSelection(2, 1, 100, 1, 0)).substr(0, 5), "HELLO") << "cut at the last column";
    EXPECT_EQ(c.ctrl->GetSelection_(2, 1, 0, 3, 0), "");
}

TEST(Tn5250Ctrl, CodePageNames) {
    Control c;
    struct Case {
        const char *file, *name;
        int result;
    } cases[] = {{nullptr, "a.unicode", 0}, {nullptr, "x.unicod", -1}, {nullptr, "037.txt", -1},
                 {"", "plain", -1}, {nullptr, "037.unicode", 0}};
    for (const Case &k : cases) EXPECT_EQ(c.ctrl->SetEmInCP(k.file, k.name), k.result) << k.name;
    // The loaded table and its reverse map now convert for the session.
    CSesStruct &s = *c.ctrl->Session();
    ASSERT_NE(s.m_UnicodeTable, nullptr);
    ASSERT_NE(s.m_ReverseTable, nullptr);
    const int code = uni_cp(s.m_ReverseTable, cp_uni(s.m_UnicodeTable, 0xC1));
    EXPECT_EQ(cp_uni(s.m_UnicodeTable, code), cp_uni(s.m_UnicodeTable, 0xC1));
}

}  // namespace

namespace {

TEST(Tn5250Ctrl, WordsAroundACell) {
    Control c;
    c.ctrl->OnConnect();
    c.ctrl->DisplayAttr(0x20, 1, 1, "ONE TWO");
    te3270 *te = c.te();
    const int top = te->scr_rows - 1;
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
    c.ctrl->DisplayAttr(0x20, 2, 69, wide.c_str());
    int first = -1, last = -1;
    ASSERT_TRUE(c.ctrl->WordAt(top - 1, 75, &first, &last));
    EXPECT_EQ(first, 69);
    EXPECT_EQ(last, 79);
}

TEST(Tn5250Ctrl, PlainWindowAndSizes) {
    Control c;
    c.ctrl->SetITEScreenSize(30, 100);  // an emulator keeps its model size
    EXPECT_EQ(c.ctrl->Session()->m_CurSize.rows, 24);
    c.ctrl->SetNotAnEmulator(true);
    EXPECT_TRUE(c.ctrl->IsNotAnEmulator());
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

TEST(Tn5250Ctrl, CharactersAndFontNames) {
    Control c;
    c.te()->dbcs_end_char = 7;
    c.ctrl->SetIBMChars("[x", nullptr, ".");
    EXPECT_EQ(c.te()->dbcs_start_char, '[');
    EXPECT_EQ(c.te()->dbcs_end_char, 7) << "a null argument keeps its character";
    EXPECT_EQ(c.te()->blank_char, '.');
    // Created with its display font; without a name that stays.
    ASSERT_NE(c.te()->text_font_name, nullptr);
    const std::string before = c.te()->text_font_name;
    EXPECT_EQ(c.ctrl->ChangeITEFont(nullptr, 0), 0);
    EXPECT_EQ(before, c.te()->text_font_name);
    EXPECT_EQ(c.ctrl->ChangeITEFont("DejaVu Sans Mono", 0), 0);
    EXPECT_STREQ(c.te()->text_font_name, "DejaVu Sans Mono");
    c.ctrl->SetFontSmoothing(2);
    EXPECT_EQ(c.ctrl->GetFontSmoothing(), 2);
    EXPECT_EQ(c.te()->font_desc.lfQuality, 3);
}

}  // namespace

namespace {

TEST(Tn5250Ctrl, HighlightFlagsToWindowAttributes) {
    struct Case {
        int flags;
        bool dots;
        uint8_t attr;
    } cases[] = {{0, true, 0},
                 {CColor::kReverse, true, FWS_ATTR_REVERSE},
                 {CColor::kUnderline | CColor::kBlink, true, FWS_ATTR_UNDERLINE | FWS_ATTR_ITALIC},
                 {CColor::kColumnSeparator, true, FWS_ATTR_SHOW_BLANKS},
                 {CColor::kColumnSeparator, false, 0}};
    for (const Case &k : cases) EXPECT_EQ(CTe5250Ctrl::WindowAttribute(k.flags, k.dots), k.attr) << k.flags;
}

TEST(Tn5250Ctrl, KeyEchoAtItsCell) {
    Control c;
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
