// The session's JSON keymap: the key-string notation of mapped strings, what
// a "keymap.json" member binds and where, the default bindings, and keys
// pressed in a session whose host end the test holds.
#include <QMessageBox>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "rewrite/tav_proc.h"
#include "session/app_core.h"
#include "session/app_keys.h"
#include "session/app_neutral_calls.h"
#include "session/platform_paths.h"
#include "session/tav_keymap.h"
#include "session/tests/host_end.h"
#include "session/tests/session_test_support.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "support/tav_dict.h"
#include "support/trace.h"

namespace {

using sessiontest::HostEnd;
using sessiontest::SessionTest;
using sessiontest::TraceCapture;

// The key value the view hands over for F5, and the value of F5's TCS code,
// which "<F5>" binds.
constexpr uint32_t kKeyF5 = 0xF708;
constexpr uint32_t kTcsF5 = 0xF000 + 260;

std::string hexOf(const std::string &bytes)
{
    return telnettest::hex(bytes);
}

void loadTables()
{
    ASSERT_EQ(TCS_UnicodeInit(ZEL_TCS_DATA_DIR "/codepage.dat"), 0);
}

// ---------------------------------------------------------------------------
// Mapped strings

TEST(MappedStringTest, KeyStringNotation)
{
    loadTables();
    struct Case {
        const char *source;
        const char *utf8;  // hex
        std::vector<char32_t> unicode;
    };
    const Case cases[] = {
        {"<ESC>ab", "1b 61 62", {0x1B, 'a', 'b'}},
        {"^a", "01", {1}},
        {"^A", "01", {1}},
        {"^[", "1b", {0x1B}},
        {"\\u00e9", "c3 a9", {0xE9}},
        {"\\u00E9", "c3 a9", {0xE9}},
        {"\\u00g9", "09", {9}},
        {"abc<F1", "61 62 63", {'a', 'b', 'c'}},
        {"\\\\", "5c", {'\\'}},
        {"x^", "78", {'x'}},
        {"\\<F1>", "3c 46 31 3e", {'<', 'F', '1', '>'}},
        {"\\^", "5e", {'^'}},
        {"a\\", "61", {'a'}},
        {"a\\u12", "61", {'a'}},
        {"\xc3\xa9\xf0\x9f\x9c\x84", "c3 a9 f0 9f 9c 84", {0xE9, 0x1F704}},
        {"<F5>", "ef 84 84", {kTcsF5}},
        // A lone surrogate has no UTF-8 form: it types the replacement character.
        {"\\ud800", "ef bf bd", {0xFFFD}},
        {"\\u0000x", "78", {'x'}},
        {"", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        TavMappedString text{std::string(c.source)};
        EXPECT_EQ(text.mappedString(), c.source);
        EXPECT_EQ(hexOf(text.utf8String()), c.utf8);
        EXPECT_EQ(text.unicodeString(), std::u32string(c.unicode.begin(), c.unicode.end()));
        EXPECT_EQ(text.tcsString().size(), text.unicodeString().size());
    }
}

TEST(MappedStringTest, CopiesTranslateTheSourceAgain)
{
    loadTables();
    TavMappedString original{std::string("<ESC>x")};
    TavMappedString copy(original);
    TavMappedString assigned{std::string("other")};
    assigned = original;
    for (const TavMappedString *text : {&copy, &assigned}) {
        EXPECT_EQ(text->mappedString(), "<ESC>x");
        EXPECT_EQ(hexOf(text->utf8String()), "1b 78");
        EXPECT_EQ(text->unicodeString(), U"\x1bx");
        EXPECT_EQ(text->tcsString(), original.tcsString());
    }
}

// ---------------------------------------------------------------------------
// Member names

TEST(MappedKeyTest, WhatAMemberNameBinds)
{
    loadTables();
    struct Case {
        const char *name;
        int unicode;
        bool namesAKey;  // false: the keymap refuses the member
    };
    const Case cases[] = {
        {"97", 97, true},
        {"97abc", 97, true},
        {"0", 0, true},  // NUL, by its decimal value
        {"a", 97, true},
        {"\xc3\xa9", 0xe9, true},  // one character of two bytes
        {"\\u0041", 65, true},
        {"\\u41", 0, false},      // too short for a code: a plain name that types nothing
        {"\\u0041zz", 65, true},  // the digits end at the first non-digit
        {"^C", 3, true},
        {"\\\\", '\\', true},
        {"<ESC>", 27, true},
        {"<F5>", static_cast<int>(kTcsF5), true},
        {"65535", 65535, true},
        {"65536", 0, false},
        {"99999999999999999999999", 0, false},
        {"\\u1F704", 0, false},
        {"\xf0\x9f\x9c\x84", 0, false},  // U+1F704 lies beyond the table
        {"", 0, false},
        {"<", 0, false},
        {"F5", 'F', false},  // not key notation: two characters
        {"Ctrl+C", 'C', false},
        {"ab", 'a', false},
        {"<ESC>x", 27, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int unicode = -1, tcs = -1;
        EXPECT_EQ(TavMappedKey::keyOfName(c.name, &unicode, &tcs), c.namesAKey);
        EXPECT_EQ(unicode, c.unicode);
        EXPECT_GE(tcs, 0);
        EXPECT_LE(tcs, TavMappedKey::kMaxTcsCode);
        TavMappedKey entry(c.name, TavJSValue("x"));
        EXPECT_EQ(entry.unicodeKey(), c.unicode);
    }
    // Key notation carries the key's TCS code; other names the table's code.
    int unicode = 0, tcs = 0;
    TavMappedKey::keyOfName("<ESC>", &unicode, &tcs);
    EXPECT_EQ(tcs, 27);
    TavMappedKey::keyOfName("a", &unicode, &tcs);
    EXPECT_EQ(tcs, TCS_unicode2tcs['a']);
}

// ---------------------------------------------------------------------------
// Keymaps

class KeymapFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadTables();
        ASSERT_TRUE(m_dir.isValid());
    }
    std::string write(const std::string &json)
    {
        std::string path = m_dir.path().toStdString() + "/keymap.json";
        sessiontest::writeFile(path, json);
        return path;
    }
    QTemporaryDir m_dir;
};

struct DefaultKey {
    int tcs;
    const char *procedure;
};
const DefaultKey kDefaults[] = {
    {463, "TAV_PROC_NEXT_SESSION"}, {484, "TAV_PROC_PREV_SESSION"},  {456, "TAV_PROC_SHOW_MENU"},
    {480, "TAV_PROC_SHOW_CONFIG"},  {485, "TAV_PROC_COPY_SELECTED"}, {486, "TAV_PROC_PASTE"},
    {469, "TAV_PROC_SCR_LINE_UP"},  {470, "TAV_PROC_SCR_LINE_DOWN"},
};

int boundCount(const TavKeymap &keymap)
{
    int n = 0;
    for (int i = 0; i < TavKeymap::kSlots; ++i)
        n += keymap.entry(i) != nullptr;
    return n;
}

TEST_F(KeymapFileTest, DefaultsWithoutAFile)
{
    TavKeymap keymap;
    EXPECT_TRUE(keymap.document().isNull());
    EXPECT_EQ(boundCount(keymap), 8);
    for (const DefaultKey &key : kDefaults) {
        SCOPED_TRACE(key.procedure);
        const int index = static_cast<int>(TCSToUnicode(static_cast<unsigned>(key.tcs)));
        ASSERT_GT(index, 0);
        const TavMappedKey *entry = keymap.entry(index);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->tcsCode(), key.tcs);
        ASSERT_EQ(entry->procedures().size(), 1u);
        EXPECT_EQ(entry->procedures()[0]->name(), key.procedure);
        EXPECT_TRUE(entry->procedures()[0]->arguments().isNull());
        EXPECT_TRUE(entry->hooks().empty());
        EXPECT_TRUE(entry->mappedString().unicodeString().empty());
    }
}

