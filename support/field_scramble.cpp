#include "support/field_scramble.h"

#include "support/trace.h"

#include <cstring>

namespace {

// The fixed key the field bytes are combined with, applied cyclically. Every
// byte is non-zero so that no key byte leaves a field byte as it stands.
constexpr unsigned char kFieldKey[8] = {0x5A, 0xC3, 0x17, 0x9E, 0x21, 0x6B, 0xF4, 0x38};

// Marks the end of the data inside the last group of four characters.
constexpr unsigned char kEndMark = 'p';

// The script syntax reserves these characters, so the scrambled form carries
// them as the letters q to v, which no packed character uses.
constexpr struct {
    char letter;
    char packed;
} kReservedCharacters[] = {
    {'q', ' '}, {'r', '\''}, {'s', '"'}, {'t', '$'}, {'u', '\\'}, {'v', '^'},
};

int packedValue(unsigned char c)
{
    return (c & 0x7F) - 32;
}

void wipe(unsigned char *bytes, size_t size)
{
    // The work copies hold a field that may be a password.
    volatile unsigned char *p = bytes;
    while (size--)
        *p++ = 0;
}

// Unpacks the groups of four characters of work[0..len) into bytes; returns
// the number of bytes, or -1 for a character below 0x20.
int unpack(const unsigned char *work, int len, unsigned char *bytes)
{
    int count = 0;
    for (int i = 0; i < len; i += 4) {
        const unsigned char *group = work + i;
        int a0 = packedValue(group[0]);
        int a1 = packedValue(group[1]);
        if (a0 < 0 || a1 < 0)
            return -1;
        bytes[count++] = static_cast<unsigned char>((a0 & 0x3F) | ((a1 & 3) << 6));

        int a2 = packedValue(group[2]);
        if (a2 < 0)
            return -1;
        if (group[2] == kEndMark)
            break;
        bytes[count++] = static_cast<unsigned char>(((a1 >> 2) & 0x0F) | ((a2 & 0x0F) << 4));

        int a3 = packedValue(group[3]);
        if (a3 < 0)
            return -1;
        if (group[3] == kEndMark)
            break;
        bytes[count++] = static_cast<unsigned char>(((a2 >> 4) & 3) | ((a3 & 0x3F) << 2));
    }
    return count;
}

}  // namespace

int tsldecrypt(const char *text, char *out, int len, size_t out_size)
{
    if (out && out_size > 0)
        out[0] = '\0';
    if (!text || !out || out_size == 0 || len < 0)
        return -1;
    if (len % 4 != 0) {
        TE_Trace(TRACE_ERRORS, "tsldecrypt: scrambled field of %d characters, not whole groups of four\n", len);
        return -1;
    }
    if (len > FIELD_SCRAMBLE_MAX_TEXT) {
        TE_Trace(TRACE_ERRORS, "tsldecrypt: scrambled field of %d characters, at most %d accepted\n", len,
                 FIELD_SCRAMBLE_MAX_TEXT);
        return -1;
    }
    // A text that ends before len characters has a NUL, which no group allows.
    if (static_cast<int>(strnlen(text, static_cast<size_t>(len))) < len) {
        TE_Trace(TRACE_ERRORS, "tsldecrypt: scrambled field shorter than %d characters\n", len);
        return -1;
    }

    unsigned char work[FIELD_SCRAMBLE_MAX_TEXT + 1];
    std::memcpy(work, text, static_cast<size_t>(len));
    work[len] = '\0';
    for (int i = 0; i < len; ++i) {
        for (const auto &reserved : kReservedCharacters) {
            if (work[i] == static_cast<unsigned char>(reserved.letter)) {
                work[i] = static_cast<unsigned char>(reserved.packed);
                break;
            }
        }
    }

    unsigned char bytes[FIELD_SCRAMBLE_MAX_TEXT / 4 * 3];
    int count = unpack(work, len, bytes);
    int result = -1;
    if (count < 0) {
        TE_Trace(TRACE_ERRORS, "tsldecrypt: control character in a scrambled field\n");
    } else if (static_cast<size_t>(count) >= out_size) {
        TE_Trace(TRACE_ERRORS, "tsldecrypt: field of %d bytes does not fit %zu bytes\n", count, out_size);
    } else {
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<char>(bytes[i] ^ kFieldKey[i % 8]);
        out[count] = '\0';
        result = static_cast<int>(std::strlen(out));
    }
    wipe(work, sizeof work);
    wipe(bytes, sizeof bytes);
    return result;
}
