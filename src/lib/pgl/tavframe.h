// The base of every terminal view: ties a QWidget to its window-layer context,
// converts rectangles between frame-buffer (device) pixels and widget
// coordinates, copies frame-buffer images onto itself and draws the caret.
#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

#include "graphics/device.h"
#include "src/lib/pgl/pgl_view.h"

struct pgl_s;
class QImage;

class TavFrame : public QWidget, public PglView {
    Q_OBJECT

public:
    explicit TavFrame(QWidget *parent = nullptr);
    ~TavFrame() override;

    virtual void setCursorColor(unsigned colour);
    virtual QColor cursorColor() const;
    void blit(int x, int y, QImage *image, int sx, int sy, int sw, int sh) override;
    float scaleFactor() override;
    virtual void downscaleRect(QRect &rect);
    void downscaleRect(ZQRECT *rect) override;
    void repaintArea(const ZQRECT *widget_rect) override;
    virtual void upscaleRect(QRect &rect);
    virtual void paintCursor(QWidget *widget);

    // Re-reads the device pixel ratio of the screen the view is on; true when it
    // changed, so that the owner can size the frame buffer again.
    bool refreshScale();

    // Exposed widget rectangle to frame-buffer pixels, rounded outward so that a
    // fractional ratio leaves no unpainted seam at the edges.
    QRect exposedToPixels(const QRect &rect) const;

    void settled() override;

    QColor cursor;
    double scale = 1.0;

protected:
    // The view lets its window context go: the context paints into it no
    // more. A view that ends its session calls this first, since the end
    // frees the context; a context freed before its view has let it go.
    void releaseContext();

    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Lays the terminal out for the room the view has. Called once, when the
    // session's settings are all in and the view is on screen, whichever
    // comes last: the layouts made while the settings were applied may have
    // drawn with some of them still missing (a block-mode screen draws
    // nothing before a whole paint with its fonts in place).
    virtual void layOutSettled() {}

private:
    void layOutOnceSettled();

    bool m_settled = false;
    bool m_laidOutSettled = false;
};

// 0x00BBGGRR to an opaque colour, each 8-bit component widened by 257.
QColor tavColorFromBgr(unsigned colour);
