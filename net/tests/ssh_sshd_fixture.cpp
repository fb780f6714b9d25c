/*
 * Gives SSH tests a real sshd on loopback with a throwaway host key, key files to log in with,
 * fingerprints worked out with OpenSSL, and a listener that stays mute. Sshd::start fills a
 * temporary folder with the host key, authorized keys and configuration, forks sshd and returns
 * once its port answers; stop, which the destructor calls too, ends the whole process tree.
 * Between them m_pid carries the state: above zero while there is an sshd to end, -1 otherwise.
 * Child programs are started by fork and execv without a PATH search, so callers pass full paths.
 */
#include "net/tests/ssh_sshd_fixture.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace sshtest {

namespace {

std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    // The search goes on behind the inserted text, so a replacement that itself contains the
    // pattern is not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// Binding to port 0 makes the kernel choose a free port, which getsockname reads back; 0 means
// that one of the two calls failed. Nothing holds the port once the socket is closed, so another
// process can take it first: Sshd::start therefore tries again with a new one.
int freePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

namespace {

// A completed TCP handshake is the whole test: nothing is read, so it shows that someone listens,
// not who.
bool portAnswers(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool answered = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return answered;
}

// A ".pub" line is "type base64 comment"; the fingerprints are taken over the decoded second field
// alone. Text that is not valid base64 gives an empty blob.
std::string keyBlob(const std::string &publicKeyLine)
{
    std::istringstream fields(publicKeyLine);
    std::string type, base64;
    fields >> type >> base64;
    std::string blob(base64.size(), '\0');
    int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char *>(&blob[0]),
                        reinterpret_cast<const unsigned char *>(base64.data()), static_cast<int>(base64.size()));
    if (length < 0)
        return std::string();
    // EVP_DecodeBlock counts the bytes that the '=' padding stands for.
    size_t padding = 0;
    // "QUJDRA==" decodes to a length of 6 with two '=' at its end, so 4 bytes remain. Left in, the
    // extra zero bytes would change the hash.
    while (padding < base64.size() && base64[base64.size() - 1 - padding] == '=')
        ++padding;
    blob.resize(static_cast<size_t>(length) - padding);
    return blob;
}

// The result is raw bytes, zeros among them, so it is built with the length and not as a C string.
std::string digest(const EVP_MD *md, const std::string &data)
{
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), hash, &length, md, nullptr);
    return std::string(reinterpret_cast<char *>(hash), length);
}

}  // namespace

TempDir::TempDir(const char *tag)
{
    std::string pattern = std::string("/tmp/zel-") + tag + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, zero-terminated copy.
    // When it fails, m_path stays empty and the destructor removes nothing.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()))
        m_path = buffer.data();
    // sshd reads the authorized keys as the login user.
    chmod(m_path.c_str(), 0755);
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

bool runProgram(const std::vector<std::string> &argv)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> args;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        // Only standard output is silenced; what the program says on standard error still shows in
        // the test's output.
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        execv(args[0], args.data());
        // Reached only when execv failed; 127 makes runProgram return false. _exit skips the
        // static destructors, which in this forked copy would delete the parent's temporary
        // folders, such as the one of userKeys.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that cannot be opened reads as an empty string; descendants relies on this for processes
// that end while it looks at them.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing before the check brings out write errors that would otherwise show only when the
    // stream closes; a failed open gives false here too.
    return bool(out.flush());
}

bool copyFile(const std::string &from, const std::string &to)
{
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        return false;
    // ssh-keygen's own mode, which libssh expects of a private key.
    chmod(to.c_str(), 0600);
    return true;
}

const UserKeys &userKeys()
{
    // Static, and built before the keys, because the paths in UserKeys point into this folder: it
    // has to last until the program ends.
    static TempDir dir("ssh-userkeys");
    static UserKeys keys = [] {
        UserKeys made;
        made.ed25519 = dir.file("user_ed25519");
        made.rsa = dir.file("user_rsa");
        made.encrypted = dir.file("user_encrypted");
        made.ecdsa = dir.file("user_ecdsa");
        runProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", made.ed25519});
        runProgram({"/usr/bin/ssh-keygen", "-q", "-t", "rsa", "-b", "2048", "-N", "", "-f", made.rsa});
        runProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", kKeyPassphrase, "-f", made.encrypted});
        runProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ecdsa", "-N", "", "-f", made.ecdsa});
        // ssh-keygen ends each ".pub" file with a newline, so joining them gives one key a line,
        // as authorized_keys needs.
        made.authorizedKeys = readFile(made.ed25519 + ".pub") + readFile(made.rsa + ".pub") +
            readFile(made.encrypted + ".pub") + readFile(made.ecdsa + ".pub");
        return made;
    }();
    return keys;
}

