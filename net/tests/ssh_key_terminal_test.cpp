// The program started from a terminal, as a shell starts it (a
// pseudo-terminal as its controlling terminal and standard input), logs in to
// sshd with a private key that has a pass phrase. The pass phrase is asked in
// the program's own "Private key passphrase" box and typed there; the
// terminal is never written to and what waits in its input is never read, and
// nothing asks for it on standard error either. OpenSSL's own prompt ("Enter
// PEM pass phrase:") would otherwise block the window on the terminal.
#include "net/tests/ssh_sshd_fixture.h"
#include "support/tests/missing_peer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using sshtest::Sshd;
using sshtest::TempDir;

constexpr const char *kTerminalPhrase = "terminal pass 7";
// A line typed at the terminal before the program starts: a prompt on the
// terminal would take it as the pass phrase.
constexpr const char *kWaitingInput = "typed-at-the-terminal\n";
constexpr const char *kLoggedInMark = "LOGGED-IN-AS-zeltest";

struct TerminalKeyCase {
    const char *name;
    const char *keyType;    // ssh-keygen -t
    const char *keyFormat;  // ssh-keygen -m: PEM is what OpenSSL would ask for
    bool autoKey;           // the library's automatic method reads id_<type> of the folder
    bool controllingTerminal;
};

void PrintTo(const TerminalKeyCase &c, std::ostream *out)
{
    *out << c.name;
}

// A pseudo-terminal whose slave the test keeps open, with echo off so that
// what waits in its input never shows on the master side by itself.
struct PseudoTerminal {
    int master = -1;
    int slave = -1;
    std::string slaveName;

