#include "support/dict_store.h"

#include "support/user_file.h"
#include "support/byte_strings.h"
#include "support/trace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct DictStore {
    uint32_t used;
    uint32_t capacity;
    char *text;
};

namespace {

// Line pieces are read into buffers of this size: at most 1023 bytes of a
// line before the header and 1022 after it, as files written by earlier
// releases were read; a key must sit within that first piece.
constexpr int kLineBuffer = 1024;
constexpr int kHeaderPiece = kLineBuffer - 1;
constexpr int kKeyPiece = kLineBuffer - 2;

const char kNewHeader[] = "[(null)]\n";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Walks the text line by line. A piece is the start of one line: at most
// limit bytes of text, CR dropped (but counted), the LF kept when it falls
// inside. The rest of a longer line is skipped, never read as a line of its
// own, so text deep in a long value is never mistaken for a key or a header.
struct LineWalker {
    const char *text;
    uint32_t used;
    uint32_t cursor = 0;

    // Reads the next line's first piece (at most limit bytes) into piece
    // (terminated); false at the end of the text. start receives the line's
    // offset.
    bool next(int limit, char *piece, int &length, uint32_t &start)
    {
        length = 0;
        start = cursor;
        int taken = 0;
        bool endsLine = false;
        while (taken < limit && cursor < used) {
            char c = text[cursor++];
            ++taken;
            if (c == '\r')
                continue;
            piece[length++] = c;
            if (c == '\n') {
                endsLine = true;
                break;
            }
        }
        piece[length] = '\0';
        if (!endsLine) {
            // The rest of an over-long line belongs to this line.
            bool lineEnd = false;
            while (cursor < used && !lineEnd)
                lineEnd = text[cursor++] == '\n';
            if (length == 0 && lineEnd) {
                // A run of carriage returns longer than a piece is an empty
                // line, not the end of the text.
                piece[length++] = '\n';
                piece[length] = '\0';
            }
        }
        return length > 0;
    }
};

// Editors on some systems begin a UTF-8 file with a byte-order mark. It is no
// part of the first line: left there, it would hide a header line on the
// file's first line. The text keeps it, so a file only read is written back
// as it was.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr uint32_t kByteOrderMarkLength = 3;

LineWalker walkerOf(const DictStore &store)
{
    LineWalker walker{store.text, store.used};
    if (store.used >= kByteOrderMarkLength && std::memcmp(store.text, kByteOrderMark, kByteOrderMarkLength) == 0)
        walker.cursor = kByteOrderMarkLength;
    return walker;
}

struct SearchResult {
    bool header = false;      // a header line was found
    bool found = false;       // the key's line was found
    uint32_t lineStart = 0;   // offset of the key's line
    uint32_t valueStart = 0;  // offset just after its '=' (or its end)
    bool hasEquals = false;
    bool lastBlank = true;   // the last line read was the LF alone
    uint32_t lastStart = 0;  // offset of the last line read
};

// The key of a line piece: blanks skipped at the start, up to the first '='
// with blanks at its end removed; a piece without '=' is its own key.
void pieceKey(const char *piece, int length, int &keyStart, int &keyLength, int &equals)
{
    int at = 0;
    while (at < length && isBlank(piece[at]))
        ++at;
    keyStart = at;
    const char *sign = static_cast<const char *>(std::memchr(piece + at, '=', length - at));
    if (!sign) {
        equals = -1;
        keyLength = length - at;
        return;
    }
    equals = static_cast<int>(sign - piece);
    int end = equals;
    while (end > at && isBlank(piece[end - 1]))
        --end;
    keyLength = end - at;
}

bool sameKey(const char *a, int length, const char *key, size_t keyLength)
{
    if (static_cast<size_t>(length) != keyLength)
        return false;
    for (int i = 0; i < length; ++i) {
        if (TOupper(static_cast<unsigned char>(a[i])) != TOupper(static_cast<unsigned char>(key[i])))
            return false;
    }
    return true;
}

// Finds the header line, then (with a key) the key's line. The walker is
// left after the last line read.
SearchResult search(const DictStore &store, const char *key, LineWalker &walker)
{
    SearchResult result;
    char piece[kLineBuffer];
    int length = 0;
    uint32_t start = 0;
    while (walker.next(kHeaderPiece, piece, length, start)) {
        result.lastBlank = length == 1 && piece[0] == '\n';
        result.lastStart = start;
        if (piece[0] == '[') {
            result.header = true;
            break;
        }
    }
    if (!result.header || !key)
        return result;
    size_t keyLength = std::strlen(key);
    while (walker.next(kKeyPiece, piece, length, start)) {
        result.lastBlank = length == 1 && piece[0] == '\n';
        result.lastStart = start;
        int keyStart = 0, pieceKeyLength = 0, equals = 0;
        pieceKey(piece, length, keyStart, pieceKeyLength, equals);
        if (!sameKey(piece + keyStart, pieceKeyLength, key, keyLength))
            continue;
        result.found = true;
        result.lineStart = start;
        result.hasEquals = equals >= 0;
        // Map the '=' of the piece (CRs dropped) back to the text.
        uint32_t at = start;
        if (equals >= 0) {
            while (store.text[at] != '=')
                ++at;
            ++at;
        } else {
            at = walker.cursor;
        }
        result.valueStart = at;
        break;
    }
    return result;
}

// Copies the value that begins at offset from into out (at most limit bytes):
// blanks after '=' skipped, CR dropped, a '{' dropped and making the next '}'
// the end instead of the line end, LF dropped inside braces.
int readValue(const DictStore &store, uint32_t from, char *out, int limit)
{
    uint32_t at = from;
    while (at < store.used && (isBlank(store.text[at]) || store.text[at] == '\r'))
        ++at;
    char endMark = '\n';
    int length = 0;
    for (; at < store.used && length < limit; ++at) {
        char c = store.text[at];
        if (c == '\r')
            continue;
        if (c == '{') {
            endMark = '}';
            continue;
        }
        if (c == endMark)
            break;
        if (c == '\n')
            continue;
        out[length++] = c;
    }
    return length;
}

// End of the text a value occupies, through the line feed of its last line.
// False when a '{' is never closed.
bool valueExtent(const DictStore &store, uint32_t from, uint32_t &end)
{
    char endMark = '\n';
    uint32_t at = from;
    for (; at < store.used; ++at) {
        char c = store.text[at];
        if (c == '{')
            endMark = '}';
        else if (c == endMark)
            break;
    }
    if (at >= store.used) {
        end = store.used;
        return endMark == '\n';
    }
    while (at < store.used && store.text[at] != '\n')
        ++at;
    end = at < store.used ? at + 1 : at;
    return true;
}

// Collects a new text with carriage returns removed from copied parts.
struct TextBuilder {
    std::string text;
    void copy(const DictStore &store, uint32_t from, uint32_t to)
    {
        while (from < to) {
            const char *begin = store.text + from;
            const void *cr = std::memchr(begin, '\r', to - from);
            uint32_t span = cr ? static_cast<uint32_t>(static_cast<const char *>(cr) - begin) : to - from;
            text.append(begin, span);
            from += span + (cr ? 1 : 0);
        }
    }
    void lineEndIfNeeded()
    {
        if (!text.empty() && text.back() != '\n')
            text.push_back('\n');
    }
};

const char *keyProblem(const char *key)
{
    if (!*key)
        return "empty key";
    if (std::strpbrk(key, "=\r\n"))
        return "key holds '=', CR or LF";
    if (isBlank(key[0]) || isBlank(key[std::strlen(key) - 1]))
        return "key begins or ends with a blank";
    return nullptr;
}

bool replaceText(DictStore &store, const std::string &text)
{
    if (text.size() > DICT_MAX_FILE_SIZE) {
        // Saved, it could not be read back.
        TE_Trace(TRACE_ERRORS, "DictSetValue: text would be %zu bytes, more than %u; not set\n", text.size(),
                 DICT_MAX_FILE_SIZE);
        return false;
    }
    uint32_t length = static_cast<uint32_t>(text.size());
    uint32_t capacity = store.capacity < length ? length : store.capacity;
    char *block = static_cast<char *>(std::malloc(capacity ? capacity : 1));
    if (!block) {
        TE_Trace(TRACE_ERRORS, "DictSetValue: out of memory for %u bytes\n", capacity);
        return false;
    }
    std::memcpy(block, text.data(), length);
    std::free(store.text);
    store.text = block;
    store.capacity = capacity;
    store.used = length;
    return true;
}

}  // namespace

