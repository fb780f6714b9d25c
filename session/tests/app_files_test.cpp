// The settings files: the default configuration, import, save and unique
// names.
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "session/app_core.h"
#include "session/tests/session_test_support.h"
#include "session/settings_vocabulary.h"
#include "support/dict_store.h"
#include "support/tav_dict.h"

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

TEST_F(AppFilesTest, AFailedWriteIsTracedAndTheDefaultsStayInMemory)
{
    makeConfigDir();
    // A folder where the file should go: no write can replace it.
    QDir().mkpath(QString::fromStdString(configDir() + "/default.tpx"));
    TraceCapture trace;
    TavDict *dict = app_load_default_config();
    EXPECT_EQ(dict->intValueForKey("emulate"), 24);
    EXPECT_EQ(dict->intValueForKey("default"), 1);
    EXPECT_NE(trace.text().find("app_load_default_config: cannot write " + configDir() + "/default.tpx"),
              std::string::npos)
        << trace.text();
    delete dict;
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

TEST_F(AppFilesTest, ImportOfAFileThatCannotBeReadKeepsTheSessionsSettings)
{
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    TavDict *before = app->dict;
    std::vector<std::string> files = tpxFiles();
    TraceCapture trace;
    app_import_tpx(app, (configDir() + "/missing.tpx").c_str());
    EXPECT_EQ(app->dict, before);
    EXPECT_EQ(tpxFiles(), files);
    EXPECT_NE(trace.text().find("app_import_tpx: cannot read " + configDir() + "/missing.tpx"), std::string::npos)
        << trace.text();
}

// Records every message box shown while it lives (title and text) and closes
// it as a user who read it would.
class MessageBoxRecorder {
public:
    MessageBoxRecorder()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (!box || !box->isVisible())
                    continue;
                boxes.push_back({box->windowTitle().toStdString(), box->text().toStdString()});
                box->accept();
            }
        });
        m_timer.start();
    }
    std::vector<std::pair<std::string, std::string>> boxes;

private:
    QTimer m_timer;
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

INSTANTIATE_TEST_SUITE_P(Files, UnreadableDefaultTest, ::testing::ValuesIn(kUnreadableDefaults),
                         [](const ::testing::TestParamInfo<UnreadableDefaultCase> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

}  // namespace
