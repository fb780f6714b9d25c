// Verification of a TLS server: the system's trusted certificates and the
// server's name. Every TLS client of the tree sets its context and its
// connection up through these two calls, so they check servers alike.
#pragma once

#include <openssl/ssl.h>

#include <string>
#include <vector>

// Trusts the system store (OpenSSL's default paths, which honour the
// SSL_CERT_FILE and SSL_CERT_DIR environment variables) and makes the
// handshake fail when the server's chain does not verify. False when the
// store could not be loaded; the context then trusts nothing.
bool tavTlsVerifyContext(SSL_CTX *context);

// Asks the handshake to check that the server's certificate is for host:
// a DNS name (also sent as SNI) or an IPv4/IPv6 address literal (matched
// against the certificate's IP addresses; no SNI, which may not carry one).
// False when the name cannot be set.
bool tavTlsVerifyPeerName(SSL *ssl, const std::string &host);

// Why the last handshake's verification failed, as OpenSSL words it; empty
// when it passed.
std::string tavTlsVerifyResultText(const SSL *ssl);

// ---- The user's own trust: a CA file and certificates accepted per host ----

// Where a TLS client finds the user's own trust. The session fills it;
// tests and tools fill their own. Held per connection.
struct TavTlsPlaces {
    void *context = nullptr;
    // The configuration folder; empty (or a null function) when there is
    // none, and then no certificate is remembered.
    std::string (*configDirectory)(void *context) = nullptr;
    // The extra CA file (app_cacerts_path); a null function means
    // tavTlsCaFileIn(configuration folder).
    std::string (*caCertsPath)(void *context) = nullptr;
};

// folder/cacerts.pem when that file exists, else empty.
std::string tavTlsCaFileIn(const std::string &folder);
std::string tavTlsCaCertsPath(const TavTlsPlaces &places);
// folder/tls_trusted_hosts; empty without a configuration folder.
std::string tavTlsTrustFilePath(const TavTlsPlaces &places);

// Trusts the system store and, when caFile is not empty, that file too
// (a file that does not load is traced). The handshake runs to its end
// whatever the server shows, and the caller decides afterwards through
// tavTlsCheckPeer, so that it can ask the user before any data moves.
// False when the system store could not be loaded.
bool tavTlsVerifyAfterHandshake(SSL_CTX *context, const std::string &caFile);

// SHA-256 of the certificate's DER form as "AB:CD:...".
std::string tavTlsFingerprint(X509 *certificate);

// One line of the trust file: "HOST:PORT FINGERPRINT".
struct TavTlsTrustedHost {
    std::string hostPort;
    std::string fingerprint;
};
// Lines that are not two words (or whose fingerprint is not 32 hex pairs
// joined by colons) are skipped and traced.
std::vector<TavTlsTrustedHost> tavTlsParseTrustedHosts(const std::string &text);
std::string tavTlsFormatTrustedHosts(const std::vector<TavTlsTrustedHost> &hosts);

enum class TavTlsVerdict {
    Verified,       // chain and name check out
    Trusted,        // it failed, but the user accepted this very certificate here
    Unverified,     // it failed; ask the user
    Changed,        // it failed and differs from the one accepted here; ask again
    NoCertificate,  // the server showed none: nothing to verify or accept
};

struct TavTlsPeerCheck {
    TavTlsVerdict verdict = TavTlsVerdict::NoCertificate;
    std::string reason;  // OpenSSL's words for the failure ("hostname mismatch")
    std::string subject;
    std::string issuer;
    std::string fingerprint;
};

// The trust file's bound: tens of thousands of hosts.
constexpr long long kTavTlsTrustFileLimit = 1024 * 1024;
extern const char kTavTlsTrustFileTitle[];

// Judges the server of a finished handshake; trustFile may be empty. A trust
// file that is not a regular file of at most kTavTlsTrustFileLimit bytes (a
// link, a named pipe, a device) is not read: the peer is judged as if it
// held nothing, and *refusal (when given) gets the text of a box naming it.
TavTlsPeerCheck tavTlsCheckPeer(SSL *ssl, const std::string &hostPort, const std::string &trustFile,
                                std::string *refusal = nullptr);

// The text of the yes/no box for an Unverified or Changed peer.
std::string tavTlsQuestion(const TavTlsPeerCheck &check, const std::string &hostPort);
extern const char kTavTlsQuestionTitle[];

// Records (or replaces) hostPort's fingerprint in the trust file, written
// whole through a temporary file; a link put at its name is replaced, never
// written through. False (traced) when it cannot be written, or when the
// file is one tavTlsCheckPeer refuses (it is then left as it is). A write
// that failed (a full disk, a folder the user cannot write) puts its reason
// in words into *writeFailure, when given: the user's Yes is then lost at the
// next connect, and only the caller can say so.
bool tavTlsTrustPeer(const std::string &trustFile, const std::string &hostPort, const std::string &fingerprint,
                     std::string *writeFailure = nullptr);
// The title of the box that says the trusted certificate was not kept.
extern const char kTavTlsTrustNotKeptTitle[];
