/*
 * Runs the dictionary store through its public calls, from reading and looking up to changing,
 * copying and saving. Most tests write a text into a scratch folder, load it into a store, act on
 * it, and compare the return value, the looked-up value or the whole text. Tables of cases pin
 * down the line grammar: the first bracketed header opens the keys, braces may span lines,
 * carriage returns do not count. The stores opened by a test gather in one list, which is closed
 * before the scratch folder is deleted. The tests on saving also depend on file modes, links and
 * process limits.
 */
#include "support/dict_store.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Copies the whole stream buffer at once, with no line handling, so carriage returns and a missing
// last line end show up in comparisons. A file that cannot be opened gives an empty string.
std::string readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The stream closes when the function returns, so the bytes can be read by the next call.
// Truncation matters because storeWith reuses one file name, and a shorter text must not keep the
// tail of a longer one.
void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string fixturePath(const char *name)
{
    return std::string(ZEL_TEST_DATA_DIR) + "/data/tpx/" + name;
}

// Takes the length from the store instead of looking for a NUL, because the fuzzed texts may hold
// NUL bytes in the middle.
std::string textOf(Dict dict)
{
    return std::string(DictText(dict), DictTextLength(dict));
}

// A scratch folder per test, removed with everything in it.
class DictStoreTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so tests can rely on the folder
    // being there.
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/zel-dict-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    // Closes the stores first, then deletes the folder with its files, read-only ones included,
    // since deleting needs write access to the folder and not to the file.
    void TearDown() override
    {
        for (Dict dict : dicts)
            DictClose(dict);
        std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string path(const std::string &name) const { return folder + "/" + name; }
    // A store holding exactly the given text, read as a file would be.
    Dict storeWith(const std::string &text)
    {
        // Each store of a test is loaded through this same name, so a call overwrites the text of
        // the one before.
        std::string file = path("input.tpx");
        writeBytes(file, text);
        Dict dict = DictCreate(0);
        // The ASSERT macros return without a value and so cannot stand in a function that returns
        // a Dict. After a failed read the store is still added to the list and closed.
        EXPECT_TRUE(DictReadFile(dict, file.c_str()));
        dicts.push_back(dict);
        return dict;
    }
    // Reads straight from the test data folder, so a test that saves must name a path in the
    // scratch folder or it would overwrite its own input.
    Dict fixture(const char *name)
    {
        Dict dict = DictCreate(0);
        EXPECT_TRUE(DictReadFile(dict, fixturePath(name).c_str())) << name;
        dicts.push_back(dict);
        return dict;
    }
    std::string folder;
    // TearDown closes what is in here; a test that adds a store leaves the closing to it.
    std::vector<Dict> dicts;
};

struct Lookup {
    const char *key;
    // Compared with "result > 0", so a key with an empty value counts as found: the lookup returns
    // 1 for it and 0 for a missing key.
    bool found;
    std::string value;
};

struct FixtureCase {
    const char *file;
    std::vector<Lookup> lookups;
};

// The fallback "(default)" tells a missing key from an empty value, which both would otherwise
// read as an empty string. The 1024-byte buffer holds values up to 1023 characters plus the NUL; a
// longer value comes back cut.
std::string valueOf(Dict dict, const char *key, int *result = nullptr)
{
    char out[1024];
    int got = DictGetValue(dict, nullptr, key, "(default)", out, sizeof out);
    if (result)
        *result = got;
    return out;
}

