/*
 * Checks how a TavFrame converts rectangles between device pixels and widget units, keeps its
 * cursor colour and paints an image. The conversion tests are tables: a row sets the frame's
 * scale, a call changes a copy of the input in place, and the result is compared with the row's
 * values. The sizing test needs no frame and compares a free function with Qt's own rounding.
 * Tests that build a frame call ensureApplication first, because Qt widgets cannot exist without
 * an application object.
 */
#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <gtest/gtest.h>
#include <string>

#include "src/lib/pgl/tavframe.h"
#include "src/lib/pgl/tests/pgl_test_support.h"

namespace {

// Both results start from the same input, so this is not a round trip. QRect corners built from
// two points are inclusive: 0 to 99 is 100 pixels wide.
struct QRectCase {
    const char *name;
    double scale;
    QRect in, down, up;
};

TEST(FrameConversions, QRectTable)
{
    pgltest::ensureApplication();
    // The expected values scale the origin and the size separately and drop fractions. Scale1_5
    // upwards: origin 3 * 1.5 = 4.5 gives 4, width 3 * 1.5 = 4.5 gives 4, so the last pixel is 4 +
    // 4 - 1 = 7.
    const QRectCase cases[] = {
        {"Scale1Unchanged", 1.0, QRect(QPoint(3, 4), QPoint(20, 30)), QRect(QPoint(3, 4), QPoint(20, 30)),
         QRect(QPoint(3, 4), QPoint(20, 30))},
        {"Scale2", 2.0, QRect(QPoint(0, 0), QPoint(99, 49)), QRect(QPoint(0, 0), QPoint(49, 24)),
         QRect(QPoint(0, 0), QPoint(199, 99))},
        {"Scale2Up", 2.0, QRect(QPoint(10, 10), QPoint(19, 19)), QRect(QPoint(5, 5), QPoint(9, 9)),
         QRect(QPoint(20, 20), QPoint(39, 39))},
        {"Scale1_5", 1.5, QRect(QPoint(3, 3), QPoint(5, 5)), QRect(QPoint(2, 2), QPoint(3, 3)),
         QRect(QPoint(4, 4), QPoint(7, 7))},
    };
    for (const QRectCase &c : cases) {
        SCOPED_TRACE(c.name);
        TavFrame frame;
        frame.scale = c.scale;
        QRect down = c.in, up = c.in;
        frame.downscaleRect(down);
        frame.upscaleRect(up);
        EXPECT_EQ(down, c.down);
        EXPECT_EQ(up, c.up);
    }
}

// Engine rectangles go to QWidget::update: rounded outward, so every device
// pixel of the frame rectangle is inside the widget area repainted.
TEST(FrameConversions, EngineRectRoundedOutward)
{
    pgltest::ensureApplication();
    struct {
        const char *name;
        double scale;
        // Left and top round down, right and bottom round up. In Scale1_25, 5 / 1.25 = 4 and 6 /
        // 1.25 = 4.8, which becomes 5. Rounding to nearest would break Scale1_5: 1 / 1.5 would
        // give 1, which maps back to 1.5 and misses pixel 1.
        ZQRECT in, out;
    } cases[] = {
        {"Scale1", 1.0, {1, 1, 3, 3}, {1, 1, 3, 3}},     {"Scale2Aligned", 2.0, {2, 4, 6, 8}, {1, 2, 3, 4}},
        {"Scale2Odd", 2.0, {1, 1, 3, 3}, {0, 0, 2, 2}},  {"Scale1_5", 1.5, {1, 1, 4, 4}, {0, 0, 3, 3}},
        {"Scale1_25", 1.25, {5, 5, 6, 6}, {4, 4, 5, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TavFrame frame;
        frame.scale = c.scale;
        ZQRECT r = c.in;
        frame.downscaleRect(&r);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
        // The outward rectangle covers the frame rectangle's device pixels.
        EXPECT_LE(r.left * c.scale, c.in.left);
        EXPECT_GE(r.right * c.scale, c.in.right);
    }
}

// The frame buffer is as large as Qt makes the view in device pixels, so that
// no column or row at the right or bottom edge is left unpainted.
TEST(FrameConversions, DeviceLengthMatchesQtSizing)
{
    struct {
        int length;
        double scale;
    } cases[] = {{400, 1.0},  {401, 1.0}, {401, 1.5}, {301, 1.5}, {400, 1.5}, {301, 1.25},
                 {303, 1.75}, {100, 1.1}, {401, 2.0}, {1, 1.5},   {0, 1.5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " at " + std::to_string(c.scale));
        // QSizeF::toSize rounds to the nearest integer: 401 * 1.5 = 601.5 gives 602, and 301 *
        // 1.25 = 376.25 gives 376.
        const int qt = (QSizeF(c.length, c.length) * c.scale).toSize().width();
        EXPECT_EQ(tavDeviceLength(c.length, c.scale), qt);
        // Rounding to nearest can lose up to half a pixel, hence the 0.5.
        EXPECT_GE(tavDeviceLength(c.length, c.scale), c.length * c.scale - 0.5);
    }
}

TEST(FrameBasics, ConstructionAndCursorColour)
{
    pgltest::ensureApplication();
    TavFrame frame;
    EXPECT_EQ(frame.context, nullptr);
    EXPECT_FALSE(frame.cursorColor().isValid());
    EXPECT_EQ(frame.focusPolicy(), Qt::StrongFocus);
    EXPECT_FLOAT_EQ(frame.scaleFactor(), 1.0f);
    // The value is 0x00BBGGRR, so red is the low byte, 0x11. Multiplying by 257 repeats a byte in
    // a 16-bit channel: 0x11 becomes 0x1111.
    frame.setCursorColor(0x00332211);
    QColor c = frame.cursorColor();
    EXPECT_EQ(c.rgba64().red(), 0x11 * 257);
    EXPECT_EQ(c.rgba64().green(), 0x22 * 257);
    EXPECT_EQ(c.rgba64().blue(), 0x33 * 257);
    EXPECT_EQ(c.alpha(), 255);
    frame.setCursorColor(0xFF000000);  // the top byte is not alpha
    EXPECT_EQ(frame.cursorColor().alpha(), 255);
    EXPECT_EQ(frame.cursorColor().red(), 0);
}

// Replaces the frame's own painting with a single blit. The call sits in paintEvent because Qt
// allows painting on a widget only there; grab() in the test triggers it.
class WholeImageFrame : public TavFrame {
public:
    QImage image;
    void paintEvent(QPaintEvent *) override { blit(0, 0, &image, 0, 0, -1, -1); }
};

TEST(FrameBlit, MinusOneSourceDrawsWholeImage)
{
    pgltest::ensureApplication();
    WholeImageFrame frame;
    frame.image = QImage(16, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            frame.image.setPixel(x, y, qRgb(x * 15, y * 30, 99));
    frame.resize(16, 8);
    // QImage equality needs equal formats, so the grabbed image is converted first. The colours
    // differ from pixel to pixel, so a shifted or cropped copy cannot compare equal.
    QImage shown = frame.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown, frame.image);
}

}  // namespace
