#include "src/lib/pgl/cell_highlight.h"

#include <algorithm>
#include <cstdlib>

#include "support/colour_contrast.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

uint32_t opaque(uint32_t pixel)
{
    return (pixel >> 24) ? (pixel | kOpaque) : kOpaque;
}

int red(uint32_t p)
{
    return static_cast<int>((p >> 16) & 0xFF);
}
int green(uint32_t p)
{
    return static_cast<int>((p >> 8) & 0xFF);
}
int blue(uint32_t p)
{
    return static_cast<int>(p & 0xFF);
}

// 0x00BBGGRR, as the colour rules take it.
uint32_t bgrOf(uint32_t pixel)
{
    return static_cast<uint32_t>(red(pixel)) | static_cast<uint32_t>(green(pixel)) << 8 |
        static_cast<uint32_t>(blue(pixel)) << 16;
}

// How far apart two colours are in their most different component: how far
// a smoothed glyph edge lies between ground and ink.
int componentDistance(uint32_t a, uint32_t b)
{
    return std::max({std::abs(red(a) - red(b)), std::abs(green(a) - green(b)), std::abs(blue(a) - blue(b))});
}

}  // namespace

uint32_t pglCellGround(const PglPixels &cell)
{
    // A cell has a handful of colours (ground, ink, the smoothed edges
    // between): a short list counts them without allocating.
    constexpr int kKept = 64;
    uint32_t colours[kKept];
    int counts[kKept];
    int kept = 0, best = 0;
    uint32_t most = 0xFFFFFFFFu;
    for (int y = 0; y < cell.height; ++y) {
        const uint32_t *line = cell.pixels + static_cast<long>(y) * cell.stride;
        for (int x = 0; x < cell.width; ++x) {
            const uint32_t p = opaque(line[x]);
            int i = 0;
            while (i < kept && colours[i] != p)
                ++i;
            if (i == kept) {
                // Past the list's bound only edge shades are left out: the
                // ground is among the first colours met in any cell.
                if (kept == kKept)
                    continue;
                colours[kept] = p;
                counts[kept++] = 0;
            }
            if (++counts[i] > best) {
                best = counts[i];
                most = p;
            }
        }
    }
    return most;
}

uint32_t pglStandingOut(uint32_t wanted, uint32_t ground)
{
    const uint32_t g = bgrOf(ground);
    if (colourContrast(bgrOf(wanted), g) >= kLegibleContrast)
        return wanted | kOpaque;
    return colourContrast(0x000000u, g) >= colourContrast(0xFFFFFFu, g) ? 0xFF000000u : 0xFFFFFFFFu;
}

uint32_t pglSelectionColour(uint32_t ground)
{
    return pglStandingOut(opaque(ground) ^ 0x00FFFFFFu, ground);
}

void pglDrawOverCell(const PglPixels &from, const PglPixels &to, uint32_t ground, uint32_t colour)
{
    ground = opaque(ground);
    int inkDistance = 0;
    for (int y = 0; y < from.height; ++y) {
        const uint32_t *line = from.pixels + static_cast<long>(y) * from.stride;
        for (int x = 0; x < from.width; ++x)
            inkDistance = std::max(inkDistance, componentDistance(opaque(line[x]), ground));
    }
    auto mix = [](int a, int b, int part, int whole) { return a + (b - a) * part / whole; };
    const int whole = inkDistance ? inkDistance : 1;
    for (int y = 0; y < from.height; ++y) {
        const uint32_t *source = from.pixels + static_cast<long>(y) * from.stride;
        uint32_t *target = to.pixels + static_cast<long>(y) * to.stride;
        for (int x = 0; x < from.width; ++x) {
            const int part = inkDistance ? componentDistance(opaque(source[x]), ground) : 0;
            target[x] = kOpaque | static_cast<uint32_t>(mix(red(colour), red(ground), part, whole)) << 16 |
                static_cast<uint32_t>(mix(green(colour), green(ground), part, whole)) << 8 |
                static_cast<uint32_t>(mix(blue(colour), blue(ground), part, whole));
        }
    }
}
