// A port of 127.0.0.1 that refuses every connection for as long as the
// test holds it: the socket is bound but never listens, so no other program
// can take the port meanwhile and a connect to it is refused at once.
// A port picked by binding and closing again may be taken by another
// program before the test connects, and a well-known port (23, 1883, ...)
// is closed only on a machine that runs no such server.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace testsupport {

class ReservedPort {
public:
    ReservedPort()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~ReservedPort()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    ReservedPort(const ReservedPort &) = delete;
    ReservedPort &operator=(const ReservedPort &) = delete;

    // 0 when no port could be reserved.
    int port() const { return m_port; }
    std::string text() const { return std::to_string(m_port); }

private:
    int m_fd = -1;
    int m_port = 0;
};

}  // namespace testsupport
