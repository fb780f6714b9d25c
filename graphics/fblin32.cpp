// Pixel and blit procedures of 32-bit BGRA frames. Callers clip; the pixel
// procedures still check their arguments, because a write outside the frame
// would corrupt memory silently.
#include "graphics/fblin32.h"

#include "graphics/genmem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

static_assert(sizeof(wchar_t) == sizeof(uint32_t), "runs are stored with wmemset");

namespace {

// A failed check is a caller that did not clip: stop before memory is hit.
#define FBLIN32_CHECK(cond)                                                                                            \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "%s: fblin32: assertion failed: %s\n", __func__, #cond);                              \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

inline uint32_t *pixelAddress(uint8_t *base, int32_t pitch, int32_t x, int32_t y)
{
    return reinterpret_cast<uint32_t *>(base + static_cast<intptr_t>(y) * pitch + static_cast<intptr_t>(x) * 4);
}

inline void report(ZQDEVICE *psd, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (psd->Update)
        psd->Update(psd, x, y, w, h);
}

// Stores n copies of a pixel; glibc's wmemset uses the widest stores the
// processor has, which a plain loop at -O2 does not.
inline void storeRun(uint32_t *dst, uint32_t pixel, size_t n)
{
    std::wmemset(reinterpret_cast<wchar_t *>(dst), static_cast<wchar_t>(pixel), n);
}

// The memory bytes blue, green, red, alpha of a colour value (red in bits 0-7).
inline uint32_t colourToPixel(uint32_t colour)
{
    return (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
}

}  // namespace

void linear32_drawpixel(ZQDEVICE *psd, int32_t x, int32_t y, uint32_t pixel)
{
    FBLIN32_CHECK(x >= 0 && x < psd->xres);
    FBLIN32_CHECK(y >= 0 && y < psd->yres);
    *pixelAddress(psd->addr, psd->pitch, x, y) = pixel;
    report(psd, x, y, 1, 1);
}

uint32_t linear32_readpixel(ZQDEVICE *psd, int32_t x, int32_t y)
{
    FBLIN32_CHECK(x >= 0 && x < psd->xres);
    FBLIN32_CHECK(y >= 0 && y < psd->yres);
    return *pixelAddress(psd->addr, psd->pitch, x, y);
}

void linear32_drawhorzline(ZQDEVICE *psd, int32_t x1, int32_t x2, int32_t y, uint32_t pixel)
{
    FBLIN32_CHECK(x1 >= 0 && x1 < psd->xres);
    FBLIN32_CHECK(x2 >= 0 && x2 < psd->xres);
    FBLIN32_CHECK(x2 >= x1);
    FBLIN32_CHECK(y >= 0 && y < psd->yres);
    storeRun(pixelAddress(psd->addr, psd->pitch, x1, y), pixel, static_cast<size_t>(x2 - x1 + 1));
    report(psd, x1, y, x2 - x1 + 1, 1);
}

void linear32_drawvertline(ZQDEVICE *psd, int32_t x, int32_t y1, int32_t y2, uint32_t pixel)
{
    FBLIN32_CHECK(x >= 0 && x < psd->xres);
    FBLIN32_CHECK(y1 >= 0 && y1 < psd->yres);
    FBLIN32_CHECK(y2 >= 0 && y2 < psd->yres);
    FBLIN32_CHECK(y2 >= y1);
    uint8_t *p = reinterpret_cast<uint8_t *>(pixelAddress(psd->addr, psd->pitch, x, y1));
    for (int32_t y = y1; y <= y2; ++y, p += psd->pitch)
        *reinterpret_cast<uint32_t *>(p) = pixel;
    report(psd, x, y1, 1, y2 - y1 + 1);
}

void frameblit_xxxa8888(ZQDEVICE *psd, ZQBLITREC *gc)
{
    const int32_t w = gc->width;
    const int32_t h = gc->height;
    if (w <= 0 || h <= 0)
        return;  // nothing changed, nothing to repaint
    const uint8_t *src = static_cast<const uint8_t *>(gc->src_data) + static_cast<intptr_t>(gc->srcy) * gc->src_pitch +
        static_cast<intptr_t>(gc->srcx) * 4;
    uint8_t *dst = static_cast<uint8_t *>(gc->dst_data) + static_cast<intptr_t>(gc->dsty) * gc->dst_pitch +
        static_cast<intptr_t>(gc->dstx) * 4;
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    if (gc->op == ZQROP_COPY && static_cast<size_t>(gc->src_pitch) == rowBytes &&
        static_cast<size_t>(gc->dst_pitch) == rowBytes) {
        // Whole rows without gaps (a full-width scroll): one block move.
        std::memmove(dst, src, rowBytes * static_cast<size_t>(h));
        report(psd, gc->dstx, gc->dsty, w, h);
        return;
    }
    intptr_t srcStep = gc->src_pitch;
    intptr_t dstStep = gc->dst_pitch;
    // A scroll down within one frame must copy the bottom row first, or it
    // would read rows it has already overwritten. Overlap within a row is
    // left to memmove.
    if (gc->src_data == gc->dst_data && gc->srcy < gc->dsty) {
        src += (h - 1) * srcStep;
        dst += (h - 1) * dstStep;
        srcStep = -srcStep;
        dstStep = -dstStep;
    }
    if (gc->op == ZQROP_COPY) {
        for (int32_t r = 0; r < h; ++r, src += srcStep, dst += dstStep)
            std::memmove(dst, src, rowBytes);
    } else if (gc->op == ZQROP_XOR_FGBG) {
        for (int32_t r = 0; r < h; ++r, dst += dstStep) {
            uint32_t *d = reinterpret_cast<uint32_t *>(dst);
            for (int32_t c = 0; c < w; ++c)
                d[c] = ~d[c] | 0xFF000000u;
        }
    } else {
        return;  // no other operation reaches a frame blit
    }
    report(psd, gc->dstx, gc->dsty, w, h);
}

void convblit_copy_mask_mono_word_msb_bgra(ZQDEVICE *psd, ZQBLITREC *gc)
{
    const int32_t w = gc->width;
    const int32_t h = gc->height;
    if (w <= 0 || h <= 0)
        return;
    const uint32_t fg = colourToPixel(gc->fg_color);
    const uint32_t bg = colourToPixel(gc->bg_color);
    const bool useBg = gc->use_bg != 0;
    const uint8_t *srcRow =
        static_cast<const uint8_t *>(gc->src_data) + static_cast<intptr_t>(gc->srcy) * gc->src_pitch;
    uint8_t *dstRow = static_cast<uint8_t *>(gc->dst_data) + static_cast<intptr_t>(gc->dsty) * gc->dst_pitch +
        static_cast<intptr_t>(gc->dstx) * 4;
    for (int32_t r = 0; r < h; ++r, srcRow += gc->src_pitch, dstRow += gc->dst_pitch) {
        uint32_t *d = reinterpret_cast<uint32_t *>(dstRow);
        int32_t p = gc->srcx;
        uint16_t word = 0;
        uint16_t bit = 0;
        for (int32_t c = 0; c < w; ++c, ++p) {
            if (c == 0 || bit == 0) {
                std::memcpy(&word, srcRow + 2 * static_cast<size_t>(p / 16), sizeof word);
                bit = static_cast<uint16_t>(0x8000u >> (p % 16));
            }
            if (word & bit)
                d[c] = fg;
            else if (useBg)
                d[c] = bg;
            bit = static_cast<uint16_t>(bit >> 1);
        }
    }
    report(psd, gc->dstx, gc->dsty, w, h);
}

namespace {

// The pixel each coverage gives when the glyph is blended onto a cell painted
// in bgPixel: exactly the arithmetic of the blend below, done once per colour
// pair for all 256 coverages.
class BlendTable {
public:
    void use(uint32_t fgColour, uint32_t fgPixel, uint32_t bgPixel)
    {
        if (valid_ && fgColour_ == fgColour && bgPixel_ == bgPixel)
            return;
        valid_ = true;
        fgColour_ = fgColour;
        bgPixel_ = bgPixel;
        const int f[4] = {static_cast<int>((fgColour >> 16) & 0xFF), static_cast<int>((fgColour >> 8) & 0xFF),
                          static_cast<int>(fgColour & 0xFF), 255};
        uint8_t bg[4];
        std::memcpy(bg, &bgPixel, 4);
        for (int k = 1; k < 255; ++k) {
            uint8_t d[4];
            const int t = k + 1;
            for (int i = 0; i < 4; ++i)
                d[i] = static_cast<uint8_t>(bg[i] + (((f[i] - bg[i]) * t) >> 8));
            std::memcpy(&pixel_[k], d, 4);
        }
        pixel_[0] = bgPixel;
        pixel_[255] = fgPixel;
    }

