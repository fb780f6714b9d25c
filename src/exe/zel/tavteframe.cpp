#include "src/exe/zel/tavteframe.h"

#include <QTabWidget>

#include "session/app_session.h"
#include "src/exe/zel/tavtewidget.h"

TavTeFrame::TavTeFrame(QWidget *parent) : QMainWindow(parent), m_tabs(new QTabWidget(this))
{
    // One session fills the window: no tab bar and no frame until there are two.
    m_tabs->setDocumentMode(true);
    m_tabs->setTabBarAutoHide(true);
    setCentralWidget(m_tabs);
}

void TavTeFrame::addSession(app_s *app)
{
    if (!app || app->widget)
        return;
    auto *view = new TavTeWidget(this, m_tabs, app);
    app->widget = view;
    m_tabs->addTab(view, QStringLiteral("Session"));
    m_tabs->setCurrentWidget(view);
}

void TavTeFrame::closeWidget(QWidget *view)
{
    int index = m_tabs->indexOf(view);
    if (index < 0)
        return;
    m_tabs->removeTab(index);
    // The view ends its session as it goes.
    delete view;
    if (m_tabs->count() == 0) {
        setAttribute(Qt::WA_DeleteOnClose);
        close();
    }
}

TavTeFrame::~TavTeFrame()
{
    // A main window closed under its sessions (by the user, or inside a
    // dialog's nested event loop) must not be reached through them afterwards.
    for (int i = 0; i < m_tabs->count(); ++i) {
        auto *view = qobject_cast<TavTeWidget *>(m_tabs->widget(i));
        app_s *app = view ? view->session() : nullptr;
        if (app && app->frame == this)
            app->frame = nullptr;
    }
}

namespace {

QWidget *newMainWindow(int width, int height)
{
    auto *frame = new TavTeFrame();
    frame->resize(width, height);
    return frame;
}

void addSessionTo(QWidget *frame, app_s *app)
{
    if (auto *main = qobject_cast<TavTeFrame *>(frame))
        main->addSession(app);
}

void closeView(QWidget *frame, TavFrame *view)
{
    auto *main = qobject_cast<TavTeFrame *>(frame);
    if (!main) {
        delete view;
        return;
    }
    main->closeWidget(view);
}

const app_frontend kFrontend = {newMainWindow, addSessionTo, closeView};

}  // namespace

void TavTeFrame::registerWithSession()
{
    app_set_frontend(&kFrontend);
}
