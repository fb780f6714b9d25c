// zel-probe commands for the 5250 engine:
//   asc-ebc TEXT          the built-in ASCII-to-EBCDIC conversion of TEXT
//   ebc-asc HEX...        the built-in EBCDIC-to-ASCII conversion of the bytes
//   fields COLS ROWS      Start of Field lines from standard input entered
//                         into a field table of that screen size
#include "tools/zel-probe/probe_registry.h"

#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Prints two lines: the EBCDIC codes in hex, then the same codes converted back, which shows which
// characters survive the round trip.
int ascEbc(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    std::string text;
    for (const char *p = argv[1]; *p; ++p) {
        const int e = asc_ebc(static_cast<unsigned char>(*p));
        std::printf("%s%02x", p == argv[1] ? "" : " ", e);
        const int back = ebc_asc(e);
        // Results outside 0x20 to 0x7E become dots, so the second line keeps one printable
        // character per input byte.
        text += back >= 0x20 && back < 0x7F ? static_cast<char>(back) : '.';
    }
    std::printf("\n%s\n", text.c_str());
    return 0;
}

int ebcAsc(int argc, char **argv)
{
    std::string joined;
    // Joining with blanks lets the bytes come as one quoted argument or as several: both "c1 c2"
    // and c1 c2 reach the parser as the same text.
    for (int i = 1; i < argc; ++i)
        joined += std::string(i > 1 ? " " : "") + argv[i];
    std::string bytes;
    if (argc < 2 || !zelprobe::parseHexBytes("ebc-asc", joined.c_str(), bytes))
        return 2;
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int a = ebc_asc(static_cast<unsigned char>(bytes[i]));
        std::printf("%s%02x", i ? " " : "", a);
        text += a >= 0x20 && a < 0x7F ? static_cast<char>(a) : '.';
    }
    std::printf("\n%s\n", text.c_str());
    return 0;
}

// A line that cannot be parsed ends the run with 1 and no totals. A field the table refuses only
// prints its error; reading goes on and the exit code stays 0.
int fields(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const int cols = std::atoi(argv[1]), rows = std::atoi(argv[2]);
    // atoi gives 0 for text that is not a number, so this range check catches that too.
    if (cols < 1 || rows < 1 || cols > 255 || rows > 255) {
        std::fprintf(stderr, "fields: COLS and ROWS must be 1 to 255\n");
        return 2;
    }
    CSesStruct session(nullptr);
    // The size is set before ChangeEmulation, and the field table is used only after both.
    session.m_CurSize = {cols, rows};
    session.ChangeEmulation();
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string sf, where, word;
        std::string ffw_text;
        long length = 0;
        int reseq = 0x81;
        if (!(in >> sf >> where >> ffw_text >> length) || sf != "sf") {
            std::fprintf(stderr, "fields: not understood: %s\n", line.c_str());
            return 1;
        }
        if (in >> word && word == "reseq")
            in >> reseq;
        // "after" leaves m_BufferAddress as the previous line left it, so the outcome depends on
        // line order; any other word is read as a decimal address.
        if (where == "after") {
            session.m_LastOrder = 0x1D;
        } else {
            session.m_LastOrder = 0x11;
            session.m_BufferAddress = std::atoi(where.c_str());
        }
        // The format word is hexadecimal without needing a prefix, while LENGTH and the reseq
        // number are decimal: "4000" gives 0x4000.
        const unsigned short ffw = static_cast<unsigned short>(std::strtoul(ffw_text.c_str(), nullptr, 16));
        std::string error;
        const int result = session.m_FieldTable->AddField(error, ffw, static_cast<int>(length), reseq, 0, 0, 0);
        if (result < 0) {
            std::printf("error");
            for (unsigned char c : error)
                std::printf(" %02x", c);
            std::printf("\n");
        } else {
            // A result of 1 prints position 0; otherwise it is the session's buffer address after
            // the call plus one, so 85 prints as 86.
            std::printf("ok %d %ld\n", result == 1 ? 0 : session.m_BufferAddress + 1, length);
        }
    }
    std::printf("count %d\nmdt %d\n", session.m_FieldTable->Count(), session.m_FieldTable->MdtCount());
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("asc-ebc", "TEXT", ascEbc);
ZEL_PROBE_COMMAND("ebc-asc", "HEX...", ebcAsc);
ZEL_PROBE_COMMAND("fields", "COLS ROWS  (lines: sf ADDR|after FFW LENGTH [reseq N])", fields);
