// INI reading over the in-memory file cache.
#include "support/ini_file.h"

#include "support/byte_strings.h"
#include "support/user_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::shared_ptr<RAMBUF> g_slots[kRamFileSlots];
RAMFILE g_handles[kRamFileHandles];
// Lines are read in segments of this many bytes at most; a longer line is seen
// as several entries.
constexpr unsigned kSegmentLength = 254;

bool isOpenOn(const RAMBUF *file)
{
    for (const RAMFILE &handle : g_handles)
        if (handle.file == file)
            return true;
    return false;
}

RAMBUF *findCached(const char *path)
{
    // Paths compare exactly: the file system is case-sensitive, and two files
    // whose names differ only in case must not share a cached copy.
    for (auto &slot : g_slots)
        if (slot && slot->path == path)
            return slot.get();
    return nullptr;
}

int compareNoCase(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        int ca = TOupper(static_cast<unsigned char>(*a));
        int cb = TOupper(static_cast<unsigned char>(*b));
        if (ca != cb)
            return ca - cb;
        if (!ca)
            return 0;
    }
}

// Removes the line end, and a CR before it, so that files written with CRLF
// line ends give the same entries as files written with LF.
void stripLineEnd(char *segment)
{
    size_t length = std::strlen(segment);
    if (length && segment[length - 1] == '\n')
        segment[--length] = 0;
    if (length && segment[length - 1] == '\r')
        segment[--length] = 0;
}

// Appends entries to a caller's buffer; always leaves room for the entry's
// terminator and the list's closing NUL, so that a list cut for lack of room
// is still a well-formed list.
struct SectionWriter {
    char *buffer;
    int size;
    int position = 0;

    void addEntry(const char *text)
    {
        for (; *text && size - position > 2; ++text)
            buffer[position++] = *text;
        if (size - position > 1)
            buffer[position++] = 0;
    }
    int close()
    {
        if (position == 0 && size > 1)
            buffer[position++] = 0;
        buffer[position] = 0;
        return position;
    }
};

// Records every header of the file as a section look-up reads it (segment by
// segment, a header being a segment that starts with '['). Only '[' bytes are
// looked at, found with memchr over the whole file: the file is mostly table
// lines, and reading it line by line cost more than all its tables' loading.
void indexSections(RAMBUF &file)
{
    const char *bytes = file.bytes.get();
    const unsigned size = file.size;
    char segment[kSegmentLength + 1];
    try {
        unsigned position = 0;
        while (position < size) {
            const void *bracket = std::memchr(bytes + position, '[', size - position);
            if (!bracket)
                break;
            unsigned at = static_cast<unsigned>(static_cast<const char *>(bracket) - bytes);
            position = at + 1;
            // A segment starts at a line's start and every kSegmentLength
            // bytes into a longer line; a '[' anywhere else is text.
            unsigned lineStart = at;
            if (at > 0 && bytes[at - 1] != '\n') {
                const void *newline = memrchr(bytes, '\n', at);
                lineStart = newline ? static_cast<unsigned>(static_cast<const char *>(newline) - bytes) + 1 : 0;
            }
            if ((at - lineStart) % kSegmentLength != 0)
                continue;
            unsigned limit = std::min(kSegmentLength, size - at);
            const void *newline = std::memchr(bytes + at, '\n', limit);
            unsigned length =
                newline ? static_cast<unsigned>(static_cast<const char *>(newline) - (bytes + at)) + 1 : limit;
            std::memcpy(segment, bytes + at, length);
            segment[length] = 0;
            stripLineEnd(segment);
            if (char *close = std::strchr(segment, ']'))
                *close = 0;
            position = at + length;
            file.sections.emplace_back(segment + 1, position);
        }
    } catch (const std::bad_alloc &) {
        file.sections.clear();  // a file too large to index reads as empty
    }
    file.indexed = true;
}

}  // namespace

