// The drawing state, per screen and process-wide, its setters, and the cursor
// hooks.
#include "graphics/clipping.h"
#include "graphics/device.h"

// Keeps the colours and background flag used for drawing, once process-wide in these globals and
// once per screen in its draw record. A colour setter given a device with a screen changes only
// that screen's copy; otherwise it changes the globals. GdDrawingState chooses the copy to read,
// and GdFillBlitColors hands it to a blit. Mode and fill mode are process-wide only.
int32_t gr_mode = ZQMODE_COPY;
int32_t gr_fillmode = ZQFILL_SOLID;
int32_t gr_usebg = 1;
uint32_t gr_foreground = 0xFFFFFFFFu;
uint32_t gr_foreground_rgb = 0xFFFFFFFFu;
uint32_t gr_background = 0xFF000000u;
uint32_t gr_background_rgb = 0xFF000000u;

int32_t GdSetMode(int32_t mode)
{
    int32_t previous = gr_mode;
    gr_mode = mode;
    return previous;
}

int32_t GdSetFillMode(int32_t mode)
{
    int32_t previous = gr_fillmode;
    gr_fillmode = mode;
    return previous;
}

int32_t GdSetUseBackground(int32_t flag)
{
    int32_t previous = gr_usebg;
    gr_usebg = flag;
    return previous;
}

// Returns the previous pixel, not the previous colour: after setting 0xFF0000FF the next call
// returns 0xFFFF0000.
uint32_t GdSetForegroundColor(ZQDEVICE *psd, uint32_t colour)
{
    uint32_t *rgb = &gr_foreground_rgb, *pixel = &gr_foreground;
    if (psd && psd->screen) {
        rgb = &psd->screen->draw.foreground_rgb;
        pixel = &psd->screen->draw.foreground;
    }
    uint32_t previous = *pixel;
    *rgb = colour;
    *pixel = GdFindColor(psd, colour);
    return previous;
}

uint32_t GdSetBackgroundColor(ZQDEVICE *psd, uint32_t colour)
{
    uint32_t *rgb = &gr_background_rgb, *pixel = &gr_background;
    if (psd && psd->screen) {
        rgb = &psd->screen->draw.background_rgb;
        pixel = &psd->screen->draw.background;
    }
    uint32_t previous = *pixel;
    *rgb = colour;
    *pixel = GdFindColor(psd, colour);
    return previous;
}

int32_t GdSetScreenUseBackground(ZQDEVICE *psd, int32_t flag)
{
    if (!psd || !psd->screen)
        return GdSetUseBackground(flag);
    int32_t previous = GdDrawingState(psd).usebg;
    psd->screen->draw.usebg = flag ? 1 : 0;
    return previous;
}

ZQDRAWSTATE GdDrawingState(const ZQDEVICE *psd)
{
    if (psd && psd->screen) {
        ZQDRAWSTATE state = psd->screen->draw;
        // A negative flag follows the process-wide one, so later GdSetUseBackground calls still
        // reach this screen.
        if (state.usebg < 0)
            state.usebg = gr_usebg;
        return state;
    }
    return ZQDRAWSTATE{gr_usebg, gr_foreground, gr_foreground_rgb, gr_background, gr_background_rgb};
}

void GdFillBlitColors(const ZQDEVICE *psd, ZQBLITREC *gc)
{
    ZQDRAWSTATE state = GdDrawingState(psd);
    // The blend and mono blits swap red and blue themselves, so these two must be the unswapped
    // colours.
    gc->fg_color = state.foreground_rgb;
    gc->bg_color = state.background_rgb;
    gc->fg_pixel = state.foreground;
    gc->bg_pixel = state.background;
    gc->use_bg = state.usebg;
}

void GdResetDrawingState(ZQDEVICE *psd)
{
    // The globals are reset even when a screen is given, which also affects other screens whose
    // flag is negative.
    GdSetMode(ZQMODE_COPY);
    GdSetFillMode(ZQFILL_SOLID);
    GdSetForegroundColor(nullptr, 0xFFFFFFFFu);
    GdSetBackgroundColor(nullptr, 0xFF000000u);
    GdSetUseBackground(1);
    if (psd && psd->screen) {
        GdSetForegroundColor(psd, 0xFFFFFFFFu);
        GdSetBackgroundColor(psd, 0xFF000000u);
        // Stored directly, because GdSetScreenUseBackground would turn -1 into 1.
        psd->screen->draw.usebg = -1;
    }
}

void GdCheckCursor(ZQDEVICE *, int32_t, int32_t, int32_t, int32_t) {}

// Does nothing; gen_drawtext calls it after its last glyph.
void GdFixCursor(ZQDEVICE *) {}
