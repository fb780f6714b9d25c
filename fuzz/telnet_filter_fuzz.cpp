// The Telnet input filter and the negotiation answers, fed through Read as a
// session reads: the input is cut at pseudo-random points and read back in
// pseudo-random chunk sizes. The filter must never give more data than it
// was given, whatever commands the bytes hold and wherever they are cut.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/telnet_connection.h"
#include "support/tav_dict.h"

namespace {

class FuzzTelnet : public TavTelnetConnection {
public:
    FuzzTelnet(TavDict *dict, int fd) {
        UseDictionary(dict);
        m_fd = fd;
        setDialogs({nullptr, [](void *, pgl_s *, const char *) {},
                    [](void *, pgl_s *, const char *, const char *) { return false; },
                    [](void *, pgl_s *, const char *, int, const char *, const char *, int *flags) -> char * {
                        *flags = 0;
                        return nullptr;
                    }});
    }
};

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

void drainHost(int host) {
    char sink[4096];
    while (recv(host, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const Settings &settings = kSettings[data[0] % (sizeof kSettings / sizeof kSettings[0])];
    uint32_t random = data[1] * 2654435761u + 1;
    data += 2;
    size -= 2;

    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    TavDict dict;
    dict.setStringForKey("emulate", settings.emulate);
    dict.setStringForKey("commtype", settings.commtype);
    dict.setStringForKey("connNoPtySizing", settings.noPtySizing);
    dict.setStringForKey("ibmterminalname", "IBM-3278-2");
    dict.setStringForKey("teltermtype", "LU\xff" "01");
    dict.setStringForKey("lines", "24");
    dict.setStringForKey("col", "80");
    {
        FuzzTelnet telnet(&dict, ends[0]);
        std::vector<unsigned char> buffer(1024);
        size_t given = 0;
        size_t produced = 0;
        size_t position = 0;
        while (position < size && telnet.IsConnected()) {
            random = random * 1103515245u + 12345u;
            size_t piece = 1 + (random >> 16) % 64;
            if (piece > size - position) piece = size - position;
            if (send(ends[1], data + position, piece, MSG_NOSIGNAL) != static_cast<ssize_t>(piece)) break;
            position += piece;
            given += piece;
            for (int guard = 0; guard < 4096; ++guard) {
                random = random * 1103515245u + 12345u;
                unsigned long readSize = 1 + (random >> 16) % buffer.size();
                long got = telnet.Read(buffer.data(), readSize);
                if (got < 0) break;
                if (static_cast<unsigned long>(got) > readSize) std::abort();
                produced += static_cast<size_t>(got);
                if (produced > given) std::abort();
                telnet.setRecordEndSeen(false);
                if (got == 0 && telnet.HasData() <= 0) break;
            }
            drainHost(ends[1]);
        }
    }
    close(ends[1]);
    return 0;
}