TEST_F(DictStoreTest, FixturesReadAsWrittenAndRoundTripByteForByte)
{
    // In the last row the expected value is 1017 x's plus the 6 characters of "port=9", 1023 in
    // all, which just fills the buffer of valueOf. That "port" still gives 23 shows that the text
    // inside the long line is not taken for a key. In the braces row, "line oneline two" is two
    // lines joined with nothing between them.
    const std::vector<FixtureCase> cases = {
        {"crlf.tpx", {{"host", true, "example.org"}, {"PORT", true, "23"}, {"user", true, "alice"}}},
        {"comments.tpx",
         {{"port", true, "23"}, {"user", true, "bob"}, {";note", true, "1"}, {"missing", false, "(default)"}}},
        {"braces.tpx",
         {{"macro", true, "line oneline two"}, {"inline", true, "xy"}, {"open", true, "abc"}, {"after", true, "1"}}},
        {"spaces.tpx",
         {{"port", true, "23"}, {"name", true, "trailing  "}, {"tabbed", true, "v"}, {"empty", true, ""}}},
        {"big.tpx", {{"key0000", true, "value number 0 of a long hand-kept session file"}, {"last", true, "end"}}},
        {"long_line.tpx", {{"port", true, "23"}, {"long", true, std::string(1017, 'x') + "port=9"}}},
    };
    for (const FixtureCase &row : cases) {
        SCOPED_TRACE(row.file);
        Dict dict = fixture(row.file);
        for (const Lookup &lookup : row.lookups) {
            int result = 0;
            EXPECT_EQ(valueOf(dict, lookup.key, &result), lookup.value) << lookup.key;
            EXPECT_EQ(result > 0, lookup.found) << lookup.key;
        }
        std::string copy = path(std::string("copy-") + row.file);
        ASSERT_TRUE(DictWriteFile(dict, copy.c_str()));
        // Without a set the text has to be saved untouched. Carriage returns are dropped when a
        // value is looked up or a key is set, not by reading and writing.
        EXPECT_EQ(readBytes(copy), readBytes(fixturePath(row.file)));
    }
}

TEST_F(DictStoreTest, FileOverTheBlockSizeIsReadAndSavedWhole)
{
    std::string original = readBytes(fixturePath("big.tpx"));
    // If the fixture shrank below the default capacity, the rest would pass without testing
    // growth, so the test stops here.
    ASSERT_GT(original.size(), DICT_DEFAULT_CAPACITY);
    Dict dict = fixture("big.tpx");
    EXPECT_EQ(textOf(dict), original);
    ASSERT_TRUE(DictSetValue(dict, nullptr, "added", "1"));
    ASSERT_TRUE(DictSetValue(dict, nullptr, "key0003", "changed"));
    std::string saved = path("big.tpx");
    ASSERT_TRUE(DictWriteFile(dict, saved.c_str()));
    std::string expected = original;
    const std::string oldLine = "key0003=value number 3 of a long hand-kept session file\n";
    // The changed line keeps its place, while the new key goes to the end. If the fixture lost
    // this line, find would return npos and replace would throw std::out_of_range.
    expected.replace(expected.find(oldLine), oldLine.size(), "key0003=changed\n");
    expected += "added=1\n";
    EXPECT_EQ(readBytes(saved), expected);
}

TEST_F(DictStoreTest, TextStaysWithinWhatCanBeReadBack)
{
    std::string text = "[(null)]\nk=1\n";
    // The filler runs on from the start of a line and so forms one huge comment. It stops 8 bytes
    // short of the limit, and "\nlast=1\n" is exactly 8 bytes, so the text ends up at the maximum.
    text.resize(DICT_MAX_FILE_SIZE - 8, ';');
    text += "\nlast=1\n";
    ASSERT_EQ(text.size(), DICT_MAX_FILE_SIZE);
    Dict dict = storeWith(text);
    EXPECT_EQ(DictTextLength(dict), DICT_MAX_FILE_SIZE);
    // The new line "added=1" would push the text over the limit, so the set is refused. Changing
    // "last" from 1 to 2 swaps one byte for another and still fits.
    EXPECT_FALSE(DictSetValue(dict, nullptr, "added", "1"));
    EXPECT_TRUE(DictSetValue(dict, nullptr, "last", "2"));
    EXPECT_EQ(DictTextLength(dict), DICT_MAX_FILE_SIZE);

    // One byte over the limit refuses the whole file, and the store keeps the text it had.
    writeBytes(path("over.tpx"), text + "x");
    EXPECT_FALSE(DictReadFile(dict, path("over.tpx").c_str()));
    EXPECT_EQ(DictTextLength(dict), DICT_MAX_FILE_SIZE);
}

