#include "support/file_lock.h"

#include "support/trace.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long long monotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

FileLock::FileLock(const std::string &path, Failures failures, int waitMilliseconds)
{
    const bool traced = failures == Failures::Traced;
    // Whatever stands at path (a named pipe, a terminal), the open returns at
    // once and takes no controlling terminal.
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_error = errno;
        struct stat info;
        // The system calls a link refused by O_NOFOLLOW a loop of links.
        m_link = m_error == ELOOP && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        if (traced)
            TE_Trace(TRACE_ERRORS, "FileLock: %s %s\n", path.c_str(), failure().c_str());
        return;
    }
    m_opened = true;
    // flock has no time-out of its own: the lock is tried without waiting,
    // with pauses that grow from 1 ms to 50 ms, until the bound.
    const long long deadline = monotonicMilliseconds() + waitMilliseconds;
    long pause = 1;
    while (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        if (error == EINTR)
            continue;
        if (error == EWOULDBLOCK && monotonicMilliseconds() < deadline) {
            timespec step{0, pause * 1000000L};
            nanosleep(&step, nullptr);
            pause = pause < 50 ? pause * 2 : 50;
            continue;
        }
        m_error = error;
        if (traced)
            TE_Trace(TRACE_ERRORS, "FileLock: %s %s\n", path.c_str(), failure().c_str());
        close(m_fd);
        m_fd = -1;
        return;
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::string FileLock::failure() const
{
    if (m_link)
        return "is a link";
    if (m_error == EWOULDBLOCK && m_opened)
        return "is held by another program";
    return std::string("cannot be used: ") + std::strerror(m_error);
}
