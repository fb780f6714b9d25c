// A session over Telnet on TCP: a non-blocking connect, the answers to the
// host's option negotiation, the window size, IAC doubled on output, Telnet
// commands taken out of the input with record ends reported beside the data,
// and a periodic no-operation as keep-alive. TLS runs from the start of the
// TCP connection or after the host's STARTTLS; either way the server's
// certificate is checked (or accepted by the user for this host) before any
// session byte is sent or shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/tav_connection.h"
#include "net/telnet_filter.h"
#include "net/tls_verify.h"

class TavTelnetConnection : public TavConnection, private TelnetCommandHandler {
public:
    // Options are tracked for codes 0 to 46; anything above is refused.
    static constexpr int kOptionCount = 47;
    // Output the host has not taken yet is kept up to this many bytes; a block
    // that would pass it is refused (and traced), never cut.
    static constexpr size_t kOutputQueueLimit = 4u << 20;
    // Raw bytes taken from the socket by one read.
    static constexpr size_t kRawBufferSize = 4096;

    TavTelnetConnection();
    ~TavTelnetConnection() override;

    void UseDictionary(TavDict *dict) override;
    int MakeConnection() override;
    int ContinueConnection() override;
    void ChangePtySize(int rows, int cols) override;
    using TavConnection::Comout;
    void Comout(const unsigned char *data, unsigned long length) override;
    void ComoutRaw(const unsigned char *data, unsigned long length) override;
    // Returns the data up to and not including a record end; the record end
    // sets the base's flag read by recordEndSeen, which every call first clears (a
    // call may return 0 with the flag set). Raw bytes after it wait for the
    // next call (HasData counts them).
    long Read(unsigned char *buffer, unsigned long size) override;
    void Disconnect() override;
    bool IsConnected() override;
    int HasData() override;
    std::string GetEmName() override;
    int KeepAliveCheck() override;

    virtual int MakeDirectConnection();
    virtual void setTlsAlertSeen(bool seen);
    virtual void SendNOP();

    // Where the user's own trust lives (CA file, accepted certificates).
    void setTlsPlaces(const TavTlsPlaces &places) { m_tlsPlaces = places; }
    // TLS carries the session: the handshake is done and the server accepted.
    bool TlsActive() const { return m_tlsSession && !m_tlsHandshaking; }
    // The protocol version and cipher of an active TLS session; empty before.
    std::string TlsVersion() const;
    std::string TlsCipher() const;

    // Consecutive TLS reads that found nothing (want-read).
    static constexpr int kWantReadLimit = 1000000;

    // The system error of the last failure: 0 when the host closed in order.
    int LastError() const override { return m_lastError; }
    // Output bytes waiting for the host to take them, or for TLS.
    size_t QueuedOutput() const { return wireQueued() + m_heldTyped.size(); }
    // The last window size sent; 0 by 0 before any. A size is sent only
    // while NAWS is agreed: the host's DO NAWS sends the one asked for last.
    int SentRows() const { return m_sentRows; }
    // The host asked for the window size (DO NAWS) and we agreed.
    bool NawsAgreed() const { return m_ours[TELOPT_NAWS]; }
    int SentCols() const { return m_sentCols; }

    // Sees every raw block read from the socket (sent false) and every block
    // written (sent true), before filtering and queueing: for tools that show
    // the traffic on the wire.
    using TrafficObserver = void (*)(void *context, bool sent, const unsigned char *data, size_t length);
    void setTrafficObserver(TrafficObserver observer, void *context)
    {
        m_trafficObserver = observer;
        m_trafficContext = context;
    }

protected:
    // Sets up the TLS context and session for the socket; 0 on success, -1
    // (with the library's errors traced) when either cannot be made.
    int SSLInit();
    // One step of the client handshake and, once it is complete, the check of
    // the server: 1 done and accepted, 0 waiting for the host, -1 failed
    // (the connection is closed and the user was told unless it was their
    // own choice).
    int tlsHandshakeStep();

