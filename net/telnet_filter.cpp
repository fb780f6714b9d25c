/*
 * Walks the raw input one byte at a time through a state machine that copies data bytes to the
 * output and passes option commands and finished sub-negotiations to the handler. The position
 * within a command is kept in members, so a sequence cut at the end of one call resumes in the
 * next. A call ends early on a full output, a record end or a handler's refusal, and the caller
 * must present the input from the consumed count on again.
 */
#include "net/telnet_filter.h"

void TelnetInputFilter::reset()
{
    m_state = State::Data;
    m_afterCarriageReturn = false;
    m_subnegotiationOption = 0;
    m_subnegotiationLength = 0;
}

TelnetInputFilter::Result TelnetInputFilter::run(const unsigned char *in, size_t inLength, unsigned char *out,
                                                 size_t outSize, TelnetCommandHandler &handler)
{
    Result result;
    size_t i = 0;
    while (i < inLength) {
        unsigned char byte = in[i];
        switch (m_state) {
        case State::Data:
            if (byte == TELNET_IAC) {
                m_state = State::IacSeen;
                break;
            }
            // Tested before the room check, so a dropped NUL needs no output space. Clearing the
            // flag limits the drop to one: CR NUL NUL yields CR NUL.
            if (byte == 0 && m_afterCarriageReturn && !handler.binaryReceive()) {
                m_afterCarriageReturn = false;
                break;
            }
            // Room is checked only when a byte must be stored, so commands behind the last fitting
            // byte still run: with room for 2, A B IAC EOR consumes 4, produces 2 and reports the
            // record end.
            if (result.produced == outSize) {
                result.consumed = i;
                return result;
            }
            out[result.produced++] = byte;
            m_afterCarriageReturn = byte == '\r';
            break;
        case State::IacSeen:
            switch (byte) {
            case TELNET_IAC:
                if (result.produced == outSize) {
                    // The first IAC counts as consumed but this one does not; the state stays
                    // IacSeen, so the next call reads it again and stores a single 255.
                    result.consumed = i;
                    return result;
                }
                out[result.produced++] = TELNET_IAC;
                m_afterCarriageReturn = false;
                m_state = State::Data;
                break;
            case TELNET_EOR:
                m_state = State::Data;
                result.consumed = i + 1;
                result.recordEnd = true;
                return result;
            case TELNET_SB: m_state = State::SbOption; break;
            case TELNET_WILL: m_state = State::Will; break;
            case TELNET_WONT: m_state = State::Wont; break;
            case TELNET_DO: m_state = State::Do; break;
            case TELNET_DONT: m_state = State::Dont; break;
            default:
                // NOP, SE out of place, GA and the rest carry nothing for us.
                m_state = State::Data;
                break;
            }
            break;
        case State::Will:
        case State::Wont:
        case State::Do:
        case State::Dont: {
            unsigned char verb = m_state == State::Will ? TELNET_WILL
                : m_state == State::Wont                ? TELNET_WONT
                : m_state == State::Do                  ? TELNET_DO
                                                        : TELNET_DONT;
            // Set before the handler runs, so that after a refusal the next call starts on plain
            // data.
            m_state = State::Data;
            if (!handler.negotiate(verb, byte)) {
                result.consumed = i + 1;
                result.stopped = true;
                return result;
            }
            break;
        }
        case State::SbOption:
            m_subnegotiationOption = byte;
            m_subnegotiationLength = 0;
            m_state = State::SbData;
            break;
        case State::SbData:
            if (byte == TELNET_IAC) {
                m_state = State::SbIac;
                break;
            }
            if (m_subnegotiationLength < kSubnegotiationSize)
                m_subnegotiation[m_subnegotiationLength++] = byte;
            break;
        case State::SbIac:
            if (byte == TELNET_SE) {
                m_state = State::Data;
                if (!handler.subnegotiate(m_subnegotiationOption, m_subnegotiation, m_subnegotiationLength)) {
                    result.consumed = i + 1;
                    result.stopped = true;
                    return result;
                }
                break;
            }
            // A doubled IAC is one content byte: 1 IAC IAC 2 is collected as 1, 255, 2.
            if (byte == TELNET_IAC) {
                if (m_subnegotiationLength < kSubnegotiationSize)
                    m_subnegotiation[m_subnegotiationLength++] = TELNET_IAC;
                m_state = State::SbData;
                break;
            }
            // A host that never closes its sub-negotiation must not swallow the
            // rest of the session: drop what was collected and read this byte
            // as the command it is.
            m_state = State::IacSeen;
            // Skips the increment below, so IAC WILL 1 inside an unclosed sub-negotiation is still
            // negotiated as WILL 1.
            continue;
        }
        ++i;
    }
    result.consumed = inLength;
    return result;
}
