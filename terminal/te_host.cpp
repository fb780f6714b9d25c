// The terminal's calls upward, each through the table its host filled.
#include "terminal/te_host.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "terminal/te.h"

void comout(te_s *te, int byte)
{
    // Only the low eight bits survive, so 0x141 goes out as 0x41.
    unsigned char b = static_cast<unsigned char>(byte);
    bcomout(te, &b, 1);
}

void bcomout(te_s *te, const void *bytes, int count)
{
    // The host's send entry can rely on a non-null buffer and at least one byte.
    if (!te || !bytes || count <= 0)
        return;
    if (te->host.send)
        te->host.send(te, static_cast<const unsigned char *>(bytes), count);
}

void app_screen_update_cursor(te_s *te, int column, int row)
{
    if (te && te->host.cursor_moved)
        te->host.cursor_moved(te, column, row);
}

void windowSizeChanged(te_s *te, int columns, int rows)
{
    if (te && te->host.size_changed)
        te->host.size_changed(te, columns, rows);
}

printjob *pmopen(te_s *te)
{
    return te && te->host.print_open ? te->host.print_open(te) : nullptr;
}

// False covers both a missing job or entry and a write the host refused; the caller cannot tell
// them apart.
bool te_print_write(te_s *te, printjob *job, int byte)
{
    return te && job && te->host.print_write ? te->host.print_write(te, job, byte) : false;
}

void te_print_close(te_s *te, printjob *job)
{
    if (te && job && te->host.print_close)
        te->host.print_close(te, job);
}

void te_set_title(te_s *te, const char *text)
{
    if (te && text && te->host.set_title)
        te->host.set_title(te, text);
}

void te_report(te_s *te, const char *title, const char *message)
{
    if (te && title && message && te->host.report)
        te->host.report(te, title, message);
}

const char *te_codepage_path(te_s *te, int ibm)
{
    // The host's answer is final, even when null or empty; the default search runs only when the
    // entry is unset.
    if (te && te->host.codepage_path)
        return te->host.codepage_path(te, ibm);
    return te_default_codepage_path(ibm);
}

namespace {

bool isRegularFile(const std::string &path)
{
    // stat follows symbolic links, so a link to a regular file passes while a directory of that
    // name does not.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

const char *te_default_codepage_path(int ibm)
{
    // One buffer serves all terminals, so a call for another session also invalidates the earlier
    // pointer.
    static std::string found;
    const char *file = ibm ? "ibmcodepage.dat" : "codepage.dat";
    found.clear();
    // The application's own resources first, then the tree named by RDROOT.
    const char *roots[] = {std::getenv("ZEL_RESOURCE_DIR"), std::getenv("RDROOT")};
    for (const char *root : roots) {
        // An empty root would otherwise turn into "/codepage.dat" at the top of the file system.
        if (!root || !*root)
            continue;
        // With root "/opt/z", "/opt/z/codepage.dat" is tried before "/opt/z/data/codepage.dat".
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