    ssl_ctx_st *m_tlsContext = nullptr;
    ssl_st *m_tlsSession = nullptr;
    // The handshake or the server's check is not finished: session data
    // neither goes out nor comes in.
    bool m_tlsHandshaking = false;
    int m_tlsWantReads = 0;
    // How long after our FOLLOWS the host's may take before TLS is given up
    // as withdrawn; a host answers at once.
    static constexpr int kFollowsWaitMs = 10000;
    int m_followsWaitMs = kFollowsWaitMs;

private:
    // "HOST port N", for the boxes that tell where a connect failed.
    std::string hostAndPort() const;
    size_t wireQueued() const { return m_outputQueue.size() - m_outputQueueHead; }
    bool negotiate(unsigned char verb, unsigned char option) override;
    bool subnegotiate(unsigned char option, const unsigned char *data, size_t length) override;
    bool binaryReceive() const override { return m_theirs[TELOPT_BINARY]; }
    void sendAnswer(unsigned char verb, unsigned char option);
    void sendWindowSize(int rows, int cols);
    bool startTlsFollows();
    // The host withdrew START_TLS, or never answered our FOLLOWS: typed text
    // waits for the user's answer whether to go on unencrypted.
    void withdrawStartTls();
    void checkFollowsOverdue();
    // Bytes of the connection's own (negotiation answers, window size,
    // keep-alive) onto the wire or the output queue; never held for TLS.
    void writeWire(const unsigned char *data, unsigned long length);
    // Typed bytes wait while TLS was asked for and is not up yet.
    bool holdingTyped() const;
    void releaseTyped();
    // The host did not start TLS: asks the user whether to go on unencrypted.
    // False when the connection was closed.
    bool confirmUnencrypted();
    long readTls(size_t want);
    void flushOutput();
    void failWrite(int error);
    void resetTransport();
    // The socket's connect to the host's address: the descriptor, -2 while
    // in progress, -1 on failure (shown).
    int connectToAddress(in_addr address);
    // The answer of the host-name lookup, once it is in, and the connect to
    // it: -2 while the lookup or the connect is still out, -1 on failure.
    int connectLookedUpHost();
    void freeTls();
    void showTlsAlert();
    // The host's end of a TLS session: silent after its close notify, a box
    // naming the cut otherwise.
    void reportTlsEnd();
    bool acceptServer();
    static void tlsInfoCallback(const ssl_st *ssl, int where, int value);

protected:
    TelnetInputFilter m_filter;
    TavHostLookup m_lookup;
    bool m_ours[kOptionCount] = {};
    bool m_theirs[kOptionCount] = {};
    bool m_tlsWanted = false;
    // The TN3270E functions the 3270 engine implements: none (it never
    // handles BIND-IMAGE, SSCP-LU data or RESPONSES records). The FUNCTIONS
    // answer agrees to no more than these.
    std::vector<uint8_t> m_tn3270eFunctions;
    bool m_startTls = false;
    bool m_tlsAlertSeen = false;
    // The host's close notify arrived: the end of the stream that follows
    // is the host's orderly end of the session, not a cut.
    bool m_tlsCloseNotifyRead = false;
    bool m_session3270 = false;
    bool m_session5250 = false;
    bool m_systemConnection = false;
    int64_t m_nextKeepAlive = 0;  // monotonic milliseconds
    int m_keepAliveInterval = 0;  // seconds
    std::string m_ibmTerminalName;
    std::vector<unsigned char> m_escape;
    TavTlsPlaces m_tlsPlaces;
    bool m_startTlsOffered = false;  // the host sent DO START_TLS
    bool m_startTlsAgreed = false;   // and we answered WILL
    // What the session sent while STARTTLS was asked for and TLS was not up:
    // it goes out through TLS once that is up, in plain text only when the
    // user agrees to go on unencrypted, and never otherwise.
    std::vector<unsigned char> m_heldTyped;
    bool m_plainAccepted = false;
    // The host withdrew START_TLS or sent data without offering it: the
    // question is asked once the input filter has returned.
    bool m_plainQuestionDue = false;
    // Our FOLLOWS has been sent: later output waits for TLS.
    bool m_holdForTls = false;
    int64_t m_followsSentAt = 0;  // monotonic milliseconds
    // Output queued up to our FOLLOWS: it still goes out in plain text,
    // ahead of the handshake.
    size_t m_plainOutput = 0;
    // An alert the library reported inside one of its calls, shown after it.
    std::string m_pendingAlert;
    int m_pendingAlertFatal = 0;

    unsigned char m_raw[kRawBufferSize];
    size_t m_rawStart = 0;
    size_t m_rawEnd = 0;
    std::vector<unsigned char> m_outputQueue;
    size_t m_outputQueueHead = 0;
    bool m_writeFailed = false;
    int m_lastError = 0;
    int m_sentRows = 0;
    int m_sentCols = 0;
    // The size the session asked for last, sent or waiting for NAWS.
    int m_wantedRows = 0;
    int m_wantedCols = 0;
    TrafficObserver m_trafficObserver = nullptr;
    void *m_trafficContext = nullptr;
};
