// Helpers of the TLS tests: a test CA with its certificates made by the
// openssl command in a temporary folder, an openssl s_server started and
// stopped by the test, and environment variables set for one test.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "net/tests/telnet_test_support.h"

namespace tlstest {

using telnettest::readFile;

inline bool run(const std::string &command)
{
    return std::system(command.c_str()) == 0;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::string &value) : m_name(name)
    {
        const char *old = getenv(name);
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

// A test CA and certificates in a folder: "server" for localhost and
// 127.0.0.1 signed by the CA, "other" for other.example signed by the CA,
// and self-signed ones made on request.
class TestCertificates {
public:
    explicit TestCertificates(const std::string &folder) : m_dir(folder) {}

    bool make()
    {
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
        return run("cd '" + m_dir + "' && openssl req -x509" + ec +
                   " -keyout ca.key -out ca.crt -subj /CN=Zel-Test-CA -days 2"
                   " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
                   " >openssl.log 2>&1") &&
            signedBy("server", "localhost", "DNS:localhost,IP:127.0.0.1") &&
            signedBy("other", "other.example", "DNS:other.example");
    }
    // A certificate for localhost and 127.0.0.1 that signs itself.
    bool makeSelfSigned(const std::string &name)
    {
        return run("cd '" + m_dir +
                   "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + name +
                   ".key -out " + name + ".crt -subj /CN=localhost -days 2" +
                   " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 >>openssl.log 2>&1");
    }
    std::string file(const std::string &name) const { return m_dir + "/" + name; }
    std::string cert(const std::string &name) const { return file(name + ".crt"); }
    std::string key(const std::string &name) const { return file(name + ".key"); }
    // The SHA-256 fingerprint as the openssl command shows it.
    std::string fingerprint(const std::string &name) const
    {
        std::string out = file(name + ".fp");
        if (!run("openssl x509 -noout -fingerprint -sha256 -in '" + cert(name) + "' >'" + out + "'"))
            return "";
        std::string text = readFile(out);
        size_t equals = text.find('=');
        if (equals == std::string::npos)
            return "";
        text = text.substr(equals + 1);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }

private:
    bool signedBy(const std::string &name, const std::string &commonName, const std::string &altNames)
    {
        return run("cd '" + m_dir + "' && printf 'subjectAltName=" + altNames + "\\n' >" + name +
                   ".ext && openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + name +
                   ".key -out " + name + ".csr -subj /CN=" + commonName +
                   " >>openssl.log 2>&1 && openssl x509 -req -in " + name + ".csr -CA ca.crt -CAkey ca.key" +
                   " -CAcreateserial -out " + name + ".crt -days 2 -extfile " + name + ".ext >>openssl.log 2>&1");
    }

    std::string m_dir;
};

// openssl s_server on 127.0.0.1: what it prints (the data it receives, its
// -tlsextdebug dump) goes to a log file; its standard input is ours, and
// every line written there goes to the client.
class SServer {
public:
    // port 0 takes a free one.
    SServer(const std::string &cert, const std::string &key, const std::string &logPath, int port = 0,
            std::vector<std::string> extra = {})
        : m_log(logPath)
    {
        std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
                                         "-cert",   cert,       "-key",    key};
        argv.insert(argv.end(), extra.begin(), extra.end());
        int input[2];
        unlink(logPath.c_str());
        if (pipe2(input, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(input[0], 0);
            int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            std::vector<char *> args;
            for (const std::string &arg : argv)
                args.push_back(const_cast<char *>(arg.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(input[0]);
        m_input = input[1];
        // "ACCEPT 127.0.0.1:PORT" for a port it chose, a bare "ACCEPT" else.
        if (!waitFor("ACCEPT"))
            return;
        if (port != 0) {
            m_port = port;
            return;
        }
        waitFor("ACCEPT 127.0.0.1:");
        std::string text = log();
        size_t at = text.find("ACCEPT 127.0.0.1:");
        if (at != std::string::npos)
            m_port = std::atoi(text.c_str() + at + 17);
    }
    ~SServer() { stop(SIGTERM); }
    SServer(const SServer &) = delete;
    SServer &operator=(const SServer &) = delete;

    int port() const { return m_port; }
    std::string log() const { return readFile(m_log); }
    // True once the log holds text (within the time-out).
    bool waitFor(const std::string &text, int timeoutMs = 10000) const
    {
        int64_t deadline = tavClockMono() + timeoutMs;
        while (tavClockMono() < deadline) {
            if (log().find(text) != std::string::npos)
                return true;
            dodelay(10);
        }
        return false;
    }
    void send(const std::string &line)
    {
        if (m_input >= 0 && write(m_input, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            ADD_FAILURE() << "s_server took no input";
    }
    void stop(int signal)
    {
        if (m_input >= 0)
            close(m_input);
        m_input = -1;
        if (m_pid > 0) {
            kill(m_pid, signal);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    std::string m_log;
    pid_t m_pid = -1;
    int m_input = -1;
    int m_port = 0;
};

// Ticks the connect to host:port as the session would; the descriptor, -2
// after the time-out, or the failure value.
inline int connectTo(TavTelnetConnection &connection, TavDict &dict, const std::string &host, int port,
                     int timeoutMs = 10000)
{
    dict.setStringForKey("node", host.c_str());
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

// Reads as the session does (Read, then HasData) until text has arrived,
// the connection closed or the time ran out; what arrived.
inline std::string readUntil(TavTelnetConnection &connection, int fd, const std::string &text, int timeoutMs = 10000)
{
    std::string got;
    int64_t deadline = tavClockMono() + timeoutMs;
    while (got.find(text) == std::string::npos && tavClockMono() < deadline) {
        struct pollfd watch = {fd, POLLIN, 0};
        poll(&watch, 1, 10);
        for (;;) {
            unsigned char buffer[1024];
            long n = connection.Read(buffer, sizeof buffer);
            if (n < 0)
                return got;
            got.append(reinterpret_cast<char *>(buffer), static_cast<size_t>(n));
            if (n == 0 && connection.HasData() <= 0)
                break;
        }
        connection.KeepAliveCheck();
    }
    return got;
}

}  // namespace tlstest
