/*
 * Builds a fixed-layout dialog that asks for one line of text and keeps the answer after it
 * closes. The caller sets the texts and echo mode, runs it, then checks isTextValid before using
 * text. Both buttons merely close the dialog, so the valid flag, not the dialog's result code,
 * tells OK from Cancel.
 */
#include "src/lib/pgl/taventry.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TavEntry::TavEntry(QWidget *parent) : QDialog(parent, Qt::WindowFlags()), ui(new TavEntryUi)
{
    if (objectName().isEmpty())
        setObjectName("TavEntry");
    resize(479, 155);
    setModal(true);

    ui->okButton = new QPushButton(this);
    ui->okButton->setObjectName("okButton");
    ui->okButton->setGeometry(240, 120, 114, 32);
    ui->cancelButton = new QPushButton(this);
    ui->cancelButton->setObjectName("cancelButton");
    ui->cancelButton->setGeometry(360, 120, 114, 32);
    ui->promptText = new QLabel(this);
    ui->promptText->setObjectName("promptText");
    ui->promptText->setGeometry(30, 20, 431, 31);
    // Markup in a prompt is shown literally instead of being rendered.
    ui->promptText->setTextFormat(Qt::PlainText);
    ui->editBox = new QLineEdit(this);
    ui->editBox->setObjectName("editBox");
    ui->editBox->setGeometry(30, 60, 421, 22);
    ui->editBox->setFocusPolicy(Qt::ClickFocus);
    ui->saveCheckbox = new QCheckBox(this);
    ui->saveCheckbox->setObjectName("saveCheckbox");
    ui->saveCheckbox->setGeometry(30, 90, 421, 18);

    setWindowTitle(tr("TavEntry"));
    ui->okButton->setText(tr("OK"));
    ui->cancelButton->setText(tr("Cancel"));
    ui->promptText->setText(tr("TextLabel"));
    // Connects the on_..._clicked slots by object name, so the buttons must already exist and
    // carry exactly these names.
    QMetaObject::connectSlotsByName(this);

    valid = false;
    ui->editBox->setFocus();
    setSaveMessage(QString());
    // Must follow setSaveMessage, which shows the box; it stays hidden unless a caller sets a save
    // text.
    ui->saveCheckbox->hide();
    ui->saveCheckbox->setChecked(false);
}

TavEntry::~TavEntry()
{
    // Frees only the struct of pointers; the widgets are children of the dialog, and Qt deletes
    // them.
    delete ui;
}

void TavEntry::setTitle(const QString &text)
{
    setWindowTitle(text);
}

void TavEntry::setMessage(const QString &text)
{
    ui->promptText->setText(text);
}

void TavEntry::setPassword(bool password)
{
    ui->editBox->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

void TavEntry::setSaveMessage(const QString &text)
{
    ui->saveCheckbox->setText(text);
    ui->saveCheckbox->show();
}

bool TavEntry::getSaveState() const
{
    return ui->saveCheckbox->isChecked();
}

void TavEntry::on_cancelButton_clicked()
{
    valid = false;
    close();
}

void TavEntry::on_okButton_clicked()
{
    // Copied only here, so text() stays empty until OK is clicked.
    m_text = ui->editBox->text();
    valid = true;
    close();
}
