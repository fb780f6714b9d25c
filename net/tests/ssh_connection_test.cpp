// The SSH connection against an OpenSSH sshd that each test starts on
// 127.0.0.1: host-key trust, the logins, the shell's size and language, and
// the end of a connection whose server goes away.
#include "net/ssh_connection.h"
#include "net/tests/ssh_sshd_fixture.h"
#include "net/tests/held_resolver.h"
#include "net/tests/telnet_test_support.h"
#include "support/tav_dict.h"
#include "support/tests/filling_folder.h"
#include "support/tests/missing_peer.h"
#include "support/tests/reserved_port.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using sshtest::Sshd;
using sshtest::TempDir;

namespace {

// One scripted answer to an entry dialog, matched by title.
struct EntryAnswer {
    std::string title;
    std::string text;
    bool save = false;
};

// Stands in for the window layer's boxes: records every dialog as
// "KIND: TITLE: TEXT" and answers from the script. An entry without a
// scripted answer is cancelled.
struct ScriptedDialogs {
    std::vector<std::string> shown;
    std::vector<EntryAnswer> entries;
    std::vector<std::string> offeredSaveTexts;
    bool answerYes = false;
    std::function<void()> beforeEntryAnswer;

    static void showError(void *context, pgl_s *, const char *message)
    {
        static_cast<ScriptedDialogs *>(context)->shown.push_back(std::string("error: ") + message);
    }
    static bool askYesNo(void *context, pgl_s *, const char *title, const char *message)
    {
        auto *self = static_cast<ScriptedDialogs *>(context);
        self->shown.push_back(std::string("question: ") + title + ": " + message);
        return self->answerYes;
    }
    static char *getEntry(void *context, pgl_s *, const char *title, int, const char *message, const char *saveText,
                          int *flags)
    {
        auto *self = static_cast<ScriptedDialogs *>(context);
        self->shown.push_back(std::string("entry: ") + title + ": " + message);
        self->offeredSaveTexts.push_back(saveText ? saveText : "(none)");
        *flags = 0;
        for (auto it = self->entries.begin(); it != self->entries.end(); ++it) {
            if (it->title != title)
                continue;
            if (self->beforeEntryAnswer)
                self->beforeEntryAnswer();
            *flags = 1 | (it->save ? 2 : 0);
            char *text = strdup(it->text.c_str());
            self->entries.erase(it);
            return text;
        }
        return nullptr;
    }

    static void showWarning(void *context, pgl_s *, const char *title, const char *message)
    {
        static_cast<ScriptedDialogs *>(context)->shown.push_back(std::string("warning: ") + title + ": " + message);
    }

    TavConnectionDialogs table() { return {this, showError, askYesNo, getEntry, showWarning}; }

