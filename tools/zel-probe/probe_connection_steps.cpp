/*
 * Takes a probe's connection through a list of steps: it sends text, changes the terminal size and
 * waits for text from the host, copying what arrives to stdout while messages go to stderr.
 * parseConnectionOptions() fills the options, the step list and the canned answers, which the
 * dialog callbacks give when the connection asks. connectBefore() then supplies the descriptor
 * that runConnectionSteps() polls, and finishConnectionSteps() turns the result into an exit
 * status.
 */
#include "tools/zel-probe/probe_connection_steps.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/escaped_strings.h"
#include "support/file_utils.h"

namespace zelprobe {

namespace {

void showError(void *, pgl_s *, const char *message)
{
    std::fprintf(stderr, "message: Fatal error: %s\n", message);
}

bool askYesNo(void *context, pgl_s *, const char *title, const char *message)
{
    std::fprintf(stderr, "message: %s: %s\n", title, message);
    return static_cast<ConnectionDialogs *>(context)->answerYes;
}

// Answers with the first entry whose key equals the title and removes it, so two entries under one
// title serve two questions in turn. *flags tells the caller whether there was an answer.
char *getEntry(void *context, pgl_s *, const char *title, int, const char *message, const char *, int *flags)
{
    std::fprintf(stderr, "message: %s: %s\n", title, message);
    auto &entries = static_cast<ConnectionDialogs *>(context)->entries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->first != title)
            continue;
        // Copied before erase() destroys the string; the caller gets memory from malloc().
        char *text = strdup(it->second.c_str());
        entries.erase(it);
        if (flags)
            *flags = 1;
        return text;
    }
    if (flags)
        *flags = 0;
    return nullptr;
}

void showWarning(void *, pgl_s *, const char *title, const char *message)
{
    std::fprintf(stderr, "message: %s: %s\n", title, message);
}

}  // namespace

// The table keeps the address of dialogs, so that object must outlive every use of the table.
TavConnectionDialogs connectionDialogTable(ConnectionDialogs &dialogs)
{
    return {&dialogs, showError, askYesNo, getEntry, showWarning};
}

// Each option takes a value, --resize two. On false, options may already hold what came before the
// bad one.
bool parseConnectionOptions(int argc, char **argv, int first, ConnectionOptionSet allowed, ConnectionOptions &options)
{
    for (int i = first; i < argc; ++i) {
        if (i + 1 >= argc)
            return false;
        const char *option = argv[i];
        const char *value = argv[++i];
        if (!std::strcmp(option, "--rows")) {
            options.rows = std::atoi(value);
        } else if (!std::strcmp(option, "--cols")) {
            options.cols = std::atoi(value);
        } else if (!std::strcmp(option, "--quit-after")) {
            options.quitAfter = std::atof(value);
        } else if (!std::strcmp(option, "--send")) {
            // --send text goes through expstr(); --expect text is matched as typed.
            options.steps.push_back({ConnectionStep::Send, expstr(value, 2)});
        } else if (!std::strcmp(option, "--expect")) {
            options.steps.push_back({ConnectionStep::Expect, value});
        } else if (allowed.resize && !std::strcmp(option, "--resize")) {
            if (i + 1 >= argc)
                return false;
            ConnectionStep resize{ConnectionStep::Resize, std::string()};
            resize.rows = std::atoi(value);
            resize.cols = std::atoi(argv[++i]);
            options.steps.push_back(resize);
        } else if (!std::strcmp(option, "--answer")) {
            if (std::strcmp(value, "yes") && std::strcmp(value, "no"))
                return false;
            options.dialogs.answerYes = !std::strcmp(value, "yes");
        } else if (!std::strcmp(option, "--set") || (allowed.entry && !std::strcmp(option, "--entry"))) {
            const char *equals = std::strchr(value, '=');
            // The first equals sign splits: a=b=c is key a with value b=c. An empty value is
            // allowed, an empty key is not.
            if (!equals || equals == value)
                return false;
            std::string key(value, static_cast<size_t>(equals - value));
            if (!std::strcmp(option, "--set"))
                options.settings.emplace_back(key, equals + 1);
            else
                options.dialogs.entries.emplace_back(expstr(key.c_str(), 2), expstr(equals + 1, 2));
        } else {
            return false;
        }
    }
    return true;
}