Dict DictCreate(uint32_t capacity)
{
    if (capacity == 0)
        capacity = DICT_DEFAULT_CAPACITY;
    DictStore *store = static_cast<DictStore *>(std::calloc(1, sizeof(DictStore)));
    if (!store)
        return nullptr;
    store->text = static_cast<char *>(std::malloc(capacity));
    if (!store->text) {
        std::free(store);
        return nullptr;
    }
    store->capacity = capacity;
    return store;
}

void DictClose(Dict dict)
{
    if (!dict)
        return;
    std::free(dict->text);
    std::free(dict);
}

Dict DictCopy(Dict dict)
{
    if (!dict)
        return nullptr;
    Dict copy = DictCreate(dict->capacity);
    if (!copy)
        return nullptr;
    std::memcpy(copy->text, dict->text, dict->used);
    copy->used = dict->used;
    return copy;
}

bool DictReadFile(Dict dict, const char *path, std::string *why)
{
    // One place for the trace and the caller's reason, so both say the same.
    auto refuse = [&](const std::string &reason) {
        TE_Trace(TRACE_ERRORS, "DictReadFile: %s: %s\n", path, reason.c_str());
        if (why)
            *why = reason;
        return false;
    };
    if (!dict || !path)
        return false;
    // A link is followed, as a settings file kept elsewhere is linked in.
    UserFileRules rules;
    rules.maxBytes = DICT_MAX_FILE_SIZE;
    UserFileCheck check;
    std::string bytes;
    if (!UserFileRead(path, rules, bytes, check)) {
        switch (check.problem) {
        case UserFileProblem::Missing: return refuse("no such file");
        case UserFileProblem::NotRegular:
            return refuse(S_ISDIR(check.mode) ? "it is a folder"
                                              : "it is not a regular file (a device, pipe or socket)");
        case UserFileProblem::TooLarge:
            return refuse("it is " + std::to_string(check.size) + " bytes, more than a session file may be (" +
                          std::to_string(DICT_MAX_FILE_SIZE) + ")");
        case UserFileProblem::Grew:
            return refuse("it grew beyond what a session file may be (" + std::to_string(DICT_MAX_FILE_SIZE) +
                          " bytes)");
        default:
            return refuse(check.opened ? std::string("cannot read: ") + std::strerror(check.error)
                                       : std::strerror(check.error));
        }
    }
    uint32_t capacity = dict->capacity;
    if (bytes.size() > capacity)
        capacity = static_cast<uint32_t>(bytes.size());
    char *block = dict->text;
    if (capacity != dict->capacity) {
        block = static_cast<char *>(std::malloc(capacity));
        if (!block)
            return refuse("out of memory");
        std::free(dict->text);
        dict->text = block;
        dict->capacity = capacity;
    }
    std::memcpy(block, bytes.data(), bytes.size());
    dict->used = static_cast<uint32_t>(bytes.size());
    return true;
}

