// On-screen keyboard files: the input is read as a keyboard file and as a
// user key map. Every keyboard is laid out at a few strip sizes, which must
// end with a whole, non-negative key size; every label and key string is
// decoded as drawn and sent.
#include "fuzz/fuzz_support.h"
#include "src/exe/zel/tavkeyboard_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fail(const char *what, const std::string &name, int width, int height)
{
    std::fprintf(stderr, "keyboard_file_fuzz: %s in keyboard \"%.200s\" at %dx%d\n", what, name.c_str(), width, height);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzz::MemoryFile input("keyboard_file_fuzz");
    // Keys named by character read through the build's character tables,
    // loaded once.
    static const int tables = setenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR, 1);
    (void)tables;
    const char *path = input.fill(data, size);
    // The same bytes as the user's key map, when they hold its section: its
    // entries override keys of the file read next. (A map is 65536 entries,
    // whose making and freeing for every input would cost most of the time.)
    static const char kSection[] = "[user";
    if (std::search(data, data + size, kSection, kSection + 5) != data + size)
        TavKeyboardFile::loadUserKeymap(path);
    {
        TavKeyboardFile file(path);
        const int sizes[][2] = {{0, 0}, {37, 20}, {800, 150}, {100000, 3}};
        for (TavKeyboardModel *keyboard : file.getKeyboards()) {
            for (const auto &size : sizes) {
                keyboard->layout(size[0], size[1]);
                float keySize = keyboard->keySize();
                if (!std::isfinite(keySize) || keySize < 0 || keySize != std::floor(keySize))
                    fail("key size not whole", keyboard->name(), size[0], size[1]);
            }
            // The same size again changes nothing.
            if (keyboard->layout(100000, 3))
                fail("repeated size laid out", keyboard->name(), 100000, 3);
            for (const TavKeyLine &line : keyboard->keyboardLines()) {
                for (const auto &key : line) {
                    TavKeyModel::decodeString(key->getLabel());
                    TavKeyModel::decodeString(key->getShiftLabel());
                    TavKeyModel::decodeString(key->getKeyString());
                    key->getRealKeyValue();
                }
            }
        }
    }
    TavKeyboardFile::freeUserKeymap();
    return 0;
}
