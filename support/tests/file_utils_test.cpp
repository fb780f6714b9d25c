/*
 * Checks name probing, counter templates, pattern matching, folder listing, the clock and file
 * locks against real files and tables of cases. Tests that touch the disk run in a fixture that
 * makes a new folder before each one and deletes it after, so they share nothing on disk. Two
 * tests feed generated input instead: one compares smatch with a slow matcher written here, the
 * other looks for bytes macsub writes outside its buffer. The seeds are fixed, so a failing input
 * comes back on the next run.
 */
#include "support/file_utils.h"
#include "support/file_lock.h"

#include <gtest/gtest.h>

#include <random>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A fresh folder under the temporary folder, removed with what it holds.
class FileUtilsFolder : public ::testing::Test {
protected:
    std::string folder;

    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the name has to be a writable array and not a
        // pointer to a literal.
        char templ[] = "/tmp/zel-file-utils-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        folder = templ;
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string at(const std::string &name) const { return folder + "/" + name; }
    void touch(const std::string &name) const
    {
        // Without O_TRUNC an existing file keeps its content. A failed assertion here leaves this
        // helper but not the test that called it.
        int fd = open(at(name).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0) << name;
        close(fd);
    }
    void makeFolder(const std::string &name) const { ASSERT_EQ(mkdir(at(name).c_str(), 0755), 0) << name; }
};

TEST_F(FileUtilsFolder, FileAndFolderTests)
{
    touch("plain");
    makeFolder("folder");
    ASSERT_EQ(symlink(at("plain").c_str(), at("link").c_str()), 0);
    // The target "gone" is never created, so following this link fails.
    ASSERT_EQ(symlink(at("gone").c_str(), at("dangling").c_str()), 0);
    struct Case {
        std::string path;
        int file;
        int dir;
    } cases[] = {
        {at("plain"), 1, 0},    {at("folder"), 0, 1},      {at("link"), 1, 0},  // followed to its file
        {at("dangling"), 0, 0},                                                 // status cannot be read
        {at("missing"), 0, 0},  {at("plain/under"), 0, 0}, {"", 0, 0},
    };
    // The values are compared as exactly 0 or 1, so returning some other non-zero number for "yes"
    // would fail here. "plain/under" asks for a name below a regular file, which the system
    // refuses as it does a missing one.
    for (const Case &c : cases) {
        EXPECT_EQ(filexists(c.path.c_str()), c.file) << c.path;
        EXPECT_EQ(isdir(c.path.c_str()), c.dir) << c.path;
    }
    EXPECT_EQ(filexists(nullptr), 0);
    EXPECT_EQ(isdir(nullptr), 0);
}

TEST(FileUtilsMacsub, RunsBecomeCounters)
{
    // Each run of '#' takes the next counter, and the result is the counter after the last one
    // used. "a##b#" with width 3 and counter 5 gives 05 for the run of two, which brings its own
    // width, then 006 for the single '#', which takes the width passed in, and returns 7. Text
    // without runs returns the counter unchanged. A cut by the buffer does not change the result:
    // "ab#" returns 10 even with a size of 0.
    struct Case {
        const char *templ;
        int width;
        int counter;
        size_t size;
        const char *expected;  // null: the buffer must stay untouched
        int result;
    } cases[] = {
        {"a##b#", 3, 5, 32, "a05b006", 7},
        {"cap#", 2, 0, 32, "cap00", 1},
        {"cap#", 2, 123, 32, "cap12", 124},  // cut to the width's leading digits
        {"cap###", 2, 7, 32, "cap007", 8},   // a run of several takes its own width
        {"plain", 2, 4, 32, "plain", 4},
        {"", 2, 4, 32, "", 4},
        {"#-#-#", 1, 0, 32, "0-1-2", 3},
        {"#", 0, 42, 32, "42", 43},  // width 0: neither padded nor cut
        {"abcdef", 2, 0, 4, "abc", 0},
        {"ab#", 3, 9, 4, "ab0", 10},  // the number is cut by the buffer too
        {"ab#", 3, 9, 1, "", 10},
        {"ab#", 3, 9, 0, nullptr, 10},
        {"#", 2, 2147483647, 32, "21", 2147483647},  // saturates instead of overflowing
    };
    for (const Case &c : cases) {
        char out[40];
        // The array is larger than the largest size in the table, so the marks past c.size show a
        // write beyond the room handed over.
        std::memset(out, '!', sizeof out);
        EXPECT_EQ(macsub(c.templ, out, c.size, c.width, c.counter), c.result) << c.templ;
        if (c.expected) {
            EXPECT_STREQ(out, c.expected) << c.templ;
        }
        // For size 0 this covers the whole array, which is how the case with a null expectation is
        // checked.
        for (size_t i = c.size; i < sizeof out; ++i)
            ASSERT_EQ(out[i], '!') << c.templ << " byte " << i;
    }
}

