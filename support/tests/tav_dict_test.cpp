#include "support/tav_dict.h"

#include "support/atomic_file.h"
#include "support/file_lock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

class TavDictTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/zel-tavdict-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string file(const std::string &name, const std::string &bytes)
    {
        std::string path = folder + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return path;
    }
    static std::string readBytes(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    std::string folder;
};

struct NumberCase {
    const char *value;  // null: key absent
    int defaultValue;
    int expected;
};

TEST_F(TavDictTest, NumbersAreTheLeadingDigits)
{
    const NumberCase cases[] = {
        {"23", 7, 23},
        {"", 7, 0},
        {nullptr, 7, 7},
        {"12abc", 7, 12},
        {"-5", 7, -5},
        {"+8", 7, 8},
        {"abc", 7, 0},
        {"-", 7, 0},
        {"2147483647", 0, INT_MAX},
        {"99999999999999999999999", 0, INT_MAX},
        {"-99999999999", 0, INT_MIN},
        {"0000000000000000000123", 0, 0},  // only the first 19 bytes count
    };
    for (const NumberCase &row : cases) {
        SCOPED_TRACE(row.value ? row.value : "(absent)");
        TavDict dict;
        dict.setStringForKey("other", "1");
        if (row.value) {
            ASSERT_TRUE(dict.setStringForKey("n", row.value));
        }
        EXPECT_EQ(dict.intValueForKey("n", row.defaultValue), row.expected);
    }
}

TEST_F(TavDictTest, BooleansAreNumbers)
{
    TavDict dict;
    dict.setStringForKey("word", "true");
    dict.setStringForKey("two", "2");
    dict.setStringForKey("zero", "0");
    EXPECT_FALSE(dict.boolValueForKey("word", true));
    EXPECT_TRUE(dict.boolValueForKey("two"));
    EXPECT_FALSE(dict.boolValueForKey("zero", true));
    EXPECT_TRUE(dict.boolValueForKey("absent", true));
    EXPECT_FALSE(dict.boolValueForKey("absent"));
}

TEST_F(TavDictTest, StringsAndDefaults)
{
    TavDict dict;
    dict.setStringForKey("host", "example.org");
    // "long=" and 1017 bytes and the line feed fill a line exactly.
    EXPECT_TRUE(dict.setStringForKey(std::string("long"), std::string(1017, 'v')));
    EXPECT_EQ(dict.stringValueForKey("HOST"), "example.org");
    EXPECT_EQ(dict.stringValueForKey("absent", "fallback"), "fallback");
    EXPECT_EQ(dict.stringValueForKey("absent", nullptr), "");
    EXPECT_EQ(dict.stringValueForKey("long"), std::string(1017, 'v'));
    EXPECT_STREQ(dict.charValueForKey("host"), "example.org");
    EXPECT_EQ(dict.charValueForKey("absent"), nullptr);
    EXPECT_EQ(dict.intValueForKey(nullptr, 5), 5);
    EXPECT_EQ(dict.stringValueForKey(nullptr, "d"), "d");
    EXPECT_FALSE(dict.setStringForKey(nullptr, "x"));

    // A value longer than a line reads as its first 1023 bytes.
    std::string path = file("long.tpx", "[(null)]\nv=" + std::string(2000, 'x') + "\n");
    TavDict read(path.c_str());
    ASSERT_TRUE(read.isValid());
    EXPECT_EQ(read.stringValueForKey("v"), std::string(1023, 'x'));
}

TEST_F(TavDictTest, WritesStoreTheirText)
{
    TavDict dict;
    dict.setIntForKey("port", -3);
    EXPECT_TRUE(dict.setBoolForKey("on", true));
    EXPECT_TRUE(dict.setBoolForKey("off", false));
    EXPECT_TRUE(dict.setStringForKey("gone", "x"));
    EXPECT_TRUE(dict.setStringForKey("gone", nullptr));
    std::string path = folder + "/out.tpx";
    ASSERT_TRUE(dict.saveDict(path.c_str()));
    EXPECT_EQ(readBytes(path), "[(null)]\nport=-3\non=1\noff=0\n");
    // A refused change reports failure and keeps the old value.
    EXPECT_FALSE(dict.setStringForKey("port", std::string(1100, '9').c_str()));
    EXPECT_EQ(dict.intValueForKey("port"), -3);
}

