#include "src/exe/zel/tavabout.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <algorithm>

#include "session/platform_paths.h"
#include "src/lib/pgl/pgl_window.h"

void Ui_TavAbout::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("TavAbout"));
    dialog->resize(411, 149);
    dialog->setMinimumSize(QSize(411, 149));
    dialog->setMaximumSize(QSize(411, 149));

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setGeometry(QRect(300, 110, 101, 32));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok);

    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(QRect(160, 20, 181, 31));
    QFont font;
    // Debian's fontconfig draws this face as DejaVu Sans.
    font.setFamilies({QStringLiteral("Bitstream Vera Sans")});
    font.setPointSize(27);
    font.setBold(false);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);

    versionLabel = new QLabel(dialog);
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    versionLabel->setGeometry(QRect(160, 60, 171, 16));
    versionLabel->setTextFormat(Qt::PlainText);
    versionLabel->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);

    label_3 = new QLabel(dialog);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setGeometry(QRect(160, 80, 261, 16));
    label_3->setTextFormat(Qt::PlainText);
    label_3->setOpenExternalLinks(true);

    iconLabel = new QLabel(dialog);
    iconLabel->setObjectName(QStringLiteral("iconLabel"));
    iconLabel->setGeometry(QRect(20, 10, 128, 128));

    retranslateUi(dialog);
    fitTextColumn(dialog);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QMetaObject::connectSlotsByName(dialog);
}

// The positions above hold for a title 31 units high, but 27 points is about
// 42 units of line at 96 dots per inch, so the title would lose its bottom.
// The title moves up into the margin above it, and whatever still does not
// fit pushes the lines below it, the button and at last the dialog down.
void Ui_TavAbout::fitTextColumn(QDialog *dialog)
{
    constexpr int kGap = 4;
    constexpr int kHighestTitleTop = 6;
    const int titleHeight = std::max(label->height(), QFontMetrics(label->font()).height());
    const int titleTop = std::max(kHighestTitleTop, std::min(label->y(), versionLabel->y() - kGap - titleHeight));
    label->setGeometry(label->x(), titleTop, label->width(), titleHeight);

    const int versionTop = std::max(versionLabel->y(), titleTop + titleHeight + kGap);
    const int versionHeight = std::max(versionLabel->height(), QFontMetrics(versionLabel->font()).height());
    versionLabel->setGeometry(versionLabel->x(), versionTop, versionLabel->width(), versionHeight);

    const int makerTop = std::max(label_3->y(), versionTop + versionHeight + kGap);
    const int makerHeight = std::max(label_3->height(), QFontMetrics(label_3->font()).height());
    label_3->setGeometry(label_3->x(), makerTop, label_3->width(), makerHeight);

    const int buttonTop = std::max(buttonBox->y(), makerTop + makerHeight + kGap);
    const int bottomMargin = dialog->height() - buttonBox->geometry().bottom();
    buttonBox->move(buttonBox->x(), buttonTop);
    const int height = std::max(dialog->height(), buttonBox->geometry().bottom() + bottomMargin);
    if (height != dialog->height()) {
        dialog->setMinimumHeight(height);
        dialog->setMaximumHeight(height);
        dialog->resize(dialog->width(), height);
    }
}

void Ui_TavAbout::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("TavAbout", "About Quillon"));
    label->setText(QCoreApplication::translate("TavAbout", "Quillon"));
    label_3->setText(QCoreApplication::translate("TavAbout", "The Quillon-ZEL developers"));
    iconLabel->setText(QString());
}

TavAbout::TavAbout(QWidget *parent) : QDialog(parent), ui(new Ui_TavAbout)
{
    ui->setupUi(this);
    // The icon is installed with the other resources; a program run from the
    // build tree finds it in the source folder the resource list names.
    for (const QString &folder : pglResourceFolders()) {
        QString path = folder + QStringLiteral("/zelicon.png");
        if (QFileInfo(path).isFile()) {
            ui->iconLabel->setPixmap(QPixmap(path));
            break;
        }
    }
    ui->versionLabel->setText(QStringLiteral("Version ") + QString::fromStdString(app_get_version_number()));
}

TavAbout::~TavAbout()
{
    delete ui;
}
