#include <string>

#include <gtest/gtest.h>

#include "src/lib/pgl/pgl.h"

#include "terminal/tests/te_test_support.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

using EmAttrTest = TerminalFixture;

// Colour byte of normal text after the default settings: yellow (14) on blue (1).
constexpr uint64_t kNormal = 0x1e000000;
constexpr uint64_t kNormalSwapped = 0xe1000000;

TEST_F(EmAttrTest, CombinationsGiveTheirVideoAttributes)
{
    const struct {
        const char *name;
        chattr attr;
        uint64_t video;
    } cases[] = {
        {"normal", 0x000000, 0x000000 | kNormal},
        {"bold", 0x100000, 0x010000 | kNormal},
        {"underline", 0x200000, 0x040000 | kNormal},
        {"bold_underline", 0x300000, 0x050000 | kNormal},
        {"blink", 0x400000, 0x080000 | kNormal},
        {"bold_blink", 0x500000, 0x090000 | kNormal},
        {"underline_blink", 0x600000, 0x0c0000 | kNormal},
        {"bold_underline_blink", 0x700000, 0x0d0000 | kNormal},
        {"reverse", 0x800000, 0x000000 | kNormalSwapped},
        {"bold_reverse", 0x900000, 0x010000 | kNormalSwapped},
        {"underline_reverse", 0xa00000, 0x040000 | kNormalSwapped},
        {"bold_underline_reverse", 0xb00000, 0x050000 | kNormalSwapped},
        {"blink_reverse", 0xc00000, 0x080000 | kNormalSwapped},
        {"bold_blink_reverse", 0xd00000, 0x090000 | kNormalSwapped},
        {"underline_blink_reverse", 0xe00000, 0x0c0000 | kNormalSwapped},
        {"all_four", 0xf00000, 0x0d0000 | kNormalSwapped},
        // An explicit colour byte is used as it stands, and swapped by REVERSE.
        {"explicit_colour", 0x42000000, 0x42000000},
        {"explicit_colour_reverse", 0x42800000, 0x24000000},
        {"protected_adds_reverse", 0x80000, kNormalSwapped},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        chattr attr = c.attr | ((c.attr & CA_COLOR) ? 0 : static_cast<chattr>(CA_DEFCOLOR)) | 'Q';
        EXPECT_EQ(EmSetColorAndAttr(te, attr), attr & ~static_cast<chattr>(0x1fff));
        EXPECT_EQ(te->curattr, c.video);
        EXPECT_EQ(te->attr, attr & ~static_cast<chattr>(0x1fff));
    }
}

