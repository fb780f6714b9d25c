// The block-mode context from creation to destruction, and the engine entry
// points a session drives it through.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "ibm/tests/ibm_test_support.h"
#include "support/md5.h"

namespace {

struct Context {
    te3270 *te = (ibmtest::ensureApplication(), TE3270Init(nullptr, nullptr));
    ~Context() { TE3270Destroy(te); }
};

TEST(Te3270Life, NewContextIsAnEmptyUnlocked3270Screen)
{
    Context c;
    te3270 *te = c.te;
    EXPECT_EQ(te->In3270, 1);
    EXPECT_EQ(te->Allow3270, 1);
    EXPECT_EQ(te->KeyboardLocked, 0);
    EXPECT_EQ(te->CursorAddress, 0);
    EXPECT_EQ(te->ScreenRows, 24);
    EXPECT_EQ(te->ScreenCols, 80);
    EXPECT_EQ(te->BufferSize, 1920);
    EXPECT_EQ(te->KeyQueueHead, te->KeyQueueTail);
    EXPECT_STREQ(te->StatusText, "DISCONNECTED");
    EXPECT_EQ(te->ModelNumber, 1);
    EXPECT_EQ(te->EngineModel, 1);
    EXPECT_EQ(te->AutoSize, 1);
    EXPECT_EQ(te->OutWrite, te->OutBuffer);
    EXPECT_EQ(te->OutCols, 80);
    EXPECT_EQ(te->OutRows, 24);
    EXPECT_EQ(te->OutLastCol, 79);
    EXPECT_EQ(te->OutLastRow, 23);
    EXPECT_EQ(te->FGColors[0], 0xFFFFFFFFu);
    EXPECT_EQ(te->BGColors[4], 0xFF000000u);
    EXPECT_EQ(te->RGBMap[15], 0xFFFFFFFFu);
    EXPECT_EQ(te->OrderTable[0x1D], 1);
    EXPECT_EQ(te->OrderTable[0x40], 0);
    // The text-cell window has its 24 blank rows of 160 cells.
    ASSERT_NE(te->text_buf, nullptr);
    EXPECT_EQ(te->scr_rows, 24);
    EXPECT_EQ(te->scr_cols, 80);
    for (int row = 0; row < te->scr_rows; ++row)
        for (int col = 0; col < kFwsRowCells; ++col)
            ASSERT_EQ(*fws_text_cell(te, row, col), ' ');
    EXPECT_TRUE(fws_extattr_consistent(te));
}

TEST(Te3270Life, DestroyingNullOrAnUnusedContextIsHarmless)
{
    TE3270Destroy(nullptr);
    // Many contexts made and dropped without host data: each starts as the
    // same empty screen, nothing left from the one before (LeakSanitizer sees
    // every buffer, node and font go).
    for (int i = 0; i < 100; ++i) {
        te3270 *te = TE3270Init(nullptr, nullptr);
        ASSERT_NE(te, nullptr);
        EXPECT_EQ(te->BufferSize, 1920) << i;
        EXPECT_EQ(te->CursorAddress, 0) << i;
        EXPECT_EQ(te->KeyboardLocked, 0) << i;
        EXPECT_EQ(te->KeyQueueHead, te->KeyQueueTail) << i;
        TE3270Destroy(te);
    }
}

TEST(Te3270Life, OnAWindowTheFontIsFittedToTheScreen)
{
    // A frame 520 pixels high: 480 for the 24 rows once the status line has
    // its two row heights.
    ibmtest::FrameWindow frame(800, 520);
    te3270 *te = TE3270Init(nullptr, frame.hwnd);
    EXPECT_EQ(te->hwnd, frame.hwnd);
    EXPECT_EQ(te->autosize, 1);
    ASSERT_NE(te->default_attr.font, nullptr);
    EXPECT_LE(te->cell_h, 20);
    EXPECT_GE(te->cell_h, 10);
    EXPECT_LE(te->cell_w, 10);  // 800 pixels over 80 columns
    EXPECT_TRUE(fws_extattr_consistent(te));
    TE3270Destroy(te);
}

TEST(Te3270Life, TwoContextsKeepTheirOwnLocale)
{
    Context a, b;
    a.te->IBMLocale = 3;
    b.te->IBMLocale = 7;
    EXPECT_EQ(a.te->IBMLocale, 3);
    EXPECT_EQ(b.te->IBMLocale, 7);
}

TEST(Te3270Engine, TerminalTypeByModel)
{
    struct Case {
        int model, extended;
        const char *type;
    } cases[] = {
        {1, 0, "IBM-3278-2"},   {2, 0, "IBM-3278-3"}, {3, 1, "IBM-3278-4-E"}, {4, 0, "IBM-3278-5"},
        {4, 1, "IBM-3278-5-E"}, {0, 0, "IBM-3278-2"}, {5, 0, "IBM-3278-2"},   {-1, 1, "IBM-3278-2-E"},
    };
    Context c;
    for (const Case &k : cases) {
        c.te->Allow3270 = 0;
        EXPECT_STREQ(get_ttype(c.te, k.model, k.extended), k.type) << k.model << " " << k.extended;
        EXPECT_STREQ(c.te->TerminalType, k.type);
        EXPECT_EQ(c.te->Allow3270, 1);
    }
}

TEST(Te3270Engine, ChangingModelRestartsTheEngineAtTheAlternateSize)
{
    Context c;
    te3270 *te = c.te;
    te->HostBuffer[100] = 0xC1;
    te->CursorAddress = 500;
    te->ModelNumber = 4;
    EXPECT_EQ(emu_changeto(te, 4), 1);
    EXPECT_EQ(te->EngineModel, 4);
    EXPECT_EQ(te->ScreenRows, 27);
    EXPECT_EQ(te->ScreenCols, 132);
    EXPECT_EQ(te->BufferSize, 27 * 132);
    EXPECT_EQ(te->HostBuffer[100], 0);
    EXPECT_EQ(te->CursorAddress, 0);
    // The same model again changes nothing; one outside 1..4 is refused.
    te->CursorAddress = 7;
    EXPECT_EQ(emu_changeto(te, 4), 1);
    EXPECT_EQ(te->CursorAddress, 7);
    EXPECT_EQ(emu_changeto(te, 5), 0);
    EXPECT_EQ(emu_changeto(te, 0), 0);
    EXPECT_EQ(te->EngineModel, 4);
}

TEST(Te3270Engine, KeysWaitWhileTheKeyboardIsLockedAndAtMost200)
{
    Context c;
    te3270 *te = c.te;
    kybdlock_set(te);
    for (int i = 0; i < 250; ++i)
        EXPECT_EQ(emu_input(te, 'a'), 1);
    const int queued = (te->KeyQueueTail - te->KeyQueueHead + kTe3270KeyQueueSlots) % kTe3270KeyQueueSlots;
    EXPECT_EQ(queued, 200);
    // Unlocked, the next key first drains the queue.
    kybdlock_clr(te);
    emu_input(te, 'b');
    EXPECT_EQ(te->KeyQueueHead, te->KeyQueueTail);
}

TEST(Te3270Engine, TypeAheadDisabledQueuesNothing)
{
    Context c;
    c.te->TypeAheadDisabled = 1;
    c.te->SilenceBell = 1;
    kybdlock_set(c.te);
    emu_input(c.te, 'a');
    EXPECT_EQ(c.te->KeyQueueHead, c.te->KeyQueueTail);
}

TEST(Te3270Engine, HostBytesWaitForTheEndOfTheRecord)
{
    Context c;
    te3270 *te = c.te;
    const uint8_t part[] = {0xF5, 0xC3, 0x11};
    int sent = -1;
    EXPECT_EQ(emu_output(te, 1, part, 3, nullptr, &sent), 0);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(te->RecordFill, 3);
    EXPECT_EQ(emu_output(te, 1, part, 3, nullptr, &sent), 0);
    EXPECT_EQ(te->RecordFill, 6);
    te->RecordComplete = 1;
    emu_output(te, 1, part, 3, nullptr, &sent);
    EXPECT_EQ(te->RecordFill, 0);
    EXPECT_EQ(te->RecordComplete, 0);
    // A model outside 1..4 takes nothing.
    emu_output(te, 9, part, 3, nullptr, &sent);
    EXPECT_EQ(te->RecordFill, 0);
}

TEST(Te3270Engine, ScreenHashFollowsFieldStartsOnly)
{
    Context c;
    te3270 *te = c.te;
    EXPECT_STREQ(ScreenHash(te), Tav_MD5_Hash_String("").c_str());
    EXPECT_STREQ(ScreenHash(nullptr), "");
    auto field = [&](int address) {
        te->HostBuffer[address] = 0xE0;
        te->CellFlags[address] = 1;
    };
    field(5);
    field(100);
    // A byte of 0xC0 or above without the flag is data, not a field.
    te->HostBuffer[50] = 0xF1;
    const std::string layout = ScreenHash(te);
    // Each field adds "n address" to the digest: "0 5", then "1 100".
    EXPECT_EQ(layout, Tav_MD5_Hash_String("0 51 100"));
    // Contents do not change the layout.
    te->HostBuffer[6] = 0xC1;
    EXPECT_EQ(layout, ScreenHash(te));
    EXPECT_EQ(FieldAttributes(te, 7), 0xE0);
    EXPECT_EQ(FieldAttributes(te, 3), 0xE0);  // wraps back to the field at 100
}

TEST(Te3270Host, SendsReachTheOwnerThroughItsTable)
{
    Context c;
    ibmtest::RecordingHost host;
    const uint8_t bytes[] = {0x7D, 0xFF};
    ibm_host_send(c.te, bytes, 2);  // no table yet: nothing, no crash
    EXPECT_FALSE(ibm_host_is_connected(c.te));
    host.attach(c.te);
    ibm_host_send(c.te, bytes, 2);
    const uint8_t eor[] = {0xFF, 0xEF};
    ibm_host_send_raw(c.te, eor, 2);
    EXPECT_EQ(host.data, (std::vector<uint8_t>{0x7D, 0xFF}));
    EXPECT_EQ(host.raw, (std::vector<uint8_t>{0xFF, 0xEF}));
    EXPECT_TRUE(ibm_host_is_connected(c.te));
    EXPECT_EQ(ibm_host_codepage_path(c.te, 1), "ibmcodepage.dat");
}

}  // namespace
