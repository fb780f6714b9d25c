// Font creation: the one entry point through which the window layer gets an
// engine font. The drivers are tried in a fixed order (FreeType first for a
// TrueType or OpenType file name), then the device's built-in fonts stand in.
#include "graphics/font_engine.h"
#include "graphics/font_freetype2.h"
#include "graphics/devopen.h"

#include "support/byte_strings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

bool sameNameIgnoringCase(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b)
        if (TOlower(static_cast<unsigned char>(*a)) != TOlower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

ZQFONTREC *handOutBuiltin(ZQFONTREC *pf)
{
    pf->height = static_cast<const ZQBITMAPFONT *>(pf->glyphs)->cell_height;
    pf->attributes = 0;
    return pf;
}

// A file named as a TrueType or OpenType font: the bitmap readers would
// only open it (a gzip stream each) to find another format.
bool outlineFontName(const char *name)
{
    size_t length = std::strlen(name);
    for (const char *extension : {".ttf", ".otf", ".ttc"})
        if (length > 4 && sameNameIgnoringCase(name + length - 4, extension))
            return true;
    return false;
}

}  // namespace

ZQFONTREC *GdCreateFont(ZQDEVICE *psd, const char *name, int32_t height, int32_t width, const void *request)
{
    ZQFONTREC *builtins = gen_fonts;
    int builtinCount = ZQ_BUILTIN_FONT_COUNT;
    if (psd) {
        ZQDEVINFO info = {};
        GdGetScreenInfo(psd, &info);
        if (psd->fonts) {
            builtins = psd->fonts;
            builtinCount = info.font_count;
        }
    }
    if (!name || !*name)
        name = builtins[0].name;

    int32_t h = height < 0 ? (height == INT32_MIN ? INT32_MAX : -height) : height;
    if (height == 0)
        for (int i = 0; i < builtinCount; ++i)
            if (sameNameIgnoringCase(builtins[i].name, name))
                return handOutBuiltin(&builtins[i]);

    const bool outline = outlineFontName(name);
    if (outline)
        if (ZQFONTREC *pf = freetype2_createfont(name, h, width, 0))
            return pf;
    if (ZQFONTREC *pf = fnt_createfont(name, h, width, 0)) {
        std::fprintf(stderr, "fnt_createfont: using font %s\n", name);
        return pf;
    }
    if (ZQFONTREC *pf = pcf_createfont(name, h, width, 0)) {
        std::fprintf(stderr, "pcf_createfont: using font %s\n", name);
        return pf;
    }
    if (!outline)
        if (ZQFONTREC *pf = freetype2_createfont(name, h, width, 0))
            return pf;

    std::fprintf(stderr, "createfont: %s,%d not found\n", name, h);
    std::fprintf(stderr, "  (tried builtin_createfont, fnt_createfont, pcf_createfont, freetype2_createfont)\n");
    if (height == 0) {
        std::fprintf(stderr, "createfont: no height given, fallback search impossible, returning NULL\n");
        return nullptr;
    }
    if (builtinCount <= 0)
        return nullptr;

    int best = 0;
    int32_t bestDifference = 0x7FFF;
    for (int i = 0; i < builtinCount; ++i) {
        if (!builtins[i].driver->getfontinfo)
            continue;
        ZQFONTINFO info = {};
        builtins[i].driver->getfontinfo(&builtins[i], &info);
        int64_t difference = std::llabs(int64_t(info.height) - h);
        if (difference < bestDifference) {
            bestDifference = int32_t(difference);
            best = i;
        }
    }
    std::fprintf(stderr, "createfont: height given, using builtin font %s (%d) as fallback\n", builtins[best].name,
                 best);
    return handOutBuiltin(&builtins[best]);
}
