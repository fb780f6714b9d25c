// PNG files of a frame, read back by Qt's own PNG reader: the same pixels,
// alpha included, whatever the row pitch; bad sizes and paths write nothing.
#include "graphics/png_writer.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Pixels as the engine keeps them: 32-bit 0xAARRGGBB words, B G R A in memory.
std::vector<uint32_t> frame(int width, int height, int pitchWords)
{
    std::vector<uint32_t> words(static_cast<size_t>(pitchWords) * static_cast<size_t>(height), 0xDEADBEEFu);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            words[static_cast<size_t>(y * pitchWords + x)] = (static_cast<uint32_t>(255 - 40 * x) << 24) |
                (static_cast<uint32_t>(30 * x) << 16) | (static_cast<uint32_t>(50 * y) << 8) |
                static_cast<uint32_t>(7 * (x + y));
    return words;
}

TEST(PngWriter, QtReadsBackEveryPixelWhateverThePitch)
{
    for (int pitchWords : {5, 8}) {
        SCOPED_TRACE(pitchWords);
        const int width = 5, height = 3;
        std::vector<uint32_t> words = frame(width, height, pitchWords);
        std::string png = GdEncodePng(reinterpret_cast<const uint8_t *>(words.data()), width, height, pitchWords * 4);
        ASSERT_FALSE(png.empty());
        QImage image = QImage::fromData(QByteArray(png.data(), static_cast<int>(png.size())), "PNG");
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.width(), width);
        ASSERT_EQ(image.height(), height);
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(image.pixel(x, y), words[static_cast<size_t>(y * pitchWords + x)]) << x << "," << y;
    }
}

TEST(PngWriter, BadSizesAndPathsWriteNothing)
{
    std::vector<uint32_t> words = frame(2, 2, 2);
    const auto *pixels = reinterpret_cast<const uint8_t *>(words.data());
    EXPECT_TRUE(GdEncodePng(pixels, 0, 2, 8).empty());
    EXPECT_TRUE(GdEncodePng(pixels, 2, -1, 8).empty());
    EXPECT_TRUE(GdEncodePng(pixels, 2, 2, 7).empty());  // rows overlap
    EXPECT_TRUE(GdEncodePng(nullptr, 2, 2, 8).empty());

    char pattern[] = "/tmp/zel-png-XXXXXX";
    std::string folder = mkdtemp(pattern);
    std::string missing = folder + "/no/such/folder.png";
    EXPECT_FALSE(GdWritePng(missing.c_str(), pixels, 2, 2, 8));
    std::string path = folder + "/out.png";
    EXPECT_FALSE(GdWritePng(path.c_str(), pixels, 0, 2, 8));
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0);
    ASSERT_TRUE(GdWritePng(path.c_str(), pixels, 2, 2, 8));
    QImage image(QString::fromStdString(path), "PNG");
    EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32).pixel(1, 1), words[3]);
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0);
    std::remove(path.c_str());
    rmdir(folder.c_str());
}

}  // namespace
