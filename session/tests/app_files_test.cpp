// The settings files: the default configuration, import, save and unique
// names.
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <memory>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "session/app_core.h"
#include "session/app_process.h"
#include "session/qt_settings_file.h"
#include "session/secret_store.h"
#include "session/tests/session_test_support.h"
#include "session/settings_vocabulary.h"
#include "support/dict_store.h"
#include "support/tav_dict.h"
#include "support/tests/filling_folder.h"
#include "support/tests/reserved_port.h"

namespace {

using sessiontest::readFile;
using sessiontest::SessionTest;
using sessiontest::TraceCapture;
using sessiontest::writeFile;

class AppFilesTest : public sessiontest::AsTester<> {};

std::vector<std::string> keysInOrder(const std::string &text)
{
    std::vector<std::string> keys;
    std::istringstream in(text);
    std::string line;
    bool header = false;
    while (std::getline(in, line)) {
        if (!header) {
            header = !line.empty() && line[0] == '[';
            continue;
        }
        keys.push_back(line.substr(0, line.find('=')));
    }
    return keys;
}

const std::vector<std::string> kDefaultKeys = {
    "node",    "commtype", "sshport",         "port",           "user",          "teltermtype", "cursor",
    "hka",     "useAuth",  "usePub",          "bsdel",          "TE3270EnExAtt", "default",     "lines",
    "col",     "emulate",  "colorfg0",        "colorbg0",       "colorfg4",      "MBMode",      "CursorColor",
    "cptrxin", "cptrxout", "ConfigTitle",     "wruchar",        "wru",           "charset",     "cpdecmn",
    "cpdecsg", "cpdecvt",  "PasteLineEnding", "CopyLineEnding", "sshConfigDir"};

TEST_F(AppFilesTest, AnEmptyFolderGetsDefaultTpxWithTheDefaultKeysInOrder)
{
    TavDict *dict = app_load_default_config();
    std::string path = configDir() + "/default.tpx";
    EXPECT_EQ(dict->stringValueForKey("Filename"), path);
    std::string text = readFile(path);
    EXPECT_EQ(keysInOrder(text), kDefaultKeys) << text;
    EXPECT_NE(text.find("\nemulate=24\n"), std::string::npos);
    EXPECT_NE(text.find("\nuser=tester\n"), std::string::npos);
    EXPECT_NE(text.find("\nsshConfigDir=/home/tester/.ssh\n"), std::string::npos);
    EXPECT_NE(text.find("\nPasteLineEnding=\\r\n"), std::string::npos);
    delete dict;

    // The next start finds it and leaves it as it is.
    TavDict *again = app_load_default_config();
    EXPECT_EQ(again->intValueForKey("default"), 1);
    EXPECT_EQ(readFile(path), text);
    EXPECT_EQ(tpxFiles(), std::vector<std::string>{"default.tpx"});
    delete again;
}

TEST_F(AppFilesTest, WithoutUserOrHomeTheDefaultsStillHold)
{
    qunsetenv("USER");
    qunsetenv("HOME");
    TavDict *dict = app_create_default_dictionary();
    std::map<std::string, std::string> map = dict->getMap();
    EXPECT_EQ(map.count("user"), 0u);
    EXPECT_EQ(map["sshConfigDir"], "");
    EXPECT_EQ(map["emulate"], "24");
    delete dict;
}

TEST_F(AppFilesTest, AUsersUnmarkedDefaultTpxStaysAsItIs)
{
    makeConfigDir();
    std::string mine = "[Session]\nnode=mine.example\nemulate=1\n";
    writeFile(configDir() + "/default.tpx", mine);
    TavDict *dict = app_load_default_config();
    EXPECT_EQ(readFile(configDir() + "/default.tpx"), mine);
    std::string fresh = dict->stringValueForKey("Filename");
    EXPECT_NE(fresh, configDir() + "/default.tpx");
    EXPECT_EQ(QFileInfo(QString::fromStdString(fresh)).absolutePath().toStdString(), configDir());
    EXPECT_EQ(keysInOrder(readFile(fresh)), kDefaultKeys);
    EXPECT_EQ(tpxFiles().size(), 2u);
    delete dict;
}

TEST_F(AppFilesTest, TheFirstMarkedFileByNameIsTheDefault)
{
    makeConfigDir();
    writeFile(configDir() + "/a.tpx", "[S]\nnode=a\ndefault=0\n");
    writeFile(configDir() + "/b.TPX", "[S]\nnode=b\ndefault=1\n");
    writeFile(configDir() + "/c.tpx", "[S]\nnode=c\ndefault=1\n");
    writeFile(configDir() + "/d.txt", "[S]\nnode=d\ndefault=1\n");
    for (int run = 0; run < 2; ++run) {
        TavDict *dict = app_load_default_config();
        EXPECT_EQ(dict->stringValueForKey("node"), "b");
        delete dict;
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(configDir() + "/default.tpx")));
}

TEST_F(AppFilesTest, UniqueNamesDifferWithinOneSecond)
{
    std::string first = app_create_unique_filename(nullptr);
    std::string second = app_create_unique_filename(nullptr);
    std::string third = app_create_unique_filename("text");
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    for (const std::string &name : {first, second, third}) {
        ASSERT_EQ(name.size(), 32u);
        for (char c : name)
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f')) << name;
    }
}

TEST_F(AppFilesTest, FileNameFromPath)
{
    struct Case {
        const char *path, *name;
    } cases[] = {{"/a/b/c.tpx", "c.tpx"}, {"c.tpx", "c.tpx"}, {"/a/b/", ""}, {"", ""}, {"/x", "x"}};
    for (const Case &c : cases)
        EXPECT_EQ(app_get_filename_from_path(c.path), c.name) << c.path;
}

TEST_F(AppFilesTest, SaveWritesToFilenameUnlessNosave)
{
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    struct Case {
        const char *nosave;
        bool written;
    } cases[] = {{"1", false}, {"0", true}, {nullptr, true}};
    int n = 0;
    for (const Case &c : cases) {
        std::string path = configDir() + "/saved" + std::to_string(n++) + ".tpx";
        app->dict->setStringForKey("filename", path.c_str());
        app->dict->setStringForKey("nosave", c.nosave);
        app->dict->setStringForKey("node", "saved.example");
        app_do_save(app);
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(path)), c.written) << (c.nosave ? c.nosave : "missing");
        if (c.written) {
            EXPECT_NE(readFile(path).find("\nnode=saved.example\n"), std::string::npos);
        }
    }
}

