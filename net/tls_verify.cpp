// Server verification shared by the TLS clients.
#include "net/tls_verify.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cctype>
#include <sstream>

#include "support/user_file.h"
#include "support/trace.h"

namespace {

// inet_pton accepts only a complete literal, so a host name or a bracketed IPv6 address gives
// false and is handled as a DNS name. The 16 bytes hold either result: IPv4 fills 4 of them, IPv6
// all.
bool isAddressLiteral(const std::string &host)
{
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

}  // namespace

bool tavTlsVerifyContext(SSL_CTX *context)
{
    // With no callback OpenSSL's own verdict stands, so under SSL_VERIFY_PEER a chain that fails
    // ends the handshake.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    return SSL_CTX_set_default_verify_paths(context) == 1;
}

// Must run before the handshake, since the name is checked as part of the verification there. An
// empty host is refused because OpenSSL would take it as no name to check.
bool tavTlsVerifyPeerName(SSL *ssl, const std::string &host)
{
    if (host.empty())
        return false;
    if (isAddressLiteral(host)) {
        // The parameters still belong to ssl and are not freed here.
        X509_VERIFY_PARAM *param = SSL_get0_param(ssl);
        return X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
    }
    // A wildcard must fill the whole label: "*.example.com" can still match, "w*.example.com"
    // cannot.
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set1_host(ssl, host.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
}

std::string tavTlsVerifyResultText(const SSL *ssl)
{
    long result = SSL_get_verify_result(ssl);
    // OpenSSL also reports X509_V_OK when the peer sent no certificate, so an empty answer means
    // success only once a certificate is known to exist.
    if (result == X509_V_OK)
        return std::string();
    return X509_verify_cert_error_string(result);
}

// ---- The user's own trust ----

namespace {

std::string configFolder(const TavTlsPlaces &places)
{
    return places.configDirectory ? places.configDirectory(places.context) : std::string();
}

std::string nameText(X509_NAME *name)
{
    if (!name)
        return std::string();
    BIO *out = BIO_new(BIO_s_mem());
    if (!out)
        return std::string();
    X509_NAME_print_ex(out, name, 0, XN_FLAG_RFC2253);
    char *data = nullptr;
    // The data pointer leads into the BIO's own buffer, which has no terminating NUL. The text is
    // therefore copied by length, and before BIO_free releases the buffer.
    long length = BIO_get_mem_data(out, &data);
    std::string text(data ? data : "", length > 0 ? static_cast<size_t>(length) : 0);
    BIO_free(out);
    return text;
}

bool isFingerprint(const std::string &text)
{
    // 32 hex pairs and the 31 colons between them make 95 characters.
    if (text.size() != 32 * 3 - 1)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Each group of three is two digits and a colon, so colons belong at 2, 5, up to 92, and
        // the last index, 94, is a digit.
        bool colon = i % 3 == 2;
        if (colon ? text[i] != ':' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// Brings fingerprints from the file to the upper case that tavTlsFingerprint produces, because
// tavTlsCheckPeer compares them as plain strings.
std::string upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

UserFileRules trustFileRules()
{
    UserFileRules rules;
    rules.maxBytes = kTavTlsTrustFileLimit;
    // It decides which servers are believed: never read through a link, and
    // the file a link names is never replaced.
    rules.followLinks = false;
    return rules;
}

// The trust file's text; empty for a missing file. False, with the reason in
// words, for a file that is refused.
bool readTrustFile(const std::string &path, std::string &text, std::string &why)
{
    UserFileCheck check;
    // A missing file counts as read, which lets tavTlsTrustPeer create it for the first host.
    if (UserFileRead(path.c_str(), trustFileRules(), text, check) || check.problem == UserFileProblem::Missing)
        return true;
    why = check.problem == UserFileProblem::TooLarge ? "it is " + std::to_string(check.size) +
            " bytes, more than the " + std::to_string(kTavTlsTrustFileLimit) + " it may be"
        : check.problem == UserFileProblem::Grew
        ? "it grew beyond the " + std::to_string(kTavTlsTrustFileLimit) + " bytes it may be while it was read"
        : UserFileWhy(check);
    TE_Trace(TRACE_ERRORS | TRACE_CONNECTION, "tls_trusted_hosts: %s not read: %s\n", path.c_str(), why.c_str());
    return false;
}

}  // namespace

const char kTavTlsQuestionTitle[] = "Untrusted certificate";
const char kTavTlsTrustFileTitle[] = "Trusted certificates not read";
const char kTavTlsTrustNotKeptTitle[] = "Trusted certificate not saved";

std::string tavTlsCaFileIn(const std::string &folder)
{
    if (folder.empty())
        return std::string();
    std::string path = folder + "/cacerts.pem";
    struct stat info;
    // stat follows links, so a link to a regular CA file is accepted here, unlike one at the trust
    // file's name. A directory is not.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? path : std::string();
}

std::string tavTlsCaCertsPath(const TavTlsPlaces &places)
{
    // A function that is set has the last word: an empty path from it means no extra CA file, with
    // no fallback to the folder.
    if (places.caCertsPath)
        return places.caCertsPath(places.context);
    return tavTlsCaFileIn(configFolder(places));
}

std::string tavTlsTrustFilePath(const TavTlsPlaces &places)
{
    std::string folder = configFolder(places);
    return folder.empty() ? std::string() : folder + "/tls_trusted_hosts";
}

bool tavTlsVerifyAfterHandshake(SSL_CTX *context, const std::string &caFile)
{
    // On a client, SSL_VERIFY_NONE still verifies the chain and records the result but does not
    // stop the handshake. tavTlsCheckPeer reads that result afterwards, so a caller that skips it
    // accepts any server.
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    if (!caFile.empty() && SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) != 1) {
        unsigned long error;
        // Draining the queue also matters for later calls: SSL_get_error looks at the thread's
        // error queue, and a leftover entry could make a sound connection look failed.
        while ((error = ERR_get_error()) != 0)
            TE_Trace(TRACE_CONNECTION, "SSL ERROR: %s\n", ERR_error_string(error, nullptr));
    }
    return SSL_CTX_set_default_verify_paths(context) == 1;
}

std::string tavTlsFingerprint(X509 *certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return std::string();
    static const char hexDigits[] = "0123456789ABCDEF";
    std::string text;
    // Each byte gives its high digit, then its low one: 0xAB yields 10 and 11, written "AB".
    // SHA-256's 32 bytes become the 95 characters isFingerprint expects.
    for (unsigned int i = 0; i < length; ++i) {
        if (i)
            text += ':';
        text += hexDigits[digest[i] >> 4];
        text += hexDigits[digest[i] & 15];
    }
    return text;
}

std::vector<TavTlsTrustedHost> tavTlsParseTrustedHosts(const std::string &text)
{
    std::vector<TavTlsTrustedHost> hosts;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string hostPort, fingerprint, extra;
        words >> hostPort >> fingerprint;
        // Blank lines are passed over without a trace, but they still count towards the line
        // number traced for a bad one.
        if (hostPort.empty())
            continue;
        // Reading a third word must fail; a line with anything after the fingerprint is rejected
        // whole.
        if (fingerprint.empty() || (words >> extra) || !isFingerprint(fingerprint)) {
            TE_Trace(TRACE_ERRORS | TRACE_CONNECTION, "tls_trusted_hosts: line %d skipped, not HOST:PORT FINGERPRINT\n",
                     number);
            continue;
        }
        hosts.push_back({hostPort, upper(fingerprint)});
    }
    return hosts;
}

std::string tavTlsFormatTrustedHosts(const std::vector<TavTlsTrustedHost> &hosts)
{
    std::string text;
    for (const TavTlsTrustedHost &host : hosts)
        text += host.hostPort + " " + host.fingerprint + "\n";
    return text;
}

// Verification by OpenSSL comes first, and the trust file is opened only when that failed. The
// host name is part of that result only if tavTlsVerifyPeerName was called before the handshake.
TavTlsPeerCheck tavTlsCheckPeer(SSL *ssl, const std::string &hostPort, const std::string &trustFile,
                                std::string *refusal)
{
    TavTlsPeerCheck check;
    // This call hands over a reference of our own, released below once the names and the
    // fingerprint have been copied out. Returning early without a certificate is essential, as the
    // verify result would then read as a success.
    X509 *certificate = SSL_get1_peer_certificate(ssl);
    if (!certificate) {
        check.reason = "no certificate";
        return check;
    }
    check.subject = nameText(X509_get_subject_name(certificate));
    check.issuer = nameText(X509_get_issuer_name(certificate));
    check.fingerprint = tavTlsFingerprint(certificate);
    X509_free(certificate);
    check.reason = tavTlsVerifyResultText(ssl);
    if (check.reason.empty()) {
        check.verdict = TavTlsVerdict::Verified;
        return check;
    }
    check.verdict = TavTlsVerdict::Unverified;
    if (trustFile.empty())
        return check;
    std::string text, why;
    if (!readTrustFile(trustFile, text, why) && refusal)
        *refusal = "The file of trusted certificates " + trustFile + " was not read: " + why + ". The certificate of " +
            hostPort +
            " is asked about as one never trusted, and a Yes trusts it for this connection only.\n\nRemove " +
            trustFile + " or make it a regular file of yours.";
    // Changed is only provisional, because a later line for the same host may still match. With
    // lines for fingerprints A and then B, a server showing B goes from Changed to Trusted; one
    // showing C stays Changed.
    for (const TavTlsTrustedHost &host : tavTlsParseTrustedHosts(text)) {
        if (host.hostPort != hostPort)
            continue;
        if (host.fingerprint == check.fingerprint) {
            check.verdict = TavTlsVerdict::Trusted;
            return check;
        }
        check.verdict = TavTlsVerdict::Changed;
    }
    return check;
}

std::string tavTlsQuestion(const TavTlsPeerCheck &check, const std::string &hostPort)
{
    std::string text;
    if (check.verdict == TavTlsVerdict::Changed)
        text = "The certificate of " + hostPort +
            " has changed since you trusted it, and it cannot be verified: " + check.reason + ".\n";
    else
        text = "The certificate of " + hostPort + " cannot be verified: " + check.reason + ".\n";
    text += "Subject: " + check.subject + "\nIssuer: " + check.issuer + "\nSHA-256 fingerprint: " + check.fingerprint +
        "\n\nConnect anyway and trust this certificate for " + hostPort + "?";
    return text;
}

// Reads the whole file, drops the host's old lines, appends the new one and writes everything
// back. True means the fingerprint was stored; after false the trust does not outlast this
// connection.
bool tavTlsTrustPeer(const std::string &trustFile, const std::string &hostPort, const std::string &fingerprint,
                     std::string *writeFailure)
{
    if (trustFile.empty()) {
        TE_Trace(TRACE_ERRORS | TRACE_CONNECTION, "%s: no configuration folder, %s is trusted for this connect only\n",
                 "tavTlsTrustPeer", hostPort.c_str());
        return false;
    }
    std::string old, why;
    // Stopping here keeps a refused file from being overwritten. writeFailure stays untouched,
    // since it reports failed writes only.
    if (!readTrustFile(trustFile, old, why)) {
        TE_Trace(TRACE_ERRORS | TRACE_CONNECTION, "%s: %s is trusted for this connect only\n", "tavTlsTrustPeer",
                 hostPort.c_str());
        return false;
    }
    std::vector<TavTlsTrustedHost> hosts = tavTlsParseTrustedHosts(old);
    std::vector<TavTlsTrustedHost> kept;
    // Every line of this host is dropped, duplicates included, so exactly one remains after the
    // append. Other hosts keep their order, but lines the parser skipped are not carried over.
    for (TavTlsTrustedHost &host : hosts)
        if (host.hostPort != hostPort)
            kept.push_back(host);
    kept.push_back({hostPort, fingerprint});
    std::string text = tavTlsFormatTrustedHosts(kept);
    UserFileCheck check;
    // Mode 0600 gives read and write access to the owner alone.
    if (UserFileReplace(trustFile.c_str(), text.data(), text.size(), trustFileRules(), check, 0600))
        return true;
    why = UserFileWriteWhy(check);
    TE_Trace(TRACE_ERRORS | TRACE_CONNECTION, "%s: %s not written: %s\n", "tavTlsTrustPeer", trustFile.c_str(),
             why.c_str());
    if (writeFailure)
        *writeFailure = why;
    return false;
}
