// The About box: the icon, the product name, the running version and the
// maker's line, closed with OK.
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;

// The form of the About box, laid out in code at fixed positions.
class Ui_TavAbout {
public:
    QDialogButtonBox *buttonBox = nullptr;
    QLabel *label = nullptr;
    QLabel *versionLabel = nullptr;
    QLabel *label_3 = nullptr;
    QLabel *iconLabel = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
    // Makes room for the texts at the font sizes the desktop gives them.
    void fitTextColumn(QDialog *dialog);
};

class TavAbout : public QDialog {
    Q_OBJECT

public:
    explicit TavAbout(QWidget *parent);
    ~TavAbout() override;

    Ui_TavAbout *form() const { return ui; }

private:
    Ui_TavAbout *ui;
};