TEST_F(AppFilesTest, ImportWritesACopyUnderAUniqueName)
{
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    QTemporaryDir elsewhere;
    std::string source = elsewhere.path().toStdString() + "/host.tpx";
    std::string original = "[Session]\nnode=imported.example\ncolorfg0=5\ncolorfg4=0\n";
    writeFile(source, original);

    sessiontest::EditorCanceller cancel;
    app_import_tpx(app, source.c_str());

    EXPECT_EQ(readFile(source), original);
    std::string saved = app->dict->stringValueForKey("Filename");
    EXPECT_EQ(QFileInfo(QString::fromStdString(saved)).absolutePath().toStdString(), configDir());
    EXPECT_NE(saved, configDir() + "/default.tpx");
    TavDict copy(saved.c_str());
    ASSERT_TRUE(copy.isValid());
    EXPECT_EQ(copy.stringValueForKey("node"), "imported.example");
    EXPECT_EQ(copy.stringValueForKey("ConfigTitle"), "host.tpx");
    EXPECT_EQ(copy.intValueForKey("CursorColor"), 5);
    EXPECT_EQ(copy.intValueForKey("colorfg4"), 13);
    EXPECT_EQ(copy.stringValueForKey("Filename"), saved);
    // The default configuration exists too.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(configDir() + "/default.tpx")));
}

// Records every message box shown while it lives (title and text) and closes
// it as a user who read it would.
class MessageBoxRecorder {
public:
    std::vector<std::pair<std::string, std::string>> boxes;

private:
    sessiontest::Answerer<QMessageBox> m_answerer{[this](QMessageBox *box) {
        boxes.push_back({box->windowTitle().toStdString(), box->text().toStdString()});
        box->accept();
    }};
};

// Runs the event loop until what was queued before this call has run and no
// dialog is open.
void settleEvents()
{
    bool reached = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(sessiontest::waitFor([&] { return reached && !QApplication::activeModalWidget(); }));
}

// A first start that cannot write its default keeps the defaults in memory,
// traces the failure and says so in one box, naming the file and why.
TEST_F(AppFilesTest, AFailedWriteIsTracedAndTheDefaultsStayInMemory)
{
    // A session first: it starts the application the box needs.
    ASSERT_NE(session(), nullptr);
    settleEvents();
    QFile::remove(QString::fromStdString(configDir() + "/default.tpx"));
    // A folder where the file should go: no write can replace it.
    QDir().mkpath(QString::fromStdString(configDir() + "/default.tpx"));
    TraceCapture trace;
    MessageBoxRecorder recorder;
    TavDict *dict = app_load_default_config();
    EXPECT_EQ(dict->intValueForKey("emulate"), 24);
    EXPECT_EQ(dict->intValueForKey("default"), 1);
    EXPECT_NE(trace.text().find("app_load_default_config: cannot write " + configDir() + "/default.tpx"),
              std::string::npos)
        << trace.text();
    delete dict;
    settleEvents();
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].first, "Configuration not saved");
    EXPECT_EQ(recorder.boxes[0].second.rfind("The default configuration could not be saved to " + configDir() +
                                                 "/default.tpx: Is a directory.",
                                             0),
              0u)
        << recorder.boxes[0].second;
}

// A file Import cannot read leaves the session's settings and writes no
// copy; one box names the file and why, also for a named pipe, which is
// never opened (it would hold the import until a program writes to it).
TEST_F(AppFilesTest, ImportOfAFileThatCannotBeReadKeepsTheSessionsSettings)
{
    makeConfigDir();
    const std::string pipe = configDir() + "/../pipe.tpx", large = configDir() + "/../large.tpx";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    writeFile(large, "[Session]\n" + std::string(17 * 1024 * 1024, ';') + "\n");
    const struct {
        std::string path;
        const char *reason;
    } cases[] = {
        {configDir() + "/missing.tpx", "no such file"},
        {pipe, "it is not a regular file (a device, pipe or socket)"},
        {large, "more than a session file may be"},
    };
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        TavDict *before = app->dict;
        std::vector<std::string> files = tpxFiles();
        TraceCapture trace;
        MessageBoxRecorder recorder;
        app_import_tpx(app, c.path.c_str());
        settleEvents();
        EXPECT_EQ(app->dict, before);
        EXPECT_EQ(tpxFiles(), files);
        EXPECT_NE(trace.text().find("app_import_tpx: cannot read " + c.path), std::string::npos) << trace.text();
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].first, "Settings not imported");
        EXPECT_NE(recorder.boxes[0].second.find("The file " + c.path + " was not imported: "), std::string::npos)
            << recorder.boxes[0].second;
        EXPECT_NE(recorder.boxes[0].second.find(c.reason), std::string::npos) << recorder.boxes[0].second;
    }
}

struct UnreadableDefaultCase {
    const char *name;
    // Puts something at path the reader refuses; false to skip the case.
    bool (*make)(const std::string &path);
    const char *reason;
};

const UnreadableDefaultCase kUnreadableDefaults[] = {
    {"a pipe", [](const std::string &path) { return mkfifo(path.c_str(), 0600) == 0; },
     "it is not a regular file (a device, pipe or socket)"},
    {"a file beyond the size bound",
     [](const std::string &path) {
         // Sparse: no disk is spent on the bytes the reader refuses to read.
         QFile file(QString::fromStdString(path));
         return file.open(QIODevice::WriteOnly) && file.resize(qint64(DICT_MAX_FILE_SIZE) + 1);
     },
     "more than a session file may be"},
    {"a file without read permission",
     [](const std::string &path) {
         // Root reads whatever the permissions say.
         if (geteuid() == 0)
             return false;
         writeFile(path, "[S]\nnode=mine\ndefault=1\n");
         return chmod(path.c_str(), 0) == 0;
     },
     "Permission denied"},
};

void PrintTo(const UnreadableDefaultCase &c, std::ostream *out)
{
    *out << c.name;
}

