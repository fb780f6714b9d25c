/*
 * Reduces each packed colour to a weighted sum of its linearised channels, then divides the
 * lighter by the darker, so the order of the arguments does not matter.
 */
#include "support/colour_contrast.h"

#include <cmath>

namespace {

// The relative luminance of an sRGB colour.
double luminance(uint32_t colour)
{
    auto channel = [](uint32_t value) {
        const double c = static_cast<double>(value & 0xFF) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // Red is the low byte; channel masks off the higher bytes.
    return 0.2126 * channel(colour) + 0.7152 * channel(colour >> 8) + 0.0722 * channel(colour >> 16);
}

}  // namespace

double colourContrast(uint32_t a, uint32_t b)
{
    const double la = luminance(a), lb = luminance(b);
    return la > lb ? (la + 0.05) / (lb + 0.05) : (lb + 0.05) / (la + 0.05);
}
