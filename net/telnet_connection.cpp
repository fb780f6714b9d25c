#include "net/telnet_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

#include "support/file_utils.h"
#include "support/tav_dict.h"
#include "support/trace.h"

namespace {

constexpr int kNegotiationTrace = TRACE_COMM_READ | TRACE_COMM_WRITE;

// Sub-negotiation codes.
enum : unsigned char {
    TTYPE_IS = 0,
    TTYPE_SEND = 1,
    NEW_ENVIRON_IS = 0,
    NEW_ENVIRON_SEND = 1,
    NEW_ENVIRON_VALUE = 1,
    NEW_ENVIRON_USERVAR = 3,
    TN3270E_CONNECT = 1,
    TN3270E_DEVICE_TYPE = 2,
    TN3270E_FUNCTIONS = 3,
    TN3270E_IS = 4,
    TN3270E_REQUEST = 7,
    TN3270E_SEND = 8,
    START_TLS_FOLLOWS = 1,
};

// Names of the options in the negotiation trace.
const char *optionName(unsigned option)
{
    switch (option) {
    case 0: return "Transmit Binary";
    case 1: return "Echo";
    case 3: return "Suppress Go Ahead";
    case 5: return "Status";
    case 6: return "Timing Mark";
    case 24: return "Terminal Type";
    case 25: return "TN EOR";
    case 40: return "TN3270/E";
    case 46: return "Start TLS";
    default: return "";
    }
}

const char *verbWord(unsigned char verb)
{
    switch (verb) {
    case TELNET_WILL: return "will";
    case TELNET_WONT: return "wont";
    case TELNET_DO: return "do";
    case TELNET_DONT: return "dont";
    default: return "sb";
    }
}

void traceNegotiation(const char *direction, unsigned char verb, unsigned option)
{
    TE_Trace(kNegotiationTrace, "%s: %s %s (%u)\r\n", direction, verbWord(verb), optionName(option), option);
}

// Appends text to an answer, doubling IAC so a name cannot end the answer early.
void appendEscaped(std::vector<unsigned char> &out, const unsigned char *data, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        out.push_back(data[i]);
        if (data[i] == TELNET_IAC)
            out.push_back(TELNET_IAC);
    }
}

void appendEscaped(std::vector<unsigned char> &out, const std::string &text)
{
    appendEscaped(out, reinterpret_cast<const unsigned char *>(text.data()), text.size());
}

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}

// The library is set up once per process; each TLS session keeps its
// connection under this index for the alert callback.
int tlsConnectionIndex()
{
    static const int index = [] {
        OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
        return SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    }();
    return index;
}

void traceTlsErrors()
{
    unsigned long error;
    while ((error = ERR_get_error()) != 0)
        TE_Trace(TRACE_CONNECTION, "SSL ERROR: %s\n", ERR_error_string(error, nullptr));
}

// The library's reason for the oldest error in its queue, else the system's.
// The system's text for an error as it reads after a colon in a message:
// "connection refused".
std::string reasonText(std::string text)
{
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string tlsFailureText(int sslError, int systemError)
{
    unsigned long error = ERR_peek_error();
    if (error != 0) {
        const char *reason = ERR_reason_error_string(error);
        if (reason)
            return reason;
    }
    if (sslError == SSL_ERROR_SYSCALL && systemError != 0)
        return reasonText(std::strerror(systemError));
    return "the host closed the connection";
}

}  // namespace

TavTelnetConnection::TavTelnetConnection() = default;

std::string TavTelnetConnection::hostAndPort() const
{
    return m_hostName + " port " + std::to_string(m_port);
}

TavTelnetConnection::~TavTelnetConnection()
{
    Disconnect();
}

void TavTelnetConnection::freeTls()
{
    if (m_tlsSession)
        SSL_free(m_tlsSession);
    if (m_tlsContext)
        SSL_CTX_free(m_tlsContext);
    m_tlsSession = nullptr;
    m_tlsContext = nullptr;
    m_tlsHandshaking = false;
}

void TavTelnetConnection::UseDictionary(TavDict *dict)
{
    TavConnection::UseDictionary(dict);
    if (!dict)
        return;
    int commType = dict->intValueForKey("commtype");
    if (commType == 4 || commType == 8) {
        m_tlsWanted = true;
        std::string startTls = dict->stringValueForKey("useStartTLS");
        m_startTls = startTls.empty() ? true : dict->intValueForKey("useStartTLS") != 0;
    } else {
        m_tlsWanted = false;
    }
    m_session3270 = m_emulation >= 24 && m_emulation <= 27;
    m_session5250 = m_emulation == 22 || m_emulation == 23;
    m_ibmTerminalName = dict->stringValueForKey("ibmterminalname");
    m_keepAliveInterval = dict->intValueForKey("telnetkeepalive");
    m_systemConnection = dict->intValueForKey("useSystemConnection") != 0;
}

int TavTelnetConnection::MakeConnection()
{
    // No system connection service exists here: such a connect fails quietly.
    if (m_systemConnection)
        return -1;
    return MakeDirectConnection();
}

void TavTelnetConnection::resetTransport()
{
    m_lookup.reset();
    m_filter.reset();
    std::memset(m_ours, 0, sizeof m_ours);
    std::memset(m_theirs, 0, sizeof m_theirs);
    m_recordEndSeen = false;
    m_rawStart = m_rawEnd = 0;
    m_outputQueue.clear();
    m_outputQueueHead = 0;
    m_writeFailed = false;
    m_lastError = 0;
    m_sentRows = m_sentCols = 0;
    freeTls();
    m_startTlsOffered = false;
    m_startTlsAgreed = false;
    m_heldTyped.clear();
    m_plainAccepted = false;
    m_plainQuestionDue = false;
    m_holdForTls = false;
    m_plainOutput = 0;
    m_pendingAlert.clear();
}

