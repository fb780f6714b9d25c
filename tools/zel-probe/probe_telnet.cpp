// zel-probe telnet HOST PORT [--rows R --cols C] [--set KEY=VALUE]
// [--answer yes|no] [--send TEXT] [--expect TEXT] [--quit-after SEC]: drives
// one Telnet connection without a session. The host's data goes to standard
// output as it arrives (Telnet commands already taken out); standard error
// shows the traffic ("recv HEX", "sent HEX"; session bytes, decrypted under
// TLS), each message box ("message: TITLE: TEXT") and "tls VERSION CIPHER"
// once TLS carries the session. --set puts a key into the connection's
// dictionary ("commtype" 8 for TLS, 4 for STARTTLS); --answer answers every
// yes/no box (default no). Trusted certificates are kept in the
// configuration folder. --send and --expect run in the order given; --send
// takes C escapes (\r). Exit 0 when connected and every expectation was met.
#include "tools/zel-probe/probe_registry.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/telnet_connection.h"
#include "session/platform_paths.h"
#include "support/escaped_strings.h"
#include "support/file_utils.h"
#include "support/tav_dict.h"

namespace {

struct Step {
    bool send;
    std::string text;
};

void printHex(const char *label, const unsigned char *data, size_t length) {
    std::string line = label;
    for (size_t i = 0; i < length; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, " %02x", data[i]);
        line += pair;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void showTraffic(void *, bool sent, const unsigned char *data, size_t length) {
    printHex(sent ? "sent" : "recv", data, length);
}

void showError(void *, pgl_s *, const char *message) { std::fprintf(stderr, "message: Fatal error: %s\n", message); }

bool askYesNo(void *context, pgl_s *, const char *title, const char *message) {
    std::fprintf(stderr, "message: %s: %s\n", title, message);
    return *static_cast<bool *>(context);
}

std::string configDirectory(void *) { return app_get_config_directory(); }

char *getEntry(void *, pgl_s *, const char *title, int, const char *message, const char *, int *flags) {
    std::fprintf(stderr, "message: %s: %s\n", title, message);
    if (flags) *flags = 0;
    return nullptr;
}

int usage() {
    std::fprintf(stderr,
                 "usage: zel-probe telnet HOST PORT [--rows R --cols C] [--set KEY=VALUE] [--answer yes|no] "
                 "[--send TEXT] [--expect TEXT] [--quit-after SEC]\n");
    return 2;
}

int probeTelnet(int argc, char **argv) {
    if (argc < 3) return usage();
    const char *host = argv[1];
    const char *port = argv[2];
    int rows = 24;
    int cols = 80;
    double quitAfter = 30;
    std::vector<Step> steps;
    std::vector<std::pair<std::string, std::string>> settings;
    bool answer = false;
    for (int i = 3; i < argc; ++i) {
        if (i + 1 >= argc) return usage();
        const char *option = argv[i];
        const char *value = argv[++i];
        if (!std::strcmp(option, "--rows")) {
            rows = std::atoi(value);
        } else if (!std::strcmp(option, "--cols")) {
            cols = std::atoi(value);
        } else if (!std::strcmp(option, "--quit-after")) {
            quitAfter = std::atof(value);
        } else if (!std::strcmp(option, "--set")) {
            const char *equals = std::strchr(value, '=');
            if (!equals || equals == value) return usage();
            settings.emplace_back(std::string(value, equals), std::string(equals + 1));
        } else if (!std::strcmp(option, "--answer")) {
            if (!std::strcmp(value, "yes")) answer = true;
            else if (!std::strcmp(value, "no")) answer = false;
            else return usage();
        } else if (!std::strcmp(option, "--send")) {
            steps.push_back({true, expstr(value, 2)});
        } else if (!std::strcmp(option, "--expect")) {
            steps.push_back({false, value});
        } else {
            return usage();
        }
    }

    TavDict dict;
    dict.setStringForKey("node", host);
    dict.setStringForKey("port", port);
    dict.setIntForKey("emulate", 12);
    dict.setIntForKey("lines", rows);
    dict.setIntForKey("col", cols);
    for (const auto &setting : settings) dict.setStringForKey(setting.first.c_str(), setting.second.c_str());
    TavTelnetConnection connection;
    connection.setDialogs({&answer, showError, askYesNo, getEntry});
    TavTlsPlaces places;
    places.configDirectory = configDirectory;
    connection.setTlsPlaces(places);
    connection.setTrafficObserver(showTraffic, nullptr);
    connection.UseDictionary(&dict);

    int64_t deadline = tavClockMono() + static_cast<int64_t>(quitAfter * 1000);
    int fd = connection.MakeConnection();
    while (fd == -2 && tavClockMono() < deadline) {
        dodelay(10);
        fd = connection.ContinueConnection();
    }
    if (fd <= 0) {
        if (fd == -2) std::fprintf(stderr, "telnet: no connection within %g seconds\n", quitAfter);
        connection.Disconnect();
        return 1;
    }
    connection.ChangePtySize(rows, cols);
    bool tlsShown = false;
    auto showTls = [&] {
        if (tlsShown || !connection.TlsActive()) return;
        tlsShown = true;
        std::fprintf(stderr, "tls %s %s\n", connection.TlsVersion().c_str(), connection.TlsCipher().c_str());
    };
    showTls();

    size_t step = 0;
    std::string received;  // data since the last expectation was met
    bool open = true;
    // Without steps the probe watches the host until --quit-after.
    bool watchOnly = steps.empty();
    while (open && (watchOnly || step < steps.size()) && tavClockMono() < deadline) {
        while (step < steps.size() && steps[step].send) {
            const std::string &text = steps[step].text;
            connection.Comout(reinterpret_cast<const unsigned char *>(text.data()), text.size());
            ++step;
        }
        if (!watchOnly && step == steps.size()) break;
        struct pollfd watch = {fd, POLLIN, 0};
        poll(&watch, 1, 10);
        for (;;) {
            unsigned char buffer[1024];
            long got = connection.Read(buffer, sizeof buffer);
            if (got < 0) {
                open = false;
                break;
            }
            if (got > 0) {
                std::fwrite(buffer, 1, static_cast<size_t>(got), stdout);
                std::fflush(stdout);
                if (!watchOnly) received.append(reinterpret_cast<char *>(buffer), static_cast<size_t>(got));
            }
            showTls();
            if (got == 0 && connection.HasData() <= 0) break;
        }
        size_t found = watchOnly ? std::string::npos : received.find(steps[step].text);
        if (found != std::string::npos) {
            received.erase(0, found + steps[step].text.size());
            ++step;
        }
        connection.KeepAliveCheck();
        showTls();
    }
    // Output still queued for the host goes out before the end.
    while (open && connection.QueuedOutput() > 0 && tavClockMono() < deadline) {
        dodelay(10);
        connection.KeepAliveCheck();
    }
    connection.Disconnect();
    if (step < steps.size()) {
        std::fprintf(stderr, "telnet: %s before \"%s\" was received\n", open ? "time is up" : "the host closed",
                     steps[step].text.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("telnet",
                  "HOST PORT [--rows R --cols C] [--set KEY=VALUE] [--answer yes|no] [--send TEXT] [--expect TEXT] "
                  "[--quit-after SEC]",
                  probeTelnet);