// One text, one lookup. The expected result is the length of the value as copied, with two special
// numbers: 1 for a key found with an empty value and 0 for no key.
struct LookupCase {
    const char *name;
    std::string text;
    const char *key;
    int result;  // DictGetValue's return
    std::string value;
};

TEST_F(DictStoreTest, LookupFollowsTheLineGrammar)
{
    // A few rows traced: "{a{b}c}" closes at the first closing brace, so the value is "ab" and the
    // rest of the line is dropped. In the long-line row "k=" and 1020 v's take 1022 bytes, so
    // "n=1" lies near the 1024-byte mark and must still belong to k. "flag" counts as a key with
    // an empty value when the text ends right after it, but not when a line feed follows.
    const std::vector<LookupCase> cases = {
        {"case of key ignored", "[(null)]\nPort=23\n", "port", 2, "23"},
        {"blanks round key and after equals", "[(null)]\n  port =  23\n", "port", 2, "23"},
        {"blanks at value end kept", "[(null)]\nk=v  \n", "k", 3, "v  "},
        {"empty value gives one", "[(null)]\nk=\n", "k", 1, ""},
        {"carriage returns dropped", "[(null)]\r\nk=a\rb\r\n", "k", 2, "ab"},
        {"brace in the middle", "[(null)]\nk=x{y}z\n", "k", 2, "xy"},
        {"brace over lines", "[(null)]\nk={a\nb}\nn=1\n", "k", 2, "ab"},
        {"unclosed brace runs to the end", "[(null)]\nk={a\nb\nc", "k", 3, "abc"},
        {"braces do not nest", "[(null)]\nk={a{b}c}\n", "k", 2, "ab"},
        {"key before the header is unseen", "k=1\n[(null)]\nn=2\n", "k", 0, "(default)"},
        {"no header at all", "k=1\n", "k", 0, "(default)"},
        {"first match wins", "[(null)]\nk=1\nK=2\n", "k", 1, "1"},
        {"later header is an ordinary line", "[a]\n[b]\nk=1\n", "k", 1, "1"},
        {"header name is not a key", "[(null)]\nk=1\n", "[(null)]", 0, "(default)"},
        {"comment key starts with semicolon", "[(null)]\n;k=1\n", ";k", 1, "1"},
        {"line without equals is no key", "[(null)]\nflag\nn=1\n", "flag", 0, "(default)"},
        {"last line without equals or LF", "[(null)]\nflag", "flag", 1, ""},
        {"last line without LF", "[(null)]\nk=12", "k", 2, "12"},
        {"value cut at 1023 bytes", "[(null)]\nk=" + std::string(2000, 'v') + "\n", "k", 1023, std::string(1023, 'v')},
        {"tail of a long line is not a key", "[(null)]\nk=" + std::string(1020, 'v') + "n=1\n", "n", 0, "(default)"},
        {"empty text", "", "k", 0, "(default)"},
        {"long run of carriage returns is an empty line", "[(null)]\n" + std::string(1500, '\r') + "\nk=1\n", "k", 1,
         "1"},
    };
    for (const LookupCase &row : cases) {
        SCOPED_TRACE(row.name);
        Dict dict = storeWith(row.text);
        // Starts at -1, which no row expects, so a result that was not filled in cannot pass for a
        // 0.
        int result = -1;
        EXPECT_EQ(valueOf(dict, row.key, &result), row.value);
        EXPECT_EQ(result, row.result);
    }
}

