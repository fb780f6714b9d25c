#include "net/ssh_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "support/escaped_strings.h"
#include "support/tav_dict.h"
#include "support/trace.h"
#include "support/user_file.h"

namespace {

// What the library's methods bitmask holds that this connection can use.
constexpr int kUsableMethods = SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_PUBLICKEY | SSH_AUTH_METHOD_INTERACTIVE;

// A time-out of 0 would leave libssh waiting for ever in blocking mode.
constexpr int kDefaultTimeoutSeconds = 60;

// Secrets are overwritten before their memory goes back to the heap.
void wipe(std::string &secret)
{
    if (!secret.empty())
        OPENSSL_cleanse(&secret[0], secret.size());
    secret.clear();
}

// OpenSSH's file of known hosts grows a line per host; a bound far beyond
// that keeps a file of anything else from being read whole into memory.
constexpr long long kKnownHostsLimit = 64LL * 1024 * 1024;

// Makes the folder and its missing parents, private as OpenSSH makes ~/.ssh.
bool makeFolders(const std::string &folder)
{
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        if (mkdir(folder.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool isRegularFile(const std::string &path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool beginsWithPassword(const char *prompt)
{
    return std::strncmp(prompt, "Password", 8) == 0 || std::strncmp(prompt, "password", 8) == 0;
}

// Given to every read of a private key. Without a pass-phrase callback the
// crypto library asks on the controlling terminal ("Enter PEM pass phrase:")
// and blocks the GUI thread until someone types there; started without a
// terminal it writes its prompt to standard error. Refusing here makes an
// encrypted key fail to load, and the connection asks in its own box.
int refuseTerminalPassphrase(const char *, char *, size_t, int, int, void *)
{
    return SSH_ERROR;
}

// Notes that the key being read wants a pass phrase, and refuses it as
// refuseTerminalPassphrase does.
int notePassphraseWanted(const char *, char *, size_t, int, int, void *userdata)
{
    if (userdata)
        *static_cast<bool *>(userdata) = true;
    return SSH_ERROR;
}

// The private key files of every type ssh-keygen makes, as it names them in
// the key folder, in the order they are offered. The library's automatic
// method looks for the same names; a fresh configuration, without it, offers
// them too, so a user whose only key is an ed25519 one logs in with it.
const char *const kIdentities[] = {"id_ed25519", "id_ecdsa", "id_rsa", "id_dsa"};

// True when the private key at path is locked with a pass phrase: one that
// loads without, or that is no key at all, needs no question.
bool wantsPassphrase(const std::string &path)
{
    bool wanted = false;
    ssh_key key = nullptr;
    if (ssh_pki_import_privkey_file(path.c_str(), nullptr, notePassphraseWanted, &wanted, &key) == SSH_OK)
        ssh_key_free(key);
    return wanted;
}

// True when path holds a private key locked with a pass phrase that
// passphrase does not open.
bool passphraseFails(const std::string &path, const std::string &passphrase)
{
    bool wanted = false;
    ssh_key key = nullptr;
    if (ssh_pki_import_privkey_file(path.c_str(), nullptr, notePassphraseWanted, &wanted, &key) == SSH_OK) {
        ssh_key_free(key);
        return false;
    }
    if (!wanted)
        return false;
    key = nullptr;
    if (ssh_pki_import_privkey_file(path.c_str(), passphrase.c_str(), refuseTerminalPassphrase, nullptr, &key) ==
        SSH_OK) {
        ssh_key_free(key);
        return false;
    }
    return true;
}

// The library's error texts quote what the host sent (its banner, the names
// it offered for the key exchange): shown in a box, its control characters
// and line breaks are escaped, so it neither splits the message nor reaches
// a terminal as a command.
std::string hostText(const char *text)
{
    return visibleText(text ? text : "", kVisibleNoControls);
}

// The library sets its error text again for every failure and keeps only the
// last. A key exchange that finds no common method is one: the library closes
// the socket itself and then, reading from it in the same call, reports
// "Socket error: " with a stale errno over "kex error : no match for method
// ...", depending on whether the server's close came in the same read as its
// key-exchange offer. Each error it sets is also passed to its logging
// function, which catches the first one here while a connect step runs. The
// pointer lives on the caller's stack for one library call and on the thread
// making it.
struct FirstLibraryError {
    ssh_session session;
    std::string before;  // the session's text when the call began
    std::string text;
};
thread_local FirstLibraryError *t_firstLibraryError = nullptr;
// LIBSSH_DEBUG asked for the library's messages on standard error.
int g_libraryStderrLevel = SSH_LOG_NOLOG;

void libraryLog(int priority, const char *, const char *message, void *)
{
    if (!message)
        return;
    TE_Trace(TRACE_SSH, "libssh: %s\n", message);
    if (priority <= g_libraryStderrLevel)
        std::fprintf(stderr, "%s\n", visibleText(message, kVisibleLineBreaks | kVisibleTabs).c_str());
    FirstLibraryError *capture = t_firstLibraryError;
    if (!capture || !capture->text.empty() || ssh_get_error_code(capture->session) != SSH_FATAL)
        return;
    const char *text = ssh_get_error(capture->session);
    if (text && *text && capture->before != text)
        capture->text = text;
}

// The library's logging is process-wide; errors are passed to it only from
// the warning level on.
void routeLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_libraryStderrLevel = ssh_get_log_level();
        ssh_set_log_callback(libraryLog);
        if (ssh_get_log_level() < SSH_LOG_WARN)
            ssh_set_log_level(SSH_LOG_WARN);
    });
}

}  // namespace

TavSSHConnection::TavSSHConnection() = default;

TavSSHConnection::~TavSSHConnection()
{
    Disconnect();
    wipe(m_password);
    wipe(m_passphrase);
}

void TavSSHConnection::UseDictionary(TavDict *dict)
{
    TavConnection::UseDictionary(dict);
    if (!dict)
        return;
    m_port = dict->intValueForKey("sshport");
    m_usePublicKey = dict->boolValueForKey("usePub");
    m_useAuth = dict->boolValueForKey("useAuth");
    m_sshDirectory = dict->stringValueForKey("sshConfigDir");
    m_publicKeyFile = dict->stringValueForKey("sshPublicKey");
    m_passphrase = dict->stringValueForKey("sshPassphrase");
    m_autoKey = dict->boolValueForKey("sshAutoKey");
    m_storePassphrase = dict->boolValueForKey("storePassword");
    m_password = dict->stringValueForKey("password");
    m_acceptFingerprints = dict->boolValueForKey("AcceptSSHFingerprints");
    m_connectTimeout = dict->intValueForKey("sshTimeout");
}

std::string TavSSHConnection::KeyDirectory()
{
    if (!m_sshDirectory.empty())
        return m_sshDirectory;
    const char *home = std::getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.ssh";
    // Started without HOME (a service, a stripped environment): the account's
    // own home folder is where its SSH files are.
    const struct passwd *account = getpwuid(getuid());
    if (account && account->pw_dir && *account->pw_dir)
        return std::string(account->pw_dir) + "/.ssh";
    return std::string();
}

std::string TavSSHConnection::KnownHostsPath()
{
    std::string directory = KeyDirectory();
    return directory.empty() ? std::string() : directory + "/known_hosts";
}

std::string TavSSHConnection::PublicKeyPath()
{
    if (!m_publicKeyFile.empty())
        return m_publicKeyFile;
    std::string directory = KeyDirectory();
    for (const char *name : kIdentities)
        if (isRegularFile(directory + "/" + name + ".pub"))
            return directory + "/" + name + ".pub";
    return directory + "/id_rsa.pub";
}

std::string TavSSHConnection::PrivateKeyPath()
{
    std::vector<std::string> keys = PrivateKeyPaths();
    return keys.empty() ? std::string() : keys.front();
}

std::vector<std::string> TavSSHConnection::PrivateKeyPaths()
{
    std::vector<std::string> keys;
    if (!m_publicKeyFile.empty()) {
        std::vector<std::string> named;
        if (m_publicKeyFile.size() > 4)
            named.push_back(m_publicKeyFile.substr(0, m_publicKeyFile.size() - 4));
        named.push_back(m_publicKeyFile);
        for (const std::string &candidate : named) {
            if (isRegularFile(candidate)) {
                keys.push_back(candidate);
                break;
            }
        }
    }
    std::string directory = KeyDirectory();
    for (const char *name : kIdentities) {
        std::string path = directory + "/" + name;
        if (isRegularFile(path) && std::find(keys.begin(), keys.end(), path) == keys.end())
            keys.push_back(path);
    }
    return keys;
}

bool TavSSHConnection::hasIdentityFile()
{
    std::string directory = KeyDirectory();
    for (const char *name : kIdentities)
        if (isRegularFile(directory + "/" + name))
            return true;
    return false;
}

int TavSSHConnection::timeoutSeconds() const
{
    return m_connectTimeout > 0 ? m_connectTimeout : kDefaultTimeoutSeconds;
}

bool TavSSHConnection::connectTimedOut() const
{
    return std::chrono::steady_clock::now() - m_connectStart >= std::chrono::seconds(timeoutSeconds());
}

int TavSSHConnection::MakeConnection()
{
    m_channel = nullptr;
    m_transportUp = false;
    Log("Starting ssh session\n");
    m_firstConnectError.clear();
    routeLibraryLog();
    m_session = ssh_new();
    if (!m_session)
        return 0;
    // The automatic public-key method reads the folder's keys through the
    // session's callback.
    m_libraryCallbacks = ssh_callbacks_struct();
    m_libraryCallbacks.auth_function = refuseTerminalPassphrase;
    ssh_callbacks_init(&m_libraryCallbacks);
    ssh_set_callbacks(m_session, &m_libraryCallbacks);

    if (m_user.empty()) {
        std::string entered = Entry("Username required", false, "Save Username", "%s", "                ");
        if (m_entryCancelled) {
            logInCancelled();
            cleanUp();
            return 0;
        }
        if (m_saveBoxChecked && !m_entryDontSave && !entered.empty()) {
            setNeedToSaveUsername(true);
            if (m_dict)
                m_dict->setStringForKey("user", entered.c_str());
        }
        m_user = entered;
        if (m_user.empty()) {
            ShowError(1, "Unable to continue without a username.");
            cleanUp();
            return 0;
        }
    }

    std::string directory = KeyDirectory();
    if (!directory.empty()) {
        std::string knownHosts = KnownHostsPath();
        ssh_options_set(m_session, SSH_OPTIONS_SSH_DIR, directory.c_str());
        ssh_options_set(m_session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.c_str());
    }
    ssh_options_set(m_session, SSH_OPTIONS_HOST, m_hostName.c_str());
    if (m_port > 0) {
        unsigned int port = static_cast<unsigned int>(m_port);
        ssh_options_set(m_session, SSH_OPTIONS_PORT, &port);
    }
    ssh_options_set(m_session, SSH_OPTIONS_USER, m_user.c_str());
    int on = 1;
    ssh_options_set(m_session, SSH_OPTIONS_SSH2, &on);
    // Bounds every blocking wait of authentication and channel set-up; the
    // non-blocking connect below is bounded by the same value in
    // ContinueConnection.
    long timeout = timeoutSeconds();
    ssh_options_set(m_session, SSH_OPTIONS_TIMEOUT, &timeout);

    // The system's resolver may wait for seconds on a slow DNS server, and
    // the library would look the name up inside its connect, on the GUI
    // thread. Without a thread for the lookup the library does it as before.
    // The SSH folder's config file may give the name another host or port
    // (Host aliases): it is read now, as the library's connect would, and the
    // host it names is the one looked up.
    ssh_options_parse_config(m_session, nullptr);
    std::string lookupName = m_hostName;
    char *configured = nullptr;
    if (ssh_options_get(m_session, SSH_OPTIONS_HOST, &configured) == SSH_OK && configured) {
        lookupName = configured;
        ssh_string_free_char(configured);
    }
    in_addr literal{};
    if (!lookupName.empty() && inet_pton(AF_INET, lookupName.c_str(), &literal) != 1 &&
        m_lookup.start(m_resolver, lookupName)) {
        Log("Looking up %s...\n", lookupName.c_str());
        return -2;
    }
    return startLibraryConnect();
}

int TavSSHConnection::startLibraryConnect()
{
    Log("Connecting...\n");
    ssh_set_blocking(m_session, 0);
    m_connectStart = std::chrono::steady_clock::now();
    int result = libraryConnect();
    _SetNodelay(ssh_get_fd(m_session));
    if (result == SSH_AGAIN)
        return -2;
    if (result != SSH_OK) {
        ShowError(1, "Error connecting to %s: %s", m_hostName.c_str(), connectError().c_str());
        cleanUp();
        return 0;
    }
    m_transportUp = true;
    return ContinueConnection();
}

int TavSSHConnection::libraryConnect()
{
    FirstLibraryError capture{m_session, ssh_get_error(m_session), std::string()};
    FirstLibraryError *outer = t_firstLibraryError;
    t_firstLibraryError = &capture;
    int result = ssh_connect(m_session);
    t_firstLibraryError = outer;
    if (m_firstConnectError.empty())
        m_firstConnectError = capture.text;
    return result;
}

std::string TavSSHConnection::connectError()
{
    return hostText(m_firstConnectError.empty() ? ssh_get_error(m_session) : m_firstConnectError.c_str());
}

unsigned int TavSSHConnection::socketPort()
{
    unsigned int port = 22;
    ssh_options_get_port(m_session, &port);
    return port > 0 && port <= 65535 ? port : 22;
}

int TavSSHConnection::continueLookedUpConnect()
{
    const char *host = m_hostName.c_str();
    if (m_lookup.active()) {
        if (!m_lookup.finished())
            return -2;
        int result = m_lookup.result();
        in_addr found = m_lookup.address();
        m_lookup.reset();
        if (result == kLookupFailed) {
            ShowError(1, "Error connecting to %s: Failed to resolve hostname %s", host, host);
            cleanUp();
            return 0;
        }
        // No IPv4 address: the library may still reach the host over IPv6.
        if (result != kLookupFound)
            return startLibraryConnect();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr = found;
        address.sin_port = htons(static_cast<uint16_t>(socketPort()));
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0 ||
            (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 && errno != EINPROGRESS)) {
            int error = errno;
            if (fd >= 0)
                close(fd);
            ShowError(1, "Error connecting to %s port %u: %s", host, socketPort(), std::strerror(error));
            cleanUp();
            return 0;
        }
        m_pendingSocket = fd;
        m_connectStart = std::chrono::steady_clock::now();
        const unsigned char *a = reinterpret_cast<const unsigned char *>(&found);
        Log("Connecting to %d.%d.%d.%d...\n", a[0], a[1], a[2], a[3]);
    }
    struct pollfd watch = {m_pendingSocket, POLLOUT, 0};
    if (poll(&watch, 1, 0) != 1) {
        if (!connectTimedOut())
            return -2;
        ShowError(1, "Error connecting to %s: no answer from the server within %d seconds", host, timeoutSeconds());
        cleanUp();
        return 0;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(m_pendingSocket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error != 0) {
        ShowError(1, "Error connecting to %s port %u: %s", host, socketPort(), std::strerror(error));
        cleanUp();
        return 0;
    }
    // From here the library owns the socket and closes it with the session.
    socket_t fd = m_pendingSocket;
    m_pendingSocket = -1;
    ssh_options_set(m_session, SSH_OPTIONS_FD, &fd);
    return startLibraryConnect();
}

int TavSSHConnection::ContinueConnection()
{
    if (m_dialogInProgress)
        return -2;
    if (!m_session)
        return 0;
    if (m_lookup.active() || m_pendingSocket >= 0)
        return continueLookedUpConnect();
    // Already connected: a second call must not log in again.
    if (m_channel)
        return IsConnected() && ssh_get_fd(m_session) > 0 ? ssh_get_fd(m_session) : 0;

    if (!m_transportUp) {
        int result = libraryConnect();
        if (result == SSH_AGAIN) {
            if (!connectTimedOut())
                return -2;
            // A peer that accepts the TCP connection but never speaks SSH.
            char reason[128];
            std::snprintf(reason, sizeof reason, "no answer from the server within %d seconds", timeoutSeconds());
            ShowError(1, "Error connecting to %s: %s", m_hostName.c_str(), reason);
            cleanUp();
            return 0;
        }
        if (result != SSH_OK) {
            ShowError(1, "Error connecting to %s: %s", m_hostName.c_str(), connectError().c_str());
            cleanUp();
            return 0;
        }
        m_transportUp = true;
    }

    if (VerifyKnownHost(m_session) != 0) {
        cleanUp();
        return 0;
    }

    ssh_set_blocking(m_session, 1);
    Log("Authing...\n");
    AuthOutcome outcome = authenticate();
    if (outcome == AuthOutcome::Broken) {
        cleanUp();
        return 0;
    }
    // The user's own Cancel: no box blames the server for it.
    if (outcome == AuthOutcome::Cancelled) {
        logInCancelled();
        cleanUp();
        return 0;
    }
    if (outcome != AuthOutcome::Authenticated) {
        ShowError(1, "All authentication methods rejected.");
        cleanUp();
        return 0;
    }
    return openShellChannel();
}

int TavSSHConnection::openShellChannel()
{
    const char *failure = nullptr;
    int result = SSH_OK;
    m_channel = ssh_channel_new(m_session);
    if (!m_channel)
        failure = "channel_new failed\n";
    else if ((result = ssh_channel_open_session(m_channel)) != SSH_OK)
        failure = "channel_open_session failed\n";
    else if ((result = ssh_channel_request_pty_size(m_channel, GetEmName().c_str(), m_cols, m_rows)) != SSH_OK)
        failure = "channel_request_pty failed\n";
    if (!failure && !m_language.empty() && ssh_channel_request_env(m_channel, "LANG", m_language.c_str()) != SSH_OK)
        Log("ssh_channel_request_env failed\n");  // the host may refuse LANG; the shell still works
    if (!failure && (result = ssh_channel_request_shell(m_channel)) != SSH_OK)
        failure = "channel_request_shell failed\n";
    if (failure) {
        Log("%s", failure);
        // Without a message the session would only turn to "Disconnected",
        // leaving the user to guess why.
        ShowError(1, "Error connecting to %s: %s", m_hostName.c_str(), failureReason(result).c_str());
        cleanUp();
        return 0;
    }
    Log("Beginning read\n");
    if (!IsConnected())
        return 0;
    int fd = ssh_get_fd(m_session);
    return fd > 0 ? fd : 0;
}

std::string TavSSHConnection::failureReason(int libraryResult)
{
    // In blocking mode SSH_AGAIN means the library's time-out ran out; the
    // library leaves its error text empty or stale then.
    if (libraryResult == SSH_AGAIN) {
        char reason[128];
        std::snprintf(reason, sizeof reason, "the server stopped answering for %d seconds", timeoutSeconds());
        return reason;
    }
    return hostText(ssh_get_error(m_session));
}

TavSSHConnection::AuthOutcome TavSSHConnection::brokenAuthentication(int libraryResult)
{
    ShowError(1, "Error connecting to %s: %s", m_hostName.c_str(),
              failureReason(libraryResult == SSH_AUTH_AGAIN ? SSH_AGAIN : SSH_ERROR).c_str());
    return AuthOutcome::Broken;
}

TavSSHConnection::AuthOutcome TavSSHConnection::authenticate()
{
    int result = ssh_userauth_none(m_session, nullptr);
    if (result == SSH_AUTH_SUCCESS)
        return AuthOutcome::Authenticated;
    if (result == SSH_AUTH_ERROR || result == SSH_AUTH_AGAIN)
        return brokenAuthentication(result);

    int methods = ssh_userauth_list(m_session, nullptr);
    AuthOutcome outcome = AuthOutcome::NotAuthenticated;
    while ((methods & kUsableMethods) && outcome == AuthOutcome::NotAuthenticated) {
        if (methods & SSH_AUTH_METHOD_PUBLICKEY) {
            methods &= ~SSH_AUTH_METHOD_PUBLICKEY;
            if (m_usePublicKey || m_useAuth)
                outcome = publicKeyMethod();
        }
        // A refused password is asked again (the method puts itself back)
        // until it succeeds or the user cancels the prompt.
        while ((methods & SSH_AUTH_METHOD_PASSWORD) && outcome == AuthOutcome::NotAuthenticated)
            outcome = passwordMethod(methods);
        if ((methods & SSH_AUTH_METHOD_INTERACTIVE) && outcome == AuthOutcome::NotAuthenticated) {
            methods &= ~SSH_AUTH_METHOD_INTERACTIVE;
            outcome = keyboardInteractiveMethod();
        }
    }
    return outcome;
}

void TavSSHConnection::logInCancelled()
{
    TE_Trace(TRACE_CONNECTION | TRACE_SSH, "%s: the user cancelled the log-in to %s\n", "TavSSHConnection",
             m_hostName.c_str());
}

std::string TavSSHConnection::lockedKey(const std::string &privatePath)
{
    if (!privatePath.empty())
        return passphraseFails(privatePath, m_passphrase) ? privatePath : std::string();
    // Only the automatic method had keys to try: those of the folder.
    if (!m_autoKey)
        return std::string();
    return lockedFolderKey();
}

std::string TavSSHConnection::lockedFolderKey()
{
    for (const char *name : kIdentities) {
        std::string path = KeyDirectory() + "/" + name;
        if (isRegularFile(path) && passphraseFails(path, m_passphrase))
            return path;
    }
    return std::string();
}

bool TavSSHConnection::takeTypedPassphrase()
{
    std::string entered = askPassphrase();
    if (m_entryCancelled)
        return false;
    if (m_saveBoxChecked && !m_entryDontSave)
        m_storePassphrase = true;
    m_passphrase = entered;
    wipe(entered);
    return true;
}

std::string TavSSHConnection::askPassphrase()
{
    return Entry("Private key passphrase", true, "Save Passphrase", "%s",
                 "Please enter your passphrase for your private key");
}

TavSSHConnection::AuthOutcome TavSSHConnection::publicKeyMethod()
{
    std::vector<std::string> privatePaths = PrivateKeyPaths();
    // A fresh configuration switches the method on whether or not the user
    // has a key: without a key file there is no pass phrase to ask for.
    bool anyKey = !privatePaths.empty() || (m_autoKey && hasIdentityFile());
    if (!anyKey) {
        TE_Trace(TRACE_CONNECTION | TRACE_ERRORS,
                 "%s: no private key file in %s%s%s: public-key authentication skipped\n", "publicKeyMethod",
                 KeyDirectory().c_str(), m_publicKeyFile.empty() ? "" : " nor at ", m_publicKeyFile.c_str());
        return AuthOutcome::NotAuthenticated;
    }

    // A pass phrase kept from an earlier log-in may belong to another key
    // (the key was changed since): one that does not open the key is asked
    // for as if none were kept, and a saved answer replaces it.
    bool asked = false;
    if (m_autoKey) {
        bool typedAndSave = false;
        for (;;) {
            int result =
                ssh_userauth_publickey_auto(m_session, nullptr, m_passphrase.empty() ? nullptr : m_passphrase.c_str());
            if (result == SSH_AUTH_SUCCESS) {
                if (typedAndSave) {
                    if (m_dict)
                        m_dict->setStringForKey("sshPassphrase", m_passphrase.c_str());
                    setNeedToSavePassphrase(true);
                }
                return AuthOutcome::Authenticated;
            }
            if (result == SSH_AUTH_ERROR || result == SSH_AUTH_AGAIN)
                return brokenAuthentication(result);
            if (!m_passphrase.empty()) {
                if (asked || lockedFolderKey().empty())
                    break;
                Log("%s: the kept pass phrase opens no key of %s\n", "publicKeyMethod", KeyDirectory().c_str());
                wipe(m_passphrase);
            }
            std::string entered = askPassphrase();
            if (m_entryCancelled)
                return AuthOutcome::Cancelled;
            asked = true;
            // An empty accepted pass phrase would ask the same question for ever.
            if (entered.empty())
                break;
            typedAndSave = m_saveBoxChecked;
            m_passphrase = entered;
            wipe(entered);
        }
    }

    // The key chosen first, then the folder's keys of every type: a host
    // that refuses one may take the next. A refusal is told once, when no
    // key was taken.
    bool rejected = false;
    for (const std::string &privatePath : privatePaths) {
        // The chosen key's public half is the file named; a folder key's
        // lies beside it.
        std::string publicPath = !m_publicKeyFile.empty() && privatePath == privatePaths.front() &&
                (privatePath == m_publicKeyFile || privatePath + ".pub" == m_publicKeyFile)
            ? m_publicKeyFile
            : privatePath + ".pub";
        AuthOutcome outcome = offerKey(privatePath, publicPath, asked, rejected);
        if (outcome != AuthOutcome::NotAuthenticated)
            return outcome;
    }
    if (rejected)
        ShowError(0, "Error connecting to %s: Public key rejected.", m_hostName.c_str());
    return AuthOutcome::NotAuthenticated;
}

TavSSHConnection::AuthOutcome TavSSHConnection::offerKey(const std::string &privatePath, const std::string &publicPath,
                                                         bool &asked, bool &rejected)
{
    ssh_key publicKey = nullptr;
    ssh_key privateKey = nullptr;
    if (ssh_pki_import_pubkey_file(publicPath.c_str(), &publicKey) != SSH_OK) {
        TE_Trace(TRACE_CONNECTION | TRACE_ERRORS, "%s: Error reading public key at path %s\n", "publicKeyMethod",
                 publicPath.c_str());
        publicKey = nullptr;
    }
    // A key that is no key, or of a type the library does not read, gets no
    // question for a pass phrase it does not need.
    if (ssh_pki_import_privkey_file(privatePath.c_str(), nullptr, refuseTerminalPassphrase, nullptr, &privateKey) !=
        SSH_OK)
        privateKey = nullptr;
    if (!privateKey && wantsPassphrase(privatePath)) {
        bool kept = !m_passphrase.empty() && !asked;
        if (m_passphrase.empty()) {
            if (!takeTypedPassphrase()) {
                ssh_key_free(publicKey);
                return AuthOutcome::Cancelled;
            }
            asked = true;
        }
        if (ssh_pki_import_privkey_file(privatePath.c_str(), m_passphrase.c_str(), refuseTerminalPassphrase, nullptr,
                                        &privateKey) != SSH_OK)
            privateKey = nullptr;
        if (!privateKey && kept && passphraseFails(privatePath, m_passphrase)) {
            Log("%s: the kept pass phrase does not open %s\n", "publicKeyMethod", privatePath.c_str());
            wipe(m_passphrase);
            if (!takeTypedPassphrase()) {
                ssh_key_free(publicKey);
                return AuthOutcome::Cancelled;
            }
            if (ssh_pki_import_privkey_file(privatePath.c_str(), m_passphrase.c_str(), refuseTerminalPassphrase,
                                            nullptr, &privateKey) != SSH_OK)
                privateKey = nullptr;
        }
    }
    if (!privateKey) {
        ssh_key_free(publicKey);
        // A pass phrase that does not open the key is named as such, with
        // the key: the question for the password that may follow would
        // otherwise read as the answer to it.
        std::string locked = lockedKey(privatePath);
        if (!locked.empty())
            ShowError(0, "The pass phrase did not open the private key %s.", locked.c_str());
        else
            ShowError(0, "Error reading private key.");
        return AuthOutcome::NotAuthenticated;
    }
    if (!publicKey && ssh_pki_export_privkey_to_pubkey(privateKey, &publicKey) != SSH_OK)
        publicKey = nullptr;
    // An unencrypted key has nothing to keep.
    if (m_storePassphrase && !m_passphrase.empty()) {
        if (m_dict)
            m_dict->setStringForKey("sshPassphrase", m_passphrase.c_str());
        setNeedToSavePassphrase(true);
    }

    AuthOutcome outcome = AuthOutcome::NotAuthenticated;
    int offered = publicKey ? ssh_userauth_try_publickey(m_session, nullptr, publicKey) : SSH_AUTH_DENIED;
    if (offered == SSH_AUTH_ERROR || offered == SSH_AUTH_AGAIN) {
        outcome = brokenAuthentication(offered);
    } else if (offered != SSH_AUTH_SUCCESS) {
        TE_Trace(TRACE_CONNECTION, "%s: %s refused the key %s\n", "publicKeyMethod", m_hostName.c_str(),
                 privatePath.c_str());
        rejected = true;
    } else {
        int result = ssh_userauth_publickey(m_session, nullptr, privateKey);
        if (result == SSH_AUTH_SUCCESS)
            outcome = AuthOutcome::Authenticated;
        else if (result == SSH_AUTH_ERROR || result == SSH_AUTH_AGAIN)
            outcome = brokenAuthentication(result);
        else
            Log("Public key authorization failed");
    }
    ssh_key_free(publicKey);
    ssh_key_free(privateKey);
    return outcome;
}

TavSSHConnection::AuthOutcome TavSSHConnection::passwordMethod(int &methods)
{
    methods &= ~SSH_AUTH_METHOD_PASSWORD;
    bool savedNow = false;
    if (m_password.empty()) {
        std::string entered = Entry("Password entry", true, "Save Password", "%s", "Please enter your password");
        if (m_entryCancelled)
            return AuthOutcome::Cancelled;
        if (m_saveBoxChecked && !m_entryDontSave) {
            savedNow = true;
            setNeedToSavePassword(true);
            if (m_dict)
                m_dict->setStringForKey("password", entered.c_str());
        }
        m_password = entered;
        wipe(entered);
    }
    if (m_password.empty() || m_user.empty())
        return AuthOutcome::NotAuthenticated;

    int result = ssh_userauth_password(m_session, nullptr, m_password.c_str());
    if (result == SSH_AUTH_SUCCESS)
        return AuthOutcome::Authenticated;
    if (result == SSH_AUTH_ERROR || result == SSH_AUTH_AGAIN)
        return brokenAuthentication(result);
    Log("Error authenticating with password: %s\n", ssh_get_error(m_session));
    ShowError(0, "Unable to authenticate using password.");
    // A refused password is not kept for the secret store.
    if (savedNow) {
        setNeedToSavePassword(false);
        if (m_dict)
            m_dict->setStringForKey("password", "");
    }
    wipe(m_password);
    methods |= SSH_AUTH_METHOD_PASSWORD;
    return AuthOutcome::NotAuthenticated;
}

TavSSHConnection::AuthOutcome TavSSHConnection::keyboardInteractiveMethod()
{
    int result = ssh_userauth_kbdint(m_session, nullptr, nullptr);
    while (result == SSH_AUTH_INFO) {
        int count = ssh_userauth_kbdint_getnprompts(m_session);
        const char *instruction = ssh_userauth_kbdint_getinstruction(m_session);
        const char *name = ssh_userauth_kbdint_getname(m_session);
        Log("Prompts = %d\n", count);
        Log("  Instruction = %s\n", instruction ? instruction : "");
        Log("  Name = %s\n", name ? name : "");
        for (int i = 0; i < count; ++i) {
            char echo = 0;
            const char *prompt = ssh_userauth_kbdint_getprompt(m_session, static_cast<unsigned int>(i), &echo);
            if (!prompt)
                prompt = "";
            Log("  Question #%d = (%s) %s\n", i + 1, echo ? "Yes" : "No", prompt);
            m_entryCancelled = false;
            m_saveBoxChecked = false;
            std::string answer;
            if (beginsWithPassword(prompt) && !m_password.empty()) {
                answer = m_password;
            } else if (beginsWithPassword(prompt)) {
                // The server's prompt is an argument, never a format.
                answer = Entry(prompt, !echo, "Save Password", "%s", prompt);
                if (!m_entryCancelled && m_saveBoxChecked && !m_entryDontSave) {
                    setNeedToSavePassword(true);
                    if (m_dict)
                        m_dict->setStringForKey("password", answer.c_str());
                }
            } else {
                answer = Entry(prompt, !echo, nullptr, "Keyboard interactive:\n\n%s", prompt);
            }
            if (m_entryCancelled)
                return AuthOutcome::Cancelled;
            ssh_userauth_kbdint_setanswer(m_session, static_cast<unsigned int>(i), answer.c_str());
            wipe(answer);
        }
        result = ssh_userauth_kbdint(m_session, nullptr, nullptr);
    }
    if (result == SSH_AUTH_SUCCESS)
        return AuthOutcome::Authenticated;
    if (result == SSH_AUTH_ERROR || result == SSH_AUTH_AGAIN)
        return brokenAuthentication(result);
    return AuthOutcome::NotAuthenticated;
}

std::string TavSSHConnection::FingerprintText(ssh_key key)
{
    unsigned char *sha1 = nullptr;
    size_t sha1Length = 0;
    if (!key || ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA1, &sha1, &sha1Length) != 0)
        return std::string();
    std::string text;
    for (size_t i = 0; i < sha1Length; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, i ? ":%02x" : "%02x", sha1[i]);
        text += pair;
    }
    ssh_clean_pubkey_hash(&sha1);

    unsigned char *sha256 = nullptr;
    size_t sha256Length = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &sha256, &sha256Length) != 0)
        return std::string();
    char *printable = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, sha256, sha256Length);
    ssh_clean_pubkey_hash(&sha256);
    if (!printable)
        return std::string();
    text += "\n";
    text += printable;
    ssh_string_free_char(printable);
    return text;
}

