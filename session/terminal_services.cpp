#include "session/terminal_services.h"

#include "rewrite/tav_screens.h"
#include "session/app_keys.h"
#include "session/app_print.h"
#include "session/app_session.h"
#include "session/app_titles.h"
#include "session/platform_paths.h"
#include "src/lib/pgl/pgl_window.h"
#include "terminal/te.h"

namespace {

// The terminal's bytes for the host (replies, answerback) go out through the
// session's connection; without one they go nowhere.
void sendToHost(te_s *te, const unsigned char *bytes, int count)
{
    app_terminal_send(te->session, bytes, count);
}

void setTitle(te_s *te, const char *text)
{
    app_set_te_title(te->session, text);
}

// The rewrite engine puts the mirror's cursor where this one went.
void cursorMoved(te_s *te, int column, int row)
{
    app_s *app = te ? te->session : nullptr;
    if (app && app->screens)
        app->screens->updateCursor(column, row);
}

void sizeChanged(te_s *, int, int) {}

const char *codepagePath(te_s *, int ibm)
{
    return app_codepage_path(ibm);
}

// The session's print job; the terminal holds it until it closes it. A job
// that a later start (a screen print) ended takes no more bytes, and the
// channel that held it closes.
printjob *printOpen(te_s *te)
{
    return app_print_open_for_terminal(te ? te->session : nullptr);
}

bool printWrite(te_s *te, printjob *job, int byte)
{
    app_s *app = te ? te->session : nullptr;
    return app_print_is_current(app, job) && WritePrintJob(app, byte);
}

void printClose(te_s *te, printjob *job)
{
    app_s *app = te ? te->session : nullptr;
    if (app_print_is_current(app, job))
        ClosePrintJob(app);
}

// Why a print or capture file of the terminal was not written: the terminal
// asks from inside the host's data, so the box waits for the event loop.
void reportToUser(te_s *te, const char *title, const char *message)
{
    if (title && message)
        app_show_warning_later(title, message, te ? te->session : nullptr);
}

}  // namespace

te_host app_terminal_host(app_s *session)
{
    te_host host{};
    host.context = session;
    host.send = sendToHost;
    host.set_title = setTitle;
    host.cursor_moved = cursorMoved;
    host.size_changed = sizeChanged;
    host.codepage_path = codepagePath;
    host.print_open = printOpen;
    host.print_write = printWrite;
    host.print_close = printClose;
    host.report = reportToUser;
    return host;
}

// app_codepage_path lives with the other resource paths (platform_paths.cpp).

std::string app_host_title_text(const char *text)
{
    std::string out;
    if (!text)
        return out;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    int characters = 0;
    while (*p) {
        unsigned char c = *p;
        // C1 controls arrive as two-byte UTF-8 sequences (C2 80 to C2 9F).
        if (c == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F) {
            p += 2;
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            ++p;
            continue;
        }
        // A byte that starts a character counts; continuation bytes ride with
        // the character they belong to, so the cap never splits one.
        bool starts = (c & 0xC0) != 0x80;
        if (starts && characters == kHostTitleMaxCharacters)
            break;
        characters += starts;
        out += static_cast<char>(c);
        ++p;
    }
    return out;
}

void app_set_te_title(app_s *session, const char *text)
{
    if (!session || !text)
        return;
    session->host_title = app_host_title_text(text);
    app_update_title(session);
}