    uint32_t pixel(int k) const { return pixel_[k]; }

private:
    bool valid_ = false;
    uint32_t fgColour_ = 0, bgPixel_ = 0;
    uint32_t pixel_[256] = {};
};

}  // namespace

void convblit_blend_mask_alpha_byte_bgra(ZQDEVICE *psd, ZQBLITREC *gc)
{
    const int32_t w = gc->width;
    const int32_t h = gc->height;
    if (w <= 0 || h <= 0)
        return;
    const uint32_t fgPixel = colourToPixel(gc->fg_color);
    const int fb = static_cast<int>((gc->fg_color >> 16) & 0xFF);
    const int fgreen = static_cast<int>((gc->fg_color >> 8) & 0xFF);
    const int fr = static_cast<int>(gc->fg_color & 0xFF);
    const uint32_t bgPixel = colourToPixel(gc->bg_color);
    const bool useBg = gc->use_bg != 0;
    const uint8_t *srcRow =
        static_cast<const uint8_t *>(gc->src_data) + static_cast<intptr_t>(gc->srcy) * gc->src_pitch + gc->srcx;
    uint8_t *dstRow = static_cast<uint8_t *>(gc->dst_data) + static_cast<intptr_t>(gc->dsty) * gc->dst_pitch +
        static_cast<intptr_t>(gc->dstx) * 4;
    // Over the background colour the result depends on the coverage alone:
    // one table per colour pair, kept for the glyphs of a run that share it.
    // With the background on the cell is painted in it first; without, the
    // text call has usually filled the run in it (opaque text), and pixels
    // of any other colour are blended one by one.
    // A run of colour pairs (coloured words between plain ones) keeps a
    // table each.
    static thread_local BlendTable tables[64];
    BlendTable &table = tables[((gc->fg_color * 0x9e3779b1u) ^ (bgPixel * 0x85ebca6bu)) >> 26 & 63];
    table.use(gc->fg_color, fgPixel, bgPixel);
    if (useBg) {
        for (int32_t r = 0; r < h; ++r, srcRow += gc->src_pitch, dstRow += gc->dst_pitch)
            for (int32_t c = 0; c < w; ++c) {
                const uint32_t pixel = table.pixel(srcRow[c]);
                std::memcpy(dstRow + 4 * c, &pixel, 4);
            }
        report(psd, gc->dstx, gc->dsty, w, h);
        return;
    }
    for (int32_t r = 0; r < h; ++r, srcRow += gc->src_pitch, dstRow += gc->dst_pitch) {
        uint8_t *d = dstRow;
        for (int32_t c = 0; c < w; ++c, d += 4) {
            const int k = srcRow[c];
            if (k == 0)
                continue;
            uint32_t under;
            std::memcpy(&under, d, 4);
            if (under == bgPixel) {
                const uint32_t pixel = table.pixel(k);
                std::memcpy(d, &pixel, 4);
                continue;
            }
            if (k == 255) {
                std::memcpy(d, &fgPixel, 4);
                continue;
            }
            // Weight (k + 1) / 256, rounded toward minus infinity: the
            // arithmetic shift of a signed product, not a division.
            const int t = k + 1;
            d[0] = static_cast<uint8_t>(d[0] + (((fb - d[0]) * t) >> 8));
            d[1] = static_cast<uint8_t>(d[1] + (((fgreen - d[1]) * t) >> 8));
            d[2] = static_cast<uint8_t>(d[2] + (((fr - d[2]) * t) >> 8));
            d[3] = static_cast<uint8_t>(d[3] + (((255 - d[3]) * t) >> 8));
        }
    }
    report(psd, gc->dstx, gc->dsty, w, h);
}

namespace {

constexpr ZQSUBDRIVER fblinear32bgra_none = {
    linear32_drawpixel,
    linear32_readpixel,
    linear32_drawhorzline,
    linear32_drawvertline,
    gen_fillrect,
    nullptr,
    frameblit_xxxa8888,
    nullptr,
    nullptr,
    nullptr,
    convblit_copy_mask_mono_word_msb_bgra,
    convblit_blend_mask_alpha_byte_bgra,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

// No device is ever rotated: all four orientations share the one table.
const ZQSUBDRIVER *const fblinear32bgra[4] = {&fblinear32bgra_none, &fblinear32bgra_none, &fblinear32bgra_none,
                                              &fblinear32bgra_none};
