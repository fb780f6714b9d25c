#include "support/user_file.h"

#include "support/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

UserFileCheck refused(UserFileProblem problem, int error, const struct stat *info)
{
    UserFileCheck check;
    check.problem = problem;
    check.error = error;
    if (info) {
        check.info = *info;
        check.mode = info->st_mode;
        check.size = static_cast<long long>(info->st_size);
    }
    return check;
}

UserFileCheck systemFailure(int error)
{
    return refused(error == ENOENT ? UserFileProblem::Missing : UserFileProblem::System, error, nullptr);
}

// What the rules make of what stands at the name (lstat) or of the file
// opened (fstat).
UserFileCheck judge(const struct stat &info, const UserFileRules &rules, bool sizeCounts)
{
    if (S_ISLNK(info.st_mode))
        return refused(UserFileProblem::Link, ELOOP, &info);
    if (!S_ISREG(info.st_mode))
        return refused(UserFileProblem::NotRegular, S_ISDIR(info.st_mode) ? EISDIR : EINVAL, &info);
    if (rules.ownOnly && info.st_uid != geteuid())
        return refused(UserFileProblem::Foreign, EPERM, &info);
    if (sizeCounts && rules.maxBytes > 0 && static_cast<long long>(info.st_size) > rules.maxBytes)
        return refused(UserFileProblem::TooLarge, EFBIG, &info);
    UserFileCheck check;
    check.info = info;
    check.mode = info.st_mode;
    check.size = static_cast<long long>(info.st_size);
    return check;
}

// A file that can hold a secret is its owner's alone; a new one is 0600.
bool narrowMode(int fd, UserFileCheck &check, bool created)
{
    const mode_t wanted = created ? 0600 : (check.mode & 0600);
    if (!created && (check.mode & 0177) == 0)
        return true;
    if (fchmod(fd, wanted) != 0) {
        check = refused(UserFileProblem::System, errno, nullptr);
        return false;
    }
    check.narrowed = !created;
    check.modeBefore = check.mode & 07777;
    check.mode = (check.mode & ~07777) | wanted;
    return true;
}

}  // namespace

const char *UserFileKindText(mode_t mode)
{
    return S_ISDIR(mode)                 ? "a folder"
        : S_ISFIFO(mode)                 ? "a named pipe"
        : S_ISSOCK(mode)                 ? "a socket"
        : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
        : S_ISLNK(mode)                  ? "a link"
        : S_ISREG(mode)                  ? "a regular file"
                                         : "not a file";
}

std::string UserFileWhy(const UserFileCheck &check)
{
    switch (check.problem) {
    case UserFileProblem::None: return std::string();
    case UserFileProblem::Missing: return "it does not exist";
    case UserFileProblem::System: return std::string("it cannot be opened (") + std::strerror(check.error) + ")";
    case UserFileProblem::Link: return "it is a link, which is not followed";
    case UserFileProblem::NotRegular:
        return std::string("it is ") + UserFileKindText(check.mode) + ", not a regular file";
    case UserFileProblem::Foreign: return "it belongs to another user";
    case UserFileProblem::TooLarge:
        return "it is " + std::to_string(check.size) + " bytes, more than such a file may be";
    case UserFileProblem::Grew: return "it grew beyond what such a file may be while it was read";
    }
    return std::string();
}

std::string UserFileWriteWhy(const UserFileCheck &check)
{
    if (check.problem == UserFileProblem::System)
        return std::string("it could not be written (") + std::strerror(check.error) + ")";
    return UserFileWhy(check);
}

int UserFileOpenRead(const char *path, const UserFileRules &rules, UserFileCheck &check)
{
    check = UserFileCheck();
    if (!path || !*path) {
        check = systemFailure(ENOENT);
        return -1;
    }
    struct stat info;
    // The name first: a link is refused as such, not as a failed open, and
    // a named pipe is never opened, which would release a program waiting
    // to write into it.
    if ((rules.followLinks ? stat(path, &info) : lstat(path, &info)) != 0) {
        check = systemFailure(errno);
        return -1;
    }
    check = judge(info, rules, true);
    if (!check.ok())
        return -1;
    // Non-blocking and without a controlling terminal: a named pipe or a
    // terminal put at the name cannot hold the open. What was put there since
    // the look above is found by fstat.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (rules.followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        int error = errno;
        if (error == ELOOP && !rules.followLinks && lstat(path, &info) == 0 && S_ISLNK(info.st_mode))
            check = refused(UserFileProblem::Link, ELOOP, &info);
        else
            check = systemFailure(error);
        return -1;
    }
    if (fstat(fd, &info) != 0)
        check = systemFailure(errno);
    else
        check = judge(info, rules, true);
    if (check.ok() && rules.privateMode)
        narrowMode(fd, check, false);
    check.opened = true;
    if (!check.ok()) {
        close(fd);
        return -1;
    }
    return fd;
}

