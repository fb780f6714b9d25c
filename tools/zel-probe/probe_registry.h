// Each probe_*.cpp file adds its commands to zel-probe with ZEL_PROBE_COMMAND,
// so that areas add commands without touching a shared file.
#pragma once

namespace zelprobe {

// argv[0] is the command name; the result is the process exit code.
using CommandFunction = int (*)(int argc, char **argv);

struct Command {
    const char *name;
    const char *usage;   // arguments after the name, for --help
    CommandFunction run;
};

// Registers a command at static-initialisation time; returns a dummy value.
int registerCommand(const Command &command);

} // namespace zelprobe

#define ZEL_PROBE_CONCAT2(a, b) a##b
#define ZEL_PROBE_CONCAT(a, b) ZEL_PROBE_CONCAT2(a, b)
#define ZEL_PROBE_COMMAND(name, usage, function)                                                   \
    static const int ZEL_PROBE_CONCAT(zelProbeRegistered_, __LINE__) =                            \
        ::zelprobe::registerCommand({name, usage, function})
