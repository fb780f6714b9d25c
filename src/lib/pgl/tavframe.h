// The base of every terminal view: ties a QWidget to its window-layer context,
// converts rectangles between frame-buffer (device) pixels and widget
// coordinates, copies frame-buffer images onto itself and draws the caret.
#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

#include "graphics/device.h"

struct pgl_s;
class QImage;

class TavFrame : public QWidget {
    Q_OBJECT

public:
    explicit TavFrame(QWidget *parent = nullptr);
    ~TavFrame() override;

    virtual void setCursorColor(unsigned colour);
    virtual QColor cursorColor() const;
    virtual void blit(int x, int y, QImage *image, int sx, int sy, int sw, int sh);
    virtual float scaleFactor();
    virtual void downscaleRect(QRect &rect);
    virtual void downscaleRect(ZQRECT *rect);
    virtual void upscaleRect(QRect &rect);
    virtual void paintCursor(QWidget *widget);

    // Re-reads the device pixel ratio of the screen the view is on; true when it
    // changed, so that the owner can size the frame buffer again.
    bool refreshScale();

    // Exposed widget rectangle to frame-buffer pixels, rounded outward so that a
    // fractional ratio leaves no unpainted seam at the edges.
    QRect exposedToPixels(const QRect &rect) const;

    pgl_s *context = nullptr;
    QColor cursor;
    double scale = 1.0;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// A widget length in device pixels, rounded as Qt sizes a widget's backing
// store and grab at that ratio: at a fractional ratio a frame cut short by
// truncation would leave the view's last column or row never painted.
int tavDeviceLength(int length, double scale);

// 0x00BBGGRR to an opaque colour, each 8-bit component widened by 257.
QColor tavColorFromBgr(unsigned colour);
