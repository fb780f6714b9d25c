#include "src/exe/zel/tavabout.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>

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
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QMetaObject::connectSlotsByName(dialog);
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
