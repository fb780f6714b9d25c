// The Telnet input filter and the negotiation answers, fed through Read as a
// session reads: the input is cut at pseudo-random points and read back in
// pseudo-random chunk sizes. The data that comes out must be the input with
// every Telnet command taken out and IAC IAC made one byte, as a second small
// decoder here reads it, whatever commands the bytes hold and wherever they
// are cut: all of it while the connection stays plain and open, and a first
// part of it when TLS begins or the connection ends (a STARTTLS question
// answered No).
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include "net/telnet_connection.h"
#include "support/tav_dict.h"

namespace {

class FuzzTelnet : public TavTelnetConnection {
public:
    FuzzTelnet(TavDict *dict, int fd, bool *answerYes)
    {
        UseDictionary(dict);
        m_fd = fd;
        setDialogs({answerYes, [](void *, pgl_s *, const char *) {},
                    [](void *context, pgl_s *, const char *, const char *) { return *static_cast<bool *>(context); },
                    [](void *, pgl_s *, const char *, int, const char *, const char *, int *flags) -> char * {
                        *flags = 0;
                        return nullptr;
                    }});
    }
    bool tlsStarted() const { return m_tlsSession != nullptr; }
};

// The data bytes of a Telnet stream, read independently of the connection's
// filter: commands, option negotiations and sub-negotiations taken out, IAC
// IAC kept as one 255. Inside a sub-negotiation IAC IAC is data of it, and
// IAC with anything but SE or IAC ends it and is read as a command. Unless
// the host has said WILL TRANSMIT-BINARY (and not WONT since), the NUL
// after a data CR is taken out, whatever commands stand between them.
std::vector<unsigned char> dataOf(const uint8_t *data, size_t size)
{
    enum {
        Data,
        Iac,
        Option,
        SbOption,
        Sb,
        SbIac
    } state = Data;
    std::vector<unsigned char> out;
    bool binary = false;
    bool afterCarriageReturn = false;
    unsigned char verb = 0;
    for (size_t i = 0; i < size; ++i) {
        unsigned char b = data[i];
        switch (state) {
        case Data:
            if (b == 255) {
                state = Iac;
            } else if (b == 0 && afterCarriageReturn && !binary) {
                afterCarriageReturn = false;
            } else {
                out.push_back(b);
                afterCarriageReturn = b == '\r';
            }
            break;
        case Iac:
            if (b == 255) {
                out.push_back(255);
                afterCarriageReturn = false;
                state = Data;
            } else if (b == 250) {
                state = SbOption;
            } else if (b >= 251) {
                verb = b;
                state = Option;
            } else {
                state = Data;
            }
            break;
        case Option:
            if (b == 0 && verb == 251)
                binary = true;
            else if (b == 0 && verb == 252)
                binary = false;
            state = Data;
            break;
        case SbOption: state = Sb; break;
        case Sb:
            if (b == 255)
                state = SbIac;
            break;
        case SbIac:
            if (b == 240) {
                state = Data;
            } else if (b == 255) {
                state = Sb;
            } else {
                state = Iac;
                --i;  // read again as the command it is
            }
            break;
        }
    }
    return out;
}

size_t waiting(int fd)
{
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 && count > 0 ? static_cast<size_t>(count) : 0;
}

struct Settings {
    const char *emulate;
    const char *commtype;
    const char *noPtySizing;
};

// Character, 3270 and 5250 sessions, with and without TLS wanted and sizing.
constexpr Settings kSettings[] = {
    {"12", "1", "0"}, {"25", "1", "0"}, {"22", "1", "0"}, {"12", "4", "0"},
    {"25", "4", "1"}, {"22", "8", "0"}, {"11", "1", "1"}, {"24", "4", "0"},
};

void drainHost(int host)
{
    char sink[4096];
    while (recv(host, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const Settings &settings = kSettings[data[0] % (sizeof kSettings / sizeof kSettings[0])];
    // The answer to a STARTTLS question: go on unencrypted, or disconnect.
    bool answerYes = (data[0] >> 3) & 1;
    uint32_t random = data[1] * 2654435761u + 1;
    data += 2;
    size -= 2;

    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    TavDict dict;
    dict.setStringForKey("emulate", settings.emulate);
    dict.setStringForKey("commtype", settings.commtype);
    dict.setStringForKey("connNoPtySizing", settings.noPtySizing);
    dict.setStringForKey("ibmterminalname", "IBM-3278-2");
    dict.setStringForKey("teltermtype",
                         "LU\xff"
                         "01");
    dict.setStringForKey("lines", "24");
    dict.setStringForKey("col", "80");
    {
        FuzzTelnet telnet(&dict, ends[0], &answerYes);
        std::vector<unsigned char> buffer(1024);
        std::vector<unsigned char> out;
        size_t given = 0;
        size_t position = 0;
        auto readAll = [&](bool toTheEnd) {
            for (int guard = 0; guard < 4096 && telnet.IsConnected(); ++guard) {
                random = random * 1103515245u + 12345u;
                unsigned long readSize = 1 + (random >> 16) % buffer.size();
                long got = telnet.Read(buffer.data(), readSize);
                if (got < 0)
                    break;
                if (static_cast<unsigned long>(got) > readSize)
                    std::abort();
                out.insert(out.end(), buffer.begin(), buffer.begin() + got);
                if (out.size() > given)
                    std::abort();
                telnet.setRecordEndSeen(false);
                if (got == 0 && telnet.HasData() <= 0 && (!toTheEnd || waiting(ends[0]) == 0))
                    break;
            }
        };
        while (position < size && telnet.IsConnected()) {
            random = random * 1103515245u + 12345u;
            size_t piece = 1 + (random >> 16) % 64;
            if (piece > size - position)
                piece = size - position;
            if (send(ends[1], data + position, piece, MSG_NOSIGNAL) != static_cast<ssize_t>(piece))
                break;
            position += piece;
            given += piece;
            readAll(false);
            drainHost(ends[1]);
        }
        readAll(true);
        std::vector<unsigned char> expected = dataOf(data, given);
        bool whole = telnet.IsConnected() && !telnet.tlsStarted() && waiting(ends[0]) == 0;
        if (out.size() > expected.size() || !std::equal(out.begin(), out.end(), expected.begin()) ||
            (whole && out.size() != expected.size())) {
            std::fprintf(stderr, "telnet_filter_fuzz: %zu data bytes out, %zu expected%s\n", out.size(),
                         expected.size(), whole ? "" : " (a first part)");
            std::abort();
        }
    }
    close(ends[1]);
    return 0;
}