void TavSSHConnection::refuseHostKey(ssh_session session, bool otherType)
{
    ssh_key key = nullptr;
    std::string fingerprint;
    if (ssh_get_server_publickey(session, &key) == SSH_OK)
        fingerprint = FingerprintText(key);
    ssh_key_free(key);
    // No question and no "AcceptSSHFingerprints": a changed key is what a
    // man-in-the-middle looks like, so only the user editing the file can
    // accept it.
    ShowError(1,
              "%s %s. Its key is now\n\n%s\n\nThe connection is refused. If the host's key was changed on "
              "purpose, remove its old entry from %s and connect again.",
              m_hostName.c_str(), otherType ? "is known with a key of another type" : "has a changed host key",
              fingerprint.c_str(), KnownHostsPath().c_str());
}

int TavSSHConnection::VerifyKnownHost(ssh_session session)
{
    enum ssh_known_hosts_e state = ssh_session_is_known_server(session);
    switch (state) {
    case SSH_KNOWN_HOSTS_OK: TE_Trace(TRACE_SSH, "SSH::VerifyKnownHost: SSH_SERVER_KNOWN_OK\n"); return 0;
    case SSH_KNOWN_HOSTS_CHANGED:
        TE_Trace(TRACE_SSH, "SSH::VerifyKnownHost: SSH_SERVER_KNOWN_CHANGED\n");
        refuseHostKey(session, false);
        return -1;
    case SSH_KNOWN_HOSTS_OTHER:
        TE_Trace(TRACE_SSH, "SSH::VerifyKnownHost: SSH_SERVER_FOUND_OTHER\n");
        refuseHostKey(session, true);
        return -1;
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
        TE_Trace(TRACE_SSH, "SSH::VerifyKnownHost: SSH_SERVER_NOT_KNOWN (%d) \n", static_cast<int>(state));
        return AskHostValidation(session, "Unknown host key", "The server is unknown. Do you trust the host key\n\n%s");
    case SSH_KNOWN_HOSTS_ERROR:
        TE_Trace(TRACE_SSH, "SSH Error %s\n", ssh_get_error(session));
        ShowError(1, "Error connecting to %s: %s", m_hostName.c_str(), hostText(ssh_get_error(session)).c_str());
        return -1;
    }
    TE_Trace(TRACE_SSH | TRACE_ERRORS, "%s: Unknown state %d\n", "VerifyKnownHost", static_cast<int>(state));
    return -1;
}

