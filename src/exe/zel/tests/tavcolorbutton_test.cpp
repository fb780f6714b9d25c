// The colour swatch as it paints: where the frame and the colour go, which
// byte is red, and the frame's colour under a light and a dark palette.
#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <gtest/gtest.h>

#include "src/exe/zel/tavcolorbutton.h"
#include "src/exe/zel/tests/frame_test_support.h"

namespace {

// The application palette for the time of a test.
class PaletteScope {
public:
    explicit PaletteScope(const QColor &window) : m_saved(QApplication::palette())
    {
        QPalette palette = m_saved;
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::Button, window);
        QApplication::setPalette(palette);
    }
    ~PaletteScope() { QApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

// The application as the program starts it.
class TavColorButtonTest : public frametest::FrameTest {};

QImage grabbed(TavColorButton &swatch)
{
    return swatch.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(TavColorButtonTest, ACheckedSwatchIsFramedAndFilledInside)
{
    PaletteScope light(QColor(240, 240, 240));
    struct Case {
        unsigned int value;
        QRgb shown;
    };
    // Colour references: red in the low byte.
    const Case cases[] = {
        {0xFF800000u, qRgb(0, 0, 0x80)}, {0xFF0000FFu, qRgb(0xFF, 0, 0)}, {0x00008000u, qRgb(0, 0x80, 0)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        QWidget parent;
        TavColorButton swatch(&parent, c.value);
        swatch.setGeometry(0, 0, 40, 25);
        EXPECT_TRUE(swatch.isCheckable());
        EXPECT_EQ(swatch.color().rgb(), c.shown);
        swatch.setChecked(true);
        QImage image = grabbed(swatch);
        ASSERT_EQ(image.size(), QSize(40, 25));
        // The fill covers (3, 3) to (36, 21) and no more.
        EXPECT_EQ(image.pixel(3, 3), c.shown);
        EXPECT_EQ(image.pixel(36, 21), c.shown);
        EXPECT_NE(image.pixel(37, 12), c.shown);
        EXPECT_NE(image.pixel(20, 22), c.shown);
        EXPECT_NE(image.pixel(2, 12), c.shown);
        // The frame runs along the swatch's edges, (0, 0) to (39, 24).
        for (QPoint edge : {QPoint(20, 0), QPoint(20, 24), QPoint(0, 12), QPoint(39, 12)})
            EXPECT_EQ(image.pixel(edge), qRgb(0, 0, 0)) << edge.x() << "," << edge.y();

        // Unchecked: the fill from (2, 2) to (37, 22), no frame.
        swatch.setChecked(false);
        image = grabbed(swatch);
        EXPECT_EQ(image.pixel(2, 2), c.shown);
        EXPECT_EQ(image.pixel(37, 22), c.shown);
        EXPECT_NE(image.pixel(20, 0), qRgb(0, 0, 0));
        EXPECT_NE(image.pixel(1, 12), c.shown);
    }
}

TEST_F(TavColorButtonTest, TheFrameTurnsWhiteUnderADarkPalette)
{
    QWidget parent;
    TavColorButton swatch(&parent, 0xFF808080u);
    swatch.setGeometry(0, 0, 40, 25);
    swatch.setChecked(true);
    {
        PaletteScope dark(QColor(30, 30, 30));
        EXPECT_EQ(grabbed(swatch).pixel(20, 0), qRgb(255, 255, 255));
    }
    // Back to light at the next paint.
    EXPECT_EQ(grabbed(swatch).pixel(20, 0), qRgb(0, 0, 0));
}

}  // namespace
