// Streams that never leave a cut line behind.
#include "support/line_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Writes all of size bytes; false, with errno, when the file took fewer.
bool writeAll(int fd, const char *bytes, size_t size, off_t *lineEnd)
{
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        if (lineEnd) {
            // Where these bytes landed: an appending file may have grown
            // by another writer's bytes meanwhile.
            const void *newline = memrchr(bytes, '\n', static_cast<size_t>(written));
            const off_t after = lseek(fd, 0, SEEK_CUR);
            if (newline && after >= 0)
                *lineEnd = after - written + (static_cast<const char *>(newline) - bytes) + 1;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

struct LineFile {
    int fd = -1;
    off_t lineEnd = 0;
    int error = 0;  // the failure the stream met; later writes repeat it
    std::string temporary;
    std::string replaces;
};

ssize_t lineFileWrite(void *cookie, const char *bytes, size_t size)
{
    auto *file = static_cast<LineFile *>(cookie);
    if (file->error) {
        errno = file->error;
        return 0;
    }
    if (writeAll(file->fd, bytes, size, &file->lineEnd))
        return static_cast<ssize_t>(size);
    file->error = errno ? errno : EIO;
    // What reached the file of a line it did not take whole is taken back.
    if (ftruncate(file->fd, file->lineEnd) == 0)
        lseek(file->fd, file->lineEnd, SEEK_SET);
    errno = file->error;
    // The stream's own contract: no bytes taken is how a failure is said.
    return 0;
}

int lineFileClose(void *cookie)
{
    auto *file = static_cast<LineFile *>(cookie);
    int error = file->error;
    // A rename only puts a file under the name once its bytes are on the
    // disk: a full disk can still refuse them here.
    if (!error && !file->replaces.empty() && fsync(file->fd) != 0)
        error = errno;
    if (close(file->fd) != 0 && !error && errno != EINTR)
        error = errno;
    if (!file->replaces.empty()) {
        if (!error && std::rename(file->temporary.c_str(), file->replaces.c_str()) != 0)
            error = errno;
        if (error)
            unlink(file->temporary.c_str());
    }
    delete file;
    if (!error)
        return 0;
    errno = error;
    return -1;
}

}  // namespace

bool AppendWhole(int fd, const void *data, size_t size)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return false;
    if (writeAll(fd, static_cast<const char *>(data), size, nullptr))
        return true;
    const int error = errno;
    // Where even that fails, the write's own failure is what the caller says.
    (void)!ftruncate(fd, info.st_size);
    errno = error;
    return false;
}

FILE *LineFileOpen(int fd, const std::string &temporary, const std::string &replaces)
{
    auto *file = new LineFile;
    file->fd = fd;
    const off_t end = lseek(fd, 0, SEEK_END);
    file->lineEnd = end > 0 ? end : 0;
    file->temporary = temporary;
    file->replaces = replaces;
    cookie_io_functions_t functions{};
    functions.write = lineFileWrite;
    functions.close = lineFileClose;
    FILE *stream = fopencookie(file, "w", functions);
    if (!stream) {
        const int error = errno ? errno : ENOMEM;
        // Closed as a failed stream: a temporary file goes, nothing is renamed.
        file->error = error;
        lineFileClose(file);
        errno = error;
    }
    return stream;
}
