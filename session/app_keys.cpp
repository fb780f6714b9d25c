// The route of a key from app_onkey to the host: the mirror link, read-input
// mode, restricted keys, the JSON keymap, then the active emulation (3270,
// 5250 or the character terminal with its key-code keymap, key strings and
// the session's encoding).
#include "session/app_keys.h"
#include "session/app_connect.h"

#include <cstring>

#include "ibm/te3270.h"
#include "ibm/tn5250_ctrl.h"
#include "net/tav_connection.h"
#include "session/app_core.h"
#include "session/app_neutral_calls.h"
#include "session/app_tn3270.h"
#include "session/tav_keymap.h"
#include "session/tav_dialog_zel.h"
#include "src/lib/tcs/tcs_keymap.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "support/tav_dict.h"
#include "support/trace.h"
#include "support/utf8.h"
#include "terminal/te.h"
#include "terminal/te_print.h"
#include "terminal/vt.h"

namespace {

constexpr int kFeatureRestrictedKeys = 33;

// TCS code ranges the routing looks at.
constexpr int kFirstTerminalKey = 256;
constexpr int kLastMappedTerminalKey = 274;  // F1.. that block mode takes as PF keys
constexpr int kFirstBlockKey = 1120;
constexpr int kLastDirectBlockKey = 1178;
constexpr int kFirstExtraBlockKey = 1203;
constexpr int kLastExtraBlockKey = 1207;
constexpr int kExtraBlockKeyTarget = 1139;
constexpr int kBlockEnter5250 = 1169;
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

bool connected(app_s *app)
{
    return app->connection && app->connection->IsConnected();
}

// The TCS code of a key value through the shared Unicode table; 0 when the
// table does not know it. Values beyond the 16-bit table have no code: they
// are never cut to their low 16 bits (U+1F704 is not F1).
int unicodeToTcs(uint32_t key)
{
    if (key == 0 || key > kLastBmp || !TCS_unicode2tcs)
        return 0;
    return TCS_unicode2tcs[key];
}

// The block-mode engines take a character of ISO 8859-1 as itself (their
// code tables convert from it); the TCS code of one above 0x7F is its code
// page 437 position, which they would read as another character ("î", TCS
// 0x28C, became a null).
bool latin1Character(uint32_t key)
{
    return key >= 0xA0 && key <= 0xFF;
}

// Terminal keys F1 to F19 become the block-mode PF keys, and the five extra
// block-mode codes take their place after them.
int blockKeyCode(int code)
{
    if (code >= kFirstTerminalKey && code <= kLastMappedTerminalKey)
        return code - kFirstTerminalKey + kFirstBlockKey;
    if (code >= kFirstExtraBlockKey && code <= kLastExtraBlockKey)
        return code - kFirstExtraBlockKey + kExtraBlockKeyTarget;
    return code;
}

void engineKey3270(app_s *app, int code)
{
    if (!app->block)
        return;
    emu_input(app->block, code);
    app_TN3270_tx_send_attempt(app, 0);
}

void engineKey5250(app_s *app, int code)
{
    if (app->ctrl5250)
        app->ctrl5250->ProcessKey(code);
}

void onkey3270(app_s *app, uint32_t key)
{
    if (!connected(app))
        return;
    // No block-mode code page carries a character beyond the 16-bit range.
    if (key > kLastBmp)
        return;
    int code = static_cast<int>(key);
    if (!(code >= kFirstBlockKey && code <= kLastDirectBlockKey) && !latin1Character(key)) {
        int converted = unicodeToTcs(key);
        if (converted)
            code = converted;
    }
    code = blockKeyCode(code);
    TE_Trace(TRACE_KEYBOARD, "%s: 3270 key 0x%x\n", "_app_onkey", static_cast<unsigned>(code));
    if (app->env.block_keys.key3270)
        app->env.block_keys.key3270(app, code);
    else
        engineKey3270(app, code);
}

void onkey5250(app_s *app, uint32_t key)
{
    if (!connected(app))
        return;
    if (key > kLastBmp)
        return;
    int code = static_cast<int>(key);
    int converted = latin1Character(key) ? 0 : unicodeToTcs(key);
    if (converted)
        code = converted;
    code = blockKeyCode(code);
    if (code == '\r')
        code = kBlockEnter5250;
    TE_Trace(TRACE_KEYBOARD, "%s: 5250 key 0x%x\n", "_app_onkey", static_cast<unsigned>(code));
    if (app->env.block_keys.key5250)
        app->env.block_keys.key5250(app, code);
    else
        engineKey5250(app, code);
}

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

void sendUtf8(app_s *app, uint32_t key)
{
    // A surrogate or a value past U+10FFFF has no UTF-8 form: nothing is
    // sent rather than a replacement the user never typed.
    if (key > kLastUnicode || (key >= 0xD800 && key <= 0xDFFF))
        return;
    char bytes[8];
    int count = tavUnicodeToUTF8_Buffer(static_cast<int32_t>(key), bytes);
    app_bcomout(app, bytes, count);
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

void onkeyCharacter(app_s *app, uint32_t key)
{
    te_s *te = app->te;
    if (!te)
        return;
    prchannel &channel = te->prch[EmClamp(te->prcur, 0, TE_PRCHANNELS - 1)];
    if (channel.state > 1 && (channel.stopmode & 1))
        setprint(te, 16);

    int code = unicodeToTcs(key);
    if (code == 0 && key <= 0xFF) {
        // A byte the table does not know: a code-page byte is the terminal
        // character of that byte, anything else (a control) the byte itself.
        code = key >= 32 ? static_cast<int>(key) + 512 : static_cast<int>(key);
    }
    if (code != 0) {
        if (app_send_keymap_string(app, code))
            return;
        const char *text = TEemkey(te, code);
        if (text) {
            std::string bytes = keyStringForEncoding(te, text);
            app_bcomout(app, bytes.data(), static_cast<int>(bytes.size()));
            return;
        }
        // A terminal key the emulation has no string for sends nothing: its
        // key value is no character of any encoding.
        if (!isByteCode(code))
            return;
    }
    if (key == 0)
        return;

    int encoding = te->mbmode & 0xF;
    if (encoding == kEncodingUtf8) {
        sendUtf8(app, key);
        return;
    }
    if (encoding >= kEncodingGb2312 && encoding <= kEncodingShiftJis) {
        if (key > 0xFF) {
            unsigned pair = doubleByteCode(encoding, key);
            if (pair) {
                unsigned char bytes[2] = {static_cast<unsigned char>(pair >> 8), static_cast<unsigned char>(pair)};
                app_bcomout(app, bytes, 2);
            } else {
                TE_Trace(TRACE_KEYBOARD, "%s: U+%04X has no code in encoding %d, not sent\n", "_app_onkey", key,
                         encoding);
            }
            return;
        }
        app_comout(app, static_cast<int>(key & 0xFF));
        return;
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
        return;
    }
    app_comout(app, byte);
}

}  // namespace

bool app_is_restricted_key(uint32_t key)
{
    return key == 9 || key == 27 || key == 1121 || (key >= 1123 && key <= 1146) || (key >= 0xF700 && key <= 0xF717);
}

void app_onkey(app_s *app, uint32_t key)
{
    _app_onkey(app, key, false);
}

void _app_onkey(app_s *app, uint32_t key, bool fromKeymap)
{
    if (!app)
        return;
    if (app->owner)
        app = app->owner;
    // A session whose close was asked for goes with the next turn of the
    // event loop; nothing more reaches its host.
    if (app->closing)
        return;

    if (app->read_input) {
        if (key == '\r' || key == '\n') {
            app->read_input = false;
            TavJSValueObject value;
            value.setWithPath("readInput.matchedString", TavJSValue(app->read_input_text));
            app->read_input_text.clear();
            app_run_event(app, "readInput", value);
        } else {
            app->read_input_text += tavUnicodeToUTF8String(static_cast<int32_t>(key));
        }
        return;
    }

    TE_Trace(TRACE_KEYBOARD, "_app_onkey: 0x%x\n", key);
    if (g_TavFeatureList[kFeatureRestrictedKeys] && app_is_restricted_key(key))
        return;
    // Keys the keymap typed itself are not looked up again, so a binding
    // that types its own key cannot loop.
    if (!fromKeymap && app_run_keymap(app, key))
        return;

    switch (app->family) {
    case APP_FAMILY_3270: onkey3270(app, key); return;
    case APP_FAMILY_5250: onkey5250(app, key); return;
    default: onkeyCharacter(app, key); return;
    }
}

bool app_send_keymap_string(app_s *app, int code)
{
    if (!app || !app->te || !app->key_keymap)
        return false;
    te_s *te = app->te;
    int status = 0;
    TCSString codes = getkeyTCSString(app->key_keymap, static_cast<unsigned>(code), &status);
    if (status != TCS_KEY_VIRTUAL && status != TCS_KEY_MAPPED)
        return false;
    std::string bytes;
    bool utf8 = (te->mbmode & 0xF) == kEncodingUtf8;
    for (unsigned short c : codes) {
        if (c == 0)
            break;
        const char *text = TEemkey(te, c);
        if (text) {
            bytes += keyStringForEncoding(te, text);
        } else if (utf8) {
            if (isTCS(c)) {
                unsigned u = TCS_tcs2unicode ? TCS_tcs2unicode[c] : 0;
                if (u)
                    bytes += tavUnicodeToUTF8String(static_cast<int32_t>(u));
            } else {
                bytes += static_cast<char>(c & 0xFF);
            }
        } else {
            char out = 0;
            TCStoCP(c, &out, reinterpret_cast<const char *>(te->outcp));
            bytes += out;
        }
    }
    app_bcomout(app, bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

namespace {

// The key value of a TCS code: its Unicode value, or the code itself when
// the table has none.
uint32_t tcsKeyValue(unsigned code)
{
    // A key name the notation does not know (-2) or "none" (-1).
    if (code >= 0xFFFE)
        return 0;
    if (code >= 1 && code < kTcsUnicodeCodes && TCS_tcs2unicode && TCS_tcs2unicode[code])
        return TCS_tcs2unicode[code];
    return code;
}

}  // namespace

void app_send_tcs_string(app_s *app, const char *text)
{
    if (!app || !text)
        return;
    TCSString codes = TCSConvert(text, std::strlen(text));
    bool inTable = app_validate(app);
    for (unsigned short code : codes) {
        uint32_t key = tcsKeyValue(code);
        if (key)
            app_onkey(app, key);
        // A key may end the session: the rest of the text has nowhere to go.
        if (inTable && !app_validate(app))
            return;
    }
}

std::string app_translate_string_to_utf8(const char *text)
{
    std::string out;
    if (!text)
        return out;
    TCSString codes = TCSConvert(text, std::strlen(text));
    for (unsigned short code : codes) {
        uint32_t key = tcsKeyValue(code);
        if (key)
            out += tavUnicodeToUTF8String(static_cast<int32_t>(key));
    }
    return out;
}

void app_send_utf8(app_s *app, const char *text)
{
    if (!app || !app->dict || !text)
        return;
    size_t length = std::strlen(text);
    size_t at = 0;
    bool inTable = app_validate(app);
    while (at < length) {
        int32_t cp = 0;
        int used = tavDecodeUTF8_Buffer(text + at, length - at, &cp);
        if (used <= 0)
            break;
        at += static_cast<size_t>(used);
        app_onkey(app, static_cast<uint32_t>(cp));
        // A key may end the session: the rest of the text has nowhere to go.
        if (inTable && !app_validate(app))
            return;
    }
}

bool app_will_string_fit(app_s *app, const char *text)
{
    static const char *const kName = "app_will_string_fit";
    if (!app || app->family != APP_FAMILY_3270 || !app->prevent_overrun || !app->block || !text) {
        TE_Trace(TRACE_KEYBOARD, "%s: feature not enabled, returning true\n", kName);
        return true;
    }
    te3270 *te = app->block;
    int count = 0;
    for (unsigned short code : TCSConvert(text, std::strlen(text)))
        if (code != '\n' && code != '\r' && code != '\t')
            ++count;
    int start = te->CursorAddress;
    TE_Trace(TRACE_KEYBOARD, "%s: Checking string [%s] at address %d for fit\n", kName, text, start);
    bool fits = true;
    for (int i = 0; i < count && fits; ++i) {
        int address = start + i;
        if (address < 0 || address >= te->BufferSize || IsFieldAttribute(te, address) ||
            (FieldAttributes(te, address) & 0x20))
            fits = false;
    }
    TE_Trace(TRACE_KEYBOARD, "%s: returning %s\n", kName, fits ? "true" : "false");
    return fits;
}

std::string app_get_screenhash(app_s *app)
{
    if (!app)
        return std::string();
    if (app->family == APP_FAMILY_5250 && app->ctrl5250)
        return app->ctrl5250->ScreenHash();
    if (app->family == APP_FAMILY_3270 && app->block)
        return ScreenHash(app->block);
    return std::string();
}

int app_dialog_start(app_s *app, const char *script)
{
    if (!app)
        return 2;
    TavDialog *next = app_dialog_create(app, script);
    // The previous script goes with its time-out before the new one runs.
    app_dialog_release(app);
    app->dialog = next;
    return app_dialog_run(app, 0);
}
