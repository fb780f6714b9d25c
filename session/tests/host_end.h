// The Telnet connection of the session tests, on a socket pair whose other end
// the test holds as the host.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <poll.h>
#include <unistd.h>

#include <string>

#include "net/telnet_connection.h"
#include "net/tests/telnet_test_support.h"
#include "session/app_hostdata.h"
#include "session/app_session.h"

namespace sessiontest {

// The connection a session test attaches to its session, with what the
// session tests ask of the host's end beyond the Telnet tests' needs.
class HostEnd : public telnettest::AttachedTelnet {
public:
    using AttachedTelnet::hostReceives;
    // What the session sent, once `count` bytes have come (or after 10 s).
    // Meanwhile the session reads on: one read stops after its time budget,
    // which a loaded machine can use up after the first record.
    std::string hostReceives(size_t count, app_s *reader = nullptr)
    {
        std::string out;
        QElapsedTimer clock;
        clock.start();
        while (out.size() < count && clock.elapsed() < 10000) {
            if (reader)
                app_oncom(reader);
            std::string got = hostReceives();
            if (!got.empty())
                out += got;
            else
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return out;
    }
    void hostCloses()
    {
        close(m_host);
        m_host = -1;
    }
    // Closes the host's end with the session's output unread: the session's
    // next read fails with a reset.
    void hostResets()
    {
        const unsigned char byte = '?';
        ComoutRaw(&byte, 1);
        close(m_host);
        m_host = -1;
    }
    // The session's end has bytes it has not read yet.
    bool unread()
    {
        struct pollfd watch = {m_fd, POLLIN, 0};
        return poll(&watch, 1, 0) == 1 || HasData() > 0;
    }
};

// Gives the session a connection whose host is the test; the session owns it.
inline HostEnd *attachHost(app_s *app)
{
    auto *host = new HostEnd();
    app->connection = host;
    app_use_read_socket(app, host->fd(), 0);
    return host;
}

}  // namespace sessiontest
