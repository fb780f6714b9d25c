// zel-probe font-render FONT HEIGHT TEXT: loads FONT the way the window
// layer does (FNT, PCF, TrueType, then the built-in font), prints what was
// loaded and its measure of TEXT, and draws TEXT white on black as rows of
// characters (' ' none, '.' faint, '+' half, '#' full coverage).
#include "tools/zel-probe/probe_registry.h"

#include "graphics/devopen.h"
#include "graphics/font_engine.h"
#include "graphics/screen.h"
#include "src/lib/pgl/pgl_objects.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/byte_strings.h"
#include "support/utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int fontRender(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "font-render: FONT HEIGHT TEXT\n");
        return 2;
    }
    const char *name = argv[1];
    long height = tavatoi(argv[2]);
    if (height < 0 || height > 400) {
        std::fprintf(stderr, "font-render: height from 0 to 400\n");
        return 2;
    }
    // Bytes of the text, widened to 16-bit characters (Latin-1).
    std::vector<uint16_t> text;
    for (const char *p = argv[3]; *p; ++p)
        text.push_back(static_cast<unsigned char>(*p));

    scrdev.xres = scrdev.fb_width = 8;
    scrdev.yres = scrdev.fb_height = 8;
    scrdev.pixel_type = ZQPF_TRUECOLOR8888;
    ZQDEVICE *probe = GdOpenScreen();
    ZQFONTREC *pf = GdCreateFont(probe, name, int32_t(height), 0, nullptr);
    GdCloseScreen(probe);
    if (!pf) {
        std::printf("no font\n");
        return 1;
    }
    GdSetFontAttr(pf, ZQFONTATTR_ANTIALIAS, 0);
    int32_t width = 0, textHeight = 0, base = 0;
    GdGetTextSize(pf, text.data(), int(text.size()), &width, &textHeight, &base, ZQTEXT_16BIT);
    std::printf("font %s, encoding %u, capabilities 0x%x\n", pf->name, pf->driver->encoding, pf->driver->capabilities);
    std::printf("text %d x %d, base %d\n", width, textHeight, base);

    if (width > 0 && textHeight > 0 && width <= 4000 && textHeight <= 1000) {
        scrdev.xres = scrdev.fb_width = width;
        scrdev.yres = scrdev.fb_height = textHeight;
        ZQDEVICE *psd = GdOpenScreen();
        if (psd) {
            GdSetUseBackground(0);
            GdSetForegroundColor(psd, 0xFFFFFFFF);
            GdTextEx(psd, pf, 0, base, text.data(), int(text.size()), nullptr, ZQTEXT_16BIT | ZQTEXT_BASELINE);
            for (int32_t y = 0; y < psd->yres; ++y) {
                std::string row;
                for (int32_t x = 0; x < psd->xres; ++x) {
                    unsigned level = psd->addr[size_t(y) * size_t(psd->pitch) + 4 * size_t(x) + 1];
                    row += level == 0 ? ' ' : level < 96 ? '.' : level < 192 ? '+' : '#';
                }
                std::printf("|%s|\n", row.c_str());
            }
            GdCloseScreen(psd);
        }
    }
    if (pf < gen_fonts || pf >= gen_fonts + ZQ_BUILTIN_FONT_COUNT)
        GdDestroyFont(pf);
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("font-render", "FONT HEIGHT TEXT", fontRender);

// zel-probe cell-glyphs FACE HEIGHT WIDTH SAMPLE TEXT: the font the window
// layer makes for a terminal cell (HEIGHT negative to fit it to a cell of
// -HEIGHT rows, WIDTH the cell width; SAMPLE "none", "short" or "long", the
// sample a session fits with) and each character of TEXT drawn alone by it,
// unclipped, at the bottom of a cell as the terminal draws text: a line
// `U+XXXX TOP BOTTOM`, the first and one past the last pixel row whose
// coverage is above LEVEL (default 96 of 255), counted from the cell's bottom
// line (negative upwards), or `U+XXXX none` for a glyph without such ink.
// Tests compare a grab's glyphs with these to tell a whole glyph from a cut
// one.
namespace {

int cellGlyphs(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "cell-glyphs: FACE HEIGHT WIDTH none|short|long TEXT [LEVEL]\n");
        return 2;
    }
    const long height = tavatoi(argv[2]), width = tavatoi(argv[3]);
    const std::string sample = argv[4];
    const long level = argc > 6 ? tavatoi(argv[6]) : 96;
    if (height < -400 || height > 400 || height == 0 || width < 0 || width > 400 || level < 0 || level > 254 ||
        (sample != "none" && sample != "short" && sample != "long")) {
        std::fprintf(stderr,
                     "cell-glyphs: a height from -400 to 400 (not 0), a width from 0 to 400, a level "
                     "below 255, a sample none, short or long\n");
        return 2;
    }
    const int rows = static_cast<int>(height < 0 ? -height : height);
    const int frameWidth = 4 * static_cast<int>(width) + 4 * rows + 16, frameHeight = 4 * rows + 16;
    const int bottom = 3 * rows + 8;
    pgl_s *pgl = winheadless(nullptr);
    if (!pgl)
        return 1;
    winopen(pgl, nullptr, frameWidth, frameHeight);
    if (sample != "none")
        font_setFontSizeCalc(pgl, sample == "long" ? 1 : 0);
    // A terminal's Unicode font slot: weight 400, character set 1.
    ZQFONTREC *font =
        wincreatefont(pgl, argv[1], static_cast<int>(height), static_cast<int>(width), pgl_font_attributes(400, 1));
    if (!font || !pgl->screen) {
        std::printf("no font\n");
        winfreepgl(pgl);
        return 1;
    }
    std::printf("size %d %d\n", font->height, font->width);
    winsetfont(pgl, font);
    for (wchar_t character : tavDecodeUTF8_String(argv[5])) {
        if (character > 0xFFFF)
            continue;
        const uint16_t unit = static_cast<uint16_t>(character);
        winsetfgcolor(pgl, 0xFF000000);
        winfillrect(pgl, 0, 0, frameWidth, frameHeight);
        winsetfgcolor(pgl, 0xFFFFFFFF);
        winsetbgcolor(pgl, 0xFF000000);
        windrawtext(pgl, 8, bottom, &unit, 1, nullptr, ZQTEXT_16BIT | ZQTEXT_BOTTOM);
        int top = frameHeight, end = -1;
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < frameWidth; ++x) {
                // Green carries the coverage of white drawn on black.
                const unsigned green = pgl->screen->addr[size_t(y) * size_t(pgl->screen->pitch) + 4 * size_t(x) + 1];
                if (green > static_cast<unsigned>(level)) {
                    top = std::min(top, y);
                    end = std::max(end, y + 1);
                }
            }
        if (end < 0)
            std::printf("U+%04X none\n", unsigned(unit));
        else
            std::printf("U+%04X %d %d\n", unsigned(unit), top - bottom, end - bottom);
    }
    winsetfont(pgl, nullptr);
    font_unloadfont(pgl, font);
    winfreepgl(pgl);
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("cell-glyphs", "FACE HEIGHT WIDTH none|short|long TEXT [LEVEL]", cellGlyphs);