// Without the process's Unicode tables every default lands on index 0, and
// the last one stays.
TEST_F(KeymapFileTest, DefaultsWithoutTablesShareIndexZero)
{
    TCS_UnicodeFree();
    {
        TavKeymap keymap;
        EXPECT_EQ(boundCount(keymap), 1);
        ASSERT_NE(keymap.entry(0), nullptr);
        ASSERT_EQ(keymap.entry(0)->procedures().size(), 1u);
        EXPECT_EQ(keymap.entry(0)->procedures()[0]->name(), "TAV_PROC_SCR_LINE_DOWN");
    }
    loadTables();
}

TEST_F(KeymapFileTest, MembersAndWhatTheyBind)
{
    const std::string path = write(R"({
        "97": "first",
        "a": "second",
        "\\u0041": "A",
        "\\u41": "short",
        "98": "",
        "99": 42,
        "100": [{"proc": "One"}, {"proc": "Two"}],
        "101": [{"proc": "One"}, 7, "text", null],
        "102": {"proc": "One", "args": "x"},
        "103": "<ESC>[A"
    })");
    TavKeymap keymap(path);
    EXPECT_TRUE(keymap.document().isObject());
    struct Case {
        int index;
        const char *string;  // the mapped string's source, or null when none
        size_t hooks;
    };
    const Case cases[] = {
        {97, "second", 0}, {65, "A", 0},      {98, "", 0},       {99, nullptr, 0},
        {100, nullptr, 2}, {101, nullptr, 1}, {102, nullptr, 1}, {103, "<ESC>[A", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        const TavMappedKey *entry = keymap.entry(c.index);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->hooks().size(), c.hooks);
        EXPECT_TRUE(entry->procedures().empty());
        if (c.string)
            EXPECT_EQ(entry->mappedString().mappedString(), c.string);
        else
            EXPECT_TRUE(entry->mappedString().mappedString().empty());
    }
    EXPECT_EQ(keymap.entry(100)->hooks()[0]->procedureName(), "One");
    EXPECT_EQ(keymap.entry(100)->hooks()[1]->procedureName(), "Two");
    EXPECT_EQ(keymap.entry(103)->mappedString().unicodeString(), U"\x1b[A");
    // "\u41" names no key; eight indexes ("97" and "a" share one) and the
    // eight defaults.
    EXPECT_EQ(keymap.entry(0), nullptr);
    EXPECT_EQ(boundCount(keymap), 8 + 8);
}

