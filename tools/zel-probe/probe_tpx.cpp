// zel-probe tpx-get FILE KEY: prints the key's value as a session reads it.
// zel-probe tpx-set FILE KEY VALUE: sets the key and saves the file (a
// missing file is created).
#include "tools/zel-probe/probe_registry.h"

#include "support/tav_dict.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace {

int tpxGet(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tpx-get FILE KEY\n");
        return 2;
    }
    TavDict dict(argv[1]);
    if (!dict.isValid()) {
        std::fprintf(stderr, "tpx-get: cannot read %s\n", argv[1]);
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
        std::fprintf(stderr, "tpx-set: cannot read %s\n", argv[1]);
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

} // namespace

ZEL_PROBE_COMMAND("tpx-get", "FILE KEY", tpxGet);
ZEL_PROBE_COMMAND("tpx-set", "FILE KEY VALUE", tpxSet);