class UnreadableDefaultTest : public AppFilesTest, public ::testing::WithParamInterface<UnreadableDefaultCase> {};

TEST_P(UnreadableDefaultTest, IsSkippedAndToldOnceInABoxWithItsReason)
{
    const UnreadableDefaultCase &c = GetParam();
    makeConfigDir();
    std::string path = configDir() + "/default.tpx";
    if (!c.make(path))
        GTEST_SKIP() << "cannot make " << c.name << " here";
    TraceCapture trace;
    // The first session of a start, then a new tab: both look for the default.
    app_s *first = app_create(nullptr, nullptr, 0, 0);
    ASSERT_NE(first, nullptr);
    // After the first session: it starts the application the box needs.
    MessageBoxRecorder recorder;
    settleEvents();
    app_s *second = app_create(nullptr, nullptr, 0, 0);
    ASSERT_NE(second, nullptr);
    settleEvents();

    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].first, "Default configuration not read");
    const std::string &text = recorder.boxes[0].second;
    EXPECT_NE(text.find("The configuration file " + path + " cannot be read ("), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    // The fresh defaults went beside the user's file, not over it.
    std::string fresh = settings_string(first->dict, "Filename");
    EXPECT_NE(fresh, path);
    EXPECT_NE(text.find("fresh default settings, saved as " + fresh), std::string::npos) << text;
    EXPECT_NE(text.find("permissions"), std::string::npos) << text;
    EXPECT_EQ(first->dict->intValueForKey("default"), 1);
    EXPECT_NE(trace.text().find("app_load_default_config: " + path + " skipped: "), std::string::npos) << trace.text();
    QFileInfo left(QString::fromStdString(path));
    EXPECT_TRUE(left.exists() && !left.isDir());
}

// A settings file written by hand without a section line holds no setting
// the reader takes: it is named once in a box with the reason and the fix,
// and left as it is. Imported, it leaves the session's settings.
TEST_F(AppFilesTest, AFileWithoutASectionLineIsToldOnceInABox)
{
    makeConfigDir();
    std::string path = configDir() + "/default.tpx";
    // Read by mistake, the file would connect: to a port that refuses.
    testsupport::ReservedPort refusing;
    const std::string mine =
        "default=1\nconfigured=1\nnode=127.0.0.1\nport=" + refusing.text() + "\ncommtype=1\nemulate=12\n";
    writeFile(path, mine);
    TraceCapture trace;
    app_s *first = app_create(nullptr, nullptr, 0, 0);
    ASSERT_NE(first, nullptr);
    MessageBoxRecorder recorder;
    settleEvents();
    app_s *second = app_create(nullptr, nullptr, 0, 0);
    ASSERT_NE(second, nullptr);
    settleEvents();

    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].first, "Default configuration not read");
    const std::string &text = recorder.boxes[0].second;
    EXPECT_NE(text.find("The configuration file " + path + " cannot be read (it has no section line"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("add the line [Session] at its top"), std::string::npos) << text;
    EXPECT_EQ(readFile(path), mine);
    EXPECT_NE(settings_string(first->dict, "Filename"), path);

    // Imported, the same file changes nothing and says why.
    TavDict *before = second->dict;
    std::vector<std::string> files = tpxFiles();
    sessiontest::EditorCanceller cancel;
    app_import_tpx(second, path.c_str());
    settleEvents();
    EXPECT_EQ(second->dict, before);
    EXPECT_EQ(tpxFiles(), files);
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[1].first, "Settings not imported");
    EXPECT_NE(recorder.boxes[1].second.find("The file " + path + " was not imported: it has no section line"),
              std::string::npos)
        << recorder.boxes[1].second;
}

