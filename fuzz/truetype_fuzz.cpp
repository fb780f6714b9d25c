// The TrueType path on a damaged copy of the monospaced font the terminal
// uses. The input is not a font but the damage: the first byte picks the
// pixel height, bold, anti-aliasing and rotation (and, with its top bit, that
// the file ends at the last place damaged); then groups of four bytes each
// set one byte of the copy (a 24-bit offset, taken modulo the file's length,
// and the value). Each damaged copy is a file of its own name, as the driver
// keeps faces by path; it is measured and drawn, and released. Unless
// rotated, each character of the text is also drawn alone: its pixels must
// lie inside the ink box freetype2_glyph_place gives it, and the width
// measured for it must be the advance given there.
#include "fuzz/fuzz_support.h"
#include "graphics/device.h"
#include "graphics/devopen.h"
#include "graphics/font_freetype2.h"
#include "graphics/screen.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kScreenWidth = 96, kScreenHeight = 64;

const std::vector<char> &original()
{
    static std::vector<char> bytes = [] {
        std::ifstream in(ZEL_FONT_MONO, std::ios::binary);
        std::vector<char> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (read.empty()) {
            std::fprintf(stderr, "truetype_fuzz: cannot read %s\n", ZEL_FONT_MONO);
            std::abort();
        }
        return read;
    }();
    return bytes;
}

ZQDEVICE *screen()
{
    static ZQDEVICE *psd = [] {
        scrdev.xres = scrdev.fb_width = kScreenWidth;
        scrdev.yres = scrdev.fb_height = kScreenHeight;
        scrdev.pixel_type = ZQPF_TRUECOLOR8888;
        ZQDEVICE *opened = GdOpenScreen();
        if (!opened)
            std::abort();
        return opened;
    }();
    return psd;
}

[[noreturn]] void fail(const char *what, unsigned ch, int x, int y)
{
    std::fprintf(stderr, "truetype_fuzz: %s (character %04x, pixel %d,%d)\n", what, ch, x, y);
    std::abort();
}

// The first pixel of row[from, to) with a colour (alpha aside), or -1. Most
// of a row is black, which one comparison with a black row tells: a loop
// over every pixel, instrumented as the harness is, took a sixth of its time.
int firstInk(const uint32_t *row, int from, int to)
{
    static const uint32_t black[kScreenWidth] = {};
    if (to <= from || !std::memcmp(row + from, black, size_t(to - from) * sizeof *row))
        return -1;
    for (int x = from; x < to; ++x)
        if (row[x] & 0xffffff)
            return x;
    return -1;
}

// One character drawn alone on a cleared screen leaves its pixels inside the
// ink box that the driver reports for it (which the terminal's drawing
// trusts to redraw only that box), and its pen moves by the advance the
// driver reports.
void checkPlace(ZQFONTREC *pf, uint16_t ch)
{
    ZQDEVICE *psd = screen();
    FREETYPE2_GLYPHPLACE place;
    if (!freetype2_glyph_place(pf, psd, ch, ZQTEXT_16BIT | ZQTEXT_BASELINE, &place))
        return;
    std::memset(psd->addr, 0, size_t(psd->pitch) * size_t(psd->yres));
    GdSetUseBackground(0);
    GdSetForegroundColor(psd, 0xffffff);
    const int x0 = 30, y0 = 40;
    freetype2_drawtext(pf, psd, x0, y0, &ch, 1, nullptr, ZQTEXT_16BIT | ZQTEXT_BASELINE);
    const int left = std::clamp(x0 + place.ink_left, 0, psd->xres);
    const int right = std::clamp(x0 + place.ink_right, left, psd->xres);
    for (int y = 0; y < psd->yres; ++y) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(psd->addr + size_t(y) * size_t(psd->pitch));
        const bool inside = y >= y0 + place.ink_top && y < y0 + place.ink_bottom;
        int x = firstInk(row, 0, inside ? left : psd->xres);
        if (x < 0 && inside)
            x = firstInk(row, right, psd->xres);
        if (x >= 0)
            fail("a pixel outside the glyph's ink box", ch, x, y);
    }
    int32_t width = 0, height = 0, base = 0;
    freetype2_gettextsize(pf, &ch, 1, ZQTEXT_16BIT, &width, &height, &base);
    if (width != place.advance)
        fail("a width that is not the glyph's advance", ch, width, place.advance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static unsigned serial = 0;
    // The copy keeps its room from input to input: a new 340 KB block each
    // time is mapped and paged in afresh under the address checker.
    static std::vector<char> font;
    font.assign(original().begin(), original().end());
    size_t end = font.size();
    for (size_t at = 1; at + 4 <= size; at += 4) {
        size_t offset = ((size_t(data[at]) << 16) | (size_t(data[at + 1]) << 8) | data[at + 2]) % font.size();
        font[offset] = char(data[at + 3]);
        end = offset + 1;
    }
    if (data[0] & 0x80)
        font.resize(end);
    std::string path = fuzz::scratchFolder() + "/face" + std::to_string(serial++) + ".ttf";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(font.data(), std::streamsize(font.size()));
    }

    static const int32_t kHeights[4] = {13, 7, 40, FREETYPE2_OUTLINE_HEIGHT};
    int32_t height = kHeights[data[0] & 3];
    int32_t attributes = ((data[0] & 4) ? ZQFONTATTR_BOLD : 0) | ((data[0] & 8) ? ZQFONTATTR_ANTIALIAS : 0) |
        ((data[0] & 0x20) ? ZQFONTATTR_CMAP0 : 0);
    ZQFONTREC *pf = freetype2_createfont(path.c_str(), height, 0, attributes);
    if (pf) {
        if (data[0] & 0x10)
            freetype2_setfontrotation(pf, 900);
        const uint16_t text[] = {'A', 'g', 'W', ' ', 0xE9, 0x2500, 0x2588, 0x20AC, 0x4E2D, 0xFFFD, 0};
        const int count = int(sizeof text / sizeof text[0]);
        int32_t width = 0, h = 0, base = 0;
        freetype2_gettextsize(pf, text, count, ZQTEXT_16BIT, &width, &h, &base);
        freetype2_drawtext(pf, screen(), 2, 40, text, count, nullptr, ZQTEXT_16BIT | ZQTEXT_BASELINE);
        if (!(data[0] & 0x10))
            for (int i = 0; i < count; ++i)
                checkPlace(pf, text[i]);
        freetype2_destroyfont(pf);
    }
    std::remove(path.c_str());
    return 0;
}
