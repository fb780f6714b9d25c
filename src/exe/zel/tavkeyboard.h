// The on-screen keyboard strip below a terminal view: one keyboard of the
// view's keyboard file as rounded key buttons. A click switches the strip to
// another keyboard or sends the key to the view's session like a typed key.
#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "src/exe/zel/tavkeyboard_model.h"

class TavTeWidget;
class TavKeyboardWidget;

// Qt alignment of a label at each TavLabelPosition; positions outside the
// table draw as TavLabelDefault.
Qt::Alignment alignFlags(int position);

class TavKeyWidget : public QAbstractButton {
    Q_OBJECT

public:
    TavKeyWidget(TavKeyboardWidget *strip, TavKeyModel *key);
    TavKeyModel *key() const { return m_key; }
    // What the last paint drew with.
    const QFont &labelFont() const { return m_labelFont; }
    const QFont &shiftLabelFont() const { return m_shiftLabelFont; }
    const QString &labelText() const { return m_labelText; }

    // The corner radius and text margin of a key of that size.
    static int cornerRadius(int width);
    static int textMargin(int height);

public slots:
    void keyClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // A label laid out in the text area: the point its baseline starts at and
    // the box its pixels cover (empty for a label without any).
    struct PlacedLabel {
        QPointF origin;
        QRectF ink;
    };
    PlacedLabel placeLabel(const QFont &font, const QString &text, const QRectF &area, int alignment) const;
    // Lowers the label fonts' sizes until both labels lie inside the area and
    // apart from each other (never below 1 point).
    void fitLabels(const QRectF &area, int labelAlignment, int shiftAlignment);

    TavKeyModel *m_key;
    QFont m_labelFont;
    QFont m_shiftLabelFont;
    QString m_labelText;
    QString m_shiftLabelText;
    TavKeyboardWidget *m_strip;
    bool m_measured = false;
};

class TavKeyboardWidget : public QWidget {
    Q_OBJECT

public:
    TavKeyboardWidget(TavTeWidget *view, TavKeyboardFile *file);
    ~TavKeyboardWidget() override;

    // 0 when the file has the keyboard (the strip takes its height), -1 when
    // it has not (the strip shows nothing at its old height).
    int useKeyboard(const char *name);
    void showLayout(const char *name);
    void hideLayout();
    void updateLayout();
    void keyClicked(TavKeyModel *key);

    const std::string &keyboardName() const { return m_keyboardName; }
    const std::string &shiftId() const { return m_shiftId; }
    TavKeyboardModel *keyboard() const { return m_keyboard; }
    TavKeyboardFile *file() const { return m_file; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TavKeyboardModel *m_keyboard = nullptr;
    TavKeyboardFile *m_file;
    TavTeWidget *m_view;
    std::string m_keyboardName;
    std::string m_shiftId;
    // Every key given a widget, of whichever keyboard: their widgets go with
    // the strip, and the keys must not point at them after.
    std::vector<TavKeyModel *> m_keysWithWidgets;
};
