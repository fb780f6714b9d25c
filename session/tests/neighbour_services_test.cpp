// What the session core relies on in the layers below it, as the session
// sees them: the settings dictionary, the JSON handle, tracing, text helpers
// and the character terminal. Each case is a rule the session's own code
// depends on.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "session/tests/session_test_support.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "support/file_utils.h"
#include "support/tav_dict.h"
#include "support/tav_js_value.h"
#include "support/trace.h"
#include "support/utf8.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"

namespace {

using sessiontest::TraceCapture;
using sessiontest::writeFile;

TEST(SessionNeighbourDict, TypedReadsAsTheSessionUsesThem)
{
    TavDict dict;
    dict.setStringForKey("number", "42abc");
    dict.setStringForKey("long", "12345678901234567890123");
    dict.setStringForKey("empty", "");
    dict.setStringForKey("word", "true");
    dict.setStringForKey("one", "1");
    struct Case {
        const char *key;
        int asInt;
        bool asBool;
    } cases[] = {
        {"number", 42, true}, {"long", INT_MAX, true}, {"empty", 0, false},
        {"word", 0, false},   {"one", 1, true},        {"missing", 7, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dict.intValueForKey(c.key, 7), c.asInt) << c.key;
        EXPECT_EQ(dict.boolValueForKey(c.key, true), c.asBool) << c.key;
    }
    // Keys do not care about letter case: "Filename" and "filename" are one.
    dict.setStringForKey("Filename", "/a.tpx");
    EXPECT_EQ(dict.stringValueForKey("filename"), "/a.tpx");
    dict.setStringForKey("FILENAME", "/b.tpx");
    EXPECT_EQ(dict.getMap().count("Filename") + dict.getMap().count("FILENAME"), 1u);
    // A null value deletes the key.
    dict.setStringForKey("one", nullptr);
    EXPECT_EQ(dict.getMap().count("one"), 0u);
    EXPECT_EQ(dict.stringValueForKey("one", "gone"), "gone");
}

TEST(SessionNeighbourDict, AFileThatCannotBeReadGivesAnInvalidDictionary)
{
    QTemporaryDir folder;
    TavDict missing((folder.path().toStdString() + "/none.tpx").c_str());
    EXPECT_FALSE(missing.isValid());
    EXPECT_EQ(missing.stringValueForKey("node"), "");
    EXPECT_TRUE(missing.getMap().empty());
    // The session's default search skips such a file: it marks nothing.
    EXPECT_EQ(missing.intValueForKey("default"), 0);
}

TEST(SessionNeighbourDict, TheMapHoldsEveryEntryAfterTheHeaderWithBlanksDroppedFromKeys)
{
    QTemporaryDir folder;
    std::string path = folder.path().toStdString() + "/s.tpx";
    writeFile(path, "before=1\n[Session]\nnode = h.example\n Config Title=T\n");
    TavDict dict(path.c_str());
    auto map = dict.getMap();
    EXPECT_EQ(map.count("before"), 0u);
    EXPECT_EQ(map.count("node"), 1u);
    EXPECT_EQ(map.count("ConfigTitle"), 1u);
}

TEST(SessionNeighbourJson, TheGlobalContextOperations)
{
    TavJSValue context = TavJSValueObject();
    TavJSValueObject tpx;
    tpx.add("node", TavJSValue("h"));
    context.add("tpx", tpx);
    EXPECT_STREQ(context.getWithPath("tpx.node").stringValue(), "h");
    // Replacing "tpx" replaces it as a whole.
    context.add("tpx", TavJSValueObject());
    EXPECT_TRUE(context.getWithPath("tpx.node").isNull());
    // Reads of the wrong kind give the empty answer, not an error.
    EXPECT_STREQ(TavJSValue(5).stringValue(), "");
    EXPECT_EQ(TavJSValue("x").count(), -1);
    EXPECT_TRUE(TavJSValue("x")["member"].isNull());
    EXPECT_TRUE(context.getWithPath("tpx..node").isNull());
    // A path with all-digit segments makes arrays.
    TavJSValue made;
    made.setWithPath("list.0.name", TavJSValue("n"));
    EXPECT_TRUE(made["list"].isArray());
    EXPECT_STREQ(made.getWithPath("list.0.name").stringValue(), "n");
    // Member names in byte order, the longer names before a name they begin
    // with (the order in which settings procedures and keymaps apply them).
    TavJSValueObject keys;
    for (const char *name : {"b", "ab", "a", "B"})
        keys.add(name, TavJSValue(1));
    EXPECT_EQ(keys.keys(), (std::vector<std::string>{"B", "ab", "a", "b"}));
}

TEST(SessionNeighbourTrace, MasksAndTheAlwaysOnBit)
{
    TraceCapture trace(TRACE_NOT_IMPLEMENTED);
    TE_Trace(TRACE_ERRORS, "not this\n");
    TE_Trace(TRACE_NOT_IMPLEMENTED, "this\n");
    EXPECT_EQ(trace.text(), "this\n");
    int previous = TE_Trace_SetMask(TRACE_ERRORS);
    EXPECT_EQ(previous, TRACE_NOT_IMPLEMENTED);
    EXPECT_EQ(TE_Trace_Mask(), TRACE_ERRORS);
}

TEST(SessionNeighbourText, FolderListingAndCharacters)
{
    QTemporaryDir folder;
    for (const char *name : {"b.tpx", "A.tpx", "a.tpx", "matching1.json", ".hidden.tpx"})
        writeFile(folder.path().toStdString() + "/" + name, "x");
    auto names = expand("*.tpx", folder.path().toUtf8().constData());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
              (std::vector<std::string>{"A.tpx", "a.tpx", "b.tpx"}));
    EXPECT_STREQ(tavUnicodeToUTF8(0), "");
    EXPECT_STREQ(tavUnicodeToUTF8(0x20ac), "\xe2\x82\xac");
    int32_t cp = -1;
    EXPECT_EQ(tavDecodeUTF8_Buffer(nullptr, 0, &cp), 0);
    EXPECT_EQ(cp, 0);
    EXPECT_EQ(TCSConvert(std::string("<ESC><^a>")), (TCSString{27, 1}));
}

