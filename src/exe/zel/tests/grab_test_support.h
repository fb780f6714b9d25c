// Reading a window grab: what is background and what is ink.
#pragma once

#include <QImage>

#include <algorithm>
#include <map>
#include <vector>

namespace grabtest {

// How many pixels of each colour the picture's area from (left, top) up to,
// not including, (right, bottom) has.
inline std::map<QRgb, int> colourCounts(const QImage &image, int left, int top, int right, int bottom)
{
    std::map<QRgb, int> counts;
    for (int y = top; y < bottom && y < image.height(); ++y)
        for (int x = left; x < right && x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    return counts;
}

// The colour most of the counted pixels have.
inline QRgb mostCommon(const std::map<QRgb, int> &counts)
{
    QRgb background = 0;
    int most = -1;
    for (const auto &c : counts)
        if (c.second > most) {
            most = c.second;
            background = c.first;
        }
    return background;
}

// The colour most pixels of the picture's top left width x height have: the
// background, when the ink is thin text and lines.
inline QRgb backgroundOf(const QImage &image, int width, int height)
{
    return mostCommon(colourCounts(image, 0, 0, width, height));
}

// A run of consecutive pixel rows that hold ink (a pixel other than the
// background) and how far the ink reaches across.
struct Band {
    int top, bottom, left, right;
};

// The bands of ink in the picture's top left width x height, top to bottom,
// against that area's background.
inline std::vector<Band> bandsOf(const QImage &image, int width, int height)
{
    const QRgb background = backgroundOf(image, width, height);
    std::vector<Band> bands;
    for (int y = 0; y < height; ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < width; ++x)
            if (image.pixel(x, y) != background) {
                if (left < 0)
                    left = x;
                right = x;
            }
        if (left < 0)
            continue;
        if (bands.empty() || bands.back().bottom != y - 1) {
            bands.push_back({y, y, left, right});
        } else {
            bands.back().bottom = y;
            bands.back().left = std::min(bands.back().left, left);
            bands.back().right = std::max(bands.back().right, right);
        }
    }
    return bands;
}

}  // namespace grabtest
