// Each probe_*.cpp file adds its commands to zel-probe with ZEL_PROBE_COMMAND,
// so that areas add commands without touching a shared file.
#pragma once

#include <string>

namespace zelprobe {

// argv[0] is the command name; the result is the process exit code.
using CommandFunction = int (*)(int argc, char **argv);

struct Command {
    const char *name;
    const char *usage;  // arguments after the name, for --help
    CommandFunction run;
};

// Registers a command at static-initialisation time; returns a dummy value.
int registerCommand(const Command &command);

// Reads bytes written in hex ("41 42:0d,0A"); blanks, tabs, ':' and ',' may
// separate them. Anything else, or an odd digit count, is refused with a
// message naming the command, so a typo never silently drops a byte.
bool parseHexBytes(const char *command, const char *hex, std::string &bytes);

}  // namespace zelprobe

#define ZEL_PROBE_CONCAT2(a, b) a##b
#define ZEL_PROBE_CONCAT(a, b) ZEL_PROBE_CONCAT2(a, b)
#define ZEL_PROBE_COMMAND(name, usage, function)                                                                       \
    static const int ZEL_PROBE_CONCAT(zelProbeRegistered_, __LINE__) =                                                 \
        ::zelprobe::registerCommand({name, usage, function})
