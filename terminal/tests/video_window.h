// A terminal drawing into a real frame buffer: the window layer's frame and
// view without a screen, the terminal made the way the session core makes it,
// and its pixels read back for comparison.
#pragma once

#include <QImage>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/lib/pgl/tests/pgl_calls_support.h"
#include "terminal/te.h"
#include "terminal/tests/te_rows.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

constexpr int kCellW = 8;
constexpr int kCellH = 16;

struct VideoTerminal {
    std::unique_ptr<PglWindow> window;
    te_s *te = nullptr;
    std::string replies;  // what this terminal sent to its host

    static void recordReply(te_s *te, const unsigned char *bytes, int count)
    {
        // The callback is static, so the object comes back through host.context. The explicit
        // count keeps zero bytes in the reply.
        static_cast<VideoTerminal *>(te->host.context)
            ->replies.append(reinterpret_cast<const char *>(bytes), static_cast<size_t>(count));
    }
    static const std::string &repliesOf(te_s *te) { return static_cast<VideoTerminal *>(te->host.context)->replies; }

    VideoTerminal(int rows, int cols, int emulation = EM_TTY)
    {
        // The environment is process-wide; the destructor removes the variable again, even when
        // TECreate failed.
        setenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR, 1);
        int width = cols * kCellW, height = rows * kCellH;
        window = std::make_unique<PglWindow>(width, height);
        te_host host{};
        host.context = this;
        host.send = recordReply;
        te = TECreate(&host, window->hwnd);
        if (!te)
            return;
        te->capab = 0x2;
        TESetEmulation(te, emulation);
        vsetsize(te, rows, cols, 1);
        // Height in the upper 16 bits, width in the lower: 24 rows by 80 columns make 384 by 640
        // pixels, stored as 0x01800280.
        te->winsize = (height << 16) | width;
        te->fitfont = 1;
        vidcalc(te, 0);
        vclear(te);
        ttflush(te);
    }
    ~VideoTerminal()
    {
        // This body runs before the members are destroyed, so the window still exists during
        // TEDestroy.
        if (te)
            TEDestroy(te);
        unsetenv("ZEL_RESOURCE_DIR");
    }
    // host.context holds this object's address and te is owned here: a copy would leave replies
    // going to the first object and destroy te twice.
    VideoTerminal(const VideoTerminal &) = delete;
    VideoTerminal &operator=(const VideoTerminal &) = delete;

    void feed(const std::string &bytes)
    {
        // Unsigned, so that 0x9b reaches TEemout as 155 and not as a negative number.
        for (unsigned char b : bytes)
            TEemout(te, b);
        ttflush(te);
    }

    std::vector<uint32_t> pixels() const
    {
        const auto *screen = window->pgl->screen;
        std::vector<uint32_t> out;
        out.reserve(static_cast<size_t>(screen->xres) * screen->yres);
        // Row by row, so pixel (x, y) lands at y * xres + x, the order frameDifference relies on.
        for (int y = 0; y < screen->yres; ++y)
            for (int x = 0; x < screen->xres; ++x)
                out.push_back(window->pixel(x, y));
        return out;
    }

    QImage image() const
    {
        const auto *screen = window->pgl->screen;
        QImage img(screen->xres, screen->yres, QImage::Format_ARGB32);
        for (int y = 0; y < screen->yres; ++y)
            for (int x = 0; x < screen->xres; ++x)
                img.setPixel(x, y, window->pixel(x, y));
        return img;
    }

    std::string row(int r) const { return tetest::rowText(te, r); }
};

// Pixels that differ between two frames, as "x,y" of the first and a count.
inline std::string frameDifference(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, int width)
{
    if (a.size() != b.size())
        return "frame sizes differ";
    size_t count = 0, first = 0;
    // count++ is evaluated only where pixels differ and yields the old count, so first is set just
    // once.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && count++ == 0)
            first = i;
    if (!count)
        return "";
    // width must be the row length of both frames: with 640, index 1285 gives "5,2", as 1285 % 640
    // = 5 and 1285 / 640 = 2.
    return std::to_string(count) + " pixels differ, first at " + std::to_string(first % width) + "," +
        std::to_string(first / width);
}

}  // namespace