int TavTelnetConnection::MakeDirectConnection()
{
    resetTransport();
    const char *host = m_hostName.c_str();
    in_addr address{};
    if (inet_pton(AF_INET, host, &address) == 1) {
        Log("%s: hostname is IP address, connecting to %s on port %d\n", "MakeDirectConnection", host, m_port);
        return connectToAddress(address);
    }
    // The system's resolver may wait for seconds on a slow DNS server: the
    // name is looked up on a thread of its own, and ContinueConnection takes
    // the answer on one of the session's ticks.
    if (!m_lookup.start(m_resolver, m_hostName)) {
        ShowError(1, "Could not resolve the hostname %s", host);
        return -1;
    }
    Log("%s: looking up %s\n", "MakeDirectConnection", host);
    return -2;
}

int TavTelnetConnection::connectLookedUpHost()
{
    if (!m_lookup.finished())
        return -2;
    int result = m_lookup.result();
    in_addr address = m_lookup.address();
    m_lookup.reset();
    const char *host = m_hostName.c_str();
    if (result == kLookupFailed) {
        ShowError(1, "Could not resolve the hostname %s", host);
        return -1;
    }
    if (result != kLookupFound) {
        Log("%s: host structure invalid for %s\n", "MakeDirectConnection", host);
        return -1;
    }
    const unsigned char *a = reinterpret_cast<const unsigned char *>(&address);
    Log("%s: connecting to resolved hostname %d.%d.%d.%d on port %d,\n", "MakeDirectConnection", a[0], a[1], a[2], a[3],
        m_port);
    return connectToAddress(address);
}

int TavTelnetConnection::connectToAddress(in_addr hostAddress)
{
    struct sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr = hostAddress;

    if (m_port < 1 || m_port > 65535) {
        // Cut to 16 bits it would reach some other port.
        Log("%s: port %d is not a TCP port\n", "MakeDirectConnection", m_port);
        ShowError(1, "Connection to %s failed: not a TCP port", hostAndPort().c_str());
        return -1;
    }
    address.sin_port = htons(static_cast<uint16_t>(m_port));

    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == 0) {
        // Descriptor 0 means "no socket" to every caller: move it.
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
        close(fd);
        fd = moved;
    }
    if (fd < 0) {
        ShowError(1, "Networking failure");
        return -1;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    int connected = connect(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address);
    int error = _comm_errno();
    m_fd = fd;
    _SetNodelay(fd);
    if (connected == 0)
        return fd;
    Log("MakeConnection (4) errno = %d (%s)\n", error, _comm_strerror(error).c_str());
    if (error == EINPROGRESS)
        return -2;
    Disconnect();
    ShowError(1, "Connection to %s failed: %s", hostAndPort().c_str(), reasonText(_comm_strerror(error)).c_str());
    return -1;
}

int TavTelnetConnection::ContinueConnection()
{
    // A tick during the certificate question must not run the handshake again.
    if (m_dialogInProgress)
        return -2;
    if (m_lookup.active()) {
        int made = connectLookedUpHost();
        if (m_lookup.active())
            return -2;  // no answer yet
        if (made == -1)
            return -1;
        // Connected or connecting: followed below as any connect.
    }
    if (m_fd < 0) {
        ShowError(1, "Error connecting to %s", hostAndPort().c_str());
        return 0;
    }
    if (m_fd == 0) {
        Log("%s: fd = 0, returning -2\n", "ContinueConnection");
        return -2;
    }
    Log("%s: Performing select() for %s\n", "ContinueConnection",
        m_tlsWanted ? (m_startTls ? "STARTTLS" : "SSL/TLS") : "Telnet");
    struct pollfd watch = {m_fd, POLLOUT, 0};
    if (poll(&watch, 1, 0) != 1) {
        Log("%s: select() not satisfied, returning -2\n", "ContinueConnection");
        return -2;
    }
    // A refused connect shows as writable, not as an error: only the socket's
    // own error tells a refused host from a connected one.
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = _comm_errno();
    if (error != 0) {
        Log("%s: connect failed, errno = %d (%s)\n", "ContinueConnection", error, _comm_strerror(error).c_str());
        m_lastError = error;
        Disconnect();
        ShowError(1, "Unable to connect to %s: %s", hostAndPort().c_str(), reasonText(_comm_strerror(error)).c_str());
        return -1;
    }
    if (m_tlsWanted && !m_startTls) {
        if (!m_tlsSession) {
            Log("%s: Performing SSLInit()\n", "ContinueConnection");
            int tlsResult = SSLInit();
            if (tlsResult != 0 || !m_tlsSession) {
                TE_Trace(0x840, "%s: SSLInit() failed, sslReturn = %d\n", "ContinueConnection", tlsResult);
                Disconnect();
                ShowError(1, "Unable to start TLS with %s", hostAndPort().c_str());
                return -1;
            }
            int attached = SSL_set_fd(m_tlsSession, m_fd);
            if (attached != 1) {
                Log("%s: SSL_set_fd() failed, sslReturn = %d\n", "ContinueConnection", attached);
                traceTlsErrors();
                Disconnect();
                ShowError(1, "Unable to start TLS with %s", hostAndPort().c_str());
                return -1;
            }
        }
        int step = tlsHandshakeStep();
        if (step == 0)
            return -2;
        if (step < 0)
            return -1;
    }
    Log("%s: Returning valid fd = %d\n", "ContinueConnection", m_fd);
    return m_fd;
}