    std::vector<std::string> errors() const
    {
        std::vector<std::string> found;
        for (const std::string &line : shown)
            if (line.rfind("error: ", 0) == 0)
                found.push_back(line.substr(7));
        return found;
    }
};

constexpr auto kConnectLimit = std::chrono::seconds(30);

// Drives the connect as the session's tick does; the last result.
int connectNow(TavSSHConnection &connection)
{
    int result = connection.MakeConnection();
    auto deadline = std::chrono::steady_clock::now() + kConnectLimit;
    while (result == -2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        result = connection.ContinueConnection();
    }
    return result;
}

// Reads until the output holds the wanted text or the time is up.
std::string readUntil(TavSSHConnection &connection, const std::string &wanted, int seconds = 15)
{
    std::string output;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    unsigned char buffer[1024];
    while (output.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        long count = connection.Read(buffer, sizeof buffer);
        if (count < 0)
            break;
        if (count == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        output.append(reinterpret_cast<char *>(buffer), static_cast<size_t>(count));
    }
    return output;
}

// Runs an echo whose output differs from the typed command (the quotes split
// the end mark), so the terminal's echo of the command line never matches.
std::string shellValue(TavSSHConnection &connection, const std::string &expression)
{
    std::string command = "echo ZEL-BEGIN-" + expression + "-ZEL-''END\n";
    connection.Comout(reinterpret_cast<const unsigned char *>(command.data()), command.size());
    std::string output = readUntil(connection, "-ZEL-END\r\n");
    size_t end = output.rfind("-ZEL-END\r\n");
    size_t begin = output.rfind("ZEL-BEGIN-", end);
    if (end == std::string::npos || begin == std::string::npos)
        return "(no answer: " + output + ")";
    begin += std::strlen("ZEL-BEGIN-");
    return output.substr(begin, end - begin);
}

// One connection with its own SSH folder and settings.
class SshConnectionTest : public ::testing::Test {
protected:
    SshConnectionTest() : sshFolder("ssh-folder")
    {
        dict.setStringForKey("node", "127.0.0.1");
        dict.setStringForKey("user", sshtest::kUser);
        dict.setStringForKey("sshConfigDir", sshFolder.path());
        dict.setIntForKey("lines", 24);
        dict.setIntForKey("col", 80);
        dict.setIntForKey("emulate", 12);
        dict.setStringForKey("AcceptSSHFingerprints", "1");
        dict.setIntForKey("sshTimeout", 10);
    }

    void SetUp() override
    {
        std::string reason = sshtest::sshdUnavailable();
        if (!reason.empty())
            ZEL_MISSING_PEER(reason);
    }

    // The connection for the server's port, with the dialogs scripted.
    TavSSHConnection &connection(const Sshd &server)
    {
        dict.setIntForKey("sshport", server.port());
        made.reset(new TavSSHConnection);
        made->setDialogs(dialogs.table());
        made->UseDictionary(&dict);
        return *made;
    }

    TempDir sshFolder;
    TavDict dict;
    ScriptedDialogs dialogs;
    std::unique_ptr<TavSSHConnection> made;
};

TEST_F(SshConnectionTest, PasswordLoginCarriesLanguageAndTerminalSize)
{
    Sshd server;
    ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
    dict.setStringForKey("password", sshtest::kPassword);
    dict.setStringForKey("language", "de_CH.UTF-8");
    dict.setIntForKey("lines", 33);
    dict.setIntForKey("col", 101);
    TavSSHConnection &ssh = connection(server);

    int descriptor = connectNow(ssh);
    ASSERT_GT(descriptor, 0) << server.log();
    EXPECT_TRUE(ssh.IsConnected());
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front();
    // A late tick of the connect neither logs in again nor drops the shell.
    EXPECT_EQ(ssh.ContinueConnection(), descriptor);
    EXPECT_EQ(shellValue(ssh, "$LANG"), "de_CH.UTF-8");
    EXPECT_NE(server.log().find("Setting env 0: LANG=de_CH.UTF-8"), std::string::npos) << server.log();
    EXPECT_EQ(shellValue(ssh, "$TERM"), "vt220");
    EXPECT_EQ(shellValue(ssh, "$(stty size)"), "33 101");
    EXPECT_EQ(shellValue(ssh, "$(whoami)"), "zeltest");

    ssh.ChangePtySize(40, 132);
    EXPECT_EQ(shellValue(ssh, "$(stty size)"), "40 132");
}

TEST_F(SshConnectionTest, FixedSizeAndNoPtySizingRuleTheHostSize)
{
    Sshd server;
    ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
    dict.setStringForKey("password", sshtest::kPassword);
    dict.setIntForKey("connFixedRows", 30);
    dict.setIntForKey("connFixedCols", 77);
    TavSSHConnection &ssh = connection(server);
    ASSERT_GT(connectNow(ssh), 0) << server.log();
    EXPECT_EQ(shellValue(ssh, "$(stty size)"), "30 77");
    ssh.ChangePtySize(50, 150);
    EXPECT_EQ(shellValue(ssh, "$(stty size)"), "30 77");

    Sshd second;
    ASSERT_TRUE(second.start({"KbdInteractiveAuthentication=no"}));
    dict.setStringForKey("connFixedRows", nullptr);
    dict.setStringForKey("connFixedCols", nullptr);
    dict.setStringForKey("connNoPtySizing", "1");
    TavSSHConnection &unsized = connection(second);
    ASSERT_GT(connectNow(unsized), 0) << second.log();
    unsized.ChangePtySize(50, 150);
    EXPECT_EQ(shellValue(unsized, "$(stty size)"), "24 80");
}

TEST_F(SshConnectionTest, EmptyLanguageSendsNoLang)
{
    Sshd server;
    ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
    dict.setStringForKey("password", sshtest::kPassword);
    TavSSHConnection &ssh = connection(server);
    ASSERT_GT(connectNow(ssh), 0) << server.log();
    EXPECT_EQ(server.log().find("Setting env"), std::string::npos) << server.log();
}

TEST_F(SshConnectionTest, WrongPasswordIsAskedAgainUntilCancelled)
{
    struct Case {
        const char *name;
        std::vector<EntryAnswer> answers;
        bool connects;
        int passwordErrors;
    };
    const Case cases[] = {
        {"cancelled after one more wrong password", {{"Password entry", "still-wrong", false}}, false, 2},
        {"the right password typed and saved", {{"Password entry", sshtest::kPassword, true}}, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sshd server;
        ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
        dialogs = ScriptedDialogs();
        dialogs.entries = c.answers;
        dict.setStringForKey("password", "wrong-saved-password");
        TavSSHConnection &ssh = connection(server);
        int result = connectNow(ssh);

        // The user's Cancel ends the log-in without a message of its own.
        std::vector<std::string> expectedErrors(static_cast<size_t>(c.passwordErrors),
                                                "Unable to authenticate using password.");
        EXPECT_EQ(dialogs.errors(), expectedErrors);
        EXPECT_EQ(result > 0, c.connects) << result;
        // Every refusal is followed by a fresh prompt; the last one was cancelled.
        size_t prompts = 0;
        for (const std::string &line : dialogs.shown)
            if (line == "entry: Password entry: Please enter your password")
                ++prompts;
        EXPECT_EQ(prompts, static_cast<size_t>(c.passwordErrors));
        EXPECT_EQ(ssh.NeedToSavePassword(), c.connects);
        EXPECT_EQ(dict.stringValueForKey("password"), c.connects ? sshtest::kPassword : "wrong-saved-password");
        dict.setStringForKey("password", "");
    }
}

TEST_F(SshConnectionTest, EntryDontSaveKeepsTypedSecretsOutOfTheDictionary)
{
    Sshd server;
    ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
    dict.setStringForKey("entryDontSave", "1");
    dialogs.entries = {{"Password entry", sshtest::kPassword, true}};
    TavSSHConnection &ssh = connection(server);
    ASSERT_GT(connectNow(ssh), 0) << server.log();
    EXPECT_EQ(dialogs.offeredSaveTexts, std::vector<std::string>{"(none)"});
    EXPECT_FALSE(ssh.NeedToSavePassword());
    EXPECT_EQ(dict.stringValueForKey("password"), "");
}

TEST_F(SshConnectionTest, KeyboardInteractiveAnswersPasswordPromptWithoutDialog)
{
    Sshd server;
    ASSERT_TRUE(server.start({"PasswordAuthentication=no"}));
    dict.setStringForKey("password", sshtest::kPassword);
    TavSSHConnection &ssh = connection(server);
    ASSERT_GT(connectNow(ssh), 0) << server.log();
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front();
    EXPECT_NE(server.log().find("keyboard-interactive"), std::string::npos);
}

TEST_F(SshConnectionTest, KeyboardInteractivePasswordPromptWithoutPasswordAsksWithSaveBox)
{
    Sshd server;
    ASSERT_TRUE(server.start({"PasswordAuthentication=no"}));
    dialogs.entries = {{"Password: ", sshtest::kPassword, true}};
    TavSSHConnection &ssh = connection(server);
    ASSERT_GT(connectNow(ssh), 0) << server.log();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], "entry: Password: : Password: ");
    EXPECT_EQ(dialogs.offeredSaveTexts[0], "Save Password");
    EXPECT_TRUE(ssh.NeedToSavePassword());
    EXPECT_EQ(dict.stringValueForKey("password"), sshtest::kPassword);
}

TEST_F(SshConnectionTest, KeyboardInteractiveOtherPromptOpensDialogAndKeepsPercent)
{
    if (!sshtest::havePromptingService())
        ZEL_MISSING_PEER("/etc/pam.d/zel-sshd-prompt missing: run tools/install-deps.sh");
    Sshd server;
    ASSERT_TRUE(server.start({"PasswordAuthentication=no"}, true));
    // The server's question holds a '%': it must reach the dialog unchanged,
    // and a saved password does not answer it.
    const std::string prompt = "Verification 100% sure\nPassword: ";
    dict.setStringForKey("password", sshtest::kPassword);
    dialogs.entries = {{prompt, sshtest::kPassword, false}};
    TavSSHConnection &ssh = connection(server);
    ASSERT_GT(connectNow(ssh), 0) << server.log();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], "entry: " + prompt + ": Keyboard interactive:\n\n" + prompt);
    EXPECT_EQ(dialogs.offeredSaveTexts[0], "(none)");
}

