// Reading a window grab: what is background and what is ink.
#pragma once

#include <QImage>

#include <algorithm>
#include <cmath>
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

inline double luminance(QRgb colour)
{
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

// The contrast ratio of two colours: 1 for equal ones, 21 for black on white.
inline double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The cell grid read off reversed blocks of the top row.
struct Grid {
    double x0 = 0, cellW = 0;
    int y0 = 0, cellH = 0;
    bool found = false;
};

// The grid of a screen whose top row holds two reversed blocks of blanks,
// the first from column blockCol and the second 40 cells to its right.
inline Grid gridOf(const QImage &image, int blockCol)
{
    Grid grid;
    const int width = image.width() * 3 / 4;
    const QRgb background = backgroundOf(image, width, image.height());
    auto inkInRow = [&](int row) {
        for (int x = 0; x < width; ++x)
            if (image.pixel(x, row) != background)
                return true;
        return false;
    };
    int top = 0;
    while (top < image.height() && !inkInRow(top))
        ++top;
    if (top + 2 >= image.height())
        return grid;
    // Just below the top the blocks are the long runs (the caret covers one
    // cell at most).
    const int y = top + 2;
    std::vector<int> lefts, rights;
    for (int x = 0; x < width;) {
        if (image.pixel(x, y) == background) {
            ++x;
            continue;
        }
        const int start = x;
        while (x < width && image.pixel(x, y) != background)
            ++x;
        if (x - start >= 30) {
            lefts.push_back(start);
            rights.push_back(x - 1);
        }
    }
    if (lefts.size() < 2)
        return grid;
    // Down the first block's last cell, which has blanks below it, to the
    // block's bottom: the rows below may have text touching it.
    const int probe = rights[0] - 2;
    const QRgb block = image.pixel(probe, y);
    int bottom = y;
    while (bottom + 1 < image.height() && image.pixel(probe, bottom + 1) == block)
        ++bottom;
    grid.cellW = (lefts[1] - lefts[0]) / 40.0;
    grid.x0 = lefts[0] - blockCol * grid.cellW;
    grid.y0 = top;
    grid.cellH = bottom - top + 1;
    grid.found = grid.cellW > 2 && grid.cellH > 4;
    return grid;
}

// The colours of the pixels inside a run of cells (0-based row and column),
// a pixel clear of each cell edge.
inline std::map<QRgb, int> cellColours(const QImage &image, const Grid &grid, int row, int col, int cells)
{
    const int left = static_cast<int>(std::ceil(grid.x0 + col * grid.cellW)) + 1;
    const int right = static_cast<int>(grid.x0 + (col + cells) * grid.cellW) - 1;
    const int top = grid.y0 + row * grid.cellH + 1, bottom = grid.y0 + (row + 1) * grid.cellH - 1;
    return colourCounts(image, left, top, right, bottom);
}

// Of counted pixels: the colour most have (their background) and, among the
// colours of at least a few pixels, the one that stands out from it most
// (the ink); how far it stands out, 1 without ink.
inline double inkContrast(const std::map<QRgb, int> &counts)
{
    const QRgb background = mostCommon(counts);
    double best = 1.0;
    for (const auto &c : counts)
        if (c.second >= 4)
            best = std::max(best, contrast(c.first, background));
    return best;
}

}  // namespace grabtest
