// Opening and closing screens, colours, and the screen query with its pointer
// and keyboard answers (the engine has neither: the views get input from Qt).
#include "graphics/devopen.h"

#include "graphics/clipping.h"
#include "graphics/screen.h"

#include <cstring>

uint32_t GdFindColor(ZQDEVICE *psd, uint32_t colour)
{
    // Red and blue change places; green and alpha stay.
    return (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
}

ZQDEVICE *GdOpenScreen()
{
    if (!scrdev.Open)
        return nullptr;
    ZQDEVICE *psd = scrdev.Open(&scrdev);
    if (!psd)
        return nullptr;
    ZQREGION *full = GdAllocRectRegion(0, 0, psd->xres, psd->yres);
    if (!full) {
        psd->Close(psd);
        return nullptr;
    }
    GdResetDrawingState(psd);
    GdSetClipRegion(psd, full);
    // A frame of fresh zero pages already holds the clear colour: writing it
    // again would only fault every page in before anything is drawn.
    if (psd->flags & PSF_ZEROFRAME) {
        psd->flags &= ~PSF_ZEROFRAME;
        if (psd->Update)
            psd->Update(psd, 0, 0, psd->xres, psd->yres);
    } else {
        psd->FillRect(psd, 0, 0, psd->xres - 1, psd->yres - 1, 0);
    }
    return psd;
}

void GdCloseScreen(ZQDEVICE *psd)
{
    if (psd && psd->Close)
        psd->Close(psd);
}

int GdGetButtonInfo(int32_t *buttons)
{
    if (buttons)
        *buttons = 0;
    return 0;
}

void GdGetModifierInfo(int32_t *modifiers, int32_t *current)
{
    if (modifiers)
        *modifiers = 0;
    if (current)
        *current = 0;
}

int GdGetCursorPos(int32_t *x, int32_t *y)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    return 0;  // no pointer cursor is ever shown
}

void GdGetScreenInfo(ZQDEVICE *psd, ZQDEVINFO *info)
{
    if (!psd || !info)
        return;
    if (psd->GetScreenInfo)
        psd->GetScreenInfo(psd, info);
    else
        std::memset(info, 0, sizeof *info);
    GdGetButtonInfo(&info->buttons);
    GdGetModifierInfo(&info->modifiers, nullptr);
    GdGetCursorPos(&info->cursor_x, &info->cursor_y);
}