int TavTelnetConnection::SSLInit()
{
    int index = tlsConnectionIndex();
    m_tlsWantReads = 0;
    m_tlsAlertSeen = false;
    m_tlsCloseNotifyRead = false;
    m_pendingAlert.clear();
    freeTls();
    m_tlsContext = SSL_CTX_new(TLS_client_method());
    if (!m_tlsContext) {
        traceTlsErrors();
        return -1;
    }
    // The end of the stream is reported as a closed read, not answered with
    // a decode-error alert ("Unknown Error"); whether the host ended TLS
    // first is told by its close notify (readTls).
    SSL_CTX_set_options(m_tlsContext, SSL_OP_ALL | SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_info_callback(m_tlsContext, tlsInfoCallback);
    if (!tavTlsVerifyAfterHandshake(m_tlsContext, tavTlsCaCertsPath(m_tlsPlaces)))
        traceTlsErrors();
    m_tlsSession = SSL_new(m_tlsContext);
    if (!m_tlsSession) {
        traceTlsErrors();
        freeTls();
        return -1;
    }
    SSL_set_ex_data(m_tlsSession, index, this);
    // Unsent output stays in the transport's queue, which may move and grows
    // between the retries of one write.
    SSL_set_mode(m_tlsSession, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (!tavTlsVerifyPeerName(m_tlsSession, m_hostName)) {
        Log("%s: the server's name %s cannot be checked\n", "SSLInit", m_hostName.c_str());
        traceTlsErrors();
        freeTls();
        return -1;
    }
    m_tlsHandshaking = true;
    return 0;
}

void TavTelnetConnection::tlsInfoCallback(const ssl_st *ssl, int where, int value)
{
    if (!(where & SSL_CB_ALERT))
        return;
    auto *self = static_cast<TavTelnetConnection *>(SSL_get_ex_data(ssl, tlsConnectionIndex()));
    if (!self)
        return;
    TE_Trace(TRACE_CONNECTION, "SSL3 alert %s:%s:%s\n", (where & SSL_CB_READ) ? "read" : "write",
             SSL_alert_type_string_long(value), SSL_alert_desc_string_long(value));
    std::string code = SSL_alert_desc_string(value);
    // The host's close notify is its orderly end of the session, as a plain
    // Telnet host's close is: no box.
    if (code == "CN" && (where & SSL_CB_READ))
        self->m_tlsCloseNotifyRead = true;
    // The box waits until the library call returns: a modal dialog inside
    // the library's own call could re-enter the connection.
    if (self->m_pendingAlert.empty() && code != "CN") {
        if (code == "CA") {
            self->m_pendingAlert = "SSL: Unknown CA";
            self->m_pendingAlertFatal = 1;
        } else if (SSL_alert_type_string(value)[0] == 'F') {
            char text[160];
            std::snprintf(text, sizeof text, "SSL: Unknown Error (%d, %s)", value, SSL_alert_desc_string_long(value));
            self->m_pendingAlert = text;
            self->m_pendingAlertFatal = 1;
        }
    }
    self->setTlsAlertSeen(true);
}

void TavTelnetConnection::reportTlsEnd()
{
    if (m_tlsCloseNotifyRead) {
        Log("%s: %s ended the TLS session\n", "Read", m_hostName.c_str());
        return;
    }
    // Without the host's close notify nothing shows that what came last is
    // all it sent: an attacker or a broken relay can cut a session short so.
    // Bytes of a record still held mean that record was cut.
    bool cutRecord = SSL_has_pending(m_tlsSession) != 0;
    ShowError(1, "The TLS session with %s ended without the host's close notify: %s", hostAndPort().c_str(),
              cutRecord ? "the connection closed in the middle of a record, and its data is lost"
                        : "the connection closed, and what the host sent last may be cut short");
}

void TavTelnetConnection::showTlsAlert()
{
    if (m_pendingAlert.empty())
        return;
    std::string text;
    std::swap(text, m_pendingAlert);
    ShowError(m_pendingAlertFatal, "%s", text.c_str());
}

int TavTelnetConnection::tlsHandshakeStep()
{
    if (!m_tlsSession || m_fd <= 0)
        return -1;
    if (!m_tlsHandshaking)
        return 1;
    if (m_dialogInProgress)
        return 0;
    // What was queued before the host's FOLLOWS still goes out as plain text.
    if (m_plainOutput > 0) {
        flushOutput();
        if (m_writeFailed) {
            Disconnect();
            ShowError(1, "TLS handshake with %s failed: %s", hostAndPort().c_str(),
                      reasonText(std::strerror(m_lastError)).c_str());
            return -1;
        }
        if (m_plainOutput > 0)
            return 0;
    }
    Log("%s: Performing SSL_connect()\n", "ContinueConnection");
    ERR_clear_error();
    errno = 0;
    int result = SSL_connect(m_tlsSession);
    int systemError = errno;
    int error = SSL_get_error(m_tlsSession, result);
    if (m_tlsAlertSeen) {
        // The alert's own message says what went wrong.
        traceTlsErrors();
        Disconnect();
        if (m_pendingAlert.empty())
            ShowError(1, "TLS handshake with %s failed: %s", hostAndPort().c_str(),
                      tlsFailureText(error, systemError).c_str());
        showTlsAlert();
        return -1;
    }
    if (result != 1) {
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            Log("%s: SSL Waiting for read/write\n", "ContinueConnection");
            return 0;
        }
        TE_Trace(0x840, "%s: ssl_connect() returned %d,%d\n", "ContinueConnection", result, error);
        std::string why = tlsFailureText(error, systemError);
        traceTlsErrors();
        Disconnect();
        ShowError(1, "TLS handshake with %s failed: %s", hostAndPort().c_str(), why.c_str());
        return -1;
    }
    if (!acceptServer())
        return -1;
    m_tlsHandshaking = false;
    TE_Trace(TRACE_CONNECTION, "TLS: %s %s with %s\n", SSL_get_version(m_tlsSession), SSL_get_cipher_name(m_tlsSession),
             m_hostName.c_str());
    releaseTyped();
    flushOutput();
    return m_fd > 0 ? 1 : -1;
}

bool TavTelnetConnection::acceptServer()
{
    std::string hostPort = m_hostName + ":" + std::to_string(m_port);
    std::string trustFile = tavTlsTrustFilePath(m_tlsPlaces);
    std::string refusal;
    TavTlsPeerCheck check = tavTlsCheckPeer(m_tlsSession, hostPort, trustFile, &refusal);
    if (!refusal.empty())
        ShowWarning(kTavTlsTrustFileTitle, refusal);
    switch (check.verdict) {
    case TavTlsVerdict::Verified: Log("TLS: the certificate of %s verifies\n", hostPort.c_str()); return true;
    case TavTlsVerdict::Trusted:
        Log("TLS: the certificate of %s does not verify (%s) but was trusted for it, %s\n", hostPort.c_str(),
            check.reason.c_str(), check.fingerprint.c_str());
        return true;
    case TavTlsVerdict::NoCertificate:
        Disconnect();
        ShowError(1, "TLS: %s showed no certificate", hostPort.c_str());
        return false;
    case TavTlsVerdict::Unverified:
    case TavTlsVerdict::Changed: break;
    }
    Log("TLS: the certificate of %s does not verify (%s)%s\n", hostPort.c_str(), check.reason.c_str(),
        check.verdict == TavTlsVerdict::Changed ? ", and it is not the one trusted for it" : "");
    std::string question = tavTlsQuestion(check, hostPort);
    if (!AlertYesNo(kTavTlsQuestionTitle, "%s", question.c_str())) {
        Log("TLS: the certificate of %s was refused\n", hostPort.c_str());
        Disconnect();
        return false;
    }
    // The connection was closed while the question was up.
    if (m_fd <= 0 || !m_tlsSession)
        return false;
    std::string writeFailure;
    if (!tavTlsTrustPeer(trustFile, hostPort, check.fingerprint, &writeFailure) && !writeFailure.empty())
        ShowFileNotKept(kTavTlsTrustNotKeptTitle, trustFile,
                        "The certificate of " + hostPort +
                            " is trusted for this connection only: it could not be saved to " + trustFile + ": " +
                            writeFailure +
                            ".\n\nThe next connect asks about it again. Make room on that disk or make its folder "
                            "writable; this box is shown once per run.");
    // That box too may have seen the connection closed.
    return m_fd > 0 && m_tlsSession != nullptr;
}

std::string TavTelnetConnection::TlsVersion() const
{
    return TlsActive() ? SSL_get_version(m_tlsSession) : std::string();
}

std::string TavTelnetConnection::TlsCipher() const
{
    return TlsActive() ? SSL_get_cipher_name(m_tlsSession) : std::string();
}

bool TavTelnetConnection::IsConnected()
{
    return m_fd != 0;
}

int TavTelnetConnection::HasData()
{
    if (!IsConnected())
        return -1;
    int waiting = static_cast<int>(m_rawEnd - m_rawStart);
    // The user's answer whether to go on unencrypted is due: a read asks it.
    if (m_plainQuestionDue && waiting == 0)
        waiting = 1;
    // Decrypted bytes the socket no longer shows.
    if (TlsActive())
        waiting += SSL_pending(m_tlsSession);
    return waiting;
}

std::string TavTelnetConnection::GetEmName()
{
    if (m_session3270 || m_session5250)
        return m_ibmTerminalName;
    return TavConnection::GetEmName();
}

void TavTelnetConnection::Comout(const unsigned char *data, unsigned long length)
{
    if (length == 0)
        return;
    m_escape.clear();
    m_escape.reserve(2 * length);
    appendEscaped(m_escape, data, length);
    ComoutRaw(m_escape.data(), m_escape.size());
}

void TavTelnetConnection::failWrite(int error)
{
    Log("%s: write failed, errno = %d (%s)\n", "ComoutRaw", error, _comm_strerror(error).c_str());
    m_writeFailed = true;
    m_lastError = error;
    m_outputQueue.clear();
    m_outputQueueHead = 0;
}

void TavTelnetConnection::flushOutput()
{
    while (m_fd > 0 && !m_writeFailed && m_outputQueueHead < m_outputQueue.size()) {
        size_t left = m_outputQueue.size() - m_outputQueueHead;
        bool gated = m_tlsSession || m_holdForTls;
        bool plain = !gated || m_plainOutput > 0;
        // After our FOLLOWS, session data waits until TLS is up and the server
        // has been accepted.
        if (!plain && (!m_tlsSession || m_tlsHandshaking))
            break;
        if (plain && gated && left > m_plainOutput)
            left = m_plainOutput;
        ssize_t sent;
        if (plain) {
            sent = send(m_fd, m_outputQueue.data() + m_outputQueueHead, left, MSG_NOSIGNAL);
            if (sent < 0) {
                int error = _comm_errno();
                if (error == EINTR)
                    continue;
                if (error == EAGAIN || error == EWOULDBLOCK)
                    break;
                failWrite(error);
                return;
            }
            if (gated)
                m_plainOutput -= static_cast<size_t>(sent);
        } else {
            errno = 0;
            int written = SSL_write(m_tlsSession, m_outputQueue.data() + m_outputQueueHead,
                                    static_cast<int>(left < INT_MAX ? left : INT_MAX));
            int systemError = errno;
            if (written <= 0) {
                int error = SSL_get_error(m_tlsSession, written);
                if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ)
                    break;
                traceTlsErrors();
                failWrite(systemError != 0 ? systemError : EPIPE);
                return;
            }
            sent = written;
        }
        m_outputQueueHead += static_cast<size_t>(sent);
    }
    if (m_outputQueueHead == m_outputQueue.size()) {
        m_outputQueue.clear();
        m_outputQueueHead = 0;
    } else if (m_outputQueueHead > (1u << 20) && m_outputQueueHead > m_outputQueue.size() / 2) {
        m_outputQueue.erase(m_outputQueue.begin(), m_outputQueue.begin() + static_cast<long>(m_outputQueueHead));
        m_outputQueueHead = 0;
    }
}

