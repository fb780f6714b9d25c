/*
 * Checks the built-in character tables at chosen bytes, and the tables read from the sections of a
 * file. The loading tests write a small file into a temporary folder, load a section by table type
 * and read single entries back. A loaded section replaces the default table of its type; without a
 * file, a section or entries, the default comes back. File contents are cached between loads, so a
 * rewritten file shows only after IniWriteString with four nulls. Loaded tables belong to the
 * caller and go back through TCSFreeTbl, which refuses the shared ones.
 */
#include "src/lib/tcs/tcs_tables.h"

#include "src/lib/tcs/tcs_unicode.h"
#include "src/lib/tcs/tests/tcs_test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using tcstest::TempFolder;

struct TableDeleter {
    void operator()(void *table) const { TCSFreeTbl(table); }
};
using Table = std::unique_ptr<void, TableDeleter>;

// The caller must know what the type holds: types 0, 2 to 4 and 8 give 16-bit codes, types 1 and
// 16 give bytes.
const uint16_t *codes(const Table &table)
{
    return static_cast<const uint16_t *>(table.get());
}
const uint8_t *bytes(const Table &table)
{
    return static_cast<const uint8_t *>(table.get());
}

TEST(TcsBuiltinTables, DecSpecialGraphicsFollowTheDecStandard)
{
    struct Case {
        const char *name;
        int byte;
        uint16_t code;
    } cases[] = {
        {"digit zero is ASCII", '0', 512 + '0'},
        {"commercial at is ASCII", '@', 512 + '@'},
        {"P is ASCII", 'P', 512 + 'P'},
        {"underscore is the blank", 0x5F, 544},
        {"grave is the diamond", '`', 516},
        {"a is the checkerboard", 'a', 689},
        {"p is scan line 3", 'p', 818},
        {"q is the horizontal line", 'q', 708},
        {"x is the vertical line", 'x', 691},
        {"l is the upper left corner", 'l', 730},
        {"j is the lower right corner", 'j', 729},
        {"bar is not equal", '|', 822},
        {"brace is the pound", '}', 668},
        {"tilde is the middle dot, not the bullet operator", '~', 762},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VT200DSG[c.byte], c.code) << c.name;
        if (c.byte >= 0x5F) {
            EXPECT_EQ(VT100SG[c.byte], c.code) << c.name;
        }
    }
    // The graphics sets agree where both define the byte; control bytes and
    // the upper half map to nothing.
    for (int b = 0x5F; b < 0x7F; ++b)
        EXPECT_EQ(VT100SG[b], VT200DSG[b]) << b;
    for (int b : {0x00, 0x1F, 0x80, 0xFF})
        EXPECT_EQ(VT200DSG[b], 0) << b;
    EXPECT_EQ(VT100SG[0x5E], 0);
    EXPECT_EQ(VT100SG[0x7F], 544);
}

TEST(TcsBuiltinTables, DefaultsOfTheByteTables)
{
    EXPECT_EQ(EMCPTOTCS[65], 577);
    // Positions 0x15 and 0xF5 cross over: byte 0x15 comes in as 757, which is 512 + 0xF5, and code
    // 533, which is 512 + 0x15, goes out as 0xF5.
    EXPECT_EQ(EMCPTOTCS[0x15], 757);
    EXPECT_EQ(EMCPTOTCS[0xFF], 767);
    EXPECT_EQ(EMTCSTOCP[65], 65);
    EXPECT_EQ(EMTCSTOCP[533 - 512], 0xF5);
    EXPECT_EQ(EMTCSTOCP[768 - 512], 0);
    EXPECT_EQ(VT200DMN[0x44], 654);  // A diaeresis
    EXPECT_EQ(VT200DMN[0x38], 544);  // reserved position: the blank
    EXPECT_EQ(VT200DMN[0x57], 805);  // OE ligature
    EXPECT_EQ(VT200DMN[0x37], 762);  // middle dot, as in code page 437 at 0xFA
}

