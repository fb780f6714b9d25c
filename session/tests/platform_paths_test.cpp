// Folders and files of the platform layer: the configuration folder and its
// seeding, the code-page and keyboard files, unique configuration names, the
// SSH folder, the version, hashing, the appearance.
#include "session/platform_paths.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

#include <QApplication>
#include <QPalette>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "session/app_session.h"
#include "session/tests/platform_test_support.h"

namespace {

using platformtest::exists;
using platformtest::modeOf;
using platformtest::readFile;
using platformtest::writeFile;

class PlatformPaths : public platformtest::PlatformTest {
protected:
    // A resource folder as an installation holds it: two configurations, one
    // in a subfolder, the keyboard file, and a file that is no configuration.
    std::string makeResources()
    {
        std::string resources = folder("resources");
        writeFile(resources + "/host.tpx", "host=a\n");
        writeFile(resources + "/sites/branch.tpx", "host=b\n");
        writeFile(resources + "/zel.qnkeyboard", "+Keys\n");
        writeFile(resources + "/notes.txt", "not copied\n");
        setenv("ZEL_RESOURCE_DIR", resources.c_str(), 1);
        return resources;
    }
};

TEST_F(PlatformPaths, FirstCallCreatesThePrivateFolderAndSeedsItOnce)
{
    makeResources();
    const std::string folder = config + "/Quillon-ZEL";
    ASSERT_FALSE(exists(folder));

    EXPECT_EQ(app_get_config_directory(), folder);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(readFile(folder + "/host.tpx"), "host=a\n");
    EXPECT_EQ(readFile(folder + "/sites/branch.tpx"), "host=b\n");
    EXPECT_EQ(readFile(folder + "/zel.qnkeyboard"), "+Keys\n");
    EXPECT_FALSE(exists(folder + "/notes.txt"));
    EXPECT_EQ(app_get_macro_directory(), folder + "/macros");

    // The user removed a configuration: it stays removed.
    ASSERT_EQ(unlink((folder + "/host.tpx").c_str()), 0);
    EXPECT_EQ(app_get_config_directory(), folder);
    EXPECT_FALSE(exists(folder + "/host.tpx"));
    EXPECT_TRUE(exists(folder + "/sites/branch.tpx"));
}

// A first start whose copies the system refuses (a file-size limit of 0
// stands in for a full disk) leaves the folder unseeded; the next start
// copies the seed files, and after that a removed one stays removed.
TEST_F(PlatformPaths, AFirstStartOnAFullDiskIsSeededAtTheNextStart)
{
    const std::string resources = makeResources();
    const std::string folder = config + "/Quillon-ZEL";
    // What the start tells on standard error, where the test reads it: a
    // pipe, which the file-size limit does not stop.
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        close(told[0]);
        if (dup2(told[1], 2) < 0)
            _exit(2);
        struct rlimit none = {0, 0};
        setrlimit(RLIMIT_FSIZE, &none);
        app_get_config_directory();
        _exit(0);
    }
    close(told[1]);
    std::string standardError;
    char chunk[4096];
    for (ssize_t got; (got = read(told[0], chunk, sizeof chunk)) != 0;) {
        if (got > 0)
            standardError.append(chunk, static_cast<size_t>(got));
        else if (errno != EINTR)
            break;
    }
    close(told[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(exists(folder));
    EXPECT_NE(readFile(folder + "/host.tpx"), "host=a\n") << "the refused start copied nothing whole";
    // Each file not copied is named, with why; the keyboard file, which the
    // user edits, says where the keyboards come from meanwhile.
    for (const std::string &name : {std::string("host.tpx"), std::string("sites/branch.tpx")})
        EXPECT_NE(standardError.find("Quillon-ZEL: The configuration " + folder + "/" + name + " was not copied from " +
                                     resources + "/" + name + ": it could not be written whole (File too large)."),
                  std::string::npos)
            << standardError;
    EXPECT_NE(standardError.find("Quillon-ZEL: The keyboard file " + folder + "/zel.qnkeyboard was not copied from " +
                                 resources +
                                 "/zel.qnkeyboard: it could not be written whole (File too large).\n\nThe "
                                 "on-screen keyboards come from the program's own file meanwhile"),
              std::string::npos)
        << standardError;

    EXPECT_EQ(app_get_config_directory(), folder);
    EXPECT_EQ(readFile(folder + "/host.tpx"), "host=a\n");
    EXPECT_EQ(readFile(folder + "/sites/branch.tpx"), "host=b\n");
    EXPECT_EQ(readFile(folder + "/zel.qnkeyboard"), "+Keys\n");

    ASSERT_EQ(unlink((folder + "/host.tpx").c_str()), 0);
    EXPECT_EQ(app_get_config_directory(), folder);
    EXPECT_FALSE(exists(folder + "/host.tpx"));
}

TEST_F(PlatformPaths, SeedingNeverOverwritesTheUsersFiles)
{
    makeResources();
    std::string target = folder("target");
    writeFile(target + "/host.tpx", "host=mine\n");
    writeFile(target + "/zel.qnkeyboard", "+Mine\n");
    app_copy_default_tpx(target);
    EXPECT_EQ(readFile(target + "/host.tpx"), "host=mine\n");
    EXPECT_EQ(readFile(target + "/zel.qnkeyboard"), "+Mine\n");
    EXPECT_EQ(readFile(target + "/sites/branch.tpx"), "host=b\n");
}

TEST_F(PlatformPaths, AFileInPlaceOfTheFolderIsTracedNotSeeded)
{
    makeResources();
    writeFile(config + "/Quillon-ZEL", "a file\n");
    startTrace();
    EXPECT_EQ(app_get_config_directory(), config + "/Quillon-ZEL");
    char *ssh = app_get_ssh_path(nullptr, "id_rsa");
    std::string trace = stopTrace();
    EXPECT_EQ(ssh, nullptr);
    std::free(ssh);
    EXPECT_EQ(readFile(config + "/Quillon-ZEL"), "a file\n");
    EXPECT_NE(trace.find("app_get_config_directory: cannot create " + config + "/Quillon-ZEL"), std::string::npos)
        << trace;
    EXPECT_NE(trace.find("app_get_ssh_path: Error ["), std::string::npos) << trace;
}

TEST_F(PlatformPaths, ConfigurationFolderFollowsXdgConfigHome)
{
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(app_get_config_directory(), home + "/.config/Quillon-ZEL");
    EXPECT_EQ(modeOf(home + "/.config/Quillon-ZEL"), 0700);
}

// Which code-page file is found for the files present and the variables set.
struct CodePageCase {
    const char *name;
    std::vector<const char *> files;  // below the test's folder
    const char *resources;            // ZEL_RESOURCE_DIR below the folder, or null
    const char *rdroot;               // RDROOT below the folder, or null
    int ibm;
    const char *expected;  // below the folder; "" for none
};

// The case's name stands for it in test listings, which would otherwise show
// its raw bytes, pointers included, and so differ from one run to the next.
void PrintTo(const CodePageCase &c, std::ostream *out)
{
    *out << c.name;
}

const CodePageCase kCodePageCases[] = {
    {"OwnResourcesWithDat", {"res/ibmcodepage.dat"}, "res", nullptr, 1, "res/ibmcodepage.dat"},
    {"RdrootWithoutExtension", {"tree/src/lib/tcs/ibmcodepage"}, nullptr, "tree", 1, "tree/src/lib/tcs/ibmcodepage"},
    {"RdrootWithDat", {"tree/src/lib/tcs/codepage.dat"}, nullptr, "tree", 0, "tree/src/lib/tcs/codepage.dat"},
    {"RdrootPrefersThePlainName",
     {"tree/src/lib/tcs/codepage", "tree/src/lib/tcs/codepage.dat"},
     nullptr,
     "tree",
     0,
     "tree/src/lib/tcs/codepage"},
    {"ResourcesBeforeRdroot", {"res/codepage.dat", "tree/src/lib/tcs/codepage"}, "res", "tree", 0, "res/codepage.dat"},
    {"OldDataFolderIsNotSearched", {"tree/data/codepage.dat", "tree/codepage.dat"}, nullptr, "tree", 0, ""},
    {"TheIbmFlagChoosesTheFile", {"res/codepage.dat"}, "res", nullptr, 1, ""},
    {"NothingAnywhere", {}, nullptr, nullptr, 0, ""},
    {"AFolderIsNoFile", {"res/codepage.dat/inner"}, "res", nullptr, 0, ""},
};

class CodePagePath : public platformtest::PlatformTest, public ::testing::WithParamInterface<CodePageCase> {};

TEST_P(CodePagePath, FindsTheFirstExistingFile)
{
    const CodePageCase &c = GetParam();
    const std::string base = folder("cases");
    for (const char *file : c.files)
        writeFile(base + "/" + file, "[codepage]\n");
    if (c.resources)
        setenv("ZEL_RESOURCE_DIR", (base + "/" + c.resources).c_str(), 1);
    if (c.rdroot)
        setenv("RDROOT", (base + "/" + c.rdroot).c_str(), 1);
    const std::string expected = *c.expected ? base + "/" + c.expected : std::string();
    EXPECT_EQ(std::string(app_codepage_path(c.ibm)), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CodePagePath, ::testing::ValuesIn(kCodePageCases),
                         [](const ::testing::TestParamInfo<CodePageCase> &info) { return info.param.name; });

TEST_F(PlatformPaths, CodePageRelativeToTheCurrentFolder)
{
    // A program started from a folder beside "tcs" finds the tables there.
    const std::string base = folder("run");
    writeFile(base + "/tcs/ibmcodepage", "[codepage]\n");
    folder("run/bin");
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir((base + "/bin").c_str()), 0);
    std::string found = app_codepage_path(1);
    std::string none = app_codepage_path(0);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(found, "../tcs/ibmcodepage");
    EXPECT_EQ(none, "");
}

TEST_F(PlatformPaths, KeyboardFileOfTheUserBeforeTheResource)
{
    // The first call makes the configuration folder and seeds it with the
    // source tree's keyboards (its last resource folder), the only ones.
    const std::string shipped = std::string(ZEL_SOURCE_DIR) + "/src/lib/pgl/zel.qnkeyboard";
    const std::string seeded = config + "/Quillon-ZEL/zel.qnkeyboard";
    EXPECT_EQ(app_keyboard_path(), seeded);
    EXPECT_EQ(readFile(seeded), readFile(shipped));
    ASSERT_EQ(unlink(seeded.c_str()), 0);
    EXPECT_EQ(app_keyboard_path(), shipped);
    std::string resources = folder("resources");
    writeFile(resources + "/zel.qnkeyboard", "+Shipped\n");
    setenv("ZEL_RESOURCE_DIR", resources.c_str(), 1);
    // The configuration folder exists already, so nothing seeds it.
    EXPECT_EQ(app_keyboard_path(), resources + "/zel.qnkeyboard");
    writeFile(config + "/Quillon-ZEL/zel.qnkeyboard", "+Mine\n");
    EXPECT_EQ(app_keyboard_path(), config + "/Quillon-ZEL/zel.qnkeyboard");
    EXPECT_EQ(app_user_keyboard_path(), "");
}

TEST_F(PlatformPaths, ResourcePathIsTheFirstExistingFolder)
{
    setenv("ZEL_RESOURCE_DIR", (folder("x") + "/missing").c_str(), 1);
    std::string found = app_resource_path();
    EXPECT_NE(found, folder("x") + "/missing");
    std::string resources = folder("resources");
    setenv("ZEL_RESOURCE_DIR", resources.c_str(), 1);
    EXPECT_EQ(app_resource_path(), resources);
}

TEST_F(PlatformPaths, UniqueConfigPathsDifferAndNameNoExistingFile)
{
    std::string first = app_create_unique_config_path();
    writeFile(first, "taken\n");
    std::string second = app_create_unique_config_path();
    const std::string folder = config + "/Quillon-ZEL/";
    for (const std::string &path : {first, second}) {
        ASSERT_EQ(path.compare(0, folder.size(), folder), 0) << path;
        std::string name = path.substr(folder.size());
        EXPECT_EQ(name.size(), 36u) << name;
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 32u) << name;
        EXPECT_EQ(name.substr(32), ".tpx");
    }
    EXPECT_NE(first, second);
    EXPECT_FALSE(exists(second));
}

TEST_F(PlatformPaths, VersionAndBannerEndInCrLf)
{
    EXPECT_EQ(app_get_version_number(), std::string(PROJECT_VERSION) + "\r\n");
    EXPECT_EQ(app_get_banner_line(), std::string("Quillon for Linux v") + PROJECT_VERSION + "\r\n");
}

TEST(PlatformHash, Md5OfTheBytes)
{
    struct Case {
        std::string text;
        const char *hex;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
        {"\xc3\xa9", "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(hashString(c.text), c.hex);
        std::string raw = hashData(c.text);
        ASSERT_EQ(raw.size(), 16u);
        char hex[33];
        for (int i = 0; i < 16; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", static_cast<unsigned char>(raw[static_cast<size_t>(i)]));
        EXPECT_STREQ(hex, c.hex);
    }
}

TEST_F(PlatformPaths, SshFolderCases)
{
    const std::string own = config + "/Quillon-ZEL/.ssh";
    struct Case {
        const char *file;
        const char *expected;  // after the folder; null for no path
    };
    const Case cases[] = {
        {nullptr, ""},
        {"", ""},
        {"/somewhere/else/id_rsa", "/id_rsa"},
        {"id_dsa.pub", "/id_dsa.pub"},
        {"keys/work/", "/work"},
        {"..", nullptr},
        {"a/.", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(null)");
        char *path = app_get_ssh_path(nullptr, c.file);
        if (!c.expected) {
            EXPECT_EQ(path, nullptr);
        } else {
            ASSERT_NE(path, nullptr);
            EXPECT_EQ(std::string(path), own + c.expected);
        }
        std::free(path);
    }
    EXPECT_EQ(modeOf(own), 0700);

    // A folder the user chose, held open by the session.
    app_s session;
    std::string chosen = folder("chosen");
    session.ssh_folder_bookmark = strdup(chosen.c_str());
    char *path = app_get_ssh_path(&session, "/x/id_rsa");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), chosen + "/id_rsa");
    std::free(path);
    std::free(session.ssh_folder_bookmark);
    session.ssh_folder_bookmark = nullptr;
}

TEST_F(PlatformPaths, SshFolderThatIsAFileIsRefused)
{
    writeFile(config + "/Quillon-ZEL/.ssh", "not a folder\n");
    startTrace();
    char *path = app_get_ssh_path(nullptr, "id_rsa");
    std::string trace = stopTrace();
    EXPECT_EQ(path, nullptr);
    std::free(path);
    EXPECT_NE(trace.find("app_get_ssh_path: Error [.ssh found but is not a directory]\n"), std::string::npos) << trace;
}

TEST_F(PlatformPaths, BuildResourcesForAProgramInTheBuildTree)
{
    // This test program lies under the build folder.
    app_use_build_resources();
    const char *set = std::getenv("ZEL_RESOURCE_DIR");
    ASSERT_NE(set, nullptr);
    EXPECT_STREQ(set, ZEL_TCS_DATA_DIR);
    EXPECT_EQ(std::string(app_codepage_path(1)), std::string(ZEL_TCS_DATA_DIR) + "/ibmcodepage.dat");

    // A folder the user set is kept.
    std::string mine = folder("mine");
    setenv("ZEL_RESOURCE_DIR", mine.c_str(), 1);
    app_use_build_resources();
    EXPECT_EQ(std::string(std::getenv("ZEL_RESOURCE_DIR")), mine);
}

TEST(PlatformAppearance, DarkFollowsThePaletteWindowColour)
{
    int argc = 1;
    char name[] = "platform-test";
    char *argv[] = {name, nullptr};
    QApplication *own = nullptr;
    if (!QApplication::instance())
        own = new QApplication(argc, argv);
    const QPalette saved = QApplication::palette();
    struct Case {
        QColor window;
        bool dark;
    };
    const Case cases[] = {
        {QColor(0x20, 0x20, 0x20), true},  {QColor(0xEF, 0xEF, 0xEF), false},
        {QColor(0x7F, 0x7F, 0x7F), true},   // lightness 127
        {QColor(0x80, 0x80, 0x80), false},  // lightness 128
        {QColor(0x00, 0x00, 0x80), true},   // dark blue
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window.name().toStdString());
        QPalette palette = saved;
        palette.setColor(QPalette::Window, c.window);
        QApplication::setPalette(palette);
        EXPECT_EQ(app_appearance_style_is_dark(), c.dark);
    }
    QApplication::setPalette(saved);
    delete own;
}

}  // namespace