std::string sha1Fingerprint(const std::string &publicKeyLine)
{
    std::string hash = digest(EVP_sha1(), keyBlob(publicKeyLine));
    std::string text;
    // Room for ":ff" and the terminating zero. A SHA-1 of 20 bytes gives 20 pairs and 19 colons,
    // 59 characters.
    char pair[4];
    for (size_t i = 0; i < hash.size(); ++i) {
        std::snprintf(pair, sizeof pair, i ? ":%02x" : "%02x", static_cast<unsigned char>(hash[i]));
        text += pair;
    }
    return text;
}

std::string sha256Fingerprint(const std::string &publicKeyLine)
{
    std::string hash = digest(EVP_sha256(), keyBlob(publicKeyLine));
    // EVP_EncodeBlock also writes a terminating zero, hence the + 1. For 32 bytes: 4 * (34 / 3) =
    // 44 characters, 45 with the zero; the resize drops the zero and the loop below the single
    // '=', which leaves 43, the unpadded form OpenSSH prints.
    std::string base64(4 * ((hash.size() + 2) / 3) + 1, '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&base64[0]),
                                 reinterpret_cast<const unsigned char *>(hash.data()), static_cast<int>(hash.size()));
    base64.resize(static_cast<size_t>(length));
    while (!base64.empty() && base64.back() == '=')
        base64.pop_back();
    return "SHA256:" + base64;
}

// The checks run in order and the first one that fails gives the reason.
std::string sshdUnavailable()
{
    if (access("/usr/sbin/sshd", X_OK) != 0)
        return "/usr/sbin/sshd is not installed (package openssh-server)";
    if (access("/usr/bin/ssh-keygen", X_OK) != 0)
        return "ssh-keygen is not installed (package openssh-client)";
    if (!getpwnam(kUser))
        return std::string("the login user ") + kUser + " does not exist (tools/install-deps.sh)";
    if (geteuid() != 0)
        return "sshd can log in another user only as root";
    return std::string();
}