RAMFILE *RAMfopen(const char *path, const char *mode)
{
    if (!path || !mode || mode[0] != 'r')
        return nullptr;
    RAMFILE *handle = nullptr;
    for (RAMFILE &candidate : g_handles)
        if (!candidate.file) {
            handle = &candidate;
            break;
        }
    if (!handle)
        return nullptr;

    RAMBUF *file = findCached(path);
    if (!file) {
        // Only a regular file is read, and a named pipe cannot hold the open:
        // a key map or table a user put in place may be anything.
        UserFileCheck check;
        int fd = UserFileOpenRead(path, UserFileRules(), check);
        std::FILE *disk = fd >= 0 ? fdopen(fd, "rb") : nullptr;
        if (!disk) {
            if (fd >= 0)
                close(fd);
            return nullptr;
        }
        int free = -1;
        for (int i = 0; i < kRamFileSlots && free < 0; ++i)
            if (!g_slots[i])
                free = i;
        // With every slot taken, a slot that no handle reads is dropped (else
        // the first; its readers keep their copy): a fourth table file must
        // not make its reader fall back to built-in tables.
        for (int i = 0; i < kRamFileSlots && free < 0; ++i)
            if (!isOpenOn(g_slots[i].get()))
                free = i;
        if (free < 0)
            free = 0;
        g_slots[free].reset();
        std::shared_ptr<RAMBUF> loaded;
        bool failed = false;
        try {
            loaded = std::make_shared<RAMBUF>();
            loaded->path = path;
            // Read straight into a block of the file's size (up to the
            // limit): the bytes are neither zeroed nor copied on the way.
            // A file that grew since fstat, or one of unknown size, grows the
            // block as it is read.
            struct stat info;
            size_t capacity = fstat(fileno(disk), &info) == 0 && info.st_size > 0
                ? std::min<size_t>(static_cast<size_t>(info.st_size), kRamFileLimit)
                : 0;
            std::unique_ptr<char[]> bytes(new char[std::max<size_t>(capacity, 1)]);
            size_t held = std::fread(bytes.get(), 1, capacity, disk);
            char chunk[4096];
            size_t got;
            while (held == capacity && held < kRamFileLimit && (got = std::fread(chunk, 1, sizeof chunk, disk)) > 0) {
                size_t keep = std::min<size_t>(got, kRamFileLimit - held);
                size_t grown = std::min<size_t>(std::max<size_t>(capacity * 2, held + keep), kRamFileLimit);
                std::unique_ptr<char[]> larger(new char[grown]);
                std::memcpy(larger.get(), bytes.get(), held);
                std::memcpy(larger.get() + held, chunk, keep);
                held += keep;
                bytes = std::move(larger);
                capacity = grown;
                if (held < capacity)
                    held += std::fread(bytes.get() + held, 1, capacity - held, disk);
            }
            loaded->bytes = std::move(bytes);
            loaded->size = static_cast<unsigned>(held);
            failed = std::ferror(disk);
        } catch (const std::bad_alloc &) {
            failed = true;  // out of memory is a file that cannot be read
        }
        std::fclose(disk);
        if (failed)
            return nullptr;
        g_slots[free] = std::move(loaded);
        file = g_slots[free].get();
    }
    handle->file = file;
    handle->position = 0;
    for (auto &slot : g_slots)
        if (slot.get() == file)
            handle->holder = slot;
    return handle;
}

char *RAMfgets(char *buffer, unsigned n, RAMFILE *handle)
{
    if (!buffer || n == 0 || !handle || !handle->file)
        return nullptr;
    const RAMBUF &file = *handle->file;
    if (handle->position >= file.size)
        return nullptr;
    // Up to and including the line's '\n', at most n - 1 bytes.
    const char *start = file.bytes.get() + handle->position;
    unsigned limit = std::min(n - 1, file.size - handle->position);
    const void *newline = std::memchr(start, '\n', limit);
    unsigned out = newline ? static_cast<unsigned>(static_cast<const char *>(newline) - start) + 1 : limit;
    std::memcpy(buffer, start, out);
    handle->position += out;
    buffer[out] = 0;
    return buffer;
}

int RAMfclose(RAMFILE *handle)
{
    if (handle) {
        handle->file = nullptr;
        handle->position = 0;
        handle->holder.reset();
    }
    return 0;
}

