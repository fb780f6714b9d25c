// What the window layer asks of the widget that shows a window: copy part of
// the frame image onto itself, the device pixel ratio it shows at, and to be
// painted again. The Qt view `TavFrame` is one; a headless window has none,
// and tests put a recorder here.
#pragma once

#include "graphics/device.h"

struct pgl_s;
class QImage;

class PglView {
public:
    virtual ~PglView() = default;
    virtual void blit(int x, int y, QImage *image, int sx, int sy, int sw, int sh) = 0;
    virtual float scaleFactor() = 0;
    // Frame-buffer pixels to widget coordinates, rounded outward.
    virtual void downscaleRect(ZQRECT *rect) = 0;
    // Asks for a widget rectangle (right and bottom exclusive) to be painted
    // again; null asks for the whole view.
    virtual void repaintArea(const ZQRECT *widget_rect) = 0;
    // The session's settings are all in; called once, just before its main
    // window is shown (a further tab's window is on screen already).
    virtual void settled() {}

    pgl_s *context = nullptr;
};

// A widget length in device pixels, rounded as Qt sizes a widget's backing
// store and grab at that ratio: at a fractional ratio a frame cut short by
// truncation would leave the view's last column or row never painted.
int tavDeviceLength(int length, double scale);
