#include <gtest/gtest.h>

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

}  // namespace