bool TavTelnetConnection::holdingTyped() const
{
    return m_tlsWanted && m_startTls && !m_plainAccepted && !TlsActive();
}

void TavTelnetConnection::ComoutRaw(const unsigned char *data, unsigned long length)
{
    if (length == 0)
        return;
    if (m_fd > 0 && !m_writeFailed && holdingTyped()) {
        // The user asked for an encrypted session: nothing they type leaves
        // in plain text before TLS is up or they agreed to go on without.
        if (m_heldTyped.size() + length > kOutputQueueLimit) {
            TE_Trace(TRACE_ERRORS | TRACE_CONNECTION, "%s: %lu typed bytes refused, %zu already wait for TLS\n",
                     "STARTTLS", length, m_heldTyped.size());
            return;
        }
        Log("%s: %lu typed bytes wait for TLS\n", "STARTTLS", length);
        m_heldTyped.insert(m_heldTyped.end(), data, data + length);
        return;
    }
    writeWire(data, length);
}

void TavTelnetConnection::releaseTyped()
{
    if (m_heldTyped.empty())
        return;
    std::vector<unsigned char> typed;
    typed.swap(m_heldTyped);
    writeWire(typed.data(), typed.size());
}

bool TavTelnetConnection::confirmUnencrypted()
{
    m_plainQuestionDue = false;
    if (m_plainAccepted || !IsConnected())
        return IsConnected();
    std::string host = m_hostName;
    bool yes = AlertYesNo("Session not encrypted",
                          "%s did not start TLS. If you go on, this session with %s is not encrypted: what you "
                          "type, passwords too, is sent as plain text.\n\nGo on without encryption?",
                          host.c_str(), host.c_str());
    if (!IsConnected())
        return false;
    if (!yes) {
        TE_Trace(TRACE_ERRORS | TRACE_CONNECTION,
                 "%s: %s did not start TLS; the user would not go on unencrypted: disconnected, %zu typed bytes "
                 "dropped\n",
                 "STARTTLS", host.c_str(), m_heldTyped.size());
        m_heldTyped.clear();
        Disconnect();
        return false;
    }
    TE_Trace(TRACE_ERRORS | TRACE_CONNECTION,
             "%s: %s did not start TLS; the user chose to go on unencrypted, %zu typed bytes sent\n", "STARTTLS",
             host.c_str(), m_heldTyped.size());
    m_plainAccepted = true;
    releaseTyped();
    return IsConnected();
}

