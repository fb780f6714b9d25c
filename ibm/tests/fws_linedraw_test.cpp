// The line-drawing characters of the text-cell window, drawn into a real
// frame and compared with golden images a person looked at before they were
// committed (ZEL_UPDATE_GOLDEN=1 writes them again, with an enlarged sheet of
// all fifteen in the build folder).
#include <QImage>
#include <QString>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "ibm/fws.h"
#include "ibm/tests/ibm_test_support.h"

namespace {

// The golden images are 12 by 24 pixels, so a change here or to the height needs new golden files:
// the size check in the first test stops at a mismatch.
constexpr int kCellW = 12;
constexpr int kCellH = 24;
// A code's index here is also its place on the enlarged sheet, and the second test expects exactly
// this many codes to have a program.
constexpr int kCodes[] = {0x81, 0x82, 0x83, 0x84, 0x85, 0xA2, 0xC4, 0xC5, 0xC6, 0xC7, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7};

// A window three cells high; the character goes in the middle one, so ink
// outside it shows.
struct Canvas {
    ibmtest::FrameWindow w{kCellW, 3 * kCellH};

    Canvas()
    {
        w.te->dc_text_color = 0xFFFFFFFF;
        w.te->dc_bk_color = 0xFF000000;
        pgltagHWND *dc = fws_prime(w.te);
        // The fill differs from both the white text colour and the black background, so a stray
        // pixel of either one counts as a change outside the cell.
        PGL_FastFill(dc, 0, 0, kCellW, 3 * kCellH, 0xFF202020);
        fws_release(w.te);
    }
    uint32_t pixel(int x, int y) const
    {
        uint32_t p;
        std::memcpy(&p, w.pgl->screen->addr + y * w.pgl->screen->pitch + 4 * x, 4);
        return p & 0xFFFFFF;
    }
    void draw(int code)
    {
        pgltagHWND *dc = fws_prime(w.te);
        lineDrawCharacter(w.te, dc, 0, kCellH, kCellW, kCellH, code);
        fws_release(w.te);
    }
    QImage cell() const
    {
        QImage img(kCellW, kCellH, QImage::Format_RGB32);
        for (int y = 0; y < kCellH; ++y)
            for (int x = 0; x < kCellW; ++x)
                img.setPixel(x, y, pixel(x, kCellH + y));
        return img;
    }
    int changedOutside() const
    {
        // The corner pixel stands for the untouched fill. If the corner alone were painted, the
        // other 575 pixels of the upper and lower cells would differ from it and be counted.
        int count = 0;
        for (int y = 0; y < 3 * kCellH; ++y)
            for (int x = 0; x < kCellW; ++x)
                if ((y < kCellH || y >= 2 * kCellH) && pixel(x, y) != pixel(0, 0))
                    ++count;
        return count;
    }
};

QString goldenPath(int code)
{
    // The code is written in lower-case hex, so 0xC4 reads linedraw_c4.png.
    return QString("%1/data/linedraw_%2.png").arg(ZEL_TEST_DATA_DIR).arg(code, 2, 16);
}

TEST(FwsLineDraw, ProgramsMatchTheirGoldenImages)
{
    const bool update = std::getenv("ZEL_UPDATE_GOLDEN") != nullptr;
    const int count = static_cast<int>(sizeof kCodes / sizeof kCodes[0]);
    // Each character gets a slot of (12 + 2) * 8 = 112 pixels, which makes the sheet 1680 by 208
    // for fifteen codes.
    QImage sheet(count * (kCellW + 2) * 8, (kCellH + 2) * 8, QImage::Format_RGB32);
    sheet.fill(0xff404040);
    for (int i = 0; i < count; ++i) {
        const int code = kCodes[i];
        SCOPED_TRACE(code);
        // A new canvas for each code keeps the ink of one character out of the next one's image.
        Canvas canvas;
        canvas.draw(code);
        EXPECT_EQ(canvas.changedOutside(), 0);
        const QImage drawn = canvas.cell();
        if (update) {
            drawn.save(goldenPath(code));
            // Dividing by 8 turns each drawn pixel into an 8 by 8 block; the added 8 leaves a
            // margin one enlarged pixel wide.
            for (int y = 0; y < kCellH * 8; ++y)
                for (int x = 0; x < kCellW * 8; ++x)
                    sheet.setPixel(i * (kCellW + 2) * 8 + 8 + x, 8 + y, drawn.pixel(x / 8, y / 8));
            continue;
        }
        QImage golden(goldenPath(code));
        // A missing golden image ends the whole test, so the codes after it are not compared in
        // that run.
        ASSERT_FALSE(golden.isNull()) << goldenPath(code).toStdString();
        golden = golden.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(golden.size(), drawn.size());
        int differ = 0;
        for (int y = 0; y < kCellH; ++y)
            for (int x = 0; x < kCellW; ++x)
                if ((golden.pixel(x, y) & 0xFFFFFF) != (drawn.pixel(x, y) & 0xFFFFFF))
                    ++differ;
        EXPECT_EQ(differ, 0);
    }
    if (update)
        sheet.save(QString("%1/linedraw_sheet.png").arg(ZEL_BINARY_DIR));
}

TEST(FwsLineDraw, OnlyTheFifteenCodesHavePrograms)
{
    int with = 0;
    for (int code = 0; code < 256; ++code)
        with += aplToGraphics(code) != nullptr;
    EXPECT_EQ(with, 15);
    for (int code : kCodes)
        EXPECT_NE(aplToGraphics(code | 0x4100), nullptr) << code;  // the low byte decides
    // 'A' has no program, so drawing it must leave the cell as it was; one pixel inside the middle
    // cell is sampled.
    Canvas canvas;
    const uint32_t before = canvas.pixel(5, kCellH + 5);
    canvas.draw('A');
    EXPECT_EQ(canvas.pixel(5, kCellH + 5), before);
}

TEST(FwsApl, TheAplTableHoldsItsHundredAndOneCodes)
{
    // A zero entry means that the code has no APL character, as the last three cases below also
    // expect.
    int with = 0;
    for (uint16_t code : aplToUnicode)
        with += code != 0;
    EXPECT_EQ(with, 101);
    struct Case {
        int code;
        uint16_t unicode;
    } cases[] = {{0x40, 0x0020}, {0x41, 0x24B6}, {0x49, 0x24BE}, {0x51, 0x24BF}, {0x69, 0x24CF}, {0x70, 0x25C7},
                 {0xAD, 0x005B}, {0xBD, 0x005D}, {0xFE, 0x234E}, {0x00, 0},      {0x4A, 0},      {0xFF, 0}};
    for (const Case &k : cases)
        EXPECT_EQ(aplToUnicode[k.code], k.unicode) << k.code;
}

}  // namespace
