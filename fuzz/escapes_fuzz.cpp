// The escaped notation: any text decodes without reading or writing past its
// bounds, and strconv(x, 2) decodes back to x, both for the input taken as
// plain bytes and for what the input decodes to.
#include "support/escaped_strings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void roundTrip(const std::string &x)
{
    std::string notation = strconv(x, 2);
    std::string back = expstr(notation, 2);
    if (back != x) {
        std::fprintf(stderr,
                     "escapes_fuzz: round trip changed the text\n  text:     %.300s\n"
                     "  notation: %.300s\n  back:     %.300s\n",
                     x.c_str(), notation.c_str(), back.c_str());
        std::abort();
    }
    // Mode 1 writes the controls below 32 as carets: none is left.
    for (unsigned char c : strconv(x, 1))
        if (c < 0x20) {
            std::fprintf(stderr, "escapes_fuzz: mode 1 left control %#x\n", c);
            std::abort();
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    text.resize(std::strlen(text.c_str()));

    // The decoder proper, into a block exactly as large as it asks for.
    for (int mode : {0, 2}) {
        size_t room = text.size() + 2;
        auto *out = static_cast<unsigned char *>(std::malloc(room));
        const char *after = expstr(text.c_str(), out, mode);
        if (after && (after < text.c_str() || after > text.c_str() + text.size())) {
            std::fprintf(stderr, "escapes_fuzz: the decoder ended outside the text\n");
            std::abort();
        }
        std::free(out);
    }
    expstr(text, 0);
    roundTrip(text);
    std::string decoded = expstr(text, 2);
    roundTrip(decoded);
    return 0;
}
