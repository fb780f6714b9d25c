#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "src/lib/tcs/tcs_tables.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "terminal/tests/video_window.h"
#include "terminal/te_video.h"

namespace {

chattr unicodeOnly(uint32_t code)
{
    return static_cast<chattr>(code) << 32;
}

TEST(VideoFonts, CharactersChooseTheFirstSlotThatHasThem)
{
    VideoTerminal t(24, 80);
    ASSERT_NE(t.te, nullptr);
    te_s *te = t.te;
    ASSERT_EQ(te->nFonts, 2);
    struct Case {
        const char *name;
        chattr cell;
        int slot;
        int glyph;  // -1: not checked
    } cases[] = {
        {"ascii_in_the_first", 'A' | 0x200, 0, -1},
        {"cjk_only_in_the_fallback_face", unicodeOnly(0x4e2d), 1, 0x4e2d},
        {"ascii_again", 'B' | 0x200, 0, -1},
        {"not_a_tcs_code_is_the_replacement", 0x41, -2, -1},
        {"past_the_bmp_is_the_fallback_slot", unicodeOnly(0x1f600), TE_FALLBACKSLOT, '?'},
        {"past_the_bmp_low_bits_of_a", unicodeOnly(0x10041), TE_FALLBACKSLOT, '?'},
        {"light_shade_shows_as_medium", unicodeOnly(0x2591), -2, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t glyph = vidSetInuseFont(te, c.cell);
        if (c.slot != -2)
            EXPECT_EQ(te->curfont, c.slot);
        if (c.glyph >= 0)
            EXPECT_EQ(glyph, c.glyph);
        EXPECT_NE(glyph, 0x2591);
    }
}

TEST(VideoFonts, SlotsFillAndFree)
{
    VideoTerminal t(24, 80);
    ASSERT_NE(t.te, nullptr);
    te_s *te = t.te;
    VidLoadFont(te, "DroidSansMono", "", "DroidSansMono.unf", -1, 0, 1);
    EXPECT_EQ(te->nFonts, 3);
    EXPECT_STREQ(te->fonts[2].face, "DroidSansMono");
    VidLoadFont(te, "DroidSansMono", "", "x.unf", 21, 0, 1);
    EXPECT_EQ(te->nFonts, 3);
    VidLoadFont(te, "DroidSansMono", "", "x.unf", 5, 0, 1);
    EXPECT_EQ(te->nFonts, 6);
    VidLoadFont(te, "", "", "x.unf", 5, 0, 1);
    EXPECT_EQ(te->fonts[5].face, nullptr);
    VidLoadFont(te, "A face name much longer than thirty-two characters", "", "1251", 4, 0, 0);
    EXPECT_EQ(std::string(te->fonts[4].face).size(), 32u);
}

// Loading a slot again from its own names (the face, path and table it
// holds) must not read them after the slot let go of them.
TEST(VideoFonts, ASlotLoadedAgainFromItsOwnNamesKeepsThem)
{
    VideoTerminal t(24, 80);
    ASSERT_NE(t.te, nullptr);
    te_s *te = t.te;
    const vidfontslot &slot = te->fonts[0];
    std::string face = slot.face, path = slot.cppath, table = slot.tablename;
    VidLoadFont(te, slot.face, slot.cppath, slot.tablename, 0, 0, 1);
    ASSERT_NE(slot.face, nullptr);
    EXPECT_EQ(face, slot.face);
    EXPECT_EQ(path, slot.cppath);
    EXPECT_EQ(table, slot.tablename);
    EXPECT_EQ(te->fontunicode[0], 1);
    EXPECT_FALSE(slot.tableborrowed);
}

TEST(VideoFonts, ResizingToTheSameSizeKeepsTheFonts)
{
    VideoTerminal t(24, 80);
    ASSERT_NE(t.te, nullptr);
    te_s *te = t.te;
    vidSetInuseFont(te, 'A' | 0x200);
    pgltagGDIOBJ *made = te->fonts[0].font[0];
    ASSERT_NE(made, nullptr);
    vidResizeFonts(te, te->fonts[0].width, te->fonts[0].height);
    EXPECT_EQ(te->fonts[0].font[0], made);

    // A double-width row makes its own font once.
    te->lattr[3] = 1;
    VidPos(te, 3, 0);
    vidSetInuseFont(te, 'A' | 0x200);
    pgltagGDIOBJ *wide = te->fonts[0].font[2];
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(te->cellw, 2 * te->basecellw);
    vidSetInuseFont(te, 'B' | 0x200);
    EXPECT_EQ(te->fonts[0].font[2], wide);
    te->lattr[3] = 0;
}

// The '?' that stands for a character past U+FFFF is drawn in the cells
// the terminal has now: after a resize it sets no cell size of its own.
TEST(VideoFonts, TheStandInFollowsTheCellSizeOfAResize)
{
    struct Case {
        const char *name;
        int width, height;
    } cases[] = {
        {"larger", 14, 30},
        {"smaller", 5, 9},
        {"wider_only", 11, 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal t(24, 80);
        ASSERT_NE(t.te, nullptr);
        te_s *te = t.te;
        vidSetInuseFont(te, unicodeOnly(0x1f600));
        ASSERT_EQ(te->curfont, TE_FALLBACKSLOT);
        vidResizeFonts(te, c.width, c.height);
        vidSetInuseFont(te, 'A' | 0x200);
        ASSERT_EQ(te->cellw, c.width);
        vidSetInuseFont(te, unicodeOnly(0x1f600));
        EXPECT_EQ(te->curfont, TE_FALLBACKSLOT);
        EXPECT_EQ(te->basecellw, c.width);
        EXPECT_EQ(te->cellw, c.width);
        EXPECT_EQ(te->cellh, c.height);
    }
}

// The TCS code of a Unicode character (0 when the table has none).
chattr tcsOf(uint16_t unicode)
{
    return TCS_unicode2tcs ? TCS_unicode2tcs[unicode] : 0;
}

// A TCS character whose low byte a double-byte mode takes for a lead byte
// and whose own glyph is another character.
chattr doubleByteLead()
{
    for (int code = kTcsFirstCharacter; TCS_tcs2unicode && code < kTcsFirstCharacter + kTcsCharacterCount; ++code)
        if ((code & 0xff) >= 0xa1 && TCS_tcs2unicode[code] > 0xff)
            return static_cast<chattr>(code);
    return 0;
}

// A slot loaded anew keeps the cell size the terminal was laid out for.
void loadKeepingSize(te_s *te, const char *face, const char *table, int slot)
{
    int width = te->fonts[0].width, height = te->fonts[0].height;
    VidLoadFont(te, face, te->fonts[0].cppath, table, slot, 0, 1);
    te->fonts[slot].width = width;
    te->fonts[slot].height = height;
}

using Choices = std::vector<std::pair<int, int>>;

// The slot and glyph each character is drawn with, in order (a double-byte
// mode pairs the bytes as they come).
Choices choicesOf(te_s *te, const std::vector<chattr> &cells)
{
    Choices out;
    for (chattr cell : cells) {
        uint16_t glyph = vidSetInuseFont(te, cell);
        out.emplace_back(te->curfont, glyph);
    }
    return out;
}

// Each character's font choice is kept: every change that would make a
// kept choice wrong must be seen, so that a character chosen before the
// change is chosen after it exactly as a terminal that never kept one does.
TEST(VideoFonts, KeptChoicesFollowEveryChange)
{
    struct Case {
        const char *name;
        std::function<void(te_s *)> prepare;  // before the characters are first chosen
        std::vector<chattr> cells;
        std::function<void(te_s *)> change;
    };
    // The character tables are loaded with the first terminal.
    VideoTerminal first(24, 80);
    ASSERT_NE(first.te, nullptr);
    const chattr box = tcsOf(0x2500), accented = tcsOf(0xe9), cjk = unicodeOnly(0x4e2d);
    ASSERT_NE(box, 0u);
    ASSERT_NE(accented, 0u);
    const chattr lead = doubleByteLead();
    ASSERT_NE(lead, 0u);
    const std::vector<Case> cases = {
        {"main_face_replaced_by_a_code_page_face",
         nullptr,
         {accented, 'A' | 0x200},
         [](te_s *te) { loadKeepingSize(te, "DroidSansMono", "1251", 0); }},
        {"fallback_face_unloaded",
         nullptr,
         {cjk, 'A' | 0x200},
         [](te_s *te) { VidLoadFont(te, "", "", "x.unf", 1, 0, 1); }},
        {"fallback_face_loaded_first",
         nullptr,
         {cjk, accented},
         [](te_s *te) { loadKeepingSize(te, "DroidSansFallback", "DroidSansFallback.unf", 0); }},
        {"fonts_unloaded", nullptr, {cjk, accented}, [](te_s *te) { vidUnloadFonts(te); }},
        {"display_table_changed",
         // A face whose own table could not be read draws through the
         // display table.
         [](te_s *te) {
             loadKeepingSize(te, "DroidSansMono", "1251", 0);
             TCSFreeTbl(te->fonts[0].glyphtable);
             te->fonts[0].glyphtable = te->vidcp;
             te->fonts[0].tableborrowed = 1;
         },
         {accented},
         [](te_s *te) { TESetVidCP(te, te->fonts[1].cppath, "1251"); }},
        {"line_drawing_off",
         [](te_s *te) { te->linechars = 1; },
         {box, 'A' | 0x200},
         [](te_s *te) { te->linechars = 0; }},
        {"line_drawing_on", [](te_s *te) { te->linechars = 0; }, {box}, [](te_s *te) { te->linechars = 1; }},
        {"double_byte_mode_on", nullptr, {lead, lead, 'A' | 0x200, lead}, [](te_s *te) { te->mbmode = 0x13; }},
        {"double_byte_mode_off",
         [](te_s *te) { te->mbmode = 0x13; },
         {lead, lead, lead},
         [](te_s *te) { te->mbmode = 1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal t(24, 80);
        ASSERT_NE(t.te, nullptr);
        te_s *te = t.te;
        if (c.prepare)
            c.prepare(te);
        std::memset(te->dbcsrange, 0, sizeof te->dbcsrange);
        Choices before = choicesOf(te, c.cells);
        c.change(te);
        std::memset(te->dbcsrange, 0, sizeof te->dbcsrange);
        Choices kept = choicesOf(te, c.cells);
        std::memset(te->dbcsrange, 0, sizeof te->dbcsrange);
        vidForgetFontChoices(te);
        Choices fresh = choicesOf(te, c.cells);
        EXPECT_EQ(kept, fresh);
        // The change matters to these characters, or the case shows nothing.
        EXPECT_NE(before, fresh);
    }
}

}  // namespace