TEST_F(TavDictTest, MapHoldsEveryEntryAfterTheHeader)
{
    std::string path = file("map.tpx",
                            "before=0\n[(null)]\na b=1\nc= 2\n;x=3\n\n[later]\nm={one\ntwo}\n"
                            "\tt=4\nc=5\n=6\n");
    TavDict dict(path.c_str());
    std::map<std::string, std::string> expected = {
        {"ab", "1"},
        {"c", "5"},
        {"m", "{one"},
        {"\tt", "4"},
    };
    EXPECT_EQ(dict.getMap(), expected);

    TavDict plain;
    plain.setStringForKey("k", "v");
    plain.setStringForKey("c", " 2");
    // The map keeps blanks at the start of a value, unlike a lookup.
    EXPECT_EQ(plain.getMap(), (std::map<std::string, std::string>{{"c", " 2"}, {"k", "v"}}));
    EXPECT_EQ(plain.stringValueForKey("c"), "2");

    // The list is sized by the text alone: a last line with no line end and
    // a line longer than a lookup's piece still come whole.
    std::string longValue(3000, 'x');
    TavDict edge(file("edge.tpx", "[(null)]\r\nlong=" + longValue + "\r\nlast=1").c_str());
    EXPECT_EQ(edge.getMap(), (std::map<std::string, std::string>{{"last", "1"}, {"long", longValue}}));
}

TEST_F(TavDictTest, MapOfALargeFileIsWhole)
{
    std::string text = "[(null)]\n";
    for (int i = 0; i < 4000; ++i)
        text += "key" + std::to_string(i) + "=" + std::string(40, 'v') + "\n";
    ASSERT_GT(text.size(), 131072u);
    TavDict dict(file("large.tpx", text).c_str());
    std::map<std::string, std::string> entries = dict.getMap();
    EXPECT_EQ(entries.size(), 4000u);
    EXPECT_EQ(entries["key3999"], std::string(40, 'v'));
}

TEST_F(TavDictTest, InvalidDictionaryAnswersEmptyAndIgnoresWrites)
{
    TavDict missing((folder + "/missing.tpx").c_str());
    TavDict copied(static_cast<const TavDict *>(nullptr));
    TavDict copiedFromInvalid(&missing);
    for (TavDict *dict : {&missing, &copied, &copiedFromInvalid}) {
        EXPECT_FALSE(dict->isValid());
        EXPECT_EQ(dict->intValueForKey("port", 7), 0);
        EXPECT_FALSE(dict->boolValueForKey("on", true));
        EXPECT_EQ(dict->stringValueForKey("host", "d"), "d");
        EXPECT_EQ(dict->charValueForKey("host"), nullptr);
        EXPECT_TRUE(dict->getMap().empty());
        EXPECT_FALSE(dict->setStringForKey("host", "x"));
        EXPECT_FALSE(dict->setBoolForKey("on", true));
        dict->setIntForKey("port", 1);
        EXPECT_FALSE(dict->saveDict((folder + "/never.tpx").c_str()));
    }
    EXPECT_NE(access((folder + "/never.tpx").c_str(), F_OK), 0);
}

TEST_F(TavDictTest, CopyAndUnchangedSaveKeepTheBytes)
{
    const std::string original = "; my notes\r\n[(null)]\r\nhost = h\r\nm={a\r\nb}\r\n\r\n";
    TavDict dict(file("s.tpx", original).c_str());
    ASSERT_TRUE(dict.isValid());
    EXPECT_EQ(dict.stringValueForKey("m"), "ab");
    TavDict copy(&dict);
    ASSERT_TRUE(copy.isValid());
    copy.setStringForKey("host", "other");
    EXPECT_EQ(dict.stringValueForKey("host"), "h");
    std::string saved = folder + "/saved.tpx";
    ASSERT_TRUE(dict.saveDict(saved.c_str()));
    EXPECT_EQ(readBytes(saved), original);
}

