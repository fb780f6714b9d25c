// An exclusive lock on a lock file that programs sharing a folder take before
// a step no other of them may come between (a check of a file and its
// replacement). The lock is advisory: only those who take it are held off.
#pragma once

#include <string>

class FileLock {
public:
    // Who tells of a failure: a caller that names its own step in the trace
    // takes it over, so that it is told once.
    enum class Failures {
        Traced,
        LeftToCaller
    };

    // How long a lock another program holds is waited for. The steps it
    // guards take milliseconds; a holder that keeps it longer is stopped or
    // hung, and the window that waits would freeze with it.
    static constexpr int kWaitMilliseconds = 3000;

    // Creates the lock file when needed (never through a link) and waits for
    // the lock, at most waitMilliseconds; error() tells when that failed
    // (EWOULDBLOCK: another program still holds it).
    explicit FileLock(const std::string &path, Failures failures = Failures::Traced,
                      int waitMilliseconds = kWaitMilliseconds);
    // Closing the file drops the lock.
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // The errno of a failed create or lock; 0 while the lock is held.
    int error() const { return m_error; }
    // Whether the lock file was opened: tells a failed lock from a failed
    // create.
    bool opened() const { return m_opened; }
    // Why the lock was not taken, in words for the user that follow the
    // lock file's name: "is a link", "is held by another program", or
    // "cannot be used: " and the system's reason.
    std::string failure() const;

private:
    int m_fd = -1;
    int m_error = 0;
    bool m_opened = false;
    bool m_link = false;
};
