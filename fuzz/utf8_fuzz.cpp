// UTF-8 decoding: the byte-at-a-time decoder, the buffer decoder and the
// string decoder give the same code points for the same bytes, and every
// code point decoded from a whole sequence encodes back to those bytes.
#include "support/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what, size_t at, int32_t a, int32_t b)
{
    std::fprintf(stderr, "utf8_fuzz: %s at code point %zu: %#x / %#x\n", what, at, unsigned(a), unsigned(b));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The byte decoder answers 0 both for NUL and for "more bytes needed":
    // NUL bytes are left out of the comparison.
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i < size; ++i)
        if (data[i])
            bytes.push_back(data[i]);

    // The buffer decoder, over a block exactly as long as the bytes, with
    // what each code point took.
    std::vector<int32_t> fromBuffer;
    std::vector<std::string> spans;
    unsigned char *block = static_cast<unsigned char *>(std::malloc(bytes.size() + 1));
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        int32_t cp = -1;
        int used = tavDecodeUTF8_Buffer(block + at, bytes.size() - at, &cp);
        if (used < 1 || size_t(used) > bytes.size() - at)
            fail("buffer decoder used a wrong count", fromBuffer.size(), used, 0);
        fromBuffer.push_back(cp);
        spans.emplace_back(reinterpret_cast<const char *>(block + at), size_t(used));
        at += size_t(used);
    }
    std::free(block);

    // The byte decoder: a broken sequence gives U+FFFD and leaves what the
    // breaking byte decodes to waiting; a sequence cut by the end of the input
    // is one more U+FFFD.
    std::vector<int32_t> fromBytes;
    UnicodeContext context;
    tavInitializeUnicodeContext(&context);
    for (unsigned char b : bytes) {
        int32_t cp = tavDecodeUTF8(&context, b);
        if (cp)
            fromBytes.push_back(cp);
        int32_t pending = tavDecodeUTF8_Pending(&context);
        if (pending > 0)
            fromBytes.push_back(pending);
    }
    if (context.sequence_state)
        fromBytes.push_back(UNICODE_REPLACEMENT_CHARACTER);

    size_t n = fromBuffer.size() < fromBytes.size() ? fromBuffer.size() : fromBytes.size();
    for (size_t i = 0; i < n; ++i)
        if (fromBuffer[i] != fromBytes[i])
            fail("byte and buffer decoders differ", i, fromBytes[i], fromBuffer[i]);
    if (fromBuffer.size() != fromBytes.size())
        fail("byte and buffer decoders give different counts", n, int32_t(fromBytes.size()),
             int32_t(fromBuffer.size()));

    std::wstring fromString =
        tavDecodeUTF8_String(std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    if (fromString.size() != fromBuffer.size())
        fail("string decoder gives a different count", 0, int32_t(fromString.size()), int32_t(fromBuffer.size()));
    for (size_t i = 0; i < fromString.size(); ++i)
        if (int32_t(fromString[i]) != fromBuffer[i])
            fail("string and buffer decoders differ", i, int32_t(fromString[i]), fromBuffer[i]);

    // A code point from a whole sequence encodes back to its bytes.
    for (size_t i = 0; i < fromBuffer.size(); ++i) {
        int32_t cp = fromBuffer[i];
        char out[5];
        int length = tavUnicodeToUTF8_Buffer(cp, out);
        if (length != tavUTF8Size(cp) || length < 1 || length > 4 || out[length] != '\0')
            fail("encoder length", i, cp, length);
        if (cp != UNICODE_REPLACEMENT_CHARACTER || spans[i] == "\xEF\xBF\xBD") {
            if (std::string(out, size_t(length)) != spans[i])
                fail("code point does not encode back to its bytes", i, cp, length);
        }
        if (tavUnicodeToUTF8String(cp) != std::string(out, size_t(length)))
            fail("string encoder differs", i, cp, length);
        int width = cell_wcwidth(cp);
        if (width < -1 || width > 2)
            fail("cell width out of range", i, cp, width);
    }
    return 0;
}
