// PNG files of a frame, read back by Qt's own PNG reader: the same pixels,
// alpha included, whatever the row pitch; bad sizes and paths write nothing.
#include "graphics/png_writer.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include "support/tests/filling_folder.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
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

std::string contentsOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A PNG that cannot be written whole (a full disk) leaves the file that was
// there, and a link put where a side file might be written is never written
// through: whatever it names keeps its bytes.
TEST(PngWriter, AFailedWriteKeepsTheOldFileAndNoLinkIsWrittenThrough)
{
    // Noise does not compress: its PNG is larger than the disk's room.
    constexpr int kSide = 128;
    std::vector<uint32_t> noise(kSide * kSide);
    std::mt19937 random(7);
    for (uint32_t &word : noise)
        word = static_cast<uint32_t>(random());
    const auto *pixels = reinterpret_cast<const uint8_t *>(noise.data());
    struct Case {
        const char *name;
        bool fits;             // the picture fits on the disk
        const char *linkName;  // a link to the victim file at this name beside the picture
    } cases[] = {
        {"a full disk", false, nullptr},
        {"a link at the side name", true, "out.png.tmp"},
        {"a link at the side name, full disk", false, "out.png.tmp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FillingFolder disk(16384);
        ASSERT_TRUE(disk.ready()) << "no folder that fills could be made";
        const std::string path = disk.path() + "/out.png";
        const std::string victim = disk.path() + "/victim";
        std::ofstream(path) << "old picture";
        std::ofstream(victim) << "victim";
        if (c.linkName)
            ASSERT_EQ(symlink(victim.c_str(), (disk.path() + "/" + c.linkName).c_str()), 0);
        const int side = c.fits ? 4 : kSide;
        EXPECT_EQ(GdWritePng(path.c_str(), pixels, side, side, kSide * 4), c.fits);
        EXPECT_EQ(contentsOf(victim), "victim");
        if (c.fits)
            EXPECT_FALSE(QImage(QString::fromStdString(path), "PNG").isNull());
        else
            EXPECT_EQ(contentsOf(path), "old picture");
        if (c.linkName)
            unlink((disk.path() + "/" + c.linkName).c_str());
        unlink(victim.c_str());
        unlink(path.c_str());
    }
}

}  // namespace