bool UserFileRead(const char *path, const UserFileRules &rules, std::string &bytes, UserFileCheck &check)
{
    bytes.clear();
    int fd = UserFileOpenRead(path, rules, check);
    if (fd < 0)
        return false;
    if (check.size > 0)
        bytes.reserve(static_cast<size_t>(check.size));
    char chunk[16384];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            check = refused(UserFileProblem::System, errno, nullptr);
            check.opened = true;
            break;
        }
        if (got == 0)
            break;
        // A file that grows while it is read is held to the bound too.
        if (rules.maxBytes > 0 && static_cast<long long>(bytes.size()) + got > rules.maxBytes) {
            check.problem = UserFileProblem::Grew;
            check.error = EFBIG;
            break;
        }
        bytes.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    if (!check.ok()) {
        // What was read may be a secret; it is not left in freed memory.
        std::fill(bytes.begin(), bytes.end(), '\0');
        bytes.clear();
        return false;
    }
    return true;
}

int UserFileOpenWrite(const char *path, const UserFileRules &rules, bool append, UserFileCheck &check, bool *created)
{
    check = UserFileCheck();
    if (created)
        *created = false;
    if (!path || !*path) {
        check = systemFailure(ENOENT);
        return -1;
    }
    struct stat info;
    bool fresh = false;
    if (lstat(path, &info) != 0) {
        fresh = true;
    } else {
        check = judge(info, rules, false);
        if (!check.ok())
            return -1;
    }
    int fd =
        open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0), 0600);
    if (fd < 0) {
        int error = errno;
        // What stands at the name now says why, where there is something.
        if (lstat(path, &info) == 0 && !(check = judge(info, rules, false)).ok())
            return -1;
        check = systemFailure(error);
        if (check.problem == UserFileProblem::Missing)
            check.problem = UserFileProblem::System;
        return -1;
    }
    if (fstat(fd, &info) != 0)
        check = systemFailure(errno);
    else
        check = judge(info, rules, false);
    if (check.ok() && (fresh || rules.privateMode))
        narrowMode(fd, check, fresh);
    // Emptied only once it is known to be a regular file of the user's.
    if (check.ok() && !append && ftruncate(fd, 0) != 0)
        check = refused(UserFileProblem::System, errno, nullptr);
    if (!check.ok()) {
        close(fd);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (created)
        *created = fresh;
    return fd;
}

UserFileCheck UserFileLook(const char *path, const UserFileRules &rules)
{
    struct stat info;
    if (!path || !*path)
        return systemFailure(ENOENT);
    if (lstat(path, &info) != 0)
        return systemFailure(errno);
    if (S_ISLNK(info.st_mode) && rules.followLinks) {
        if (stat(path, &info) != 0)
            return systemFailure(errno);
    }
    return judge(info, rules, false);
}

bool UserFileReplace(const char *path, const void *data, size_t size, const UserFileRules &rules, UserFileCheck &check,
                     int newFileMode)
{
    check = UserFileLook(path, rules);
    // Missing, or a link that is not followed: the rename puts the new file
    // in its place, and what a link named is left alone.
    if (check.problem == UserFileProblem::Missing || check.problem == UserFileProblem::Link)
        check = UserFileCheck();
    if (!check.ok()) {
        // Callers that report errno say why, as for a failed write.
        errno = check.error;
        return false;
    }
    if (rules.privateMode && newFileMode < 0)
        newFileMode = 0600;
    if (!AtomicWriteFile(path, data, size, newFileMode, rules.followLinks, rules.privateMode)) {
        check = refused(UserFileProblem::System, errno, nullptr);
        return false;
    }
    return true;
}