TEST(SessionNeighbourTerminal, EmulationIdsCellsAndColours)
{
    qputenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR);
    te_s *te = TECreate(nullptr, nullptr);
    ASSERT_NE(te, nullptr);
    struct Case {
        int id, becomes;
    } cases[] = {{22, 5}, {23, 18}, {31, 31}, {21, 21}, {35, 35}};
    for (const Case &c : cases) {
        TESetEmulation(te, c.id);
        EXPECT_EQ(te->emulation, c.becomes) << c.id;
    }
    for (int id : {-1, 28, 36}) {
        TraceCapture trace;
        int before = te->emulation;
        EXPECT_EQ(TESetEmulation(te, id), TE_ERR_EMULATION) << id;
        EXPECT_EQ(te->emulation, before) << id;
        EXPECT_NE(trace.text().find("2088"), std::string::npos) << id << trace.text();
    }
    {
        // 0 names no emulation but is no error either.
        TraceCapture trace;
        EXPECT_EQ(TESetEmulation(te, 0), 0);
        EXPECT_EQ(trace.text().find("2088"), std::string::npos) << trace.text();
    }
    EXPECT_EQ(get_vscreen(nullptr, 0, 0), 0u);
    set_vscreen(te, te->cols, 0, 'x');
    set_vscreen(te, 0, te->rows + te->statrows, 'x');
    EXPECT_EQ(get_vscreen(te, te->cols, 0), 0u);
    EXPECT_EQ(chattr_to_unicode(te, 0), 0);
    const uint32_t colours[16] = {0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080,
                                  0xff008080, 0xffc0c0c0, 0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00,
                                  0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(default_RGBMap[i], colours[i]) << i;
    TEDestroy(te);
}

}  // namespace