// Cancel in any log-in box ends the log-in at once: no further box, and no
// message that blames the server. The password box is not followed by the
// keyboard-interactive one, the pass-phrase box not by the password box.
TEST_F(SshConnectionTest, CancelInALogInBoxEndsTheLogInWithoutAMessage)
{
    struct Case {
        const char *name;
        std::vector<std::string> serverOptions;
        bool withKey;
        bool withUser;
        std::string box;
    };
    const Case cases[] = {
        {"password", {}, false, true, "entry: Password entry: Please enter your password"},
        {"keyboard-interactive", {"PasswordAuthentication=no"}, false, true, "entry: Password: : Password: "},
        {"pass phrase",
         {},
         true,
         true,
         "entry: Private key passphrase: Please enter your passphrase for your private key"},
        {"user name", {}, false, false, "entry: Username required:                 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        telnettest::TraceCapture trace(TRACE_CONNECTION);
        Sshd server;
        ASSERT_TRUE(server.start(c.serverOptions));
        dialogs = ScriptedDialogs();
        dict.setStringForKey("user", c.withUser ? sshtest::kUser : "");
        dict.setStringForKey("usePub", c.withKey ? "1" : "0");
        dict.setStringForKey("sshPublicKey", c.withKey ? (sshtest::userKeys().encrypted + ".pub").c_str() : "");
        TavSSHConnection &ssh = connection(server);
        EXPECT_EQ(connectNow(ssh), 0);
        EXPECT_EQ(dialogs.shown, std::vector<std::string>{c.box});
        EXPECT_NE(trace.text().find("the user cancelled the log-in to 127.0.0.1"), std::string::npos) << trace.text();
    }
}

// Keys no host of these tests accepts, made once per test program: an
// ed25519 key and a DSA key (OpenSSH takes no DSA key at all).
std::string strangerKey(const char *type)
{
    static TempDir dir("ssh-stranger");
    const std::string path = dir.file(std::string("stranger_") + type);
    if (access(path.c_str(), R_OK) != 0)
        EXPECT_TRUE(sshtest::runProgram({"/usr/bin/ssh-keygen", "-q", "-t", type, "-N", "", "-f", path}));
    return path;
}

// The user keys by name, so that no key is made before a test needs one.
std::string userKey(const std::string &name)
{
    if (name == "stranger")
        return strangerKey("ed25519");
    if (name == "dsa")
        return strangerKey("dsa");
    const sshtest::UserKeys &keys = sshtest::userKeys();
    if (name == "ed25519")
        return keys.ed25519;
    if (name == "rsa")
        return keys.rsa;
    if (name == "encrypted")
        return keys.encrypted;
    if (name == "ecdsa")
        return keys.ecdsa;
    return std::string();
}

struct KeyCase {
    const char *name;
    // Keys copied into the SSH folder (with their ".pub"): name there, user key.
    std::vector<std::pair<std::string, std::string>> folderKeys;
    std::string publicKeyFile;  // "sshPublicKey": the ".pub" of this user key
    bool autoKey;
    std::vector<EntryAnswer> answers;
    bool passphraseSaved;
};

void PrintTo(const KeyCase &c, std::ostream *out)
{
    *out << c.name;
}

class SshKeyLoginTest : public SshConnectionTest, public ::testing::WithParamInterface<KeyCase> {};

// Only public-key logins are open on the server.
TEST_P(SshKeyLoginTest, LogsInWithKeyOnly)
{
    const KeyCase &c = GetParam();
    for (const auto &[name, key] : c.folderKeys) {
        ASSERT_TRUE(sshtest::copyFile(userKey(key), sshFolder.file(name)));
        ASSERT_TRUE(sshtest::copyFile(userKey(key) + ".pub", sshFolder.file(name + ".pub")));
    }
    if (!c.publicKeyFile.empty())
        dict.setStringForKey("sshPublicKey", (userKey(c.publicKeyFile) + ".pub").c_str());
    dict.setStringForKey("usePub", "1");
    dict.setStringForKey("sshAutoKey", c.autoKey ? "1" : "0");
    dialogs.entries = c.answers;

    Sshd server;
    ASSERT_TRUE(server.start({"PasswordAuthentication=no", "KbdInteractiveAuthentication=no"}));
    TavSSHConnection &ssh = connection(server);
    ASSERT_GT(connectNow(ssh), 0) << server.log() << (dialogs.shown.empty() ? "" : dialogs.shown.back());
    EXPECT_EQ(shellValue(ssh, "$(whoami)"), "zeltest");
    EXPECT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
    EXPECT_TRUE(dialogs.entries.empty()) << "an expected prompt did not come";
    EXPECT_EQ(ssh.NeedToSavePassphrase(), c.passphraseSaved);
    EXPECT_EQ(dict.stringValueForKey("sshPassphrase"), c.passphraseSaved ? sshtest::kKeyPassphrase : "");
}

const EntryAnswer kPassphraseSaved = {"Private key passphrase", sshtest::kKeyPassphrase, true};
const EntryAnswer kPassphraseNotSaved = {"Private key passphrase", sshtest::kKeyPassphrase, false};

INSTANTIATE_TEST_SUITE_P(
    Keys, SshKeyLoginTest,
    ::testing::Values(
        KeyCase{"AutoEd25519", {{"id_ed25519", "ed25519"}}, "", true, {}, false},
        KeyCase{"ExplicitRsa", {}, "rsa", false, {}, false},
        // The private key is found in the SSH folder as id_rsa.
        KeyCase{"FolderRsa", {{"id_rsa", "rsa"}}, "", false, {}, false},
        KeyCase{"ExplicitEncryptedSaved", {}, "encrypted", false, {kPassphraseSaved}, true},
        KeyCase{"ExplicitEncryptedNotSaved", {}, "encrypted", false, {kPassphraseNotSaved}, false},
        KeyCase{"AutoEncryptedSaved", {{"id_ed25519", "encrypted"}}, "", true, {kPassphraseSaved}, true},
        // A fresh configuration (no automatic method) offers
        // the folder's keys of every type ssh-keygen makes.
        KeyCase{"FolderEd25519", {{"id_ed25519", "ed25519"}}, "", false, {}, false},
        KeyCase{"FolderEcdsa", {{"id_ecdsa", "ecdsa"}}, "", false, {}, false},
        KeyCase{"FolderEncryptedEd25519", {{"id_ed25519", "encrypted"}}, "", false, {kPassphraseSaved}, true},
        // The key chosen is refused; the folder's key is taken.
        KeyCase{"ChosenRefusedThenFolderEd25519", {{"id_ed25519", "ed25519"}}, "stranger", false, {}, false}),
    [](const ::testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

TEST_F(SshConnectionTest, UnreadablePrivateKeyFallsThroughToPassword)
{
    // "sshPublicKey" names a key whose private half is missing: the key
    // method reports and the password method still logs in. A file that is
    // no private key gets no question for a pass phrase.
    TempDir keyFolder("ssh-lonely-pub");
    ASSERT_TRUE(sshtest::copyFile(sshtest::userKeys().rsa + ".pub", keyFolder.file("only.pub")));
    dict.setStringForKey("sshPublicKey", keyFolder.file("only.pub").c_str());
    dict.setStringForKey("usePub", "1");
    dict.setStringForKey("password", sshtest::kPassword);
    Sshd server;
    ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
    TavSSHConnection &ssh = connection(server);
    ASSERT_GT(connectNow(ssh), 0) << server.log();
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"error: Error reading private key."});
}

// A pass phrase that does not open the private key is said to be that, with
// the key file named; the password method then logs in, as after any key
// that cannot be read. A pass phrase typed at the question, one typed after
// a kept one did not open the key (a kept pass phrase of another key is
// asked again, not tried for ever), and one typed for the automatic method's
// key of the folder, also after a kept one.
TEST_F(SshConnectionTest, AWrongPassPhraseNamesTheKeyAndThePasswordFollows)
{
    struct Case {
        const char *name;
        bool autoKey;
        const char *stored;  // "sshPassphrase" before the connect
        std::vector<EntryAnswer> answers;
    } cases[] = {
        {"typed", false, "", {{"Private key passphrase", "not-it", true}}},
        // A kept one that does not open the key is asked for again.
        {"stored", false, "not-it-either", {{"Private key passphrase", "not-it", false}}},
        {"typed for the automatic method", true, "", {{"Private key passphrase", "not-it", false}}},
        {"stored for the automatic method", true, "not-it-either", {{"Private key passphrase", "not-it", false}}},
    };
    Sshd server;
    ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir keyFolder("ssh-locked-key");
        const std::string key = keyFolder.file("id_ed25519");
        ASSERT_TRUE(sshtest::copyFile(sshtest::userKeys().encrypted, key));
        ASSERT_TRUE(sshtest::copyFile(sshtest::userKeys().encrypted + ".pub", key + ".pub"));
        dialogs = ScriptedDialogs();
        dialogs.entries = c.answers;
        dict.setStringForKey("sshConfigDir", keyFolder.path().c_str());
        dict.setStringForKey("sshPublicKey", c.autoKey ? "" : (key + ".pub").c_str());
        dict.setStringForKey("sshAutoKey", c.autoKey ? "1" : "0");
        dict.setStringForKey("usePub", "1");
        dict.setStringForKey("sshPassphrase", c.stored);
        dict.setStringForKey("password", sshtest::kPassword);
        TavSSHConnection &ssh = connection(server);
        ASSERT_GT(connectNow(ssh), 0) << server.log();
        EXPECT_EQ(dialogs.errors(),
                  std::vector<std::string>{"The pass phrase did not open the private key " + key + "."});
        EXPECT_TRUE(dialogs.entries.empty()) << "the pass phrase was not asked for";
        EXPECT_NE(server.log().find("Accepted password"), std::string::npos) << server.log();
        // A pass phrase that opened nothing is not kept.
        EXPECT_FALSE(ssh.NeedToSavePassphrase());
        ssh.Disconnect();
    }
}