TEST_F(FileUtilsFolder, FuniqTakesTheFirstFreeName)
{
    // Failure leaves two different things in the buffer. When the counters run out the template is
    // back in place; when a free name cannot be created, that name stays. In the last case the
    // next counters, 10 and 11, would be cut to one digit and give a1b1, which is free, yet
    // failure is expected: counters too wide for the run are not tried.
    struct Case {
        const char *name;
        std::vector<std::string> existing;
        std::vector<std::string> existingFolders;
        int width;
        const char *expected;  // "" for failure
        const char *bufferAfter;
    } cases[] = {
        {"cap#", {"cap00", "cap01"}, {}, 2, "cap02", "cap02"},
        {"cap#", {}, {}, 2, "cap00", "cap00"},
        {"cap#", {}, {"cap00"}, 2, "", "cap00"},  // a folder is not taken, but cannot be created
        {"log##.txt", {"log00.txt"}, {}, 1, "log01.txt", "log01.txt"},
        {"a#b#", {"a0b1"}, {}, 1, "a2b3", "a2b3"},      // consecutive counters per candidate
        {"fixed", {"fixed"}, {}, 2, "fixed", "fixed"},  // no runs: used as it stands
        {"fixed", {}, {}, 2, "fixed", "fixed"},
        {"x#", {"x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9"}, {}, 1, "", "x#"},
        {"a#b#", {"a0b1", "a2b3", "a4b5", "a6b7", "a8b9"}, {}, 1, "", "a#b#"},
    };
    int caseNumber = 0;
    for (const Case &c : cases) {
        // A subfolder for each case keeps the files of one from counting as taken in the next;
        // "cap00", for one, is wanted both free and taken.
        std::string sub = "case" + std::to_string(caseNumber++);
        makeFolder(sub);
        for (const std::string &name : c.existing)
            touch(sub + "/" + name);
        for (const std::string &name : c.existingFolders)
            makeFolder(sub + "/" + name);
        // The folder is part of the template handed to funiq, so it must not contain a '#' of its
        // own.
        std::string prefix = at(sub) + "/";
        char buffer[300];
        std::snprintf(buffer, sizeof buffer, "%s%s", prefix.c_str(), c.name);
        const char *result = funiq(buffer, sizeof buffer, c.width);
        std::string expected = *c.expected ? prefix + c.expected : "";
        // One side is a std::string, so this compares text. Failure has to be an empty string, not
        // a null pointer.
        EXPECT_EQ(result, expected) << c.name;
        EXPECT_EQ(buffer, prefix + c.bufferAfter) << c.name;
        if (*c.expected) {
            // Both sides are plain character pointers here, so this compares addresses: on success
            // the result is the caller's own buffer.
            EXPECT_EQ(result, buffer);
            EXPECT_EQ(filexists(buffer), 1) << c.name;
        }
    }
}

