// The Telnet input filter: separates the host's data bytes from its Telnet
// commands. It reads from a raw buffer and writes the data into another, so a
// result never overwrites unread input; its state lives between calls, so a
// command split between two reads works.
#pragma once

#include <cstddef>

// Telnet command codes.
enum : unsigned char {
    TELNET_IAC = 255,
    TELNET_DONT = 254,
    TELNET_DO = 253,
    TELNET_WONT = 252,
    TELNET_WILL = 251,
    TELNET_SB = 250,
    TELNET_NOP = 241,
    TELNET_SE = 240,
    TELNET_EOR = 239,
};

// Option codes.
enum : unsigned char {
    TELOPT_BINARY = 0,
    TELOPT_ECHO = 1,
    TELOPT_SGA = 3,
    TELOPT_TTYPE = 24,
    TELOPT_EOR = 25,
    TELOPT_NAWS = 31,
    TELOPT_NEW_ENVIRON = 39,
    TELOPT_TN3270E = 40,
    TELOPT_START_TLS = 46,
};

// What the filter reports besides data. A false result stops the filter at
// once (the connection has failed); the bytes read so far stay consumed.
class TelnetCommandHandler {
public:
    virtual ~TelnetCommandHandler() = default;
    // verb is TELNET_WILL, TELNET_WONT, TELNET_DO or TELNET_DONT.
    virtual bool negotiate(unsigned char verb, unsigned char option) = 0;
    virtual bool subnegotiate(unsigned char option, const unsigned char *data, size_t length) = 0;
    // Whether the host sends in binary (it agreed to TRANSMIT-BINARY): its
    // CR NUL is then two data bytes.
    virtual bool binaryReceive() const { return false; }
};

class TelnetInputFilter {
public:
    enum class State : unsigned char {
        Data,
        IacSeen,
        Will,
        Wont,
        Do,
        Dont,
        SbOption,
        SbData,
        SbIac
    };

    // A sub-negotiation keeps at most this many bytes; the rest up to its
    // IAC SE is dropped. Every answer we give needs only the first few.
    static constexpr size_t kSubnegotiationSize = 128;

    struct Result {
        size_t consumed = 0;     // input bytes read
        size_t produced = 0;     // data bytes written
        bool recordEnd = false;  // stopped right after an IAC EOR
        bool stopped = false;    // the handler asked to stop
    };

    // Filters in[0..inLength) into out[0..outSize). Stops after a record end
    // (the data before it is the record), when out is full, or when the
    // handler refuses. produced never exceeds consumed. Outside binary
    // mode the NUL a host sends after a bare CR is taken out: CR NUL is
    // the NVT's carriage return alone, not a character to show.
    Result run(const unsigned char *in, size_t inLength, unsigned char *out, size_t outSize,
               TelnetCommandHandler &handler);

    void reset();
    State state() const { return m_state; }

private:
    State m_state = State::Data;
    // The last data byte was a CR; commands between it and the next data
    // byte leave it so.
    bool m_afterCarriageReturn = false;
    unsigned char m_subnegotiationOption = 0;
    size_t m_subnegotiationLength = 0;
    unsigned char m_subnegotiation[kSubnegotiationSize];
};
