// TCSConvert: key and character notation text to TCS codes.
#include "src/lib/tcs/tcs_unicode.h"

#include "support/byte_strings.h"
#include "support/key_names.h"

#include <cstddef>
#include <cstring>

namespace {

// Tokens longer than this are cut: the rest up to the '>' is skipped.
constexpr size_t kTokenLimit = 256;

// Code of one angle-bracket token (without its brackets), already upper-cased.
unsigned short tokenCode(const char *token, bool traceNumbers)
{
    if (ISdigit(static_cast<unsigned char>(token[0]))) {
        // Only the low 16 bits are kept, so a number of any length is taken
        // digit by digit modulo 65536 instead of overflowing.
        unsigned value = 0;
        for (const char *p = token; ISdigit(static_cast<unsigned char>(*p)); ++p)
            value = (value * 10 + static_cast<unsigned>(*p - '0')) & 0xFFFF;
        if (traceNumbers)
            _tavatoi(token, "TCSConvert", 167);  // reports a number out of range
        return static_cast<unsigned short>(value);
    }
    if (token[0] == '^')
        return static_cast<unsigned short>(static_cast<unsigned char>(token[1]) & 0x1F);
    if (!std::strcmp(token, "ESC"))
        return 27;
    return static_cast<unsigned short>(keyid(token));
}

// Length of a well-formed UTF-8 sequence of a character of the Basic
// Multilingual Plane at p, with its code point; 0 when the available bytes
// hold none. Only the available bytes are read: a caller's text need not end
// with a NUL after its length.
int decodeBmpCharacter(const unsigned char *p, ptrdiff_t available, unsigned *codePoint)
{
    if (available < 2)
        return 0;
    if (p[0] >= 0xC2 && p[0] <= 0xDF && (p[1] & 0xC0) == 0x80) {
        *codePoint = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        return 2;
    }
    if (available < 3)
        return 0;
    if (p[0] >= 0xE0 && p[0] <= 0xEF && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        unsigned c = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))
            return 0;  // over-long form or a lone surrogate
        *codePoint = c;
        return 3;
    }
    return 0;
}

// Walks the notation; emit(code) returns false to stop early.
template <typename Emit> void convert(const char *text, size_t length, bool traceNumbers, Emit emit)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + length;
    while (p < end && *p) {
        unsigned char c = *p;
        if (c == '<') {
            char token[kTokenLimit + 1];
            size_t used = 0;
            ++p;
            for (; p < end && *p && *p != '>'; ++p)
                if (used < kTokenLimit)
                    token[used++] = static_cast<char>(TOupper(*p));
            token[used] = 0;
            if (p < end && *p == '>')
                ++p;
            if (!emit(tokenCode(token, traceNumbers)))
                return;
            continue;
        }
        if (c >= 0x20 && c <= 0x7E) {
            ++p;
            if (!emit(static_cast<unsigned short>(c + 512)))
                return;
            continue;
        }
        // Text in UTF-8: a character that has a TCS code is that code; any
        // other byte stands for itself.
        unsigned codePoint = 0;
        int size = (c >= 0x80 && TCS_unicode2tcs) ? decodeBmpCharacter(p, end - p, &codePoint) : 0;
        if (size && TCS_unicode2tcs[codePoint]) {
            p += size;
            if (!emit(TCS_unicode2tcs[codePoint]))
                return;
            continue;
        }
        ++p;
        if (!emit(static_cast<unsigned short>(c)))
            return;
    }
}

}  // namespace

int TCSConvert(unsigned short *codes, size_t capacity, const char *text, int direction)
{
    if (!codes || capacity == 0)
        return 0;
    size_t count = 0;
    if (direction == 2 && text)
        convert(text, std::strlen(text), true, [&](unsigned short code) {
            if (count + 1 >= capacity)
                return false;
            codes[count++] = code;
            return true;
        });
    codes[count] = 0;
    return static_cast<int>(count);
}

TCSString TCSConvert(const char *text, size_t length)
{
    TCSString codes;
    if (!text)
        return codes;
    if (length == 0)
        length = std::strlen(text);
    convert(text, length, false, [&](unsigned short code) {
        codes.push_back(code);
        return true;
    });
    return codes;
}

TCSString TCSConvert(const std::string &text)
{
    return TCSConvert(text.c_str(), text.size());
}
