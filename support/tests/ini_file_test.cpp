/*
 * Checks the INI reader through files written to a temporary folder, both by its section and key
 * lookups and by the RAM file calls beneath them. Files are served from a cache that outlives a
 * single test, so the fixture flushes it before and after each one, and a test that rewrites a
 * file must flush before it can see the new text. A section is read as a list of zero-terminated
 * entries closed by an empty one; walk and entries turn such a list into values that can be
 * compared.
 */
#include "support/ini_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A file under the test's own temporary folder; removed at the end.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zel-ini-XXXXXX";
        folder_ = mkdtemp(pattern);
        // Four nulls flush every cached file, not just one.
        IniWriteString(nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        IniWriteString(nullptr, nullptr, nullptr, nullptr);
        for (const std::string &file : files_)
            std::remove(file.c_str());
        // rmdir removes an empty folder only, so every file a test makes must go through write,
        // which records it for removal.
        rmdir(folder_.c_str());
    }
    std::string write(const std::string &name, const std::string &text)
    {
        std::string path = folder_ + "/" + name;
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // reader opens it. Binary mode keeps the line ends exactly as given. The cache is not told
        // of the change.
        std::ofstream(path, std::ios::binary) << text;
        files_.push_back(path);
        return path;
    }
    std::string folder_;
    std::vector<std::string> files_;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The callback is a plain function pointer and cannot capture, so the result vector travels
// through the context argument. Key and value are copied into strings during the call.
Pairs walk(const char *list)
{
    Pairs pairs;
    IniEnumKeyValues(
        list,
        [](const char *key, const char *value, void *context) {
            static_cast<Pairs *>(context)->emplace_back(key, value);
        },
        &pairs);
    return pairs;
}

std::vector<std::string> entries(const char *list)
{
    std::vector<std::string> out;
    // Steps over each entry and its terminator; the empty entry that closes the list ends the
    // loop, so a list without it would be read past its end.
    for (const char *p = list; *p; p += std::string(p).size() + 1)
        out.emplace_back(p);
    return out;
}

TEST_F(IniFileTest, SectionListHoldsEntriesInOrder)
{
    std::string path = write("a.dat", "[A]\nx=1\n; note\n\ny = 2\n[B]\nz=3\n");
    char buffer[256];
    // The length counts each entry's terminator but not the closing one: "x=1" takes 4 and "y = 2"
    // takes 6. The note and the blank line are left out.
    EXPECT_EQ(IniGetString("A", nullptr, "", buffer, sizeof buffer, path.c_str()), 10);
    EXPECT_EQ(entries(buffer), (std::vector<std::string>{"x=1", "y = 2"}));
    // Blanks around '=' belong to neither key nor value.
    EXPECT_EQ(walk(buffer), (Pairs{{"x", "1"}, {"y", "2"}}));
    EXPECT_EQ(IniGetString("B", nullptr, "", buffer, sizeof buffer, path.c_str()), 4);
    EXPECT_EQ(walk(buffer), (Pairs{{"z", "3"}}));
}

TEST_F(IniFileTest, SectionNamesMatchWithoutCaseButWithBlanks)
{
    std::string path = write("b.dat", "[a]\nk=v\n[ C ]\nm=n\n[a]\nsecond=1\n");
    char buffer[64];
    EXPECT_EQ(IniGetString("A", nullptr, "", buffer, sizeof buffer, path.c_str()), 4);
    EXPECT_EQ(walk(buffer), (Pairs{{"k", "v"}}));  // only the first of two same-named sections
    // The blanks inside "[ C ]" belong to the name, so "C" is missing, and a missing section
    // returns 1.
    EXPECT_EQ(IniGetString("C", nullptr, "", buffer, sizeof buffer, path.c_str()), 1);
    EXPECT_EQ(IniGetString(" C ", nullptr, "", buffer, sizeof buffer, path.c_str()), 4);
}