bool DictWriteFile(Dict dict, const char *path, bool followLinks, std::string *why, int newFileMode, bool ownerOnly)
{
    if (!dict || !path)
        return false;
    UserFileRules rules;
    rules.followLinks = followLinks;
    rules.privateMode = ownerOnly;
    UserFileCheck check;
    if (UserFileReplace(path, dict->text, dict->used, rules, check, newFileMode))
        return true;
    // A named pipe, a device or a socket at the name carries no error number
    // of its own ("Invalid argument" would say nothing true): what stands
    // there says why.
    if (why) {
        const bool kindSaysWhy = check.problem == UserFileProblem::NotRegular && !S_ISDIR(check.mode);
        *why = kindSaysWhy ? UserFileWhy(check)
            : check.error  ? std::string(std::strerror(check.error))
                           : std::string("reason unknown");
    }
    errno = check.error;
    return false;
}

int DictGetValue(Dict dict, const char *section, const char *key, const char *defaultValue, char *out, int size)
{
    if (key && size > kLineBuffer)
        size = kLineBuffer;
    if (!out || size <= 0)
        return 0;
    if (section) {
        TE_Trace(TRACE_ERRORS, "DictGetValue: named sections are not kept (%s)\n", section);
        dict = nullptr;
    }
    if (!key) {
        // Entry list; it always ends in two zero bytes when size allows.
        int written = 0;
        if (dict && size >= 2) {
            LineWalker walker = walkerOf(*dict);
            SearchResult result = search(*dict, nullptr, walker);
            char piece[kLineBuffer];
            int length = 0;
            uint32_t start = 0;
            while (result.header && walker.next(kKeyPiece, piece, length, start)) {
                if ((length == 1 && piece[0] == '\n') || piece[0] == ';')
                    continue;
                // Room for one byte, its zero and the closing zero, else the
                // list ends here rather than with an empty entry.
                if (written + 3 > size)
                    break;
                for (uint32_t at = start; at < walker.cursor && written < size - 2; ++at) {
                    char c = dict->text[at];
                    if (c == '\n')
                        break;
                    if (c != '\r')
                        out[written++] = c;
                }
                out[written++] = '\0';
            }
        }
        out[written] = '\0';
        if (written == 0 && size >= 2)
            out[1] = '\0';  // an empty list is two zero bytes
        return written;
    }
    if (dict) {
        LineWalker walker = walkerOf(*dict);
        SearchResult result = search(*dict, key, walker);
        if (result.found) {
            int length = result.hasEquals ? readValue(*dict, result.valueStart, out, size - 1) : 0;
            out[length] = '\0';
            return length > 0 ? length : 1;
        }
    }
    lstrzcpy(out, defaultValue ? defaultValue : "", static_cast<unsigned long>(size));
    return 0;
}

