// Replacing a file so that a reader never sees it half-written: the bytes go
// to a temporary file in the target's own folder, are flushed to disk, and
// the temporary file is renamed over the target. A crash or a full disk
// leaves either the old file or the new one, never a mix.
#pragma once

#include <cstddef>

// Writes size bytes to path. An existing file keeps its permission bits (and
// its owner where the process may set it); a new file gets new_file_mode, or,
// when that is -1, 0666 less the umask, as a plain create would. The temporary
// file is private (0600) until it is complete, so a narrow mode never lets
// others read the bytes on the way. A symbolic link is followed and its final
// target replaced, so the link stays a link; without follow_links the link
// itself is replaced by the new file and its target is left alone. A file
// this process may not write is refused, not replaced. With owner_only an
// existing file keeps only its owner's permission bits (the bytes are the
// user's alone, such as a secret). False on any failure, with the old file
// untouched, the reason traced under TRACE_ERRORS and in errno.
bool AtomicWriteFile(const char *path, const void *data, size_t size, int new_file_mode = -1, bool follow_links = true,
                     bool owner_only = false);

// For tests only: hook(path, context) runs as each write begins, before the
// name is looked at again, so a test can put a link where its caller's checks
// found a file and see what the write makes of it. Null (none) in the
// program; main thread only.
using AtomicWriteFileHook = void (*)(const char *path, void *context);
void SetAtomicWriteFileHook(AtomicWriteFileHook hook, void *context);