// A member whose name is no key name is refused with a trace naming the file
// and the member, instead of binding its first character (typing F would run
// the command meant for F5) or NUL; the other members load.
TEST_F(KeymapFileTest, MembersThatNameNoKeyAreRefused)
{
    const std::string path = write(R"({"F5": "ls -l\r", "Ctrl+C": "stop", "\\u41": "short", "": "empty",
        "<F5>": "f5", "b": "bee"})");
    TraceCapture trace(TRACE_ERRORS);
    TavKeymap keymap(path);
    EXPECT_EQ(keymap.entry('F'), nullptr);
    EXPECT_EQ(keymap.entry('C'), nullptr);
    EXPECT_EQ(keymap.entry(0), nullptr);
    ASSERT_NE(keymap.entry(static_cast<int>(kTcsF5)), nullptr);
    EXPECT_EQ(keymap.entry(static_cast<int>(kTcsF5))->mappedString().mappedString(), "f5");
    ASSERT_NE(keymap.entry('b'), nullptr);
    EXPECT_EQ(boundCount(keymap), 2 + 8);
    const std::string text = trace.text();
    for (const char *member : {"F5", "Ctrl+C", "\\u41", ""}) {
        EXPECT_NE(text.find("TavKeymap: [" + path + "]: the member \"" + member + "\" names no key"), std::string::npos)
            << member << "\n"
            << text;
    }
    EXPECT_EQ(text.find("\"<F5>\""), std::string::npos) << text;
}

// A member on a default's index replaces it; so does a later member an
// earlier one.
TEST_F(KeymapFileTest, MembersReplaceDefaults)
{
    const int copyIndex = static_cast<int>(TCSToUnicode(485));
    const std::string path = write("{\"" + std::to_string(copyIndex) + "\": \"mine\"}");
    TavKeymap keymap(path);
    const TavMappedKey *entry = keymap.entry(copyIndex);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->procedures().empty());
    EXPECT_EQ(entry->mappedString().mappedString(), "mine");
    EXPECT_EQ(boundCount(keymap), 8);
}

TEST_F(KeymapFileTest, FilesThatGiveNoMembers)
{
    const char *documents[] = {"{\"a\": ", "[1, 2]", "\"text\"", "", "null"};
    for (const char *json : documents) {
        SCOPED_TRACE(json);
        TavKeymap keymap(write(json));
        EXPECT_EQ(boundCount(keymap), 8);
    }
    TavKeymap missing(m_dir.path().toStdString() + "/none.json");
    EXPECT_EQ(boundCount(missing), 8);
    TavKeymap nullPath(static_cast<const char *>(nullptr));
    EXPECT_EQ(boundCount(nullPath), 8);
}