TEST(TcsLoadTable, SectionEntriesOverThePresetValues)
{
    TempFolder folder;
    std::string file = folder.write("cp.dat",
                                    "[in.cpi]\n65=0x241\n0x42=600\n300=1\n"
                                    "[out.cpo]\n600=0x41\n400=7\n0x45F=0x1FE\n1120=5\n"
                                    "[numbers.cpi]\n1=0x1F\n2=31\n3=1F\n4=X20\n5=\n6=70000\n"
                                    "[comments.cpi]\n; nothing\n#1=2\n");
    // Numbers may be decimal or hexadecimal: 0x241 is 577. Entries the section does not name keep
    // the preset, 0xFFFF here and 0xFF in the byte table; 300 lies past the 256 entries of type 0.
    Table in(TCSLoadTbl(0, file.c_str(), "in"));
    ASSERT_TRUE(in);
    EXPECT_EQ(codes(in)[65], 577);
    EXPECT_EQ(codes(in)[66], 600);
    for (int b : {0, 64, 67, 255})
        EXPECT_EQ(codes(in)[b], 0xFFFF) << b;

    Table out(TCSLoadTbl(1, file.c_str(), "out"));
    // Type 1 is indexed by code - 512, so 600 lands in entry 88 and 0x45F, which is 1119, in the
    // last one, 607.
    EXPECT_EQ(bytes(out)[88], 0x41);
    EXPECT_EQ(bytes(out)[0x45F - 512], 0xFE);  // low 8 bits of 0x1FE
    EXPECT_EQ(bytes(out)[0], 0xFF);

    Table numbers(TCSLoadTbl(0, file.c_str(), "numbers.cpi"));
    EXPECT_EQ(codes(numbers)[1], 31);
    EXPECT_EQ(codes(numbers)[2], 31);
    // Hexadecimal needs its prefix: 1F reads as 0, but X20 as 0x20. An empty value is 0 and not
    // the preset, and 70000 keeps its low 16 bits, 4464.
    EXPECT_EQ(codes(numbers)[3], 0);
    EXPECT_EQ(codes(numbers)[4], 0x20);
    EXPECT_EQ(codes(numbers)[5], 0);
    EXPECT_EQ(codes(numbers)[6], static_cast<uint16_t>(70000));

    // Comments only (';' lines and '#' keys): the built-in default, not a
    // table of nothing but 0xFFFF.
    Table comments(TCSLoadTbl(0, file.c_str(), "comments"));
    EXPECT_EQ(codes(comments)[65], 577);
    EXPECT_EQ(codes(comments)[0x15], 757);
}

TEST(TcsLoadTable, FallsBackToTheDefaultOfItsType)
{
    TempFolder folder;
    std::string file = folder.write("cp.dat", "[x.cpi]\n1=2\n");
    std::string absent = folder.path() + "/absent.dat";
    struct Case {
        const char *name;
        int type;
        std::string file;
        const char *section;
    } cases[] = {
        {"empty file name", 2, "", "x"},
        {"missing file", 2, absent, "x"},
        {"missing section", 2, file, "y"},
    };
    for (const Case &c : cases) {
        Table table(TCSLoadTbl(c.type, c.file.c_str(), c.section));
        ASSERT_TRUE(table) << c.name;
        // Plain ASCII would have 512 + 113 = 625 at 'q'; 708, the horizontal line, shows the
        // graphics default of type 2.
        EXPECT_EQ(codes(table)['q'], 708) << c.name;
    }
    // Types 2 to 4 load like type 0: the section replaces the default.
    Table loaded(TCSLoadTbl(3, file.c_str(), "x"));
    EXPECT_EQ(codes(loaded)[1], 2);
    EXPECT_EQ(codes(loaded)[0x44], 0xFFFF);
    // A type outside the list gives null, even though a known type with an empty file name gives
    // its default.
    for (int type : {-1, 5, 6, 7, 9, 15, 17})
        EXPECT_EQ(TCSLoadTbl(type, "", "x"), nullptr) << type;
    Table unicode(TCSLoadTbl(8, "", "x"));
    EXPECT_EQ(codes(unicode)[65535], 0);
}

TEST(TcsLoadTable, FileNameGetsItsExtension)
{
    TempFolder folder;
    folder.write("table.dat", "[x.cpi]\n1=2\n");
    folder.write("table.txt", "[x.cpi]\n1=3\n");
    Table plain(TCSLoadTbl(0, (folder.path() + "/table").c_str(), "x"));
    EXPECT_EQ(codes(plain)[1], 2);
    Table other(TCSLoadTbl(0, (folder.path() + "/table.txt").c_str(), "x"));
    EXPECT_EQ(codes(other)[1], 3);
}

