#include "session/terminal_services.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "session/app_session.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/trace.h"

te_host_sender_fn te_host_sender = nullptr;

void comout(te_s *te, int byte)
{
    unsigned char b = static_cast<unsigned char>(byte);
    bcomout(te, &b, 1);
}

void bcomout(te_s *te, const void *bytes, int count)
{
    if (!te || !bytes || count <= 0)
        return;
    if (te_host_sender)
        te_host_sender(te, static_cast<const unsigned char *>(bytes), count);
}

// app_codepage_path lives with the other resource paths (platform_paths.cpp).

void app_set_te_title(app_s *session, const char *text)
{
    if (!session || !text || !session->window)
        return;
    winsettitle(session->window, text);
}

// No screen rewrite engine exists yet, so nobody mirrors the cursor.
void app_screen_update_cursor(te_s *, int, int) {}

void windowSizeChanged(te_s *, int, int) {}

// No session printer is configured yet: printing is not possible.
printjob *pmopen(te_s *)
{
    return nullptr;
}

bool WritePrintJob(printjob *, int)
{
    return false;
}

void ClosePrintJob(printjob *) {}