TEST_F(FileUtilsFolder, FuniqKeepsExistingContentAndRespectsTheBuffer)
{
    // Without runs the named file exists already: it is opened, not emptied.
    int fd = open(at("keep").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "data", 4), 4);
    close(fd);
    std::string keep = at("keep");
    std::vector<char> buffer(keep.begin(), keep.end());
    // The buffer holds the path and its terminator with no byte to spare, which must do for a name
    // that does not grow.
    buffer.push_back('\0');
    EXPECT_STREQ(funiq(buffer.data(), buffer.size(), 2), keep.c_str());
    struct stat status;
    ASSERT_EQ(stat(keep.c_str(), &status), 0);
    // Still the four bytes written above, so opening did not truncate the file.
    EXPECT_EQ(status.st_size, 4);

    // The name grows past the template ("#" becomes two digits): a buffer
    // with room for the template only must not be overrun.
    std::string templ = at("grow#");
    std::vector<char> tight(templ.begin(), templ.end());
    tight.push_back('\0');
    tight.push_back('\x7e');  // guard byte beyond the size handed over
    // The size passed leaves out the guard byte, so it covers "grow#" and its terminator, while
    // "grow00" needs one byte more.
    EXPECT_STREQ(funiq(tight.data(), tight.size() - 1, 2), "");
    EXPECT_EQ(tight.back(), '\x7e');
    EXPECT_EQ(filexists(at("grow00").c_str()), 0);

    // A template that is not terminated within its size is refused.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_STREQ(funiq(unterminated, sizeof unterminated, 2), "");

    // Names are at most 259 characters.
    std::string longName = at(std::string(300, 'n') + "#");
    std::vector<char> longBuffer(longName.begin(), longName.end());
    // Ten zero bytes terminate the name and leave room for the second digit, so lack of room
    // cannot be the reason for the refusal.
    longBuffer.resize(longName.size() + 10, '\0');
    EXPECT_STREQ(funiq(longBuffer.data(), longBuffer.size(), 2), "");
}

