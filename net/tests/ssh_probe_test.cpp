// zel-probe ssh against an sshd the test starts: what a user of the probe
// sees of a login, the shell's language and size, and the host-key question.
#include "net/tests/ssh_sshd_fixture.h"
#include "support/tests/missing_peer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using sshtest::Sshd;
using sshtest::TempDir;

// Each test starts its own sshd and reads what the probe printed: `err` holds the boxes it showed,
// as lines beginning "message: ".
class SshProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string reason = sshtest::sshdUnavailable();
        if (!reason.empty())
            ZEL_MISSING_PEER(reason);
        m_probe = std::string(ZEL_BINARY_DIR) + "/tools/zel-probe";
        ASSERT_EQ(access(m_probe.c_str(), X_OK), 0) << "zel-probe is not built: " << m_probe;
    }

    // Runs the probe with the arguments the tests share, followed by the test's own. `out` and
    // `err` are replaced by each call.
    int runProbe(const Sshd &server, const std::vector<std::string> &options)
    {
        std::vector<std::string> argv = {m_probe,        "ssh",
                                         "127.0.0.1",    std::to_string(server.port()),
                                         "--set",        std::string("user=") + sshtest::kUser,
                                         "--set",        "sshConfigDir=" + m_sshFolder.path(),
                                         "--quit-after", "30"};
        // Appended in the given order, which matters: sends, expects and resizes form a script,
        // and each expected text belongs to the command sent before it.
        argv.insert(argv.end(), options.begin(), options.end());
        int status = sshtest::runCaptured(argv, m_work.file("out"), m_work.file("err"), 60);
        out = sshtest::readFile(m_work.file("out"));
        err = sshtest::readFile(m_work.file("err"));
        return status;
    }

    // Starts empty, without a known_hosts file, so the server is unknown to the first connection
    // of each test.
    TempDir m_sshFolder{"ssh-probe-folder"};
    TempDir m_work{"ssh-probe"};
    std::string m_probe;
    std::string out;
    std::string err;
};

// `stty size` prints rows before columns: `--rows 33 --cols 101` must come back as "33 101", and
// after `--resize 40 132` as "40 132". The second pair shows that a change of size reaches a shell
// that is already running.
TEST_F(SshProbeTest, PasswordLoginShowsLanguageSizeAndResize)
{
    Sshd server;
    ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
    const std::string password = std::string("password=") + sshtest::kPassword;
    // The quotes in the commands keep the typed line from matching.
    int status = runProbe(server,
                          {"--set",
                           password,
                           "--set",
                           "AcceptSSHFingerprints=1",
                           "--set",
                           "language=de_CH.UTF-8",
                           "--rows",
                           "33",
                           "--cols",
                           "101",
                           "--send",
                           "echo L-$LANG-''E\\n",
                           "--expect",
                           "L-de_CH.UTF-8-E",
                           "--send",
                           "echo S-$(stty size)-''E\\n",
                           "--expect",
                           "S-33 101-E",
                           "--resize",
                           "40",
                           "132",
                           "--send",
                           "echo S-$(stty size)-''E\\n",
                           "--expect",
                           "S-40 132-E"});
    EXPECT_EQ(status, 0) << err << out;
    // The password and the consent to the host key are both given as settings, so no box has any
    // reason to appear.
    EXPECT_EQ(err.find("message:"), std::string::npos) << err;
}

TEST_F(SshProbeTest, UnknownHostQuestionAnsweredNoFails)
{
    Sshd server;
    ASSERT_TRUE(server.start());
    const std::string password = std::string("password=") + sshtest::kPassword;
    // No password is at fault here: the same one logs in below, where only the answer differs.
    EXPECT_NE(runProbe(server, {"--set", password, "--answer", "no"}), 0) << err;
    // The box must show the fingerprint of this server's own host key, worked out separately by
    // the fixture from the key line.
    EXPECT_NE(err.find("message: Unknown host key: The server is unknown. Do you trust the host key\n\n" +
                       sshtest::sha1Fingerprint(server.hostKeyLine()) + "\n"),
              std::string::npos)
        << err;

    // The same server and folder again, now answered with yes. The earlier refusal must not stand
    // in the way of a later consent.
    EXPECT_EQ(runProbe(server,
                       {"--set", password, "--answer", "yes", "--send", "echo W-$(whoami)-''E\\n", "--expect",
                        "W-zeltest-E"}),
              0)
        << err;
}

