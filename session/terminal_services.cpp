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

namespace {

bool isRegularFile(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

const char *app_codepage_path(int ibm)
{
    static std::string found;
    const char *file = ibm ? "ibmcodepage.dat" : "codepage.dat";
    found.clear();
    // The application's own resources first, then the tree named by RDROOT.
    const char *roots[] = {std::getenv("ZEL_RESOURCE_DIR"), std::getenv("RDROOT")};
    for (const char *root : roots) {
        if (!root || !*root)
            continue;
        for (const char *sub : {"/", "/data/"}) {
            std::string candidate = std::string(root) + sub + file;
            if (isRegularFile(candidate)) {
                found = candidate;
                return found.c_str();
            }
        }
    }
    return found.c_str();
}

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
