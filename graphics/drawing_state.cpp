// The process-wide drawing state and its setters, and the cursor hooks.
#include "graphics/device.h"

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

uint32_t GdSetForegroundColor(ZQDEVICE *psd, uint32_t colour)
{
    uint32_t previous = gr_foreground;
    gr_foreground_rgb = colour;
    gr_foreground = GdFindColor(psd, colour);
    return previous;
}

uint32_t GdSetBackgroundColor(ZQDEVICE *psd, uint32_t colour)
{
    uint32_t previous = gr_background;
    gr_background_rgb = colour;
    gr_background = GdFindColor(psd, colour);
    return previous;
}

void GdResetDrawingState(ZQDEVICE *psd)
{
    GdSetMode(ZQMODE_COPY);
    GdSetFillMode(ZQFILL_SOLID);
    GdSetForegroundColor(psd, 0xFFFFFFFFu);
    GdSetBackgroundColor(psd, 0xFF000000u);
    GdSetUseBackground(1);
}

void GdCheckCursor(ZQDEVICE *, int32_t, int32_t, int32_t, int32_t) {}

void GdFixCursor(ZQDEVICE *) {}
