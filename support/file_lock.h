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

    // Creates the lock file when needed (never through a link) and waits for
    // the lock; error() tells when that failed.
    explicit FileLock(const std::string &path, Failures failures = Failures::Traced);
    // Closing the file drops the lock.
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // The errno of a failed create or lock; 0 while the lock is held.
    int error() const { return m_error; }
    // Whether the lock file was opened: tells a failed lock from a failed
    // create.
    bool opened() const { return m_opened; }

private:
    int m_fd = -1;
    int m_error = 0;
    bool m_opened = false;
};