// A "default.tpx" that is a link leading nowhere (its target on a disk not
// mounted, say) gets no defaults written through it, which would create its
// target outside the folder, nor in its place: the link stays, the fresh
// defaults go beside it, and a box says what stands there.
TEST_F(AppFilesTest, ADanglingDefaultTpxIsLeftAndNothingIsWrittenThroughIt)
{
    makeConfigDir();
    const std::string path = configDir() + "/default.tpx";
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const std::string target = outside.path().toStdString() + "/mounted/default.tpx";
    ASSERT_TRUE(QDir().mkpath(outside.path() + "/mounted"));
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    app_s *first = app_create(nullptr, nullptr, 0, 0);
    ASSERT_NE(first, nullptr);
    MessageBoxRecorder recorder;
    settleEvents();
    app_s *second = app_create(nullptr, nullptr, 0, 0);
    ASSERT_NE(second, nullptr);
    settleEvents();

    struct stat info;
    EXPECT_NE(lstat(target.c_str(), &info), 0) << "the defaults were written through the link";
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(QFileInfo(QString::fromStdString(path)).symLinkTarget().toStdString(), target);
    const std::string fresh = settings_string(first->dict, "Filename");
    EXPECT_NE(fresh, path);
    ASSERT_EQ(lstat(fresh.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].first, "Default configuration not read");
    const std::string &text = recorder.boxes[0].second;
    EXPECT_NE(text.find("The configuration file " + path + " cannot be read (it is a link to " + target +
                        ", which does not exist)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("fresh default settings, saved as " + fresh), std::string::npos) << text;
    delete first->frame;
    delete second->frame;
}

struct SkippedFilesCase {
    const char *name;
    // Files beside a good default.tpx the reader refuses: a pipe, or a file
    // beyond the size bound.
    std::vector<std::pair<const char *, bool>> files;  // name, pipe
    const char *title;
    const char *advice;
};

const SkippedFilesCase kSkippedFiles[] = {
    {"one after the default", {{"z-big.tpx", false}}, "Configuration file not read", "If z-big.tpx holds"},
    {"two after the default",
     {{"z-big.tpx", false}, {"z-pipe.tpx", true}},
     "Configuration files not read",
     "If z-big.tpx or z-pipe.tpx holds"},
    // Sorted before the one taken, a skipped file may have been the default.
    {"one before the default", {{"a-pipe.tpx", true}}, "Default configuration not read", "If a-pipe.tpx holds"},
};

void PrintTo(const SkippedFilesCase &c, std::ostream *out)
{
    *out << c.name;
}

class SkippedFilesTest : public AppFilesTest, public ::testing::WithParamInterface<SkippedFilesCase> {};

// The box of a start that read its default and skipped other files is titled
// for those, and its advice names them: after "The session starts with the
// configuration .../default.tpx", "that file" read as the default.
TEST_P(SkippedFilesTest, TheBoxSpeaksOfTheSkippedFilesNotOfTheDefaultThatWasRead)
{
    const SkippedFilesCase &c = GetParam();
    makeConfigDir();
    const std::string good = configDir() + "/default.tpx";
    writeFile(good, "[Session]\ndefault=1\nConfigTitle=Good\ncommtype=1\nemulate=12\n");
    for (const auto &file : c.files) {
        const std::string path = configDir() + "/" + file.first;
        if (file.second) {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        } else {
            writeFile(path, "[Session]\nConfigTitle=Big\n");
            ASSERT_EQ(truncate(path.c_str(), 17 * 1024 * 1024), 0);
        }
    }
    app_s *first = app_create(nullptr, nullptr, 0, 0);
    ASSERT_NE(first, nullptr);
    MessageBoxRecorder recorder;
    settleEvents();

    EXPECT_EQ(settings_string(first->dict, "Filename"), good);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].first, c.title);
    const std::string &text = recorder.boxes[0].second;
    for (const auto &file : c.files)
        EXPECT_NE(text.find("The configuration file " + configDir() + "/" + file.first + " cannot be read ("),
                  std::string::npos)
            << text;
    const std::string used = "The session starts with the configuration " + good + ".";
    const size_t at = text.find(used);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string advice = text.substr(at + used.size());
    EXPECT_NE(advice.find(c.advice), std::string::npos) << text;
    EXPECT_EQ(advice.find("that file"), std::string::npos) << text;
    EXPECT_EQ(advice.find("default.tpx"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Start, SkippedFilesTest, ::testing::ValuesIn(kSkippedFiles));

struct UnsavedSettingsCase {
    const char *name;
    // Puts something at the lock file's path that stops a save; holds the
    // lock in held when that is how.
    void (*make)(const std::string &lock, const std::string &folder, int &held);
    const char *why;
};

const UnsavedSettingsCase kUnsavedSettings[] = {
    {"a folder", [](const std::string &lock, const std::string &, int &) { QDir().mkpath(lock.c_str()); },
     "cannot be used: Is a directory"},
    {"a link",
     [](const std::string &lock, const std::string &folder, int &) {
         writeFile(folder + "/target", "");
         ASSERT_EQ(symlink((folder + "/target").c_str(), lock.c_str()), 0);
     },
     "is a link"},
    {"held past the wait",
     [](const std::string &lock, const std::string &, int &held) {
         held = open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
         ASSERT_GE(held, 0);
         ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
     },
     "is held by another program"},
};

void PrintTo(const UnsavedSettingsCase &c, std::ostream *out)
{
    *out << c.name;
}

class UnsavedSettingsTest : public AppFilesTest, public ::testing::WithParamInterface<UnsavedSettingsCase> {};

// A change of the program's own settings that the lock file stops is told
// once, naming the file and the reason: the Debug ticks, the window's place
// and the SSH folder would otherwise be lost at the next start unseen.
TEST_P(UnsavedSettingsTest, AFailedSaveIsToldInOneBox)
{
    const UnsavedSettingsCase &c = GetParam();
    app_process_state().reported_unsaved_settings = false;
    // A session first: it starts the application the box needs.
    ASSERT_NE(session(), nullptr);
    makeConfigDir();
    const std::string lock = configDir() + "/settings.lock";
    int held = -1;
    c.make(lock, m_home.path().toStdString(), held);
    MessageBoxRecorder recorder;
    EXPECT_FALSE(app_set_setting(QStringLiteral("debug/mask"), 1));
    settleEvents();
    EXPECT_FALSE(app_remove_setting(QStringLiteral("debug/route")));
    settleEvents();
    if (held >= 0)
        close(held);

    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].first, "Settings not saved");
    const std::string &text = recorder.boxes[0].second;
    EXPECT_NE(text.find("could not be saved to " + configDir() + "/Quillon-ZEL.conf: the lock file " + lock + " " +
                        c.why + "."),
              std::string::npos)
        << text;
    // Once the lock is free again, the change is saved and nothing is said.
    if (held >= 0) {
        EXPECT_TRUE(app_set_setting(QStringLiteral("debug/mask"), 1));
        settleEvents();
        EXPECT_EQ(recorder.boxes.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Lock, UnsavedSettingsTest, ::testing::ValuesIn(kUnsavedSettings));

// What stops a first start from writing its default configuration, even for
// root (a folder the user cannot write is the non-root case, proved with the
// program itself): the start says so once, in one box and on standard error,
// naming the folder or the file and why; the settings editor is told why too.
struct UnsavedDefaultCase {
    const char *name;
    // Makes the start fail; given the configuration folder's path.
    void (*make)(const std::string &folder);
    // The reason the box gives, "%s" standing for the configuration folder.
    const char *told;
};

const UnsavedDefaultCase kUnsavedDefaults[] = {
    {"settings.lock a folder",
     [](const std::string &folder) { QDir().mkpath(QString::fromStdString(folder + "/settings.lock")); },
     "The default configuration could not be saved to %s/default.tpx: the lock file %s/settings.lock cannot be "
     "used: Is a directory"},
    {"a file in place of the folder", [](const std::string &folder) { writeFile(folder, "not a folder\n"); },
     "The configuration folder %s cannot be made: something that is not a folder stands at its name"},
};

void PrintTo(const UnsavedDefaultCase &c, std::ostream *out)
{
    *out << c.name;
}

class UnsavedDefaultTest : public AppFilesTest, public ::testing::WithParamInterface<UnsavedDefaultCase> {};

TEST_P(UnsavedDefaultTest, AStartThatCannotSaveItsDefaultSaysWhyOnce)
{
    const UnsavedDefaultCase &c = GetParam();
    // A session first: it starts the application the box needs.
    ASSERT_NE(session(), nullptr);
    settleEvents();
    const std::string folder = configDir();
    QDir(QString::fromStdString(folder)).removeRecursively();
    c.make(folder);
    // Each round stands for a new start of the program.
    app_process_state().reported_start_not_saved.clear();
    std::string told = c.told;
    for (size_t at; (at = told.find("%s")) != std::string::npos;)
        told.replace(at, 2, folder);

    MessageBoxRecorder recorder;
    testing::internal::CaptureStderr();
    // The start, a second tab and the editor's lookup each look for the
    // default.
    for (int lookup = 0; lookup < 3; ++lookup) {
        std::unique_ptr<TavDict> dict(app_load_default_config());
        ASSERT_NE(dict, nullptr);
        EXPECT_EQ(settings_string(dict.get(), "Filename"), folder + "/default.tpx");
    }
    const std::string standardError = testing::internal::GetCapturedStderr();
    settleEvents();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder + "/default.tpx")));
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].first, "Configuration not saved");
    const std::string &text = recorder.boxes[0].second;
    EXPECT_EQ(text.rfind(told + ".\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("the settings editor (File > Preferences) can neither add nor change a configuration"),
              std::string::npos)
        << text;
    EXPECT_NE(standardError.find("Quillon-ZEL: " + told + "."), std::string::npos) << standardError;
    EXPECT_EQ(standardError.find("Quillon-ZEL: ", standardError.find("Quillon-ZEL: ") + 1), std::string::npos)
        << "told once: " << standardError;
    EXPECT_EQ(app_default_config_not_saved(), told);
}

