#include "support/atomic_file.h"

#include "support/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

AtomicWriteFileHook g_hook = nullptr;
void *g_hookContext = nullptr;

// Same bound as the kernel's own (ELOOP): a longer chain is a loop.
constexpr int kMaxLinkHops = 40;

std::string folderOf(const std::string &path)
{
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string &path)
{
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the path that is finally written. exists tells
// whether that path is there (a dangling link names a file still to create).
bool resolveTarget(const char *path, std::string &target, bool &exists, struct stat &info)
{
    target = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        if (lstat(target.c_str(), &info) != 0) {
            if (errno == ENOENT) {
                exists = false;
                return true;
            }
            int error = errno;
            TE_Trace(TRACE_ERRORS, "AtomicWriteFile: cannot examine %s: %s\n", target.c_str(), std::strerror(error));
            errno = error;
            return false;
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            return true;
        }
        char link[4096];
        ssize_t length = readlink(target.c_str(), link, sizeof link - 1);
        if (length < 0) {
            int error = errno;
            TE_Trace(TRACE_ERRORS, "AtomicWriteFile: cannot read link %s: %s\n", target.c_str(), std::strerror(error));
            errno = error;
            return false;
        }
        link[length] = '\0';
        if (link[0] == '/')
            target = link;
        else
            target = folderOf(target) + "/" + link;
    }
    TE_Trace(TRACE_ERRORS, "AtomicWriteFile: too many links from %s\n", path);
    errno = ELOOP;
    return false;
}

mode_t currentUmask()
{
    // Reading the mask means setting it; put it straight back.
    mode_t mask = umask(022);
    umask(mask);
    return mask;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

void SetAtomicWriteFileHook(AtomicWriteFileHook hook, void *context)
{
    g_hook = hook;
    g_hookContext = context;
}

bool AtomicWriteFile(const char *path, const void *data, size_t size, int new_file_mode, bool follow_links,
                     bool owner_only)
{
    if (!path || !*path || (!data && size > 0)) {
        TE_Trace(TRACE_ERRORS, "AtomicWriteFile: no path or no data\n");
        errno = EINVAL;
        return false;
    }
    if (g_hook)
        g_hook(path, g_hookContext);
    std::string target;
    bool exists = false;
    struct stat info;
    if (follow_links) {
        if (!resolveTarget(path, target, exists, info))
            return false;
    } else {
        target = path;
        if (lstat(path, &info) == 0) {
            // The link is replaced as if no file stood there.
            exists = !S_ISLNK(info.st_mode);
        } else if (errno != ENOENT) {
            int error = errno;
            TE_Trace(TRACE_ERRORS, "AtomicWriteFile: cannot examine %s: %s\n", path, std::strerror(error));
            errno = error;
            return false;
        }
    }
    if (exists && !S_ISREG(info.st_mode)) {
        // Renaming over a device or a folder would replace it, not write it.
        TE_Trace(TRACE_ERRORS, "AtomicWriteFile: %s is not a regular file\n", target.c_str());
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return false;
    }

    if (exists && access(target.c_str(), W_OK) != 0) {
        // A rename would replace a file the user made read-only; writing in
        // place would have been refused, and so is this.
        int error = errno;
        TE_Trace(TRACE_ERRORS, "AtomicWriteFile: %s is not writable: %s\n", target.c_str(), std::strerror(error));
        errno = error;
        return false;
    }

    std::string temporary = folderOf(target) + "/." + baseOf(target) + ".XXXXXX";
    int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        TE_Trace(TRACE_ERRORS, "AtomicWriteFile: cannot create a temporary file beside %s: %s\n", target.c_str(),
                 std::strerror(error));
        errno = error;
        return false;
    }
    const char *failed = nullptr;
    int error = 0;
    mode_t mode = exists     ? (info.st_mode & (owner_only ? 07700 : 07777))
        : new_file_mode >= 0 ? static_cast<mode_t>(new_file_mode & 07777)
                             : (0666 & ~currentUmask());
    if (!writeAll(fd, static_cast<const char *>(data), size))
        failed = "write";
    else if (fsync(fd) != 0)
        failed = "flush";
    else if (fchmod(fd, mode) != 0)
        failed = "set the mode of";
    if (failed)
        error = errno;
    if (!failed && exists && (info.st_uid != geteuid() || info.st_gid != getegid())) {
        // Only a privileged process may hand the file back to its owner; an
        // ordinary one keeps the new file as its own, as a plain write would not,
        // but the old mode still applies.
        if (fchown(fd, info.st_uid, info.st_gid) != 0)
            TE_Trace(TRACE_INTERNAL, "AtomicWriteFile: %s now belongs to this user\n", target.c_str());
    }
    if (close(fd) != 0 && !failed) {
        failed = "close";
        error = errno;
    }
    if (!failed && rename(temporary.c_str(), target.c_str()) != 0) {
        failed = "rename";
        error = errno;
    }
    if (failed) {
        unlink(temporary.c_str());
        TE_Trace(TRACE_ERRORS, "AtomicWriteFile: cannot %s %s: %s; the old file is kept\n", failed,
                 failed == std::string("rename") ? target.c_str() : temporary.c_str(), std::strerror(error));
        // The caller may tell the user why (a full disk).
        errno = error;
        return false;
    }
    // The rename itself is only durable once the folder is flushed.
    int folder = open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}
