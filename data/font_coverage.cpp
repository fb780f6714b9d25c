// Prints the coverage map of a font as the lines of a ".unf" section of the
// code-page file: one line per 256-code-point block of the Basic
// Multilingual Plane that holds any character of the font, "block=" in hex
// and then 64 hex digits, eight big-endian 32-bit words whose bit i of word g
// stands for the code point block * 256 + g * 32 + i.
//   zel-font-coverage FONT-FILE
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FONT-FILE\n", argv[0]);
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face)) {
        std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
        return 1;
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE)) {
        std::fprintf(stderr, "%s: %s has no Unicode character map\n", argv[0], argv[1]);
        return 1;
    }
    static uint32_t words[256][8];
    FT_UInt glyph = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0; code = FT_Get_Next_Char(face, code, &glyph)) {
        if (code > 0xFFFF)
            break;  // the map covers the Basic Multilingual Plane only
        words[code >> 8][(code >> 5) & 7] |= 1u << (code & 31);
    }
    for (int block = 0; block < 256; ++block) {
        bool any = false;
        for (uint32_t word : words[block])
            any = any || word;
        if (!any)
            continue;
        std::printf("%02X=", block);
        for (uint32_t word : words[block])
            std::printf("%08X", word);
        std::printf("\n");
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
