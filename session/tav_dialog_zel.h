// The dialog script of a session: the interpreter bound to the session's
// connection, clock, port and answers, with a real time-out call. The
// session's own calls on its running script are here too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "session/tav_dialog.h"

struct app_s;

class TavDialogZEL : public TavDialog {
public:
    // A script on the session's character terminal.
    TavDialogZEL(app_s *app, const std::string &script);
    ~TavDialogZEL() override;

    // Starts (again) or stops the single time-out call.
    void scheduleTimeout(int milliseconds);
    void cancelTimeout();
    bool timeoutPending() const;
    bool hasTerminal() const;
    app_s *session() const { return m_app; }

protected:
    void _writeBytes(const char *data, size_t length) override;
    std::string _hostText() override;
    unsigned _tickCount() override;
    int _portNumber() override;
    void _scheduleTimeout(int milliseconds) override;
    void _cancelTimeout() override;

private:
    class Timer;
    void expired();
    void deliver(uint64_t ticket);

    app_s *m_app;
    // The single-shot timer (Qt, kept out of this header, which reaches
    // code that uses Qt's keywords as names).
    std::unique_ptr<Timer> m_timer;
    // Each schedule or cancel makes the calls already posted stale.
    uint64_t m_ticket = 0;
};

// The session's services for its running script: they (re)start and stop the
// script's time-out call; nothing without a script.
void app_dialog_schedule_timeout(app_s *app, int milliseconds);
void app_dialog_cancel_timeout(app_s *app);

// One host character for the script, and its answer to a user-name or
// password question (app_dialog_run in app_hostdata.h brings them together).
int app_dialog_script_step(TavDialog *dialog, int ch);
int app_dialog_script_answer(TavDialog *dialog, bool password, const std::string &answer);

// Makes a script for the session; the caller makes it the session's
// (app_dialog_start).
TavDialog *app_dialog_create(app_s *app, const char *script);
// Deletes the session's script, if any, with its time-out.
void app_dialog_release(app_s *app);