// A reloaded keymap is what a new one from that file is: nothing of the file
// before stays, neither its members nor the defaults they replaced.
TEST_F(KeymapFileTest, ReloadIsAFreshKeymap)
{
    const int copyIndex = static_cast<int>(TCSToUnicode(485));
    TavKeymap keymap(write("{\"" + std::to_string(copyIndex) + "\": \"mine\", \"a\": \"x\", \"b\": 1}"));
    ASSERT_EQ(boundCount(keymap), 8 + 2);
    const char *documents[] = {R"({"b": "bee", "c": [{"proc": "One"}]})", "[1, 2]", "{\"a\": "};
    for (const char *json : documents) {
        SCOPED_TRACE(json);
        const std::string path = write(json);
        keymap.reload(path);
        TavKeymap fresh(path);
        EXPECT_EQ(keymap.document().isNull(), fresh.document().isNull());
        EXPECT_EQ(keymap.document().isObject() ? keymap.document().keys() : std::vector<std::string>(),
                  fresh.document().isObject() ? fresh.document().keys() : std::vector<std::string>());
        EXPECT_EQ(boundCount(keymap), boundCount(fresh));
        for (int index = 0; index < TavKeymap::kSlots; ++index) {
            const TavMappedKey *a = keymap.entry(index), *b = fresh.entry(index);
            ASSERT_EQ(a == nullptr, b == nullptr) << index;
            if (!a)
                continue;
            EXPECT_EQ(a->tcsCode(), b->tcsCode()) << index;
            EXPECT_EQ(a->mappedString().mappedString(), b->mappedString().mappedString()) << index;
            EXPECT_EQ(a->hooks().size(), b->hooks().size()) << index;
            EXPECT_EQ(a->procedures().size(), b->procedures().size()) << index;
        }
    }
    keymap.reload(m_dir.path().toStdString() + "/none.json");
    EXPECT_TRUE(keymap.document().isNull());
    EXPECT_EQ(boundCount(keymap), 8);
    ASSERT_NE(keymap.entry(copyIndex), nullptr);
    EXPECT_EQ(keymap.entry(copyIndex)->procedures().size(), 1u);
}

TEST_F(KeymapFileTest, RunKeyOutsideTheTableOrUnbound)
{
    TavKeymap keymap(write(R"({"a": "x"})"));
    EXPECT_EQ(keymap.runKey(nullptr, -1), 0);
    EXPECT_EQ(keymap.runKey(nullptr, TavKeymap::kSlots), 0);
    EXPECT_EQ(keymap.runKey(nullptr, 'b'), 0);
    EXPECT_EQ(keymap.runKey(nullptr, 'a'), 1);
}

// ---------------------------------------------------------------------------
// Keys in a session

std::vector<std::string> g_calls;

// Stand-ins for the named procedures that send text and change settings,
// which hooks call by name.
int sendText(app_s *app, void *, const TavJSValue &callValue)
{
    std::string text = callValue.isString() ? callValue.stringValue() : callValue["args"].stringValue();
    g_calls.push_back("send " + text);
    app_send_utf8(app, text.c_str());
    return 0;
}

int changeSettings(app_s *app, void *, const TavJSValue &callValue)
{
    if (!callValue.isObject() || !app->dict)
        return -1;
    TavJSValue settings = callValue["args"]["settings"];
    for (const std::string &name : settings.keys()) {
        if (settings[name].isString())
            app->dict->setStringForKey(name.c_str(), settings[name].stringValue());
    }
    g_calls.push_back("settings");
    app_set_te_using_dictionary(app, app->dict);
    return 0;
}

int failing(app_s *, void *, const TavJSValue &)
{
    g_calls.push_back("fail");
    return -5;
}

// As a send whose connection runs a dialog in which the user closes the tab.
int endSession(app_s *app, void *, const TavJSValue &)
{
    g_calls.push_back("end");
    sessiontest::destroySession(app);
    return 0;
}

class KeymapSessionTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        TavProc::registerProc("KEYMAP_TEST_SEND", sendText);
        TavProc::registerProc("KEYMAP_TEST_CHANGE_SETTINGS", changeSettings);
        TavProc::registerProc("KEYMAP_TEST_FAIL", failing);
        TavProc::registerProc("KEYMAP_TEST_END", endSession);
        g_calls.clear();
    }
    std::string macros() const { return configDir() + "/macros"; }
    void writeMacro(const std::string &name, const std::string &json)
    {
        QDir().mkpath(QString::fromStdString(macros()));
        sessiontest::writeFile(macros() + "/" + name, json);
    }
    // Presses the keys, then a sentinel that no keymap binds, and returns what
    // the host got before the sentinel.
    static std::string press(app_s *app, HostEnd *host, const std::vector<uint32_t> &keys)
    {
        host->hostReceives();
        for (uint32_t key : keys)
            app_onkey(app, key);
        app_onkey(app, '~');
        std::string got;
        QElapsedTimer clock;
        clock.start();
        while (got.find('~') == std::string::npos && clock.elapsed() < 10000)
            got += host->hostReceives(1);
        // Applied settings may report the window size (IAC SB ... IAC SE).
        for (size_t sb; (sb = got.find("\xff\xfa")) != std::string::npos;) {
            const size_t se = got.find("\xff\xf0", sb);
            got.erase(sb, se == std::string::npos ? std::string::npos : se + 2 - sb);
        }
        const size_t end = got.find('~');
        EXPECT_NE(end, std::string::npos) << hexOf(got);
        EXPECT_EQ(end + 1, got.size()) << hexOf(got);
        return got.substr(0, end);
    }
};

// The session's "keymap.json": a key types its string, a hook's procedure
// sends its text, a key bound to "" sends nothing, an unbound key itself.
TEST_F(KeymapSessionTest, BindingsSendWhatTheFileSays)
{
    writeMacro("keymap.json", R"({
        "a": "xyz",
        "<F5>": {"proc": "KEYMAP_TEST_SEND", "args": "F5 text"},
        "98": "",
        "99": 12,
        "d": [{"proc": "KEYMAP_TEST_FAIL"}, {"proc": "KEYMAP_TEST_SEND", "args": "!"}],
        "g": "<ESC>^C\\u00e9g"
    })");
    app_s *app = session(12, {{"MBMode", "1"}});
    ASSERT_NE(app->keymap, nullptr);
    HostEnd *host = sessiontest::attachHost(app);
    struct Case {
        const char *what;
        std::vector<uint32_t> keys;
        const char *sent;  // hex
    };
    const Case cases[] = {
        {"string", {'a'}, "78 79 7a"},
        {"hook", {kKeyF5}, "46 35 20 74 65 78 74"},
        {"empty string", {'b'}, ""},
        {"number", {'c'}, ""},
        // Both hooks run, in order, though the first fails; nothing is typed.
        {"two hooks", {'d'}, "21"},
        // Typed keys skip the keymap: "g" types itself, not its binding again.
        {"notation", {'g'}, "1b 03 c3 a9 67"},
        {"unbound", {'f'}, "66"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hexOf(press(app, host, c.keys)), c.sent);
    }
    EXPECT_EQ(g_calls, (std::vector<std::string>{"send F5 text", "fail", "send !"}));
}

// The view hands function keys over as the platform's code points; key
// notation names them by their TCS code. A binding of the exact code point
// comes first.
TEST_F(KeymapSessionTest, PlatformKeysFindTheirKeyNotation)
{
    writeMacro("keymap.json", R"({"<F5>": "five", "<F6>": "six", "63241": "exact", "<UP>": "up"})");
    app_s *app = session();
    HostEnd *host = sessiontest::attachHost(app);
    EXPECT_EQ(press(app, host, {kKeyF5}), "five");
    EXPECT_EQ(press(app, host, {kKeyF5 + 1}), "exact");
    EXPECT_EQ(press(app, host, {0xF700}), "up");
    EXPECT_EQ(TavKeymap::platformKeyAlias(kKeyF5), static_cast<int>(kTcsF5));
    EXPECT_EQ(TavKeymap::platformKeyAlias('a'), -1);
}

// A character beyond U+FFFF in a mapped string reaches the host as itself;
// its low 16 bits would have been the key F1.
TEST_F(KeymapSessionTest, MappedStringsKeepWholeCodePoints)
{
    writeMacro("keymap.json", "{\"a\": \"\xf0\x9f\x9c\x84\"}");
    app_s *app = session(12, {{"MBMode", "1"}});
    HostEnd *host = sessiontest::attachHost(app);
    EXPECT_EQ(hexOf(press(app, host, {'a'})), "f0 9f 9c 84");
}

