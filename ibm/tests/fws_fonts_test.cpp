// The text-cell window's fonts over a real frame: the font list, the default
// font and fitting the font size to the window.
#include <gtest/gtest.h>

#include <cstring>

#include "ibm/fws.h"
#include "ibm/tests/ibm_test_support.h"

namespace {

using ibmtest::FrameWindow;

LOGFONT describe(const char *face, int height)
{
    LOGFONT desc{};
    desc.lfHeight = height;
    desc.lfWeight = 400;
    desc.lfQuality = 3;
    std::strcpy(desc.lfFaceName, face);
    return desc;
}

TEST(FwsFonts, TheWindowStartsWithItsDefaultFontMeasured)
{
    FrameWindow w(640, 520);
    te3270 *te = w.te;
    ASSERT_NE(te->default_attr.font, nullptr);
    EXPECT_STREQ(te->default_attr.font->name, "lucon");
    EXPECT_NE(te->cur_font, nullptr);
    EXPECT_GT(te->cell_w, 1);
    EXPECT_GT(te->cell_h, 1);
    EXPECT_EQ(te->state, 3);
}

TEST(FwsFonts, OneEntryPerFaceAndHeight)
{
    FrameWindow w(640, 520);
    te3270 *te = w.te;
    LOGFONT desc = describe("lucon", -14);
    fontlist_node *first = newfont(te, desc.lfFaceName, desc.lfHeight, 0, &desc);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->height, 14);  // stored positive
    EXPECT_EQ(desc.lfHeight, 14);
    desc.lfWeight = 700;
    EXPECT_EQ(newfont(te, desc.lfFaceName, 14, 0, &desc), first);
    // The second request only selects the chosen variant: bold.
    EXPECT_EQ(te->cur_font, first->variants[4].font);
    LOGFONT other = describe("lucon", 16);
    EXPECT_NE(newfont(te, other.lfFaceName, 16, 0, &other), first);
}

TEST(FwsFonts, ANewDefaultFontLetsTheOldOneGoCleanly)
{
    FrameWindow w(640, 520);
    te3270 *te = w.te;
    LOGFONT desc = describe("lucon", 18);
    ASSERT_EQ(fws_newfontIndirectBasic(te, &desc, 0, 0), 1);
    fontlist_node *entry = te->default_attr.font;
    EXPECT_EQ(entry->height, 18);
    EXPECT_EQ(te->cur_font, entry->variants[0].font);
    // The old default font had only the default attributes and the top row's
    // node: both now hold the new one, and the old entry left the list.
    EXPECT_EQ(get_posattr(te, te->buf_rows - 1, 0)->font, entry);
    int entries = 0;
    for (fontlist_node *n = te->font_list; n; n = n->next)
        ++entries;
    EXPECT_EQ(entries, 1);
    // Again, with the selected font the one that goes.
    LOGFONT next = describe("lucon", 12);
    ASSERT_EQ(fws_newfontIndirectBasic(te, &next, 0, 0), 1);
    EXPECT_EQ(te->cur_font, te->default_attr.font->variants[0].font);
    EXPECT_TRUE(fws_extattr_consistent(te));
}

TEST(FwsFonts, FittingTakesTheLargestSizeThatFitsTheRows)
{
    // 520 pixels less the status line's two row heights: 480 for 24 rows.
    FrameWindow w(640, 520);
    te3270 *te = w.te;
    pgltagRECT client{};
    ASSERT_TRUE(GetClientRectEx(te, te->hwnd, &client));
    EXPECT_EQ(client.bottom - client.top, 480);
    te->autosize_cols = 0;
    int width = 0, height = 0;
    fws_fit_font_size(te, 640, 480, "lucon", 0, &width, &height);
    EXPECT_EQ(width, 1);  // no width fitting without a column count
    ASSERT_GE(height, 1);
    EXPECT_LE(height, 20);
    auto measured = [&](int h, int weight) {
        LOGFONT desc = describe("lucon", h);
        desc.lfWeight = weight;
        desc.lfItalic = weight == 700;
        desc.lfWidth = 1;
        PglFontWindow for_window(te->hwnd);
        pgltagGDIOBJ *font = PGL_CreateFontIndirect(&desc);
        pgltagHWND *dc = fws_prime(te);
        PGL_SelectObject(dc, font);
        // A row as high as the cell the font was made for holds its letters,
        // descenders and accents.
        const int height = fws_text_height(dc);
        PGL_SelectObject(dc, te->cur_font);
        fws_release(te);
        PGL_DeleteObject(font);
        return height;
    };
    EXPECT_LE(measured(height, 700), 20);
    EXPECT_LE(measured(height, 400), 20);
    if (height < 20) {
        EXPECT_GT(std::max(measured(height + 1, 700), measured(height + 1, 400)), 20);
    }
    // A window too small for any font still ends at 1, not below.
    fws_fit_font_size(te, 10, 5, "lucon", 0, &width, &height);
    EXPECT_EQ(height, 1);
}

TEST(FwsFonts, AutoSizingTwiceChangesNothing)
{
    FrameWindow w(640, 520);
    te3270 *te = w.te;
    ASSERT_EQ(fws_autosize(te, 0, 1, nullptr, 80, nullptr, nullptr), 1);
    EXPECT_EQ(te->autosize, 1);
    fontlist_node *fitted = te->default_attr.font;
    const LOGFONT desc = te->font_desc;
    EXPECT_LE(desc.lfHeight, 20);
    EXPECT_EQ(fws_autosize(te, 0, 1, nullptr, 80, nullptr, nullptr), 1);
    EXPECT_EQ(te->default_attr.font, fitted);
    EXPECT_EQ(std::memcmp(&desc, &te->font_desc, sizeof desc), 0);
    // The same size fitted again is no change.
    LOGFONT same = te->font_desc;
    EXPECT_EQ(change_to_newfont(te, &same, 0, 0, 1, nullptr, 80, nullptr, nullptr), 0);
    EXPECT_EQ(te->default_attr.font, fitted);
    EXPECT_EQ(fws_autosize(te, 0, 0, nullptr, 80, nullptr, nullptr), 1);
    EXPECT_EQ(te->autosize, 0);
}

TEST(FwsFonts, TheAplFaceCoversTheAplCharacters)
{
    FrameWindow w(640, 520);
    te3270 *te = w.te;
    ASSERT_NE(GetAPLFont(te), nullptr);
    EXPECT_STREQ(te->apl_font_desc.lfFaceName, "Apl385");
    EXPECT_EQ(te->apl_font_desc.lfCharSet, 2);
}

}  // namespace
