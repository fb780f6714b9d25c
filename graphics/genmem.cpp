// Frame layout, subdriver choice and the generic fill shared by every table.
#include "graphics/genmem.h"

#include "graphics/fblin32.h"

#include <cstdint>
#include <limits>

void gen_fillrect(ZQDEVICE *psd, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t pixel)
{
    if (x2 < x1 || y2 < y1)
        return;  // an empty fill changes nothing and must not enter the update region
    // One report for the whole rectangle instead of one per row.
    ZQUpdateProc update = psd->Update;
    psd->Update = nullptr;
    for (int32_t row = y1; row <= y2; ++row)
        psd->DrawHorzLine(psd, x1, x2, row, pixel);
    if (update) {
        update(psd, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
        psd->Update = update;
    }
}

int32_t set_data_format(ZQDEVICE *psd)
{
    return psd->pixel_type == ZQPF_TRUECOLOR8888 ? ZQIF_BGRA8888 : 0;
}

int GdCalcMemGCAlloc(ZQDEVICE *psd, int32_t width, int32_t height, int32_t planes, int32_t bpp, int32_t *size,
                     int32_t *pitch)
{
    if (planes == 0)
        planes = psd->planes;
    if (bpp == 0)
        bpp = psd->bpp;
    if (psd->portrait != ZQPORTRAIT_NONE) {
        int32_t swap = width;
        width = height;
        height = swap;
    }
    if (width < 0 || height < 0 || planes <= 0 || bpp <= 0)
        return 0;
    // Row bytes rounded up to a multiple of 4; the whole frame must fit the
    // 32-bit size field, or the frame would be smaller than its rows.
    int64_t rowBytes = (static_cast<int64_t>(width) * bpp * planes + 7) / 8;
    rowBytes = (rowBytes + 3) & ~int64_t{3};
    const int64_t total = rowBytes * height;
    if (rowBytes > std::numeric_limits<int32_t>::max() || total > std::numeric_limits<int32_t>::max())
        return 0;
    *pitch = static_cast<int32_t>(rowBytes);
    *size = static_cast<int32_t>(total);
    return 1;
}

const ZQSUBDRIVER *select_fb_subdriver(ZQDEVICE *psd)
{
    if (psd->planes != 1 || psd->bpp != 32 || psd->data_format != ZQIF_BGRA8888)
        return nullptr;
    psd->subdriver = fblinear32bgra[0];
    psd->subdriver_left = fblinear32bgra[1];
    psd->subdriver_right = fblinear32bgra[2];
    psd->subdriver_down = fblinear32bgra[3];
    return psd->subdriver;
}

void set_subdriver(ZQDEVICE *psd, const ZQSUBDRIVER *table)
{
    psd->DrawPixel = table->DrawPixel;
    psd->ReadPixel = table->ReadPixel;
    psd->DrawHorzLine = table->DrawHorzLine;
    psd->DrawVertLine = table->DrawVertLine;
    psd->FillRect = table->FillRect;
    psd->BlitFallBack = table->BlitFallBack;
    psd->FrameBlit = table->FrameBlit;
    psd->FrameStretchBlit = table->FrameStretchBlit;
    psd->BlitCopyMaskMonoByteMSB = table->BlitCopyMaskMonoByteMSB;
    psd->BlitCopyMaskMonoByteLSB = table->BlitCopyMaskMonoByteLSB;
    psd->BlitCopyMaskMonoWordMSB = table->BlitCopyMaskMonoWordMSB;
    psd->BlitBlendMaskAlphaByte = table->BlitBlendMaskAlphaByte;
    psd->BlitCopyRGBA8888 = table->BlitCopyRGBA8888;
    psd->BlitSrcOverRGBA8888 = table->BlitSrcOverRGBA8888;
    psd->BlitCopyRGB888 = table->BlitCopyRGB888;
    psd->BlitStretchRGBA8888 = table->BlitStretchRGBA8888;
}