// As a user who may not write the SSH folder: Yes to the unknown host key
// connects, nothing is kept, and a box names the file and the reason (it
// used to connect without a word, and every start asked again).
TEST_F(SshProbeTest, AHostKeyTheFolderCannotTakeIsToldAndTheSessionGoesOn)
{
    Sshd server;
    ASSERT_TRUE(server.start({"KbdInteractiveAuthentication=no"}));
    // Built by hand instead of through `runProbe`, because the whole command has to run as the
    // login user. Folder permissions would not hold back a test run as root.
    const std::vector<std::string> argv = sshtest::asLoginUser(
        {m_probe, "ssh", "127.0.0.1", std::to_string(server.port()), "--set", std::string("user=") + sshtest::kUser,
         "--set", "sshConfigDir=" + m_sshFolder.path(), "--set", std::string("password=") + sshtest::kPassword,
         "--answer", "yes", "--send", "echo W-$(whoami)-''E\\n", "--expect", "W-zeltest-E", "--quit-after", "30"},
        {"HOME=" + m_sshFolder.path()});
    // An empty list means the command cannot be run as that user.
    if (argv.empty())
        ZEL_MISSING_PEER("the user zeltest cannot run " + m_probe);
    // The login user must own the folder, since the mode set next grants access to the owner only.
    ASSERT_TRUE(sshtest::giveToLoginUser(m_sshFolder.path()));
    // 0500 lets the owner list and enter the folder but not create a file in it, so saving
    // known_hosts fails with "Permission denied".
    ASSERT_EQ(chmod(m_sshFolder.path().c_str(), 0500), 0);
    int status = sshtest::runCaptured(argv, m_work.file("out"), m_work.file("err"), 60);
    // Write permission is given back as soon as the probe has ended, before the results are
    // checked.
    chmod(m_sshFolder.path().c_str(), 0755);
    err = sshtest::readFile(m_work.file("err"));
    // Status 0 means the expected "W-zeltest-E" arrived: the failed save did not end the session.
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("message: Host key not saved: The host key of 127.0.0.1 (port " + std::to_string(server.port()) +
                       ") is trusted for this connection only: it could not be saved to " +
                       m_sshFolder.file("known_hosts") + ": it could not be written (Permission denied).\n\n"),
              std::string::npos)
        << err;
    // lstat does not follow links, so even a dangling link by this name would count as something
    // left behind.
    struct stat info;
    EXPECT_NE(lstat(m_sshFolder.file("known_hosts").c_str(), &info), 0);
}

TEST_F(SshProbeTest, EntryAnswersKeyboardInteractivePrompt)
{
    if (!sshtest::havePromptingService())
        ZEL_MISSING_PEER("/etc/pam.d/zel-sshd-prompt missing: run tools/install-deps.sh");
    Sshd server;
    // With the plain password method off, the login has to go through the server's
    // keyboard-interactive prompt.
    ASSERT_TRUE(server.start({"PasswordAuthentication=no"}, true));
    // The title before "=" is the server's prompt, which spans two lines and ends in "Password: ".
    // Its line break is written as a backslash and an n. The percent sign must come through
    // unchanged, which it might not if the prompt were ever used as a format string.
    EXPECT_EQ(runProbe(server,
                       {"--set", "AcceptSSHFingerprints=1", "--entry",
                        std::string("Verification 100% sure\\nPassword: =") + sshtest::kPassword, "--send",
                        "echo W-$(whoami)-''E\\n", "--expect", "W-zeltest-E"}),
              0)
        << err;
    // The first colon and space after "Password" belong to the prompt; the second colon separates
    // the title from the box's text, "Keyboard interactive:".
    EXPECT_NE(err.find("message: Verification 100% sure\nPassword: : Keyboard interactive:"), std::string::npos) << err;
}

}  // namespace
