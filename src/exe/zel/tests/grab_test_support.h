// Reading a window grab: what is background and what is ink.
#pragma once

#include <QImage>

#include <map>

namespace grabtest {

// The colour most pixels of the picture's top left width x height have: the
// background, when the ink is thin text and lines.
inline QRgb backgroundOf(const QImage &image, int width, int height)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < height && y < image.height(); ++y)
        for (int x = 0; x < width && x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (const auto &c : counts)
        if (c.second > most) {
            most = c.second;
            background = c.first;
        }
    return background;
}

}  // namespace grabtest