TEST(TcsLoadTable, NamesTooLongAreNotCut)
{
    // Cut to the limit, these names would read the 259-character file and
    // section instead; they give the default table.
    TempFolder folder;
    // The parts add up to 259 characters: the folder, the slash, 254 minus the folder's length,
    // and .dat. The temporary folder's path must stay below 254 characters, as the subtraction is
    // unsigned.
    std::string stem = folder.path() + "/" + std::string(259 - folder.path().size() - 5, 'f');
    std::string file =
        folder.write(stem.substr(folder.path().size() + 1) + ".dat", "[" + std::string(240, 's') + ".cpi]\n65=1\n");
    Table fits(TCSLoadTbl(0, file.c_str(), std::string(240, 's').c_str()));
    EXPECT_EQ(codes(fits)[65], 1);
    Table longFile(TCSLoadTbl(0, (file + std::string(20, 'x')).c_str(), std::string(240, 's').c_str()));
    EXPECT_EQ(codes(longFile)[65], 577);
    Table longSection(TCSLoadTbl(0, file.c_str(), (std::string(240, 's') + std::string(20, 's')).c_str()));
    EXPECT_EQ(codes(longSection)[65], 577);
}

TEST(TcsLoadTable, EditIsSeenAfterTheCacheIsFlushed)
{
    TempFolder folder;
    std::string file = folder.write("cp.dat", "[x.cpi]\n1=2\n");
    Table first(TCSLoadTbl(0, file.c_str(), "x"));
    folder.write("cp.dat", "[x.cpi]\n1=3\n");
    // The rewritten file is not noticed yet: the load takes the cached copy and still gives 2.
    Table cached(TCSLoadTbl(0, file.c_str(), "x"));
    EXPECT_EQ(codes(cached)[1], 2);
    IniWriteString(nullptr, nullptr, nullptr, nullptr);
    Table fresh(TCSLoadTbl(0, file.c_str(), "x"));
    EXPECT_EQ(codes(fresh)[1], 3);
}

// The list a table is read from is sized by the copy it comes from: a file
// shrunk on disk after it was cached must not cut the cached section short.
TEST(TcsLoadTable, ACachedSectionIsReadWholeAfterItsFileShrinks)
{
    TempFolder folder;
    std::string text = "[x.cpi]\n";
    for (int code = 1; code <= 200; ++code)
        text += std::to_string(code) + "=" + std::to_string(code + 1000) + "\n";
    std::string file = folder.write("cp.dat", text);
    Table first(TCSLoadTbl(0, file.c_str(), "x"));
    folder.write("cp.dat", "[x.cpi]\n");
    Table cached(TCSLoadTbl(0, file.c_str(), "x"));
    ASSERT_TRUE(cached);
    EXPECT_EQ(codes(cached)[1], 1001);
    EXPECT_EQ(codes(cached)[200], 1200);
    // Flushed so that the stale copy cannot serve a later load.
    IniWriteString(nullptr, nullptr, nullptr, nullptr);
}

TEST(TcsCpload, ResultCodes)
{
    TempFolder folder;
    std::string file = folder.write("cp.dat", "[x.cpi]\n1=2\n[e.cpi]\n");
    uint16_t table[256];
    std::fill(table, table + 256, 7);
    // cpload gives 3 both without a file and for an empty section, but the table tells them apart:
    // the preset is written only once the file is found, and the fill with 7 makes that visible.
    // Type 2, which TCSLoadTbl accepts, gives 4 here.
    EXPECT_EQ(cpload(0, (folder.path() + "/nothing").c_str(), "x.cpi", table), 3);
    EXPECT_EQ(table[1], 7);  // untouched without a file
    EXPECT_EQ(cpload(0, file.c_str(), "e.cpi", table), 3);
    EXPECT_EQ(table[1], 0xFFFF);  // preset
    EXPECT_EQ(cpload(0, file.c_str(), "x.cpi", table), 0);
    EXPECT_EQ(table[1], 2);
    EXPECT_EQ(cpload(2, file.c_str(), "x.cpi", table), 4);
}

