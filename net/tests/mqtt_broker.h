// A mosquitto broker for the MQTT tests: started on free ports of 127.0.0.1
// with a plain and a TLS listener, a test CA made with the openssl command in
// a temporary folder, and a log of every packet; stopped by the test.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace mqtttest {

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child process with its standard output on a pipe.
class Child {
public:
    Child() = default;
    // A Child owns a process and a pipe end; a copy would stop and close the same ones a second
    // time.
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child() { stop(); }

    // True means the fork worked, not that the program runs: a program that cannot be executed
    // shows up as exit code 127. Call stop() before a second start, since the process id and the
    // pipe end are overwritten.
    bool start(const std::vector<std::string> &argv, const std::string &outputFile = std::string())
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid_ = fork();
        if (pid_ < 0)
            return false;
        if (pid_ == 0) {
            int out = fds[1];
            if (!outputFile.empty())
                out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // Both streams go to one place, so readLine sees error messages among the normal
            // lines.
            dup2(out, 1);
            dup2(out, 2);
            close(fds[0]);
            std::vector<char *> args;
            for (const std::string &arg : argv)
                args.push_back(const_cast<char *>(arg.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            // _exit skips the exit handlers and stdio buffers copied from the test process, which
            // exit would run and flush a second time.
            _exit(127);
        }
        // If the parent kept this write end, read would not report the end of output after the
        // child is gone.
        close(fds[1]);
        out_ = fds[0];
        fcntl(out_, F_SETFL, O_NONBLOCK);
        return true;
    }

    // The next line of output, waiting at most timeoutMs; false at the end.
    bool readLine(std::string &line, int timeoutMs)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // The buffer is searched before the clock and the pipe, so lines already read are
            // still handed out after the pipe has closed. From "a\nb" the first call gives "a";
            // "b" stays in the buffer until its newline comes.
            size_t newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return true;
            }
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count());
            if (left <= 0 || out_ < 0)
                return false;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, left) <= 0)
                continue;
            char chunk[4096];
            ssize_t got = read(out_, chunk, sizeof chunk);
            if (got <= 0) {
                close(out_);
                out_ = -1;
                continue;
            }
            buffer_.append(chunk, static_cast<size_t>(got));
        }
    }

    bool running()
    {
        if (pid_ <= 0)
            return false;
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child has been collected here, so its number may be given to another process; -1
            // keeps stop() from signalling that one.
            pid_ = -1;
            exitStatus_ = status;
            return false;
        }
        return true;
    }

    // Waits for the end; the exit code, or -1 when it had to be killed.
    int wait(int timeoutMs)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Nothing is read from the pipe here. A child with much output would block on a full pipe
        // until the time-out, so read its lines first.
        while (running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (pid_ > 0) {
            stop();
            return -1;
        }
        return WIFEXITED(exitStatus_) ? WEXITSTATUS(exitStatus_) : -1;
    }

    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            // Up to 300 pauses of 10 ms, about 3 s, for the child to end by itself after SIGTERM.
            for (int i = 0; i < 300 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // If the loop has already collected the child, this call returns -1, not 0, and the
            // SIGKILL is skipped.
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
            pid_ = -1;
        }
        if (out_ >= 0) {
            close(out_);
            out_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int exitStatus_ = 0;
    std::string buffer_;
};

// Binding to port 0 lets the kernel choose, and getsockname reads the choice; -1 means that one of
// them failed. The port is free again on return, so another process can take it before the broker
// does, and Mosquitto::start retries for that case.
inline int freePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// Makes a real connection to the loopback port and drops it at once, so the broker sees these
// probes as short-lived clients.
inline bool accepts(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

inline int run(const std::string &command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The test CA and a server certificate for 127.0.0.1 and localhost.
class TestCertificates {
public:
    bool make()
    {
        char pattern[] = "/tmp/zel-mqtt-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
        if (!mkdtemp(pattern))
            return false;
        dir = pattern;
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before openssl reads it. Both names are listed because the tests verify the server by
        // address and by host name.
        std::ofstream(dir + "/server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                                              "extendedKeyUsage=serverAuth\n";
        return run("cd " + dir + " && openssl req -x509" + ec +
                   " -keyout ca.key -out ca.crt -days 2 -subj '/CN=ZEL test CA'"
                   " -addext basicConstraints=critical,CA:TRUE"
                   " -addext keyUsage=critical,keyCertSign,cRLSign >openssl.log 2>&1"
                   " && openssl req" +
                   ec +
                   " -keyout server.key -out server.csr"
                   " -subj /CN=localhost >>openssl.log 2>&1"
                   " && openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key"
                   " -CAcreateserial -out server.crt -days 2 -extfile server.ext"
                   " >>openssl.log 2>&1") == 0;
    }
    ~TestCertificates()
    {
        if (!dir.empty())
            run("rm -rf '" + dir + "'");
    }
    std::string caFile() const { return dir + "/ca.crt"; }

    std::string dir;
};

class Mosquitto {
public:
    // Starts the broker with its files in certificates.dir; retries on other
    // ports when another test took one of them first.
    bool start(const TestCertificates &certificates, const std::string &name)
    {
        dir = certificates.dir;
        logFile = dir + "/" + name + ".log";
        for (int attempt = 0; attempt < 8; ++attempt) {
            plainPort = freePort();
            tlsPort = freePort();
            // freePort closes its socket before it returns, so two calls can give the same number.
            if (plainPort <= 0 || tlsPort <= 0 || plainPort == tlsPort)
                continue;
            std::string config = dir + "/" + name + ".conf";
            // "user root" stops mosquitto, when started as root, from switching to another
            // account, which could not enter the folder that mkdtemp made for its owner alone.
            std::ofstream(config) << "per_listener_settings false\n"
                                     "allow_anonymous true\n"
                                     "log_type all\n"
                                     "log_dest file "
                                  << logFile
                                  << "\n"
                                     "user root\n"
                                     "listener "
                                  << plainPort
                                  << " 127.0.0.1\n"
                                     "listener "
                                  << tlsPort
                                  << " 127.0.0.1\n"
                                     "cafile "
                                  << dir
                                  << "/ca.crt\n"
                                     "certfile "
                                  << dir
                                  << "/server.crt\n"
                                     "keyfile "
                                  << dir << "/server.key\n";
            if (!process.start({"mosquitto", "-c", config}, dir + "/" + name + ".out"))
                return false;
            // Ready means that both listeners accept. 500 pauses of 10 ms make about 5 s; a broker
            // that exits early, for example on a taken port, ends the loop at once and a new pair
            // of ports is tried.
            for (int i = 0; i < 500 && process.running(); ++i) {
                if (accepts(plainPort) && accepts(tlsPort))
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            process.stop();
        }
        return false;
    }
    void stop() { process.stop(); }
    std::string log() const { return readFile(logFile); }

    std::string dir;
    std::string logFile;
    int plainPort = -1;
    int tlsPort = -1;
    Child process;
};

}  // namespace mqtttest
