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
#include "session/app_engine.h"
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
#include "terminal/te_keys.h"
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
// Ctrl+T, the 3270's Reset, is the 5250's Error Reset too: without it a
// keyboard locked by an operator error stays locked for anyone without a
// key map.
constexpr int kControlT = 0x14;
constexpr int kBlockErrorReset5250 = 1175;
constexpr uint32_t kLastBmp = 0xFFFF;
bool connected(app_s *app)
{
    return app->connection && app->connection->IsConnected();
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
    if (!app_block(app))
        return;
    emu_input(app_block(app), code);
    app_TN3270_tx_send_attempt(app, 0);
}

void engineKey5250(app_s *app, int code)
{
    if (app_5250(app))
        app_5250(app)->ProcessKey(code);
}

}  // namespace

void app_key_3270(app_s *app, uint32_t key)
{
    if (!connected(app))
        return;
    // No block-mode code page carries a character beyond the 16-bit range.
    if (key > kLastBmp)
        return;
    int code = static_cast<int>(key);
    if (!(code >= kFirstBlockKey && code <= kLastDirectBlockKey) && !latin1Character(key)) {
        int converted = te_unicode_to_tcs(key);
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

void app_key_5250(app_s *app, uint32_t key)
{
    if (!connected(app))
        return;
    if (key > kLastBmp)
        return;
    int code = static_cast<int>(key);
    int converted = latin1Character(key) ? 0 : te_unicode_to_tcs(key);
    if (converted)
        code = converted;
    code = blockKeyCode(code);
    if (code == '\r')
        code = kBlockEnter5250;
    else if (code == kControlT)
        code = kBlockErrorReset5250;
    TE_Trace(TRACE_KEYBOARD, "%s: 5250 key 0x%x\n", "_app_onkey", static_cast<unsigned>(code));
    if (app->env.block_keys.key5250)
        app->env.block_keys.key5250(app, code);
    else
        engineKey5250(app, code);
}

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

    app_engine_of(app).key(key);
}

void app_key_character(app_s *app, uint32_t key)
{
    if (!app_te(app))
        return;
    std::string bytes = te_key_bytes(app_te(app), key, app->key_keymap);
    app_bcomout(app, bytes.data(), static_cast<int>(bytes.size()));
}

bool app_send_keymap_string(app_s *app, int code)
{
    std::string bytes;
    if (!app || !app_te(app) || !te_keymap_bytes(app_te(app), app->key_keymap, code, &bytes))
        return false;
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
    if (!app || !app->prevent_overrun || !text || !app_engine_of(app).checks_overrun()) {
        TE_Trace(TRACE_KEYBOARD, "%s: feature not enabled, returning true\n", kName);
        return true;
    }
    return app_engine_of(app).text_fits(text);
}

std::string app_get_screenhash(app_s *app)
{
    return app ? app_engine_of(app).screen_hash() : std::string();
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
