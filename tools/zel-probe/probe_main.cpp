// zel-probe: runs one library routine on the command line, for tests and for
// looking at what the foundation makes of an input.
#include "tools/zel-probe/probe_registry.h"

#include "support/byte_strings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zelprobe {

// Collects the commands that register themselves before main starts and runs the one named by the
// first argument. Registrations append to one shared list, which main scans in order, so the first
// of two equal names wins. The command gets argv moved by one, with its own name as argv[0], and
// its result becomes the exit status.
static std::vector<Command> &commands()
{
    // Built on the first call, so a registration from another source file works whatever order the
    // static initialisers run in.
    static std::vector<Command> list;
    return list;
}

int registerCommand(const Command &command)
{
    commands().push_back(command);
    return 0;
}

bool parseHexBytes(const char *command, const char *hex, std::string &bytes)
{
    int pending = -1;
    for (const char *p = hex; *p; ++p) {
        if (*p == ' ' || *p == '\t' || *p == ':' || *p == ',')
            continue;
        if (!ISxdigit(*p)) {
            std::fprintf(stderr, "%s: not a hex digit: '%c'\n", command, *p);
            return false;
        }
        // Holds the high half until its partner comes, even across separators: "4 1" gives 4 * 16
        // + 1 = 0x41.
        if (pending < 0) {
            pending = digitTOint(*p);
        } else {
            bytes.push_back(static_cast<char>(pending * 16 + digitTOint(*p)));
            pending = -1;
        }
    }
    if (pending >= 0) {
        std::fprintf(stderr, "%s: odd number of hex digits\n", command);
        return false;
    }
    return true;
}

}  // namespace zelprobe

static void printHelp(FILE *out)
{
    // Sorts a copy, because the registration order across source files is unspecified.
    auto list = zelprobe::commands();
    std::sort(list.begin(), list.end(),
              [](const zelprobe::Command &a, const zelprobe::Command &b) { return std::strcmp(a.name, b.name) < 0; });
    std::fprintf(out, "usage: zel-probe COMMAND [ARGS...]\n\ncommands:\n");
    for (const auto &command : list)
        std::fprintf(out, "  %s %s\n", command.name, command.usage);
}

int main(int argc, char **argv)
{
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        printHelp(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const auto &command : zelprobe::commands())
        if (!std::strcmp(command.name, argv[1]))
            return command.run(argc - 1, argv + 1);
    std::fprintf(stderr, "zel-probe: unknown command '%s' (see --help)\n", argv[1]);
    return 2;
}
