// What the telnet and ssh probes share: their options (--rows, --cols,
// --quit-after, --send, --expect, --resize, --answer, --set, --entry), their
// dialog answers, the connect wait and the send/expect loop, all run against
// a plain TavConnection so that each probe keeps only what its transport adds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "net/tav_connection.h"

namespace zelprobe {

struct ConnectionStep {
    enum Kind {
        Send,
        Expect,
        Resize
    } kind;
    std::string text;
    int rows = 0;
    int cols = 0;
};

// Each dialog is printed on standard error as "message: TITLE: TEXT"; an
// entry takes the first unused entry of the same title, else it is cancelled;
// yes/no questions get answerYes.
struct ConnectionDialogs {
    std::vector<std::pair<std::string, std::string>> entries;  // title, text
    bool answerYes = false;
};

TavConnectionDialogs connectionDialogTable(ConnectionDialogs &dialogs);

struct ConnectionOptions {
    int rows = 24;
    int cols = 80;
    double quitAfter = 30;
    std::vector<ConnectionStep> steps;
    std::vector<std::pair<std::string, std::string>> settings;  // --set KEY=VALUE, in order
    ConnectionDialogs dialogs;
};

// Which of the optional options a probe takes.
struct ConnectionOptionSet {
    bool entry = false;
    bool resize = false;
};

// Reads argv[first..argc-1]; false on anything unknown or malformed.
bool parseConnectionOptions(int argc, char **argv, int first, ConnectionOptionSet allowed, ConnectionOptions &options);

// Waits for the connection until deadline; the descriptor, or 0 or below
// after the connection was closed and the failure reported as "NAME: ...".
int connectBefore(TavConnection &connection, int64_t deadline, const char *name, double quitAfter);

struct ConnectionHooks {
    std::function<void()> afterRead;  // after every read attempt
    std::function<void()> eachRound;  // after every poll round
};

struct ConnectionStepsResult {
    size_t step = 0;   // the first step not done
    bool open = true;  // false once the host closed
};

// Runs the steps in order; without steps it only copies the host's output to
// standard output until deadline.
ConnectionStepsResult runConnectionSteps(TavConnection &connection, int fd, const std::vector<ConnectionStep> &steps,
                                         int64_t deadline, const ConnectionHooks &hooks);

// Disconnects and gives the exit code: 0 when every step was done, else 1
// with "NAME: ... before "TEXT" was received".
int finishConnectionSteps(TavConnection &connection, const char *name, const std::vector<ConnectionStep> &steps,
                          const ConnectionStepsResult &result);

}  // namespace zelprobe