INSTANTIATE_TEST_SUITE_P(FirstStart, UnsavedDefaultTest, ::testing::ValuesIn(kUnsavedDefaults));

// The secret store of these cases is a folder of their own.
class AppFilesSecretsTest : public AppFilesTest {
protected:
    void SetUp() override
    {
        AppFilesTest::SetUp();
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
    }
    void TearDown() override
    {
        AppFilesTest::TearDown();
        qputenv("XDG_DATA_HOME", m_savedDataHome);
    }
    size_t storedSecrets() const
    {
        std::string text = readFile(app_secret_store_path());
        size_t count = 0;
        for (size_t at = text.find("Quillon "); at != std::string::npos; at = text.find("Quillon ", at + 1))
            ++count;
        return count;
    }
    static std::string secret(const std::string &handle) { return sessiontest::storedSecret(handle); }

    QTemporaryDir m_data;
    QTemporaryDir m_elsewhere;
    QByteArray m_savedDataHome;
};

// A settings file is written back where it was read, whatever its own
// "Filename" says: a copy of the default, or a file naming an unrelated one,
// never overwrites that other file, and the broker password written into the
// copy is moved into the store once, not at every start.
TEST_F(AppFilesSecretsTest, AFileIsWrittenBackWhereItWasReadNeverWhereItsFilenameSays)
{
    struct Case {
        const char *name;
        std::string named;  // the "Filename" the copy holds
    };
    const Case cases[] = {
        {"a copy of default.tpx", configDir() + "/default.tpx"},
        {"a file naming an unrelated file", m_elsewhere.path().toStdString() + "/notes.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QString::fromStdString(configDir())).removeRecursively();
        QFile::remove(app_secret_store_path().c_str());
        makeConfigDir();
        const std::string other = "[Session]\ndefault=0\nnode=other.example\nFilename=" + c.named + "\n";
        writeFile(c.named, other);
        std::string copy = configDir() + "/a-copy.tpx";
        writeFile(copy, "[Session]\ndefault=1\nnode=copy.example\nmqttpasswd=s3cret\nFilename=" + c.named + "\n");
        std::string handle;
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(::testing::Message() << "start " << start);
            app_s *app = app_create(nullptr, nullptr, 0, 0);
            ASSERT_NE(app, nullptr);
            EXPECT_EQ(settings_string(app->dict, "Filename"), copy);
            EXPECT_EQ(readFile(c.named), other);
            std::string text = readFile(copy);
            EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
            std::string kept = app->dict->stringValueForKey("mqttpasswdHash");
            EXPECT_NE(text.find("mqttpasswdHash=" + kept), std::string::npos) << text;
            if (start == 1)
                handle = kept;
            EXPECT_EQ(kept, handle);
            EXPECT_EQ(storedSecrets(), 1u);
            app->dict->setStringForKey("node", "saved.example");
            app_do_save(app);
            EXPECT_NE(readFile(copy).find("\nnode=saved.example\n"), std::string::npos);
            EXPECT_EQ(readFile(c.named), other);
            delete app->frame;
        }
        EXPECT_EQ(secret(handle), "s3cret");

        // Imported, the file is only read: its copy in the folder is the one
        // written.
        std::string source = m_elsewhere.path().toStdString() + "/host.tpx";
        const std::string imported = "[Session]\nnode=host.example\nmqttpasswd=0ther\nFilename=" + c.named + "\n";
        writeFile(source, imported);
        app_s *app = app_create(nullptr, nullptr, 0, 0);
        sessiontest::EditorCanceller cancel;
        app_import_tpx(app, source.c_str());
        std::string saved = settings_string(app->dict, "Filename");
        EXPECT_EQ(QFileInfo(QString::fromStdString(saved)).absolutePath().toStdString(), configDir());
        EXPECT_EQ(readFile(source), imported);
        EXPECT_EQ(readFile(c.named), other);
        EXPECT_NE(readFile(saved).find("mqttpasswdHash="), std::string::npos) << readFile(saved);
        EXPECT_EQ(readFile(saved).find("0ther"), std::string::npos);
        delete app->frame;
    }
}