void TavTelnetConnection::writeWire(const unsigned char *data, unsigned long length)
{
    if (length == 0)
        return;
    if (m_fd <= 0 || m_writeFailed) {
        Log("%s: not connected, %lu bytes not sent\n", "ComoutRaw", length);
        return;
    }
    TE_Trace_Data(TRACE_COMM_WRITE, "TavTelnetConnection::ComoutRaw", data, length);
    flushOutput();
    if (m_writeFailed)
        return;
    if (wireQueued() + length > kOutputQueueLimit) {
        TE_Trace(TRACE_ERRORS | TRACE_CONNECTION,
                 "%s: output refused, %lu bytes would pass the %zu bytes the host has not taken\n", "ComoutRaw", length,
                 wireQueued());
        return;
    }
    if (m_trafficObserver)
        m_trafficObserver(m_trafficContext, true, data, length);
    if (m_tlsSession || m_holdForTls) {
        // Through the queue: a TLS write that must be repeated finds its
        // bytes there, and nothing passes a handshake that is not finished.
        m_outputQueue.insert(m_outputQueue.end(), data, data + length);
        flushOutput();
        return;
    }
    unsigned long done = 0;
    if (wireQueued() == 0) {
        while (done < length) {
            ssize_t sent = send(m_fd, data + done, length - done, MSG_NOSIGNAL);
            if (sent < 0) {
                int error = _comm_errno();
                if (error == EINTR)
                    continue;
                if (error == EAGAIN || error == EWOULDBLOCK)
                    break;
                failWrite(error);
                return;
            }
            done += static_cast<unsigned long>(sent);
        }
    }
    if (done < length)
        m_outputQueue.insert(m_outputQueue.end(), data + done, data + length);
}

