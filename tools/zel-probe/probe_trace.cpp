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
    // The flag counts only when another argument follows it, and the bytes are then taken from the
    // second argument instead of the first.
    bool ebcdic = argc > 2 && !std::strcmp(argv[1], "--ebcdic");
    const char *hex = argc > (ebcdic ? 2 : 1) ? argv[ebcdic ? 2 : 1] : "";
    std::string bytes;
    if (!zelprobe::parseHexBytes("trace-dump", hex, bytes))
        return 2;
    // The callback writes a line as it receives it and adds no line break.
    TE_Trace_FormatDump(
        bytes.data(), bytes.size(), ebcdic, [](const char *line, void *) { std::fputs(line, stdout); }, nullptr);
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("trace-dump", "[--ebcdic] HEX", traceDump);
