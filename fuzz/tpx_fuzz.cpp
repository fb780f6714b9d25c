// .tpx dictionaries: the input is read as a session file, some of its keys
// and one new key are set, the text is written through the atomic write and
// read again: the second read holds the same text and every value that was
// set reads back as it was set. The same text behind a UTF-8 byte-order mark
// reads the same entries.
#include "fuzz/fuzz_support.h"
#include "support/dict_store.h"
#include "support/tav_dict.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what, const std::string &key, const std::string &detail)
{
    std::fprintf(stderr, "tpx_fuzz: %s (key \"%.200s\"): %.400s\n", what, key.c_str(), detail.c_str());
    std::abort();
}

std::string valueOf(Dict dict, const std::string &key, bool *found)
{
    char out[DICT_MAX_VALUE + 1];
    int n = DictGetValue(dict, nullptr, key.c_str(), "", out, sizeof out);
    *found = n > 0;
    return out;
}

// A value the store takes as it is: no line ends, braces or blanks at its
// ends, derived from the old one so that lengths vary with the input.
std::string newValueFrom(const std::string &old)
{
    std::string value = "v";
    for (char c : old)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            value += c;
    return value.substr(0, 200);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzz::MemoryFile input("tpx_fuzz");
    static const std::string saved = fuzz::scratchFolder() + "/saved.tpx";
    const char *path = input.fill(data, size);

    // The typed reader over the same text: every lookup of it runs.
    TavDict typed(path);
    if (!typed.isValid())
        fail("a memory file was not read", "", path);
    std::map<std::string, std::string> entries = typed.getMap();

    // Editors on some systems begin a file with a byte-order mark; it changes
    // no entry. (A text that begins with one already would have it twice.)
    static const std::string mark = "\xEF\xBB\xBF";
    if (size < mark.size() || std::memcmp(data, mark.data(), mark.size()) != 0) {
        static fuzz::MemoryFile marked("tpx_fuzz_marked");
        std::string withMark = mark + std::string(reinterpret_cast<const char *>(data), size);
        TavDict behindMark(marked.fill(withMark.data(), withMark.size()));
        if (behindMark.getMap() != entries)
            fail("a byte-order mark changed the entries", "", "");
    }
    for (const auto &entry : entries) {
        typed.intValueForKey(entry.first.c_str(), -1);
        typed.boolValueForKey(entry.first.c_str(), true);
        typed.stringValueForKey(entry.first.c_str(), "default");
    }

    Dict dict = DictCreate(0);
    if (!dict || !DictReadFile(dict, path))
        fail("a memory file was not read", "", path);
    if (DictTextLength(dict) != size || (size && std::memcmp(DictText(dict), data, size) != 0))
        fail("the text read differs from the file", "", "");

    // Set the first few keys and one new key: each change reads back at
    // once (a later change may replace an earlier one, as setting a key whose
    // brace value holds another key's line replaces that line).
    std::vector<std::string> keys;
    int changes = 0;
    for (const auto &entry : entries) {
        if (changes++ == 8)
            break;
        keys.push_back(entry.first);
        std::string value = newValueFrom(entry.second);
        if (!DictSetValue(dict, nullptr, entry.first.c_str(), value.c_str()))
            continue;
        bool found = false;
        std::string now = valueOf(dict, entry.first, &found);
        if (!found || now != value)
            fail("a value set does not read back", entry.first, value + " / " + now);
    }
    keys.push_back("ZelFuzzNewKey");
    if (DictSetValue(dict, nullptr, "ZelFuzzNewKey", "added")) {
        bool found = false;
        if (valueOf(dict, "ZelFuzzNewKey", &found) != "added" || !found)
            fail("a new key does not read back", "ZelFuzzNewKey", "");
    }

    std::string text(DictText(dict), DictTextLength(dict));
    if (!DictWriteFile(dict, saved.c_str()))
        fail("the text could not be written", "", saved);
    Dict again = DictCreate(0);
    if (!again || !DictReadFile(again, saved.c_str()))
        fail("the written file was not read", "", saved);
    if (std::string(DictText(again), DictTextLength(again)) != text)
        fail("the text changed through the file", "", "");
    // Every key reads the same from the file as before it was written.
    for (const std::string &key : keys) {
        bool before = false, after = false;
        std::string was = valueOf(dict, key, &before);
        std::string now = valueOf(again, key, &after);
        if (before != after || was != now)
            fail("a value changed through the file", key, was + " / " + now);
    }
    std::remove(saved.c_str());
    DictClose(again);
    DictClose(dict);
    return 0;
}