// A fresh configuration has the public-key method on ("usePub", "useAuth")
// whether or not the user has a key. With no key file in the SSH folder the
// method is skipped without a question and the password logs in.
TEST_F(SshConnectionTest, WithoutAKeyFilePublicKeyIsSkippedWithoutAQuestion)
{
    for (const char *autoKey : {"0", "1"}) {
        SCOPED_TRACE(std::string("sshAutoKey=") + autoKey);
        telnettest::TraceCapture trace(TRACE_CONNECTION | TRACE_ERRORS);
        dialogs = ScriptedDialogs();
        dict.setStringForKey("usePub", "1");
        dict.setStringForKey("useAuth", "1");
        dict.setStringForKey("sshAutoKey", autoKey);
        dict.setStringForKey("password", sshtest::kPassword);
        Sshd server;
        ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
        TavSSHConnection &ssh = connection(server);
        ASSERT_GT(connectNow(ssh), 0) << server.log();
        EXPECT_EQ(dialogs.shown, std::vector<std::string>());
        EXPECT_NE(server.log().find("Accepted password"), std::string::npos) << server.log();
        EXPECT_NE(trace.text().find("publicKeyMethod: no private key file in " + sshFolder.path() +
                                    ": public-key authentication skipped"),
                  std::string::npos)
            << trace.text();
        ssh.Disconnect();
    }
}

