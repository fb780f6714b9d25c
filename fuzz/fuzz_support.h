// Helpers shared by the harnesses: the input as a file in memory (for readers
// that take a path) and a private scratch folder on a memory file system.
#pragma once

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// One anonymous memory file per harness, refilled for each input; its path
// under /proc opens as a regular file.
class MemoryFile {
public:
    explicit MemoryFile(const char *name)
    {
        fd_ = memfd_create(name, 0);
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    const char *fill(const void *data, size_t size)
    {
        if (ftruncate(fd_, 0) != 0 || (size && pwrite(fd_, data, size, 0) != ssize_t(size))) {
            std::perror("memory file");
            std::abort();
        }
        return path_.c_str();
    }
    const char *path() const { return path_.c_str(); }

private:
    int fd_;
    std::string path_;
};

// A folder of the harness's own, on /dev/shm when there is one, so that
// readers that need a named file or a rename do not touch the disk. It goes
// when the run ends normally; a run that stops on a finding leaves it, and
// the next run of a harness removes the folders of runs no longer alive.
inline char *scratchFolderName()
{
    static char name[64];
    return name;
}

inline void removeScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolderName(), ignored);
}

inline const std::string &scratchFolder()
{
    static const std::string folder = [] {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(base, error)) {
            std::string name = entry.path().filename().string();
            if (name.rfind("zel-fuzz-", 0) != 0)
                continue;
            std::string pid = "/proc/" + name.substr(9);
            if (access(pid.c_str(), F_OK) != 0)
                std::filesystem::remove_all(entry.path(), error);
        }
        std::snprintf(scratchFolderName(), 64, "%s/zel-fuzz-%d", base.c_str(), int(getpid()));
        if (mkdir(scratchFolderName(), 0700) != 0 && errno != EEXIST) {
            std::perror("scratch folder");
            std::abort();
        }
        std::atexit(removeScratchFolder);
        return std::string(scratchFolderName());
    }();
    return folder;
}

}  // namespace fuzz
