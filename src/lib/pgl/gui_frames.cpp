// The window layer's Qt Gui side, for every program that opens its windows
// with wininit: the frame memory seen as a QImage (what views blit and tools
// save), paint requests run from the event loop, and the resource folders as
// Qt strings. A headless program (winheadless) links none of it, so it starts
// without loading Qt.
#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "src/lib/pgl/pgl_window.h"

namespace {

QImage *makeImage(unsigned char *memory, int width, int height, int pitch)
{
    return new QImage(memory, width, height, pitch, QImage::Format_ARGB32);
}

void freeImage(QImage *image)
{
    delete image;
}

bool hasLoop()
{
    return QCoreApplication::instance() != nullptr;
}

void post(void (*run)())
{
    QTimer::singleShot(0, [run] { run(); });
}

const pgl_gui_hooks kQtGui = {makeImage, freeImage, hasLoop, post};

}  // namespace

pgl_s *wininit(app_s *app)
{
    winsetguihooks(&kQtGui);
    return winheadless(app);
}

QStringList pglResourceFolders()
{
    QStringList folders;
    for (const std::string &folder : pglResourceFolderList())
        folders << QString::fromLocal8Bit(folder.c_str());
    return folders;
}