// A password and a pass phrase written into the file by hand go into the
// secret store at the first start and the file keeps their handles; later
// starts store nothing more. A store that cannot take them leaves the file
// as the user wrote it and says so in the trace.
TEST_F(AppFilesSecretsTest, HandWrittenSecretsMoveIntoTheStoreOnce)
{
    makeConfigDir();
    std::string path = configDir() + "/default.tpx";
    const std::string written =
        "[Session]\ndefault=1\nnode=host.example\npassword=pw-Hand-1\nsshPassphrase=phrase-Hand-2\n";
    writeFile(path, written);
    std::string passwordHandle, phraseHandle;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(::testing::Message() << "start " << start);
        app_s *app = app_create(nullptr, nullptr, 0, 0);
        ASSERT_NE(app, nullptr);
        std::string text = readFile(path);
        EXPECT_EQ(text.find("Hand-"), std::string::npos) << text;
        TavDict file(path.c_str());
        if (start == 1) {
            passwordHandle = file.stringValueForKey("passwordHash");
            phraseHandle = file.stringValueForKey("passphraseHash");
        }
        EXPECT_EQ(file.stringValueForKey("passwordHash"), passwordHandle);
        EXPECT_EQ(file.stringValueForKey("passphraseHash"), phraseHandle);
        EXPECT_EQ(app->dict->stringValueForKey("password"), "");
        EXPECT_EQ(storedSecrets(), 2u);
        delete app->frame;
    }
    EXPECT_EQ(secret(passwordHandle), "pw-Hand-1");
    EXPECT_EQ(secret(phraseHandle), "phrase-Hand-2");

    // From here the store's folder cannot be made: a file stands in its path.
    writeFile(path, written);
    std::string blocker = m_data.path().toStdString() + "/blocked";
    writeFile(blocker, "x");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(blocker + "/data"));
    TraceCapture trace;
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    ASSERT_NE(app, nullptr);
    MessageBoxRecorder recorder;
    settleEvents();
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_NE(recorder.boxes[0].second.find("written in " + path + " stay there in clear"), std::string::npos)
        << recorder.boxes[0].second;
    EXPECT_EQ(readFile(path), written);
    EXPECT_EQ(app->dict->stringValueForKey("password"), "pw-Hand-1");
    EXPECT_NE(trace.text().find("app_adopt_connection_secrets: password in " + path +
                                " could not be moved into the secret store"),
              std::string::npos)
        << trace.text();
    EXPECT_EQ(trace.text().find("Hand-"), std::string::npos) << trace.text();
}

// Bounds the size of the files this process writes, as a full disk would,
// while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tight = m_saved;
        tight.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previous);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit m_saved;
    void (*m_previous)(int);
};

// A settings file that cannot be written (its disk full) keeps the password
// written into it by hand: no start stores another copy of it, the session
// still has it for the connect, and each start says so once in a box, with
// the file and the system's reason, however many sessions read the file.
TEST_F(AppFilesSecretsTest, APasswordThatMustStayInItsFileIsNotStoredAgainAndToldOncePerStart)
{
    makeConfigDir();
    std::string path = configDir() + "/default.tpx";
    // Longer than the limit below, which the secret store's file stays within.
    const std::string written =
        "[Session]\ndefault=1\nnode=host.example\npassword=pw-Kept-3\n; " + std::string(3000, 'x') + "\n";
    writeFile(path, written);
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(::testing::Message() << "start " << start);
        // Each round stands for a new start of the program.
        app_process_state().reported_clear_secrets.clear();
        app_s *first = nullptr;
        app_s *second = nullptr;
        {
            FileSizeLimit full(1024);
            first = app_create(nullptr, nullptr, 0, 0);
            ASSERT_NE(first, nullptr);
            // A new tab reads the default again.
            second = app_create(nullptr, nullptr, 0, 0);
            ASSERT_NE(second, nullptr);
        }
        MessageBoxRecorder recorder;
        settleEvents();
        EXPECT_EQ(readFile(path), written);
        EXPECT_EQ(storedSecrets(), 0u) << readFile(app_secret_store_path());
        EXPECT_EQ(first->dict->stringValueForKey("password"), "pw-Kept-3");
        EXPECT_EQ(second->dict->stringValueForKey("password"), "pw-Kept-3");
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].first, "Password left in the settings file");
        const std::string &text = recorder.boxes[0].second;
        EXPECT_NE(text.find("The password (password=) written in " + path + " stays there in clear"), std::string::npos)
            << text;
        EXPECT_NE(text.find("the file cannot be written: File too large"), std::string::npos) << text;
        EXPECT_EQ(text.find("Kept-"), std::string::npos) << text;
        delete first->frame;
        delete second->frame;
    }
    // Once the file can be written, the next start moves the password.
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(readFile(path).find("Kept-"), std::string::npos) << readFile(path);
    EXPECT_EQ(storedSecrets(), 1u);
    EXPECT_EQ(secret(settings_string(app->dict, "passwordHash")), "pw-Kept-3");
}

