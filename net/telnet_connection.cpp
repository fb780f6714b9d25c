#include "net/telnet_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/file_utils.h"
#include "support/tav_dict.h"
#include "support/trace.h"

namespace {

constexpr int kNegotiationTrace = TRACE_COMM_READ | TRACE_COMM_WRITE;

// Sub-negotiation codes.
enum : unsigned char {
    TTYPE_IS = 0,
    NEW_ENVIRON_IS = 0,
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
const char *optionName(unsigned option) {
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

const char *verbWord(unsigned char verb) {
    switch (verb) {
    case TELNET_WILL: return "will";
    case TELNET_WONT: return "wont";
    case TELNET_DO: return "do";
    case TELNET_DONT: return "dont";
    default: return "sb";
    }
}

void traceNegotiation(const char *direction, unsigned char verb, unsigned option) {
    TE_Trace(kNegotiationTrace, "%s: %s %s (%u)\r\n", direction, verbWord(verb), optionName(option), option);
}

// Appends text to an answer, doubling IAC so a name cannot end the answer early.
void appendEscaped(std::vector<unsigned char> &out, const unsigned char *data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        out.push_back(data[i]);
        if (data[i] == TELNET_IAC) out.push_back(TELNET_IAC);
    }
}

void appendEscaped(std::vector<unsigned char> &out, const std::string &text) {
    appendEscaped(out, reinterpret_cast<const unsigned char *>(text.data()), text.size());
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS; }

}  // namespace

TavTelnetConnection::TavTelnetConnection() = default;

TavTelnetConnection::~TavTelnetConnection() { Disconnect(); }

void TavTelnetConnection::UseDictionary(TavDict *dict) {
    TavConnection::UseDictionary(dict);
    if (!dict) return;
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

int TavTelnetConnection::MakeConnection() {
    // No system connection service exists here: such a connect fails quietly.
    if (m_systemConnection) return -1;
    return MakeDirectConnection();
}

void TavTelnetConnection::resetTransport() {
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
}

int TavTelnetConnection::MakeDirectConnection() {
    resetTransport();
    const char *host = m_hostName.c_str();
    struct sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, host, &address.sin_addr) == 1) {
        Log("%s: hostname is IP address, connecting to %s on port %d\n", "MakeDirectConnection", host, m_port);
    } else {
        struct addrinfo hints;
        std::memset(&hints, 0, sizeof hints);
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        struct addrinfo *found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) != 0) {
            ShowError(1, "Could not resolve the hostname %s", host);
            return -1;
        }
        if (!found || !found->ai_addr || found->ai_addrlen < sizeof(struct sockaddr_in)) {
            Log("%s: host structure invalid %p %p %d\n", "MakeDirectConnection", static_cast<void *>(found),
                found ? static_cast<void *>(found->ai_addr) : nullptr, found ? static_cast<int>(found->ai_addrlen) : 0);
            if (found) freeaddrinfo(found);
            return -1;
        }
        address.sin_addr = reinterpret_cast<struct sockaddr_in *>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
        const unsigned char *a = reinterpret_cast<const unsigned char *>(&address.sin_addr);
        Log("%s: connecting to resolved hostname %d.%d.%d.%d on port %d,\n", "MakeDirectConnection", a[0], a[1],
            a[2], a[3], m_port);
    }

    if (m_port < 1 || m_port > 65535) {
        // Cut to 16 bits it would reach some other port.
        Log("%s: port %d is not a TCP port\n", "MakeDirectConnection", m_port);
        ShowError(1, "Connection to %s failed", host);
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
    if (connected == 0) return fd;
    Log("MakeConnection (4) errno = %d (%s)\n", error, _comm_strerror(error).c_str());
    if (error == EINPROGRESS) return -2;
    Disconnect();
    ShowError(1, "Connection to %s failed", host);
    return -1;
}

