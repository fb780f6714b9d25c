// A session's "keymap.json": the input is the file. Whatever it holds, every
// entry sits at its own index, carries a TCS code within the tables' range,
// and is the last member of the file that names that index (or a default
// binding where none does; a member whose name names no key binds nothing);
// a mapped string's code points are its UTF-8 text decoded, one TCS code
// each, and its UTF-8 text is at most three bytes per byte of notation. Each
// member name's text is also read as a mapped string, which the same bounds
// hold for.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz/fuzz_support.h"
#include "session/tav_keymap.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "support/utf8.h"

namespace {

[[noreturn]] void fail(const char *what, int index)
{
    std::fprintf(stderr, "keymap_file_fuzz: %s (index %d)\n", what, index);
    std::abort();
}

void checkString(const TavMappedString &text, int index)
{
    if (text.utf8String().size() > 3 * text.mappedString().size())
        fail("a mapped string longer than its notation allows", index);
    const std::wstring decoded = tavDecodeUTF8_String(text.utf8String());
    if (decoded.size() != text.unicodeString().size())
        fail("code points that are not the UTF-8 text decoded", index);
    for (size_t i = 0; i < decoded.size(); ++i) {
        if (static_cast<char32_t>(decoded[i]) != text.unicodeString()[i])
            fail("code points that are not the UTF-8 text decoded", index);
    }
    if (text.tcsString().size() != text.unicodeString().size())
        fail("not one TCS code per code point", index);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool tables = TCS_UnicodeInit(ZEL_TCS_DATA_DIR "/codepage.dat") == 0;
    if (!tables)
        fail("no code-page tables", -1);
    static fuzz::MemoryFile file("keymap.json");
    const char *path = file.fill(data, size);

    // One keymap, reloaded: a new one per input would allocate and clear its
    // 512 KiB table each time, most of an input's cost.
    static TavKeymap *reused = new TavKeymap();
    TavKeymap &keymap = *reused;
    keymap.reload(path);
    // The member that should hold each index: the last one to name it.
    std::map<int, TavJSValue> last;
    if (keymap.document().isObject()) {
        for (const std::string &name : keymap.document().keys()) {
            int unicode = -1, tcs = -1;
            const bool named = TavMappedKey::keyOfName(name, &unicode, &tcs);
            checkString(TavMappedString(name), unicode);
            // A name that names no key is refused and binds nothing.
            if (named)
                last[unicode] = keymap.document()[name];
        }
    }
    for (int index = 0; index < TavKeymap::kSlots; ++index) {
        const TavMappedKey *entry = keymap.entry(index);
        if (!entry)
            continue;
        if (entry->unicodeKey() != index)
            fail("an entry away from its index", index);
        if (entry->tcsCode() < 0 || entry->tcsCode() > TavMappedKey::kMaxTcsCode)
            fail("a TCS code out of range", index);
        checkString(entry->mappedString(), index);
        auto member = last.find(index);
        if (member != last.end()) {
            if (entry->value().value() != member->second.value())
                fail("an entry that is not the last member naming its index", index);
            if (!entry->procedures().empty())
                fail("a default binding left under a member", index);
        } else if (entry->procedures().size() != 1) {
            fail("an entry that no member and no default made", index);
        }
        if (!entry->hooks().empty() && !entry->mappedString().mappedString().empty())
            fail("an entry with both hooks and a mapped string", index);
    }
    for (const auto &member : last) {
        if (!keymap.entry(member.first))
            fail("a member whose index stayed empty", member.first);
    }
    return 0;
}
