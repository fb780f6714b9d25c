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

#include <cstdio>
#include <string>

#include "net/telnet_connection.h"
#include "session/platform_paths.h"
#include "support/file_utils.h"
#include "support/tav_dict.h"
#include "tools/zel-probe/probe_connection_steps.h"

namespace {

void printHex(const char *label, const unsigned char *data, size_t length)
{
    std::string line = label;
    for (size_t i = 0; i < length; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, " %02x", data[i]);
        line += pair;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void showTraffic(void *, bool sent, const unsigned char *data, size_t length)
{
    printHex(sent ? "sent" : "recv", data, length);
}

std::string configDirectory(void *)
{
    return app_get_config_directory();
}

int usage()
{
    std::fprintf(stderr,
                 "usage: zel-probe telnet HOST PORT [--rows R --cols C] [--set KEY=VALUE] [--answer yes|no] "
                 "[--send TEXT] [--expect TEXT] [--quit-after SEC]\n");
    return 2;
}

int probeTelnet(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    zelprobe::ConnectionOptions options;
    if (!zelprobe::parseConnectionOptions(argc, argv, 3, zelprobe::ConnectionOptionSet(), options))
        return usage();

    TavDict dict;
    dict.setStringForKey("node", argv[1]);
    dict.setStringForKey("port", argv[2]);
    dict.setIntForKey("emulate", 12);
    dict.setIntForKey("lines", options.rows);
    dict.setIntForKey("col", options.cols);
    for (const auto &setting : options.settings)
        dict.setStringForKey(setting.first.c_str(), setting.second.c_str());
    TavTelnetConnection connection;
    connection.setDialogs(zelprobe::connectionDialogTable(options.dialogs));
    TavTlsPlaces places;
    places.configDirectory = configDirectory;
    connection.setTlsPlaces(places);
    connection.setTrafficObserver(showTraffic, nullptr);
    connection.UseDictionary(&dict);

    int64_t deadline = tavClockMono() + static_cast<int64_t>(options.quitAfter * 1000);
    int fd = zelprobe::connectBefore(connection, deadline, "telnet", options.quitAfter);
    if (fd <= 0)
        return 1;
    connection.ChangePtySize(options.rows, options.cols);
    bool tlsShown = false;
    auto showTls = [&] {
        if (tlsShown || !connection.TlsActive())
            return;
        tlsShown = true;
        std::fprintf(stderr, "tls %s %s\n", connection.TlsVersion().c_str(), connection.TlsCipher().c_str());
    };
    showTls();

    zelprobe::ConnectionHooks hooks;
    hooks.afterRead = showTls;
    hooks.eachRound = [&] {
        connection.KeepAliveCheck();
        showTls();
    };
    zelprobe::ConnectionStepsResult result =
        zelprobe::runConnectionSteps(connection, fd, options.steps, deadline, hooks);
    // Output still queued for the host goes out before the end.
    while (result.open && connection.QueuedOutput() > 0 && tavClockMono() < deadline) {
        dodelay(10);
        connection.KeepAliveCheck();
    }
    return zelprobe::finishConnectionSteps(connection, "telnet", options.steps, result);
}

}  // namespace

ZEL_PROBE_COMMAND("telnet",
                  "HOST PORT [--rows R --cols C] [--set KEY=VALUE] [--answer yes|no] [--send TEXT] [--expect TEXT] "
                  "[--quit-after SEC]",
                  probeTelnet);
