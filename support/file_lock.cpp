#include "support/file_lock.h"

#include "support/trace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FileLock::FileLock(const std::string &path, Failures failures)
{
    const bool traced = failures == Failures::Traced;
    // Whatever stands at path (a named pipe, a terminal), the open returns at
    // once and takes no controlling terminal; flock still waits for the lock.
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_error = errno;
        if (traced)
            TE_Trace(TRACE_ERRORS, "FileLock: cannot create %s: %s\n", path.c_str(), std::strerror(m_error));
        return;
    }
    m_opened = true;
    while (flock(m_fd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        m_error = errno;
        if (traced)
            TE_Trace(TRACE_ERRORS, "FileLock: cannot lock %s: %s\n", path.c_str(), std::strerror(m_error));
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
