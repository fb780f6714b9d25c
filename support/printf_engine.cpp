/*
 * The format is read in one pass: dofmtex copies plain characters, parses each directive's flags,
 * width and precision, fetches the argument and passes its text to field, which cuts and pads it
 * into an Output. Numbers are first turned into text by convradix in a local array. A full buffer
 * cuts the result short without an error. csprintf reaches the engine through cvsprintf, while
 * zzdprintf bypasses it and hands its arguments to the trace layer.
 */
#include "support/printf_engine.h"

#include "support/key_names.h"
#include "support/trace.h"

#include <climits>
#include <cstring>

namespace {

// Output into the caller's buffer: characters beyond size - 1 are dropped
// while the rest of the format is still read, so every argument is consumed.
struct Output {
    char *buffer;
    size_t size;
    size_t stored;

    // One byte stays reserved for the terminator: with size 4, stored stops at 3. Size 0 is tested
    // first because size - 1 would wrap to a huge number.
    bool full() const { return size == 0 || stored >= size - 1; }
    void put(char c)
    {
        if (!full())
            buffer[stored++] = c;
    }
    void repeat(char c, long count)
    {
        for (; count > 0 && !full(); --count)
            buffer[stored++] = c;
    }
    void text(const char *s, size_t length)
    {
        for (size_t i = 0; i < length && !full(); ++i)
            buffer[stored++] = s[i];
    }
};

// Widths and precisions beyond this cannot matter to any buffer we format
// into; the bound keeps the digit reader from overflowing.
constexpr int FIELD_LIMIT = 1 << 20;

int clampField(long value)
{
    if (value < 0)
        return 0;  // a negative '*' argument counts as none
    return value > FIELD_LIMIT ? FIELD_LIMIT : static_cast<int>(value);
}

int readDigits(const char *&p)
{
    long value = 0;
    while (*p >= '0' && *p <= '9') {
        // Digits past the limit are still consumed, so none of them is printed as text: 99999999
        // stops growing at 9999999, and clampField then gives 1048576.
        if (value < FIELD_LIMIT)
            value = value * 10 + (*p - '0');
        ++p;
    }
    return clampField(value);
}

void field(Output &out, const char *text, bool leftJustify, bool zeroPad, int width, int precision)
{
    // The length is measured before the cut, so text must be zero-terminated even when a precision
    // is given.
    size_t length = std::strlen(text);
    if (precision > 0 && static_cast<size_t>(precision) < length)
        length = static_cast<size_t>(precision);
    // Padding is worked out from the cut length: 12345 with width 8 and precision 2 gets 6 pad
    // characters and then 12.
    long pad =
        width > 0 && length < static_cast<size_t>(width) ? static_cast<long>(width) - static_cast<long>(length) : 0;
    if (!leftJustify)
        out.repeat(zeroPad ? '0' : ' ', pad);
    out.text(text, length);
    if (leftJustify)
        out.repeat(' ', pad);
}

}  // namespace

int convradix(uint64_t value, char *out, int radix, int isSigned)
{
    if (radix < 2 || radix > 16)
        radix = 10;
    char scratch[CONVRADIX_MAX];
    int count = 0;
    int length = 0;
    if (isSigned && static_cast<int64_t>(value) < 0) {
        out[length++] = '-';
        value = 0 - value;  // magnitude, well defined for INT64_MIN too
    }
    // Digits come out lowest first, so they gather in scratch and are copied back in reverse: ten
    // in radix 2 gives 0101, then 1010. Testing after the first step makes zero come out as one
    // digit.
    do {
        int digit = static_cast<int>(value % static_cast<unsigned>(radix));
        scratch[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= static_cast<unsigned>(radix);
    } while (value != 0);
    while (count > 0)
        out[length++] = scratch[--count];
    out[length] = '\0';
    return length;
}

namespace {

// The engine behind both entry points; returns the characters stored.
int dofmtex(char *buf, size_t size, const char *format, va_list args)
{
    Output out{buf, size, 0};
    const char *p = format ? format : "";
    char number[CONVRADIX_MAX];

    while (*p) {
        char c = *p++;
        // Only the format's own carriage returns are dropped; one inside a string argument is
        // still copied.
        if (c == '\r')
            continue;
        if (c != '%') {
            out.put(c);
            continue;
        }
        bool leftJustify = false;
        bool zeroPad = false;
        int width = 0;
        int precision = 0;
        if (*p == '-') {
            leftJustify = true;
            ++p;
        }
        if (*p == '0') {
            zeroPad = true;
            ++p;
        }
        if (*p == '*') {
            width = clampField(va_arg(args, int));
            ++p;
        } else {
            width = readDigits(p);
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                precision = clampField(va_arg(args, int));
                ++p;
            } else {
                precision = readDigits(p);
            }
        }
        // A format that ends inside a directive prints nothing more and takes
        // no further argument.
        char directive = *p;
        if (!directive)
            break;
        ++p;
        switch (directive) {
        case 'd':
            // Widening through int64_t carries the sign into the upper half, where convradix looks
            // for it. The unsigned directives below widen with zeros, so 4294967295 stays
            // positive.
            convradix(static_cast<uint64_t>(static_cast<int64_t>(va_arg(args, int))), number, 10, 1);
            field(out, number, leftJustify, zeroPad, width, precision);
            break;
        case 'u':
        case 'x':
        case 'o':
            convradix(va_arg(args, unsigned int), number, directive == 'u' ? 10 : directive == 'x' ? 16 : 8, 0);
            field(out, number, leftJustify, zeroPad, width, precision);
            break;
        case 'l': {
            char size64 = *p;
            if (!size64)
                goto end;
            ++p;
            uint64_t value = va_arg(args, unsigned long long);
            if (size64 == 'o' || size64 == 'u' || size64 == 'x')
                convradix(value, number, size64 == 'o' ? 8 : size64 == 'u' ? 10 : 16, 0);
            else
                convradix(value, number, 10, 1);
            field(out, number, leftJustify, zeroPad, width, precision);
            break;
        }
        case 'F':
            if (!*p)
                goto end;
            ++p;
            [[fallthrough]];
        case 's': {
            const char *text = va_arg(args, const char *);
            field(out, text ? text : "(null)", leftJustify, zeroPad, width, precision);
            break;
        }
        // A zero character is stored like any other, so the returned count can be larger than
        // strlen of the result.
        case 'c': out.put(static_cast<char>(va_arg(args, int))); break;
        case 'k': {
            char letter = *p;
            if (!letter)
                goto end;
            ++p;
            int mode = letter == 'c' ? 4 : letter == 'd' ? 2 : letter == 'm' ? 3 : 5;
            if (letter == 'v')
                mode = va_arg(args, int);
            int code = va_arg(args, int);
            field(out, chname(code, mode), leftJustify, zeroPad, width, precision);
            break;
        }
        default: break;  // unknown directives, '%' among them, print nothing
        }
    }
end:
    // The Output methods keep stored at most size - 1, so this index is in range. The count
    // returned is what was stored, not the length an unlimited buffer would need.
    if (size > 0)
        buf[out.stored] = '\0';
    return static_cast<int>(out.stored);
}

}  // namespace

int cvsprintf(char *buf, size_t size, const char *format, va_list args)
{
    // The call uses up args: a caller that needs the list again must va_copy it first.
    return dofmtex(buf, size, format, args);
}

int csprintf(char *buf, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int stored = cvsprintf(buf, size, format, args);
    va_end(args);
    return stored;
}

void zzdprintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    TE_Trace_VA(TRACE_ZZDPRINTF, format, args);
    va_end(args);
}
