// TCS code ranges, code-page byte conversion, keymaps and keyboard schemes.
#include "src/lib/tcs/tcs_keymap.h"

#include "src/lib/tcs/tcs_tables.h"
#include "support/byte_strings.h"
#include "support/ini_file.h"
#include "support/trace.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>

namespace {

constexpr int kNameLimit = 260;  // 259 characters and the terminator
constexpr int kSchemeBufferSize = 8192;
constexpr size_t kSchemeKeyCodes = 12;  // a key converts to one code; 11 and the 0 show excess

unsigned low16(unsigned code)
{
    return code & 0xFFFF;
}

}  // namespace

int isCK(unsigned code)
{
    return low16(code) >= 1 && low16(code) <= 31;
}
int isHW(unsigned code)
{
    return low16(code) >= 32 && low16(code) <= 255;
}
int isVK(unsigned code)
{
    return low16(code) >= 455 && low16(code) <= 486;
}
int isTCS(unsigned code)
{
    return low16(code) >= 512 && low16(code) <= 1119;
}

int TCStoCP(unsigned code, char *out, const char *table)
{
    // The index uses the same 16 bits that isTCS looked at, so a code that
    // passes the test never indexes outside the 608-byte table.
    unsigned c = low16(code);
    if (isTCS(c) && table) {
        *out = table[c - kTcsFirstCharacter];
        return 1;
    }
    *out = static_cast<char>(c & 0xFF);
    return isHW(c) ? 2 : 0;
}

int setTCS(short **slot, const short *tcs)
{
    if (!slot)
        return 0;
    std::free(*slot);
    *slot = nullptr;
    if (!tcs)
        return 0;
    size_t length = 0;
    while (tcs[length])
        ++length;
    // Room for the string, its 0 and one more 0.
    auto *copy = static_cast<short *>(std::calloc(length + 2, sizeof(short)));
    if (!copy) {
        TE_Trace(TRACE_ERRORS, "%s:%d error %d\n", "setTCS", 25, 100);
        return 0;
    }
    std::memcpy(copy, tcs, length * sizeof(short));
    *slot = copy;
    return 1;
}

void freeTCS(short **slot)
{
    setTCS(slot, nullptr);
}

int unmapkey(TCSKeymap *keymap, unsigned code)
{
    if (code >= kTcsKeymapSlots) {
        TE_Trace(TRACE_ERRORS, "%s:%d error %d\n", "unmapkey", 158, 1);
        return 1;
    }
    if (keymap)
        freeTCS(&keymap->slots[code]);
    return 0;
}

int mapkeyCP(TCSKeymap *keymap, unsigned code, const char *text)
{
    if (!keymap || code >= kTcsKeymapSlots)
        return -1;
    unmapkey(keymap, code);
    try {
        TCSString codes = TCSConvert(text, 0);
        // A 0 inside the converted text (an unknown key name) ends the
        // stored string there, as it does for every reader of TCS strings.
        std::basic_string<short> stored(codes.begin(), codes.end());
        return setTCS(&keymap->slots[code], stored.c_str()) ? 1 : -1;
    } catch (const std::bad_alloc &) {
        TE_Trace(TRACE_ERRORS, "%s:%d error %d\n", "setTCS", 25, 100);
        return -1;
    }
}

int TCSMapKey(TCSKeymap *keymap, unsigned code, const char *text)
{
    return mapkeyCP(keymap, code, text) == 1 ? 0 : -1;
}

TCSString getkeyTCSString(const TCSKeymap *keymap, unsigned code, int *status)
{
    TCSString result;
    int type;
    if (code >= kTcsKeymapSlots)
        type = TCS_KEY_NOT_MAPPABLE;
    else if (!keymap || !keymap->slots[code])
        type = TCS_KEY_UNMAPPED;
    else {
        for (const short *p = keymap->slots[code]; *p; ++p)
            result.push_back(static_cast<unsigned short>(*p));
        type = !result.empty() && isVK(result[0]) ? TCS_KEY_VIRTUAL : TCS_KEY_MAPPED;
    }
    if (status)
        *status = type;
    return result;
}

TCSKeymap *TCSAllocateKeymap()
{
    auto *keymap = static_cast<TCSKeymap *>(std::calloc(1, sizeof(TCSKeymap)));
    return keymap;
}

void TCSFreeKeymap(TCSKeymap *keymap)
{
    if (!keymap)
        return;
    for (short *&slot : keymap->slots)
        freeTCS(&slot);
    std::free(keymap);
}

void TCSReadKeyboardsScheme(const char *key, const char *value, TCSKeymap *keymap)
{
    if (!keymap || !key)
        return;
    unsigned short codes[kSchemeKeyCodes];
    int count = TCSConvert(codes, kSchemeKeyCodes, key, 2);
    if (count == 1 && codes[0] != 0)
        TCSMapKey(keymap, codes[0], value ? value : "");
}

TCSKeymap *TCSKeyLoad(const char *file, const char *scheme)
{
    if (!file)
        return nullptr;
    // A name that does not fit is refused rather than cut, so that a
    // different, shorter file is never read in its place.
    if (std::strlen(file) + 4 >= kNameLimit)
        return nullptr;
    char path[kNameLimit];
    lstrzcpy(path, file, sizeof path);
    if (!*fext(path))
        tavstrlcat(path, ".dat", sizeof path);
    struct stat info;
    if (stat(path, &info) != 0)
        return nullptr;
    TCSKeymap *keymap = TCSAllocateKeymap();
    if (!keymap)
        return nullptr;
    // The scheme file is read afresh: a user's edit must be seen.
    IniWriteString(nullptr, nullptr, nullptr, nullptr);
    std::unique_ptr<char[]> list(new (std::nothrow) char[kSchemeBufferSize]);
    if (!list)
        return keymap;
    list[0] = 0;
    IniGetString(scheme ? scheme : "", nullptr, "", list.get(), kSchemeBufferSize, path);
    IniEnumKeyValues(
        list.get(),
        [](const char *key, const char *value, void *context) {
            TCSReadKeyboardsScheme(key, value, static_cast<TCSKeymap *>(context));
        },
        keymap);
    return keymap;
}