bool DictSetValue(Dict dict, const char *section, const char *key, const char *value)
{
    if (!dict || !key)
        return false;
    if (section) {
        TE_Trace(TRACE_ERRORS, "DictSetValue: named sections are not kept (%s)\n", section);
        return false;
    }
    if (const char *problem = keyProblem(key)) {
        TE_Trace(TRACE_ERRORS, "DictSetValue: %s; not set\n", problem);
        return false;
    }
    std::string line;
    if (value) {
        // A line break in a value would start a line of its own, a key the
        // caller never meant to set.
        if (std::strpbrk(value, "\r\n")) {
            TE_Trace(TRACE_ERRORS, "DictSetValue: value of %s holds a line break; not set\n", key);
            return false;
        }
        // A '{' never closed would make the value run over every following
        // line when read, and no later change of the key could find its end.
        const char *open = std::strchr(value, '{');
        if (open && !std::strchr(open, '}')) {
            TE_Trace(TRACE_ERRORS, "DictSetValue: value of %s opens '{' without '}'; not set\n", key);
            return false;
        }
        line = std::string(key) + "=" + value + "\n";
        if (line.size() > static_cast<size_t>(DICT_MAX_LINE)) {
            // Readers take lines in 1024-byte pieces; a longer line would be
            // read back cut or as two lines. The old line stays.
            TE_Trace(TRACE_ERRORS, "DictSetValue: line for %s would be %zu bytes, more than %d; not set\n", key,
                     line.size(), DICT_MAX_LINE);
            return false;
        }
    }

    LineWalker walker = walkerOf(*dict);
    SearchResult result = search(*dict, key, walker);
    TextBuilder builder;
    if (result.found) {
        uint32_t end = dict->used;
        if (result.hasEquals && !valueExtent(*dict, result.valueStart, end)) {
            // Removing up to a '}' that never comes would delete the rest of
            // the file.
            TE_Trace(TRACE_ERRORS, "DictSetValue: value of %s opens '{' without '}'; not set\n", key);
            return false;
        }
        if (!result.hasEquals)
            end = walker.cursor;
        builder.copy(*dict, 0, result.lineStart);
        builder.text += line;
        builder.copy(*dict, end, dict->used);
    } else if (result.header) {
        if (result.lastBlank && result.lastStart < dict->used) {
            builder.copy(*dict, 0, result.lastStart);
            builder.text += line;
            builder.copy(*dict, result.lastStart, dict->used);
        } else {
            builder.copy(*dict, 0, dict->used);
            if (value)
                builder.lineEndIfNeeded();
            builder.text += line;
        }
    } else {
        builder.copy(*dict, 0, dict->used);
        // Ends an unfinished last line, or leaves a blank line between the
        // old text and the new header.
        if (!result.lastBlank)
            builder.text.push_back('\n');
        builder.text += kNewHeader;
        builder.text += line;
    }
    return replaceText(*dict, builder.text);
}

const char *DictText(Dict dict)
{
    return dict ? dict->text : nullptr;
}

uint32_t DictTextLength(Dict dict)
{
    return dict ? dict->used : 0;
}
