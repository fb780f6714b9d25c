/*
 * Puts regular files, links, pipes, folders and another user's file at real paths and checks what
 * the user-file functions make of them. The fixture creates a new temporary folder holding one
 * victim file before each test and deletes the folder afterwards. The read and write tests walk
 * tables: a row's function sets up the path, the function under test runs on it, and the result is
 * compared with the row. Rows share the folder, so a running number keeps their names apart. The
 * last test checks permission bits instead.
 */
#include "support/user_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <functional>
#include <pwd.h>
#include <string>

namespace {

// What may stand at a user file's name, under each set of rules: the reader
// refuses each thing that is not the file it wants without blocking, and the
// writer neither writes through a link nor replaces anything but a regular
// file.
class UserFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This has to be a writable array, because mkdtemp replaces the six X's in place. m_folder
        // is set only once that has worked.
        char made[] = "/tmp/zel-user-file-XXXXXX";
        ASSERT_NE(mkdtemp(made), nullptr);
        m_folder = made;
        std::ofstream(file("victim")) << "victim text\n";
        // An explicit chmod gives the same mode whatever the umask of the person running the
        // tests.
        chmod(file("victim").c_str(), 0644);
    }
    void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }
    std::string file(const std::string &name) const { return m_folder + "/" + name; }
    // Follows links, and gives an empty string when the path cannot be opened, so a missing file
    // looks like an empty one.
    static std::string contents(const std::string &path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string m_folder;
};

struct ReadCase {
    const char *name;
    // Puts the row's object at the first path; the second already holds a regular file with "abc".
    // False means that it could not be set up, and the row is then passed over.
    std::function<bool(const std::string &at, const std::string &victim)> make;
    UserFileRules rules;
    UserFileProblem problem;
};

// Fields other than these three keep their defaults. The table expects a bound of 0 to let "abc"
// through, while a bound of 3 takes "abc" and refuses "four".
UserFileRules rulesOf(long long maxBytes, bool followLinks, bool ownOnly)
{
    UserFileRules rules;
    rules.maxBytes = maxBytes;
    rules.followLinks = followLinks;
    rules.ownOnly = ownOnly;
    return rules;
}

TEST_F(UserFileTest, AReadTakesOnlyARegularFileWithinItsRules)
{
    auto text = [](const char *bytes) {
        return [bytes](const std::string &at, const std::string &) {
            std::ofstream(at) << bytes;
            return true;
        };
    };
    auto link = [](const std::string &at, const std::string &victim) {
        return symlink(victim.c_str(), at.c_str()) == 0;
    };
    // Null when the user does not exist. The last row tests for that before it uses the ids.
    struct passwd *other = getpwnam("zeltest");
    const ReadCase cases[] = {
        {"a regular file", text("abc"), rulesOf(0, true, false), UserFileProblem::None},
        {"nothing", [](const std::string &, const std::string &) { return true; }, rulesOf(0, true, false),
         UserFileProblem::Missing},
        {"a link, followed", link, rulesOf(0, true, false), UserFileProblem::None},
        {"a link, not followed", link, rulesOf(0, false, false), UserFileProblem::Link},
        {"a named pipe", [](const std::string &at, const std::string &) { return mkfifo(at.c_str(), 0600) == 0; },
         rulesOf(0, true, false), UserFileProblem::NotRegular},
        {"a link to a named pipe",
         [](const std::string &at, const std::string &victim) {
             // The victim exists already, and mkfifo fails on an existing name, so it is unlinked
             // first.
             return unlink(victim.c_str()) == 0 && mkfifo(victim.c_str(), 0600) == 0 &&
                 symlink(victim.c_str(), at.c_str()) == 0;
         },
         rulesOf(0, true, false), UserFileProblem::NotRegular},
        {"a folder", [](const std::string &at, const std::string &) { return mkdir(at.c_str(), 0700) == 0; },
         rulesOf(0, true, false), UserFileProblem::NotRegular},
        {"a file over the bound", text("four"), rulesOf(3, true, false), UserFileProblem::TooLarge},
        {"a file at the bound", text("abc"), rulesOf(3, true, false), UserFileProblem::None},
        {"another user's file",
         [&](const std::string &at, const std::string &) {
             std::ofstream(at) << "theirs";
             return geteuid() == 0 && other && chown(at.c_str(), other->pw_uid, other->pw_gid) == 0;
         },
         rulesOf(0, true, true), UserFileProblem::Foreign},
    };
    int number = 0;
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string at = file("read" + std::to_string(++number));
        const std::string victim = file("victim" + std::to_string(number));
        std::ofstream(victim) << "abc";
        if (!c.make(at, victim)) {
            std::cout << "not run here (needs root and the user zeltest): " << c.name << "\n";
            continue;
        }
        // Starts empty for each row, so the last check also shows that a refused read leaves no
        // bytes behind.
        std::string bytes;
        UserFileCheck check;
        const bool read = UserFileRead(at.c_str(), c.rules, bytes, check);
        EXPECT_EQ(read, c.problem == UserFileProblem::None);
        // Compared as integers so that a failure prints the two numbers next to the reason.
        EXPECT_EQ(static_cast<int>(check.problem), static_cast<int>(c.problem)) << UserFileWhy(check);
        EXPECT_EQ(bytes, read ? "abc" : "");
    }
}

