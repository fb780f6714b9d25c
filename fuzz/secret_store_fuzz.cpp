// The secret store's file as anything may have left it: lookups never read
// out of bounds, and an item written over any content reads back intact.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "session/secret_store.h"

namespace {

// A private data folder for this process: the harness's scratch folder,
// which goes when the run ends (a folder of its own under /tmp stayed behind
// after every run).
std::string storeFile()
{
    static const std::string path = [] {
        const std::string &folder = fuzz::scratchFolder();
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        std::string store = folder + "/Quillon-ZEL";
        mkdir(store.c_str(), 0700);
        return store + "/secrets";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = storeFile();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    close(fd);

    // The second word of the first line, as a handle the file may hold.
    std::string text(reinterpret_cast<const char *>(data), size);
    std::string first = text.substr(0, text.find('\n'));
    std::string::size_type blank = first.find(' ');
    if (blank != std::string::npos) {
        std::string handle = first.substr(blank + 1, first.find(' ', blank + 1) - blank - 1);
        std::free(app_macro_get_secure(nullptr, handle.c_str()));
    }
    std::free(app_macro_get_secure(nullptr, "0123456789abcdef0123456789abcdef"));

    if (app_macro_write_secure(nullptr, "fuzz secret", "fuzz-handle")) {
        char *back = app_macro_get_secure(nullptr, "fuzz-handle");
        if (!back || std::strcmp(back, "fuzz secret") != 0)
            std::abort();
        std::free(back);
    }
    return 0;
}