TEST(TcsLoadTable, UnicodeTableEntriesAreDecimal)
{
    TempFolder folder;
    std::string file = folder.write("cp.dat",
                                    "[u.uni]\n65=577\n0x42=9\n=5\n66=\n65535=70000\n65536=1\n"
                                    "-1=4\n8364=99999999999\n"
                                    // Leading zeros, a sign, ten digits: past the short
                                    // path for plain decimals, read as ever.
                                    "0067=00012\n+68=3\n69=1234567890\n");
    // 0x42 is read as decimal and stops at the x, so 9 lands in entry 0; the empty key after it
    // does not overwrite that. Keys 65536 and -1 are out of range. Large values keep 16 bits:
    // 70000 gives 4464, and 99999999999 gives 0xE7FF.
    Table table(TCSLoadTbl(8, file.c_str(), "u"));
    EXPECT_EQ(codes(table)[65], 577);
    EXPECT_EQ(codes(table)[0], 9);  // "0x42" reads as 0
    EXPECT_EQ(codes(table)[66], 0);
    EXPECT_EQ(codes(table)[65535], static_cast<uint16_t>(70000));
    EXPECT_EQ(codes(table)[8364], static_cast<uint16_t>(99999999999L));
    EXPECT_EQ(codes(table)[67], 12);
    EXPECT_EQ(codes(table)[68], 3);
    EXPECT_EQ(codes(table)[69], static_cast<uint16_t>(1234567890));
}

TEST(TcsLoadTable, CoverageBlocksSetOneBitPerCodePoint)
{
    // A key is the hexadecimal number of a block of 256 code points, and its value is eight 32-bit
    // words of eight digits, highest digit first. Bit n of word w stands for block * 256 + w * 32
    // + n: in block 0x1F the last word starts at 0x1FE0, and 0xAB sets its bits 0, 1, 3, 5 and 7.
    auto isSet = [](const Table &table, unsigned c) { return (bytes(table)[c / 8] >> (c % 8)) & 1; };
    std::string zeros(64, '0');
    struct Case {
        const char *name;
        std::string line;
        std::vector<unsigned> set;
    } cases[] = {
        {"bit 0 of the first word", "3=" + zeros.substr(0, 7) + "1" + zeros.substr(0, 56), {0x300}},
        {"bit 31 of the first word", "3=8" + zeros.substr(0, 63), {0x31F}},
        {"last word, either case, blanks between",
         "0x1f=" + zeros.substr(0, 56) + "0000 00aB",
         {0x1FE0, 0x1FE1, 0x1FE3, 0x1FE5, 0x1FE7}},
        {"an odd last digit is dropped", "2=" + zeros.substr(0, 56) + "0000001", {}},
        {"digits past 64 are ignored", "4=" + zeros + "FFFF", {}},
        {"block 256 is ignored", "100=F" + zeros.substr(0, 63), {}},
        {"block -1 is ignored", "-1=F" + zeros.substr(0, 63), {}},
    };
    for (const Case &c : cases) {
        TempFolder folder;
        std::string file = folder.write("f.dat", "[font.unf]\n" + c.line + "\n");
        Table table(TCSLoadTbl(16, file.c_str(), "font.unf"));
        ASSERT_TRUE(table) << c.name;
        // Collects the whole code space, so a stray bit anywhere fails the case as well as a
        // missing one.
        std::vector<unsigned> set;
        for (unsigned code = 0; code < 65536; ++code)
            if (isSet(table, code))
                set.push_back(code);
        EXPECT_EQ(set, c.set) << c.name;
    }
}

TEST(TcsFreeTable, SharedTablesAreRefused)
{
    ASSERT_EQ(TCS_UnicodeInit(tcstest::generatedFile("codepage.dat").c_str()), 0);
    // The shared tables stay with the library: freeing them is refused with -1 and they keep
    // working. A table from TCSLoadTbl is the caller's even when it is a default, so freeing it
    // gives 0, as does null.
    EXPECT_EQ(TCSFreeTbl(TCS_Unicode2TCSTable()), -1);
    EXPECT_EQ(TCSFreeTbl(TCS_Big52UnicodeTable()), -1);
    EXPECT_EQ(TCS_Unicode2TCSTable()['A'], 577);  // still usable
    EXPECT_EQ(TCSFreeTbl(nullptr), 0);
    EXPECT_EQ(TCSFreeTbl(TCSLoadTbl(0, "", "x")), 0);
}

}  // namespace
