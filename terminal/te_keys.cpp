// The bytes a key sends from a character terminal (see te_keys.h).
#include "terminal/te_keys.h"

#include "src/lib/tcs/tcs_keymap.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "support/trace.h"
#include "support/utf8.h"
#include "terminal/te.h"
#include "terminal/te_print.h"
#include "terminal/vt.h"

namespace {

constexpr uint32_t kLastBmp = 0xFFFF;
constexpr uint32_t kLastUnicode = 0x10FFFF;

// Encodings of "MBMode" (its low four bits).
enum {
    kEncodingCodePage = 0,
    kEncodingUtf8 = 1,
    kEncodingGb2312 = 2,
    kEncodingBig5 = 3,
    kEncodingShiftJis = 4,
};

// The two bytes of a double-byte encoding for a character, high byte first;
// 0 when the table has no entry (or is not loaded).
unsigned doubleByteCode(int encoding, uint32_t key)
{
    if (key > kLastBmp)
        return 0;
    const uint16_t *table = nullptr;
    unsigned mark = 0;
    switch (encoding) {
    case kEncodingGb2312:
        table = TCS_Unicode2GB2312Table();
        mark = 0x8080;
        break;
    case kEncodingBig5: table = TCS_Unicode2Big5Table(); break;
    case kEncodingShiftJis: table = TCS_Unicode2SJISTable(); break;
    default: return 0;
    }
    if (!table || !table[key])
        return 0;
    return table[key] | mark;
}

std::string utf8Bytes(uint32_t key)
{
    // A surrogate or a value past U+10FFFF has no UTF-8 form: nothing is
    // sent rather than a replacement the user never typed.
    if (key > kLastUnicode || (key >= 0xD800 && key <= 0xDFFF))
        return std::string();
    char bytes[8];
    int count = tavUnicodeToUTF8_Buffer(static_cast<int32_t>(key), bytes);
    return std::string(bytes, static_cast<size_t>(count > 0 ? count : 0));
}

// A TCS code the character terminal can send as a byte: a control code, a
// code-page byte or a terminal character. Terminal, virtual and block-mode
// keys have no byte of their own.
bool isByteCode(int code)
{
    return isCK(static_cast<unsigned>(code)) || isHW(static_cast<unsigned>(code)) || isTCS(static_cast<unsigned>(code));
}

// A key string as the session's encoding carries it: under UTF-8 a C1
// control (an 8-bit CSI or SS3 of a terminal set to send them) is no
// character and would break the host's decoding, so it goes out in its 7-bit
// form, ESC and the byte 0x40 lower.
std::string keyStringForEncoding(te_s *te, const char *text)
{
    std::string bytes;
    bool utf8 = (te->mbmode & 0xF) == kEncodingUtf8;
    for (const char *p = text; *p; ++p) {
        auto byte = static_cast<unsigned char>(*p);
        if (utf8 && byte >= 0x80 && byte <= 0x9F) {
            bytes += '\033';
            bytes += static_cast<char>(byte - 0x40);
        } else {
            bytes += static_cast<char>(byte);
        }
    }
    return bytes;
}

}  // namespace

bool te_keymap_bytes(te_s *te, TCSKeymap *keymap, int code, std::string *bytes)
{
    bytes->clear();
    if (!te || !keymap)
        return false;
    int status = 0;
    TCSString codes = getkeyTCSString(keymap, static_cast<unsigned>(code), &status);
    if (status != TCS_KEY_VIRTUAL && status != TCS_KEY_MAPPED)
        return false;
    bool utf8 = (te->mbmode & 0xF) == kEncodingUtf8;
    for (unsigned short c : codes) {
        if (c == 0)
            break;
        const char *text = TEemkey(te, c);
        if (text) {
            *bytes += keyStringForEncoding(te, text);
        } else if (utf8) {
            if (isTCS(c)) {
                unsigned u = TCS_tcs2unicode ? TCS_tcs2unicode[c] : 0;
                if (u)
                    *bytes += tavUnicodeToUTF8String(static_cast<int32_t>(u));
            } else {
                *bytes += static_cast<char>(c & 0xFF);
            }
        } else {
            char out = 0;
            TCStoCP(c, &out, reinterpret_cast<const char *>(te->outcp));
            *bytes += out;
        }
    }
    return true;
}

std::string te_key_bytes(te_s *te, uint32_t key, TCSKeymap *keymap)
{
    if (!te)
        return std::string();
    prchannel &channel = te->prch[EmClamp(te->prcur, 0, TE_PRCHANNELS - 1)];
    if (channel.state > 1 && (channel.stopmode & 1))
        setprint(te, 16);

    int code = te_unicode_to_tcs(key);
    if (code == 0 && key <= 0xFF) {
        // A byte the table does not know: a code-page byte is the terminal
        // character of that byte, anything else (a control) the byte itself.
        code = key >= 32 ? static_cast<int>(key) + 512 : static_cast<int>(key);
    }
    if (code != 0) {
        std::string mapped;
        if (te_keymap_bytes(te, keymap, code, &mapped))
            return mapped;
        if (const char *text = TEemkey(te, code))
            return keyStringForEncoding(te, text);
        // A terminal key the emulation has no string for sends nothing: its
        // key value is no character of any encoding.
        if (!isByteCode(code))
            return std::string();
    }
    if (key == 0)
        return std::string();

    int encoding = te->mbmode & 0xF;
    if (encoding == kEncodingUtf8)
        return utf8Bytes(key);
    if (encoding >= kEncodingGb2312 && encoding <= kEncodingShiftJis) {
        if (key <= 0xFF)
            return std::string(1, static_cast<char>(key & 0xFF));
        unsigned pair = doubleByteCode(encoding, key);
        if (!pair) {
            TE_Trace(TRACE_KEYBOARD, "%s: U+%04X has no code in encoding %d, not sent\n", "_app_onkey", key, encoding);
            return std::string();
        }
        return std::string{static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)};
    }

    // The session's code page. A character it cannot carry is not replaced
    // by the low byte of its value (U+2603 would go out as Ctrl+C).
    int byte = 0;
    if (code != 0) {
        int national = te->nrcmode ? VTxxxNRCFromTCS(te, code) : code;
        if (national != code) {
            byte = national & 0xFF;
        } else {
            char out = 0;
            TCStoCP(static_cast<unsigned>(code), &out, reinterpret_cast<const char *>(te->outcp));
            byte = static_cast<unsigned char>(out);
        }
    }
    if (byte == 0 && key <= 0xFF)
        byte = static_cast<int>(key);
    if (byte == 0) {
        TE_Trace(TRACE_KEYBOARD, "%s: U+%04X has no byte in the code page, not sent\n", "_app_onkey", key);
        return std::string();
    }
    return std::string(1, static_cast<char>(byte));
}

int te_unicode_to_tcs(uint32_t key)
{
    if (key == 0 || key > kLastBmp || !TCS_unicode2tcs)
        return 0;
    return TCS_unicode2tcs[key];
}