TEST_F(DictStoreTest, LookupRespectsTheCallersBuffer)
{
    Dict dict = storeWith("[(null)]\nk=abcdef\n");
    // Four bytes hold three characters and the NUL, so "abcdef" comes back as "abc" with 3 as the
    // result. The fallback is cut the same way, "defaults" to "def", but the result stays 0.
    char small[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(DictGetValue(dict, nullptr, "k", "", small, sizeof small), 3);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(DictGetValue(dict, nullptr, "none", "defaults", small, sizeof small), 0);
    EXPECT_STREQ(small, "def");
    EXPECT_EQ(DictGetValue(nullptr, nullptr, "k", "d", small, sizeof small), 0);
    EXPECT_STREQ(small, "d");
    // With a size of zero there is no room even for the NUL, and the result is 0 although the key
    // exists.
    EXPECT_EQ(DictGetValue(dict, nullptr, "k", "", small, 0), 0);
}

TEST_F(DictStoreTest, EntryListSkipsCommentsAndEmptyLines)
{
    Dict dict = storeWith("[(null)]\na=1\n\n;comment\n[x]\nb=2\r\n");
    char out[256];
    // The '#' filling shows which bytes the call really wrote; zeros left in the buffer would look
    // like terminators.
    std::memset(out, '#', sizeof out);
    int length = DictGetValue(dict, nullptr, nullptr, nullptr, out, sizeof out);
    // The length is given because the literal contains NULs: three entries of three characters,
    // each with its NUL, make 12. The first header is not listed, but the later "[x]" is an
    // ordinary line and appears.
    const std::string expected("a=1\0[x]\0b=2\0", 12);
    ASSERT_EQ(length, static_cast<int>(expected.size()));
    // The result leaves out the second zero byte that closes the list, so one byte more than the
    // result is compared.
    EXPECT_EQ(std::string(out, length + 1), expected + '\0');

    Dict empty = storeWith("[(null)]\n\n");
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(DictGetValue(empty, nullptr, nullptr, nullptr, out, sizeof out), 0);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[1], '\0');

    // A list cut by a small buffer still ends in two zero bytes.
    std::memset(out, '#', sizeof out);
    // With 6 bytes, "a=1" and its NUL take 4 and the closing zero the fifth. Starting the next
    // entry would need three more bytes, a character and two zeros, so the sixth stays '#'. With 7
    // bytes that fits, and the list ends in a cut "[".
    length = DictGetValue(dict, nullptr, nullptr, nullptr, out, 6);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(out, 6), std::string("a=1\0\0#", 6));
    std::memset(out, '#', sizeof out);
    length = DictGetValue(dict, nullptr, nullptr, nullptr, out, 7);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(std::string(out, 7), std::string("a=1\0[\0\0", 7));
}

// One change to a fresh store. For a refused change the expected text is the starting text, since
// a refusal must leave nothing half done.
struct SetCase {
    const char *name;
    std::string text;
    const char *key;
    const char *value;  // null deletes
    bool accepted;
    std::string expected;  // the whole text afterwards
};

