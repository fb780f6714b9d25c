// TCSConvert: key and character notation to terminal codes. The string form
// reads exactly the bytes it is given (the input is not terminated), and the
// buffer form of every capacity gives the first codes of the string form.
#include "src/lib/tcs/tcs_unicode.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static bool tables = TCS_UnicodeInit(ZEL_TCS_DATA_DIR "/codepage.dat") == 0;
    (void)tables;
    const char *text = reinterpret_cast<const char *>(data);
    TCSString whole = TCSConvert(text, size);

    // The buffer form reads the text up to its NUL.
    std::string terminated(text, size);
    terminated.resize(std::strlen(terminated.c_str()));
    TCSString upToNul = TCSConvert(terminated);
    if (terminated.size() == size && upToNul != whole) {
        std::fprintf(stderr, "tcsconvert_fuzz: std::string form differs\n");
        std::abort();
    }
    size_t limit = upToNul.size() + 2;
    for (size_t capacity = 1; capacity <= limit; capacity += (capacity < 8 ? 1 : limit / 4 + 1)) {
        std::vector<unsigned short> codes(capacity, 0xEEEE);
        int n = TCSConvert(codes.data(), capacity, terminated.c_str(), 2);
        size_t expected = upToNul.size() < capacity - 1 ? upToNul.size() : capacity - 1;
        if (n < 0 || size_t(n) != expected || codes[size_t(n)] != 0 ||
            TCSString(codes.data(), size_t(n)) != upToNul.substr(0, size_t(n))) {
            std::fprintf(stderr,
                         "tcsconvert_fuzz: buffer form of capacity %zu gives %d codes, "
                         "%zu expected\n",
                         capacity, n, expected);
            std::abort();
        }
    }
    // Other directions convert nothing.
    unsigned short one[4] = {1, 1, 1, 1};
    if (TCSConvert(one, 4, terminated.c_str(), 1) != 0 || one[0] != 0)
        std::abort();
    return 0;
}
