// The secret store: items under handles, the file's and folder's modes, the
// lock two programs share, a write cut short, and secrets kept out of traces.
#include "session/secret_store.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDirIterator>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <linux/capability.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "session/app_process.h"
#include "session/platform_paths.h"
#include "session/tests/platform_test_support.h"
#include "session/tests/session_test_support.h"
#include "support/atomic_file.h"

namespace {

// Set in a child process only: the next rename onto the store kills the
// process, as a crash or a power cut between writing and renaming would.
std::atomic<bool> g_dieBeforeRename{false};

}  // namespace

// Every rename of this test program passes here; it only acts while the flag
// above is set.
extern "C" int rename(const char *from, const char *to)
{
    using RenameFunction = int (*)(const char *, const char *);
    static RenameFunction next = reinterpret_cast<RenameFunction>(dlsym(RTLD_NEXT, "rename"));
    if (g_dieBeforeRename && to && std::strstr(to, "/secrets"))
        raise(SIGKILL);
    return next(from, to);
}

namespace {

using platformtest::exists;
using platformtest::modeOf;
using platformtest::readFile;
using platformtest::writeFile;

class SecretStore : public platformtest::PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        store = data + "/Quillon-ZEL/secrets";
        storeFolder = data + "/Quillon-ZEL";
    }

    std::string get(const char *handle)
    {
        char *secret = app_macro_get_secure(nullptr, handle);
        std::string text = secret ? secret : "(null)";
        std::free(secret);
        return text;
    }

    std::string storeNew(const char *secret)
    {
        char *handle = app_macro_store_secure(nullptr, secret);
        std::string text = handle ? handle : "";
        std::free(handle);
        return text;
    }

    void expectPrivate()
    {
        EXPECT_EQ(modeOf(store), 0600);
        EXPECT_EQ(modeOf(storeFolder), 0700);
    }

    std::string store;
    std::string storeFolder;
};

TEST_F(SecretStore, StoreGetAndReplace)
{
    EXPECT_EQ(app_secret_store_path(), store);
    // Secrets of every shape come back byte for byte.
    const std::vector<std::string> secrets = {
        "hunter2",        "with blanks  and\ttabs", "line\nbreak\r\n",
        "Quillon 0123 x", "\xc3\xa9t\xc3\xa9",      std::string(5000, 'k'),
    };
    std::vector<std::string> handles;
    for (const std::string &secret : secrets) {
        std::string handle = storeNew(secret.c_str());
        ASSERT_EQ(handle.size(), 32u);
        EXPECT_EQ(handle.find_first_not_of("0123456789abcdef"), std::string::npos) << handle;
        handles.push_back(handle);
        expectPrivate();
    }
    for (size_t i = 0; i < secrets.size(); ++i)
        EXPECT_EQ(get(handles[i].c_str()), secrets[i]) << i;
    for (size_t i = 1; i < handles.size(); ++i)
        EXPECT_NE(handles[i], handles[i - 1]);

    EXPECT_TRUE(app_macro_write_secure(nullptr, "replaced", handles[0].c_str()));
    expectPrivate();
    EXPECT_EQ(get(handles[0].c_str()), "replaced");
    EXPECT_EQ(get(handles[1].c_str()), secrets[1]);
    // Replaced, not added: one line per item.
    std::string text = readFile(store);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(secrets.size()));

    // A handle chosen by the caller (as a settings file carries it).
    EXPECT_TRUE(app_macro_write_secure(nullptr, "chosen", "my-handle"));
    EXPECT_EQ(get("my-handle"), "chosen");
}