// Sections are found through an index of the cached copy: any order, any
// number of times, and a flushed file is indexed again from its new text.
TEST_F(IniFileTest, SectionsReadInAnyOrderAndAfterAFlush)
{
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
    std::string path = write("many.dat", text + "[last]\n");
    char buffer[64];
    // The second round repeats every lookup on the copy already cached.
    for (int round = 0; round < 2; ++round)
        for (int i = 49; i >= 0; --i) {
            SCOPED_TRACE(i);
            IniGetString(("s" + std::to_string(i)).c_str(), nullptr, "", buffer, sizeof buffer, path.c_str());
            EXPECT_EQ(walk(buffer), (Pairs{{"k", std::to_string(i)}}));
        }
    // A section that exists but is empty returns 1 as well, so the length alone does not tell it
    // from a missing one.
    EXPECT_EQ(IniGetString("last", nullptr, "", buffer, sizeof buffer, path.c_str()), 1);
    EXPECT_EQ(IniGetString("S50", nullptr, "", buffer, sizeof buffer, path.c_str()), 1);

    write("many.dat", "[S50]\nk=new\n");
    IniWriteString(nullptr, nullptr, nullptr, path.c_str());
    IniGetString("S50", nullptr, "", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(walk(buffer), (Pairs{{"k", "new"}}));
    EXPECT_EQ(IniGetString("S1", nullptr, "", buffer, sizeof buffer, path.c_str()), 1);
}

// A header is a line piece that starts with '[': at a line's start, or
// where a long line's next 254-byte piece starts. A '[' anywhere else is text.
TEST_F(IniFileTest, OnlyPiecesThatStartWithABracketAreHeaders)
{
    struct Case {
        const char *name;
        std::string text;
        const char *section;
        std::vector<std::string> list;
    };
    // With 254 x's the '[' is the first byte of the next piece and starts a section. With 253 it
    // is the last byte of the first piece, so "M]" begins the next one and stays an entry of A, as
    // does "m=1".
    const std::string x254(254, 'x'), x253(253, 'x');
    const std::vector<Case> cases = {
        {"inside a value", "[A]\nv=[B]\n[C]\nc=1\n", "A", {"v=[B]"}},
        {"not a section", "[A]\nv=[B]\n[C]\nc=1\n", "B", {}},
        {"after it", "[A]\nv=[B]\n[C]\nc=1\n", "C", {"c=1"}},
        {"a piece of a long line", "[A]\n" + x254 + "[L]\nl=1\n", "L", {"l=1"}},
        {"ends the section before it", "[A]\n" + x254 + "[L]\nl=1\n", "A", {x254}},
        {"one byte short of a piece", "[A]\n" + x253 + "[M]\nm=1\n", "A", {x253 + "[", "M]", "m=1"}},
        {"so no section", "[A]\n" + x253 + "[M]\nm=1\n", "M", {}},
        {"the first byte", "[F]\nf=1", "F", {"f=1"}},
    };
    std::vector<char> buffer(1024);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases write the same path, so without this flush the later ones would read the first
        // one's text.
        IniWriteString(nullptr, nullptr, nullptr, nullptr);
        std::string path = write("brackets.dat", c.text);
        IniGetString(c.section, nullptr, "", buffer.data(), static_cast<int>(buffer.size()), path.c_str());
        EXPECT_EQ(entries(buffer.data()), c.list);
    }
}

TEST_F(IniFileTest, MissingSectionAndMissingFile)
{
    std::string path = write("c.dat", "[A]\nx=1\n");
    char buffer[16];
    std::fill(buffer, buffer + sizeof buffer, 'Q');
    // A missing section in a file that exists ignores the default and gives an empty list, two
    // zero bytes, with length 1. When the file itself is absent the default is copied, yet the
    // length is 0.
    EXPECT_EQ(IniGetString("Z", nullptr, "dflt", buffer, sizeof buffer, path.c_str()), 1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 0);
    std::string absent = folder_ + "/none.dat";
    EXPECT_EQ(IniGetString("A", nullptr, "dflt", buffer, sizeof buffer, absent.c_str()), 0);
    EXPECT_STREQ(buffer, "dflt");
}

