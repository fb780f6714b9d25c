// The modal text-entry dialog: passwords, pass phrases and other answers a
// connection asks the user for, with an optional "save" check box.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

struct TavEntryUi {
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QLabel *promptText = nullptr;
    QLineEdit *editBox = nullptr;
    QCheckBox *saveCheckbox = nullptr;
};

class TavEntry : public QDialog {
    Q_OBJECT

public:
    explicit TavEntry(QWidget *parent = nullptr);
    ~TavEntry() override;

    void setTitle(const QString &text);
    void setMessage(const QString &text);
    void setPassword(bool password);
    void setSaveMessage(const QString &text);
    bool getSaveState() const;
    bool isTextValid() const { return valid; }
    QByteArray text() const { return m_text.toUtf8(); }

    TavEntryUi *ui;

private slots:
    void on_cancelButton_clicked();
    void on_okButton_clicked();

private:
    QString m_text;
    bool valid = false;
};