// The folder's keys are offered in turn (ed25519, ECDSA, RSA, DSA): one the
// host refuses is passed over without a word when a later one logs in; only
// when the host takes none is the refusal told, once, and the password
// follows.
TEST_F(SshConnectionTest, TheFoldersKeysAreOfferedInTurn)
{
    struct Case {
        const char *name;
        // Keys copied into the SSH folder (with their ".pub"): name there, key.
        std::vector<std::pair<std::string, std::string>> folderKeys;
        bool byKey;  // logged in by a key, else by the password
    } cases[] = {
        {"a refused ed25519 key before an accepted RSA key", {{"id_ed25519", "stranger"}, {"id_rsa", "rsa"}}, true},
        {"an RSA key before a DSA key", {{"id_dsa", "dsa"}, {"id_rsa", "rsa"}}, true},
        {"only keys the host refuses", {{"id_ed25519", "stranger"}, {"id_dsa", "dsa"}}, false},
    };
    Sshd server;
    ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir keyFolder("ssh-in-turn");
        for (const auto &[name, key] : c.folderKeys) {
            ASSERT_TRUE(sshtest::copyFile(userKey(key), keyFolder.file(name)));
            ASSERT_TRUE(sshtest::copyFile(userKey(key) + ".pub", keyFolder.file(name + ".pub")));
        }
        dialogs = ScriptedDialogs();
        dict.setStringForKey("sshConfigDir", keyFolder.path().c_str());
        dict.setStringForKey("usePub", "1");
        dict.setStringForKey("password", sshtest::kPassword);
        const size_t logBefore = server.log().size();
        TavSSHConnection &ssh = connection(server);
        ASSERT_GT(connectNow(ssh), 0) << server.log();
        const std::string log = server.log().substr(logBefore);
        if (c.byKey) {
            EXPECT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
            EXPECT_NE(log.find("Accepted publickey"), std::string::npos) << log;
        } else {
            EXPECT_EQ(dialogs.errors(),
                      std::vector<std::string>{"Error connecting to 127.0.0.1: Public key rejected."});
            EXPECT_NE(log.find("Accepted password"), std::string::npos) << log;
        }
        ssh.Disconnect();
    }
}

TEST_F(SshConnectionTest, EmptyUserIsAsked)
{
    struct Case {
        const char *name;
        std::vector<EntryAnswer> answers;
        bool connects;
    };
    const Case cases[] = {
        {"typed and saved", {{"Username required", sshtest::kUser, true}}, true},
        {"cancelled", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sshd server;
        ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
        dialogs = ScriptedDialogs();
        dialogs.entries = c.answers;
        dict.setStringForKey("user", "");
        dict.setStringForKey("password", sshtest::kPassword);
        TavSSHConnection &ssh = connection(server);
        int result = connectNow(ssh);
        EXPECT_EQ(result > 0, c.connects);
        ASSERT_FALSE(dialogs.shown.empty());
        EXPECT_EQ(dialogs.shown[0], "entry: Username required:                 ");
        EXPECT_EQ(ssh.NeedToSaveUsername(), c.connects);
        EXPECT_EQ(dict.stringValueForKey("user"), c.connects ? sshtest::kUser : "");
        // A cancelled question ends the connect without a message.
        EXPECT_TRUE(dialogs.errors().empty()) << dialogs.errors().front();
    }
}

TEST_F(SshConnectionTest, UnknownHostIsAskedAndRecordedOnYes)
{
    Sshd server;
    ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
    const std::string knownHosts = sshFolder.file("known_hosts");
    ASSERT_TRUE(sshtest::writeFile(knownHosts, ""));
    dict.setStringForKey("AcceptSSHFingerprints", "0");
    dict.setStringForKey("password", sshtest::kPassword);

    const std::string hostKey = server.hostKeyLine();
    const std::string question = "question: Unknown host key: The server is unknown. Do you trust the host key\n\n" +
        sshtest::sha1Fingerprint(hostKey) + "\n" + sshtest::sha256Fingerprint(hostKey);

    dialogs.answerYes = false;
    EXPECT_LE(connectNow(connection(server)), 0);
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{question});
    EXPECT_EQ(sshtest::readFile(knownHosts), "");

    dialogs = ScriptedDialogs();
    dialogs.answerYes = true;
    EXPECT_GT(connectNow(connection(server)), 0);
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{question});
    EXPECT_NE(sshtest::readFile(knownHosts).find("[127.0.0.1]:" + std::to_string(server.port())), std::string::npos);

    dialogs = ScriptedDialogs();
    EXPECT_GT(connectNow(connection(server)), 0);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front();
}