TEST_F(EmAttrTest, PseudoBrightnessBitsAdjustTheForeground)
{
    const struct {
        const char *name;
        uint64_t physical;
        chattr colour;
        uint64_t video;
    } cases[] = {
        {"hibrite", PA_HIBRITE, 0x14000000, 0x1c000000},
        {"lobrite", PA_LOBRITE, 0x1c000000, 0x14000000},
        {"hibrite_reverse", PA_HIBRITE | PA_REVERSE, 0x14000000, 0xc1000000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        te->camap[1].attr = c.physical;
        EmSetColorAndAttr(te, CA_BOLD | c.colour);
        EXPECT_EQ(te->curattr, c.video);
    }
}

TEST_F(EmAttrTest, EntryNotSetDefersToTheUsersMap)
{
    te->camap[2].attr = PA_NOTSET;
    te->usermap[2].attr = PA_STRIKE;
    EmSetColorAndAttr(te, CA_UNDERLINE | 0x12000000);
    EXPECT_EQ(te->curattr, PA_STRIKE | 0x12000000);
}

TEST_F(EmAttrTest, SameAttributeTwiceFlushesOnce)
{
    chattr bold = CA_BOLD | 0x34000000;
    VidOutChar(te, 'a');
    ASSERT_EQ(te->outp, 1);
    EmSetAttr(te, bold);
    EXPECT_EQ(te->outp, 0);  // text queued before was drawn in the old attribute
    VidOutChar(te, 'b');
    EmSetAttr(te, bold);
    EXPECT_EQ(te->outp, 1);
}

TEST_F(EmAttrTest, ChangingOnlyUnderlineKeepsTheColours)
{
    VidSetAttr(te, 0x34000000);
    uint64_t colours = te->physcolors;
    uint32_t fg = te->fgrgb;
    pgltagGDIOBJ *pen = te->fgpen;
    VidSetAttr(te, 0x34000000 | PA_UNDERLINE);
    EXPECT_EQ(te->fgpen, pen);
    EXPECT_EQ(te->physcolors, colours);
    EXPECT_EQ(te->fgrgb, fg);
    EXPECT_EQ(te->physattr, 0x34000000 | PA_UNDERLINE);
}

TEST_F(EmAttrTest, PhysicalColoursComeFromTheColourTable)
{
    VidSetAttr(te, 0x7c000000);
    EXPECT_EQ(te->fgrgb, default_RGBMap[12]);
    EXPECT_EQ(te->bgrgb, default_RGBMap[7]);
    ASSERT_NE(te->fgpen, nullptr);
    EXPECT_EQ(static_cast<pgltagPEN *>(te->fgpen->payload)->color, default_RGBMap[12]);
    te->rgbmap[7] = 0xff123456;
    PhysSetColor(te, te->physcolors);
    EXPECT_EQ(te->bgrgb, 0xff123456u);
}

TEST_F(EmAttrTest, MappingAColourToReverse)
{
    camapentry user[TE_MAPENTRIES];
    EmCopyColorMap(user, te->usermap);
    _EmMapColor(te, CA_REVERSE, 0x1e, 0);
    EXPECT_EQ(te->camap[8].color, 0x1e000000ull);
    EXPECT_EQ(te->usermap[8].color, user[8].color);
    EmSetColorAndAttr(te, CA_REVERSE | CA_DEFCOLOR);
    // The mapped pair is swapped by the reverse of the video attribute.
    EXPECT_EQ(te->curattr, 0xe1000000ull);
    // With dflt the user's map takes it too, and -1 returns to start-up.
    _EmMapColor(te, CA_REVERSE, 0x52, 1);
    EXPECT_EQ(te->usermap[8].color, 0x52000000ull);
    _EmMapColor(te, CA_REVERSE, -1, 1);
    EXPECT_EQ(te->camap[8].color, CA_DEFCOLOR);
}

// A map returned wholly to its start-up entries ("the map's colour" in every
// combination, as a session whose colour settings are 0 asks) still shows
// normal text readable: black on white, never white on white.
TEST_F(EmAttrTest, AMapOfDefaultEntriesShowsBlackOnWhite)
{
    for (int i = 0; i < TE_COLORSETTINGS; ++i)
        _EmMapColor(te, numattr[i], -1, 1);
    EmSetColorAndAttr(te, CA_DEFCOLOR);
    EXPECT_EQ(te->fgrgb, default_RGBMap[0]);
    EXPECT_EQ(te->bgrgb, default_RGBMap[15]);
    EmSetColorAndAttr(te, CA_REVERSE | CA_DEFCOLOR);
    EXPECT_EQ(te->fgrgb, default_RGBMap[15]);
    EXPECT_EQ(te->bgrgb, default_RGBMap[0]);
}

// A session whose colour settings are 0 maps its colours back to the
// start-up entries while the host is connected (Extend Lines/Columns turned
// on from the menu applies the settings again): text the host writes next
// keeps the black on white it was written in when the host maps other
// colours afterwards, as a redraw (the scrolled-back view) draws it.
TEST_F(EmAttrTest, TextWrittenAfterTheMapReturnsToItsStartUpKeepsItsColours)
{
    useEmulation(EM_VT220);
    for (int i = 0; i < TE_COLORSETTINGS; ++i)
        _EmMapColor(te, numattr[i], -1, 1);
    const int row = te->crow, first = te->ccol;
    for (unsigned char byte : std::string("abc\x1b[31;45mX"))
        ttyout(te, byte);
    ASSERT_EQ(te->ccol, first + 4);
    for (int col = first; col < first + 3; ++col) {
        EmSetColorAndAttr(te, te->rowp[row][col] & ~static_cast<chattr>(CA_CHARBITS));
        EXPECT_EQ(te->fgrgb, default_RGBMap[0]) << "column " << col;
        EXPECT_EQ(te->bgrgb, default_RGBMap[15]) << "column " << col;
    }
}

TEST_F(EmAttrTest, MappingTheCurrentCombinationRecoloursIt)
{
    EmSetColorAndAttr(te, CA_BOLD | 0x11000000);
    _EmMapColor(te, CA_BOLD, 0x47, 0);
    EXPECT_EQ(te->attr & CA_COLOR, 0x47000000ull);
    EXPECT_EQ(te->curattr, PA_BOLDFONT | 0x47000000);
}

TEST_F(EmAttrTest, ColourLockIgnoresMapping)
{
    te->colorlock = 1;
    uint64_t before = te->camap[8].color;
    EmMapColor(te, CA_REVERSE, 0x1e, 0);
    EXPECT_EQ(te->camap[8].color, before);
    te->colorlock = 0;
    EmMapColor(te, CA_REVERSE, 0x1e, 0);
    EXPECT_EQ(te->camap[8].color, 0x1e000000ull);
}

TEST_F(EmAttrTest, DefaultAttributes)
{
    te->capab = 0;  // a terminal without the colour-map bit
    EXPECT_EQ(EmGetDefDefaultAttr(te), CA_DEFCOLOR);
    te->capab = 0x400;
    EXPECT_EQ(EmGetDefDefaultAttr(te), kNormal);
    EXPECT_EQ(EmGetColorBits(te, CA_BOLD | CA_DEFCOLOR), CA_BOLD | kNormal);
    te->capab = 0x400 | 0x800;
    te->attr = CA_SELERASE;
    EXPECT_EQ(EmGetDefaultAttr(te), CA_SELERASE | kNormal);
    te->capab = 0;
    EXPECT_EQ(EmGetDefaultAttr(te), CA_DEFCOLOR);
}

TEST_F(EmAttrTest, AttributeSaveAroundRedraws)
{
    EmSetAttr(te, CA_UNDERLINE | CA_DEFCOLOR);
    te->insmode = 1;
    te->protmode = 1;
    te->gmode = 2;
    te->fillattr = CA_PROTECTED;
    attrsave save;
    attroff(te, &save);
    EXPECT_EQ(te->insmode, 0);
    EXPECT_EQ(te->protmode, 0);
    EXPECT_EQ(te->gmode, 0);
    EXPECT_EQ(te->fillattr, 0u);
    EXPECT_EQ(te->attr, EmGetDefaultAttr(te));
    attron(te, &save);
    EXPECT_EQ(te->insmode, 1);
    EXPECT_EQ(te->protmode, 1);
    EXPECT_EQ(te->gmode, 2);
    EXPECT_EQ(te->fillattr, CA_PROTECTED);
    EXPECT_EQ(te->attr, CA_UNDERLINE | CA_DEFCOLOR);
}

TEST_F(EmAttrTest, PlainAttributeWithoutColourMapDropsItsColour)
{
    te->capab = 0;  // a terminal without the colour-map bit
    EXPECT_EQ(EmSetAttr(te, 0x42000000), CA_DEFCOLOR);
    te->capab = 0x400;
    EXPECT_EQ(EmSetAttr(te, 0x42000000), 0x42000000ull);
}

TEST_F(EmAttrTest, PlainAttributeRepaintsTheBackgroundBrush)
{
    const struct {
        const char *name;
        int capab;
        chattr current;
        chattr attr;
        uint32_t brush;  // 0: the brush is kept
    } cases[] = {
        // Without the colour map the brush is the plain background of the
        // map (blue), whatever colours are in force (red on green here):
        // after reverse text, and after a protected cell that the protect
        // attribute shows reversed.
        {"plain_on_normal_uses_the_maps_background", 0, 0, 0, default_RGBMap[1]},
        {"plain_after_reverse_uses_the_maps_background", 0, CA_REVERSE, 0, default_RGBMap[1]},
        {"plain_after_protected_uses_the_maps_background", 0, CA_PROTECTED, 0, default_RGBMap[1]},
        {"bold_keeps_the_brush", 0, 0, CA_BOLD, 0},
        {"colour_map_uses_the_cells_background", 0x400, 0, 0x3e000000, default_RGBMap[3]},
        {"colour_map_bold_keeps_the_brush", 0x400, 0, CA_BOLD | 0x3e000000, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        te->capab = c.capab;
        te->attr = c.current;
        te->fgrgb = 0xff0000ff;
        te->bgrgb = 0xff00ff00;
        pgltagGDIOBJ *before = te->bgbrush;
        EmSetAttr(te, c.attr);
        if (!c.brush) {
            EXPECT_EQ(te->bgbrush, before);
            continue;
        }
        ASSERT_NE(te->bgbrush, nullptr);
        EXPECT_EQ(te->bgbrush->kind, PGL_OBJECT_BRUSH);
        EXPECT_EQ(te->bgbrush->brush_color, c.brush);
    }
}

}  // namespace