TEST(FileUtilsSmatch, Patterns)
{
    // The table keeps a pointer into this string, so it must outlive the loop. Matched against the
    // pattern with many stars, it would take plain backtracking an enormous number of steps.
    const std::string manyA(60, 'a');
    struct Case {
        const char *pattern;
        const char *name;
        int matches;
    } cases[] = {
        {"matching*.json", "matching.json", 1},
        {"matching*.json", "matching-3270.json", 1},
        {"matching*.json", ".matching.json", 0},
        {"matching*.json", "matching.jsonx", 0},
        {"a*b", "ab", 1},
        {"a*b", "axxb", 1},
        {"a*b", "abx", 0},
        {"a*b", "abab", 1},
        {"a?", "a", 0},
        {"a?", "ab", 1},
        {"a?", "abc", 0},
        {"a**", "ab", 1},
        {"a**", "a", 0},  // a star that is not last needs a character
        {"a*", "a", 1},
        {"*", "anything", 1},
        {"*", "", 1},
        {"", "", 1},
        {"", "a", 0},
        {"a", "", 0},
        {"{a-c}", "b", 1},
        {"{a-c}", "d", 0},
        {"{a-c}", "a", 1},
        {"{a-c}", "c", 1},
        {"{-x}", "x", 1},
        {"{-x}", "-", 0},
        {"{abc}", "c", 1},
        {"{a-c-e}", "d", 1},  // both ranges start at a
        {"{a-c-e}", "e", 1},
        {"{a-c-e}", "f", 0},
        {"{a", "a", 0},    // an unclosed set matches nothing
        {"{a-}", "-", 1},  // a '-' before the end is a member
        {"{a-c}", "", 0},
        {"{a-c}x", "bx", 1},
        {"{a-~}", "\xe9", 0},  // bytes from 0x80 never fall in a range
        {"{\xe9}", "\xe9", 1},
        {"ABC", "abc", 0},
        {"*.json", "a.json", 1},
        {".*", ".hidden", 1},
        {"*", ".hidden", 0},
        {"*", ".", 0},
        {".*", ".", 0},
        {".*", "..", 0},
        {"?", ".", 0},
        {"*a*a*a*a*a*a*a*a*a*a*a*b", manyA.c_str(), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(smatch(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
    EXPECT_EQ(smatch(nullptr, "a"), 0);
    EXPECT_EQ(smatch("a", nullptr), 0);
}

TEST_F(FileUtilsFolder, ExpandListsMatchingNamesInByteOrder)
{
    for (const char *name :
         {"b.json", "a.json", ".x.json", "matching.json", "matching-3270.json", "Matching.json", "notes.txt", "c.JSON"})
        touch(name);
    // A folder whose name matches is listed like a file, as the first case expects.
    makeFolder("sub.json");
    struct Case {
        const char *pattern;
        std::set<std::string> names;
    } cases[] = {
        {"*.json", {"a.json", "b.json", "matching.json", "matching-3270.json", "Matching.json", "sub.json"}},
        {"matching*.json", {"matching.json", "matching-3270.json"}},
        {".*", {".x.json"}},
        {"{a-b}.json", {"a.json", "b.json"}},
        {"?.*", {"a.json", "b.json", "c.JSON"}},
        {"*.none", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(expand(c.pattern, folder.c_str()), c.names) << c.pattern;
    // std::string compares bytes as unsigned values, so 'M' (0x4D) sorts before 'a' (0x61).
    std::set<std::string> ordered = expand("*.json", folder.c_str());
    EXPECT_EQ(*ordered.begin(), "Matching.json");  // byte order: upper case first
    EXPECT_TRUE(expand("*", at("missing").c_str()).empty());
    EXPECT_TRUE(expand("*", at("notes.txt").c_str()).empty());
    EXPECT_TRUE(expand(nullptr, folder.c_str()).empty());
}

TEST(FileUtilsClock, MonotonicAndSleepsAtLeastTheTime)
{
    int64_t first = tavClockMono();
    int64_t second = tavClockMono();
    EXPECT_GE(second, first);
    dodelay(0);
    // A negative delay has to return at once; taken as a large unsigned count it would hang the
    // test.
    dodelay(-5);
    int64_t before = tavClockMono();
    dodelay(25);
    // The raw clock may run a hair apart from the one the sleep uses.
    EXPECT_GE(tavClockMono() - before, 24);
}

// The matcher as the rules read, with plain backtracking: exponential, but
// short inputs keep it quick. It checks the matcher's shortcuts.
bool referenceMatch(const char *p, const char *n)
{
    switch (*p) {
    case '\0': return *n == '\0';
    case '?': return *n && referenceMatch(p + 1, n + 1);
    // A last star accepts whatever is left, even nothing. Any other star tries the rest of the
    // pattern at each remaining character, beginning with the current one, but not at the end of
    // the name. So "a*b" matches "ab", while "a**" fails on "a".
    case '*':
        if (!p[1])
            return true;
        for (; *n; ++n)
            if (referenceMatch(p + 1, n))
                return true;
        return false;
    case '{': {
        if (!*n)
            return false;
        const char *q = p + 1;
        bool matched = false;
        char member = 0;
        bool haveMember = false;
        // A leading '-' is dropped and the character after it is taken as a member whatever it is,
        // even '}': "{-}}" matches "}", and "{-}" is left unclosed and matches nothing.
        if (*q == '-') {
            ++q;
            if (!*q)
                return false;
            member = *q++;
            haveMember = true;
            matched = member == *n;
        }
        for (; *q && *q != '}'; ++q) {
            // A '-' makes a range only between a member and a character other than the closing
            // brace; otherwise it falls through and becomes a member itself.
            if (*q == '-' && haveMember && q[1] && q[1] != '}') {
                // The casts make the comparison the same whether plain char is signed or not: 0xE9
                // becomes -23 and lies below every ASCII lower bound.
                signed char c = static_cast<signed char>(*n);
                if (static_cast<signed char>(member) <= c && c <= static_cast<signed char>(q[1]))
                    matched = true;
                // Steps over the upper bound without making it the member, so a further '-' starts
                // from the same lower bound. A reversed range adds nothing: "{c-a}" matches "c"
                // alone, through the member before the '-'.
                ++q;
                continue;
            }
            member = *q;
            haveMember = true;
            matched = matched || member == *n;
        }
        return *q == '}' && matched && referenceMatch(q + 1, n + 1);
    }
    // Also ends the match when the name runs out, since *p is not zero here and so differs from
    // the terminator.
    default: return *p == *n && referenceMatch(p + 1, n + 1);
    }
}

TEST(FileUtilsSmatch, AgreesWithPlainBacktrackingOnRandomInput)
{
    std::mt19937 random(1103);
    // Few characters, mostly pattern syntax, make sets, ranges and actual matches frequent even in
    // strings of at most seven. The "- 1" below keeps the terminator from being drawn.
    const char patternAlphabet[] = "ab*?{}-.";
    const char nameAlphabet[] = "abc-.}";
    for (int i = 0; i < 20000; ++i) {
        std::string pattern, name;
        for (int j = static_cast<int>(random() % 8); j > 0; --j)
            pattern += patternAlphabet[random() % (sizeof patternAlphabet - 1)];
        for (int j = static_cast<int>(random() % 7); j > 0; --j)
            name += nameAlphabet[random() % (sizeof nameAlphabet - 1)];
        int expected = referenceMatch(pattern.c_str(), name.c_str()) ? 1 : 0;
        // referenceMatch knows nothing of the rules for dots, so they are laid over its answer
        // here.
        if ((name[0] == '.' && pattern[0] != '.') || name == "." || name == "..")
            expected = 0;
        ASSERT_EQ(smatch(pattern.c_str(), name.c_str()), expected) << pattern << " / " << name;
    }
}

TEST(FileUtilsMacsub, RandomTemplatesStayInBounds)
{
    std::mt19937 random(1031);
    for (int i = 0; i < 4000; ++i) {
        std::string templ;
        for (int j = static_cast<int>(random() % 20); j > 0; --j)
            templ += random() % 3 ? '#' : static_cast<char>('a' + random() % 26);
        size_t size = random() % 24;
        // Ranges from -2 to 9, so widths of zero and below are tried too.
        int width = static_cast<int>(random() % 12) - 2;
        // About one counter in four is drawn from the whole non-negative int range; the shift
        // drops the top bit, so the cast cannot give a negative number.
        int counter = random() % 4 ? static_cast<int>(random() % 1000) : static_cast<int>(random() >> 1);
        std::vector<char> out(size + 4, '!');
        macsub(templ.c_str(), out.data(), size, width, counter);
        for (size_t k = size; k < out.size(); ++k)
            ASSERT_EQ(out[k], '!') << templ << " size " << size;
        if (size > 0) {
            ASSERT_NE(std::memchr(out.data(), '\0', size), nullptr) << templ;
        }
    }
}

// A link put at the lock's path must neither create nor lock the file it
// names elsewhere: the lock is refused instead.
TEST_F(FileUtilsFolder, FileLockOnALinkAtTheLocksPathIsRefused)
{
    struct Case {
        const char *name;
        bool targetExists;
    } cases[] = {{"a dangling link", false}, {"a link to a file", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = at(std::string(c.name) + " target"), link = at(c.name);
        if (c.targetExists)
            std::ofstream(target) << "kept";
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        // LeftToCaller is passed because the failure is expected and is read from error() below.
        FileLock lock(link, FileLock::Failures::LeftToCaller);
        EXPECT_EQ(lock.error(), ELOOP);
        EXPECT_FALSE(lock.opened());
        struct stat info;
        EXPECT_EQ(stat(target.c_str(), &info) == 0, c.targetExists) << "the link's target was created";
        if (c.targetExists)
            EXPECT_EQ(info.st_size, 4) << "the link's target was changed";
    }
}

// The lock file is opened without blocking, but taking the lock still waits
// for its holder.
TEST_F(FileUtilsFolder, FileLockWaitsUntilItsHolderDropsIt)
{
    const std::string path = at("lock");
    auto first = std::make_unique<FileLock>(path);
    ASSERT_EQ(first->error(), 0);
    std::atomic<bool> taken{false};
    // Starts at a value that is neither success nor an errno, so the last check cannot pass unless
    // the thread stored its result.
    std::atomic<int> error{-1};
    std::thread second([&] {
        FileLock lock(path);
        error = lock.error();
        taken = true;
    });
    // If the thread is slow to start, the check below passes without proving anything, but it
    // cannot fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Must not be an ASSERT: returning early would destroy a thread that is still joinable, which
    // ends the process.
    EXPECT_FALSE(taken) << "the second lock did not wait for the first";
    first.reset();
    second.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(error, 0);
}

}  // namespace
