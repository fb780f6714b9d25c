// zel-probe font-render FONT HEIGHT TEXT: loads FONT the way the window
// layer does (FNT, PCF, TrueType, then the built-in font), prints what was
// loaded and its measure of TEXT, and draws TEXT white on black as rows of
// characters (' ' none, '.' faint, '+' half, '#' full coverage).
#include "tools/zel-probe/probe_registry.h"

#include "graphics/devopen.h"
#include "graphics/font_engine.h"
#include "graphics/screen.h"
#include "support/byte_strings.h"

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