// A "keymap.json" that does not parse is shown in a box and traced with the
// parser's line and column, and the session keeps the default bindings.
TEST_F(KeymapSessionTest, BrokenFileAtCreationKeepsTheDefaults)
{
    session();  // the application, which shows the box, stands first
    writeMacro("keymap.json", "{\n  \"a\": \"x\" \"b\": \"y\",\n  \"c\": \"z\"\n}\n");
    std::string shown;
    sessiontest::whenShown<QMessageBox>([&shown](QMessageBox *box) {
        shown = box->windowTitle().toStdString() + ": " + box->text().toStdString();
        box->accept();
    });
    TraceCapture trace(TRACE_MACROS);
    app_s *app = session();
    const std::string path = macros() + "/keymap.json";
    EXPECT_EQ(shown.rfind("Fatal error: Error loading " + path + "\n\nSyntax error [2:", 0), 0u) << shown;
    const std::string text = trace.text();
    EXPECT_NE(text.find("app_load_keymap_file: Could not load [" + path + "]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("app_load_keymap_file: Syntax error [2:"), std::string::npos) << text;
    ASSERT_NE(app->keymap, nullptr);
    EXPECT_EQ(boundCount(*app->keymap), 8);
    HostEnd *host = sessiontest::attachHost(app);
    EXPECT_EQ(hexOf(press(app, host, {'a'})), "61");
}

// "KeymapFile" names a file of the macros folder; one that does not parse
// leaves the session without any keymap until a valid one loads.
TEST_F(KeymapSessionTest, KeymapFileSetting)
{
    writeMacro("good.json", R"({"a": "good"})");
    writeMacro("broken.json", "{\n  \"a\": \"x\" \"b\": \"y\"\n}\n");
    app_s *app = session();
    HostEnd *host = sessiontest::attachHost(app);
    ASSERT_NE(app->keymap, nullptr);

    struct Step {
        std::string file;
        bool keymap;
        const char *sent;
    };
    const Step steps[] = {
        {"good.json", true, "67 6f 6f 64"},
        {"broken.json", false, "61"},
        {macros() + "/good.json", true, "67 6f 6f 64"},
        {"missing.json", false, "61"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.file);
        // A file that is there but does not load is shown; a missing one is
        // only traced.
        std::string shown;
        if (step.file == "broken.json")
            sessiontest::whenShown<QMessageBox>([&shown](QMessageBox *box) {
                shown = box->text().toStdString();
                box->accept();
            });
        TraceCapture trace(TRACE_MACROS);
        app->dict->setStringForKey("KeymapFile", step.file.c_str());
        app_set_te_using_dictionary(app, app->dict);
        EXPECT_EQ(app->keymap != nullptr, step.keymap);
        EXPECT_EQ(hexOf(press(app, host, {'a'})), step.sent);
        if (!step.keymap)
            EXPECT_NE(trace.text().find("app_load_keymap_file: Could not load [" + macros() + "/"), std::string::npos)
                << trace.text();
        EXPECT_EQ(shown.empty(), step.file != "broken.json") << shown;
    }
    // Without a keymap the default bindings are gone too.
    EXPECT_EQ(app->keymap, nullptr);
    EXPECT_EQ(app_load_keymap_file(nullptr, macros() + "/good.json"), false);
}

// A key whose hook makes the session load another keymap: the old keymap's
// entry finishes (its second hook still sends) before the keymap goes. Over
// and over, the sanitizers find nothing used after release.
TEST_F(KeymapSessionTest, HookThatLoadsAnotherKeymap)
{
    const char *json = R"({
        "a": [{"proc": "KEYMAP_TEST_CHANGE_SETTINGS", "args": {"settings": {"KeymapFile": "keymap.json"}}},
              {"proc": "KEYMAP_TEST_SEND", "args": "!"}]
    })";
    writeMacro("keymap.json", json);
    app_s *app = session();
    HostEnd *host = sessiontest::attachHost(app);
    const TavKeymap *first = app->keymap;
    ASSERT_NE(first, nullptr);
    std::vector<uint32_t> keys(100, 'a');
    EXPECT_EQ(press(app, host, keys), std::string(100, '!'));
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "settings"), 100);
    ASSERT_NE(app->keymap, nullptr);
    ASSERT_NE(app->keymap->entry('a'), nullptr);
    EXPECT_EQ(app->keymap->entry('a')->hooks().size(), 2u);
}

// A key whose first hook ends the session: its keymap goes with the
// session, and the entry stops there instead of running on for a session
// that is no more.
TEST_F(KeymapSessionTest, HookThatEndsTheSession)
{
    writeMacro("keymap.json", R"({"a": [{"proc": "KEYMAP_TEST_END"}, {"proc": "KEYMAP_TEST_SEND", "args": "!"}]})");
    app_s *app = session();
    ASSERT_EQ(sessionsInTable(), 1);
    app_onkey(app, 'a');
    EXPECT_EQ(sessionsInTable(), 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"end"});
}

}  // namespace
