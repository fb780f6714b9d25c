// The terminal view of a session: shows the window's frame buffer, drives the
// caret blink and reports size changes to the session.
#pragma once

#include <QPointer>
#include <QTimer>

#include "src/lib/pgl/tavframe.h"

struct app_s;

class TavTeWidget : public TavFrame {
    Q_OBJECT

public:
    TavTeWidget(app_s *app, QWidget *parent = nullptr);
    ~TavTeWidget() override;

    void blit(int x, int y, QImage *image, int sx, int sy, int sw, int sh) override;
    app_s *session() const { return m_app; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    app_s *m_app;
    QTimer m_blink;
};
