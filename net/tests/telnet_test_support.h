// Helpers of the connection tests: peer processes started and stopped by the
// test, a captured trace, dialogs that record instead of showing boxes, and a
// Telnet connection attached to one end of a socket pair.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/telnet_connection.h"
#include "support/file_utils.h"
#include "support/tav_dict.h"
#include "support/trace.h"

namespace telnettest {

inline std::string hex(const std::string &bytes)
{
    std::string out;
    char pair[4];
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, out.empty() ? "%02x" : " %02x", c);
        out += pair;
    }
    return out;
}

inline std::string unhex(const char *text)
{
    std::string out;
    int pending = -1;
    for (const char *p = text; *p; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            continue;
        if (pending < 0) {
            pending = digit;
        } else {
            out.push_back(static_cast<char>(pending * 16 + digit));
            pending = -1;
        }
    }
    return out;
}

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/zel-net-test-XXXXXX";
        const char *made = mkdtemp(pattern);
        m_path = made ? made : "/tmp";
    }
    ~TempFolder()
    {
        std::string command = "rm -rf '" + m_path + "'";
        if (m_path != "/tmp")
            (void)std::system(command.c_str());
    }
    std::string file(const char *name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A child process with its standard input and output on pipes; the test
// reads its lines. Closing its input tells peers that wait on it to end;
// the destructor ends and reaps it.
class PeerProcess {
public:
    // errorPath, when given, receives its standard error.
    explicit PeerProcess(const std::vector<std::string> &argv, const std::string &errorPath = std::string())
    {
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(input[0], 0);
            dup2(output[1], 1);
            if (!errorPath.empty()) {
                int error = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (error >= 0)
                    dup2(error, 2);
            }
            std::vector<char *> args;
            for (const std::string &arg : argv)
                args.push_back(const_cast<char *>(arg.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        m_input = input[1];
        m_output = output[0];
    }
    ~PeerProcess()
    {
        if (m_input >= 0)
            close(m_input);
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            close(m_output);
    }
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    // The next line of its output without the newline; empty after the
    // time-out or at its end. A peer's first line comes once its interpreter
    // has started: on a loaded machine python3 (through a version manager's
    // shim on PATH) took 8 to 12 s to start, past the 10 s this bound was.
    std::string readLine(int timeoutMs = 60000)
    {
        int64_t deadline = tavClockMono() + timeoutMs;
        for (;;) {
            size_t end = m_buffered.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffered.substr(0, end);
                m_buffered.erase(0, end + 1);
                return line;
            }
            int64_t left = deadline - tavClockMono();
            if (left <= 0 || m_output < 0)
                return std::string();
            struct pollfd watch = {m_output, POLLIN, 0};
            if (poll(&watch, 1, static_cast<int>(left)) <= 0)
                continue;
            char chunk[256];
            ssize_t got = read(m_output, chunk, sizeof chunk);
            if (got <= 0)
                return std::string();
            m_buffered.append(chunk, static_cast<size_t>(got));
        }
    }
    // Everything it writes until its end (or the time-out).
    std::string readAll(int timeoutMs = 30000)
    {
        int64_t deadline = tavClockMono() + timeoutMs;
        std::string out;
        std::swap(out, m_buffered);
        while (m_output >= 0) {
            int64_t left = deadline - tavClockMono();
            if (left <= 0)
                break;
            struct pollfd watch = {m_output, POLLIN, 0};
            if (poll(&watch, 1, static_cast<int>(left)) <= 0)
                continue;
            char chunk[4096];
            ssize_t got = read(m_output, chunk, sizeof chunk);
            if (got <= 0)
                break;
            out.append(chunk, static_cast<size_t>(got));
        }
        return out;
    }
    // Writes one line to its standard input (peers that wait for the test).
    void say(const std::string &line)
    {
        std::string text = line + "\n";
        if (m_input < 0 || write(m_input, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::fprintf(stderr, "peer took no input\n");
    }
    // The number after "PORT " in its first line; 0 when it printed none.
    int readPort()
    {
        std::string line = readLine();
        return line.compare(0, 5, "PORT ") == 0 ? std::atoi(line.c_str() + 5) : 0;
    }
    // Waits for its end; its exit status, or -1 after the time-out.
    int wait(int timeoutMs = 30000)
    {
        int64_t deadline = tavClockMono() + timeoutMs;
        while (tavClockMono() < deadline) {
            int status = 0;
            pid_t done = waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_reaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            dodelay(5);
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    bool m_reaped = false;
    std::string m_buffered;
};

inline std::string peerScript(const char *name)
{
    return std::string(ZEL_TEST_DATA_DIR) + "/data/" + name;
}

// inetutils telnetd, run by the acceptor for each connection.
inline constexpr char kTelnetdPath[] = "/usr/sbin/telnetd";

// Why telnetd cannot serve a log-in here; empty when it can.
inline std::string telnetdUnavailable()
{
    if (access(kTelnetdPath, X_OK) != 0)
        return std::string(kTelnetdPath) + " is not installed (package inetutils-telnetd)";
    if (geteuid() != 0)
        return "telnetd can start a log-in only as root";
    return std::string();
}

// The acceptor: telnetd for every connection to a free port of 127.0.0.1,
// whose number it prints first (PeerProcess::readPort).
inline std::vector<std::string> telnetdAcceptor()
{
    return {"python3", std::string(ZEL_SOURCE_DIR) + "/net/tests/data/telnetd_acceptor.py", kTelnetdPath};
}

// Trace lines under a mask go to a file for the life of the object.
class TraceCapture {
public:
    explicit TraceCapture(int mask)
    {
        char pattern[] = "/tmp/zel-net-trace-XXXXXX";
        int fd = mkstemp(pattern);
        if (fd >= 0)
            close(fd);
        m_path = pattern;
        m_oldMask = TE_Trace_SetMask(mask);
        m_oldRoute = TE_Trace_SetRoute(TRACE_ROUTE_FILE);
        m_oldTime = TE_Trace_SetShowTraceTime(0);
        TE_Trace_SetOutputFile(m_path.c_str());
    }
    ~TraceCapture()
    {
        TE_Trace_SetMask(m_oldMask);
        TE_Trace_SetRoute(m_oldRoute);
        TE_Trace_SetShowTraceTime(m_oldTime);
        TE_Trace_SetOutputFile(nullptr);
        unlink(m_path.c_str());
    }
    // Everything traced so far.
    std::string text()
    {
        // A mask change closes (and so flushes) the output file.
        TE_Trace_SetMask(TE_Trace_Mask());
        return readFile(m_path);
    }

private:
    std::string m_path;
    int m_oldMask;
    int m_oldRoute;
    int m_oldTime;
};

// Dialogs that record what would have been shown and answer as told.
struct RecordedDialogs {
    std::vector<std::string> messages;  // "TITLE: TEXT"
    std::string entryText;
    bool entryGivesText = false;
    int entryFlags = 0;
    bool yes = false;
    bool offeredSave = false;
    bool saveTextOffered = false;

    TavConnectionDialogs table()
    {
        return {this,
                [](void *context, pgl_s *, const char *message) {
                    static_cast<RecordedDialogs *>(context)->messages.push_back(std::string("Fatal error: ") + message);
                },
                [](void *context, pgl_s *, const char *title, const char *message) {
                    auto *self = static_cast<RecordedDialogs *>(context);
                    self->messages.push_back(std::string(title) + ": " + message);
                    return self->yes;
                },
                [](void *context, pgl_s *, const char *title, int, const char *message, const char *saveText,
                   int *flags) -> char * {
                    auto *self = static_cast<RecordedDialogs *>(context);
                    self->messages.push_back(std::string(title) + ": " + message);
                    self->saveTextOffered = saveText != nullptr;
                    *flags = self->entryFlags;
                    return self->entryGivesText ? strdup(self->entryText.c_str()) : nullptr;
                },
                [](void *context, pgl_s *, const char *title, const char *message) {
                    static_cast<RecordedDialogs *>(context)->messages.push_back(std::string(title) + ": " + message);
                }};
    }
};

// A Telnet connection attached to one end of a socket pair; the test plays
// the host on the other end.
class AttachedTelnet : public TavTelnetConnection {
public:
    explicit AttachedTelnet(TavDict *dict = nullptr)
    {
        if (dict)
            UseDictionary(dict);
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
            fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
            m_fd = ends[0];
            m_host = ends[1];
        }
        setDialogs(dialogs.table());
    }
    ~AttachedTelnet() override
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
    // What the connection has written to the host so far.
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
    // Reads until nothing is left; data as hex, each record end as "EOR".
    // False when Read reported the connection closed.
    bool drain(std::string &shown, unsigned long readSize = 1024)
    {
        std::vector<unsigned char> buffer(readSize);
        for (int guard = 0; guard < 100000; ++guard) {
            long got = Read(buffer.data(), readSize);
            if (got < 0)
                return false;
            for (long i = 0; i < got; ++i) {
                char pair[4];
                std::snprintf(pair, sizeof pair, shown.empty() ? "%02x" : " %02x", buffer[static_cast<size_t>(i)]);
                shown += pair;
            }
            if (recordEndSeen()) {
                shown += shown.empty() ? "EOR" : " EOR";
                setRecordEndSeen(false);
            }
            if (got == 0 && HasData() <= 0) {
                // As the session does: wait for the socket to show more.
                struct pollfd watch = {m_fd, POLLIN, 0};
                if (m_fd <= 0 || poll(&watch, 1, 0) != 1)
                    return true;
            }
        }
        return true;
    }

    RecordedDialogs dialogs;

protected:
    int m_host = -1;
};

// A dictionary from "key=value" lines.
inline void fillDict(TavDict &dict, const std::vector<std::pair<const char *, const char *>> &entries)
{
    for (const auto &entry : entries)
        dict.setStringForKey(entry.first, entry.second);
}

// Connects to 127.0.0.1:port as the session would, ticking until the connect
// is decided; the descriptor, -2 after the time-out, or the failure value.
inline int connectLoopback(TavTelnetConnection &connection, TavDict &dict, int port, int timeoutMs = 5000)
{
    dict.setStringForKey("node", "127.0.0.1");
    dict.setIntForKey("port", port);
    connection.UseDictionary(&dict);
    int fd = connection.MakeConnection();
    int64_t deadline = tavClockMono() + timeoutMs;
    while (fd == -2 && tavClockMono() < deadline) {
        dodelay(2);
        fd = connection.ContinueConnection();
    }
    return fd;
}

}  // namespace telnettest
