// The session's JSON keymap: the key-string notation of mapped strings, the
// entries a "keymap.json" member makes, the table they sit in, and loading a
// keymap file into a session.
#include "session/tav_keymap.h"
#include "support/byte_strings.h"

#include <cctype>

#include "session/app_core.h"
#include "session/app_keys.h"
#include "session/app_neutral_calls.h"
#include "session/app_screens.h"
#include "session/app_session.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/file_utils.h"
#include "support/trace.h"
#include "support/utf8.h"

namespace {

constexpr int kMaxKeyValue = TavKeymap::kSlots - 1;
// The code points the view gives the platform's own keys (arrows, function
// keys, editing keys).
constexpr uint32_t kFirstPlatformKey = 0xF700;
constexpr uint32_t kLastPlatformKey = 0xF7FF;

// The program's own keys, bound in every keymap (TCS key codes; a file may
// rebind them).
struct DefaultBinding {
    const char *keyName;
    int tcsCode;
    const char *procedure;
};
constexpr DefaultBinding kDefaultBindings[] = {
    {"nextsess", 463, "TAV_PROC_NEXT_SESSION"}, {"prevsess", 484, "TAV_PROC_PREV_SESSION"},
    {"menu", 456, "TAV_PROC_SHOW_MENU"},        {"setup", 480, "TAV_PROC_SHOW_CONFIG"},
    {"copy", 485, "TAV_PROC_COPY_SELECTED"},    {"paste", 486, "TAV_PROC_PASTE"},
    {"scrlineup", 469, "TAV_PROC_SCR_LINE_UP"}, {"scrlinedn", 470, "TAV_PROC_SCR_LINE_DOWN"},
};

// The TCS code of a code point; 0 without the table or for values it does
// not cover.
int tcsOfUnicode(uint32_t u)
{
    if (u > 0 && u < 65536 && TCS_unicode2tcs)
        return TCS_unicode2tcs[u];
    return 0;
}

// A count that only grows: past kMaxKeyValue it stays one above, which the
// range check then turns into 0, however many digits follow.
int saturatedDigit(int value, int base, int digit)
{
    if (value > kMaxKeyValue)
        return value;
    return value * base + digit;
}

}  // namespace

// ---------------------------------------------------------------------------
// TavMappedString

TavMappedString::TavMappedString(const std::string &source) : m_source(source)
{
    _translateString();
}

TavMappedString::TavMappedString(const TavMappedString &other) : m_source(other.m_source)
{
    _translateString();
}

TavMappedString &TavMappedString::operator=(const TavMappedString &other)
{
    if (this != &other) {
        m_source = other.m_source;
        _translateString();
    }
    return *this;
}

void TavMappedString::_translateString()
{
    m_utf8.clear();
    m_unicode.clear();
    m_tcs.clear();
    const std::string &s = m_source;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '<') {
            const size_t close = s.find('>', i + 1);
            // A name the text's end cuts short types nothing, nor does the rest.
            if (close == std::string::npos)
                break;
            for (unsigned short code : TCSConvert(s.substr(i, close - i + 1)))
                m_utf8 += tavUnicodeToUTF8String(static_cast<int32_t>(TCSToUnicode(code)));
            i = close + 1;
        } else if (c == '^') {
            if (i + 1 >= n)
                break;
            m_utf8 += static_cast<char>(static_cast<unsigned char>(s[i + 1]) & 0x1F);
            i += 2;
        } else if (c == '\\') {
            if (i + 1 >= n)
                break;
            if (s[i + 1] != 'u') {
                m_utf8 += s[i + 1];
                i += 2;
                continue;
            }
            if (i + 5 >= n)
                break;
            int32_t cp = 0;
            for (size_t k = i + 2; k < i + 6; ++k) {
                const int digit = hexDigitValue(static_cast<unsigned char>(s[k]));
                cp = cp * 16 + (digit < 0 ? 0 : digit);
            }
            m_utf8 += tavUnicodeToUTF8String(cp);
            i += 6;
        } else {
            m_utf8 += static_cast<char>(c);
            ++i;
        }
    }
    for (wchar_t cp : tavDecodeUTF8_String(m_utf8)) {
        const uint32_t u = static_cast<uint32_t>(cp);
        m_unicode.push_back(u);
        m_tcs.push_back(static_cast<unsigned short>(tcsOfUnicode(u)));
    }
}

// ---------------------------------------------------------------------------
// TavMappedKey

TavMappedKey::TavMappedKey(const std::string &name, const TavJSValue &value)
{
    _loadKey(name, value);
}