// A broker password written into the default settings file follows the rule
// of a hand-written log-in password: it leaves the file only once the secret
// store holds it and the file names its handle. Where either fails (a full
// disk under the store, a link at the store's name, a settings file that
// cannot be written) the line stays as written, the session still has it for
// the broker, nothing is left in the store for it (start after start), and
// one box says so. Once room is made, the next start moves it.
TEST_F(AppFilesSecretsTest, ABrokerPasswordThatCannotMoveStaysInItsFile)
{
    makeConfigDir();
    const std::string path = configDir() + "/default.tpx";
    const std::string store = app_secret_store_path();
    const std::string storeFolder = QFileInfo(QString::fromStdString(store)).absolutePath().toStdString();
    // Longer than the file-size limit below, which the store stays within.
    const std::string written = "[Session]\ndefault=1\nnode=host.example\nmqttbroker=mqtt://127.0.0.1:1883\n"
                                "mqttuser=bob\nmqttpasswd=brokerPw1\n; " +
        std::string(3000, 'x') + "\n";
    enum Fault {
        FullDisk,
        Link,
        UnwritableFile
    };
    struct Case {
        const char *name;
        Fault fault;
        const char *reason;  // in the box
    } cases[] = {
        {"the store's disk is full", FullDisk, "the secret store cannot take it"},
        {"a link stands at the store's name", Link, "the secret store cannot take it"},
        {"the settings file cannot be written", UnwritableFile, "the file cannot be written: File too large"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool fullDisk = c.fault == FullDisk;
        const bool link = c.fault == Link;
        std::unique_ptr<testsupport::FillingFolder> full;
        if (fullDisk) {
            full = std::make_unique<testsupport::FillingFolder>(64 * 1024);
            if (std::string(full->kind()) != "a full tmpfs") {
                std::printf("skipped: no tmpfs can be mounted here to fill (the test must run as root)\n");
                continue;
            }
            qputenv("XDG_DATA_HOME", QByteArray::fromStdString(full->path()));
            writeFile(full->path() + "/filler", std::string(64 * 1024, 'x'));
        } else {
            qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(storeFolder)));
            ASSERT_EQ(chmod(storeFolder.c_str(), 0700), 0);
            QFile::remove(QString::fromStdString(store));
        }
        const std::string elsewhere = m_elsewhere.path().toStdString() + "/secrets-elsewhere";
        if (link) {
            writeFile(elsewhere, "");
            ASSERT_EQ(symlink(elsewhere.c_str(), store.c_str()), 0);
        }
        writeFile(path, written);
        for (int start = 1; start <= 3; ++start) {
            SCOPED_TRACE(::testing::Message() << "start " << start);
            // Each round stands for a new start of the program.
            app_process_state().reported_clear_secrets.clear();
            app_s *app = nullptr;
            {
                std::unique_ptr<FileSizeLimit> limit;
                if (c.fault == UnwritableFile)
                    limit = std::make_unique<FileSizeLimit>(1024);
                app = app_create(nullptr, nullptr, 0, 0);
            }
            ASSERT_NE(app, nullptr);
            MessageBoxRecorder recorder;
            settleEvents();
            EXPECT_EQ(readFile(path), written);
            EXPECT_EQ(storedSecrets(), 0u) << readFile(app_secret_store_path());
            if (link)
                EXPECT_EQ(readFile(elsewhere), "");
            EXPECT_EQ(app->dict->stringValueForKey("mqttpasswd"), "brokerPw1");
            EXPECT_EQ(app->dict->stringValueForKey("mqttpasswdHash"), "");
            ASSERT_EQ(recorder.boxes.size(), 1u);
            EXPECT_EQ(recorder.boxes[0].first, "Password left in the settings file");
            const std::string &text = recorder.boxes[0].second;
            EXPECT_NE(text.find("The MQTT broker password (mqttpasswd=) written in " + path + " stays there in clear"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
            EXPECT_EQ(text.find("brokerPw1"), std::string::npos) << text;
            delete app->frame;
        }
        // Room made: the next start moves it, once.
        full.reset();
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        QFile::remove(QString::fromStdString(store));
        app_s *app = app_create(nullptr, nullptr, 0, 0);
        ASSERT_NE(app, nullptr);
        EXPECT_EQ(readFile(path).find("brokerPw1"), std::string::npos) << readFile(path);
        EXPECT_EQ(storedSecrets(), 1u);
        EXPECT_EQ(secret(settings_string(app->dict, "mqttpasswdHash")), "brokerPw1");
        EXPECT_EQ(app->dict->charValueForKey("mqttpasswd"), nullptr);
        delete app->frame;
    }
}

// A secret store that is no regular file of the user's is neither read nor
// replaced: the start goes on, the hand-written password stays in the
// settings file for the connect, a box says why, and what stands at the
// store's path is left as it was. A named pipe used to hold the start in
// its open for a writer that never came: a watchdog that turns up as that
// writer bounds the test.
TEST_F(AppFilesSecretsTest, AStoreThatIsNoRegularFileOfOursIsLeftAndToldInABox)
{
    struct Case {
        const char *name;
        bool (*make)(const std::string &store);
        const char *reason;
        // What still stands at the store's path afterwards.
        bool (*untouched)(const std::string &store);
    } cases[] = {
        {"a named pipe", [](const std::string &store) { return mkfifo(store.c_str(), 0600) == 0; },
         "is a named pipe, not a regular file",
         [](const std::string &store) {
             struct stat info;
             return lstat(store.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
         }},
        {"a folder", [](const std::string &store) { return mkdir(store.c_str(), 0700) == 0; },
         "is a folder, not a regular file",
         [](const std::string &store) { return QDir(QString::fromStdString(store)).isEmpty(); }},
        {"a link to a device", [](const std::string &store) { return symlink("/dev/zero", store.c_str()) == 0; },
         "is a link, not a regular file",
         [](const std::string &store) {
             return QFileInfo(QString::fromStdString(store)).symLinkTarget() == "/dev/zero";
         }},
        {"a file beyond the store's bound",
         [](const std::string &store) {
             // Sparse: one item, then zeros no disk is spent on.
             writeFile(store, "Quillon kept aGVsbG8=\n");
             return chmod(store.c_str(), 0600) == 0 && truncate(store.c_str(), 512LL << 20) == 0;
         },
         "holds 536870912 bytes, more than a secret store may hold (4194304 bytes)",
         [](const std::string &store) {
             // Neither read nor rewritten, so still sparse.
             struct stat info;
             return lstat(store.c_str(), &info) == 0 && info.st_size == (512LL << 20) &&
                 info.st_blocks * 512LL < (1LL << 20);
         }},
        {"another user's file",
         [](const std::string &store) {
             // Only root can give a file away.
             if (geteuid() != 0)
                 return false;
             writeFile(store, "Quillon theirs dGhlaXJz\n");
             return chmod(store.c_str(), 0600) == 0 && chown(store.c_str(), 65534, 65534) == 0;
         },
         "belongs to another user",
         [](const std::string &store) {
             struct stat info;
             return lstat(store.c_str(), &info) == 0 && info.st_uid == 65534 &&
                 readFile(store) == "Quillon theirs dGhlaXJz\n";
         }},
    };
    makeConfigDir();
    const std::string path = configDir() + "/default.tpx";
    const std::string written = "[Session]\ndefault=1\nnode=host.example\npassword=pw-Shape-4\n";
    const std::string store = app_secret_store_path();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(store)).absolutePath()));
    ASSERT_EQ(chmod(QFileInfo(QString::fromStdString(store)).absolutePath().toUtf8().constData(), 0700), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QString::fromStdString(store));
        QDir(QString::fromStdString(store)).removeRecursively();
        if (!c.make(store)) {
            std::printf("skipped: %s cannot be made here\n", c.name);
            continue;
        }
        writeFile(path, written);
        app_process_state().reported_clear_secrets.clear();

        std::promise<void> started;
        std::future<void> done = started.get_future();
        std::atomic<bool> heldUp{false};
        std::thread watchdog([&] {
            if (done.wait_for(std::chrono::seconds(30)) == std::future_status::ready)
                return;
            heldUp = true;
            int writer = open(store.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                close(writer);
        });
        app_s *app = app_create(nullptr, nullptr, 0, 0);
        started.set_value();
        watchdog.join();
        EXPECT_FALSE(heldUp) << "the start waited in the store's open";
        ASSERT_NE(app, nullptr);
        MessageBoxRecorder recorder;
        settleEvents();

        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].first, "Password left in the settings file");
        const std::string &text = recorder.boxes[0].second;
        EXPECT_NE(text.find("written in " + path + " stays there in clear"), std::string::npos) << text;
        EXPECT_NE(text.find(store + " " + c.reason), std::string::npos) << text;
        EXPECT_EQ(app->dict->stringValueForKey("password"), "pw-Shape-4");
        EXPECT_EQ(readFile(path), written);
        EXPECT_TRUE(c.untouched(store));
        delete app->frame;
    }
}

