#include "src/lib/tcs/tcs_unicode.h"

#include "src/lib/tcs/tcs_tables.h"
#include "src/lib/tcs/tests/tcs_test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

using tcstest::TempFolder;

void setModificationTime(const std::string &file, time_t seconds)
{
    struct utimbuf times {
        seconds, seconds
    };
    ASSERT_EQ(utime(file.c_str(), &times), 0);
}

TEST(TcsUnicodeInit, InverseKeepsLowestValueExceptForArrowKeys)
{
    TempFolder folder;
    std::string file = folder.write("cp.dat",
                                    "[Unicode2TCS.uni]\n200=650\n100=650\n300=650\n"
                                    "61440=276\n63232=276\n500=276\n1000=1280\n");
    ASSERT_EQ(TCS_UnicodeInit(file.c_str()), 0);
    ASSERT_TRUE(TCS_IsUnicodeInitialized());
    EXPECT_EQ(TCS_tcs2unicode[650], 100);
    EXPECT_EQ(TCS_tcs2unicode[276], 63232);
    EXPECT_EQ(TCS_unicode2tcs[1000], 1280);  // kept in the table, beyond the inverse
    // Sections that are missing give empty tables, not missing ones.
    for (uint16_t *table : {TCS_Unicode2GB2312Table(), TCS_GB23122UnicodeTable(), TCS_Unicode2SJISTable(),
                            TCS_SJIS2UnicodeTable(), TCS_Unicode2Big5Table(), TCS_Big52UnicodeTable()}) {
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table[0x4E00], 0);
    }
}

TEST(TcsUnicodeInit, ReloadsOnlyWhenTheFileChanges)
{
    TempFolder folder;
    std::string file = folder.write("cp.dat", "[Unicode2TCS.uni]\n65=577\n");
    setModificationTime(file, 1000000000);
    ASSERT_EQ(TCS_UnicodeInit(file.c_str()), 0);
    uint16_t *first = TCS_Unicode2TCSTable();
    ASSERT_EQ(TCS_UnicodeInit(file.c_str()), 0);
    EXPECT_EQ(TCS_Unicode2TCSTable(), first) << "an unchanged file must not be loaded twice";
    EXPECT_EQ(TCS_unicode2tcs[65], 577);

    // An edit with a new time is seen, even though the file was cached.
    folder.write("cp.dat", "[Unicode2TCS.uni]\n65=600\n");
    setModificationTime(file, 1000000100);
    ASSERT_EQ(TCS_UnicodeInit(file.c_str()), 0);
    EXPECT_EQ(TCS_unicode2tcs[65], 600);
    EXPECT_EQ(TCS_tcs2unicode[600], 65);

    // A missing file leaves the loaded tables alone.
    uint16_t *loaded = TCS_Unicode2TCSTable();
    EXPECT_EQ(TCS_UnicodeInit((folder.path() + "/absent.dat").c_str()), -1);
    EXPECT_EQ(TCS_Unicode2TCSTable(), loaded);
    EXPECT_EQ(TCS_UnicodeInit(nullptr), -1);
}

// The double-byte tables are read on first use, from the file of the last
// load: a reload of an edited file must not leave the old table in place.
TEST(TcsUnicodeInit, DoubleByteTablesFollowTheFileLoadedLast)
{
    TempFolder folder;
    std::string file = folder.write("cp.dat", "[Unicode2TCS.uni]\n65=577\n[Big5 To Unicode.uni]\n42048=19968\n");
    setModificationTime(file, 1000000000);
    ASSERT_EQ(TCS_UnicodeInit(file.c_str()), 0);
    ASSERT_NE(TCS_Big52UnicodeTable(), nullptr);
    EXPECT_EQ(TCS_Big52UnicodeTable()[42048], 19968);

    folder.write("cp.dat", "[Unicode2TCS.uni]\n65=577\n[Big5 To Unicode.uni]\n42048=19969\n");
    setModificationTime(file, 1000000100);
    ASSERT_EQ(TCS_UnicodeInit(file.c_str()), 0);
    ASSERT_NE(TCS_Big52UnicodeTable(), nullptr);
    EXPECT_EQ(TCS_Big52UnicodeTable()[42048], 19969);
    EXPECT_TRUE(TCS_IsSharedTable(TCS_Big52UnicodeTable()));
}

TEST(TcsUnicodeInit, NameWithoutExtensionIsTheDatFile)
{
    TempFolder folder;
    folder.write("codepage.dat", "[Unicode2TCS.uni]\n66=578\n");
    ASSERT_EQ(TCS_UnicodeInit((folder.path() + "/codepage").c_str()), 0);
    EXPECT_EQ(TCS_unicode2tcs[66], 578);
}

TEST(TcsUnicodeInit, ReadersWithoutTablesSeeNoMapping)
{
    TCS_UnicodeFree();
    EXPECT_FALSE(TCS_IsUnicodeInitialized());
    EXPECT_EQ(TCSToUnicode(577), 0u);
    EXPECT_EQ(TCSToUnicode(65), 65u);
    EXPECT_EQ(TCSFreeTbl(nullptr), 0);
}

}  // namespace
