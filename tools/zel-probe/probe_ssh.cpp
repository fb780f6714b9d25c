// zel-probe ssh HOST PORT [--set KEY=VALUE] [--entry 'TITLE=TEXT'] [--answer yes|no]
// [--rows R --cols C] [--send TEXT] [--expect TEXT] [--resize R C] [--quit-after SEC]:
// drives one SSH connection without a session. --set puts a settings key into
// the connection's dictionary ("user", "password", "sshConfigDir", ...).
// Each dialog is printed on standard error as "message: TITLE: TEXT"; an
// entry is answered by the first unused --entry of the same title (TITLE and
// TEXT take C escapes such as \n), else cancelled; yes/no questions get
// --answer (no when absent). --send, --expect and --resize run in the order
// given; --send takes C escapes (\r, \n). The host's output goes to standard
// output. Exit 0 when connected and every expectation was met.
#include "tools/zel-probe/probe_registry.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/ssh_connection.h"
#include "support/escaped_strings.h"
#include "support/file_utils.h"
#include "support/tav_dict.h"

namespace {

struct Step {
    enum Kind { Send, Expect, Resize } kind;
    std::string text;
    int rows = 0;
    int cols = 0;
};

struct ProbeDialogs {
    std::vector<std::pair<std::string, std::string>> entries;  // title, text
    bool answerYes = false;
};

void showError(void *, pgl_s *, const char *message) { std::fprintf(stderr, "message: Fatal error: %s\n", message); }

bool askYesNo(void *context, pgl_s *, const char *title, const char *message) {
    std::fprintf(stderr, "message: %s: %s\n", title, message);
    return static_cast<ProbeDialogs *>(context)->answerYes;
}

char *getEntry(void *context, pgl_s *, const char *title, int, const char *message, const char *, int *flags) {
    std::fprintf(stderr, "message: %s: %s\n", title, message);
    auto &entries = static_cast<ProbeDialogs *>(context)->entries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->first != title) continue;
        char *text = strdup(it->second.c_str());
        entries.erase(it);
        if (flags) *flags = 1;
        return text;
    }
    if (flags) *flags = 0;
    return nullptr;
}

int usage() {
    std::fprintf(stderr,
                 "usage: zel-probe ssh HOST PORT [--set KEY=VALUE] [--entry 'TITLE=TEXT'] [--answer yes|no] "
                 "[--rows R --cols C] [--send TEXT] [--expect TEXT] [--resize R C] [--quit-after SEC]\n");
    return 2;
}

int probeSsh(int argc, char **argv) {
    if (argc < 3) return usage();
    TavDict dict;
    dict.setStringForKey("node", argv[1]);
    dict.setStringForKey("sshport", argv[2]);
    dict.setIntForKey("emulate", 12);
    int rows = 24;
    int cols = 80;
    double quitAfter = 30;
    ProbeDialogs dialogs;
    std::vector<Step> steps;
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
        } else if (!std::strcmp(option, "--send")) {
            steps.push_back({Step::Send, expstr(value, 2)});
        } else if (!std::strcmp(option, "--expect")) {
            steps.push_back({Step::Expect, value});
        } else if (!std::strcmp(option, "--resize")) {
            if (i + 1 >= argc) return usage();
            Step resize{Step::Resize, std::string()};
            resize.rows = std::atoi(value);
            resize.cols = std::atoi(argv[++i]);
            steps.push_back(resize);
        } else if (!std::strcmp(option, "--answer")) {
            if (std::strcmp(value, "yes") && std::strcmp(value, "no")) return usage();
            dialogs.answerYes = !std::strcmp(value, "yes");
        } else if (!std::strcmp(option, "--set") || !std::strcmp(option, "--entry")) {
            const char *equals = std::strchr(value, '=');
            if (!equals || equals == value) return usage();
            std::string key(value, static_cast<size_t>(equals - value));
            if (!std::strcmp(option, "--set"))
                dict.setStringForKey(key.c_str(), equals + 1);
            else
                dialogs.entries.emplace_back(expstr(key.c_str(), 2), expstr(equals + 1, 2));
        } else {
            return usage();
        }
    }
    dict.setIntForKey("lines", rows);
    dict.setIntForKey("col", cols);

    TavSSHConnection connection;
    connection.setDialogs({&dialogs, showError, askYesNo, getEntry});
    connection.UseDictionary(&dict);

    int64_t deadline = tavClockMono() + static_cast<int64_t>(quitAfter * 1000);
    int fd = connection.MakeConnection();
    while (fd == -2 && tavClockMono() < deadline) {
        dodelay(10);
        fd = connection.ContinueConnection();
    }
    if (fd <= 0) {
        if (fd == -2) std::fprintf(stderr, "ssh: no connection within %g seconds\n", quitAfter);
        connection.Disconnect();
        return 1;
    }
    // What the session would move into its secret store.
    if (connection.NeedToSaveUsername()) std::fprintf(stderr, "save: user\n");
    if (connection.NeedToSavePassword()) std::fprintf(stderr, "save: password\n");
    if (connection.NeedToSavePassphrase()) std::fprintf(stderr, "save: passphrase\n");

    size_t step = 0;
    std::string received;  // data since the last expectation was met
    bool open = true;
    bool watchOnly = steps.empty();
    while (open && (watchOnly || step < steps.size()) && tavClockMono() < deadline) {
        while (step < steps.size() && steps[step].kind != Step::Expect) {
            if (steps[step].kind == Step::Send)
                connection.Comout(reinterpret_cast<const unsigned char *>(steps[step].text.data()),
                                  steps[step].text.size());
            else
                connection.ChangePtySize(steps[step].rows, steps[step].cols);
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
            if (got == 0 && connection.HasData() <= 0) break;
        }
        size_t found = watchOnly ? std::string::npos : received.find(steps[step].text);
        if (found != std::string::npos) {
            received.erase(0, found + steps[step].text.size());
            ++step;
        }
    }
    connection.Disconnect();
    if (step < steps.size()) {
        std::fprintf(stderr, "ssh: %s before \"%s\" was received\n", open ? "time is up" : "the host closed",
                     steps[step].text.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("ssh",
                  "HOST PORT [--set KEY=VALUE] [--entry 'TITLE=TEXT'] [--answer yes|no] [--rows R --cols C] "
                  "[--send TEXT] [--expect TEXT] [--resize R C] [--quit-after SEC]",
                  probeSsh);
