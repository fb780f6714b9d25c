/*
 * Checks how key codes are classified, how a keymap stores the text mapped to a key, and how a
 * keyboard scheme file fills it. Keys are mapped, queried and unmapped directly, where the status
 * beside the returned string tells an unmapped key from one mapped to nothing. The load tests
 * write small scheme files into a temporary folder and read the result through the same query. The
 * trace settings that one test changes are shared, so it puts them back before it ends.
 */
#include "src/lib/tcs/tcs_keymap.h"

#include "src/lib/tcs/tests/tcs_test_files.h"
#include "support/key_names.h"
#include "support/trace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace {

using tcstest::TempFolder;

struct KeymapDeleter {
    void operator()(TCSKeymap *keymap) const { TCSFreeKeymap(keymap); }
};
using Keymap = std::unique_ptr<TCSKeymap, KeymapDeleter>;

// The ranges are tried on both sides of their edges, for instance 454 and 455. 0x10000 + 65 counts
// as 65, and 0xFFFFFFFF as 0xFFFF, which is in none of them.
TEST(TcsCodeSpace, RangeTestsUseTheLow16Bits)
{
    struct Case {
        unsigned code;
        int ck, hw, vk, tcs;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {1, 1, 0, 0, 0},
        {31, 1, 0, 0, 0},
        {32, 0, 1, 0, 0},
        {255, 0, 1, 0, 0},
        {256, 0, 0, 0, 0},
        {454, 0, 0, 0, 0},
        {455, 0, 0, 1, 0},
        {486, 0, 0, 1, 0},
        {487, 0, 0, 0, 0},
        {511, 0, 0, 0, 0},
        {512, 0, 0, 0, 1},
        {1119, 0, 0, 0, 1},
        {1120, 0, 0, 0, 0},
        {512 + 0x10000, 0, 0, 0, 1},
        {65 + 0x10000, 0, 1, 0, 0},
        {0x10000, 0, 0, 0, 0},
        {0xFFFFFFFF, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isCK(c.code), c.ck) << c.code;
        EXPECT_EQ(isHW(c.code), c.hw) << c.code;
        EXPECT_EQ(isVK(c.code), c.vk) << c.code;
        EXPECT_EQ(isTCS(c.code), c.tcs) << c.code;
    }
}

TEST(TcsCodeSpace, CodeToCodePageByte)
{
    // A table of exactly 608 bytes: under the address sanitizer any read past
    // it fails the test.
    std::unique_ptr<char[]> table(new char[608]);
    // The remainder by 251 makes entries 256 apart differ, so an index cut to 8 bits shows: code
    // 1119 reads entry 607, which holds 105, while entry 95 holds 95.
    for (int i = 0; i < 608; ++i)
        table[i] = static_cast<char>(i % 251);
    // The result is 1 for a character found through the table at code - 512, 2 for a code-page
    // byte passed on, and 0 otherwise. Even with 0 the low byte is written: 300 is 0x12C and gives
    // 0x2C.
    struct Case {
        const char *name;
        unsigned code;
        bool withTable;
        int result;
        char byte;
    } cases[] = {
        {"character through the table", 577, true, 1, 65},
        {"character without a table", 577, false, 0, 0x41},
        {"code-page byte", 65, true, 2, 0x41},
        {"terminal key", 300, true, 0, 0x2C},
        {"last character", 1119, true, 1, static_cast<char>(607 % 251)},
        {"high bits ignored", 577 + 0x10000, true, 1, 65},
        {"block-mode key", 1120, true, 0, 0x60},
        {"control code", 13, true, 0, 13},
    };
    for (const Case &c : cases) {
        char out = 0;
        EXPECT_EQ(TCStoCP(c.code, &out, c.withTable ? table.get() : nullptr), c.result) << c.name;
        EXPECT_EQ(out, c.byte) << c.name;
    }
}

