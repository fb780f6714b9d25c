// Helpers of the named-procedure tests: calls by name as a key binding makes
// them, JSON from text, a listening port, and a search of files for a secret.
#pragma once

#include <QDirIterator>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "rewrite/tav_proc.h"
#include "session/app_procs.h"
#include "session/tests/session_test_support.h"
#include "support/tav_js_value.h"

namespace procstest {

inline TavJSValue json(const char *text)
{
    TavJSValue value;
    value.loadString(text);
    return value;
}

// Calls a procedure by name, as a key binding does (no caller context).
inline int callProc(app_s *app, const char *name, const TavJSValue &callValue)
{
    app_register_procs();
    return TavProc(name, callValue).call(app, nullptr);
}

// Every file under a folder that holds the text.
inline std::vector<std::string> filesHolding(const std::string &folder, const std::string &text)
{
    std::vector<std::string> found;
    QDirIterator it(QString::fromStdString(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        std::string path = it.next().toStdString();
        if (sessiontest::readFile(path).find(text) != std::string::npos)
            found.push_back(path);
    }
    return found;
}

// A listening socket on a free port of 127.0.0.1: connects to it complete.
class LoopbackListener {
public:
    LoopbackListener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(m_fd, 4);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener()
    {
        if (m_accepted >= 0)
            close(m_accepted);
        close(m_fd);
    }
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;
    int port() const { return m_port; }
    // Whether a connection came within the time.
    bool accepted(int timeoutMs = 10000)
    {
        struct pollfd watch = {m_fd, POLLIN, 0};
        if (m_accepted < 0 && poll(&watch, 1, timeoutMs) == 1)
            m_accepted = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        return m_accepted >= 0;
    }

private:
    int m_fd = -1;
    int m_port = 0;
    int m_accepted = -1;
};

}  // namespace procstest
