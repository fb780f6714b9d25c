// Files the program writes a piece at a time over a while (traces, print
// and capture files): a write that the disk does not take whole (a full
// disk, a size limit) is taken back, so the file never ends in a cut line
// that the next write, or the next run, would join onto.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Appends size bytes to the file open at fd: all of them, or, when the file
// does not take them all, none, the file being cut back to where it ended
// before. False, with errno, on a failure.
bool AppendWhole(int fd, const void *data, size_t size);

// A buffered stream over fd, a file open for writing, that is closed with
// the stream. When a write fails, the file is cut back to the end of the
// last whole line that reached it (or to where the stream began) and the
// stream takes nothing more: every later write fails with the same errno.
// With `replaces` given, fd is the temporary file `temporary` beside that
// name: a close that found every byte written renames it over the name, and
// any other close removes it, so the old file stays whole until the new one
// is. Null, with fd closed and errno, when no stream can be made.
FILE *LineFileOpen(int fd, const std::string &temporary = std::string(), const std::string &replaces = std::string());
