// zel-probe tpx-get FILE KEY: prints the key's value as a session reads it.
// zel-probe tpx-set FILE KEY VALUE: sets the key and saves the file (a
// missing file is created).
#include "tools/zel-probe/probe_registry.h"

#include "support/dict_store.h"
#include "support/tav_dict.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why a session file cannot be read, in the words a user can act on.
std::string whyUnreadable(const char *path)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return errno == ENOENT ? "no such file" : std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return "it is a folder";
    if (!S_ISREG(info.st_mode))
        return "it is not a regular file (a device, pipe or socket)";
    if (info.st_size > static_cast<off_t>(DICT_MAX_FILE_SIZE))
        return "it is " + std::to_string(static_cast<long long>(info.st_size)) +
            " bytes, more than a session file may be (" + std::to_string(DICT_MAX_FILE_SIZE) + ")";
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    close(fd);
    return "it could not be read";
}

int tpxGet(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tpx-get FILE KEY\n");
        return 2;
    }
    TavDict dict(argv[1]);
    if (!dict.isValid()) {
        std::fprintf(stderr, "tpx-get: cannot read %s: %s\n", argv[1], whyUnreadable(argv[1]).c_str());
        return 2;
    }
    const char *value = dict.charValueForKey(argv[2]);
    if (!value) {
        std::fprintf(stderr, "tpx-get: %s not found\n", argv[2]);
        return 1;
    }
    std::printf("%s\n", value);
    return 0;
}

int tpxSet(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: tpx-set FILE KEY VALUE\n");
        return 2;
    }
    struct stat info;
    bool exists = stat(argv[1], &info) == 0 || errno != ENOENT;
    TavDict read(argv[1]);
    TavDict empty;
    TavDict &dict = exists ? read : empty;
    if (!dict.isValid()) {
        std::fprintf(stderr, "tpx-set: cannot read %s: %s\n", argv[1], whyUnreadable(argv[1]).c_str());
        return 2;
    }
    if (!dict.setStringForKey(argv[2], argv[3])) {
        std::fprintf(stderr, "tpx-set: cannot set %s (line too long, or a bad key or value)\n", argv[2]);
        return 1;
    }
    if (!dict.saveDict(argv[1])) {
        std::fprintf(stderr, "tpx-set: cannot save %s; the old file is kept\n", argv[1]);
        return 1;
    }
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("tpx-get", "FILE KEY", tpxGet);
ZEL_PROBE_COMMAND("tpx-set", "FILE KEY VALUE", tpxSet);