int connectBefore(TavConnection &connection, int64_t deadline, const char *name, double quitAfter)
{
    // -2 means the attempt is still under way, so it is continued after a short delay until the
    // deadline. A result not above 0 has already been disconnected here when it is returned, so it
    // is no descriptor to poll.
    int fd = connection.MakeConnection();
    while (fd == -2 && tavClockMono() < deadline) {
        dodelay(10);
        fd = connection.ContinueConnection();
    }
    if (fd <= 0) {
        if (fd == -2)
            std::fprintf(stderr, "%s: no connection within %g seconds\n", name, quitAfter);
        connection.Disconnect();
    }
    return fd;
}

namespace {

// While an expectation waits, only its last length - 1 bytes can still be the
// start of a match: a host that sends megabytes before the text costs no
// more than that.
void keepWhatAMatchNeeds(std::string &received, const std::vector<ConnectionStep> &steps, size_t step)
{
    size_t needed = 0;
    bool expecting = false;
    // Sends and resizes are skipped to find the next expectation. If it is "login:", 6 bytes, the
    // last 5 stay, as "login" could still be completed.
    for (size_t i = step; i < steps.size() && !expecting; ++i) {
        if (steps[i].kind != ConnectionStep::Expect)
            continue;
        expecting = true;
        needed = steps[i].text.empty() ? 0 : steps[i].text.size() - 1;
    }
    if (!expecting)
        received.clear();
    else if (received.size() > needed)
        received.erase(0, received.size() - needed);
}

}  // namespace

ConnectionStepsResult runConnectionSteps(TavConnection &connection, int fd, const std::vector<ConnectionStep> &steps,
                                         int64_t deadline, const ConnectionHooks &hooks)
{
    ConnectionStepsResult result;
    // References, so each way out of the loop leaves the result current.
    size_t &step = result.step;
    bool &open = result.open;
    std::string received;  // data since the last expectation was met
    // Without steps the probe watches the host until the deadline.
    bool watchOnly = steps.empty();
    while (open && (watchOnly || step < steps.size()) && tavClockMono() < deadline) {
        // Actions run back to back up to the next expectation; after the last one the loop ends
        // without reading.
        while (step < steps.size() && steps[step].kind != ConnectionStep::Expect) {
            const ConnectionStep &action = steps[step];
            if (action.kind == ConnectionStep::Send)
                connection.Comout(reinterpret_cast<const unsigned char *>(action.text.data()), action.text.size());
            else
                connection.ChangePtySize(action.rows, action.cols);
            ++step;
        }
        if (!watchOnly && step == steps.size())
            break;
        struct pollfd watch = {fd, POLLIN, 0};
        // Waits at most 10 ms, so that a silent host cannot hold up the deadline test. The result
        // is ignored because Read() is tried anyway.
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
                if (!watchOnly) {
                    received.append(reinterpret_cast<char *>(buffer), static_cast<size_t>(got));
                    // One read can meet several expectations. With "a" then "b" awaited, "xayb"
                    // meets the first, is cut to "yb" and meets the second.
                    while (step < steps.size() && steps[step].kind == ConnectionStep::Expect) {
                        size_t at = received.find(steps[step].text);
                        if (at == std::string::npos)
                            break;
                        received.erase(0, at + steps[step].text.size());
                        ++step;
                    }
                    keepWhatAMatchNeeds(received, steps, step);
                }
            }
            // Also runs after an empty read, but not once Read() has reported the end.
            if (hooks.afterRead)
                hooks.afterRead();
            // An empty read ends the round only when the connection holds nothing more to read.
            if (got == 0 && connection.HasData() <= 0)
                break;
        }
        // An empty expectation is met at once, without data.
        if (!watchOnly && step < steps.size() && steps[step].kind == ConnectionStep::Expect && steps[step].text.empty())
            ++step;
        if (hooks.eachRound)
            hooks.eachRound();
    }
    return result;
}

int finishConnectionSteps(TavConnection &connection, const char *name, const std::vector<ConnectionStep> &steps,
                          const ConnectionStepsResult &result)
{
    connection.Disconnect();
    // With no steps 0 < 0 is false, so a watch-only run returns 0 even when the host closed.
    if (result.step < steps.size()) {
        std::fprintf(stderr, "%s: %s before \"%s\" was received\n", name,
                     result.open ? "time is up" : "the host closed", steps[result.step].text.c_str());
        return 1;
    }
    return 0;
}

}  // namespace zelprobe
