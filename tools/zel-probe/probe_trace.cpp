// zel-probe trace-dump HEX: the dump lines of TE_Trace_Data for the given bytes.
#include "tools/zel-probe/probe_registry.h"

#include "support/byte_strings.h"
#include "support/trace.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int traceDump(int argc, char **argv)
{
    bool ebcdic = argc > 2 && !std::strcmp(argv[1], "--ebcdic");
    const char *hex = argc > (ebcdic ? 2 : 1) ? argv[ebcdic ? 2 : 1] : "";
    std::string bytes;
    int pending = -1;
    for (const char *p = hex; *p; ++p) {
        if (*p == ' ' || *p == '\t' || *p == ':' || *p == ',')
            continue; // separators between bytes
        if (!ISxdigit(*p)) {
            // A typo must not silently drop a byte from what is decoded.
            std::fprintf(stderr, "%s: not a hex digit: '%c'\n", "trace-dump", *p);
            return 2;
        }
        if (pending < 0) {
            pending = digitTOint(*p);
        } else {
            bytes.push_back(static_cast<char>(pending * 16 + digitTOint(*p)));
            pending = -1;
        }
    }
    if (pending >= 0) {
        std::fprintf(stderr, "trace-dump: odd number of hex digits\n");
        return 2;
    }
    TE_Trace_FormatDump(bytes.data(), bytes.size(), ebcdic,
                        [](const char *line, void *) { std::fputs(line, stdout); }, nullptr);
    return 0;
}

} // namespace

ZEL_PROBE_COMMAND("trace-dump", "[--ebcdic] HEX", traceDump);
