#include "session/tav_dialog_zel.h"

#include <QObject>
#include <QTimer>

#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_hostdata.h"
#include "session/app_keys.h"
#include "session/app_macro.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/trace.h"

namespace {

// A time-out that expires while the session is inside its host-data call
// (a message box there runs the event loop) is tried again this much later.
constexpr int kGuardRetryMs = 10;

TavDialogZEL *zelDialogOf(app_s *app)
{
    return app ? dynamic_cast<TavDialogZEL *>(app->dialog) : nullptr;
}

// A macro's script ends where a line of the macro that is no script
// command (a key, a secret) waits behind it: that line and the rest of the
// macro run now, after the prompts the script waited for. The ended script
// is not touched again: the macro's next script replaces it.
int afterRun(app_s *app, const TavDialog *dialog, int result)
{
    if (result != TavDialog::kEnded || !app || app->dialog != dialog)
        return result;
    return app_macro_script_ended(app) ? TavDialog::kGoesOn : result;
}

}  // namespace

// Expiry posts the call to a later turn of the event loop through the
// context, which goes with the script: a script deleted meanwhile gets
// nothing.
class TavDialogZEL::Timer {
public:
    QTimer timer;
    QObject context;
};

TavDialogZEL::TavDialogZEL(app_s *app, const std::string &script)
    : TavDialog(app ? app_te(app) : nullptr, script), m_app(app), m_timer(std::make_unique<Timer>())
{
    m_timer->timer.setSingleShot(true);
    QObject::connect(&m_timer->timer, &QTimer::timeout, &m_timer->context, [this] { expired(); });
}

TavDialogZEL::~TavDialogZEL() = default;

void TavDialogZEL::scheduleTimeout(int milliseconds)
{
    ++m_ticket;
    m_timer->timer.start(milliseconds < 0 ? 0 : milliseconds);
}

void TavDialogZEL::cancelTimeout()
{
    ++m_ticket;
    m_timer->timer.stop();
}

bool TavDialogZEL::timeoutPending() const
{
    return m_timer->timer.isActive();
}

bool TavDialogZEL::hasTerminal() const
{
    return m_app && app_te(m_app);
}

void TavDialogZEL::expired()
{
    const uint64_t ticket = m_ticket;
    // Not from inside the timer's own signal: the call may end playback,
    // which deletes this script and its timer.
    QMetaObject::invokeMethod(
        &m_timer->context, [this, ticket] { deliver(ticket); }, Qt::QueuedConnection);
}

void TavDialogZEL::deliver(uint64_t ticket)
{
    if (ticket != m_ticket)
        return;
    app_s *app = m_app;
    if (!app || app->dialog != this || app->closing)
        return;
    if (app->oncom_guard) {
        m_timer->timer.start(kGuardRetryMs);
        return;
    }
    int result = app_dialog_run(app, -1);
    // May delete this script: nothing of it is touched after.
    app_dialog_handle_result(app, result);
}

void TavDialogZEL::_writeBytes(const char *data, size_t length)
{
    if (m_app && length)
        app_bcomout(m_app, data, static_cast<int>(length));
}

std::string TavDialogZEL::_hostText()
{
    // The session keeps no text for ^H.
    return std::string();
}

unsigned TavDialogZEL::_tickCount()
{
    return wingettickcount();
}

int TavDialogZEL::_portNumber()
{
    return m_app ? m_app->port : 0;
}

void TavDialogZEL::_scheduleTimeout(int milliseconds)
{
    scheduleTimeout(milliseconds);
}

void TavDialogZEL::_cancelTimeout()
{
    cancelTimeout();
}

void app_dialog_schedule_timeout(app_s *app, int milliseconds)
{
    if (TavDialogZEL *dialog = zelDialogOf(app))
        dialog->scheduleTimeout(milliseconds);
}

void app_dialog_cancel_timeout(app_s *app)
{
    if (TavDialogZEL *dialog = zelDialogOf(app))
        dialog->cancelTimeout();
}

int app_dialog_script_step(TavDialog *dialog, int ch)
{
    if (!dialog)
        return TavDialog::kError;
    // A session without a character terminal has nothing to wait on.
    auto *zel = dynamic_cast<TavDialogZEL *>(dialog);
    if (zel && !zel->hasTerminal())
        return TavDialog::kTimedOut;
    int result = dialog->Run(ch);
    return afterRun(zel ? zel->session() : nullptr, dialog, result);
}

int app_dialog_script_answer(TavDialog *dialog, bool password, const std::string &answer)
{
    if (!dialog)
        return TavDialog::kError;
    auto *zel = dynamic_cast<TavDialogZEL *>(dialog);
    int result = password ? dialog->setPasswordAnswer(answer) : dialog->setUserNameAnswer(answer);
    return afterRun(zel ? zel->session() : nullptr, dialog, result);
}

TavDialog *app_dialog_create(app_s *app, const char *script)
{
    if (!app)
        return nullptr;
    // Whoever made a script also deletes it with the session.
    app->env.release.dialog = app_dialog_release;
    return new TavDialogZEL(app, script ? script : "");
}

void app_dialog_release(app_s *app)
{
    if (!app || !app->dialog)
        return;
    TavDialog *dialog = app->dialog;
    app->dialog = nullptr;
    delete dialog;
}
