#include "session/terminal_services.h"

#include "net/tav_connection.h"
#include "session/app_session.h"
#include "session/platform_paths.h"
#include "src/lib/pgl/pgl_window.h"
#include "terminal/te.h"

namespace {

// The terminal's bytes for the host (replies, answerback) go out through the
// session's connection; without one they go nowhere.
void sendToHost(te_s *te, const unsigned char *bytes, int count)
{
    app_s *app = te->session;
    if (app && app->connection && bytes && count > 0)
        app->connection->Comout(bytes, static_cast<unsigned long>(count));
}

void setTitle(te_s *te, const char *text)
{
    app_set_te_title(te->session, text);
}

// No screen rewrite engine exists yet, so nobody mirrors the cursor.
void cursorMoved(te_s *, int, int) {}

void sizeChanged(te_s *, int, int) {}

const char *codepagePath(te_s *, int ibm)
{
    return app_codepage_path(ibm);
}

// No session printer is configured yet: printing is not possible.
printjob *printOpen(te_s *)
{
    return nullptr;
}

bool printWrite(te_s *, printjob *job, int byte)
{
    return WritePrintJob(job, byte);
}

void printClose(te_s *, printjob *job)
{
    ClosePrintJob(job);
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
    return host;
}

// app_codepage_path lives with the other resource paths (platform_paths.cpp).

void app_set_te_title(app_s *session, const char *text)
{
    if (!session || !text || !session->window)
        return;
    winsettitle(session->window, text);
}

bool WritePrintJob(printjob *, int)
{
    return false;
}

void ClosePrintJob(printjob *) {}
