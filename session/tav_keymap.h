// A session's JSON keymap: keys bound to text, hooks or named procedures.
// Every keymap starts with eight bindings of the program's own keys (next and
// previous session, menu, setup, copy, paste, scroll a line up and down); a
// "keymap.json" adds to them and replaces them. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rewrite/tav_hook.h"
#include "rewrite/tav_proc.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "support/tav_js_value.h"

struct app_s;

// Text in key-string notation and what it types: plain bytes as they stand
// (UTF-8 passes through), "<name>" a key or character name, "^x" a control
// character, "\uXXXX" a code point, "\x" the byte x itself. Translated once,
// when the text is given.
class TavMappedString {
public:
    TavMappedString() = default;
    explicit TavMappedString(const std::string &source);
    TavMappedString(const TavMappedString &other);
    TavMappedString &operator=(const TavMappedString &other);

    // The text as written.
    const std::string &mappedString() const { return m_source; }
    const std::string &utf8String() const { return m_utf8; }
    // One code point per element.
    const std::u32string &unicodeString() const { return m_unicode; }
    // One TCS code per code point; 0 where the code point has none.
    const TCSString &tcsString() const { return m_tcs; }

private:
    void _translateString();

    std::string m_source;
    std::string m_utf8;
    std::u32string m_unicode;
    TCSString m_tcs;
};

// One bound key: where it sits in the keymap, and what a press does.
class TavMappedKey {
public:
    // The highest TCS code a key may carry; larger ones are taken as 0.
    static constexpr int kMaxTcsCode = 1280;

    // From a member of "keymap.json": the name says which key, the value what
    // it does (a string types it, an object is one hook, an array one hook per
    // element, anything else swallows the key).
    TavMappedKey(const std::string &name, const TavJSValue &value);
    // One of the default bindings: a key by its TCS code, calling a procedure
    // (owned from here on; one without a name is dropped).
    TavMappedKey(int tcsCode, TavProc *procedure);
    TavMappedKey(const TavMappedKey &) = delete;
    TavMappedKey &operator=(const TavMappedKey &) = delete;
    ~TavMappedKey();

    // The key's index in the keymap (0..65535).
    int unicodeKey() const { return m_unicode; }
    int tcsCode() const { return m_tcs; }
    const TavJSValue &value() const { return m_value; }
    const TavMappedString &mappedString() const { return m_string; }
    const std::vector<std::unique_ptr<TavHook>> &hooks() const { return m_hooks; }
    const std::vector<std::unique_ptr<TavProc>> &procedures() const { return m_procedures; }

    // Runs the hooks, then the procedures; only an entry with neither types
    // its mapped string, each code point as a key that skips the keymap.
    // Always 0.
    int run(app_s *session);

    // What a member name binds, as (index, TCS code); both within their
    // ranges, 0 when the name gives nothing usable. False when the name
    // names no one key: a name that is no key notation and translates to
    // more than one character ("F5", "Ctrl+C"), or one that gives no key
    // (NUL, a value outside the table) other than a decimal 0.
    static bool keyOfName(const std::string &name, int *unicode, int *tcsCode);

private:
    void _loadKey(const std::string &name, const TavJSValue &value);
    void _addHookObject(const TavJSValue &value);

    int m_tcs = 0;
    int m_unicode = 0;
    TavJSValue m_value;
    TavMappedString m_string;
    std::vector<std::unique_ptr<TavProc>> m_procedures;
    std::vector<std::unique_ptr<TavHook>> m_hooks;
};

class TavKeymap {
public:
    // Key values index a table of this many slots.
    static constexpr int kSlots = 65536;

    // The default bindings only.
    TavKeymap();
    // The default bindings, then the members of the JSON file; a file that
    // cannot be read or parsed adds nothing, and a member whose name names no
    // key is traced and left out (the others load).
    explicit TavKeymap(const std::string &path);
    explicit TavKeymap(const char *path);
    TavKeymap(const TavKeymap &) = delete;
    TavKeymap &operator=(const TavKeymap &) = delete;
    ~TavKeymap();

    // Becomes what TavKeymap(path) makes, reusing the table when no run
    // holds it (a table is 512 KiB to allocate and clear).
    void reload(const std::string &path);

    // 1 when the key is bound (the entry ran, whatever it did), 0 when it is
    // outside 0..65535 or unbound. The keymap may be deleted while its entry
    // runs (a hook loads another keymap, a send ends the session): the
    // entries then go once the run has returned.
    int runKey(app_s *session, int key);

    // The entry at an index, or null.
    const TavMappedKey *entry(int index) const;
    // For a platform key (U+F700 to U+F7FF), the value of its TCS code when
    // that differs from the key; else -1. See app_run_keymap.
    static int platformKeyAlias(uint32_t key);
    const TavJSValue &document() const { return m_document; }

private:
    // The entries, shared with a run in progress.
    struct Table;

    void _initializeList();
    void _loadKeymap(const TavJSValue &document);
    void _store(TavMappedKey *entry);

    TavJSValue m_document;
    std::shared_ptr<Table> m_table;
    // The file the members came from, named in the traces of members
    // that are refused.
    std::string m_path;
};

// Offers a pressed key to the session's keymap: true when an entry took it.
// The view hands function keys over as the platform's code points (F5 is
// U+F708), while key notation names a key by the value of its TCS code
// ("<F5>" is U+F104): a platform key not bound as itself is looked up under
// the value of its TCS code.
bool app_run_keymap(app_s *app, uint32_t key);
