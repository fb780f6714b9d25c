// An OpenSSH sshd of the test's own on a free 127.0.0.1 port: its own host
// key, configuration and authorized keys in a temporary folder, the login
// user "zeltest". Also the user key files the tests log in with.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace sshtest {

constexpr const char *kUser = "zeltest";
constexpr const char *kPassword = "zel-test-Pw1";
constexpr const char *kKeyPassphrase = "zel-key-Pass1";

// PAM service of /etc/pam.d written by tools/install-deps.sh: sshd run under
// this name asks a keyboard-interactive question that does not begin with
// "Password".
constexpr const char *kPromptingService = "zel-sshd-prompt";

// A folder removed with its contents at the end.
class TempDir {
public:
    explicit TempDir(const char *tag);
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return m_path; }
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Runs a program with arguments (no shell); true when it exits with 0.
bool runProgram(const std::vector<std::string> &argv);
std::string readFile(const std::string &path);
bool writeFile(const std::string &path, const std::string &text);
bool copyFile(const std::string &from, const std::string &to);

// The user keys, made once per test program with ssh-keygen: an ed25519 key,
// an RSA key, an ed25519 key encrypted with kKeyPassphrase and an ECDSA key.
struct UserKeys {
    std::string ed25519;  // private key; the public key is the same name + ".pub"
    std::string rsa;
    std::string encrypted;
    std::string ecdsa;
    std::string authorizedKeys;  // the four public keys, one a line
};
const UserKeys &userKeys();

// "aa:bb:..." (SHA-1) and "SHA256:..." of the key blob of an OpenSSH ".pub"
// line, computed here from the file so they do not come from libssh.
std::string sha1Fingerprint(const std::string &publicKeyLine);
std::string sha256Fingerprint(const std::string &publicKeyLine);

class Sshd {
public:
    Sshd();
    ~Sshd();
    Sshd(const Sshd &) = delete;
    Sshd &operator=(const Sshd &) = delete;

    // Starts sshd with the extra "-o" options ("PasswordAuthentication=no");
    // with prompting, under the PAM service that asks its own question.
    bool start(const std::vector<std::string> &options = {}, bool prompting = false);
    // Ends sshd and every process it started (the connections' sessions).
    void stop();
    // Stops (SIGSTOP) and resumes the processes that serve connections: a
    // server that no longer answers.
    void freezeConnections();
    void thawConnections();

    int port() const { return m_port; }
    std::string hostKeyLine() const;  // the host's ".pub" line
    std::string log() const;

private:
    std::vector<pid_t> descendants() const;

    TempDir m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
    std::vector<pid_t> m_frozen;
};

// A TCP listener on 127.0.0.1 that never accepts and never speaks.
class SilentPeer {
public:
    SilentPeer();
    ~SilentPeer();
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

bool havePromptingService();

// Why sshd tests cannot run here (empty when they can): sshd logs in other
// users only as root, and the login user must exist.
std::string sshdUnavailable();

// Runs a program with its standard output and error into the files; its exit
// status, or -1 when it did not end within the seconds (it is then killed).
int runCaptured(const std::vector<std::string> &argv, const std::string &outFile, const std::string &errFile,
                int seconds);

// A 127.0.0.1 port that nothing listens on (bound and closed again).
int freePort();

// A folder's mode stops no superuser: what a test of rights runs goes as the
// login user kUser when this process is root. argv (a full path first) with
// the environment given ("NAME=VALUE"; runuser sets HOME and the like
// anew); empty when root cannot run that program as kUser (a tree below
// /root).
std::vector<std::string> asLoginUser(const std::vector<std::string> &argv, const std::vector<std::string> &environment);
// Hands path, and what is below it, to kUser when this process is root.
bool giveToLoginUser(const std::string &path);

}  // namespace sshtest
