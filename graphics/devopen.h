// Opening and closing screens, the screen query and its pointer and keyboard
// answers.
#pragma once

#include "graphics/device.h"

#include <cstdint>

// Opens a screen from the template `scrdev` (graphics/screen.h): frame cleared
// to 0, clip region the whole screen, drawing state reset, update region the
// whole screen. None when the size is unusable or memory runs out.
ZQDEVICE *GdOpenScreen();
void GdCloseScreen(ZQDEVICE *psd);
void GdGetScreenInfo(ZQDEVICE *psd, ZQDEVINFO *info);
int GdGetButtonInfo(int32_t *buttons);
void GdGetModifierInfo(int32_t *modifiers, int32_t *current);
int GdGetCursorPos(int32_t *x, int32_t *y);
