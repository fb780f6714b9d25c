// The face the window layer gives for the APL font must have a glyph for
// every character the APL table can put on a block-mode screen; a missing
// one would show as the font's empty box.
#include <cstdlib>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <string>

#include "ibm/fws.h"
#include "src/lib/pgl/pgl_window.h"

namespace {

TEST(AplFace, CoversEveryCharacterOfTheAplTable)
{
    int height = 0;
    char *found = font_findfont("Apl385", 16, 8, &height);
    ASSERT_NE(found, nullptr);
    std::string path = found;
    std::free(found);
    ASSERT_FALSE(path.empty()) << "no font stands for Apl385";

    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0) << path;
    int characters = 0;
    for (int code = 0; code < 256; ++code) {
        uint16_t unicode = aplToUnicode[code];
        if (unicode == 0 || unicode == 0x20)
            continue;
        ++characters;
        EXPECT_NE(FT_Get_Char_Index(face, unicode), 0u)
            << std::hex << "U+" << unicode << " (APL byte 0x" << code << ") has no glyph in " << path;
    }
    EXPECT_GT(characters, 90);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

}  // namespace
