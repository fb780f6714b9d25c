// The answerback escapes of a settings text: every escape cut by the end of
// the text takes only what remains.
#include <cstddef>
#include <cstdint>
#include <string>

#include "terminal/te_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();  // a settings text ends at its first 0
    std::string bytes = sl_wru_bytes(text.c_str());
    if (bytes.size() > text.size())
        __builtin_trap();
    return 0;
}
