// zel-probe expstr MODE TEXT and zel-probe strconv MODE TEXT: the escaped
// notation both ways, written as raw bytes and a newline (pipe through xxd to
// see control bytes).
#include "tools/zel-probe/probe_registry.h"

#include "support/escaped_strings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool parseMode(const char *text, int &mode)
{
    char *end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end || value < -1000 || value > 1000)
        return false;
    mode = static_cast<int>(value);
    return true;
}

void printRaw(const std::string &bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::putchar('\n');
}

template <std::string (*Convert)(const char *, int)> int convert(int argc, char **argv)
{
    int mode = 0;
    if (argc != 3 || !parseMode(argv[1], mode)) {
        std::fprintf(stderr, "%s: give MODE (a number) and TEXT\n", argv[0]);
        return 2;
    }
    printRaw(Convert(argv[2], mode));
    return 0;
}

std::string decode(const char *text, int mode)
{
    return expstr(text, mode);
}
std::string encode(const char *text, int mode)
{
    return strconv(text, mode);
}

}  // namespace

ZEL_PROBE_COMMAND("expstr",
                  "MODE TEXT  (0: one item, quoted or up to a blank; 2: the whole text; "
                  "raw bytes and a newline)",
                  convert<decode>);
ZEL_PROBE_COMMAND("strconv",
                  "MODE TEXT  (1: carets; 2: also \\x22 \\x24 \\x27 \\\\ \\^; 0: decode as "
                  "expstr 2; raw bytes and a newline)",
                  convert<encode>);