long TavTelnetConnection::Read(unsigned char *buffer, unsigned long size)
{
    // The flag tells about this call's data only: a reader that does not look
    // at it (a character session) cannot leave a stale one for the next.
    m_recordEndSeen = false;
    if (!IsConnected())
        return -1;
    if (m_writeFailed) {
        Log("Read (3): errno = %d (%s)\n", m_lastError, _comm_strerror(m_lastError).c_str());
        return -1;
    }
    if (size == 0)
        return 0;
    checkFollowsOverdue();
    if (m_plainQuestionDue && !confirmUnencrypted())
        return -1;
    if (m_tlsSession && m_tlsHandshaking) {
        int step = tlsHandshakeStep();
        if (step <= 0)
            return step;
    }
    if (m_rawStart == m_rawEnd) {
        m_rawStart = m_rawEnd = 0;
        size_t want = size < kRawBufferSize ? size : kRawBufferSize;
        if (m_tlsSession) {
            long got = readTls(want);
            if (got <= 0)
                return got;
            m_rawEnd = static_cast<size_t>(got);
            TE_Trace_Data(TRACE_COMM_READ, "Read", m_raw, m_rawEnd);
            if (m_trafficObserver)
                m_trafficObserver(m_trafficContext, false, m_raw, m_rawEnd);
        }
    }
    if (m_rawStart == m_rawEnd) {
        size_t want = size < kRawBufferSize ? size : kRawBufferSize;
        ssize_t got = recv(m_fd, m_raw, want, 0);
        if (got < 0) {
            int error = _comm_errno();
            if (wouldBlock(error) || error == EINTR) {
                Log("Read (2): errno = %d (%s)\n", error, _comm_strerror(error).c_str());
                return 0;
            }
            m_lastError = error;
            Log("Read (3): errno = %d (%s)\n", error, _comm_strerror(error).c_str());
            return -1;
        }
        if (got == 0) {
            // The host closed in order: no error to show.
            m_lastError = 0;
            Log("Read (3): errno = %d (%s)\n", 0, _comm_strerror(0).c_str());
            return -1;
        }
        m_rawEnd = static_cast<size_t>(got);
        TE_Trace_Data(TRACE_COMM_READ, "Read", m_raw, m_rawEnd);
        if (m_trafficObserver)
            m_trafficObserver(m_trafficContext, false, m_raw, m_rawEnd);
    }
    bool plain = !m_tlsSession;
    TelnetInputFilter::Result result = m_filter.run(m_raw + m_rawStart, m_rawEnd - m_rawStart, buffer, size, *this);
    m_rawStart += result.consumed;
    if (plain && m_tlsSession && m_rawStart < m_rawEnd) {
        // After FOLLOWS only TLS may come; plain bytes that slipped in behind
        // it would otherwise pass for session data.
        TE_Trace(TRACE_ERRORS | TRACE_CONNECTION, "%s: %zu plain bytes after FOLLOWS dropped\n", "STARTTLS",
                 m_rawEnd - m_rawStart);
        m_rawStart = m_rawEnd;
    }
    if (m_rawStart == m_rawEnd)
        m_rawStart = m_rawEnd = 0;
    if (result.recordEnd)
        m_recordEndSeen = true;
    if (!IsConnected())
        return -1;
    if (result.produced > 0 && plain && m_tlsWanted && m_startTls && !m_startTlsOffered && !m_plainAccepted) {
        // Session data before any offer: the host's first negotiation is over
        // and it did not ask for TLS.
        TE_Trace(TRACE_ERRORS | TRACE_CONNECTION, "%s: %s sent data without offering START_TLS\n", "STARTTLS",
                 m_hostName.c_str());
        m_plainQuestionDue = true;
    }
    if (m_plainQuestionDue && !confirmUnencrypted())
        return -1;
    return static_cast<long>(result.produced);
}

long TavTelnetConnection::readTls(size_t want)
{
    int got = SSL_read(m_tlsSession, m_raw, static_cast<int>(want));
    int systemError = errno;
    int error = got > 0 ? SSL_ERROR_NONE : SSL_get_error(m_tlsSession, got);
    showTlsAlert();
    if (!IsConnected() || !m_tlsSession)
        return -1;
    if (got > 0) {
        m_tlsWantReads = 0;
        return got;
    }
    TE_Trace(TRACE_COMM_READ, "Read (ssl): e = %d\n", error);
    if (error == SSL_ERROR_WANT_READ && m_tlsWantReads < kWantReadLimit) {
        ++m_tlsWantReads;
        return 0;
    }
    // The system's error says something only when the library had nothing of
    // its own to report; a library error or the host's close ends the session.
    bool mayWait = error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_SYSCALL;
    if (got < 0 && mayWait && (wouldBlock(systemError) || systemError == EINTR)) {
        Log("Read (2): errno = %d (%s)\n", systemError, _comm_strerror(systemError).c_str());
        return 0;
    }
    m_lastError = error == SSL_ERROR_SYSCALL ? systemError : 0;
    Log("Read (3): errno = %d (%s)\n", m_lastError, _comm_strerror(m_lastError).c_str());
    traceTlsErrors();
    if (error == SSL_ERROR_ZERO_RETURN)
        reportTlsEnd();
    return -1;
}

void TavTelnetConnection::Disconnect()
{
    m_lookup.reset();
    if (m_fd != 0) {
        if (m_fd > 0)
            close(m_fd);
        m_fd = 0;
    }
    // No close-notify: the socket is gone already.
    freeTls();
    m_holdForTls = false;
    m_plainOutput = 0;
    m_outputQueue.clear();
    m_outputQueueHead = 0;
    m_rawStart = m_rawEnd = 0;
}