TEST_F(IniFileTest, CommentKeysAndLongLines)
{
    std::string line(300, 'k');
    std::string path = write("d.dat", "[S]\n#hidden=1\nshown=2\n" + line + "\n");
    std::vector<char> buffer(1024);
    IniGetString("S", nullptr, "", buffer.data(), 1024, path.c_str());
    std::vector<std::string> list = entries(buffer.data());
    // The raw list still holds "#hidden=1", and the line of 300 comes as pieces of 254 and 46. The
    // walk drops the '#' entry but hands on both pieces although they have no '=', which leaves
    // three pairs.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2].size(), 254u);
    EXPECT_EQ(list[3].size(), 46u);
    Pairs pairs = walk(buffer.data());
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"shown", "2"}));
}

TEST_F(IniFileTest, CrlfFilesGiveTheSameEntries)
{
    // A CRLF blank line inside a section must not end the section early.
    std::string path = write("e.dat", "[S]\r\na=1\r\n\r\nb = 2 \r\n[T]\r\n");
    char buffer[64];
    // "a=1" takes 4 and "b = 2 " takes 7: the carriage return goes, but the blank before it stays
    // and ends up in the value.
    EXPECT_EQ(IniGetString("S", nullptr, "", buffer, sizeof buffer, path.c_str()), 11);
    EXPECT_EQ(walk(buffer), (Pairs{{"a", "1"}, {"b", "2 "}}));
}

TEST_F(IniFileTest, ListCutForLackOfRoomStaysClosed)
{
    std::string path = write("f.dat", "[S]\nabcdef=1\nxyz=2\n");
    // Two bytes go to the terminators of the last entry and of the list, so size 5 leaves room for
    // "abc". Size 12 holds "abcdef=1" in 9 bytes, "x" in 2 and the closing zero.
    struct Case {
        int size;
        std::vector<std::string> entries;
    } cases[] = {
        {5, {"abc"}}, {9, {"abcdef="}}, {10, {"abcdef=1"}}, {12, {"abcdef=1", "x"}}, {2, {}},
    };
    for (const Case &c : cases) {
        std::vector<char> buffer(c.size + 8, 'Q');
        int length = IniGetString("S", nullptr, "", buffer.data(), c.size, path.c_str());
        EXPECT_LT(length, c.size) << c.size;
        EXPECT_EQ(buffer[length], 0) << c.size;
        EXPECT_EQ(buffer[c.size], 'Q') << "wrote past the buffer, size " << c.size;
        EXPECT_EQ(entries(buffer.data()), c.entries) << c.size;
    }
}

TEST_F(IniFileTest, KeyLookupReturnsValueOrDefault)
{
    std::string path = write("g.dat", "[S]\nName = value\n");
    char buffer[32];
    // With a key given, the length is that of the value without its terminator, unlike the section
    // lists.
    EXPECT_EQ(IniGetString("S", "name", "d", buffer, sizeof buffer, path.c_str()), 5);
    EXPECT_STREQ(buffer, "value");
    IniGetString("S", "other", "d", buffer, sizeof buffer, path.c_str());
    EXPECT_STREQ(buffer, "d");
}

