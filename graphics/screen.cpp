// The screen device: its template and its open, close, update and screen
// information procedures.
#include "graphics/screen.h"

#include "graphics/clipping.h"
#include "graphics/font_types.h"
#include "graphics/genmem.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Programs that draw no text (tools, the engine's own tests) link no font
// engine; their screens then carry no built-in fonts.
extern ZQFONTREC gen_fonts[ZQ_BUILTIN_FONT_COUNT] __attribute__((weak));

namespace {

// Screens wider or taller than this cannot be clipped: the clip cache marks
// its open sides with the 16-bit extremes.
constexpr int32_t kMaxScreenSide = 32767;

// Frames are mapped pages of their own, not heap blocks: they come zeroed and
// page-aligned (so rows start on a cache line), a page costs nothing until it
// is drawn into, and a closed frame goes back to the system at once instead of
// staying in the heap. A window is resized several times before it is first
// shown; each of those frames is opened and closed without being touched.
void *mapFrame(size_t size)
{
    void *frame = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return frame == MAP_FAILED ? nullptr : frame;
}

constexpr ZQDEVICE makeTemplate()
{
    ZQDEVICE d{};
    d.xres = 800;
    d.yres = 600;
    d.fb_width = 800;
    d.fb_height = 600;
    d.fonts = gen_fonts;
    d.Open = fb_open;
    d.Close = fb_close;
    d.GetScreenInfo = gen_getscreeninfo;
    d.Update = fb_update;
    return d;
}

}  // namespace

// Constant-initialised, so that a screen opened during another file's static
// initialisation still finds the template filled.
constexpr ZQDEVICE kTemplate = makeTemplate();
ZQDEVICE scrdev = kTemplate;

ZQDEVICE *fb_open(ZQDEVICE *templ)
{
    if (!templ)
        return nullptr;
    if (templ->fb_width < 1 || templ->fb_height < 1 || templ->fb_width > kMaxScreenSide ||
        templ->fb_height > kMaxScreenSide)
        return nullptr;
    auto *psd = static_cast<ZQDEVICE *>(std::malloc(sizeof(ZQDEVICE)));
    if (!psd)
        return nullptr;
    std::memcpy(psd, templ, sizeof(ZQDEVICE));
    psd->screen = nullptr;
    psd->addr = nullptr;
    // The device is never rotated: its visible size is its frame size.
    psd->xres = templ->fb_width;
    psd->yres = templ->fb_height;
    psd->planes = 1;
    psd->bpp = 32;
    psd->pixel_type = ZQPF_TRUECOLOR8888;
    psd->data_format = set_data_format(psd);
    psd->ncolors = 0x1000000;
    psd->flags = PSF_ONSCREEN;
    psd->portrait = ZQPORTRAIT_NONE;
    psd->palette_size = 0;
    psd->palette = nullptr;

    int32_t size = 0;
    int32_t pitch = 0;
    const ZQSUBDRIVER *table = nullptr;
    void *frame = nullptr;
    if (!GdCalcMemGCAlloc(psd, psd->fb_width, psd->fb_height, 0, 0, &size, &pitch) ||
        !(table = select_fb_subdriver(psd)) || !(frame = mapFrame(static_cast<size_t>(size))) ||
        !(psd->screen = GdAllocScreenState())) {
        if (frame)
            munmap(frame, static_cast<size_t>(size));
        std::free(psd);
        return nullptr;
    }
    psd->pitch = pitch;
    psd->size = size;
    set_subdriver(psd, table);
    psd->addr = static_cast<uint8_t *>(frame);
    psd->flags |= PSF_OWNSFRAME | PSF_ZEROFRAME;
    return psd;
}

void fb_close(ZQDEVICE *psd)
{
    // The template is not a heap record: closing it would free static memory.
    if (!psd || psd == &scrdev)
        return;
    if ((psd->flags & PSF_OWNSFRAME) && psd->addr)
        munmap(psd->addr, static_cast<size_t>(psd->size));
    psd->addr = nullptr;
    GdFreeScreenState(psd->screen);
    psd->screen = nullptr;
    std::free(psd);
}

void fb_update(ZQDEVICE *psd, int32_t x, int32_t y, int32_t width, int32_t height)
{
    ZQREGION *rgn = GdUpdateRegion(psd);
    if (!rgn)
        return;
    if (width == 0)
        width = psd->fb_width;
    if (height == 0)
        height = psd->fb_height;
    if (width < 0 || height < 0)
        return;
    // Held to the frame: the view copies the bounding box of this region
    // out of frame memory.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + width, psd->fb_width);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + height, psd->fb_height);
    if (left >= right || top >= bottom)
        return;
    const ZQRECT rect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                      static_cast<int32_t>(bottom)};
    GdUnionRectWithRegion(&rect, rgn);
}

ZQREGION *GdUpdateRegion(ZQDEVICE *psd)
{
    return psd && psd->screen ? psd->screen->updateregion : nullptr;
}

void gen_getscreeninfo(ZQDEVICE *psd, ZQDEVINFO *info)
{
    std::memset(info, 0, sizeof *info);
    info->height = psd->yres;
    info->width = psd->xres;
    info->planes = psd->planes;
    info->bpp = psd->bpp;
    info->data_format = psd->data_format;
    info->ncolors = psd->ncolors;
    info->font_count = ZQ_BUILTIN_FONT_COUNT;
    info->portrait = psd->portrait;
    info->is_framebuffer = 1;
    info->pixel_type = psd->pixel_type;
    if (psd->data_format == ZQIF_BGRA8888) {
        info->red_mask = 0x00FF0000u;
        info->green_mask = 0x0000FF00u;
        info->blue_mask = 0x000000FFu;
        info->alpha_mask = 0xFF000000u;
    }
    if (psd->yres > 480) {
        info->x_dots_per_cm = 33;
        info->y_dots_per_cm = 33;
    } else if (psd->yres > 350) {
        info->x_dots_per_cm = 27;
        info->y_dots_per_cm = 27;
    } else if (psd->yres > 240) {
        info->x_dots_per_cm = 27;
        info->y_dots_per_cm = 19;
    } else {
        info->x_dots_per_cm = 14;
        info->y_dots_per_cm = 5;
    }
}
