/*
 * Draws the fifteen stroke programs into a window three cells high and checks the pixels they
 * leave. Each drawing gets a fresh StrokeCanvas and a clip that covers only the middle cell; ink
 * in the rows above and below it is a failure. The first test also compares the cell with a stored
 * image, or rewrites those images in update mode. The last test draws nothing and checks which
 * program strokeProgram picks for a character's table entry.
 */
#include <QImage>
#include <QString>
#include <cstdlib>

#include <gtest/gtest.h>

#include "src/lib/pgl/tests/pgl_calls_support.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "terminal/tests/video_window.h"
#include "terminal/video/video.h"

namespace {

constexpr int kGlyphW = 12;
constexpr int kGlyphH = 24;
constexpr uint32_t kInk = 0x00ffffff;

struct StrokeCanvas {
    // The constructor body needs its hwnd, and as a member it outlives the destructor body, so the
    // font is deleted while the window still exists.
    PglWindow window{kGlyphW, 3 * kGlyphH};
    pgltagGDIOBJ *font = nullptr;

    StrokeCanvas()
    {
        PglFontWindow guard(window.hwnd);
        LOGFONT request = fontRequest("DroidSansMono", kGlyphH, kGlyphW);
        font = PGL_CreateFontIndirect(&request);
        PGL_SelectObject(window.hwnd, font);
        // inkOutside takes every nonzero colour for ink, so the whole canvas must start at zero.
        PGL_FastFill(window.hwnd, 0, 0, kGlyphW, 3 * kGlyphH, 0);
    }
    ~StrokeCanvas() { PGL_DeleteObject(font); }

    // The middle cell of the canvas, so anything outside it shows.
    QImage cell() const
    {
        QImage img(kGlyphW, kGlyphH, QImage::Format_ARGB32);
        for (int y = 0; y < kGlyphH; ++y)
            for (int x = 0; x < kGlyphW; ++x)
                img.setPixel(x, y, window.pixel(x, kGlyphH + y));
        return img;
    }

    int inkOutside() const
    {
        int count = 0;
        // Rows 0-23 and 48-71 are searched, since 24-47 are the cell itself. The mask drops the
        // alpha byte.
        for (int y = 0; y < 3 * kGlyphH; ++y)
            for (int x = 0; x < kGlyphW; ++x)
                if ((y < kGlyphH || y >= 2 * kGlyphH) && (window.pixel(x, y) & 0xffffff))
                    ++count;
        return count;
    }
};

QString goldenPath(int program)
{
    // Padded to two digits: program 3 gives stroke_03.png.
    return QString("%1/data/video/stroke_%2.png").arg(ZEL_TEST_DATA_DIR).arg(program, 2, 10, QChar('0'));
}

TEST(VideoStroke, ProgramsMatchTheirGoldenImages)
{
    // Only the variable's presence counts, so an empty value turns update mode on too.
    const bool update = std::getenv("ZEL_UPDATE_GOLDEN") != nullptr;
    // In update mode a sheet of all fifteen, enlarged, is written for the
    // person who checks the new images before they are committed.
    QImage sheet(15 * (kGlyphW + 2) * 8, (kGlyphH + 2) * 8, QImage::Format_ARGB32);
    sheet.fill(0xff404040);
    for (int program = 1; program <= 15; ++program) {
        SCOPED_TRACE(program);
        StrokeCanvas canvas;
        const int clip[4] = {kGlyphH, 0, 2 * kGlyphH, kGlyphW};
        drawStrokeGlyph(canvas.window.hwnd, program, 0, kGlyphH, kGlyphW, kGlyphH, kInk, clip);
        QImage drawn = canvas.cell();
        EXPECT_EQ(canvas.inkOutside(), 0);
        if (update) {
            drawn.save(goldenPath(program));
            // Each program has a slot of 14 * 8 = 112 pixels with an 8-pixel border, so program 2
            // starts at x = 120.
            for (int y = 0; y < kGlyphH * 8; ++y)
                for (int x = 0; x < kGlyphW * 8; ++x)
                    sheet.setPixel((program - 1) * (kGlyphW + 2) * 8 + 8 + x, 8 + y, drawn.pixel(x / 8, y / 8));
            if (program == 15)
                sheet.save(QString("%1/stroke_sheet.png").arg(ZEL_BINARY_DIR));
            continue;
        }
        QImage golden(goldenPath(program));
        // A missing or unreadable image ends the whole test, so later programs are not drawn.
        ASSERT_FALSE(golden.isNull()) << goldenPath(program).toStdString();
        golden = golden.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(golden.size(), drawn.size());
        int differ = 0;
        for (int y = 0; y < kGlyphH; ++y)
            for (int x = 0; x < kGlyphW; ++x)
                if ((golden.pixel(x, y) & 0xffffff) != (drawn.pixel(x, y) & 0xffffff))
                    ++differ;
        EXPECT_EQ(differ, 0);
    }
}

TEST(VideoStroke, DoubleHeightGlyphsStayInTheirRow)
{
    for (int program = 1; program <= 15; ++program) {
        SCOPED_TRACE(program);
        // Upper half: the glyph is twice as high and starts at the row's top.
        StrokeCanvas upper;
        // Top, left, bottom, right: {24, 0, 48, 12}. The upper glyph spans y 24-71 and the lower
        // one 0-47, so one clip keeps the top half of the first and the bottom half of the second.
        const int clip[4] = {kGlyphH, 0, 2 * kGlyphH, kGlyphW};
        drawStrokeGlyph(upper.window.hwnd, program, 0, kGlyphH, kGlyphW, 2 * kGlyphH, kInk, clip);
        EXPECT_EQ(upper.inkOutside(), 0);
        // Lower half: it starts one row higher.
        StrokeCanvas lower;
        drawStrokeGlyph(lower.window.hwnd, program, 0, 0, kGlyphW, 2 * kGlyphH, kInk, clip);
        EXPECT_EQ(lower.inkOutside(), 0);
    }
}

TEST(VideoStroke, BoxCharactersChooseTheirPrograms)
{
    VideoTerminal terminal(24, 80);  // loads the shared Unicode tables
    ASSERT_NE(TCS_unicode2tcs, nullptr);
    struct Case {
        uint16_t unicode;
        int program;
    } cases[] = {
        {0x2500, 8},  {0x2502, 15}, {0x250c, 3}, {0x2510, 2}, {0x2514, 4},  {0x2518, 1}, {0x251c, 11}, {0x2524, 12},
        {0x252c, 14}, {0x2534, 13}, {0x253c, 5}, {0x2550, 8}, {0x2551, 15}, {0x2554, 3}, {0x256c, 5},  {'A', 0},
    };
    for (const Case &c : cases) {
        int tcs = TCS_unicode2tcs[c.unicode];
        if (!tcs)
            continue;
        EXPECT_EQ(strokeProgram(tcs), c.program) << std::hex << c.unicode;
    }
    // A negative code and a very large one must both give 0, as 'A' does.
    EXPECT_EQ(strokeProgram(-1), 0);
    EXPECT_EQ(strokeProgram(1 << 20), 0);
}

}  // namespace
