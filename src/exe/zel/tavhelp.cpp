#include "src/exe/zel/tavhelp.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include "support/trace.h"

namespace {

const char kGuide[] = "README.md";
const char kTitle[] = "Quillon Help";

void tell(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kTitle), text, QMessageBox::Ok, parent);
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
}

}  // namespace

QStringList userGuideCandidates()
{
    QStringList candidates;
    const QString program = QDir(QCoreApplication::applicationDirPath()).canonicalPath();
    // An installed program finds its share folder beside its bin folder,
    // wherever the tree was moved to; the prefix it was configured with comes
    // next. The resources' folder and the distribution's documentation folder
    // both may hold the guide.
    for (const QString &prefix : {program + QStringLiteral("/.."), QStringLiteral(ZEL_INSTALL_PREFIX)}) {
        candidates << QDir::cleanPath(prefix + QStringLiteral("/share/quillon-zel/") + kGuide)
                   << QDir::cleanPath(prefix + QStringLiteral("/share/doc/quillon-zel/") + kGuide);
    }
    // Only a program of this build tree may take the source tree's guide: an
    // installed one never reads the tree it was once built from.
    const QString build = QDir(QStringLiteral(ZEL_BUILD_DIR)).canonicalPath();
    if (!build.isEmpty() && (program == build || program.startsWith(build + QLatin1Char('/'))))
        candidates << QStringLiteral(ZEL_SOURCE_TREE "/") + kGuide;
    candidates.removeDuplicates();
    return candidates;
}

QString findUserGuide(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return QString();
}

bool openUserGuide(QWidget *parent, const QStringList &candidates)
{
    const QString path = findUserGuide(candidates);
    if (path.isEmpty()) {
        TE_Trace(TRACE_ERRORS, "%s: no %s in %s\n", "help", kGuide, candidates.join(", ").toUtf8().constData());
        tell(parent,
             QStringLiteral("The user guide (%1) was not found. It was looked for in:\n%2")
                 .arg(QString::fromLatin1(kGuide), candidates.join(QLatin1Char('\n'))));
        return false;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        TE_Trace(TRACE_ERRORS, "%s: the desktop could not open %s\n", "help", path.toUtf8().constData());
        tell(parent, QStringLiteral("The desktop could not open the user guide %1.").arg(path));
        return false;
    }
    return true;
}