TEST_F(SecretStore, LookupsAndTheirTraces)
{
    const std::string known = storeNew("s3cret");
    ASSERT_FALSE(known.empty());
    ASSERT_TRUE(app_macro_write_secure(nullptr, "", "empty-item"));
    struct Case {
        const char *handle;
        const char *secret;               // null: no secret
        std::vector<std::string> traced;  // lines expected in the trace, in order
    };
    const std::string fetch = "app_macro_get_secure: Fetching secure data with hash ";
    const Case cases[] = {
        {nullptr, nullptr, {}},
        {"", nullptr, {}},
        {known.c_str(),
         "s3cret",
         {fetch + known + "\n", "app_macro_get_secure: Successfully retrieved secure data with length 6\n"}},
        {"0123456789abcdef0123456789abcdef",
         nullptr,
         {fetch + "0123456789abcdef0123456789abcdef\n",
          "app_macro_get_secure: Received status " + std::to_string(ENOKEY) + " from SecKeychainFindGenericPassword\n",
          std::string("app_macro_get_secure: ") + std::strerror(ENOKEY) + "\n"}},
        // An item without data is no secret.
        {"empty-item",
         nullptr,
         {fetch + "empty-item\n",
          "app_macro_get_secure: Received status " + std::to_string(ENODATA) +
              " from SecKeychainFindGenericPassword\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.handle ? c.handle : "(null)");
        startTrace();
        char *secret = app_macro_get_secure(nullptr, c.handle);
        std::string trace = stopTrace();
        if (c.secret) {
            ASSERT_NE(secret, nullptr);
            EXPECT_STREQ(secret, c.secret);
        } else {
            EXPECT_EQ(secret, nullptr);
        }
        std::free(secret);
        if (c.traced.empty()) {
            EXPECT_EQ(trace, "");
        }
        std::string::size_type at = 0;
        for (const std::string &line : c.traced) {
            at = trace.find(line, at);
            EXPECT_NE(at, std::string::npos) << "missing: " << line << "in:\n" << trace;
        }
    }
}

TEST_F(SecretStore, NoStoreYetIsAnUnknownHandle)
{
    EXPECT_EQ(get("0123456789abcdef0123456789abcdef"), "(null)");
    EXPECT_FALSE(exists(storeFolder));  // a lookup creates nothing
}

TEST_F(SecretStore, RefusedArguments)
{
    EXPECT_EQ(app_macro_store_secure(nullptr, nullptr), nullptr);
    EXPECT_FALSE(app_macro_write_secure(nullptr, nullptr, "h"));
    EXPECT_FALSE(app_macro_write_secure(nullptr, "x", nullptr));
    // A handle that would split or forge a line of the file.
    for (const char *handle : {"", "two words", "line\nQuillon forged eA==", "tab\there"})
        EXPECT_FALSE(app_macro_write_secure(nullptr, "x", handle)) << handle;
    EXPECT_FALSE(exists(store));
}

TEST_F(SecretStore, OtherLinesOfTheFileAreKept)
{
    writeFile(store, "Other 0123 c2VjcmV0\nnot an item\nQuillon kept aGVsbG8=");
    ASSERT_EQ(chmod(store.c_str(), 0600), 0);
    ASSERT_EQ(chmod(storeFolder.c_str(), 0700), 0);
    EXPECT_EQ(get("kept"), "hello");
    EXPECT_EQ(get("0123"), "(null)");  // another service's item
    ASSERT_TRUE(app_macro_write_secure(nullptr, "new", "added"));
    EXPECT_EQ(readFile(store), "Other 0123 c2VjcmV0\nnot an item\nQuillon kept aGVsbG8=\nQuillon added bmV3\n");
}

TEST_F(SecretStore, ModesWiderThanPrivateAreSetBack)
{
    writeFile(store, "Quillon open b3Blbg==\n");
    ASSERT_EQ(chmod(storeFolder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(store.c_str(), 0644), 0);
    startTrace();
    EXPECT_EQ(get("open"), "open");
    std::string trace = stopTrace();
    expectPrivate();
    EXPECT_NE(trace.find("set back to 700"), std::string::npos) << trace;
    EXPECT_NE(trace.find("set back to 600"), std::string::npos) << trace;

    ASSERT_EQ(chmod(store.c_str(), 0666), 0);
    EXPECT_TRUE(app_macro_write_secure(nullptr, "again", "open"));
    expectPrivate();
}

TEST_F(SecretStore, AFileOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file away";
    writeFile(store, "Quillon theirs dGhlaXJz\n");
    ASSERT_EQ(chmod(store.c_str(), 0600), 0);
    ASSERT_EQ(chmod(storeFolder.c_str(), 0700), 0);
    ASSERT_EQ(chown(store.c_str(), 65534, 65534), 0);
    startTrace();
    EXPECT_EQ(get("theirs"), "(null)");
    EXPECT_FALSE(app_macro_write_secure(nullptr, "mine", "theirs"));
    EXPECT_EQ(storeNew("mine"), "");
    std::string trace = stopTrace();
    EXPECT_NE(trace.find("belongs to another user"), std::string::npos) << trace;
    EXPECT_EQ(readFile(store), "Quillon theirs dGhlaXJz\n");
}

TEST_F(SecretStore, AWriteKilledBeforeTheRenameLeavesTheOldFileWhole)
{
    const std::string handle = storeNew("old secret");
    ASSERT_FALSE(handle.empty());
    const std::string before = readFile(store);
    EXPECT_EXIT(
        {
            g_dieBeforeRename = true;
            app_macro_write_secure(nullptr, "new secret", handle.c_str());
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(readFile(store), before);
    EXPECT_EQ(get(handle.c_str()), "old secret");
    // What the killed write left beside the store is as private as the store.
    QDir folder(QString::fromStdString(storeFolder));
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
        EXPECT_EQ(modeOf(storeFolder + "/" + name.toStdString()) & 077, 0) << name.toStdString();
    // The dead program's lock went with it.
    EXPECT_TRUE(app_macro_write_secure(nullptr, "newer", handle.c_str()));
    EXPECT_EQ(get(handle.c_str()), "newer");
}

// A link put at the store's name after the store was checked, as the new
// store is written: the file the link names keeps its bytes and its mode,
// and the store is written in the link's place, private as ever.
TEST_F(SecretStore, ALinkPutAtTheStoreAsItIsWrittenReceivesNothing)
{
    const std::string handle = storeNew("first secret");
    ASSERT_FALSE(handle.empty());
    const std::string decoy = folder("elsewhere") + "/shared.txt";
    ASSERT_TRUE(writeFile(decoy, "read by everyone\n"));
    ASSERT_EQ(chmod(decoy.c_str(), 0644), 0);
    struct Swap {
        std::string store;
        std::string to;
        bool done = false;
    } swap{store, decoy};
    SetAtomicWriteFileHook(
        [](const char *path, void *context) {
            auto *swap = static_cast<Swap *>(context);
            if (swap->done || swap->store != path)
                return;
            swap->done = true;
            std::string beside = swap->store + ".swap";
            ASSERT_EQ(symlink(swap->to.c_str(), beside.c_str()), 0);
            ASSERT_EQ(::rename(beside.c_str(), swap->store.c_str()), 0);
        },
        &swap);
    bool written = app_macro_write_secure(nullptr, "second secret", "second");
    SetAtomicWriteFileHook(nullptr, nullptr);
    ASSERT_TRUE(swap.done);
    EXPECT_TRUE(written);
    EXPECT_EQ(readFile(decoy), "read by everyone\n");
    EXPECT_EQ(modeOf(decoy), 0644);
    struct stat info;
    ASSERT_EQ(lstat(store.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    expectPrivate();
    EXPECT_EQ(get(handle.c_str()), "first secret");
    EXPECT_EQ(get("second"), "second secret");
}

// Bytes this process has read with read() and its kin so far.
long long bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return -1;
}

// A store file larger than a store may be (a sparse file of one item and
// zeros) is neither read nor rewritten: a lookup finds nothing, a change is
// refused with the file's size and the bound, and the file keeps its size
// and its blocks. One at the bound is a store like any other.
TEST_F(SecretStore, AStoreLargerThanTheBoundIsNeitherReadNorRewritten)
{
    struct Case {
        const char *name;
        long long size;
        bool used;
    };
    const Case cases[] = {
        {"at the bound", kSecretStoreLimit, true},
        {"a byte over the bound", kSecretStoreLimit + 1, false},
        {"512 MiB", 512LL << 20, false},
    };
    if (bytesReadSoFar() < 0)
        GTEST_SKIP() << "no /proc/self/io to count what is read";
    app_process_state().reported_large_stores.clear();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(store, "Quillon kept aGVsbG8=\n"));
        ASSERT_EQ(chmod(store.c_str(), 0600), 0);
        ASSERT_EQ(chmod(storeFolder.c_str(), 0700), 0);
        ASSERT_EQ(truncate(store.c_str(), c.size), 0);
        struct stat before;
        ASSERT_EQ(stat(store.c_str(), &before), 0);

        const long long readBefore = bytesReadSoFar();
        EXPECT_EQ(get("kept"), c.used ? "hello" : "(null)");
        const long long read = bytesReadSoFar() - readBefore;
        if (c.used) {
            EXPECT_GE(read, c.size);
            continue;
        }
        EXPECT_LT(read, 64 * 1024);
        EXPECT_FALSE(app_macro_write_secure(nullptr, "new", "added"));
        EXPECT_EQ(storeNew("new"), "");
        const std::string failure = app_secret_store_failure();
        EXPECT_NE(failure.find(store + " holds " + std::to_string(c.size) + " bytes"), std::string::npos) << failure;
        EXPECT_NE(failure.find(std::to_string(kSecretStoreLimit) + " bytes"), std::string::npos) << failure;
        struct stat after;
        ASSERT_EQ(stat(store.c_str(), &after), 0);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_blocks, before.st_blocks);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    // The lookups' box waits for the event loop: it is shown and answered
    // here, not in a later case. Without a QApplication (this suite run on
    // its own) the box was written to standard error at once.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    sessiontest::Answerer<QMessageBox> answerer{[](QMessageBox *box) { box->accept(); }};
    bool reached = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(sessiontest::waitFor([&] { return reached && !QApplication::activeModalWidget(); }));
}

// Root passes every permission check; a child that gives up that power sees
// the modes as any user does.
void dropPermissionOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    if (syscall(SYS_capget, &header, caps) != 0)
        return;
    const unsigned dropped = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    caps[0].effective &= ~dropped;
    caps[0].permitted &= ~dropped;
    syscall(SYS_capset, &header, caps);
}

TEST_F(SecretStore, AReadOnlyFolderReportsFailure)
{
    const std::string handle = storeNew("kept");
    ASSERT_FALSE(handle.empty());
    ASSERT_EQ(chmod(storeFolder.c_str(), 0500), 0);
    EXPECT_EXIT(
        {
            dropPermissionOverride();
            bool wrote = app_macro_write_secure(nullptr, "lost", handle.c_str());
            char *made = app_macro_store_secure(nullptr, "lost too");
            char *read = app_macro_get_secure(nullptr, handle.c_str());
            bool keptOld = read && std::strcmp(read, "kept") == 0;
            std::_Exit(!wrote && !made && keptOld ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    chmod(storeFolder.c_str(), 0700);
    EXPECT_EQ(get(handle.c_str()), "kept");
}

TEST_F(SecretStore, ProgramsSharingTheStoreLoseNoItem)
{
    constexpr int kPrograms = 4;
    constexpr int kItems = 15;
    std::vector<pid_t> children;
    for (int program = 0; program < kPrograms; ++program) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool ok = true;
            for (int item = 0; item < kItems; ++item) {
                std::string name = "p" + std::to_string(program) + "i" + std::to_string(item);
                ok = app_macro_write_secure(nullptr, ("secret " + name).c_str(), name.c_str()) && ok;
            }
            std::_Exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int program = 0; program < kPrograms; ++program) {
        for (int item = 0; item < kItems; ++item) {
            std::string name = "p" + std::to_string(program) + "i" + std::to_string(item);
            EXPECT_EQ(get(name.c_str()), "secret " + name);
        }
    }
    expectPrivate();
}

TEST_F(SecretStore, SecretsReachNeitherTracesNorTheConfigurationFolder)
{
    const std::string secret = "pw-Zq81-unique";
    const QByteArray encoded = QByteArray::fromStdString(secret).toBase64();
    startTrace();
    std::string handle = storeNew(secret.c_str());
    EXPECT_EQ(get(handle.c_str()), secret);
    EXPECT_TRUE(app_macro_write_secure(nullptr, secret.c_str(), handle.c_str()));
    // Failures trace too, still without the secret.
    ASSERT_EQ(chmod(store.c_str(), 0400), 0);
    if (geteuid() != 0) {
        EXPECT_FALSE(app_macro_write_secure(nullptr, secret.c_str(), handle.c_str()));
    }
    EXPECT_FALSE(app_macro_write_secure(nullptr, secret.c_str(), "bad handle"));
    std::string trace = stopTrace();
    EXPECT_NE(trace.find("Fetching secure data"), std::string::npos);
    EXPECT_EQ(trace.find(secret), std::string::npos) << trace;
    EXPECT_EQ(trace.find(encoded.toStdString()), std::string::npos) << trace;

    // The store lies outside the folder users copy around, and the secret is
    // in no file there.
    const std::string configFolder = app_get_config_directory();
    EXPECT_NE(store.compare(0, configFolder.size(), configFolder), 0);
    writeFile(configFolder + "/session.tpx", "passwordHash=" + handle + "\n");
    QDirIterator walk(QString::fromStdString(configFolder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        std::string text = readFile(walk.next().toStdString());
        EXPECT_EQ(text.find(secret), std::string::npos);
    }
    // In the store itself it is not in plain text either.
    EXPECT_EQ(readFile(store).find(secret), std::string::npos);
}

}  // namespace
