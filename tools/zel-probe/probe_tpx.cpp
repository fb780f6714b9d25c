// zel-probe tpx-get FILE KEY: prints the key's value as a session reads it.
// zel-probe tpx-set FILE KEY VALUE: sets the key and saves the file (a
// missing file is created); tpx-set - does so for each FILE<tab>KEY<tab>VALUE
// line of standard input, stopping at the first failure.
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

int setOne(const char *path, const char *key, const char *value)
{
    struct stat info;
    bool exists = stat(path, &info) == 0 || errno != ENOENT;
    TavDict read(path);
    TavDict empty;
    TavDict &dict = exists ? read : empty;
    if (!dict.isValid()) {
        std::fprintf(stderr, "tpx-set: cannot read %s: %s\n", path, whyUnreadable(path).c_str());
        return 2;
    }
    if (!dict.setStringForKey(key, value)) {
        std::fprintf(stderr, "tpx-set: cannot set %s (line too long, or a bad key or value)\n", key);
        return 1;
    }
    if (!dict.saveDict(path)) {
        std::fprintf(stderr, "tpx-set: cannot save %s; the old file is kept\n", path);
        return 1;
    }
    return 0;
}

// "tpx-set -": one "FILE<tab>KEY<tab>VALUE" line of standard input per key,
// each read and saved as its own call would. A test that writes hundreds of
// keys pays one start of this sanitized program instead of hundreds.
int setFromInput()
{
    std::string line;
    int number = 0;
    for (int c = std::getchar();; c = std::getchar()) {
        if (c != '\n' && c != EOF) {
            line += static_cast<char>(c);
            continue;
        }
        if (c == EOF && line.empty())
            return 0;
        ++number;
        size_t first = line.find('\t');
        size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos) {
            std::fprintf(stderr, "tpx-set: line %d is not FILE<tab>KEY<tab>VALUE\n", number);
            return 2;
        }
        std::string path = line.substr(0, first);
        std::string key = line.substr(first + 1, second - first - 1);
        int status = setOne(path.c_str(), key.c_str(), line.c_str() + second + 1);
        if (status != 0)
            return status;
        if (c == EOF)
            return 0;
        line.clear();
    }
}

int tpxSet(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "-") == 0)
        return setFromInput();
    if (argc != 4) {
        std::fprintf(stderr, "usage: tpx-set FILE KEY VALUE, or tpx-set - with FILE<tab>KEY<tab>VALUE lines\n");
        return 2;
    }
    return setOne(argv[1], argv[2], argv[3]);
}

}  // namespace

ZEL_PROBE_COMMAND("tpx-get", "FILE KEY", tpxGet);
ZEL_PROBE_COMMAND("tpx-set", "FILE KEY VALUE | -", tpxSet);