int TavSSHConnection::AskHostValidation(ssh_session session, const char *title, const char *format)
{
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session, &key) != SSH_OK) {
        TE_Trace(TRACE_SSH | TRACE_ERRORS, "%s: ssh_get_publickey failed\n", "AskHostValidation");
        return -1;
    }
    if (!m_acceptFingerprints) {
        std::string fingerprint = FingerprintText(key);
        if (fingerprint.empty()) {
            TE_Trace(TRACE_SSH | TRACE_ERRORS, "%s: ssh_get_publickey_hash failed\n", "AskHostValidation");
            ssh_key_free(key);
            return -1;
        }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
        // The format is one of this file's own questions.
        bool yes = AlertYesNo(title, format, fingerprint.c_str());
#pragma GCC diagnostic pop
        if (!yes) {
            TE_Trace(TRACE_SSH, "SSH::AskHostValidation: User cancelled\n");
            ssh_key_free(key);
            return -1;
        }
    }
    ssh_key_free(key);
    // The connection was closed while the question was up.
    if (m_session != session)
        return -1;
    TE_Trace(TRACE_SSH, "SSH::AskHostValidation: Writing known host\n");
    std::string why = KeepHostKey(session);
    if (!why.empty()) {
        const std::string path = KnownHostsPath();
        unsigned int port = 0;
        if (ssh_options_get_port(session, &port) != SSH_OK)
            port = static_cast<unsigned int>(m_port);
        ShowFileNotKept("Host key not saved", path,
                        "The host key of " + m_hostName + " (port " + std::to_string(port) +
                            ") is trusted for this connection only: it could not be saved to " +
                            (path.empty() ? std::string("known_hosts") : path) + ": " + why +
                            ".\n\nThe next connect asks about it again. Make room on that disk or make the SSH "
                            "folder writable; this box is shown once per run.");
        if (m_session != session)
            return -1;
    }
    return 0;
}

