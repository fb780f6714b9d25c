// The colours a picture of the screen shows, and where: for tests that look
// at what the user would see.
#pragma once

#include <QImage>

#include <map>

namespace sessiontest {

// Where a colour stands in an image.
struct ColourPlace {
    int count = 0;
    int top = -1, bottom = -1;
};

// The colours of a picture's opaque pixels: the frame buffer is larger than
// the screen, and what the screen never covered stays transparent.
inline std::map<QRgb, ColourPlace> coloursOf(const QImage &image)
{
    std::map<QRgb, ColourPlace> places;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) != 255)
                continue;
            ColourPlace &place = places[pixel];
            if (place.count++ == 0)
                place.top = y;
            place.bottom = y;
        }
    }
    return places;
}

}  // namespace sessiontest
