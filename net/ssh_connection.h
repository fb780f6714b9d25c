// A session carried over SSH version 2 with libssh: a connect that does not
// block the UI thread, the host key checked against the known-hosts file of
// the SSH folder (trust on first use, a refusal when the key changed), the
// logins none, public key, password and keyboard-interactive, then a shell
// channel with a pseudo-terminal and the session's language.
#pragma once

#include "net/tav_connection.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <chrono>
#include <string>
#include <vector>

class TavSSHConnection : public TavConnection {
public:
    TavSSHConnection();
    ~TavSSHConnection() override;

    void UseDictionary(TavDict *dict) override;
    int MakeConnection() override;
    int ContinueConnection() override;
    void ChangePtySize(int rows, int cols) override;
    void Comout(const unsigned char *data, unsigned long length) override;
    using TavConnection::Comout;
    long Read(unsigned char *buffer, unsigned long size) override;
    void Disconnect() override;
    bool IsConnected() override;
    int HasData() override;

    // The SSH folder: "sshConfigDir", else $HOME/.ssh, else the home folder
    // of the password database followed by "/.ssh".
    virtual std::string KeyDirectory();
    // The first of PrivateKeyPaths, or empty.
    std::string PrivateKeyPath();
    // The public key file named, else the first ".pub" of the folder's key
    // names, else the folder's "id_rsa.pub".
    std::string PublicKeyPath();
    // The private key files the public-key method offers, in order: the one
    // chosen ("sshPublicKey" without ".pub", else that file itself), then
    // those of the folder named as ssh-keygen names them (ed25519, ECDSA,
    // RSA, DSA); only files that exist, each once.
    std::vector<std::string> PrivateKeyPaths();
    // A private key the library's automatic method would find in the key
    // directory.
    bool hasIdentityFile();
    // The known-hosts file of the SSH folder; what a refusal tells the user
    // to edit.
    std::string KnownHostsPath();
    // 0 accepted, -1 refused.
    int VerifyKnownHost(ssh_session session);
    int AskHostValidation(ssh_session session, const char *title, const char *format);
    // Adds the server's key to the known-hosts file, written whole; empty
    // when it was kept, else why not in words.
    std::string KeepHostKey(ssh_session session);

    // The key's SHA-1 hash as lower-case hex pairs joined by ':', then a new
    // line and the "SHA256:..." form that ssh-keygen -l prints; empty when a
    // hash cannot be made.
    static std::string FingerprintText(ssh_key key);

private:
    // How one authentication method ended.
    enum class AuthOutcome {
        NotAuthenticated,  // refused or skipped: the next method runs
        Authenticated,
        Cancelled,  // the user cancelled a log-in box: stop asking, no message
        Broken,     // the library failed or the server stopped answering: message shown
    };

    AuthOutcome authenticate();
    AuthOutcome publicKeyMethod();
    // Loads one private key (asking its pass phrase when it has one) and
    // offers it; a refusal sets rejected and gives NotAuthenticated.
    AuthOutcome offerKey(const std::string &privatePath, const std::string &publicPath, bool &asked, bool &rejected);
    AuthOutcome passwordMethod(int &methods);
    AuthOutcome keyboardInteractiveMethod();
    AuthOutcome brokenAuthentication(int libraryResult);
    // The library's error text, or the time-out for a wait that ran out.
    std::string failureReason(int libraryResult);
    std::string askPassphrase();
    // The key file a pass phrase was tried on and did not open (the one
    // named, else one the automatic method found), or empty.
    std::string lockedKey(const std::string &privatePath);
    // A key of the folder that the pass phrase does not open, or empty.
    std::string lockedFolderKey();
    // Asks for the key's pass phrase and takes the answer (kept when the save
    // box was ticked); false when the user cancelled.
    bool takeTypedPassphrase();
    // Traces that the user cancelled a log-in box; the connect then ends
    // without a message.
    void logInCancelled();
    int openShellChannel();
    void refuseHostKey(ssh_session session, bool otherType);
    bool connectTimedOut() const;
    int timeoutSeconds() const;
    void cleanUp();
    // The library's connect from here on (non-blocking; bounded in
    // ContinueConnection).
    int startLibraryConnect();
    // One step of the library's connect, keeping the first error it sets.
    int libraryConnect();
    // The first error the library set during the connect, else its last.
    std::string connectError();
    // The port the socket connects to: the one given, else the config file's, else 22.
    unsigned int socketPort();
    // The step of a connect whose host name is being looked up, or whose
    // socket to the looked-up address is connecting: -2 while waiting, 0
    // after a failure (message shown), else what the library's connect gives.
    int continueLookedUpConnect();

    bool m_useAuth = false;
    bool m_usePublicKey = false;
    bool m_acceptFingerprints = false;
    bool m_storePassphrase = false;
    bool m_autoKey = false;
    ssh_channel m_channel = nullptr;
    ssh_session m_session = nullptr;
    int m_connectTimeout = 60;
    std::string m_publicKeyFile;
    std::string m_sshDirectory;
    std::string m_passphrase;

    // The transport (TCP, key exchange) is up; the rest runs in blocking mode.
    bool m_transportUp = false;
    std::chrono::steady_clock::time_point m_connectStart;
    // A host name is looked up off the GUI thread, as for Telnet; the socket
    // to its address is handed to the library once connected, so the library
    // never looks the name up itself but still checks the host key by it.
    TavHostLookup m_lookup;
    int m_pendingSocket = -1;
    std::string m_firstConnectError;
    // The library keeps a pointer to this table for the session's lifetime.
    ssh_callbacks_struct m_libraryCallbacks{};
};
