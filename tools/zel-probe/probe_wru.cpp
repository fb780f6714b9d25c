// zel-probe wru TEXT: the answerback bytes a terminal keeps for TEXT, its
// escapes resolved, each as two lower-case hexadecimal digits.
#include "tools/zel-probe/probe_registry.h"

#include <cstdio>
#include <string>

#include "terminal/te_screen.h"

namespace {

int wru(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "%s: give TEXT\n", argv[0]);
        return 2;
    }
    std::string bytes = sl_wru_bytes(argv[1]);
    for (size_t i = 0; i < bytes.size(); ++i)
        std::printf("%s%02x", i ? " " : "", static_cast<unsigned char>(bytes[i]));
    std::printf("\n");
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("wru", "TEXT  (the answerback bytes of TEXT with its escapes, in hex)", wru);