// As root the result reads "runuser -u zeltest -- env NAME=VALUE program arguments". env stands
// behind runuser so that the values given here win over those runuser sets.
std::vector<std::string> asLoginUser(const std::vector<std::string> &argv, const std::vector<std::string> &environment)
{
    std::vector<std::string> command = {"/usr/bin/env"};
    if (geteuid() == 0) {
        // The test runs as kUser, since root's own look at the file would not show whether that
        // user can reach it.
        if (argv.empty() || !runProgram({"/usr/sbin/runuser", "-u", kUser, "--", "/usr/bin/test", "-x", argv[0]}))
            return {};
        command.insert(command.begin(), {"/usr/sbin/runuser", "-u", kUser, "--"});
    }
    command.insert(command.end(), environment.begin(), environment.end());
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

bool giveToLoginUser(const std::string &path)
{
    // The colon with no group after it makes chown set the user's login group as well. Without
    // root nothing changes and the result is true.
    return geteuid() != 0 || runProgram({"/usr/bin/chown", "-R", std::string(kUser) + ":", path});
}

int runCaptured(const std::vector<std::string> &argv, const std::string &outFile, const std::string &errFile,
                int seconds)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> args;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    if (pid < 0)
        return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    // The child is asked before the clock, so a program that has ended still gives its status when
    // the deadline has just passed. After SIGKILL the second waitpid blocks until the child is
    // reaped, so no zombie stays behind.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Death by a signal also gives -1; a program that could not be started gives 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool havePromptingService()
{
    struct stat info;
    return stat((std::string("/etc/pam.d/") + kPromptingService).c_str(), &info) == 0;
}

Sshd::Sshd() : m_dir("sshd") {}

Sshd::~Sshd()
{
    // This runs before m_dir is destroyed, so sshd has ended by the time its folder is removed.
    stop();
}

bool Sshd::start(const std::vector<std::string> &options, bool prompting)
{
    // sshd's privilege-separation folder; a fresh container may lack it.
    mkdir("/run/sshd", 0755);
    if (!runProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", m_dir.file("host_ed25519")}))
        return false;
    writeFile(m_dir.file("authorized_keys"), userKeys().authorizedKeys);
    chmod(m_dir.file("authorized_keys").c_str(), 0644);
    // By its place in the tree: the session tests start this sshd too.
    std::string config = readFile(std::string(ZEL_SOURCE_DIR) + "/net/tests/data/ssh_sshd_config.in");
    writeFile(m_dir.file("sshd_config"), replaceAll(config, "@DIR@", m_dir.path()));

    // sshd names its PAM service after the program it was started as.
    std::string program = "/usr/sbin/sshd";
    if (prompting) {
        program = m_dir.file(kPromptingService);
        // A link that is already there is used as it is, so a second start in the same folder can
        // get past this point.
        if (symlink("/usr/sbin/sshd", program.c_str()) != 0 && errno != EEXIST)
            return false;
    }

    // Each attempt takes a new port, as the last one may have been lost between freePort and
    // sshd's own bind. Five attempts of up to 10 seconds each bound the wait.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freePort();
        // -D keeps sshd in the foreground: m_pid then stays the listener itself, which the waitpid
        // below and stop depend on.
        std::vector<std::string> argv = {
            program, "-D", "-f", m_dir.file("sshd_config"), "-p", std::to_string(m_port), "-E", m_dir.file("sshd.log")};
        for (const std::string &option : options) {
            argv.push_back("-o");
            argv.push_back(option);
        }
        m_pid = fork();
        if (m_pid == 0) {
            std::vector<char *> args;
            for (const std::string &arg : argv)
                args.push_back(const_cast<char *>(arg.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        if (m_pid < 0)
            return false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // Looked at before the port is tried, so an sshd that has already exited is not taken
            // for a running one when something else answers there.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;  // the port was taken meanwhile, or the configuration failed
                break;
            }
            if (portAnswers(m_port))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (m_pid > 0)
            stop();
    }
    return false;
}

std::vector<pid_t> Sshd::descendants() const
{
    std::vector<pid_t> found;
    if (m_pid <= 0)
        return found;
    std::vector<pid_t> parents = {m_pid};
    // Walk /proc until no new child turns up: sshd forks per connection, and
    // each connection forks its privilege-separated child and the shell.
    for (size_t round = 0; round < parents.size(); ++round) {
        DIR *proc = opendir("/proc");
        if (!proc)
            break;
        while (dirent *entry = readdir(proc)) {
            // Names that are not numbers, such as "self", become 0 and are skipped.
            pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0)
                continue;
            std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
            // The program name in parentheses may itself hold spaces or ')', so parsing starts
            // behind the last one. From "42 (sshd) S 17 ..." it reads state S and parent 17.
            size_t close = stat.rfind(')');
            if (close == std::string::npos)
                continue;
            char state = 0;
            int parent = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2)
                continue;
            if (parent == parents[round]) {
                parents.push_back(pid);
                found.push_back(pid);
            }
        }
        closedir(proc);
    }
    return found;
}

void Sshd::freezeConnections()
{
    // The listener itself is not in the list and keeps running, and connections made later are not
    // frozen. The pids are kept so that thawConnections resumes exactly these.
    m_frozen = descendants();
    for (pid_t pid : m_frozen)
        kill(pid, SIGSTOP);
}

void Sshd::thawConnections()
{
    for (pid_t pid : m_frozen)
        kill(pid, SIGCONT);
    m_frozen.clear();
}

void Sshd::stop()
{
    if (m_pid <= 0)
        return;
    // Children go first: once the listener is dead they get another parent, and descendants could
    // no longer find them. SIGKILL also ends processes that freezeConnections has stopped.
    for (pid_t pid : descendants())
        kill(pid, SIGKILL);
    m_frozen.clear();
    kill(m_pid, SIGTERM);
    // Reaps the listener, so its pid is not left as a zombie and the log is complete as far as
    // this process writes it.
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

std::string Sshd::hostKeyLine() const
{
    return readFile(m_dir.file("host_ed25519.pub"));
}

std::string Sshd::log() const
{
    return readFile(m_dir.file("sshd.log"));
}

// The kernel completes handshakes for a listening socket without accept, so a client connects and
// then waits for a greeting that does not come. Unlike with freePort the socket stays open, which
// keeps the port taken; port() is 0 when the setup failed.
SilentPeer::SilentPeer()
{
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && listen(m_fd, 4) == 0 &&
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
}

SilentPeer::~SilentPeer()
{
    if (m_fd >= 0)
        close(m_fd);
}

}  // namespace sshtest