// A store too large to be one costs every kept secret: the lookups of the
// connects find nothing, without reading the file, and one box per start
// names the file, its size and the bound. The file keeps its size and its
// blocks.
TEST_F(AppFilesSecretsTest, AStoreBeyondItsBoundIsToldOnceAndLeftAsItIs)
{
    makeConfigDir();
    writeFile(configDir() + "/default.tpx", "[Session]\ndefault=1\nnode=host.example\npasswordHash=kept\n");
    const std::string store = app_secret_store_path();
    const std::string storeFolder = QFileInfo(QString::fromStdString(store)).absolutePath().toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(storeFolder)));
    ASSERT_EQ(chmod(storeFolder.c_str(), 0700), 0);
    for (long long size : {kSecretStoreLimit + 1, 512LL << 20}) {
        SCOPED_TRACE(size);
        writeFile(store, "Quillon kept aGVsbG8=\n");
        ASSERT_EQ(chmod(store.c_str(), 0600), 0);
        ASSERT_EQ(truncate(store.c_str(), size), 0);
        struct stat before;
        ASSERT_EQ(stat(store.c_str(), &before), 0);
        // Each round stands for a new start of the program.
        app_process_state().reported_large_stores.clear();
        app_s *app = app_create(nullptr, nullptr, 0, 0);
        ASSERT_NE(app, nullptr);
        MessageBoxRecorder recorder;
        // Two connects look the password up.
        EXPECT_EQ(secret(settings_string(app->dict, "passwordHash")), "<none>");
        EXPECT_EQ(secret("kept"), "<none>");
        settleEvents();

        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].first, "Secrets not read");
        const std::string &text = recorder.boxes[0].second;
        EXPECT_NE(text.find("The secret store " + store + " holds " + std::to_string(size) +
                            " bytes, more than a secret store may hold (" + std::to_string(kSecretStoreLimit) +
                            " bytes, 4 MiB)"),
                  std::string::npos)
            << text;
        struct stat after;
        ASSERT_EQ(stat(store.c_str(), &after), 0);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_blocks, before.st_blocks);
        delete app->frame;
    }
}

// A store is never grown past the size it reads: a password that would take
// it there stays in its settings file, the store keeps every byte, and one
// box says the store is full. One that brings it exactly to the bound is
// stored.
TEST_F(AppFilesSecretsTest, AStoreIsNeverGrownPastItsBound)
{
    makeConfigDir();
    const std::string path = configDir() + "/default.tpx";
    const std::string written = "[Session]\ndefault=1\nnode=host.example\npassword=hand-Written-Pw1\n";
    const std::string store = app_secret_store_path();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(store)).absolutePath()));
    ASSERT_EQ(chmod(QFileInfo(QString::fromStdString(store)).absolutePath().toUtf8().constData(), 0700), 0);
    // The line the password takes: service, handle, base64 and line feed.
    const long long line =
        std::string("Quillon ").size() + 32 + 1 + QByteArray("hand-Written-Pw1").toBase64().size() + 1;
    struct Case {
        const char *name;
        long long size;
        bool stored;
    } cases[] = {
        {"a byte under the bound", kSecretStoreLimit - 1, false},
        {"at the bound", kSecretStoreLimit, false},
        {"one line under the bound", kSecretStoreLimit - line, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first = "Quillon kept aGVsbG8=\n";
        const std::string held = first + std::string(static_cast<size_t>(c.size) - first.size() - 1, 'x') + "\n";
        writeFile(store, held);
        ASSERT_EQ(chmod(store.c_str(), 0600), 0);
        writeFile(path, written);
        app_process_state().reported_clear_secrets.clear();
        app_s *app = app_create(nullptr, nullptr, 0, 0);
        ASSERT_NE(app, nullptr);
        MessageBoxRecorder recorder;
        settleEvents();

        const std::string now = readFile(store);
        if (c.stored) {
            EXPECT_EQ(static_cast<long long>(now.size()), kSecretStoreLimit);
            EXPECT_EQ(now.compare(0, held.size(), held), 0);
            EXPECT_EQ(readFile(path).find("hand-Written"), std::string::npos) << readFile(path);
            EXPECT_EQ(secret(settings_string(app->dict, "passwordHash")), "hand-Written-Pw1");
            EXPECT_TRUE(recorder.boxes.empty());
        } else {
            EXPECT_EQ(now.size(), held.size());
            EXPECT_TRUE(now == held) << "the store changed";
            EXPECT_EQ(readFile(path), written);
            ASSERT_EQ(recorder.boxes.size(), 1u);
            EXPECT_EQ(recorder.boxes[0].first, "Password left in the settings file");
            const std::string &text = recorder.boxes[0].second;
            EXPECT_NE(text.find("written in " + path + " stays there in clear"), std::string::npos) << text;
            EXPECT_NE(text.find(store + " is full: it holds " + std::to_string(c.size) + " bytes, and with this " +
                                "secret it would hold " + std::to_string(c.size + line) +
                                ", more than a secret store may hold (4194304 bytes, 4 MiB)"),
                      std::string::npos)
                << text;
        }
        delete app->frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableDefaultTest, ::testing::ValuesIn(kUnreadableDefaults),
                         [](const ::testing::TestParamInfo<UnreadableDefaultCase> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

}  // namespace
