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
    if (!zelprobe::parseHexBytes("utf8-decode", hex, bytes))
        return 2;
    // Prints one line per decoded code point, not per byte: the number in at least four
    // hexadecimal digits, then the width cell_wcwidth gives it.
    for (wchar_t cp : tavDecodeUTF8_String(bytes))
        std::printf("U+%04X %d\n", static_cast<unsigned>(cp), cell_wcwidth(static_cast<int32_t>(cp)));
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("utf8-decode", "HEX", utf8Decode);

#include "support/md5.h"

namespace {

int md5File(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "md5: no file given\n");
        return 2;
    }
    // Opened in binary mode so the digest covers the bytes exactly as stored.
    FILE *file = std::fopen(argv[1], "rb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    TAV_MD5_CTX ctx;
    Tav_MD5_Init(&ctx);
    // Static, so the 64 KB stay off the stack; a larger file passes through it piece by piece.
    static char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        Tav_MD5_Update(&ctx, buffer, got);
    // fread returns 0 both at the end and on an error, so the loop alone cannot tell them apart.
    // The flag is taken before fclose, after which the stream may not be used.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        std::fprintf(stderr, "md5: cannot read %s\n", argv[1]);
        return 1;
    }
    // 32 hexadecimal digits for the 16 digest bytes, plus the terminating zero.
    char text[33];
    std::printf("%s\n", Tav_MD5_Hexstring_Ptr(Tav_MD5_Final(&ctx), text));
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("md5", "FILE", md5File);