// A settings file never keeps a secret: the three keys that carry one during
// a connect are written empty, whatever the dictionary holds, while the
// dictionary itself keeps its values and files without a secret keep their
// bytes.
TEST_F(TavDictTest, SavedFilesHoldNoSecret)
{
    struct Case {
        const char *name;
        std::string text;
        std::string saved;
    } cases[] = {
        {"one of each", "[(null)]\nnode=h\npassword=pw\nsshPassphrase= phrase\nsslPrivateKeyPassword=kp\nport=23\n",
         "[(null)]\nnode=h\nport=23\npassword=\nsshPassphrase=\nsslPrivateKeyPassword=\n"},
        {"letter case and blanks", "[(null)]\n PASSWORD =pw\npasswordHash=abc\n",
         "[(null)]\npasswordHash=abc\npassword=\n"},
        {"a second line of the key", "[(null)]\npassword=\npassword=pw\n", "[(null)]\npassword=\n"},
        {"empty secrets keep the bytes", "; notes\r\n[(null)]\r\npassword=\r\nsshPassphrase=  \r\nx=1\r\n",
         "; notes\r\n[(null)]\r\npassword=\r\nsshPassphrase=  \r\nx=1\r\n"},
        {"no secret keys", "[(null)]\npasswordHash=abc\n", "[(null)]\npasswordHash=abc\n"},
    };
    for (const Case &c : cases) {
        TavDict dict(file("in.tpx", c.text).c_str());
        ASSERT_TRUE(dict.isValid()) << c.name;
        std::string saved = folder + "/saved.tpx";
        ASSERT_TRUE(dict.saveDict(saved.c_str())) << c.name;
        EXPECT_EQ(readBytes(saved), c.saved) << c.name;
        EXPECT_EQ(TavDict(saved.c_str()).stringValueForKey("password"), "") << c.name;
    }
    TavDict connecting;
    connecting.setStringForKey("sshPassphrase", "phrase");
    std::string saved = folder + "/connecting.tpx";
    ASSERT_TRUE(connecting.saveDict(saved.c_str()));
    EXPECT_EQ(readBytes(saved), "[(null)]\nsshPassphrase=\n");
    EXPECT_EQ(connecting.stringValueForKey("sshPassphrase"), "phrase");
}