TavMappedKey::TavMappedKey(int tcsCode, TavProc *procedure) : m_tcs(tcsCode), m_value()
{
    m_unicode = tcsCode > 0 ? static_cast<int>(TCSToUnicode(static_cast<unsigned>(tcsCode))) : 0;
    if (m_unicode > kMaxKeyValue)
        m_unicode = 0;
    if (procedure && procedure->isValid())
        m_procedures.emplace_back(procedure);
    else
        delete procedure;
}

TavMappedKey::~TavMappedKey() = default;

bool TavMappedKey::keyOfName(const std::string &name, int *unicode, int *tcsCode)
{
    long long u = 0;
    long long tcs = 0;
    // A name that yields one key. Several characters, or none, name no key:
    // binding the first of them ("F5" the letter F) or NUL would take a key
    // the user types for something else.
    bool oneKey = true;
    bool decimal = false;
    const unsigned char first = name.empty() ? 0 : static_cast<unsigned char>(name[0]);
    if (first == '<') {
        TCSString codes = TCSConvert(name);
        tcs = codes.empty() ? 0 : codes[0];
        u = TCSToUnicode(static_cast<unsigned>(tcs));
        oneKey = codes.size() == 1;
    } else {
        if (std::isdigit(first)) {
            int value = 0;
            for (size_t i = 0; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
                value = saturatedDigit(value, 10, name[i] - '0');
            u = value;
            decimal = true;
        } else if (name.size() >= 6 && name[0] == '\\' && name[1] == 'u') {
            int value = 0;
            for (size_t i = 2; i < name.size(); ++i) {
                const int digit = hexDigitValue(static_cast<unsigned char>(name[i]));
                if (digit < 0)
                    break;
                value = saturatedDigit(value, 16, digit);
            }
            u = value;
        } else {
            TavMappedString translated(name);
            u = translated.unicodeString().empty() ? 0 : translated.unicodeString()[0];
            oneKey = translated.unicodeString().size() == 1;
        }
        tcs = (u >= 0 && u <= kMaxKeyValue) ? tcsOfUnicode(static_cast<uint32_t>(u)) : 0;
    }
    // Whatever a name yields, only values inside the table index it.
    const bool inTable = u >= 0 && u <= kMaxKeyValue;
    *unicode = inTable ? static_cast<int>(u) : 0;
    *tcsCode = (tcs >= 0 && tcs <= kMaxTcsCode) ? static_cast<int>(tcs) : 0;
    // Only a decimal 0 names the NUL key on purpose.
    return oneKey && inTable && (u != 0 || decimal);
}

void TavMappedKey::_loadKey(const std::string &name, const TavJSValue &value)
{
    keyOfName(name, &m_unicode, &m_tcs);
    m_value = value;
    if (value.isString()) {
        m_string = TavMappedString(value.stringValue());
    } else if (value.isObject()) {
        _addHookObject(value);
    } else if (value.isArray()) {
        for (const TavJSValue &element : value.vector())
            _addHookObject(element);
    }
}

void TavMappedKey::_addHookObject(const TavJSValue &value)
{
    auto hook = std::make_unique<TavHook>(value);
    if (hook->isValid())
        m_hooks.push_back(std::move(hook));
}

int TavMappedKey::run(app_s *session)
{
    // Each step may end the session (a send whose connection runs a dialog,
    // a procedure that closes it): what follows needs it still there.
    for (const auto &hook : m_hooks) {
        if (!app_validate(session))
            return 0;
        hook->call(session, TavJSValue());
    }
    for (const auto &procedure : m_procedures) {
        if (!app_validate(session))
            return 0;
        procedure->call(session, nullptr);
    }
    if (!m_hooks.empty() || !m_procedures.empty())
        return 0;
    // Whole code points: a character beyond U+FFFF stays itself rather than
    // turning into the key its low 16 bits would name.
    for (char32_t cp : m_string.unicodeString()) {
        if (!app_validate(session))
            return 0;
        _app_onkey(session, static_cast<uint32_t>(cp), true);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// TavKeymap

struct TavKeymap::Table {
    Table() : slots(new TavMappedKey *[kSlots]()) {}
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
    ~Table()
    {
        for (int i = 0; i < kSlots; ++i)
            delete slots[i];
    }
    // Owned entries, indexed by key value; 512 KiB, so on the heap.
    std::unique_ptr<TavMappedKey *[]> slots;
    // The indexes ever stored to, so that emptying the table visits only
    // them (a reload per key file would otherwise walk all 65,536).
    std::vector<int> stored;
};

TavKeymap::TavKeymap() : m_table(std::make_shared<Table>())
{
    _initializeList();
}

TavKeymap::TavKeymap(const std::string &path) : m_table(std::make_shared<Table>())
{
    reload(path);
}

void TavKeymap::reload(const std::string &path)
{
    // A run in progress keeps its entries until it returns.
    if (m_table.use_count() > 1)
        m_table = std::make_shared<Table>();
    m_path = path;
    m_document = TavJSValue();
    TavJSValue document;
    if (document.loadFile(path, kAppUserDocumentMaxBytes))
        m_document = document;
    _initializeList();
    _loadKeymap(m_document);
}

TavKeymap::TavKeymap(const char *path) : TavKeymap(std::string(path ? path : "")) {}

TavKeymap::~TavKeymap() = default;

void TavKeymap::_store(TavMappedKey *entry)
{
    TavMappedKey *&slot = m_table->slots[entry->unicodeKey()];
    if (!slot)
        m_table->stored.push_back(entry->unicodeKey());
    delete slot;
    slot = entry;
}

void TavKeymap::_initializeList()
{
    for (int i : m_table->stored) {
        delete m_table->slots[i];
        m_table->slots[i] = nullptr;
    }
    m_table->stored.clear();
    for (const DefaultBinding &binding : kDefaultBindings)
        _store(new TavMappedKey(binding.tcsCode, new TavProc(binding.procedure, static_cast<js_value_s *>(nullptr))));
}

void TavKeymap::_loadKeymap(const TavJSValue &document)
{
    if (!document.isObject())
        return;
    for (const std::string &name : document.keys()) {
        int unicode = 0, tcs = 0;
        if (!TavMappedKey::keyOfName(name, &unicode, &tcs)) {
            TE_Trace(TRACE_MACROS | TRACE_ERRORS,
                     "%s: [%s]: the member \"%s\" names no key (write a key name in angle brackets such as <F5>, "
                     "a key value in decimal, \\u and four hex digits, or one character); it is not bound\n",
                     "TavKeymap", m_path.c_str(), name.c_str());
            continue;
        }
        _store(new TavMappedKey(name, document[name]));
    }
}

const TavMappedKey *TavKeymap::entry(int index) const
{
    if (index < 0 || index >= kSlots)
        return nullptr;
    return m_table->slots[index];
}

int TavKeymap::platformKeyAlias(uint32_t key)
{
    if (key < kFirstPlatformKey || key > kLastPlatformKey)
        return -1;
    const int alias = static_cast<int>(TCSToUnicode(static_cast<unsigned>(tcsOfUnicode(key))));
    return alias > 0 && alias <= kMaxKeyValue && alias != static_cast<int>(key) ? alias : -1;
}

int TavKeymap::runKey(app_s *session, int key)
{
    if (key < 0 || key >= kSlots)
        return 0;
    // The entry's hooks may make the session load another keymap, and a
    // send may end the session; either deletes this keymap. The table stays
    // until the entry has finished, and nothing of this object is touched
    // after it ran.
    std::shared_ptr<Table> table = m_table;
    TavMappedKey *entry = table->slots[key];
    if (!entry)
        return 0;
    entry->run(session);
    return 1;
}

// ---------------------------------------------------------------------------

bool app_load_keymap_file(app_s *app, const std::string &path)
{
    if (!app)
        return false;
    // Safe also while an entry of this keymap runs (a hook that changed
    // "KeymapFile"): the entry finishes before what it needs is released.
    delete app->keymap;
    app->keymap = nullptr;
    TavJSValue document;
    if (!document.loadFile(path, kAppUserDocumentMaxBytes)) {
        const std::string error = document.errorString();
        TE_Trace(TRACE_MACROS, "%s: Could not load [%s]\n", "app_load_keymap_file", path.c_str());
        TE_Trace(TRACE_MACROS, "%s: %s\n", "app_load_keymap_file", error.c_str());
        // A file the user wrote that does not load is shown as a broken rule
        // document is; a key map that is not there (the macros folder need
        // not hold one) is only traced.
        if (filexists(path.c_str())) {
            const std::string message = "Error loading " + path + "\n\n" + error;
            winshowfatalerror(app->window, 0, message.c_str());
        }
        return false;
    }
    app->keymap = new TavKeymap(path);
    return true;
}

bool app_run_keymap(app_s *app, uint32_t key)
{
    if (!app || !app->keymap || key > static_cast<uint32_t>(kMaxKeyValue))
        return false;
    // Once an entry has run the keymap may be gone: it is not touched again.
    if (app->keymap->runKey(app, static_cast<int>(key)))
        return true;
    const int alias = TavKeymap::platformKeyAlias(key);
    return alias >= 0 && app->keymap->runKey(app, alias);
}
