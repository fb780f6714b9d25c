// Device-information tags in a host name from a settings file: any text
// expands without reading past it, no tag survives ("<" never comes out),
// nothing grows, and a text without "<" comes back as it was.
#include "session/app_device_info.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    std::string out = app_preprocess_device_info(text);
    if (out.find('<') != std::string::npos || out.size() > text.size()) {
        std::fprintf(stderr, "device_info_fuzz: a tag survived or the text grew\n  in:  %.300s\n  out: %.300s\n",
                     text.c_str(), out.c_str());
        std::abort();
    }
    if (text.find('<') == std::string::npos && out != text) {
        std::fprintf(stderr, "device_info_fuzz: a text without tags changed\n");
        std::abort();
    }
    return 0;
}