void TavTelnetConnection::sendWindowSize(int rows, int cols)
{
    if (!_PtySizeChanging(rows, cols))
        return;
    m_wantedRows = rows;
    m_wantedCols = cols;
    // A size is a NAWS sub-negotiation, which a client may send only once
    // the host asked for it with DO NAWS; until then the size waits.
    if (!m_ours[TELOPT_NAWS]) {
        Log("%s: %d rows by %d columns wait for the host's DO NAWS\n", "sendWindowSize", rows, cols);
        return;
    }
    unsigned char size[4] = {static_cast<unsigned char>((cols >> 8) & 0xff), static_cast<unsigned char>(cols & 0xff),
                             static_cast<unsigned char>((rows >> 8) & 0xff), static_cast<unsigned char>(rows & 0xff)};
    std::vector<unsigned char> message = {TELNET_IAC, TELNET_SB, TELOPT_NAWS};
    appendEscaped(message, size, sizeof size);
    message.push_back(TELNET_IAC);
    message.push_back(TELNET_SE);
    writeWire(message.data(), message.size());
    if (IsConnected()) {
        m_sentRows = rows;
        m_sentCols = cols;
    }
}

void TavTelnetConnection::ChangePtySize(int rows, int cols)
{
    sendWindowSize(rows, cols);
}

int TavTelnetConnection::KeepAliveCheck()
{
    // The STARTTLS handshake advances on the tick even while the host is quiet.
    if (IsConnected() && m_tlsSession && m_tlsHandshaking && tlsHandshakeStep() < 0)
        return 0;
    if (IsConnected())
        flushOutput();
    // The question itself waits for the next read (HasData asks for one).
    checkFollowsOverdue();
    if (m_keepAliveInterval == 0 || !IsConnected())
        return 0;
    int64_t now = tavClockMono();
    if (now < m_nextKeepAlive)
        return 0;
    m_nextKeepAlive = now + static_cast<int64_t>(m_keepAliveInterval) * 1000;
    SendNOP();
    return 1;
}

void TavTelnetConnection::SendNOP()
{
    if (!IsConnected())
        return;
    const unsigned char nop[2] = {TELNET_IAC, TELNET_NOP};
    writeWire(nop, sizeof nop);
}

void TavTelnetConnection::setTlsAlertSeen(bool seen)
{
    m_tlsAlertSeen = seen;
}

void TavTelnetConnection::sendAnswer(unsigned char verb, unsigned char option)
{
    traceNegotiation("SENT", verb, option);
    const unsigned char answer[3] = {TELNET_IAC, verb, option};
    writeWire(answer, sizeof answer);
}

bool TavTelnetConnection::negotiate(unsigned char verb, unsigned char option)
{
    traceNegotiation("RECV", verb, option);
    bool known = option < kOptionCount;
    switch (verb) {
    case TELNET_WILL:
        if (option == TELOPT_BINARY || option == TELOPT_ECHO || option == TELOPT_SGA || option == TELOPT_TTYPE ||
            option == TELOPT_EOR) {
            if (m_theirs[option])
                break;
            m_theirs[option] = true;
            sendAnswer(TELNET_DO, option);
        } else {
            sendAnswer(TELNET_DONT, option);
        }
        break;
    case TELNET_WONT:
        if (!known) {
            sendAnswer(TELNET_DONT, option);
        } else if (m_theirs[option]) {
            m_theirs[option] = false;
            sendAnswer(TELNET_DONT, option);
        }
        break;
    case TELNET_DO:
        if (option == TELOPT_NAWS && !m_noPtySizing) {
            // telnetd takes a size only from a client that agreed to NAWS.
            if (m_ours[option])
                break;
            m_ours[option] = true;
            sendAnswer(TELNET_WILL, option);
            // The size the session last asked for, else the settings' own.
            if (m_wantedRows > 0 || m_wantedCols > 0)
                sendWindowSize(m_wantedRows, m_wantedCols);
            else if (m_rows > 0 || m_cols > 0)
                sendWindowSize(m_rows, m_cols);
        } else if (option == TELOPT_BINARY || option == TELOPT_SGA || option == TELOPT_TTYPE || option == TELOPT_EOR ||
                   option == TELOPT_TN3270E || option == TELOPT_START_TLS ||
                   (option == TELOPT_NEW_ENVIRON && m_session5250)) {
            if (option == TELOPT_START_TLS)
                m_startTlsOffered = true;
            if (m_ours[option])
                break;
            if (option == TELOPT_TN3270E && m_tlsWanted && !m_tlsSession)
                sendAnswer(TELNET_WILL, TELOPT_START_TLS);
            // With TLS already on (from the start) a second one is refused.
            bool agree = option != TELOPT_START_TLS || (m_tlsWanted && !m_tlsSession);
            sendAnswer(agree ? TELNET_WILL : TELNET_WONT, option);
            m_ours[option] = true;
            if (option == TELOPT_START_TLS && agree) {
                m_startTlsAgreed = true;
                const unsigned char follows[6] = {TELNET_IAC,        TELNET_SB,  TELOPT_START_TLS,
                                                  START_TLS_FOLLOWS, TELNET_IAC, TELNET_SE};
                writeWire(follows, sizeof follows);
                // Nothing goes out in plain text after our FOLLOWS.
                m_holdForTls = true;
                m_plainOutput = wireQueued();
                m_followsSentAt = tavClockMono();
            }
        } else {
            sendAnswer(TELNET_WONT, option);
        }
        break;
    case TELNET_DONT:
        if (option == TELOPT_START_TLS && m_startTlsOffered && !m_tlsSession) {
            Log("%s: the host refused TLS after all\n", "STARTTLS");
            withdrawStartTls();
        }
        if (!known) {
            sendAnswer(TELNET_WONT, option);
        } else if (m_ours[option]) {
            m_ours[option] = false;
            sendAnswer(TELNET_WONT, option);
        }
        break;
    }
    return IsConnected();
}

