// INI files and code-page sections: the input is a code-page or keyboard
// file. Every section's list and its first keys are read through the cache,
// every section is loaded as a keyboard scheme, and one section (chosen by
// the input's length) as one kind of table.
// A read never writes past the buffer it is given, whose length it reports.
#include "fuzz/fuzz_support.h"
#include "src/lib/tcs/tcs_keymap.h"
#include "src/lib/tcs/tcs_tables.h"
#include "support/ini_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what, const std::string &section, int length)
{
    std::fprintf(stderr, "ini_fuzz: %s in section \"%.200s\" (%d)\n", what, section.c_str(), length);
    std::abort();
}

struct Keys {
    std::vector<std::string> names;
};

void collectKey(const char *key, const char *, void *context)
{
    auto *keys = static_cast<Keys *>(context);
    // Each lookup of one key reads its whole section again into a 64 KB
    // buffer; a few keys reach every path of it.
    if (keys->names.size() < 6)
        keys->names.emplace_back(key);
}

// The list of a section into a buffer of the given size with a guard after
// it that must stay untouched.
int readList(const std::string &section, std::vector<char> &list, int size, const char *path)
{
    list.assign(size_t(size) + 16, '\x5a');
    int length = IniGetString(section.c_str(), nullptr, "def", list.data(), size, path);
    for (size_t i = size_t(size); i < list.size(); ++i)
        if (list[i] != '\x5a')
            fail("section list written past its buffer", section, size);
    if (length < 0 || length >= size)
        fail("section list length outside its buffer", section, length);
    return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = fuzz::scratchFolder() + "/codepage.dat";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    // The cache keeps whole files: forget the last input's.
    IniWriteString(nullptr, nullptr, nullptr, nullptr);

    std::vector<std::string> sections = IniGetSectionNames(path);
    if (sections.size() > 16)
        sections.resize(16);
    sections.push_back("no such section");
    std::vector<char> list;
    // A table load reads its section into a half-megabyte buffer, which the
    // address checker maps and unmaps each time (and the kernel pages in
    // afresh): one table per input, its section and kind chosen by the
    // input's length. A load from every section kept the harness at about
    // five inputs a second.
    static const int kTypes[] = {TCS_CP_TO_TCS,     TCS_TCS_TO_CP,     TCS_DEC_SPECIAL,  TCS_DEC_MULTINATIONAL,
                                 TCS_VT100_SPECIAL, TCS_UNICODE_TABLE, TCS_FONT_COVERAGE};
    const size_t loaded = size % sections.size();
    const int loadedType = kTypes[(size / sections.size()) % 7];
    size_t index = 0;
    for (const std::string &section : sections) {
        const size_t sectionIndex = index++;
        // A small buffer cuts the list; a large one holds it.
        readList(section, list, 7, path.c_str());
        int length = readList(section, list, 65536, path.c_str());
        Keys keys;
        if (length > 1)
            IniEnumKeyValues(list.data(), collectKey, &keys);
        for (const std::string &key : keys.names) {
            char value[64];
            std::memset(value, 0x5a, sizeof value);
            int n = IniGetString(section.c_str(), key.c_str(), "", value, 48, path.c_str());
            if (n < 0 || n >= 48 || std::strlen(value) != size_t(n))
                fail("value length", section, n);
            for (size_t i = 48; i < sizeof value; ++i)
                if (value[i] != 0x5a)
                    fail("value written past its buffer", section, n);
        }

        if (sectionIndex == loaded) {
            void *table = TCSLoadTbl(loadedType, path.c_str(), section.c_str());
            if (!table)
                fail("no table", section, loadedType);
            TCSFreeTbl(table);
        }
        if (TCSKeymap *keymap = TCSKeyLoad(path.c_str(), section.c_str())) {
            for (unsigned code = 0; code < kTcsKeymapSlots; code += 37) {
                int status = 0;
                getkeyTCSString(keymap, code, &status);
            }
            TCSFreeKeymap(keymap);
        }
    }
    return 0;
}
