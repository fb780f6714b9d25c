// zel-probe utf8-decode HEX: the code points of the bytes and their cell widths.
// zel-probe md5 FILE: the MD5 digest of a file in hexadecimal.
#include "tools/zel-probe/probe_registry.h"

#include "support/byte_strings.h"
#include "support/utf8.h"

#include <cstdio>
#include <string>

namespace {

int utf8Decode(int argc, char **argv)
{
    const char *hex = argc > 1 ? argv[1] : "";
    std::string bytes;
    int pending = -1;
    for (const char *p = hex; *p; ++p) {
        if (!ISxdigit(*p))
            continue; // blanks and separators between bytes
        if (pending < 0) {
            pending = digitTOint(*p);
        } else {
            bytes.push_back(static_cast<char>(pending * 16 + digitTOint(*p)));
            pending = -1;
        }
    }
    if (pending >= 0) {
        std::fprintf(stderr, "utf8-decode: odd number of hex digits\n");
        return 2;
    }
    for (wchar_t cp : tavDecodeUTF8_String(bytes))
        std::printf("U+%04X %d\n", static_cast<unsigned>(cp), cell_wcwidth(static_cast<int32_t>(cp)));
    return 0;
}

} // namespace

ZEL_PROBE_COMMAND("utf8-decode", "HEX", utf8Decode);
