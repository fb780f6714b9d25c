// A received MQTT message typed into the host: anyone allowed to publish to
// the session's topic can send any bytes, and the session types them as keys
// of a character session (its pre and post scan texts around them, Return
// after them when asked). Each input is typed into one session whose
// connection records what would go to the host.
//
// What goes out is checked against a small decoder of the harness's own: the
// message's text read as UTF-8 (zero bytes left out; each ill-formed piece
// one U+FFFD, so no byte pattern can hide a control), every code point in
// order, each exactly as that key typed alone sends it. Printable ASCII goes out as itself; in a UTF-8
// session every other character as its UTF-8 bytes, and the whole output is
// well-formed UTF-8; in a code-page session a character is at most one byte.
// No key sends more than a bounded key string.
//
// Input: first byte: bit 0 the session's encoding (UTF-8 or its code page),
// bit 1 "scanEnter", bit 2 pre and post scan texts; then the message.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/kept_connection.h"
#include "session/app_core.h"
#include "session/app_keys.h"
#include "session/app_mqtt.h"
#include "support/tav_dict.h"
#include "support/utf8.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The longest key string an emulation gives a single key, with room.
constexpr size_t kMaxKeyBytes = 64;

// One character session per encoding, each with a connection that records.
struct Session {
    app_s *app = nullptr;
    fuzz::KeptConnection *connection = nullptr;
};

Session makeSession(int encoding)
{
    auto *dict = new TavDict();
    dict->setIntForKey("emulate", 12);
    dict->setIntForKey("MBMode", encoding);
    Session s;
    s.app = app_create(nullptr, dict, 0, 0);
    s.connection = new fuzz::KeptConnection();
    s.app->connection = s.connection;
    return s;
}

Session &session(bool utf8)
{
    static Session *made = [] {
        const std::string &folder = fuzz::scratchFolder();
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        setenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR, 1);
        app_window_startup();
        static Session both[2] = {makeSession(0), makeSession(1)};
        return both;
    }();
    return made[utf8 ? 1 : 0];
}

// The length of the well-formed UTF-8 sequence at text[at] and its code
// point; else U+FFFD for the longest start of a well-formed sequence there
// (at least one byte), as Unicode advises for ill-formed text: overlong
// forms, surrogates, values past U+10FFFF, sequences cut short or broken.
size_t decodeOne(const std::string &text, size_t at, uint32_t &cp, bool *wellFormed = nullptr)
{
    if (wellFormed)
        *wellFormed = false;
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    cp = lead;
    if (lead < 0x80) {
        if (wellFormed)
            *wellFormed = true;
        return 1;
    }
    size_t length;
    // The range of the byte after the lead: it rules out overlong forms,
    // surrogates and values past U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        cp = 0xFFFD;
        return 1;
    }
    for (size_t i = 1; i < length; ++i) {
        if (at + i >= text.size() || byte(at + i) < low || byte(at + i) > high) {
            cp = 0xFFFD;
            return i;
        }
        cp = (cp << 6) | (byte(at + i) & 0x3F);
        low = 0x80, high = 0xBF;
    }
    if (wellFormed)
        *wellFormed = true;
    return length;
}

// The whole text is well-formed UTF-8.
bool isUtf8(const std::string &text)
{
    uint32_t cp = 0;
    for (size_t at = 0; at < text.size();) {
        bool wellFormed = false;
        at += decodeOne(text, at, cp, &wellFormed);
        if (!wellFormed)
            return false;
    }
    return true;
}

std::string utf8(uint32_t cp)
{
    char bytes[8];
    int count = tavUnicodeToUTF8_Buffer(static_cast<int32_t>(cp), bytes);
    return std::string(bytes, static_cast<size_t>(count));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool utf8Session = data[0] & 1;
    Session &s = session(utf8Session);
    app_s *app = s.app;
    const bool enter = data[0] & 2;
    const bool scanTexts = data[0] & 4;
    TavDict *dict = app->dict;
    dict->setIntForKey("scanEnter", enter ? 1 : 0);
    // Key notation: a caret control and a character beyond ASCII.
    dict->setStringForKey("preScanText", scanTexts ? "^[<" : "");
    dict->setStringForKey("postScanText", scanTexts ? "\xc3\xa9>" : "");
    std::string message(reinterpret_cast<const char *>(data + 1), size - 1);

    s.connection->sent.clear();
    app_send_barcode(app, "MQTT", message);
    std::string out = s.connection->sent;

    // What the session typed, as the harness reads the message: zero bytes
    // are left out first (senders end their text with one).
    std::string whole = app_translate_string_to_utf8(dict->stringValueForKey("preScanText").c_str()) + message +
        app_translate_string_to_utf8(dict->stringValueForKey("postScanText").c_str()) + (enter ? "\r" : "");
    std::string typed;
    for (char c : whole)
        if (c != '\0')
            typed += c;
    std::map<uint32_t, std::string> keyBytes;
    std::string expected;
    for (size_t at = 0; at < typed.size();) {
        uint32_t cp = 0;
        at += decodeOne(typed, at, cp);
        auto known = keyBytes.find(cp);
        if (known == keyBytes.end()) {
            s.connection->sent.clear();
            app_onkey(app, cp);
            std::string alone = s.connection->sent;
            // The private-use area holds the terminal's own key codes: such
            // a character presses its key (an escape sequence, as the
            // message could have typed itself, or nothing for a key without
            // one), bounded like every key.
            const bool keyCode = cp >= 0xE000 && cp <= 0xF8FF;
            check(alone.size() <= kMaxKeyBytes);
            if (cp >= 0x20 && cp < 0x7F)
                check(alone == std::string(1, static_cast<char>(cp)));
            else if (utf8Session && cp >= 0xA0 && !keyCode)
                check(alone == utf8(cp));
            else if (!utf8Session && cp >= 0xA0 && !keyCode)
                check(alone.size() <= 1);
            known = keyBytes.emplace(cp, alone).first;
        }
        expected += known->second;
    }
    check(out == expected);
    if (utf8Session)
        check(isUtf8(out));
    return 0;
}