// A secret the secret store did not take stays in the file as written, with
// its line, through every save of the dictionary and of its copies, also
// once a connect emptied the dictionary's value; the other secret keys are
// still written empty. Kept no more, it is left out again.
TEST_F(TavDictTest, ASecretKeptInTheFileIsWrittenAsItWas)
{
    const std::string text = "[Session]\nnode=h\npassword = pw 1 \nsshPassphrase=phrase\nport=23\n";
    struct Case {
        const char *name;
        // Changes the dictionary read from text and saves it (or a copy) at path.
        void (*save)(TavDict &dict, const std::string &path);
        std::string saved;
    } cases[] = {
        {"read and saved", [](TavDict &dict, const std::string &path) { ASSERT_TRUE(dict.saveDict(path.c_str())); },
         "[Session]\nnode=h\npassword = pw 1 \nport=23\nsshPassphrase=\n"},
        {"a connect emptied it",
         [](TavDict &dict, const std::string &path) {
             dict.setStringForKey("password", "");
             ASSERT_TRUE(dict.saveDict(path.c_str()));
         },
         "[Session]\nnode=h\npassword=pw 1 \nport=23\nsshPassphrase=\n"},
        {"a copy without the line",
         [](TavDict &dict, const std::string &path) {
             TavDict copy(&dict);
             copy.setStringForKey("password", nullptr);
             copy.setStringForKey("node", "c");
             ASSERT_TRUE(copy.saveDict(path.c_str()));
         },
         "[Session]\nnode=c\nport=23\npassword=pw 1 \nsshPassphrase=\n"},
        {"kept no more",
         [](TavDict &dict, const std::string &path) {
             dict.keepSecretInFile("PASSWORD", nullptr);
             ASSERT_TRUE(dict.saveDict(path.c_str()));
         },
         "[Session]\nnode=h\nport=23\npassword=\nsshPassphrase=\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TavDict dict(file("in.tpx", text).c_str());
        ASSERT_TRUE(dict.isValid());
        dict.keepSecretInFile("password", dict.stringValueForKey("password").c_str());
        std::string saved = folder + "/saved.tpx";
        c.save(dict, saved);
        EXPECT_EQ(readBytes(saved), c.saved);
        EXPECT_EQ(dict.stringValueForKey("sshPassphrase"), "phrase");
    }
}

// An export is put where others may read it and may keep a password the
// secret store could not take: a new export is the user's alone, and one
// written over a file of the user's leaves that file open to others only
// while it holds no secret. The configuration's own files keep their modes.
TEST_F(TavDictTest, AnExportIsReadableByTheUserAloneWhereItMayHoldASecret)
{
    const std::string text = "[Session]\nnode=h\npassword=pw 1\n";
    struct Case {
        const char *name;
        bool exported;
        bool secretKept;  // the password stays in the file, as when the store refused it
        int modeBefore;   // -1: no file there
        mode_t modeAfter;
    } cases[] = {
        {"a new export holding a password", true, true, -1, 0600},
        {"a new export without one", true, false, -1, 0600},
        {"an export over a file of the user's, with a password", true, true, 0664, 0600},
        {"an export over a file of the user's, without one", true, false, 0644, 0644},
        {"an export over a private file", true, true, 0600, 0600},
        {"a new file of the configuration", false, true, -1, 0644},
        {"a file of the configuration", false, true, 0644, 0644},
    };
    const mode_t umaskBefore = umask(022);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TavDict dict(file("in.tpx", text).c_str());
        ASSERT_TRUE(dict.isValid());
        if (c.secretKept)
            dict.keepSecretInFile("password", "pw 1");
        const std::string saved = folder + "/saved.tpx";
        unlink(saved.c_str());
        if (c.modeBefore >= 0) {
            file("saved.tpx", "[Session]\n");
            ASSERT_EQ(chmod(saved.c_str(), static_cast<mode_t>(c.modeBefore)), 0);
        }
        std::string found;
        ASSERT_EQ(dict.saveDictChecked(saved.c_str(), "", "", &found, c.exported), TavDict::CheckedWrite::Written);
        struct stat info;
        ASSERT_EQ(stat(saved.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.modeAfter);
        EXPECT_EQ(readBytes(saved).find("password=pw 1") != std::string::npos, c.secretKept);
    }
    umask(umaskBefore);
}

// Random texts through the map: no key is empty or holds a space, and
// nothing overruns (the sanitizers watch).
TEST_F(TavDictTest, MapOfRandomTexts)
{
    std::mt19937 random(1212);
    const char alphabet[] = "ab= ;[]{}\t\r\n";
    for (int round = 0; round < 1000; ++round) {
        std::string text;
        size_t length = random() % 200;
        for (size_t i = 0; i < length; ++i)
            text.push_back(random() % 10 == 0 ? static_cast<char>(random() % 256)
                                              : alphabet[random() % (sizeof alphabet - 1)]);
        TavDict dict(file("random.tpx", text).c_str());
        ASSERT_TRUE(dict.isValid());
        for (const auto &entry : dict.getMap()) {
            EXPECT_FALSE(entry.first.empty());
            EXPECT_EQ(entry.first.find(' '), std::string::npos);
        }
        dict.intValueForKey("a", 3);
        dict.stringValueForKey("b");
    }
}

// Two programs that read one file each write it back: the second learns that
// the file is no longer the one it read, from its copies too, under another
// spelling of the path, and no more once it has written the file itself. A
// path it never read or wrote, and a file that is gone, are no change.
TEST_F(TavDictTest, AFileChangedByAnotherWriterIsNoticedBeforeItIsWrittenBack)
{
    std::string path = file("shared.tpx", "[Session]\nnode=a\n");
    TavDict mine(path.c_str());
    TavDict theirs(path.c_str());
    EXPECT_FALSE(mine.changedOnDisk(path.c_str()));
    theirs.setStringForKey("node", "b");
    ASSERT_TRUE(theirs.saveDict(path.c_str()));
    EXPECT_FALSE(theirs.changedOnDisk(path.c_str()));
    EXPECT_TRUE(mine.changedOnDisk(path.c_str()));
    EXPECT_TRUE(TavDict(&mine).changedOnDisk(path.c_str()));
    EXPECT_TRUE(mine.changedOnDisk((folder + "/./shared.tpx").c_str()));
    EXPECT_FALSE(mine.changedOnDisk(file("other.tpx", "[Session]\n").c_str()));
    EXPECT_FALSE(TavDict().changedOnDisk(path.c_str()));

    // The same bytes written again by the other program are no change.
    TavDict again(path.c_str());
    ASSERT_TRUE(theirs.saveDict(path.c_str()));
    EXPECT_FALSE(again.changedOnDisk(path.c_str()));

    mine.setStringForKey("port", "23");
    ASSERT_TRUE(mine.saveDict(path.c_str()));
    EXPECT_FALSE(mine.changedOnDisk(path.c_str()));
    EXPECT_TRUE(theirs.changedOnDisk(path.c_str()));
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_FALSE(theirs.changedOnDisk(path.c_str()));
}

// A checked write leaves a file another program changed as it is and names
// the kind of change; called again with the state found (the user chose to
// overwrite), it writes, and a link put in the file's place is replaced
// rather than written through. A file that cannot be compared counts as
// changed.
TEST_F(TavDictTest, ACheckedWriteLeavesAChangedFileUntilItsStateIsAccepted)
{
    using Check = TavDict::CheckedWrite;
    const std::string lock = folder + "/settings.lock";
    const std::string elsewhere = file("elsewhere.tpx", "[Session]\nnode=elsewhere\n");
    struct Case {
        const char *name;
        // Changes the file after it was read; empty leaves it.
        std::function<void(const std::string &)> change;
        Check expected;
    };
    const Case cases[] = {
        {"unchanged", nullptr, Check::Written},
        {"another writer", [this](const std::string &p) { file(p.substr(folder.size() + 1), "[Session]\nnode=b\n"); },
         Check::Changed},
        {"larger than the reader takes",
         [this](const std::string &p) {
             file(p.substr(folder.size() + 1), "[Session]\n" + std::string(DICT_MAX_FILE_SIZE + 1u, ';'));
         },
         Check::NotComparable},
        {"a link in its place",
         [&elsewhere](const std::string &p) {
             ASSERT_EQ(unlink(p.c_str()), 0);
             ASSERT_EQ(symlink(elsewhere.c_str(), p.c_str()), 0);
         },
         Check::BecameLink},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = file("shared.tpx", "[Session]\nnode=a\n");
        TavDict mine(path.c_str());
        mine.setStringForKey("port", "23");
        if (c.change)
            c.change(path);
        const std::string before = readBytes(path);
        std::string found;
        EXPECT_EQ(mine.saveDictChecked(path.c_str(), lock, "", &found), c.expected);
        EXPECT_EQ(mine.changedOnDisk(path.c_str()), c.expected != Check::Written);
        if (c.expected == Check::Written) {
            EXPECT_EQ(readBytes(path), "[Session]\nnode=a\nport=23\n");
            continue;
        }
        EXPECT_EQ(readBytes(path), before);
        EXPECT_FALSE(found.empty());
        // A state other than the one found is no consent.
        EXPECT_EQ(mine.saveDictChecked(path.c_str(), lock, "something else", &found), c.expected);
        EXPECT_EQ(readBytes(path), before);
        EXPECT_EQ(mine.saveDictChecked(path.c_str(), lock, found, nullptr), Check::Written);
        EXPECT_NE(readBytes(path).find("port=23\n"), std::string::npos);
        struct stat info;
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_FALSE(mine.changedOnDisk(path.c_str()));
        EXPECT_EQ(readBytes(elsewhere), "[Session]\nnode=elsewhere\n");
    }
}

// Something put at a settings file's name after the checked write looked at
// it, as the write begins: a link there is not written through (the file it
// points to keeps its bytes, and a link leading nowhere creates nothing),
// but replaced by the settings. Only a file read through a link is written
// through it, into the file that link named when it was read.
TEST_F(TavDictTest, NoLinkPutInPlaceAtTheWriteIsWrittenThrough)
{
    const std::string lock = folder + "/settings.lock";
    struct Case {
        const char *name;
        // What stands at the name when the file is read; empty: a new file.
        const char *readThrough;  // "file", "link" or ""
        // What the write finds there: a link to this name under the folder.
        const char *swappedTo;
        // The file that ends up holding the settings, under the folder.
        const char *holder;
    };
    const Case cases[] = {
        {"a file replaced by a link", "file", "elsewhere.tpx", "shared.tpx"},
        {"a new file whose name became a link", "", "elsewhere.tpx", "shared.tpx"},
        {"a new file whose name became a dangling link", "", "missing.tpx", "shared.tpx"},
        {"a file read through a link pointed elsewhere", "link", "elsewhere.tpx", "read.tpx"},
        {"a file read through a link left alone", "link", nullptr, "read.tpx"},
    };
    struct Swap {
        std::string path;
        std::string to;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/shared.tpx";
        unlink(path.c_str());
        unlink((folder + "/missing.tpx").c_str());
        const std::string elsewhere = file("elsewhere.tpx", "[Session]\nnode=elsewhere\n");
        const std::string read = file("read.tpx", "[Session]\nnode=a\n");
        if (std::string(c.readThrough) == "file")
            file("shared.tpx", "[Session]\nnode=a\n");
        else if (std::string(c.readThrough) == "link")
            ASSERT_EQ(symlink(read.c_str(), path.c_str()), 0);
        std::unique_ptr<TavDict> dict;
        if (*c.readThrough)
            dict = std::make_unique<TavDict>(path.c_str());
        else
            dict = std::make_unique<TavDict>();
        ASSERT_TRUE(dict->isValid());
        dict->setStringForKey("port", "23");
        const std::string expected = *c.readThrough ? "[Session]\nnode=a\nport=23\n" : "[(null)]\nport=23\n";

        Swap swap{path, c.swappedTo ? folder + "/" + c.swappedTo : std::string()};
        SetAtomicWriteFileHook(
            [](const char *, void *context) {
                auto *swap = static_cast<Swap *>(context);
                if (swap->to.empty())
                    return;
                std::string beside = swap->path + ".swap";
                ASSERT_EQ(symlink(swap->to.c_str(), beside.c_str()), 0);
                ASSERT_EQ(rename(beside.c_str(), swap->path.c_str()), 0);
            },
            &swap);
        std::string found;
        TavDict::CheckedWrite result = dict->saveDictChecked(path.c_str(), lock, "", &found);
        SetAtomicWriteFileHook(nullptr, nullptr);
        EXPECT_EQ(result, TavDict::CheckedWrite::Written);

        EXPECT_EQ(readBytes(elsewhere), "[Session]\nnode=elsewhere\n");
        struct stat info;
        EXPECT_NE(lstat((folder + "/missing.tpx").c_str(), &info), 0);
        EXPECT_EQ(readBytes(folder + "/" + c.holder), expected);
        if (std::string(c.holder) == "shared.tpx") {
            ASSERT_EQ(lstat(path.c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
        } else {
            EXPECT_EQ(readBytes(read), expected);
        }
    }
}

// A lock another program keeps is waited for a few seconds, not for ever:
// then nothing is written and the reason says another program is writing.
// A lock file that is a link is told as such, not as a loop of links.
TEST_F(TavDictTest, ALockHeldElsewhereOrALinkedLockFileWritesNothing)
{
    const std::string path = file("shared.tpx", "[Session]\nnode=a\n");
    TavDict dict(path.c_str());
    dict.setStringForKey("port", "23");

    const std::string lock = folder + "/settings.lock";
    // Locks of two opens exclude each other even within one process.
    int holder = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    EXPECT_EQ(dict.saveDictChecked(path.c_str(), lock, "", nullptr), TavDict::CheckedWrite::Failed);
    EXPECT_NE(dict.writeError().find("another program is writing the settings"), std::string::npos)
        << dict.writeError();
    EXPECT_EQ(readBytes(path), "[Session]\nnode=a\n");
    close(holder);
    EXPECT_EQ(dict.saveDictChecked(path.c_str(), lock, "", nullptr), TavDict::CheckedWrite::Written);
    EXPECT_EQ(readBytes(path), "[Session]\nnode=a\nport=23\n");

    const std::string linked = folder + "/linked.lock";
    ASSERT_EQ(symlink(file("target.lock", "").c_str(), linked.c_str()), 0);
    dict.setStringForKey("port", "24");
    EXPECT_EQ(dict.saveDictChecked(path.c_str(), linked, "", nullptr), TavDict::CheckedWrite::Failed);
    EXPECT_EQ(dict.writeError(), "the lock file " + linked + " is a link");
    EXPECT_EQ(readBytes(path), "[Session]\nnode=a\nport=23\n");
}

// A failed write says why in the system's words, or, for a named pipe in
// the file's place, which has none of its own, by what stands there; a later
// write that works clears it.
TEST_F(TavDictTest, AFailedWriteGivesTheSystemsReason)
{
    TavDict dict;
    dict.setStringForKey("node", "h");
    struct Case {
        const char *name;
        std::string path;
        const char *reason;
    } cases[] = {
        {"a folder in the file's place", folder, "Is a directory"},
        {"no such folder", folder + "/missing/s.tpx", "No such file or directory"},
        {"a regular file in the folder's place", file("plain", "x") + "/s.tpx", "Not a directory"},
        {"a named pipe in the file's place", folder + "/pipe.tpx", "it is a named pipe, not a regular file"},
    };
    ASSERT_EQ(mkfifo((folder + "/pipe.tpx").c_str(), 0600), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(dict.saveDict(c.path.c_str()));
        EXPECT_EQ(dict.writeError(), c.reason);
    }
    EXPECT_TRUE(dict.saveDict((folder + "/s.tpx").c_str()));
    EXPECT_EQ(dict.writeError(), "");
}

}  // namespace