// The library's own update appends in place: a full disk left a cut line,
// which the next entry was appended onto, so the host was asked about at
// every start, and a write that failed was not even reported. The file is
// written beside and renamed over the old one instead (its mode kept, and a
// link at its name followed to the file it names, as OpenSSH writes it).
std::string TavSSHConnection::KeepHostKey(ssh_session session)
{
    const std::string path = KnownHostsPath();
    if (path.empty())
        return "there is no SSH folder (no home folder is known)";
    char *exported = nullptr;
    if (ssh_session_export_known_hosts_entry(session, &exported) != SSH_OK || !exported) {
        std::string why = std::string("its entry could not be made (") + ssh_get_error(session) + ")";
        TE_Trace(TRACE_SSH | TRACE_ERRORS, "%s: %s\n", "KeepHostKey", why.c_str());
        return why;
    }
    std::string entry = exported;
    ssh_string_free_char(exported);
    if (entry.empty() || entry.back() != '\n')
        entry += '\n';

    UserFileRules rules;
    rules.maxBytes = kKnownHostsLimit;
    std::string text;
    UserFileCheck check;
    if (!UserFileRead(path.c_str(), rules, text, check)) {
        if (check.problem != UserFileProblem::Missing) {
            // What it holds cannot be kept: it is left as it is.
            std::string why = UserFileWhy(check);
            TE_Trace(TRACE_SSH | TRACE_ERRORS, "%s: %s not read: %s\n", "KeepHostKey", path.c_str(), why.c_str());
            return why;
        }
        const std::string folder = path.substr(0, path.rfind('/'));
        if (!folder.empty() && !makeFolders(folder)) {
            std::string why = "its folder could not be made (" + std::string(std::strerror(errno)) + ")";
            TE_Trace(TRACE_SSH | TRACE_ERRORS, "%s: %s: %s\n", "KeepHostKey", path.c_str(), why.c_str());
            return why;
        }
    }
    // A last line without its line end (an editor's) would run into the entry.
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    text += entry;
    if (!UserFileReplace(path.c_str(), text.data(), text.size(), rules, check)) {
        std::string why = UserFileWriteWhy(check);
        TE_Trace(TRACE_SSH | TRACE_ERRORS, "%s: %s not written: %s\n", "KeepHostKey", path.c_str(), why.c_str());
        return why;
    }
    return std::string();
}