TEST_F(DictStoreTest, SetRebuildsTheText)
{
    const std::string longKeyValue(1020, 'v');  // "k=" + 1020 + LF is 1023 bytes
    const std::string tooLongValue(1021, 'v');  // one byte more
    // Rules behind the rows: a missing header is added after one line feed, so "a=1\n" gets an
    // empty line before it and "a=1" does not. A replaced line takes the caller's spelling of the
    // key. An accepted set drops carriage returns even when the key to delete is absent. An
    // unclosed brace is refused because it runs to the end of the text and would swallow the keys
    // below, and a line feed in a value would plant a second key.
    const std::vector<SetCase> cases = {
        {"empty store gets a header", "", "node", "", true, "[(null)]\nnode=\n"},
        {"new key appended", "[(null)]\nnode=\n", "port", "23", true, "[(null)]\nnode=\nport=23\n"},
        {"existing key replaced in place", "[(null)]\na=1\nport=23\nb=2\n", "PORT", "24", true,
         "[(null)]\na=1\nPORT=24\nb=2\n"},
        {"key before header added after it", "k=1\n[(null)]\nn=2\n", "k", "3", true, "k=1\n[(null)]\nn=2\nk=3\n"},
        {"carriage returns removed", "[(null)]\r\na=1\r\n", "b", "2", true, "[(null)]\na=1\nb=2\n"},
        {"text without a header", "a=1\n", "k", "v", true, "a=1\n\n[(null)]\nk=v\n"},
        {"text without header or line end", "a=1", "k", "v", true, "a=1\n[(null)]\nk=v\n"},
        {"new key before a last empty line", "[(null)]\na=1\n\n", "k", "v", true, "[(null)]\na=1\nk=v\n\n"},
        {"line end written before appending", "[(null)]\na=1", "k", "v", true, "[(null)]\na=1\nk=v\n"},
        {"last line without line end replaced", "[(null)]\na=1", "a", "2", true, "[(null)]\na=2\n"},
        {"delete existing key", "[(null)]\na=1\nb=2\n", "a", nullptr, true, "[(null)]\nb=2\n"},
        {"delete absent key", "[(null)]\r\na=1\r\n", "z", nullptr, true, "[(null)]\na=1\n"},
        {"delete in a text without header", "a=1\n", "z", nullptr, true, "a=1\n\n[(null)]\n"},
        {"brace value replaced through its close", "[(null)]\nm={x\ny}\nb=1\n", "m", "z", true, "[(null)]\nm=z\nb=1\n"},
        {"one-line brace value replaced", "[(null)]\nm=x{y}z\nb=1\n", "m", "1", true, "[(null)]\nm=1\nb=1\n"},
        {"brace value deleted", "[(null)]\nm={x\ny}\nb=1\n", "m", nullptr, true, "[(null)]\nb=1\n"},
        {"unclosed brace refused", "[(null)]\nm={x\nb=1\n", "m", "1", false, "[(null)]\nm={x\nb=1\n"},
        {"over-long line replaced whole", "[(null)]\nlong=" + std::string(1500, 'x') + "\nb=1\n", "long", "1", true,
         "[(null)]\nlong=1\nb=1\n"},
        {"bare key line replaced", "[(null)]\nflag", "flag", "1", true, "[(null)]\nflag=1\n"},
        {"line of 1023 bytes accepted", "[(null)]\n", "k", longKeyValue.c_str(), true,
         "[(null)]\nk=" + longKeyValue + "\n"},
        {"line over the buffer refused", "[(null)]\nk=old\n", "k", tooLongValue.c_str(), false, "[(null)]\nk=old\n"},
        {"key with equals refused", "[(null)]\n", "a=b", "1", false, "[(null)]\n"},
        {"key with line feed refused", "[(null)]\n", "a\nb", "1", false, "[(null)]\n"},
        {"key with outer blank refused", "[(null)]\n", "a ", "1", false, "[(null)]\n"},
        {"empty key refused", "[(null)]\n", "", "1", false, "[(null)]\n"},
        {"value with unclosed brace refused", "[(null)]\nu=a\nn=1\n", "u", "x{y", false, "[(null)]\nu=a\nn=1\n"},
        {"value with closed brace written as given", "[(null)]\n", "u", "x{y}", true, "[(null)]\nu=x{y}\n"},
        {"value with line feed refused", "[(null)]\nu=a\n", "u", "b\nport=1", false, "[(null)]\nu=a\n"},
    };
    for (const SetCase &row : cases) {
        SCOPED_TRACE(row.name);
        Dict dict = storeWith(row.text);
        EXPECT_EQ(DictSetValue(dict, nullptr, row.key, row.value), row.accepted);
        EXPECT_EQ(textOf(dict), row.expected);
    }
}

TEST_F(DictStoreTest, MissingStoreAndSectionAreRefused)
{
    EXPECT_FALSE(DictSetValue(nullptr, nullptr, "k", "v"));
    EXPECT_FALSE(DictReadFile(nullptr, fixturePath("crlf.tpx").c_str()));
    EXPECT_FALSE(DictWriteFile(nullptr, path("x.tpx").c_str()));
    EXPECT_EQ(DictCopy(nullptr), nullptr);
    // There is no result to check; the test passes this point if closing a null store does not
    // crash.
    DictClose(nullptr);
    Dict dict = storeWith("[(null)]\nk=1\n");
    // The store answers to a null section here; a named one is refused even though the key exists,
    // and the text stays as it was.
    EXPECT_FALSE(DictSetValue(dict, "other", "k", "2"));
    EXPECT_EQ(textOf(dict), "[(null)]\nk=1\n");
}

