// The store behind every session dictionary: the text of a ".tpx" file kept
// as it is, searched line by line on every lookup and rebuilt on every change.
// Nothing is parsed into a table, so a text that is only read is written back
// byte for byte. Main thread only: the store is not reentrant.
//
// Format in short: lines end in LF (CR is ignored wherever lines are read);
// the dictionary begins after the first line starting with '[' and runs to
// the end of the text; a key line is "key=value" with blanks round the key
// and after '=' ignored; keys compare without ASCII case; a '{' in a value
// lets it run over the following lines up to the next '}'; lines starting
// with ';' are comments. A UTF-8 byte-order mark at the start of the text is
// passed over by every reader and kept in the text.
#pragma once

#include <cstdint>
#include <string>

struct DictStore;
typedef DictStore *Dict;

// Default and usual block size. A file or a change that needs more grows the
// block: a session file is never cut.
constexpr uint32_t DICT_DEFAULT_CAPACITY = 32768;
// Files above this are refused rather than read: no session file comes near
// it, and it keeps a wrong path (a log, a disk image) from eating memory.
constexpr uint32_t DICT_MAX_FILE_SIZE = 16u * 1024u * 1024u;
// Bound of a value read by a lookup (without terminator), and of a whole key
// line written by a change (with its line feed).
constexpr int DICT_MAX_VALUE = 1023;
constexpr int DICT_MAX_LINE = 1023;

// A new store with an empty text (capacity 0 gives the default); null when
// memory runs out.
Dict DictCreate(uint32_t capacity);
void DictClose(Dict dict);
// A new store with the same capacity and text; null for null.
Dict DictCopy(Dict dict);

// Replaces the text with the whole file. False, leaving the store as it was,
// when the store is missing, the file cannot be opened or read, is not a
// regular file or is larger than DICT_MAX_FILE_SIZE. The reason of a refusal
// goes to why when given, in words a user can act on.
bool DictReadFile(Dict dict, const char *path, std::string *why = nullptr);
// Writes the text byte for byte through a temporary file and a rename, so the
// old file stays whole when anything fails. A link at path is followed, or,
// without followLinks, replaced itself. A new file gets newFileMode (-1: as a
// plain create would); with ownerOnly, a file that stood there keeps only its
// owner's permission bits. False on any failure (traced); its reason goes to
// why when given, in words a user can act on.
bool DictWriteFile(Dict dict, const char *path, bool followLinks = true, std::string *why = nullptr,
                   int newFileMode = -1, bool ownerOnly = false);

// With a key: copies the key's value into out (at most size-1 bytes, size
// capped at 1024) and returns its length, or 1 when it is empty; returns 0
// with defaultValue copied into out when the key is absent or the store is
// missing.
// Without a key: writes the entry list, every line after the header line
// that is neither empty nor a comment, each followed by a zero byte, and one
// more zero byte at the end; returns the length before that last zero byte.
// The section must be null: the only dictionary is the one after the first
// header line.
int DictGetValue(Dict dict, const char *section, const char *key, const char *defaultValue, char *out, int size);

// Sets the key's line to key=value (replacing the first matching line, or
// adding one), or deletes the key's line when value is null. False, with the
// text unchanged and a trace, when the store is missing, the key could not be
// found again by a lookup (empty, with '=', CR or LF, or blanks at either
// end), the value holds CR or LF or a '{' without a later '}', the line would
// exceed DICT_MAX_LINE, or the key's old value opens a '{' that is never
// closed, or the text would grow beyond DICT_MAX_FILE_SIZE.
bool DictSetValue(Dict dict, const char *section, const char *key, const char *value);

// The text as it stands (not terminated) and its length, for callers that
// compare or show it.
const char *DictText(Dict dict);
uint32_t DictTextLength(Dict dict);
