// zel-probe commands for the terminal character set:
//   tcsconvert TEXT [CODEPAGE-FILE]   the TCS codes of key notation text
//   tcs2unicode CODE [CODEPAGE-FILE]  the Unicode value of a TCS code
//   cp-load FILE SECTION TYPE         a dump of one table as the loader sees it
// With a code-page file, the shared Unicode tables are loaded from it first.
#include "tools/zel-probe/probe_registry.h"

#include "src/lib/tcs/tcs_tables.h"
#include "src/lib/tcs/tcs_unicode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool loadUnicode(int argc, char **argv, int index)
{
    // The code-page file is optional: without that argument nothing is loaded and the call
    // succeeds, so callers need no test of their own.
    if (argc <= index)
        return true;
    if (TCS_UnicodeInit(argv[index]) != 0) {
        std::fprintf(stderr, "%s: cannot load %s\n", argv[0], argv[index]);
        return false;
    }
    return true;
}

int tcsConvert(int argc, char **argv)
{
    // The order of the test matters: the tables are loaded before the conversion below runs, and a
    // failed load ends the command with 2.
    if (argc < 2 || !loadUnicode(argc, argv, 2))
        return 2;
    TCSString codes = TCSConvert(argv[1], 0);
    for (size_t i = 0; i < codes.size(); ++i)
        std::printf("%s%u", i ? " " : "", codes[i]);
    std::printf("\n");
    return 0;
}

int tcsToUnicode(int argc, char **argv)
{
    if (argc < 2 || !loadUnicode(argc, argv, 2))
        return 2;
    char *end = nullptr;
    // Base 0 lets the prefix choose the notation: "65", "0x41" and "0101" are the same code.
    unsigned long code = std::strtoul(argv[1], &end, 0);
    // Refuses text without digits, trailing characters and values above 16 bits. "-1" wraps to the
    // largest unsigned long and so fails the range test.
    if (end == argv[1] || *end || code > 0xFFFF) {
        std::fprintf(stderr, "tcs2unicode: not a 16-bit code: %s\n", argv[1]);
        return 2;
    }
    // A result of 0 stands for no Unicode value and is printed as "none".
    unsigned u = TCSToUnicode(static_cast<unsigned>(code));
    if (u)
        std::printf("U+%04X\n", u);
    else
        std::printf("none\n");
    return 0;
}

int cpLoad(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    int type = std::atoi(argv[3]);
    // The table comes back untyped and belongs to this function until TCSFreeTbl below; null means
    // the type is unknown.
    void *table = TCSLoadTbl(type, argv[1], argv[2]);
    if (!table) {
        std::fprintf(stderr, "cp-load: type %d is not a table type\n", type);
        return 2;
    }
    // Two views of the same memory: the type chosen on the command line decides whether its
    // entries are 16-bit codes or single bytes.
    const auto *codes = static_cast<const uint16_t *>(table);
    const auto *bytes = static_cast<const uint8_t *>(table);
    switch (type) {
    case 0:
    case 2:
    case 3:
    case 4:
        for (int b = 0; b < 256; ++b)
            std::printf("0x%02X=%u\n", b, codes[b]);
        break;
    // The reverse direction: the index is a character counted from kTcsFirstCharacter, so that
    // constant is added back for printing, and the entry is a byte.
    case 1:
        for (int i = 0; i < kTcsCharacterCount; ++i)
            std::printf("%d=0x%02X\n", i + kTcsFirstCharacter, bytes[i]);
        break;
    case 8:
        // One 16-bit entry for each value up to 65535; zero entries are left out to keep the dump
        // short.
        for (int u = 0; u < 65536; ++u)
            if (codes[u])
                std::printf("%d=%u\n", u, codes[u]);
        break;
    case 16:
        // 256 blocks of 32 bytes, 8192 bytes in total; a block whose bytes are all zero prints no
        // line.
        for (int block = 0; block < 256; ++block) {
            bool any = false;
            for (int i = 0; i < 32; ++i)
                any = any || bytes[block * 32 + i];
            if (!any)
                continue;
            std::printf("%02X=", block);
            // Each group of four bytes is printed from its last byte to its first, as a
            // little-endian 32-bit word reads: 01 02 03 04 in memory gives 04030201.
            for (int word = 0; word < 8; ++word)
                for (int k = 3; k >= 0; --k)
                    std::printf("%02X", bytes[block * 32 + word * 4 + k]);
            std::printf("\n");
        }
        break;
    }
    TCSFreeTbl(table);
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("tcsconvert", "TEXT [CODEPAGE-FILE]", tcsConvert);
ZEL_PROBE_COMMAND("tcs2unicode", "CODE [CODEPAGE-FILE]", tcsToUnicode);
ZEL_PROBE_COMMAND("cp-load", "FILE SECTION TYPE", cpLoad);