int TavTelnetConnection::ContinueConnection() {
    if (m_fd < 0) {
        ShowError(1, "Error connecting to %s", m_hostName.c_str());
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
    if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = _comm_errno();
    if (error != 0) {
        Log("%s: connect failed, errno = %d (%s)\n", "ContinueConnection", error, _comm_strerror(error).c_str());
        m_lastError = error;
        Disconnect();
        ShowError(1, "Unable to connect to host.");
        return -1;
    }
    if (m_tlsWanted && !m_startTls && !m_tlsSession) {
        Log("%s: Performing SSLInit()\n", "ContinueConnection");
        int tlsResult = SSLInit();
        if (tlsResult != 0 || !m_tlsSession) {
            TE_Trace(0x840, "%s: SSLInit() failed, sslReturn = %d\n", "ContinueConnection", tlsResult);
            Disconnect();
            return -1;
        }
    }
    Log("%s: Returning valid fd = %d\n", "ContinueConnection", m_fd);
    return m_fd;
}

int TavTelnetConnection::SSLInit() { return -1; }

bool TavTelnetConnection::IsConnected() { return m_fd != 0; }

int TavTelnetConnection::HasData() {
    if (!IsConnected()) return -1;
    return static_cast<int>(m_rawEnd - m_rawStart);
}

std::string TavTelnetConnection::GetEmName() {
    if (m_session3270 || m_session5250) return m_ibmTerminalName;
    return TavConnection::GetEmName();
}

void TavTelnetConnection::Comout(const unsigned char *data, unsigned long length) {
    if (length == 0) return;
    m_escape.clear();
    m_escape.reserve(2 * length);
    appendEscaped(m_escape, data, length);
    ComoutRaw(m_escape.data(), m_escape.size());
}

void TavTelnetConnection::failWrite(int error) {
    Log("%s: write failed, errno = %d (%s)\n", "ComoutRaw", error, _comm_strerror(error).c_str());
    m_writeFailed = true;
    m_lastError = error;
    m_outputQueue.clear();
    m_outputQueueHead = 0;
}

void TavTelnetConnection::flushOutput() {
    while (m_fd > 0 && !m_writeFailed && m_outputQueueHead < m_outputQueue.size()) {
        ssize_t sent = send(m_fd, m_outputQueue.data() + m_outputQueueHead, m_outputQueue.size() - m_outputQueueHead,
                            MSG_NOSIGNAL);
        if (sent < 0) {
            int error = _comm_errno();
            if (error == EINTR) continue;
            if (error == EAGAIN || error == EWOULDBLOCK) break;
            failWrite(error);
            return;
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

void TavTelnetConnection::ComoutRaw(const unsigned char *data, unsigned long length) {
    if (length == 0) return;
    if (m_fd <= 0 || m_writeFailed) {
        Log("%s: not connected, %lu bytes not sent\n", "ComoutRaw", length);
        return;
    }
    TE_Trace_Data(TRACE_COMM_WRITE, "TavTelnetConnection::ComoutRaw", data, length);
    flushOutput();
    if (m_writeFailed) return;
    if (QueuedOutput() + length > kOutputQueueLimit) {
        TE_Trace(TRACE_ERRORS | TRACE_CONNECTION,
                 "%s: output refused, %lu bytes would pass the %zu bytes the host has not taken\n", "ComoutRaw",
                 length, QueuedOutput());
        return;
    }
    if (m_trafficObserver) m_trafficObserver(m_trafficContext, true, data, length);
    unsigned long done = 0;
    if (QueuedOutput() == 0) {
        while (done < length) {
            ssize_t sent = send(m_fd, data + done, length - done, MSG_NOSIGNAL);
            if (sent < 0) {
                int error = _comm_errno();
                if (error == EINTR) continue;
                if (error == EAGAIN || error == EWOULDBLOCK) break;
                failWrite(error);
                return;
            }
            done += static_cast<unsigned long>(sent);
        }
    }
    if (done < length) m_outputQueue.insert(m_outputQueue.end(), data + done, data + length);
}

long TavTelnetConnection::Read(unsigned char *buffer, unsigned long size) {
    // The flag tells about this call's data only: a reader that does not look
    // at it (a character session) cannot leave a stale one for the next.
    m_recordEndSeen = false;
    if (!IsConnected()) return -1;
    if (m_writeFailed) {
        Log("Read (3): errno = %d (%s)\n", m_lastError, _comm_strerror(m_lastError).c_str());
        return -1;
    }
    if (size == 0) return 0;
    if (m_rawStart == m_rawEnd) {
        m_rawStart = m_rawEnd = 0;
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
        if (m_trafficObserver) m_trafficObserver(m_trafficContext, false, m_raw, m_rawEnd);
    }
    TelnetInputFilter::Result result =
        m_filter.run(m_raw + m_rawStart, m_rawEnd - m_rawStart, buffer, size, *this);
    m_rawStart += result.consumed;
    if (m_rawStart == m_rawEnd) m_rawStart = m_rawEnd = 0;
    if (result.recordEnd) m_recordEndSeen = true;
    if (!IsConnected()) return -1;
    return static_cast<long>(result.produced);
}

void TavTelnetConnection::Disconnect() {
    if (m_fd != 0) {
        if (m_fd > 0) close(m_fd);
        m_fd = 0;
    }
    m_outputQueue.clear();
    m_outputQueueHead = 0;
    m_rawStart = m_rawEnd = 0;
}

void TavTelnetConnection::sendWindowSize(int rows, int cols) {
    if (!_PtySizeChanging(rows, cols)) return;
    unsigned char size[4] = {static_cast<unsigned char>((cols >> 8) & 0xff), static_cast<unsigned char>(cols & 0xff),
                             static_cast<unsigned char>((rows >> 8) & 0xff), static_cast<unsigned char>(rows & 0xff)};
    std::vector<unsigned char> message = {TELNET_IAC, TELNET_SB, TELOPT_NAWS};
    appendEscaped(message, size, sizeof size);
    message.push_back(TELNET_IAC);
    message.push_back(TELNET_SE);
    ComoutRaw(message.data(), message.size());
    if (IsConnected()) {
        m_sentRows = rows;
        m_sentCols = cols;
    }
}

void TavTelnetConnection::ChangePtySize(int rows, int cols) { sendWindowSize(rows, cols); }

int TavTelnetConnection::KeepAliveCheck() {
    if (IsConnected()) flushOutput();
    if (m_keepAliveInterval == 0 || !IsConnected()) return 0;
    int64_t now = tavClockMono();
    if (now < m_nextKeepAlive) return 0;
    m_nextKeepAlive = now + static_cast<int64_t>(m_keepAliveInterval) * 1000;
    SendNOP();
    return 1;
}

void TavTelnetConnection::SendNOP() {
    if (!IsConnected()) return;
    const unsigned char nop[2] = {TELNET_IAC, TELNET_NOP};
    ComoutRaw(nop, sizeof nop);
}

void TavTelnetConnection::setTlsAlertSeen(bool seen) { m_tlsAlertSeen = seen; }

bool TavTelnetConnection::recordEndSeen() { return m_recordEndSeen; }

void TavTelnetConnection::setRecordEndSeen(bool seen) { m_recordEndSeen = seen; }

void TavTelnetConnection::sendAnswer(unsigned char verb, unsigned char option) {
    traceNegotiation("SENT", verb, option);
    const unsigned char answer[3] = {TELNET_IAC, verb, option};
    ComoutRaw(answer, sizeof answer);
}

bool TavTelnetConnection::negotiate(unsigned char verb, unsigned char option) {
    traceNegotiation("RECV", verb, option);
    bool known = option < kOptionCount;
    switch (verb) {
    case TELNET_WILL:
        if (option == TELOPT_BINARY || option == TELOPT_ECHO || option == TELOPT_SGA || option == TELOPT_TTYPE ||
            option == TELOPT_EOR) {
            if (m_theirs[option]) break;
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
            if (m_ours[option]) break;
            m_ours[option] = true;
            sendAnswer(TELNET_WILL, option);
            if (m_sentRows > 0 || m_sentCols > 0)
                sendWindowSize(m_sentRows, m_sentCols);
            else
                sendWindowSize(m_rows, m_cols);
        } else if (option == TELOPT_BINARY || option == TELOPT_SGA || option == TELOPT_TTYPE ||
                   option == TELOPT_EOR || option == TELOPT_TN3270E || option == TELOPT_START_TLS ||
                   (option == TELOPT_NEW_ENVIRON && m_session5250)) {
            if (m_ours[option]) break;
            if (option == TELOPT_TN3270E && m_tlsWanted && !m_tlsSession) sendAnswer(TELNET_WILL, TELOPT_START_TLS);
            bool agree = option != TELOPT_START_TLS || m_tlsWanted;
            sendAnswer(agree ? TELNET_WILL : TELNET_WONT, option);
            m_ours[option] = true;
            if (option == TELOPT_START_TLS && agree) {
                const unsigned char follows[6] = {TELNET_IAC, TELNET_SB, TELOPT_START_TLS, START_TLS_FOLLOWS,
                                                  TELNET_IAC, TELNET_SE};
                ComoutRaw(follows, sizeof follows);
            }
        } else {
            sendAnswer(TELNET_WONT, option);
        }
        break;
    case TELNET_DONT:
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

bool TavTelnetConnection::startTlsFollows() {
    if (SSLInit() == 0 && m_tlsSession) return true;
    Log("%s: TLS could not be started\n", "STARTTLS");
    Disconnect();
    ShowError(1, "Unable to start TLS with %s", m_hostName.c_str());
    return false;
}

bool TavTelnetConnection::subnegotiate(unsigned char option, const unsigned char *data, size_t length) {
    traceNegotiation("RECV", TELNET_SB, option);
    if (option >= kOptionCount || !m_ours[option]) return true;
    std::vector<unsigned char> answer = {TELNET_IAC, TELNET_SB, option};
    switch (option) {
    case TELOPT_TTYPE: {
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
        if (!m_session5250) return true;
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
        if (length == 1 && data[0] == START_TLS_FOLLOWS) return startTlsFollows();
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
            answer.push_back(TN3270E_FUNCTIONS);
            answer.push_back(TN3270E_IS);
            appendEscaped(answer, data + 2, length - 2);
        } else if (length >= 2 && data[0] == TN3270E_DEVICE_TYPE && data[1] == TN3270E_IS) {
            // Ask for no functions.
            answer.push_back(TN3270E_FUNCTIONS);
            answer.push_back(TN3270E_REQUEST);
        } else {
            return true;
        }
        break;
    default:
        return true;
    }
    answer.push_back(TELNET_IAC);
    answer.push_back(TELNET_SE);
    ComoutRaw(answer.data(), answer.size());
    return IsConnected();
}