TEST_F(SshConnectionTest, MissingKnownHostsFileIsCreatedWhenAccepted)
{
    Sshd server;
    ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
    dict.setStringForKey("password", sshtest::kPassword);
    // The SSH folder itself may not be there yet: it is made, private.
    for (const std::string &folder : {sshFolder.path(), sshFolder.file("home/.ssh")}) {
        SCOPED_TRACE(folder);
        dict.setStringForKey("sshConfigDir", folder);
        dialogs = ScriptedDialogs();
        // "AcceptSSHFingerprints" 1 (the fixture's): no question at all.
        EXPECT_GT(connectNow(connection(server)), 0);
        EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front();
        EXPECT_NE(sshtest::readFile(folder + "/known_hosts").find("ssh-ed25519"), std::string::npos);
        struct stat info;
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        if (folder != sshFolder.path())
            EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

// An accepted host key is kept whole or not at all, and one that could not
// be kept is told in a box naming the file and why, once per file in a run,
// while the connection goes on. The library's own update appended in place:
// a full disk left a cut line that the next entry ran into, an editor's last
// line without its line end swallowed the entry, and every later start asked
// again, with no word of why.
TEST_F(SshConnectionTest, AnAcceptedHostKeyIsKeptWholeOrToldOnce)
{
    Sshd server;
    ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
    dict.setStringForKey("password", sshtest::kPassword);
    const std::string hostKey = server.hostKeyLine();
    const std::string entry =
        "[127.0.0.1]:" + std::to_string(server.port()) + " " + hostKey.substr(0, hostKey.rfind(' ')) + "\n";
    const std::string otherKey = sshtest::readFile(sshtest::userKeys().ed25519 + ".pub");
    const std::string otherLine = "other.example " + otherKey.substr(0, otherKey.rfind(' ')) + "\n";

    // Made after sshd started: a file-size limit, where no tmpfs can be
    // mounted, would bind sshd too.
    testsupport::FillingFolder full(4096);
    ASSERT_TRUE(full.ready()) << "no full folder could be made";
    // 39 bytes short of the folder's room, as the file that was cut.
    std::string fullText;
    while (fullText.size() + otherLine.size() < 4057 - 8)
        fullText += otherLine;
    fullText += "#" + std::string(4057 - fullText.size() - 2, '-') + "\n";
    ASSERT_EQ(fullText.size(), 4057u);

    struct Case {
        const char *name;
        std::string folder;
        std::string before;  // the file's bytes, or the link target's
        bool link;           // known_hosts is a link to "hosts.real" beside it
        mode_t mode;
        std::string after;    // what the file holds after the Yes
        std::string warning;  // the box's text; empty: none
    };
    const std::string fullKnownHosts = full.path() + "/known_hosts";
    const Case cases[] = {
        {"a last line without its line end", sshFolder.path(), "# mine", false, 0644, "# mine\n" + entry, ""},
        {"a link to the file", sshFolder.path(), otherLine, true, 0640, otherLine + entry, ""},
        {"a full disk", full.path(), fullText, false, 0644, fullText,
         "warning: Host key not saved: The host key of 127.0.0.1 (port " + std::to_string(server.port()) +
             ") is trusted for this connection only: it could not be saved to " + fullKnownHosts +
             ": it could not be written (" + full.reason() + ")."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string knownHosts = c.folder + "/known_hosts";
        const std::string real = c.link ? c.folder + "/hosts.real" : knownHosts;
        unlink(knownHosts.c_str());
        ASSERT_TRUE(sshtest::writeFile(real, c.before));
        ASSERT_EQ(chmod(real.c_str(), c.mode), 0);
        if (c.link)
            ASSERT_EQ(symlink("hosts.real", knownHosts.c_str()), 0);
        dict.setStringForKey("sshConfigDir", c.folder);

        // Twice: the second connect meets the same file and says nothing more.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            dict.setStringForKey("AcceptSSHFingerprints", "0");
            dialogs = ScriptedDialogs();
            dialogs.answerYes = true;
            TavSSHConnection &ssh = connection(server);
            ASSERT_GT(connectNow(ssh), 0) << ::testing::PrintToString(dialogs.shown);
            EXPECT_EQ(shellValue(ssh, "on"), "on");
            std::vector<std::string> warnings;
            for (const std::string &line : dialogs.shown)
                if (line.rfind("warning: ", 0) == 0 || line.rfind("error: ", 0) == 0)
                    warnings.push_back(line.substr(0, line.find("\n\n")));
            const bool kept = c.after != c.before;
            if (attempt == 1 && !c.warning.empty())
                EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
            else
                EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
            // A kept key is known at the next connect: no question then.
            const bool asked = !dialogs.shown.empty() && dialogs.shown[0].rfind("question: Unknown host key", 0) == 0;
            EXPECT_EQ(asked, attempt == 1 || !kept);
            EXPECT_EQ(sshtest::readFile(real), c.after);
            struct stat info;
            ASSERT_EQ(lstat(knownHosts.c_str(), &info), 0);
            EXPECT_EQ(S_ISLNK(info.st_mode), c.link);
            ASSERT_EQ(stat(real.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, c.mode);
            ssh.Disconnect();
        }
        unlink(knownHosts.c_str());
        unlink(real.c_str());
    }
}

TEST_F(SshConnectionTest, ChangedHostKeyIsRefusedWithoutQuestion)
{
    Sshd server;
    ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
    dict.setStringForKey("password", sshtest::kPassword);
    // Another ed25519 key recorded for this host and port.
    const std::string otherKey = sshtest::readFile(sshtest::userKeys().ed25519 + ".pub");
    const std::string entry =
        "[127.0.0.1]:" + std::to_string(server.port()) + " " + otherKey.substr(0, otherKey.rfind(' ')) + "\n";
    const std::string knownHosts = sshFolder.file("known_hosts");
    ASSERT_TRUE(sshtest::writeFile(knownHosts, entry));
    const std::string hostKey = server.hostKeyLine();

    for (const char *accept : {"0", "1"}) {
        SCOPED_TRACE(std::string("AcceptSSHFingerprints ") + accept);
        dialogs = ScriptedDialogs();
        dialogs.answerYes = true;
        dict.setStringForKey("AcceptSSHFingerprints", accept);
        EXPECT_LE(connectNow(connection(server)), 0);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        const std::string &message = dialogs.shown[0];
        EXPECT_EQ(message.rfind("error: 127.0.0.1 has a changed host key.", 0), 0u) << message;
        EXPECT_NE(message.find(sshtest::sha1Fingerprint(hostKey) + "\n" + sshtest::sha256Fingerprint(hostKey)),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(knownHosts), std::string::npos) << message;
        EXPECT_EQ(sshtest::readFile(knownHosts), entry);
    }
}

TEST_F(SshConnectionTest, HostKnownWithKeyOfAnotherTypeIsRefused)
{
    Sshd server;
    ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
    dict.setStringForKey("password", sshtest::kPassword);
    // The host is on record with an RSA key; it shows its ed25519 key.
    const std::string rsaKey = sshtest::readFile(sshtest::userKeys().rsa + ".pub");
    const std::string entry =
        "[127.0.0.1]:" + std::to_string(server.port()) + " " + rsaKey.substr(0, rsaKey.rfind(' ')) + "\n";
    const std::string knownHosts = sshFolder.file("known_hosts");
    ASSERT_TRUE(sshtest::writeFile(knownHosts, entry));
    dialogs.answerYes = true;
    EXPECT_LE(connectNow(connection(server)), 0);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].rfind("error: 127.0.0.1 is known with a key of another type.", 0), 0u)
        << dialogs.shown[0];
    EXPECT_EQ(sshtest::readFile(knownHosts), entry);
}

TEST_F(SshConnectionTest, ServerGoneEndsSession)
{
    Sshd server;
    ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
    dict.setStringForKey("password", sshtest::kPassword);
    TavSSHConnection &ssh = connection(server);
    ASSERT_GT(connectNow(ssh), 0);
    EXPECT_EQ(shellValue(ssh, "ok"), "ok");
    server.stop();

    unsigned char buffer[1024];
    long result = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (result >= 0 && std::chrono::steady_clock::now() < deadline) {
        result = ssh.Read(buffer, sizeof buffer);
        if (result == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ssh.HasData(), -1);
}

TEST_F(SshConnectionTest, ShellExitEndsSession)
{
    Sshd server;
    ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
    dict.setStringForKey("password", sshtest::kPassword);
    TavSSHConnection &ssh = connection(server);
    ASSERT_GT(connectNow(ssh), 0);
    ssh.Comout(reinterpret_cast<const unsigned char *>("exit\n"), 5);
    readUntil(ssh, "never printed", 10);
    unsigned char buffer[64];
    EXPECT_EQ(ssh.Read(buffer, sizeof buffer), -1);
    ssh.Disconnect();
    EXPECT_FALSE(ssh.IsConnected());
    EXPECT_EQ(ssh.Read(buffer, sizeof buffer), -1);
}

TEST_F(SshConnectionTest, SilentPeerEndsConnectWithinTimeout)
{
    sshtest::SilentPeer peer;
    dict.setIntForKey("sshTimeout", 2);
    dict.setIntForKey("sshport", peer.port());
    TavSSHConnection ssh;
    ssh.setDialogs(dialogs.table());
    ssh.UseDictionary(&dict);
    auto start = std::chrono::steady_clock::now();
    EXPECT_LE(connectNow(ssh), 0);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(1900));
    // Room for a loaded machine; a connect that waited for its own end would
    // take far longer.
    EXPECT_LT(elapsed, std::chrono::seconds(20));
    ASSERT_EQ(dialogs.errors().size(), 1u);
    EXPECT_EQ(dialogs.errors()[0].rfind("Error connecting to 127.0.0.1: ", 0), 0u) << dialogs.errors()[0];
}

TEST_F(SshConnectionTest, ServerSilentDuringAuthenticationEndsConnect)
{
    Sshd server;
    ASSERT_TRUE(server.start({"PasswordAuthentication=no"}));
    dict.setIntForKey("sshTimeout", 2);
    dialogs.entries = {{"Password: ", sshtest::kPassword, false}};
    dialogs.beforeEntryAnswer = [&server] { server.freezeConnections(); };
    TavSSHConnection &ssh = connection(server);
    auto start = std::chrono::steady_clock::now();
    EXPECT_LE(connectNow(ssh), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
    server.thawConnections();
    ASSERT_EQ(dialogs.errors().size(), 1u);
    EXPECT_EQ(dialogs.errors()[0], "Error connecting to 127.0.0.1: the server stopped answering for 2 seconds");
}

TEST_F(SshConnectionTest, RefusedPortShowsLibraryError)
{
    testsupport::ReservedPort reserved;
    dict.setIntForKey("sshport", reserved.port());
    TavSSHConnection ssh;
    ssh.setDialogs(dialogs.table());
    ssh.UseDictionary(&dict);
    EXPECT_LE(connectNow(ssh), 0);
    ASSERT_EQ(dialogs.errors().size(), 1u);
    EXPECT_EQ(dialogs.errors()[0].rfind("Error connecting to 127.0.0.1: ", 0), 0u) << dialogs.errors()[0];
}

// An SSH-2 KEXINIT packet (unencrypted, as before the first key exchange)
// that offers only the given key-exchange method.
std::string kexinitPacket(const std::string &kexMethod)
{
    std::string payload(1, '\x14');      // SSH_MSG_KEXINIT
    payload += std::string(16, '\x5a');  // cookie
    auto nameList = [&payload](const std::string &names) {
        uint32_t length = static_cast<uint32_t>(names.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            payload += static_cast<char>((length >> shift) & 0xff);
        payload += names;
    };
    nameList(kexMethod);
    nameList("ssh-ed25519");
    for (int direction = 0; direction < 2; ++direction)
        nameList("aes128-ctr");
    for (int direction = 0; direction < 2; ++direction)
        nameList("hmac-sha2-256");
    for (int direction = 0; direction < 2; ++direction)
        nameList("none");
    for (int direction = 0; direction < 2; ++direction)
        nameList("");
    payload += std::string(5, '\0');  // first_kex_packet_follows, reserved
    // Padding of at least 4 bytes to a multiple of 8, length field included.
    size_t padding = 8 - (4 + 1 + payload.size()) % 8;
    if (padding < 4)
        padding += 8;
    std::string packet;
    uint32_t length = static_cast<uint32_t>(1 + payload.size() + padding);
    for (int shift = 24; shift >= 0; shift -= 8)
        packet += static_cast<char>((length >> shift) & 0xff);
    packet += static_cast<char>(padding);
    packet += payload + std::string(padding, '\0');
    return packet;
}

// A host with no key-exchange method in common closes the connection right
// after its offer; the library's own text names the key exchange every time,
// not a socket error with a stale errno that followed it. Against sshd
// limited to a method this client lacks, and against a host that offers an
// unknown method and closes as soon as it has sent its offer.
TEST_F(SshConnectionTest, NoCommonKeyExchangeIsNamedEveryTime)
{
    const std::string expected = "Error connecting to 127.0.0.1: kex error : no match for method kex algos";
    Sshd server;
    ASSERT_TRUE(server.start({"KexAlgorithms=sntrup761x25519-sha512@openssh.com"}));
    for (int run = 1; run <= 10; ++run) {
        SCOPED_TRACE("sshd, run " + std::to_string(run));
        dialogs = ScriptedDialogs();
        EXPECT_EQ(connectNow(connection(server)), 0);
        ASSERT_EQ(dialogs.errors().size(), 1u) << server.log();
        EXPECT_EQ(dialogs.errors()[0].rfind(expected, 0), 0u) << dialogs.errors()[0];
    }

    const std::string offer = telnettest::hex("SSH-2.0-ZelTest\r\n" + kexinitPacket("unknown-kex@zel.test"));
    for (int run = 1; run <= 10; ++run) {
        SCOPED_TRACE("scripted host, run " + std::to_string(run));
        telnettest::PeerProcess host({"python3", telnettest::peerScript("scripted_host.py"), "--step",
                                      "wait:" + telnettest::hex("SSH-"), "--step", "send:" + offer, "--step", "close"});
        int port = host.readPort();
        ASSERT_GT(port, 0);
        dialogs = ScriptedDialogs();
        dict.setIntForKey("sshport", port);
        TavSSHConnection ssh;
        ssh.setDialogs(dialogs.table());
        ssh.UseDictionary(&dict);
        EXPECT_EQ(connectNow(ssh), 0);
        ASSERT_EQ(dialogs.errors().size(), 1u);
        EXPECT_EQ(dialogs.errors()[0].rfind(expected, 0), 0u) << dialogs.errors()[0];
        EXPECT_NE(dialogs.errors()[0].find("unknown-kex@zel.test"), std::string::npos) << dialogs.errors()[0];
    }
}

// What a host sends is shown as text, never as commands: its banner or the
// names it offers for the key exchange, with an escape sequence that would
// retitle and clear a terminal, reach the box and the trace on standard
// error with their control characters escaped, and a line break among the
// names does not split the box's message.
TEST_F(SshConnectionTest, AHostsTextIsShownWithItsControlsEscaped)
{
    struct Case {
        const char *name;
        std::string offer;
        std::string shown;  // how the box shows the host's text
    } cases[] = {
        {"a banner", "SSH-1.0-\x1b]0;PWNED\x07\x1b[2J\r\n", "SSH-1.0-\\x1B]0;PWNED\\x07\\x1B[2J"},
        {"key-exchange names", "SSH-2.0-ZelTest\r\n" + kexinitPacket("PWNED\x1b]0;title\x07\x1b[2J\nnext@zel.test"),
         "PWNED\\x1B]0;title\\x07\\x1B[2J\\x0Anext@zel.test"},
        // 8-bit controls, which are no UTF-8: CSI 2 J, CSI 31 m, an OSC.
        {"a banner with bare C1 bytes",
         "SSH-1.0-PWNED\x9b"
         "2J\x9b"
         "31mRED\x9d"
         "0;T\x9c\r\n",
         "SSH-1.0-PWNED\\x9B2J\\x9B31mRED\\x9D0;T\\x9C"},
    };
    // The control bytes of a text (C0, and the C1 bytes a terminal with
    // 8-bit controls obeys), as hex; "" when there are none. The texts here
    // are ASCII, so no such byte belongs to a character.
    auto controls = [](const std::string &text, bool lineBreaks) {
        std::string found;
        for (unsigned char c : text) {
            if ((c < 0x20 && !(lineBreaks && c == '\n')) || (c >= 0x80 && c <= 0x9F)) {
                char code[8];
                std::snprintf(code, sizeof code, "%02x ", c);
                found += code;
            }
        }
        return found;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        telnettest::PeerProcess host({"python3", telnettest::peerScript("scripted_host.py"), "--step",
                                      "send:" + telnettest::hex(c.offer), "--step", "close"});
        int port = host.readPort();
        ASSERT_GT(port, 0);
        dialogs = ScriptedDialogs();
        dict.setIntForKey("sshport", port);
        TavSSHConnection ssh;
        ssh.setDialogs(dialogs.table());
        ssh.UseDictionary(&dict);
        std::fflush(stderr);
        ::testing::internal::CaptureStderr();
        int oldMask = TE_Trace_SetMask(TRACE_CONNECTION | TRACE_SSH | TRACE_ERRORS);
        int oldRoute = TE_Trace_SetRoute(TRACE_ROUTE_STDERR);
        int result = connectNow(ssh);
        TE_Trace_SetRoute(oldRoute);
        TE_Trace_SetMask(oldMask);
        std::fflush(stderr);
        const std::string traced = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0);
        ASSERT_EQ(dialogs.errors().size(), 1u);
        const std::string box = dialogs.errors()[0];
        EXPECT_EQ(box.rfind("Error connecting to 127.0.0.1: ", 0), 0u) << box;
        EXPECT_NE(box.find(c.shown), std::string::npos) << box;
        EXPECT_EQ(controls(box, false), "") << box;
        EXPECT_NE(traced.find("PWNED"), std::string::npos) << traced;
        EXPECT_EQ(controls(traced, true), "") << traced;
    }
}

// While the host's name is looked up the connect returns at once, as many
// times as the session's ticks ask, and shows nothing; the answer then gives
// the login, or the one message of a name that is not known. The host key is
// still checked under the name, not the address.
TEST_F(SshConnectionTest, ASlowHostNameLookupNeverHoldsTheCaller)
{
    Sshd server;
    ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
    dict.setStringForKey("password", sshtest::kPassword);
    // The SSH folder's config file names another host for an alias.
    {
        std::FILE *config = std::fopen((sshFolder.path() + "/config").c_str(), "w");
        ASSERT_NE(config, nullptr);
        std::fputs("Host zel-alias\n  HostName zel-aliased.test\n", config);
        std::fclose(config);
    }
    struct Case {
        const char *name;
        const char *node;
        int answer;
        bool closedPort;
        const char *lookedUp;  // the name asked of the resolver, and the key's name
        const char *error;     // null: the login succeeds
    } cases[] = {
        {"the name is found", "zel-slow.test", kLookupFound, false, "zel-slow.test", nullptr},
        {"an alias of the config file", "zel-alias", kLookupFound, false, "zel-aliased.test", nullptr},
        {"the name is unknown", "zel-slow.test", kLookupFailed, false, "zel-slow.test",
         "Error connecting to zel-slow.test: Failed to resolve hostname zel-slow.test"},
        {"nothing listens at the address", "zel-slow.test", kLookupFound, true, "zel-slow.test",
         "Error connecting to zel-slow.test port %d: Connection refused"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        HeldResolver resolver(c.answer);
        dict.setStringForKey("node", c.node);
        TavSSHConnection &ssh = connection(server);
        std::string expected = c.error ? c.error : "";
        testsupport::ReservedPort reserved;
        if (c.closedPort) {
            int closedPort = reserved.port();
            char named[256];
            std::snprintf(named, sizeof named, c.error, closedPort);
            expected = named;
            dict.setIntForKey("sshport", closedPort);
            ssh.UseDictionary(&dict);
        }
        ssh.setResolver(resolver.table());
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ssh.MakeConnection(), -2);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!resolver.asked() && std::chrono::steady_clock::now() < deadline)
            EXPECT_EQ(ssh.ContinueConnection(), -2);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(ssh.ContinueConnection(), -2);
        EXPECT_TRUE(resolver.asked());
        EXPECT_EQ(resolver.name(), c.lookedUp);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_TRUE(dialogs.errors().empty());

        resolver.release();
        int result = -2;
        while (result == -2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            result = ssh.ContinueConnection();
        }
        if (!c.error) {
            EXPECT_GT(result, 0);
            EXPECT_TRUE(ssh.IsConnected());
            EXPECT_EQ(shellValue(ssh, "$USER"), sshtest::kUser);
            EXPECT_TRUE(dialogs.errors().empty());
            // The key the first login accepted is kept under the name.
            std::string knownHosts;
            if (FILE *file = std::fopen((sshFolder.path() + "/known_hosts").c_str(), "r")) {
                char line[4096];
                while (std::fgets(line, sizeof line, file))
                    knownHosts += line;
                std::fclose(file);
            }
            EXPECT_NE(knownHosts.find(c.lookedUp), std::string::npos) << knownHosts;
            ssh.Disconnect();
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_FALSE(ssh.IsConnected());
            EXPECT_EQ(dialogs.errors(), std::vector<std::string>{expected});
        }
        while (!resolver.returned() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(resolver.returned());
    }
}

}  // namespace