TEST_F(DictStoreTest, CopyIsIndependent)
{
    Dict dict = storeWith("[(null)]\nk=1\n");
    Dict copy = DictCopy(dict);
    // Added before the check so that the copy is closed by TearDown whatever happens next.
    dicts.push_back(copy);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(DictSetValue(copy, nullptr, "k", "2"));
    // Changing the copy must leave the first store alone; shared text would show "2" in both.
    EXPECT_EQ(valueOf(dict, "k"), "1");
    EXPECT_EQ(valueOf(copy, "k"), "2");
}

TEST_F(DictStoreTest, UnreadableFilesLeaveTheStoreAsItWas)
{
    Dict dict = storeWith("[(null)]\nk=1\n");
    // The device can be opened and reads as empty, yet it is refused, while an empty regular file
    // is accepted elsewhere in these tests. A failed open or an empty read is therefore not enough
    // to tell the cases apart.
    const std::vector<std::string> paths = {path("missing.tpx"), folder, "/dev/null"};
    for (const std::string &bad : paths) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(DictReadFile(dict, bad.c_str()));
        EXPECT_EQ(textOf(dict), "[(null)]\nk=1\n");
    }
}

// Saving goes through a temporary file: the old file survives a failed write,
// keeps its mode, and a link stays a link.
TEST_F(DictStoreTest, SaveKeepsModeAndLinks)
{
    Dict dict = storeWith("[(null)]\nk=new\n");
    std::string target = path("session.tpx");
    writeBytes(target, "[(null)]\nk=old\n");
    // The new file comes into being with a mode of its own, so the old mode has to be carried
    // over. 0640 is chosen to differ from the usual 0600 and 0644.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(DictWriteFile(dict, target.c_str()));
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask removes the file type bits, which st_mode holds along with the permissions.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(readBytes(target), "[(null)]\nk=new\n");

    ASSERT_EQ(mkdir(path("real").c_str(), 0755), 0);
    std::string linked = path("real/linked.tpx");
    writeBytes(linked, "old");
    // The link text is relative to the folder of the link, not to the current directory, and the
    // target sits in another folder than the link. A save has to resolve both correctly.
    ASSERT_EQ(symlink("real/linked.tpx", path("link.tpx").c_str()), 0);
    ASSERT_TRUE(DictWriteFile(dict, path("link.tpx").c_str()));
    // lstat looks at the link itself; stat would follow it and could not tell whether it had been
    // replaced by a plain file.
    ASSERT_EQ(lstat(path("link.tpx").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readBytes(linked), "[(null)]\nk=new\n");

    // A dangling link creates its target.
    ASSERT_EQ(symlink("real/later.tpx", path("dangling.tpx").c_str()), 0);
    ASSERT_TRUE(DictWriteFile(dict, path("dangling.tpx").c_str()));
    EXPECT_EQ(readBytes(path("real/later.tpx")), "[(null)]\nk=new\n");

    EXPECT_FALSE(DictWriteFile(dict, path("no-such-folder/x.tpx").c_str()));
    EXPECT_FALSE(DictWriteFile(dict, path("real").c_str()));
}

TEST_F(DictStoreTest, FailedWriteKeepsTheOldFile)
{
    std::string target = path("session.tpx");
    writeBytes(target, "[(null)]\nk=old\n");
    // The store must be filled before the limit is set, because storeWith writes a file of the
    // same size. The text is 9 + 2 + 1000 + 1 = 1012 bytes, well over the limit of 100.
    Dict dict = storeWith("[(null)]\nk=" + std::string(1000, 'n') + "\n");
    // A file size limit makes the write fail as a full disk would.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Copies the hard limit and lowers the soft one alone, so that the process may raise it again
    // afterwards without privileges.
    struct rlimit tight = saved;
    tight.rlim_cur = 100;
    // By default this signal ends the process when a write crosses the limit. Ignored, it lets the
    // write return an error that the store can handle.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    bool written = DictWriteFile(dict, target.c_str());
    // Limit and signal handler are put back before anything is checked, so a failed expectation
    // cannot leave them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(target), "[(null)]\nk=old\n");
    // No temporary file is left behind.
    std::string listing = folder + "/.session.tpx.*";
    std::string command = "ls " + listing + " >/dev/null 2>&1";
    // The pattern is unquoted so that the shell expands it. With no match ls gets the pattern
    // itself as a name and fails, which is the result wanted.
    EXPECT_NE(std::system(command.c_str()), 0);
}

// A file the user made read-only is not replaced behind their back. Root may
// write anything, so as root the write is tried from a child that has given
// up its privileges.
TEST_F(DictStoreTest, ReadOnlyFileIsNotReplaced)
{
    std::string target = path("locked.tpx");
    writeBytes(target, "[(null)]\nk=old\n");
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    Dict dict = storeWith("[(null)]\nk=new\n");
    if (geteuid() != 0) {
        EXPECT_FALSE(DictWriteFile(dict, target.c_str()));
    } else {
        // mkdtemp makes the folder accessible to its owner alone. Opened up, it lets the child
        // create files there, so a refusal comes from the mode of the file and not from the
        // folder.
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, because after setuid the process no longer has the right to
            // change it. Exit code 3 keeps a failed setup apart from a write that went through,
            // which gives 1.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
            // _exit ends the child without running the exit handlers or flushing the output
            // buffers it inherited from the test process.
            _exit(DictWriteFile(dict, target.c_str()) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(readBytes(target), "[(null)]\nk=old\n");
}

// Random texts and changes over the characters the grammar cares about. After
// an accepted set the key reads back as set; nothing may crash or overrun.
TEST_F(DictStoreTest, FuzzedTextsAndChanges)
{
    // The fixed seed gives the same sequence in each run, so a failure can be repeated.
    std::mt19937 random(20261212);
    const char alphabet[] = "ab=;[]{} \t\r\n";
    const char *keys[] = {"a", "b", "ab", "A", "ba"};
    // Gives 0 to limit - 1 characters. About one in eight is an arbitrary byte, NUL included; the
    // others come from the alphabet, whose closing NUL is left out by the "- 1".
    auto randomText = [&](size_t limit) {
        std::string text;
        size_t length = random() % limit;
        for (size_t i = 0; i < length; ++i)
            text.push_back(random() % 8 == 0 ? static_cast<char>(random() % 256)
                                             : alphabet[random() % (sizeof alphabet - 1)]);
        return text;
    };
    char out[1024];
    std::vector<char> list(4096);
    for (int round = 0; round < 3000; ++round) {
        // One round in a hundred may produce up to 2999 bytes, enough for lines longer than the
        // 1024-byte buffers; the others stay below 120.
        std::string text = randomText(round % 100 == 0 ? 3000 : 120);
        Dict dict = storeWith(text);
        for (int step = 0; step < 4; ++step) {
            const char *key = keys[random() % 5];
            switch (random() % 3) {
            case 0: DictGetValue(dict, nullptr, key, "d", out, static_cast<int>(random() % sizeof out)); break;
            case 1:
                DictGetValue(dict, nullptr, nullptr, nullptr, list.data(), static_cast<int>(random() % list.size()));
                break;
            default: {
                std::string value = randomText(12);
                // Line ends are replaced because a line feed would have the set refused and a
                // carriage return would not read back.
                for (char &c : value) {
                    if (c == '\r' || c == '\n')
                        c = 'x';
                }
                bool remove = random() % 5 == 0;
                std::string before = textOf(dict);
                if (DictSetValue(dict, nullptr, key, remove ? nullptr : value.c_str())) {
                    EXPECT_EQ(textOf(dict).find('\r'), std::string::npos);
                    // Values with an opening brace are left out, since they do not read back as
                    // written: "x{y}z" comes back as "xy".
                    if (!remove && value.find('{') == std::string::npos) {
                        // A NUL in the value ends it as the caller's string
                        // does; blanks after '=' are never part of a value.
                        std::string expected(value.c_str());
                        // For a value of blanks alone the search gives npos, and erase then clears
                        // the whole string, which matches the empty value the lookup returns.
                        expected.erase(0, expected.find_first_not_of(" \t"));
                        EXPECT_EQ(valueOf(dict, key), expected) << "text: " << before;
                    }
                } else {
                    // A refused set must leave the text exactly as it was, carriage returns
                    // included.
                    EXPECT_EQ(textOf(dict), before);
                }
            }
            }
        }
    }
}

// A byte-order mark, as editors on some systems begin a UTF-8 file, stands
// before the first line; the first line and every key read as without it,
// and the mark stays in the text. A mark anywhere else is text.
struct MarkCase {
    const char *name;
    std::string text;
    const char *key;
    std::string value;     // "(default)" when not found
    std::string entries;   // the entry list, entries joined by '|'
    std::string afterSet;  // the text after setting new=1
};

TEST_F(DictStoreTest, ByteOrderMarkIsNoPartOfTheFirstLine)
{
    const std::string mark = "\xEF\xBB\xBF";
    // With the mark doubled, the second one becomes the start of the first line, so "[Session]" is
    // no longer a header and the set adds its own. A mark before "port" makes it part of the key:
    // "port" is not found, yet the line is listed. A text of the mark alone counts as empty, so
    // the header follows it with no line feed between.
    const std::vector<MarkCase> cases = {
        {"header on the first line", mark + "[Session]\nport=23\n", "port", "23", "port=23",
         mark + "[Session]\nport=23\nnew=1\n"},
        {"carriage-return line ends", mark + "[Session]\r\nport=23\r\n", "port", "23", "port=23",
         mark + "[Session]\nport=23\nnew=1\n"},
        {"comment, then the header", mark + "; saved elsewhere\n[Session]\nport=23\n", "port", "23", "port=23",
         mark + "; saved elsewhere\n[Session]\nport=23\nnew=1\n"},
        {"mark alone", mark, "port", "(default)", "", mark + "[(null)]\nnew=1\n"},
        {"no header", mark + "port=23\n", "port", "(default)", "", mark + "port=23\n\n[(null)]\nnew=1\n"},
        {"mark after the start is text", "[Session]\n" + mark + "port=23\n", "port", "(default)", mark + "port=23",
         "[Session]\n" + mark + "port=23\nnew=1\n"},
        {"mark twice: the second is text", mark + mark + "[Session]\nport=23\n", "port", "(default)", "",
         mark + mark + "[Session]\nport=23\n\n[(null)]\nnew=1\n"},
        {"part of a mark is text", "\xEF\xBB[Session]\nport=23\n", "port", "(default)", "",
         "\xEF\xBB[Session]\nport=23\n\n[(null)]\nnew=1\n"},
    };
    for (const MarkCase &row : cases) {
        SCOPED_TRACE(row.name);
        Dict dict = storeWith(row.text);
        EXPECT_EQ(textOf(dict), row.text);
        int result = -1;
        EXPECT_EQ(valueOf(dict, row.key, &result), row.value);
        char list[256];
        int length = DictGetValue(dict, nullptr, nullptr, nullptr, list, sizeof list);
        std::string entries(list, static_cast<size_t>(length));
        // Each entry ends in a NUL that the length includes, so "port=23" arrives as 8 bytes and
        // becomes "port=23|". The last bar is then removed, but not from an empty list, where
        // pop_back would be undefined.
        for (size_t end = entries.find('\0'); end != std::string::npos; end = entries.find('\0'))
            entries[end] = '|';
        if (!entries.empty())
            entries.pop_back();
        EXPECT_EQ(entries, row.entries);
        EXPECT_TRUE(DictSetValue(dict, nullptr, "new", "1"));
        EXPECT_EQ(textOf(dict), row.afterSet);
        EXPECT_EQ(valueOf(dict, "new", &result), "1");
    }
}

}  // namespace