void TavTelnetConnection::withdrawStartTls()
{
    // Our own answers that waited behind FOLLOWS go out; what the user typed
    // waits for their answer to the question, asked once the input at hand
    // has been filtered.
    m_holdForTls = false;
    m_plainOutput = 0;
    m_startTlsAgreed = false;
    m_startTlsOffered = false;
    flushOutput();
    if (m_tlsWanted && m_startTls)
        m_plainQuestionDue = true;
}

void TavTelnetConnection::checkFollowsOverdue()
{
    // A host that answers our FOLLOWS with plain data, or not at all, would
    // otherwise hold what the user types for ever.
    if (!m_startTlsAgreed || m_tlsSession || !IsConnected())
        return;
    if (tavClockMono() - m_followsSentAt < m_followsWaitMs)
        return;
    TE_Trace(TRACE_ERRORS | TRACE_CONNECTION, "%s: %s sent no FOLLOWS within %d ms of ours: TLS given up\n", "STARTTLS",
             m_hostName.c_str(), m_followsWaitMs);
    withdrawStartTls();
}

bool TavTelnetConnection::startTlsFollows()
{
    // Only after we agreed to START_TLS, and only once.
    if (!m_startTlsAgreed || m_tlsSession) {
        Log("%s: FOLLOWS not expected, ignored\n", "STARTTLS");
        return true;
    }
    if (SSLInit() == 0 && m_tlsSession && SSL_set_fd(m_tlsSession, m_fd) == 1) {
        Log("%s: TLS set up after FOLLOWS\n", "STARTTLS");
        tlsHandshakeStep();
        // Either way the filter stops here: what follows on the socket is TLS.
        return false;
    }
    traceTlsErrors();
    Log("%s: TLS could not be started\n", "STARTTLS");
    Disconnect();
    ShowError(1, "Unable to start TLS with %s", hostAndPort().c_str());
    return false;
}

bool TavTelnetConnection::subnegotiate(unsigned char option, const unsigned char *data, size_t length)
{
    traceNegotiation("RECV", TELNET_SB, option);
    if (option >= kOptionCount || !m_ours[option])
        return true;
    std::vector<unsigned char> answer = {TELNET_IAC, TELNET_SB, option};
    switch (option) {
    case TELOPT_TTYPE: {
        // Only a question gets the answer: an IS (or nothing) from the host
        // is not one, and answering it lets a host make us talk unasked.
        if (length < 1 || data[0] != TTYPE_SEND)
            return true;
        answer.push_back(TTYPE_IS);
        appendEscaped(answer, GetEmName());
        if (m_session3270 && !m_termTypeOverride.empty()) {
            answer.push_back('@');
            appendEscaped(answer, m_termTypeOverride);
        }
        traceNegotiation("SENT", TELNET_SB, option);
        break;
    }
    case TELOPT_NEW_ENVIRON: {
        if (!m_session5250)
            return true;
        if (length < 1 || data[0] != NEW_ENVIRON_SEND)
            return true;
        static const char kDeviceName[] = "DEVNAME";
        answer.push_back(NEW_ENVIRON_IS);
        answer.push_back(NEW_ENVIRON_USERVAR);
        answer.insert(answer.end(), kDeviceName, kDeviceName + sizeof kDeviceName - 1);
        answer.push_back(NEW_ENVIRON_VALUE);
        appendEscaped(answer, m_termTypeOverride);
        break;
    }
    case TELOPT_START_TLS:
        // Our flag is set even when we answered WONT; a host that goes on to
        // FOLLOWS after our refusal gets nothing rather than TLS nobody asked for.
        if (!m_tlsWanted) {
            Log("%s: START_TLS FOLLOWS ignored, TLS was refused\n", "STARTTLS");
            return true;
        }
        if (length == 1 && data[0] == START_TLS_FOLLOWS)
            return startTlsFollows();
        return true;
    case TELOPT_TN3270E:
        if (length == 2 && data[0] == TN3270E_SEND && data[1] == TN3270E_DEVICE_TYPE) {
            answer.push_back(TN3270E_DEVICE_TYPE);
            answer.push_back(TN3270E_REQUEST);
            appendEscaped(answer, GetEmName());
            if (!m_termTypeOverride.empty()) {
                answer.push_back(TN3270E_CONNECT);
                appendEscaped(answer, m_termTypeOverride);
            }
        } else if (length >= 2 && data[0] == TN3270E_FUNCTIONS && data[1] == TN3270E_REQUEST) {
            // Built from what we implement, never by echoing the host's list:
            // agreeing to a function we cannot handle hangs the session.
            std::vector<uint8_t> agreed;
            for (size_t i = 2; i < length; ++i)
                for (uint8_t mine : m_tn3270eFunctions)
                    if (data[i] == mine)
                        agreed.push_back(mine);
            answer.push_back(TN3270E_FUNCTIONS);
            // All of the host's list agreed: IS; else our counter-request.
            answer.push_back(agreed.size() == length - 2 ? TN3270E_IS : TN3270E_REQUEST);
            appendEscaped(answer, agreed.data(), agreed.size());
        } else if (length >= 2 && data[0] == TN3270E_DEVICE_TYPE && data[1] == TN3270E_IS) {
            // Ask for no functions.
            answer.push_back(TN3270E_FUNCTIONS);
            answer.push_back(TN3270E_REQUEST);
        } else {
            return true;
        }
        break;
    default: return true;
    }
    answer.push_back(TELNET_IAC);
    answer.push_back(TELNET_SE);
    writeWire(answer.data(), answer.size());
    return IsConnected();
}
