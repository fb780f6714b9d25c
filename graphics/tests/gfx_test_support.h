// Shared helpers of the engine tests: screens opened at a given size, a
// recorder of Update reports, and pixel access.
#pragma once

#include "graphics/clipping.h"
#include "graphics/device.h"
#include "graphics/devopen.h"
#include "graphics/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Closes the screen when its owner goes. A unique_ptr skips its deleter on null, so a failed open
// leaves nothing to close.
struct ScreenCloser {
    void operator()(ZQDEVICE *psd) const { GdCloseScreen(psd); }
};
using ScreenPtr = std::unique_ptr<ZQDEVICE, ScreenCloser>;

inline ScreenPtr openScreen(int32_t width, int32_t height)
{
    // The opener takes no size, so the shared scrdev must hold size and pixel type before the
    // call.
    scrdev.xres = scrdev.fb_width = width;
    scrdev.yres = scrdev.fb_height = height;
    scrdev.pixel_type = ZQPF_TRUECOLOR8888;
    return ScreenPtr(GdOpenScreen());
}

inline uint32_t pixelAt(const ZQDEVICE *psd, int32_t x, int32_t y)
{
    uint32_t value;
    // The pitch counts bytes and a pixel is 4 of them. Nothing checks x and y, so they must lie on
    // the screen.
    std::memcpy(&value, psd->addr + static_cast<size_t>(y) * psd->pitch + 4 * static_cast<size_t>(x), 4);
    return value;
}

inline void setPixel(ZQDEVICE *psd, int32_t x, int32_t y, uint32_t value)
{
    std::memcpy(psd->addr + static_cast<size_t>(y) * psd->pitch + 4 * static_cast<size_t>(x), &value, 4);
}

inline std::vector<uint32_t> frameOf(const ZQDEVICE *psd)
{
    // Rows are packed without the pitch's padding, so pixel (x, y) is at y * xres + x.
    std::vector<uint32_t> pixels(static_cast<size_t>(psd->xres) * psd->yres);
    for (int32_t y = 0; y < psd->yres; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * psd->xres], psd->addr + static_cast<size_t>(y) * psd->pitch,
                    4 * static_cast<size_t>(psd->xres));
    return pixels;
}

struct UpdateReport {
    int32_t x, y, w, h;
    bool operator==(const UpdateReport &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// One list serves all recorders, because the Update callback is a plain function with nowhere to
// carry an object.
inline std::vector<UpdateReport> &recordedUpdates()
{
    static std::vector<UpdateReport> reports;
    return reports;
}

inline void recordUpdate(ZQDEVICE *, int32_t x, int32_t y, int32_t w, int32_t h)
{
    recordedUpdates().push_back({x, y, w, h});
}

// Replaces a screen's Update by the recorder while it lives.
class UpdateRecorder {
public:
    // Declare it after the screen, so that it goes first and can still put the saved Update back.
    explicit UpdateRecorder(ZQDEVICE *psd) : psd_(psd), saved_(psd->Update)
    {
        recordedUpdates().clear();
        psd_->Update = recordUpdate;
    }
    ~UpdateRecorder() { psd_->Update = saved_; }
    const std::vector<UpdateReport> &reports() const { return recordedUpdates(); }

private:
    ZQDEVICE *psd_;
    ZQUpdateProc saved_;
};

// The same seed gives the same picture, which lets a test restore a background exactly.
inline void fillFrame(ZQDEVICE *psd, uint32_t seed)
{
    uint32_t state = seed * 2654435761u + 1;
    for (int32_t y = 0; y < psd->yres; ++y)
        for (int32_t x = 0; x < psd->xres; ++x) {
            state = state * 1664525u + 1013904223u;
            setPixel(psd, x, y, state);
        }
}

}  // namespace
