// Thin calls over the operating system for files and time: file and folder
// tests, unique numbered file names, wildcard listing of a folder, the
// monotonic millisecond clock and a sleep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

// 1 when the path's status can be read and it is not a directory, else 0.
int filexists(const char *path);
// 1 when the path's status can be read and it is a directory, else 0.
int isdir(const char *path);
// 1 when the two names are one file (the same text, or the same file through
// a link, "//" or "./"); a name with nothing behind it is only its own text.
int samefile(const char *a, const char *b);

// Writes template into out (size bytes) with every run of '#' replaced by the
// counter, zero-padded and cut to the run's width (a single '#' takes width),
// counting up by one per run. Returns the counter after the last run.
int macsub(const char *templ, char *out, size_t size, int width, int counter);

// Longest name funiq builds, without the terminator.
enum {
    FUNIQ_NAME_MAX = 259
};

// Replaces the numbered template in path (a buffer of size bytes) by the
// first name no plain file holds yet, creates that file (not truncated, mode
// 0600; a link or a pipe at the name is refused) and returns path. Returns "" when every name the runs'
// widths allow exists, when the name does not fit, or when the file cannot be
// created (path then holds the name that failed).
const char *funiq(char *path, size_t size, int width);

// The names in dir that smatch accepts, in ascending byte order; empty when
// the folder cannot be opened.
std::set<std::string> expand(const char *pattern, const char *dir);

// Wildcard match of one file name: '?' one character, '*' any run, '{a-z_}'
// one character of a set. Names beginning with '.' need a pattern beginning
// with '.'; "." and ".." never match. Case-sensitive. 1 or 0.
int smatch(const char *pattern, const char *name);

// Milliseconds of the raw monotonic clock; only differences have meaning.
int64_t tavClockMono();

// Sleeps ms milliseconds (nothing for ms <= 0).
void dodelay(int ms);
