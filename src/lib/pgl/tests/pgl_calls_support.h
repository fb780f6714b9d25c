// A session window for the PGL call tests (and the terminal's drawing tests):
// a frame buffer, a view that takes repaint requests, and the window handle
// the calls draw through. Headless: no application object, no widget.
#pragma once

#include <QImage>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "graphics/regions.h"
#include "graphics/screen.h"
#include "src/lib/pgl/pgl.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/pgl/pgl_view.h"

namespace {

class QuietView : public PglView {
public:
    void blit(int, int, QImage *, int, int, int, int) override {}
    float scaleFactor() override { return 1.0f; }
    void downscaleRect(ZQRECT *) override {}
    void repaintArea(const ZQRECT *) override {}
};

struct PglWindow {
    pgl_s *pgl = nullptr;
    pgltagHWND *hwnd = nullptr;
    std::unique_ptr<QuietView> view;

    PglWindow(int width, int height, int size_calc = 1)
    {
        pgl = wininit(nullptr);
        view = std::make_unique<QuietView>();
        view->context = pgl;
        pgl->view = view.get();
        hwnd = static_cast<pgltagHWND *>(std::calloc(1, sizeof(pgltagHWND)));
        hwnd->dc_pgl = pgl;
        hwnd->wnd_pgl = pgl;
        pgl->hwnd = hwnd;
        winsetsize(pgl, width, height);
        font_setFontSizeCalc(pgl, size_calc);
    }
    ~PglWindow()
    {
        if (pgl_application.current_te == hwnd)
            pgl_application.current_te = nullptr;
        view->context = nullptr;
        winfreepgl(pgl);
    }
    PglWindow(const PglWindow &) = delete;
    PglWindow &operator=(const PglWindow &) = delete;

    uint32_t pixel(int x, int y) const
    {
        uint32_t p;
        std::memcpy(&p, pgl->screen->addr + y * pgl->screen->pitch + 4 * x, 4);
        return p;
    }
    void fillAll(uint32_t argb)
    {
        for (int y = 0; y < pgl->screen->yres; ++y)
            for (int x = 0; x < pgl->screen->xres; ++x)
                std::memcpy(pgl->screen->addr + y * pgl->screen->pitch + 4 * x, &argb, 4);
    }
    ZQREGION *region() const { return GdUpdateRegion(pgl->screen); }
    void clearRegion() { GdSetRectRegion(region(), 0, 0, 0, 0); }
    // Pixels that differ from `background`, as their bounding box; all zero
    // when none differ.
    ZQRECT changedBox(uint32_t background) const
    {
        ZQRECT box{0, 0, 0, 0};
        bool any = false;
        for (int y = 0; y < pgl->screen->yres; ++y)
            for (int x = 0; x < pgl->screen->xres; ++x) {
                if (pixel(x, y) == background)
                    continue;
                if (!any)
                    box = ZQRECT{x, y, x + 1, y + 1};
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
                any = true;
            }
        return box;
    }
};

// Engine pixels are 0xAARRGGBB in memory order B, G, R, A; PGL colours are
// 0x00BBGGRR. This gives the pixel a PGL colour fills with.
inline uint32_t pixelOf(uint32_t pgl_color)
{
    return 0xFF000000u | ((pgl_color & 0xFF) << 16) | (pgl_color & 0xFF00) | ((pgl_color >> 16) & 0xFF);
}

inline LOGFONT fontRequest(const char *face, int height, int width, int weight = 400, int char_set = 0)
{
    LOGFONT request{};
    request.lfHeight = height;
    request.lfWidth = width;
    request.lfWeight = weight;
    request.lfCharSet = static_cast<uint8_t>(char_set);
    std::strncpy(request.lfFaceName, face, sizeof request.lfFaceName - 1);
    return request;
}

// Rectangles compared as text, so a failure shows both.
inline std::string text(const ZQRECT &r)
{
    return "left " + std::to_string(r.left) + " top " + std::to_string(r.top) + " right " + std::to_string(r.right) +
        " bottom " + std::to_string(r.bottom);
}
inline std::string text(const pgltagRECT &r)
{
    return "top " + std::to_string(r.top) + " left " + std::to_string(r.left) + " bottom " + std::to_string(r.bottom) +
        " right " + std::to_string(r.right);
}

}  // namespace
