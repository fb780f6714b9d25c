// zel-probe commands for the session's JSON keymap, with the program's own
// code-page tables loaded:
//   keymap FILE [--key N]...  the bindings of a "keymap.json" in index order,
//                             then what a press of each key value N does
//   keystring TEXT            the UTF-8 bytes and code points a mapped string types
#include "tools/zel-probe/probe_registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "session/platform_paths.h"
#include "session/tav_keymap.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "support/tav_js_value.h"

namespace {

bool loadTables(const char *command)
{
    app_use_build_resources();
    const char *path = app_codepage_path(0);
    if (!path || TCS_UnicodeInit(path) != 0) {
        std::fprintf(stderr, "%s: cannot load the code-page tables\n", command);
        return false;
    }
    return true;
}

std::string hexBytes(const std::string &bytes)
{
    std::string out;
    char digits[4];
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, " %02x", c);
        out += digits;
    }
    return out;
}

std::string codePoints(const std::u32string &text)
{
    std::string out;
    char digits[16];
    for (char32_t cp : text) {
        std::snprintf(digits, sizeof digits, " U+%04X", static_cast<unsigned>(cp));
        out += digits;
    }
    return out;
}

// What an entry holds: "string HEX", "hooks N", "procs NAME...", or "none".
std::string kindOf(const TavMappedKey &entry)
{
    if (!entry.hooks().empty())
        return "hooks " + std::to_string(entry.hooks().size());
    if (!entry.procedures().empty()) {
        std::string names = "procs";
        for (const auto &procedure : entry.procedures())
            names += " " + procedure->name();
        return names;
    }
    if (entry.value().isString())
        return "string" + hexBytes(entry.mappedString().utf8String());
    return "none";
}

// What a press does, as the session's key path would do it.
std::string pressOf(const TavKeymap &keymap, long long key)
{
    if (key < 0 || key >= TavKeymap::kSlots)
        return "goes on";
    const TavMappedKey *entry = keymap.entry(static_cast<int>(key));
    const int alias = TavKeymap::platformKeyAlias(static_cast<uint32_t>(key));
    if (!entry && alias >= 0)
        entry = keymap.entry(alias);
    if (!entry)
        return "goes on";
    if (!entry->hooks().empty() || !entry->procedures().empty())
        return "runs " + kindOf(*entry);
    if (entry->mappedString().unicodeString().empty())
        return "swallowed";
    return "types" + codePoints(entry->mappedString().unicodeString());
}

bool parseKey(const char *text, long long *key)
{
    char *end = nullptr;
    errno = 0;
    *key = std::strtoll(text, &end, 0);
    return end != text && !*end && errno == 0;
}

int keymapCommand(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "keymap: give a keymap file\n");
        return 2;
    }
    std::vector<long long> keys;
    for (int i = 2; i < argc; ++i) {
        long long key = 0;
        if (std::string(argv[i]) != "--key" || i + 1 >= argc || !parseKey(argv[i + 1], &key)) {
            std::fprintf(stderr, "keymap: expected --key N, not %s\n", argv[i]);
            return 2;
        }
        keys.push_back(key);
        ++i;
    }
    if (!loadTables(argv[0]))
        return 2;
    // The check the session makes before it takes a file, with its two lines.
    TavJSValue document;
    if (!document.loadFile(argv[1])) {
        std::printf("app_load_keymap_file: Could not load [%s]\n", argv[1]);
        std::printf("app_load_keymap_file: %s\n", document.errorString().c_str());
        return 1;
    }
    TavKeymap keymap{std::string(argv[1])};
    for (int index = 0; index < TavKeymap::kSlots; ++index) {
        if (const TavMappedKey *entry = keymap.entry(index))
            std::printf("bind %d %d %s\n", index, entry->tcsCode(), kindOf(*entry).c_str());
    }
    for (long long key : keys)
        std::printf("key %lld %s\n", key, pressOf(keymap, key).c_str());
    return 0;
}

int keystringCommand(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "keystring: give one text\n");
        return 2;
    }
    if (!loadTables(argv[0]))
        return 2;
    TavMappedString text{std::string(argv[1])};
    std::printf("utf8%s\n", hexBytes(text.utf8String()).c_str());
    std::printf("unicode%s\n", codePoints(text.unicodeString()).c_str());
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("keymap", "FILE [--key N]...  (the bindings in index order: bind INDEX TCS KIND)", keymapCommand);
ZEL_PROBE_COMMAND("keystring", "TEXT  (the UTF-8 bytes and code points of a mapped string)", keystringCommand);