// Each row runs twice, once per way of writing, on separate names: five rows use write1 to
// write10. A link tells the two apart: replacing puts a regular file in its place, while opening
// in place is refused.
TEST_F(UserFileTest, AWriteNeverGoesThroughALinkNorReplacesWhatIsNoFile)
{
    struct Case {
        const char *name;
        std::function<bool(const std::string &at)> make;
        bool replaced;       // UserFileReplace wrote the name
        bool openedInPlace;  // UserFileOpenWrite wrote the name
    };
    const std::string victim = file("victim");
    const Case cases[] = {
        {"nothing", [](const std::string &) { return true; }, true, true},
        {"a regular file", [](const std::string &at) { return bool(std::ofstream(at) << "old\n"); }, true, true},
        {"a link", [&](const std::string &at) { return symlink(victim.c_str(), at.c_str()) == 0; }, true, false},
        {"a named pipe", [](const std::string &at) { return mkfifo(at.c_str(), 0600) == 0; }, false, false},
        {"a folder", [](const std::string &at) { return mkdir(at.c_str(), 0700) == 0; }, false, false},
    };
    UserFileRules rules;
    rules.followLinks = false;
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool replace : {true, false}) {
            const std::string at = file("write" + std::to_string(++number));
            ASSERT_TRUE(c.make(at));
            UserFileCheck check;
            bool written = false;
            if (replace) {
                written = UserFileReplace(at.c_str(), "new\n", 4, rules, check);
                EXPECT_EQ(written, c.replaced) << UserFileWhy(check);
            } else {
                int fd = UserFileOpenWrite(at.c_str(), rules, false, check);
                // A refused open gives a negative descriptor and counts as not written. Nothing
                // reads the named pipe, so an open that waited for a reader would hang the test
                // here.
                written = fd >= 0 && write(fd, "new\n", 4) == 4;
                if (fd >= 0)
                    close(fd);
                EXPECT_EQ(written, c.openedInPlace) << UserFileWhy(check);
            }
            struct stat info;
            // lstat describes the name itself, so a link still standing there would fail the
            // regular-file check. It also shows that a refused object was not removed.
            ASSERT_EQ(lstat(at.c_str(), &info), 0);
            if (written) {
                EXPECT_TRUE(S_ISREG(info.st_mode));
                EXPECT_EQ(contents(at), "new\n");
            }
            // Checked after every run, refused or not, since a write through the link would show
            // up here.
            EXPECT_EQ(contents(victim), "victim text\n");
        }
    }
}

TEST_F(UserFileTest, AFileThatCanHoldASecretIsClosedToOthers)
{
    UserFileRules rules;
    rules.privateMode = true;
    const std::string at = file("secret");
    std::ofstream(at) << "s";
    // Opens the file to others on purpose, so that the read has a mode to narrow from 0644 to
    // 0600.
    ASSERT_EQ(chmod(at.c_str(), 0644), 0);
    std::string bytes;
    UserFileCheck check;
    ASSERT_TRUE(UserFileRead(at.c_str(), rules, bytes, check)) << UserFileWhy(check);
    EXPECT_TRUE(check.narrowed);
    EXPECT_EQ(check.modeBefore & 0777, 0644u);
    struct stat info;
    ASSERT_EQ(stat(at.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string made = file("made");
    // This name does not exist yet, so the 0600 below belongs to a newly made file, not to one
    // narrowed on reading.
    int fd = UserFileOpenWrite(made.c_str(), UserFileRules(), true, check);
    ASSERT_GE(fd, 0) << UserFileWhy(check);
    close(fd);
    ASSERT_EQ(stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
