// A folder whose file system fills up after a given number of bytes, for
// tests of what happens when a write fails half-way through a file.
//
// Where the test may mount (as root), the folder is a tmpfs of that size, a
// real full disk: writes past it fail with ENOSPC. Elsewhere it is a plain
// temporary folder and the process's file-size limit is set to that size
// while the folder lives: a write past it fails with EFBIG, on every file
// the process writes, which the code under test meets the same way. The
// signal that limit raises is ignored meanwhile, as a full disk raises none.
#pragma once

#include <dirent.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace testsupport {

class FillingFolder {
public:
    // tryMount false: the file-size limit even where a mount is allowed.
    explicit FillingFolder(size_t bytes, bool tryMount = true)
    {
        char name[] = "/tmp/zel-filling-XXXXXX";
        if (!mkdtemp(name))
            return;
        m_path = name;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (tryMount &&
            mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) == 0) {
            m_mounted = true;
            m_error = ENOSPC;
            return;
        }
        if (getrlimit(RLIMIT_FSIZE, &m_savedLimit) != 0)
            return;
        rlimit limit = m_savedLimit;
        limit.rlim_cur = bytes;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return;
        m_limited = true;
        m_savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        m_error = EFBIG;
    }
    ~FillingFolder()
    {
        if (m_limited) {
            setrlimit(RLIMIT_FSIZE, &m_savedLimit);
            std::signal(SIGXFSZ, m_savedSignal);
        }
        if (m_path.empty())
            return;
        // The files go with the mount; a plain folder is emptied first.
        if (m_mounted)
            umount2(m_path.c_str(), MNT_DETACH);
        else if (DIR *folder = opendir(m_path.c_str())) {
            while (dirent *entry = readdir(folder))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    unlink((m_path + "/" + entry->d_name).c_str());
            closedir(folder);
        }
        rmdir(m_path.c_str());
    }
    FillingFolder(const FillingFolder &) = delete;
    FillingFolder &operator=(const FillingFolder &) = delete;

    // Empty when no such folder could be made.
    const std::string &path() const { return m_path; }
    bool ready() const { return m_mounted || m_limited; }
    // The error a write past the size fails with, and the system's text.
    int error() const { return m_error; }
    std::string reason() const { return std::strerror(m_error); }
    const char *kind() const { return m_mounted ? "a full tmpfs" : "a file-size limit"; }

private:
    std::string m_path;
    bool m_mounted = false;
    bool m_limited = false;
    int m_error = 0;
    rlimit m_savedLimit{};
    void (*m_savedSignal)(int) = SIG_DFL;
};

}  // namespace testsupport