TEST_F(IniFileTest, CachedCopyIsServedUntilFlushed)
{
    std::string path = write("h.dat", "[S]\nv=old\n");
    char buffer[32];
    IniGetString("S", nullptr, "", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(walk(buffer), (Pairs{{"v", "old"}}));
    // Changes the file on disk only; the read that follows still has to give the old value.
    write("h.dat", "[S]\nv=new\n");
    IniGetString("S", nullptr, "", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(walk(buffer), (Pairs{{"v", "old"}}));
    EXPECT_EQ(IniWriteString(nullptr, nullptr, nullptr, path.c_str()), 0);
    IniGetString("S", nullptr, "", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(walk(buffer), (Pairs{{"v", "new"}}));
    // The first call drops the copy cached by the read above; the second finds none left and
    // returns -1.
    EXPECT_EQ(RAMsync(path.c_str(), 0), 0);
    EXPECT_EQ(RAMsync(path.c_str(), 0), -1);
}

TEST_F(IniFileTest, OnlyTheFirstFourMegabytesAreSeen)
{
    // The run of ';' alone is as long as the limit, so "[late]" lies beyond it whatever comes
    // before.
    std::string filler = "[pad]\n" + std::string(kRamFileLimit, ';') + "\n[late]\nk=v\n";
    std::string path = write("big.dat", "[early]\na=1\n" + filler);
    char buffer[32];
    EXPECT_EQ(IniGetString("early", nullptr, "", buffer, sizeof buffer, path.c_str()), 4);
    EXPECT_EQ(IniGetString("late", nullptr, "", buffer, sizeof buffer, path.c_str()), 1);
}

TEST_F(IniFileTest, FourthFileEvictsAnIdleSlot)
{
    char buffer[32];
    for (int i = 0; i < 5; ++i) {
        std::string path = write("f" + std::to_string(i) + ".dat", "[S]\nn=" + std::to_string(i) + "\n");
        // More than 1 is needed because 1 is what a missing or empty section returns. No flush
        // comes between the files, so a full cache has to make room by itself.
        ASSERT_GT(IniGetString("S", nullptr, "", buffer, sizeof buffer, path.c_str()), 1) << i;
        EXPECT_EQ(walk(buffer), (Pairs{{"n", std::to_string(i)}}));
    }
}

TEST_F(IniFileTest, HandlesAreLimitedAndSurviveAFlush)
{
    std::string path = write("r.dat", "line1\nline2");
    RAMFILE *handles[4];
    for (RAMFILE *&handle : handles)
        ASSERT_NE(handle = RAMfopen(path.c_str(), "r"), nullptr);
    EXPECT_EQ(RAMfopen(path.c_str(), "r"), nullptr);
    // The handles are still open here, and the reads below must go on as if nothing had been
    // flushed.
    IniWriteString(nullptr, nullptr, nullptr, nullptr);
    char line[4];
    // As with fgets, a size of 4 gives three characters and a terminator, so "line1" and its
    // newline take two reads.
    ASSERT_NE(RAMfgets(line, sizeof line, handles[0]), nullptr);
    EXPECT_STREQ(line, "lin");
    ASSERT_NE(RAMfgets(line, sizeof line, handles[0]), nullptr);
    EXPECT_STREQ(line, "e1\n");
    char rest[16];
    EXPECT_STREQ(RAMfgets(rest, sizeof rest, handles[0]), "line2");
    EXPECT_EQ(RAMfgets(rest, sizeof rest, handles[0]), nullptr);
    for (RAMFILE *handle : handles)
        EXPECT_EQ(RAMfclose(handle), 0);
    // Comes after the handles are closed, so the null is due to the absent file and not to the
    // limit on handles.
    EXPECT_EQ(RAMfopen((folder_ + "/absent").c_str(), "r"), nullptr);
}

TEST_F(IniFileTest, SectionNamesListedInFileOrder)
{
    std::string path = write("n.dat", "[one]\ntext\n[two] x ] \n[three\n[one]\r\n");
    // A name runs to the last ']' of its line, a header without one is skipped, and a repeated
    // name is listed again.
    EXPECT_EQ(IniGetSectionNames(path), (std::vector<std::string>{"one", "two] x ", "one"}));
    EXPECT_TRUE(IniGetSectionNames(folder_ + "/absent").empty());
}

}  // namespace
