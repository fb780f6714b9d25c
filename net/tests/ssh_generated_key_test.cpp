// A key pair made by `zel-probe keygen` (the settings editor's generator)
// logs in to an OpenSSH sshd the test starts: with OpenSSH's own client, and
// with our SSH connection (zel-probe ssh) naming the public key file.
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

// Contains a space, so it also checks that the phrase passes whole through each argument list and
// through the single-quoted askpass script below. A single quote in it would end that script's
// string early.
constexpr const char *kPassphrase = "generated pass";

// Each test gets a new fixture object, and with it empty folders, so the `work_rsa` pair of one
// test never meets that of another.
class SshGeneratedKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty reason means sshd can be used. Otherwise the text says what is lacking.
        std::string reason = sshtest::sshdUnavailable();
        if (!reason.empty())
            ZEL_MISSING_PEER(reason);
        m_probe = std::string(ZEL_BINARY_DIR) + "/tools/zel-probe";
        // Checked here so that an unbuilt probe fails with its path, not later as an unexplained
        // exit status.
        ASSERT_EQ(access(m_probe.c_str(), X_OK), 0) << "zel-probe is not built: " << m_probe;
        // sshd reads the authorized keys as the login user.
        chmod(m_authorized.path().c_str(), 0755);
    }

    // Runs the command and replaces `out` and `err` with what it printed. A test must check them
    // before its next call, since nothing of the earlier run is kept.
    int run(const std::vector<std::string> &argv)
    {
        int status = sshtest::runCaptured(argv, m_work.file("out"), m_work.file("err"), 90);
        out = sshtest::readFile(m_work.file("out"));
        err = sshtest::readFile(m_work.file("err"));
        return status;
    }

    // Generates KEYS/work_TYPE and lets sshd accept it (and nothing else).
    void generate(const char *type, const char *bits)
    {
        // The generator builds the file names from the last argument and the type: "work" and
        // "rsa" give `work_rsa` and `work_rsa.pub` in the key folder.
        ASSERT_EQ(run({m_probe, "keygen", type, bits, kPassphrase, m_keys.path(), "work"}), 0) << out << err;
        std::string publicKey = m_keys.file(std::string("work_") + type + ".pub");
        // The whole output is compared, so an extra line or a changed path fails even when the key
        // itself is good.
        EXPECT_EQ(out,
                  "result 0 no error\nprivate " + m_keys.file(std::string("work_") + type) + "\npublic " + publicKey +
                      "\n");
        // The public file is copied byte for byte, so its line must already be in the form sshd
        // reads from authorized_keys.
        ASSERT_TRUE(sshtest::writeFile(m_authorized.file("authorized_keys"), sshtest::readFile(publicKey)));
        chmod(m_authorized.file("authorized_keys").c_str(), 0644);
    }

    bool startServer(Sshd &server)
    {
        // With both password methods off, a login can only come from the key.
        return server.start({"AuthorizedKeysFile=" + m_authorized.file("authorized_keys"), "PasswordAuthentication=no",
                             "KbdInteractiveAuthentication=no"});
    }

    // Keys and authorized_keys live in separate folders, so only the latter has to be opened to
    // the login user.
    TempDir m_keys{"generated-keys"};
    TempDir m_authorized{"generated-authorized"};
    TempDir m_work{"generated-work"};
    std::string m_probe;
    std::string out;
    std::string err;
};

TEST_F(SshGeneratedKeyTest, OpenSSHClientLogsInWithThePassPhrase)
{
    generate("rsa", "2048");
    // ssh asks for the pass phrase through SSH_ASKPASS, here a script.
    std::string askpass = m_work.file("askpass.sh");
    ASSERT_TRUE(sshtest::writeFile(askpass, std::string("#!/bin/sh\necho '") + kPassphrase + "'\n"));
    // ssh runs the script as a program, so it needs the execute bit.
    chmod(askpass.c_str(), 0700);
    Sshd server;
    ASSERT_TRUE(startServer(server));
    // `env` sets the variables for ssh alone. "force" makes ssh use the askpass script even when a
    // terminal is there to prompt on. `-F /dev/null` keeps the user's own ssh settings out, and
    // IdentitiesOnly keeps an agent's other keys from being offered. The host key is accepted
    // without a question and not remembered.
    std::vector<std::string> ssh = {"/usr/bin/env",
                                    "SSH_ASKPASS=" + askpass,
                                    "SSH_ASKPASS_REQUIRE=force",
                                    "DISPLAY=:0",
                                    "/usr/bin/ssh",
                                    "-F",
                                    "/dev/null",
                                    "-i",
                                    m_keys.file("work_rsa"),
                                    "-o",
                                    "IdentitiesOnly=yes",
                                    "-o",
                                    "PreferredAuthentications=publickey",
                                    "-o",
                                    "StrictHostKeyChecking=no",
                                    "-o",
                                    "UserKnownHostsFile=/dev/null",
                                    "-p",
                                    std::to_string(server.port()),
                                    std::string(sshtest::kUser) + "@127.0.0.1",
                                    "echo G-$(whoami)-E"};
    ASSERT_EQ(run(ssh), 0) << err << server.log();
    // `whoami` prints the login user, so the command really ran in that account.
    EXPECT_EQ(out, "G-zeltest-E\n");

    // Without the key the server lets no one in: the login above was the key's.
    std::string other = m_work.file("other");
    // The empty `-N` makes a key without a pass phrase, so nothing has to be asked for it.
    ASSERT_TRUE(sshtest::runProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", other}));
    // Element 8 is the value after "-i". Adding or removing an argument before it means changing
    // this index.
    ssh[8] = other;
    EXPECT_NE(run(ssh), 0) << out;
}

TEST_F(SshGeneratedKeyTest, OurConnectionLogsInWithThePublicKeyFile)
{
    generate("rsa", "2048");
    Sshd server;
    ASSERT_TRUE(startServer(server));
    // Only the .pub file is named; the connection has to find `work_rsa` beside it. `--entry`
    // gives the box title, then "=", then the answer. The remote shell drops the empty quotes, so
    // "K-zeltest-E" appears in the command's output but not in the typed line.
    ASSERT_EQ(run({m_probe,        "ssh",
                   "127.0.0.1",    std::to_string(server.port()),
                   "--set",        std::string("user=") + sshtest::kUser,
                   "--set",        "sshConfigDir=" + m_keys.path(),
                   "--set",        "sshPublicKey=" + m_keys.file("work_rsa.pub"),
                   "--set",        "usePub=1",
                   "--set",        "AcceptSSHFingerprints=1",
                   "--entry",      std::string("Private key passphrase=") + kPassphrase,
                   "--send",       "echo K-$(whoami)-''E\\n",
                   "--expect",     "K-zeltest-E",
                   "--quit-after", "30"}),
              0)
        << out << err << server.log();
}

TEST_F(SshGeneratedKeyTest, DsaKeyIsReadByOpenSSH)
{
    generate("dsa", "1024");
    std::string publicLine = sshtest::readFile(m_keys.file("work_dsa.pub"));
    // `-y` decrypts the private file with the pass phrase and prints the public key derived from
    // it, so a match proves that both files hold the same pair.
    ASSERT_EQ(run({"/usr/bin/ssh-keygen", "-y", "-P", kPassphrase, "-f", m_keys.file("work_dsa")}), 0) << err;
    // A line "ssh-dss BLOB comment" is cut at its last space to "ssh-dss BLOB". That also removes
    // the line end, which is added again. This works only while the comment is a single word.
    EXPECT_EQ(out + "", publicLine.substr(0, publicLine.rfind(' ')) + "\n");
}

}  // namespace