TEST(TcsKeymap, MapQueryAndUnmap)
{
    Keymap keymap(TCSAllocateKeymap());
    ASSERT_TRUE(keymap);
    int status = 0;
    EXPECT_TRUE(getkeyTCSString(keymap.get(), 256, &status).empty());
    EXPECT_EQ(status, TCS_KEY_UNMAPPED);

    // The two mapping calls report success differently: mapkeyCP gives 1 and TCSMapKey gives 0,
    // while both give -1 when they refuse a code.
    EXPECT_EQ(mapkeyCP(keymap.get(), 256, "ab<CR>"), 1);
    EXPECT_EQ(getkeyTCSString(keymap.get(), 256, &status), TCSConvert("ab<CR>", 0));
    EXPECT_EQ(status, TCS_KEY_MAPPED);
    EXPECT_EQ(TCSMapKey(keymap.get(), 256, "x"), 0);  // replaces
    EXPECT_EQ(getkeyTCSString(keymap.get(), 256, nullptr), (TCSString{632}));

    // An empty text is still a mapping; only the status sets it apart from an unmapped key, as
    // both give an empty string.
    EXPECT_EQ(mapkeyCP(keymap.get(), 257, ""), 1);
    EXPECT_TRUE(getkeyTCSString(keymap.get(), 257, &status).empty());
    EXPECT_EQ(status, TCS_KEY_MAPPED);
    EXPECT_EQ(unmapkey(keymap.get(), 257), 0);
    getkeyTCSString(keymap.get(), 257, &status);
    EXPECT_EQ(status, TCS_KEY_UNMAPPED);

    // 460 lies in the virtual-key range 455 to 486, which changes the status although an ordinary
    // character follows.
    EXPECT_EQ(mapkeyCP(keymap.get(), 258, "<460>a"), 1);
    getkeyTCSString(keymap.get(), 258, &status);
    EXPECT_EQ(status, TCS_KEY_VIRTUAL);

    EXPECT_EQ(mapkeyCP(keymap.get(), 1119, "z"), 1);
    EXPECT_EQ(mapkeyCP(nullptr, 256, "z"), -1);
}

TEST(TcsKeymap, BlockModeKeysCannotBeMapped)
{
    TempFolder folder;
    std::string traceFile = folder.path() + "/trace.txt";
    int oldMask = TE_Trace_SetMask(TRACE_ERRORS);
    int oldRoute = TE_Trace_SetRoute(TRACE_ROUTE_FILE);
    TE_Trace_SetOutputFile(traceFile.c_str());

    Keymap keymap(TCSAllocateKeymap());
    // 1119 is the last mappable code. Unlike the range tests, mapping does not drop the high bits,
    // so 0x10000 + 256 is refused and not taken as 256.
    for (unsigned code : {1120u, 1207u, 0xFFFEu, 0x10000u + 256u}) {
        EXPECT_EQ(mapkeyCP(keymap.get(), code, "a"), -1) << code;
        EXPECT_EQ(TCSMapKey(keymap.get(), code, "a"), -1) << code;
        int status = 0;
        EXPECT_TRUE(getkeyTCSString(keymap.get(), code, &status).empty());
        EXPECT_EQ(status, TCS_KEY_NOT_MAPPABLE) << code;
    }
    for (short *slot : keymap->slots)
        EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(unmapkey(keymap.get(), 1120), 1);

    TE_Trace_SetOutputFile(nullptr);
    TE_Trace_SetRoute(oldRoute);
    TE_Trace_SetMask(oldMask);
    std::ifstream in(traceFile);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("unmapkey:158 error 1"), std::string::npos) << text.str();
    std::remove(traceFile.c_str());
}

TEST(TcsKeymap, SetTcsCopiesWithTwoEndingZeros)
{
    short *slot = nullptr;
    const short text[] = {609, 610, 0};
    EXPECT_EQ(setTCS(&slot, text), 1);
    // A second zero follows the closing one, so the slot needs one element more than the source
    // array. A null text then clears the slot and returns 0.
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot[0], 609);
    EXPECT_EQ(slot[2], 0);
    EXPECT_EQ(slot[3], 0);
    EXPECT_EQ(setTCS(&slot, nullptr), 0);
    EXPECT_EQ(slot, nullptr);
    freeTCS(&slot);
}