long TavSSHConnection::Read(unsigned char *buffer, unsigned long size)
{
    if (!m_channel)
        return -1;
    uint32_t wanted = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    int count = ssh_channel_read_nonblocking(m_channel, buffer, wanted, 0);
    if (count > 0)
        return count;
    if (count == 0)
        return (ssh_channel_is_eof(m_channel) || !ssh_channel_is_open(m_channel)) ? -1 : 0;
    return -1;
}

int TavSSHConnection::HasData()
{
    if (!m_channel || !ssh_channel_is_open(m_channel) || ssh_channel_is_eof(m_channel))
        return -1;
    int waiting = ssh_channel_poll(m_channel, 0);
    return waiting < 0 ? -1 : waiting;
}

bool TavSSHConnection::IsConnected()
{
    return m_channel && ssh_channel_is_open(m_channel);
}

void TavSSHConnection::Comout(const unsigned char *data, unsigned long length)
{
    if (m_channel && ssh_channel_is_open(m_channel)) {
        TE_Trace_Data(0x4002, "TavSSHConnection::Comout", data, length);
        while (length > 0) {
            uint32_t chunk = length > 0x10000 ? 0x10000 : static_cast<uint32_t>(length);
            int written = ssh_channel_write(m_channel, data, chunk);
            if (written <= 0)
                break;
            data += written;
            length -= static_cast<unsigned long>(written);
        }
    }
    // Lets the library take in what the host sent meanwhile (window
    // adjustments, data), so that a long paste does not stall.
    if (m_channel)
        ssh_channel_poll(m_channel, 0);
}

void TavSSHConnection::ChangePtySize(int rows, int cols)
{
    if (!_PtySizeChanging(rows, cols))
        return;
    if (m_channel)
        ssh_channel_change_pty_size(m_channel, cols, rows);
}

void TavSSHConnection::cleanUp()
{
    m_lookup.reset();
    if (m_pendingSocket >= 0) {
        close(m_pendingSocket);
        m_pendingSocket = -1;
    }
    if (m_channel) {
        // Closing sends the end of file first when it was not sent yet.
        if (ssh_channel_is_open(m_channel))
            ssh_channel_close(m_channel);
        ssh_channel_free(m_channel);
        m_channel = nullptr;
    }
    if (m_session) {
        ssh_disconnect(m_session);
        ssh_free(m_session);
        m_session = nullptr;
    }
    m_transportUp = false;
}

void TavSSHConnection::Disconnect()
{
    cleanUp();
}
