// The toolkit table of the window layer, filled with Qt: the application
// object, main windows, the bell, and the dialogs of qt_dialogs.cpp.
#include <QApplication>
#include <QWidget>

#include "src/lib/pgl/pgl_qt.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/pgl/tavapplication.h"

namespace {

// Rides on a main window as its child, so that a main window destroyed behind
// the layer's back (closed by the user, or with its parent, often inside a
// dialog's nested event loop) is forgotten instead of used afterwards.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget *frame, pgl_s *pgl) : QObject(frame), pgl_(pgl) {}
    ~FrameWatch() override
    {
        if (pgl_ && pgl_->frame == parent())
            pgl_->frame = nullptr;
    }
    pgl_s *pgl_;
};

TavApplication *start(int &argc, char **argv)
{
    if (QCoreApplication::instance())
        return nullptr;
    return new TavApplication(argc, argv);
}

int mainloop()
{
    return QApplication::exec();
}

void beep()
{
    QApplication::beep();
}

void setTitle(QWidget *frame, const char *title)
{
    frame->setWindowTitle(QString::fromUtf8(title));
}

void show(QWidget *frame, int width, int height)
{
    frame->resize(width, height);
    frame->show();
    frame->raise();
    frame->activateWindow();
}

void position(QWidget *frame, int *x, int *y)
{
    *x = frame->geometry().x();
    *y = frame->geometry().y();
}

void watch(pgl_s *pgl)
{
    new FrameWatch(pgl->frame, pgl);
}

void unwatch(pgl_s *pgl)
{
    const QObjectList children = pgl->frame->children();
    for (QObject *child : children) {
        auto *frameWatch = dynamic_cast<FrameWatch *>(child);
        if (frameWatch && frameWatch->pgl_ == pgl) {
            frameWatch->pgl_ = nullptr;
            frameWatch->deleteLater();
        }
    }
}

const pgl_toolkit kQtToolkit = {start,
                                mainloop,
                                beep,
                                setTitle,
                                show,
                                position,
                                watch,
                                unwatch,
                                pgl_qt_fatal_error,
                                pgl_qt_yes_no,
                                pgl_qt_entry,
                                pgl_qt_copy_text,
                                pgl_qt_warning,
                                pgl_qt_warning_shown};

}  // namespace

void pgl_qt_install()
{
    winsettoolkit(&kQtToolkit);
}