    bool open()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master))
            return false;
        slaveName = ptsname(master);
        slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        termios modes{};
        if (slave < 0 || tcgetattr(slave, &modes) != 0)
            return false;
        modes.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
        return tcsetattr(slave, TCSANOW, &modes) == 0;
    }
    ~PseudoTerminal()
    {
        if (slave >= 0)
            close(slave);
        if (master >= 0)
            close(master);
    }
    // What the program wrote to the terminal.
    std::string written() const
    {
        std::string text;
        int flags = fcntl(master, F_GETFL);
        fcntl(master, F_SETFL, flags | O_NONBLOCK);
        char buffer[256];
        ssize_t count;
        while ((count = read(master, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(count));
        return text;
    }
    // Bytes still waiting in the terminal's input.
    int waitingInput() const
    {
        int count = -1;
        return ioctl(slave, FIONREAD, &count) == 0 ? count : -1;
    }
};

class SshKeyTerminalTest : public ::testing::TestWithParam<TerminalKeyCase> {
protected:
    void SetUp() override
    {
        std::string reason = sshtest::sshdUnavailable();
        if (!reason.empty())
            ZEL_MISSING_PEER(reason);
        m_program = std::string(ZEL_BINARY_DIR) + "/tools/zel-session/zel-session";
        ASSERT_EQ(access(m_program.c_str(), X_OK), 0) << "zel-session is not built: " << m_program;
        // sshd reads the authorized keys as the login user.
        chmod(m_keys.path().c_str(), 0755);
    }

    // Starts the program in a session of its own (with the terminal as its
    // controlling terminal and standard input, else without one and with
    // /dev/null); its exit status, or -1 when it had not ended in time.
    int startProgram(const std::vector<std::string> &argv, const PseudoTerminal &terminal, bool controlling)
    {
        std::vector<std::string> environment = {"HOME=" + m_home.path(), "XDG_CONFIG_HOME=" + m_home.file("config"),
                                                "XDG_DATA_HOME=" + m_home.file("data"), "QT_QPA_PLATFORM=offscreen"};
        for (char **entry = environ; *entry; ++entry) {
            std::string variable = *entry;
            std::string name = variable.substr(0, variable.find('='));
            if (name != "HOME" && name != "XDG_CONFIG_HOME" && name != "XDG_DATA_HOME" && name != "QT_QPA_PLATFORM" &&
                name != "SSH_AUTH_SOCK")
                environment.push_back(variable);
        }
        std::vector<char *> args, envp;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        for (const std::string &variable : environment)
            envp.push_back(const_cast<char *>(variable.c_str()));
        envp.push_back(nullptr);
        std::string outFile = m_home.file("out.txt"), errFile = m_home.file("err.txt");

        pid_t pid = fork();
        if (pid == 0) {
            setsid();
            close(terminal.master);
            close(terminal.slave);
            // The first terminal a session leader opens becomes its
            // controlling terminal; TIOCSCTTY says so explicitly.
            int input = controlling ? open(terminal.slaveName.c_str(), O_RDWR) : open("/dev/null", O_RDONLY);
            if (input < 0 || (controlling && ioctl(input, TIOCSCTTY, 0) != 0))
                _exit(126);
            dup2(input, 0);
            dup2(open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            dup2(open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        if (pid < 0)
            return -1;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                err = sshtest::readFile(errFile);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        err = sshtest::readFile(errFile);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir m_keys{"terminal-keys"};
    TempDir m_sshFolder{"terminal-ssh-folder"};
    TempDir m_home{"terminal-home"};
    std::string m_program;
    std::string err;
};

TEST_P(SshKeyTerminalTest, PassPhraseIsAskedInTheBoxNeverOnTheTerminal)
{
    const TerminalKeyCase &c = GetParam();
    std::string key = m_keys.file(std::string("id_") + c.keyType);
    std::vector<std::string> keygen = {"/usr/bin/ssh-keygen", "-q", "-t", c.keyType, "-N", kTerminalPhrase, "-f", key};
    if (c.keyFormat) {
        keygen.push_back("-m");
        keygen.push_back(c.keyFormat);
    }
    ASSERT_TRUE(sshtest::runProgram(keygen));
    ASSERT_TRUE(sshtest::writeFile(m_keys.file("authorized_keys"), sshtest::readFile(key + ".pub")));
    chmod(m_keys.file("authorized_keys").c_str(), 0644);
    if (c.autoKey) {
        ASSERT_TRUE(sshtest::copyFile(key, m_sshFolder.file(std::string("id_") + c.keyType)));
        ASSERT_TRUE(sshtest::copyFile(key + ".pub", m_sshFolder.file(std::string("id_") + c.keyType + ".pub")));
    }

    Sshd server;
    ASSERT_TRUE(server.start({"AuthorizedKeysFile=" + m_keys.file("authorized_keys"), "PasswordAuthentication=no",
                              "KbdInteractiveAuthentication=no",
                              std::string("ForceCommand=echo LOGGED-IN-AS-$(whoami); exec sleep 120")}));

    ASSERT_EQ(mkdir(m_home.file("config").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(m_home.file("config/Quillon-ZEL").c_str(), 0700), 0);
    std::string settings = "[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\ncommtype=5\nemulate=12\n"
                           "sshport=" +
        std::to_string(server.port()) + "\nuser=" + sshtest::kUser +
        "\nusePub=1\nAcceptSSHFingerprints=1\nsshConfigDir=" + m_sshFolder.path() +
        "\nsshAutoKey=" + (c.autoKey ? "1" : "0") + "\n";
    if (!c.autoKey)
        settings += "sshPublicKey=" + key + ".pub\n";
    ASSERT_TRUE(sshtest::writeFile(m_home.file("config/Quillon-ZEL/default.tpx"), settings));

    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.open()) << std::strerror(errno);
    ssize_t length = static_cast<ssize_t>(std::strlen(kWaitingInput));
    ASSERT_EQ(write(terminal.master, kWaitingInput, static_cast<size_t>(length)), length);
    // The line discipline takes in what the master wrote on a worker of its
    // own.
    auto typed = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (terminal.waitingInput() != length && std::chrono::steady_clock::now() < typed)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(terminal.waitingInput(), length) << "the line typed at the terminal did not arrive";

    int status =
        startProgram({m_program, "--messages", "--entry", std::string("Private key passphrase=") + kTerminalPhrase,
                      "--wait-for", kLoggedInMark, "--timeout", "60"},
                     terminal, c.controllingTerminal);
    EXPECT_EQ(status, 0) << err << server.log();
    EXPECT_NE(err.find("entry: Private key passphrase: Please enter your passphrase for your private key\n"),
              std::string::npos)
        << err;
    EXPECT_NE(server.log().find("Accepted publickey for zeltest"), std::string::npos) << server.log();
    EXPECT_EQ(err.find("pass phrase"), std::string::npos) << err;
    EXPECT_EQ(err.find("message: "), std::string::npos) << "a box other than the pass phrase's: " << err;
    EXPECT_EQ(terminal.written(), "");
    EXPECT_EQ(terminal.waitingInput(), length) << "the program read from the terminal";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SshKeyTerminalTest,
    ::testing::Values(TerminalKeyCase{"PemKeyFileFromATerminal", "rsa", "PEM", false, true},
                      TerminalKeyCase{"PemKeyInTheFolderAutomaticFromATerminal", "rsa", "PEM", true, true},
                      TerminalKeyCase{"PemKeyFileWithoutATerminal", "rsa", "PEM", false, false},
                      TerminalKeyCase{"OpenSshKeyFileFromATerminal", "ed25519", nullptr, false, true}),
    [](const ::testing::TestParamInfo<TerminalKeyCase> &info) { return std::string(info.param.name); });

}  // namespace