int RAMsync(const char *path, int)
{
    // Dropping only forgets the slot: an open handle keeps reading its copy.
    if (!path) {
        for (auto &slot : g_slots)
            slot.reset();
        return 0;
    }
    for (auto &slot : g_slots)
        if (slot && slot->path == path) {
            slot.reset();
            return 0;
        }
    return -1;
}

int IniGetString(const char *section, const char *key, const char *def, char *buffer, int size, const char *path)
{
    if (!buffer || size <= 0)
        return 0;
    RAMFILE *handle = path ? RAMfopen(path, "r") : nullptr;
    if (!handle) {
        lstrzcpy(buffer, def ? def : "", static_cast<unsigned long>(size));
        return 0;
    }
    if (key) {
        // One entry's value: read the whole section, then look the key up.
        std::vector<char> list(65536);
        RAMfclose(handle);
        IniGetString(section, nullptr, "", list.data(), static_cast<int>(list.size()), path);
        struct Lookup {
            const char *key;
            std::string value;
            bool found = false;
        } lookup{key, {}, false};
        IniEnumKeyValues(
            list.data(),
            [](const char *entryKey, const char *value, void *context) {
                auto *wanted = static_cast<Lookup *>(context);
                if (!wanted->found && !compareNoCase(entryKey, wanted->key)) {
                    wanted->value = value;
                    wanted->found = true;
                }
            },
            &lookup);
        lstrzcpy(buffer, lookup.found ? lookup.value.c_str() : (def ? def : ""), static_cast<unsigned long>(size));
        return static_cast<int>(std::strlen(buffer));
    }

    char segment[kSegmentLength + 1];
    RAMBUF &file = *handle->file;
    if (!file.indexed)
        indexSections(file);
    bool inSection = false;
    for (const auto &header : file.sections)
        if (!compareNoCase(header.first.c_str(), section ? section : "")) {
            handle->position = header.second;
            inSection = true;
            break;
        }
    SectionWriter writer{buffer, size};
    while (inSection && RAMfgets(segment, sizeof segment, handle)) {
        if (segment[0] == '[')
            break;
        if (segment[0] == '\n' || segment[0] == ';')
            continue;
        stripLineEnd(segment);
        // A CRLF blank line is blank too; kept, its empty entry would close
        // the list early and hide the rest of the section.
        if (!segment[0])
            continue;
        writer.addEntry(segment);
    }
    RAMfclose(handle);
    return writer.close();
}

void IniEnumKeyValues(const char *list, IniKeyValueCallback callback, void *context)
{
    if (!list || !callback)
        return;
    for (const char *entry = list; *entry; entry += std::strlen(entry) + 1) {
        const char *p = entry;
        while (ISblank(static_cast<unsigned char>(*p)))
            ++p;
        char key[256];
        size_t length = 0;
        for (; *p && *p != '=' && !ISblank(static_cast<unsigned char>(*p)); ++p)
            if (length + 1 < sizeof key)
                key[length++] = *p;
        key[length] = 0;
        // Blanks on either side of the '=' belong to neither key nor value.
        while (ISblank(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '=')
            ++p;
        while (ISblank(static_cast<unsigned char>(*p)))
            ++p;
        if (key[0] == '#')
            continue;
        callback(key, p, context);
    }
}

int IniWriteString(const char *section, const char *key, const char *value, const char *path)
{
    static bool exitHandlerRegistered = false;
    if (!exitHandlerRegistered) {
        exitHandlerRegistered = true;
        std::atexit([] { RAMsync(nullptr, 0); });
    }
    if (section || key || value)
        return -1;  // the program never writes these files
    RAMsync(path, 0);
    return 0;
}

std::vector<std::string> IniGetSectionNames(const std::string &path)
{
    std::vector<std::string> names;
    std::string bytes;
    UserFileCheck check;
    UserFileRead(path.c_str(), UserFileRules(), bytes, check);
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '[')
            continue;
        size_t close = line.rfind(']');
        if (close == std::string::npos)
            continue;
        names.push_back(line.substr(1, close - 1));
    }
    return names;
}
