#include "src/exe/zel/tavtetabwidget.h"

#include <QResizeEvent>
#include <QTabBar>
#include <cmath>

#include "session/app_neutral_calls.h"
#include "session/app_session.h"
#include "session/app_titles.h"
#include "src/exe/zel/tavteframe.h"
#include "src/exe/zel/tavtewidget.h"

TavTeTabWidget::TavTeTabWidget(TavTeFrame *frame) : QWidget(frame), frame(frame), tabBar(new QTabBar(this))
{
    tabBar->hide();
    tabBar->setTabsClosable(true);
    // The terminal views take the keyboard; a focused tab bar would eat the
    // arrow keys.
    tabBar->setFocusPolicy(Qt::NoFocus);
    connect(tabBar, &QTabBar::currentChanged, this, &TavTeTabWidget::currentChanged);
    connect(tabBar, &QTabBar::tabCloseRequested, this, &TavTeTabWidget::tabCloseRequested);
}

TavTeTabWidget::~TavTeTabWidget()
{
    destroying = true;
    // The tab bar goes first so that no tab change reaches a half-deleted view.
    delete tabBar;
    tabBar = nullptr;
    QList<TavEmulatorContainer *> left = containers;
    containers.clear();
    currentView = nullptr;
    currentSession = nullptr;
    for (TavEmulatorContainer *container : left) {
        // Each view takes its session with it.
        delete container->view;
        delete container;
    }
}

TavTeWidget *TavTeTabWidget::addEmulator(TavTeFrame *owner, app_s *session)
{
    auto *container = new TavEmulatorContainer;
    container->view = new TavTeWidget(owner, this, session);
    container->session = session;
    if (session)
        session->widget = container->view;
    connect(container->view, &QObject::destroyed, this, &TavTeTabWidget::forgetView);
    containers.append(container);

    if (currentView)
        currentView->hide();
    currentView = container->view;
    currentSession = session;

    tabBar->addTab(QString());
    if (tabBar->count() > 1)
        tabBar->show();
    // Placed before it shows: shown first, in a window on screen, the view
    // would size its session's frame to a widget's default size at once.
    doResize();
    container->view->show();
    tabBar->setCurrentIndex(tabBar->count() - 1);
    return container->view;
}

void TavTeTabWidget::selectTeByNumber(int index)
{
    if (index < 0 || index >= containers.size())
        return;
    TavEmulatorContainer *container = containers[index];
    if (currentView && currentView != container->view)
        currentView->hide();
    currentView = container->view;
    currentSession = container->session;
    currentView->show();
    currentView->setFocus();
    frame->useApp(currentSession);
    frame->updateMenus();
    doResize();
}

void TavTeTabWidget::selectTab(int index)
{
    tabBar->setCurrentIndex(index);
}

int TavTeTabWidget::currentIndex() const
{
    return tabBar ? tabBar->currentIndex() : -1;
}

int TavTeTabWidget::count() const
{
    return tabBar ? tabBar->count() : 0;
}

app_s *TavTeTabWidget::sessionAt(int index) const
{
    return index >= 0 && index < containers.size() ? containers[index]->session : nullptr;
}

TavTeWidget *TavTeTabWidget::viewAt(int index) const
{
    return index >= 0 && index < containers.size() ? containers[index]->view : nullptr;
}

void TavTeTabWidget::currentChanged(int index)
{
    selectTeByNumber(index);
}

void TavTeTabWidget::tabCloseRequested(int index)
{
    closeTab(index, false);
}

void TavTeTabWidget::closeTab(int index, bool force)
{
    if (index < 0 || index >= containers.size())
        return;
    // The session of the tab being closed is the one that must not be
    // dropped, whichever tab is current.
    if (!force && frame->preventDisconnect(containers[index]->session))
        return;
    if (tabBar->count() < 2) {
        frame->closeWindow(force);
        return;
    }
    TavEmulatorContainer *container = containers[index];
    TavTeWidget *view = container->view;
    // The close may come from the view's own event or from a call still
    // running for its session: the view, and with it the session, goes once
    // control is back in the event loop.
    disconnect(view, &QObject::destroyed, this, &TavTeTabWidget::forgetView);
    view->hide();
    view->deleteLater();
    frame->forgetApp(container->session);
    delete container;
    removeEntry(index);
}

void TavTeTabWidget::removeEntry(int index)
{
    if (index == tabBar->currentIndex()) {
        currentView = nullptr;
        currentSession = nullptr;
    }
    // The entry goes before the tab, so that the tab bar's change report finds
    // the containers already matching it.
    containers.removeAt(index);
    tabBar->removeTab(index);
    if (tabBar->count() == 1) {
        tabBar->hide();
        doResize();
    }
    frame->updateMenus();
}

void TavTeTabWidget::forgetView(QObject *view)
{
    if (destroying)
        return;
    for (int i = 0; i < containers.size(); ++i) {
        if (static_cast<QObject *>(containers[i]->view) != view)
            continue;
        frame->forgetApp(containers[i]->session);
        delete containers[i];
        if (containers.size() == 1) {
            // The window's last session is gone: so is the window.
            containers.clear();
            currentView = nullptr;
            currentSession = nullptr;
            tabBar->removeTab(0);
            frame->closeWindow(true);
            return;
        }
        removeEntry(i);
        return;
    }
}

void TavTeTabWidget::closeCurrentTab()
{
    if (tabBar->count() == 1)
        return;
    closeTab(currentIndex(), false);
}

void TavTeTabWidget::closeTabWithWidget(TavTeWidget *view, bool force)
{
    for (int i = 0; i < containers.size(); ++i) {
        if (containers[i]->view == view) {
            closeTab(i, force);
            return;
        }
    }
}

void TavTeTabWidget::updateTitles()
{
    if (currentView)
        frame->setWindowTitle(QString::fromStdString(currentView->title()));
    for (int i = 0; i < containers.size() && i < tabBar->count(); ++i)
        tabBar->setTabText(i, QString::fromStdString(app_get_display_name(containers[i]->session)));
}

namespace {

// How far a view must move down so that its top edge falls on a whole device
// pixel: at a fractional ratio a view starting inside a pixel shows its frame
// buffer half a pixel off and blurred. Nothing when no small step helps.
int alignmentStep(int windowY, double ratio)
{
    constexpr int kLargestStep = 8;
    for (int step = 0; step < kLargestStep; ++step) {
        double device = (windowY + step) * ratio;
        if (std::fabs(device - std::round(device)) < 1e-6)
            return step;
    }
    return 0;
}

}  // namespace

void TavTeTabWidget::doResize()
{
    // Hidden by the tab widget, not merely not yet on screen.
    int top = tabBar->isHidden() ? 0 : tabBar->sizeHint().height();
    top += alignmentStep(mapTo(window(), QPoint(0, top)).y(), devicePixelRatioF());
    if (currentView) {
        currentView->setGeometry(0, top, width(), height() - top);
        currentView->doResize();
    }
    tabBar->resize(width(), tabBar->sizeHint().height());
}

void TavTeTabWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    doResize();
}

void TavTeTabWidget::printScreen()
{
    if (currentView)
        currentView->printScreen();
}