TEST(TcsKeyLoad, SchemeEntriesMapKeysAsWritten)
{
    TempFolder folder;
    std::string longKey(40, 'k');
    // A key is a single character or a code in angle brackets. Blanks around the equals sign fall
    // away, so "a = <ESC>b" gives 27 and 610, that is 512 + 98.
    folder.write("keyboard.dat",
                 "[other]\n<F2>=no\n"
                 "[default.keyboard]\n"
                 "<F1>=hello<CR>\n"
                 "a = <ESC>b\n"
                 "xy=two characters map nothing\n" +
                     longKey +
                     "=too long\n"
                     "<0>=code zero maps nothing\n"
                     "<1120>=block-mode key\n"
                     "<NOSUCHKEY>=unknown name\n"
                     "#<F3>=comment\n"
                     "<^A>=\n");
    Keymap keymap(TCSKeyLoad((folder.path() + "/keyboard").c_str(), "default.keyboard"));
    ASSERT_TRUE(keymap);
    int status = 0;
    EXPECT_EQ(getkeyTCSString(keymap.get(), keyid("F1"), &status), TCSConvert("hello<CR>", 0));
    EXPECT_EQ(getkeyTCSString(keymap.get(), 512 + 'a', nullptr), (TCSString{27, 610}));
    EXPECT_EQ(getkeyTCSString(keymap.get(), 1, &status), TCSString{});
    EXPECT_EQ(status, TCS_KEY_MAPPED);
    int mapped = 0;
    for (short *slot : keymap->slots)
        mapped += slot != nullptr;
    EXPECT_EQ(mapped, 3) << "only F1, a and ^A are mapped";

    // A missing section gives an empty keymap, but a missing file gives null, as the next test
    // checks.
    Keymap missingSection(TCSKeyLoad((folder.path() + "/keyboard.dat").c_str(), "nothing"));
    ASSERT_TRUE(missingSection);
    EXPECT_EQ(getkeyTCSString(missingSection.get(), keyid("F1"), &status), TCSString{});
    EXPECT_EQ(status, TCS_KEY_UNMAPPED);
}

TEST(TcsKeyLoad, FileNamesAndFreshReads)
{
    TempFolder folder;
    folder.write("keys.dat", "[s]\nq=1\n");
    folder.write("keys.txt", "[s]\nq=2\n");
    // A name without an extension gets .dat, and a name with one is used as given. The digits tell
    // the files apart: '1' is 49, so 561 means keys.dat and 562 means keys.txt.
    Keymap withDat(TCSKeyLoad((folder.path() + "/keys").c_str(), "s"));
    ASSERT_TRUE(withDat);
    EXPECT_EQ(getkeyTCSString(withDat.get(), 512 + 'q', nullptr), (TCSString{561}));
    Keymap asGiven(TCSKeyLoad((folder.path() + "/keys.txt").c_str(), "s"));
    ASSERT_TRUE(asGiven);
    EXPECT_EQ(getkeyTCSString(asGiven.get(), 512 + 'q', nullptr), (TCSString{562}));
    EXPECT_EQ(TCSKeyLoad((folder.path() + "/absent").c_str(), "s"), nullptr);
    EXPECT_EQ(TCSKeyLoad(("/" + std::string(300, 'n')).c_str(), "s"), nullptr);

    // The scheme file is read afresh each time, not from the cache.
    folder.write("keys.dat", "[s]\nq=3\n");
    Keymap edited(TCSKeyLoad((folder.path() + "/keys").c_str(), "s"));
    EXPECT_EQ(getkeyTCSString(edited.get(), 512 + 'q', nullptr), (TCSString{563}));
    TCSFreeKeymap(nullptr);
}

}  // namespace
