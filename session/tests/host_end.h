// The Telnet connection of the session tests, on a socket pair whose other end
// the test holds as the host.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "net/telnet_connection.h"
#include "net/tests/telnet_test_support.h"
#include "session/app_hostdata.h"

namespace sessiontest {

class HostEnd : public TavTelnetConnection {
public:
    HostEnd()
    {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
            fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
            m_fd = ends[0];
            m_host = ends[1];
        }
        setDialogs(dialogs.table());
    }
    ~HostEnd() override
    {
        if (m_host >= 0)
            close(m_host);
    }
    int fd() const { return m_fd; }
    // As much as the socket takes now; the count sent.
    size_t hostSends(const std::string &bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t sent = send(m_host, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0)
                break;
            done += static_cast<size_t>(sent);
        }
        return done;
    }
    // What the session has sent so far.
    std::string hostReceives()
    {
        std::string out;
        char chunk[4096];
        for (;;) {
            ssize_t got = recv(m_host, chunk, sizeof chunk, 0);
            if (got <= 0)
                break;
            out.append(chunk, static_cast<size_t>(got));
        }
        return out;
    }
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

    telnettest::RecordedDialogs dialogs;

private:
    int m_host = -1;
};

}  // namespace sessiontest
