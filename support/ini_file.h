// Reading of INI-format text files (the character-table and keyboard-scheme
// files) through a small process-wide cache that keeps whole files in memory,
// so that the many section reads of one large table file touch the disk once.
// Main thread only; nothing here locks.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Fixed limits of the cache: files held at once, open read handles, and the
// bytes kept of one file (the rest of a larger file is not seen).
constexpr int kRamFileSlots = 3;
constexpr int kRamFileHandles = 4;
constexpr unsigned kRamFileLimit = 4u * 1024u * 1024u;

struct RAMBUF {
    unsigned size = 0;  // bytes held
    int changed = 0;    // never set: the program does not write these files
    std::string path;
    std::unique_ptr<char[]> bytes;  // size of them
    // Where each section's lines begin, header names in file order: made on
    // the first section read, so that a file of many tables is scanned once
    // and not from the top for every table.
    bool indexed = false;
    std::vector<std::pair<std::string, unsigned>> sections;
};

struct RAMFILE {
    unsigned position = 0;
    RAMBUF *file = nullptr;  // null while the handle is free
    // Keeps the bytes alive while the handle reads them, even when the file
    // is flushed from the cache in the meantime.
    std::shared_ptr<RAMBUF> holder;
};

// Read handle on the cached copy of path (loaded on first use); mode "r" only.
// Null when the file cannot be read or every handle is in use.
RAMFILE *RAMfopen(const char *path, const char *mode);
// Next line, at most n - 1 bytes up to and including its '\n', terminated;
// null at the end of the data.
char *RAMfgets(char *buffer, unsigned n, RAMFILE *handle);
int RAMfclose(RAMFILE *handle);
// Drops path (null: every file) from the cache; -1 when path was not cached.
int RAMsync(const char *path, int size);

// With key null: the section list of section (entries in file order, each
// followed by a NUL, closed by one more NUL) in buffer; returns its length
// without the closing NUL, 1 for an empty or missing section, and 0 with def
// copied into buffer when the file cannot be read. With a key: that entry's
// value (def when absent) and its length.
int IniGetString(const char *section, const char *key, const char *def, char *buffer, int size, const char *path);

using IniKeyValueCallback = void (*)(const char *key, const char *value, void *context);
// Calls callback for every key=value entry of a section list, in order;
// entries whose key starts with '#' are comments.
void IniEnumKeyValues(const char *list, IniKeyValueCallback callback, void *context);

// With section, key and value null: flushes path (null: every file) from the
// cache and returns 0. Nothing else is written: these files are read-only here.
int IniWriteString(const char *section, const char *key, const char *value, const char *path);

// Section names of the file in file order, duplicates kept; read directly
// from the disk, not through the cache.
std::vector<std::string> IniGetSectionNames(const std::string &path);
