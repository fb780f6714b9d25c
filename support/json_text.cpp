/*
 * Reads JSON text into js_value records and writes such records back as compact text. Reading is
 * recursive descent over a zero-terminated string: parse_json resets the shared error and line
 * state, parseValue picks a token, array or object by the first byte, and each step moves the
 * pointer p past what it consumed. A failing step records its message with raise and returns none,
 * and the containers around it release what they have built. Text arrives whole, in pieces through
 * json_start, json_add and json_end (in that order), or from a file; all three ways end in
 * parse_json. Writing walks the values with a Writer that appends to one growing buffer.
 */
#include "support/json_text.h"

#include "support/strbuf.h"
#include "support/user_file.h"
#include "support/utf8.h"

#include <cerrno>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <locale.h>
#include <new>
#include <string>
#include <sys/stat.h>

namespace {

// Process-wide parser state (main thread only).
char errorText[1024];
// Position for error messages. parse_json sets both variables at the start of a text and
// skipBlanks moves them on at each newline it passes.
int lineNumber = 1;
const char *lineStart = nullptr;
// Text gathered by json_add. It is set between json_start and json_end and none otherwise, which
// is how the other two calls notice a missing json_start.
strbuf *pendingInput = nullptr;

// Bit flags, so that one table byte can put a character in several classes and one mask can test
// for them.
enum CharClass : unsigned char {
    kBlank = 1,
    kTokenStart = 2,
    kTokenContinue = 4,
    kHexDigit = 8,
    kDigit = 16,
};

// Class bits for each byte value, computed at compile time. Brackets, braces, comma, colon, blanks
// and the zero terminator get no token bit, so an unquoted token ends at them without a separate
// end check.
struct CharTable {
    unsigned char classes[256];
    constexpr CharTable() : classes()
    {
        for (unsigned char c : {' ', '\n', '\r', '\t'})
            classes[c] = kBlank;
        for (int c = '0'; c <= '9'; ++c)
            classes[c] = kTokenStart | kTokenContinue | kHexDigit | kDigit;
        for (int c = 'a'; c <= 'z'; ++c)
            classes[c] = kTokenStart | kTokenContinue | (c <= 'f' ? kHexDigit : 0);
        for (int c = 'A'; c <= 'Z'; ++c)
            classes[c] = kTokenStart | kTokenContinue | (c <= 'F' ? kHexDigit : 0);
        for (unsigned char c : {'+', '-', '.'})
            classes[c] = kTokenStart | kTokenContinue;
        // A quote may begin a token but not continue one; parseToken handles the closing quote
        // itself while it is inside a string.
        classes[static_cast<unsigned char>('"')] = kTokenStart;
        // Bytes of multi-byte UTF-8 characters count as token characters, which lets parseToken
        // see its non-ASCII literals as whole tokens.
        for (int c = 0x80; c <= 0xFF; ++c)
            classes[c] = kTokenStart | kTokenContinue;
    }
};
constexpr CharTable charTable;

inline bool hasClass(char c, unsigned char mask)
{
    // Where char is signed, bytes from 0x80 up are negative; without the cast they would index
    // before the table.
    return charTable.classes[static_cast<unsigned char>(c)] & mask;
}

// Keeps only the first error of a parse; later ones come from unwinding.
void raise(const char *format, ...) __attribute__((format(printf, 1, 2)));
void raise(const char *format, ...)
{
    if (errorText[0])
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(errorText, sizeof errorText, format, args);
    va_end(args);
}

// Columns start at 1 and count bytes, not characters, from lineStart. The result is capped at
// INT_MAX because the messages print it with %d.
int columnOf(const char *position)
{
    ptrdiff_t column = position - lineStart + 1;
    return column > INT_MAX ? INT_MAX : static_cast<int>(column);
}

// Returns the first byte that is not a blank, which may be the terminator. Line counting happens
// here, so blanks between tokens must be skipped through this function for error positions to stay
// right.
const char *skipBlanks(const char *p)
{
    for (;; ++p) {
        char c = *p;
        if (c == '\n') {
            ++lineNumber;
            lineStart = p + 1;
        } else if (c != ' ' && c != '\r' && c != '\t') {
            return p;
        }
    }
}

void raiseOutOfMemory()
{
    raise("Error: %s", std::strerror(ENOMEM));
}

void raiseUnexpectedEnd(const char *p)
{
    raise("Syntax error [%d:%d]: Unexpected EOF.", lineNumber, columnOf(p));
}

bool readHex4(const char *p, const char *end, uint32_t *unit)
{
    if (end - p < 4)
        return false;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        char c = p[i];
        if (!hasClass(c, kHexDigit))
            return false;
        // Digits sort before letters in ASCII, and setting bit 0x20 turns A-F into a-f, so one
        // formula serves both cases.
        value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    *unit = value;
    return true;
}

// Decodes the escapes of [from, end) into out, which has room for end - from
// + 5 bytes (no escape decodes to more bytes than it takes). Returns the
// decoded length, or -1 after raising the error.
long decodeEscapes(const char *from, const char *end, char *out)
{
    char *o = out;
    const char *p = from;
    while (p < end) {
        // Text between escapes is copied in one block up to the next backslash or the end.
        const char *backslash = static_cast<const char *>(std::memchr(p, '\\', end - p));
        if (!backslash)
            backslash = end;
        std::memcpy(o, p, backslash - p);
        o += backslash - p;
        p = backslash;
        if (p >= end)
            break;
        if (p + 1 >= end) {  // a lone trailing backslash stays as it is
            *o++ = '\\';
            break;
        }
        char kind = p[1];
        switch (kind) {
        case 'b':
            *o++ = '\b';
            p += 2;
            continue;
        case 'f':
            *o++ = '\f';
            p += 2;
            continue;
        case 'n':
            *o++ = '\n';
            p += 2;
            continue;
        case 'r':
            *o++ = '\r';
            p += 2;
            continue;
        case 't':
            *o++ = '\t';
            p += 2;
            continue;
        case 'u': break;
        // Quote, backslash and slash stand for themselves after a backslash, and so does any other
        // character without a case above: \q gives q.
        default:
            *o++ = kind;
            p += 2;
            continue;
        }
        uint32_t unit;
        if (!readHex4(p + 2, end, &unit)) {
            raise("Syntax error [%d:%d]: Malformed UTF-16 character escape sequence.", lineNumber, columnOf(p));
            return -1;
        }
        // The decoded text is zero-terminated, so a zero character in the middle would cut it
        // short for its readers.
        if (unit == 0) {
            raise("Decode Error [%d:%d]: Illegal character specified in UTF-16 character escape "
                  "sequence.",
                  lineNumber, columnOf(p));
            return -1;
        }
        uint32_t codePoint = unit;
        int used = 6;
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            // Only a high half directly followed by a low half makes a pair;
            // any other half stands for a character lost on the way.
            uint32_t low;
            codePoint = 0xFFFD;
            // The 12 bytes are two escapes of 6. When the second is not a low half, used stays 6,
            // so only the first escape is replaced by U+FFFD and the next one is decoded on its
            // own.
            if (unit <= 0xDBFF && end - p >= 12 && p[6] == '\\' && p[7] == 'u' && readHex4(p + 8, end, &low) &&
                low >= 0xDC00 && low <= 0xDFFF) {
                codePoint = (((unit - 0xD800) << 10) | (low - 0xDC00)) + 0x10000;
                used = 12;
            }
        }
        o += tavUnicodeToUTF8_Buffer(static_cast<int>(codePoint), o);
        p += used;
    }
    *o = '\0';
    return o - out;
}

// A literal token converted as a double; out of range gives an infinity or 0.
double convertNumber(const char *from, const char *to)
{
    double number = 0;
    auto result = std::from_chars(from, to, number);
    // from_chars leaves number untouched when out of range and so does not tell too large from too
    // small. strtod_l does, and the C locale keeps the point as decimal separator whatever the
    // user's locale is.
    if (result.ec == std::errc::result_out_of_range) {
        static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        std::string copy(from, to);
        number = cLocale ? strtod_l(copy.c_str(), nullptr, cLocale) : 0.0;
    }
    return number;
}

// Narrows to float. 3.4028235e38 lies slightly above FLT_MAX and becomes FLT_MAX, while 1e39
// becomes an infinity. Values that are already infinite or not a number go straight to the cast,
// which is defined for them.
float toSingle(double number)
{
    // Converting a double beyond the float range is undefined, so the
    // rounding is done here: a value less than half a unit in the last place
    // above FLT_MAX (2^128 - 2^103) rounds to FLT_MAX, as the nearest float
    // is; this is how tools print the largest float (3.4028235e38). Anything
    // larger becomes an infinity, which the writer turns into null.
    constexpr double kFloatOverflow = 340282356779733661637539395458142568448.0;
    if (std::isfinite(number) && std::fabs(number) > FLT_MAX) {
        if (std::fabs(number) < kFloatOverflow)
            return number > 0 ? FLT_MAX : -FLT_MAX;
        return number > 0 ? HUGE_VALF : -HUGE_VALF;
    }
    return static_cast<float>(number);
}

// Integer form; false when the token is not one or does not fit 32 bits.
bool matchInteger(const char *s, const char *end, int32_t *value)
{
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-'))
        negative = *s++ == '-';
    if (s == end)
        return false;
    int64_t number = 0;
    for (; s < end; ++s) {
        if (!hasClass(*s, kDigit))
            return false;
        number = number * 10 + (*s - '0');
        // Checked after each digit, so number never grows far enough to overflow 64 bits. The
        // limit is one above INT32_MAX because the sign is applied later: -2147483648 fits, while
        // 2147483648 is turned down below and is then read as a float.
        if (number > int64_t(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        number = -number;
    if (number > INT32_MAX)
        return false;
    *value = static_cast<int32_t>(number);
    return true;
}

// Accepts an optional sign, digits with an optional fraction or a point followed by digits, an
// optional exponent and an optional f suffix: 5., .5, 1e3 and 2.5f match, a lone point does not.
// Plain integers match too, so matchInteger has to be tried first.
bool matchFloat(const char *s, const char *end, float *value)
{
    const char *p = s;
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    // from_chars takes a leading minus but no plus, so a plus is left out of the converted range.
    const char *numberStart = *s == '+' ? s + 1 : s;
    int digits = 0;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && hasClass(*p, kDigit))
            ++p, ++digits;
        if (!digits)
            return false;
    } else {
        while (p < end && hasClass(*p, kDigit))
            ++p, ++digits;
        if (!digits)
            return false;
        if (p < end && *p == '.') {
            ++p;
            while (p < end && hasClass(*p, kDigit))
                ++p;
        }
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        int exponentDigits = 0;
        while (p < end && hasClass(*p, kDigit))
            ++p, ++exponentDigits;
        if (!exponentDigits)
            return false;
    }
    // The suffix is accepted after this point but is not part of the number that gets converted.
    const char *numberEnd = p;
    if (p < end && (*p == 'f' || *p == 'F'))
        ++p;
    if (p != end)
        return false;
    *value = toSingle(convertNumber(numberStart, numberEnd));
    return true;
}

bool tokenIs(const char *s, size_t length, const char *literal)
{
    return length == std::strlen(literal) && !std::memcmp(s, literal, length);
}

// Reused between strings; it grows to the longest escaped string seen and is
// trimmed back when that was unusually long.
char *scratchText(size_t size)
{
    static std::string scratch;
    // The buffer is dropped when it holds more than 1 MiB and the request is under 64 KiB, so one
    // huge string does not pin its memory for good. The returned pointer is valid until the next
    // call.
    if (scratch.capacity() > (1u << 20) && size < (1u << 16))
        std::string().swap(scratch);
    try {
        if (scratch.size() < size)
            scratch.resize(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return &scratch[0];
}

// Passes a new value through and records the out-of-memory error when creation failed, so callers
// can return the result directly.
js_value_s *checked(js_value_s *value)
{
    if (!value)
        raiseOutOfMemory();
    return value;
}

// Finds the end of the token first, then tries its meanings in turn: integer, float, named
// literals, string. p is moved past the token before any conversion, also when the token turns out
// to be illegal.
js_value_s *parseToken(const char *&p)
{
    const char *start = p;
    const char *q = p + 1;
    const char *closingQuote = nullptr;
    bool inQuotes = *start == '"';
    for (;;) {
        unsigned char c = static_cast<unsigned char>(*q);
        if (inQuotes) {
            // A raw control character, the terminator included, ends the token inside its quotes.
            // closingQuote is then still none and the token is reported as an illegal literal.
            if (c < 0x20)
                break;
            if (c == '\\') {
                if (!q[1]) {  // the terminator is never part of a token
                    ++q;
                    break;
                }
                q += 2;
                continue;
            }
            if (c == '"') {
                inQuotes = false;
                closingQuote = q;
            }
            // Scanning goes on after the closing quote, so "ab"cd is one token. Its closing quote
            // is not the last byte, and the check further down rejects it.
            ++q;
        } else {
            if (!hasClass(static_cast<char>(c), kTokenContinue))
                break;
            ++q;
        }
    }
    p = q;
    size_t length = static_cast<size_t>(q - start);

    int32_t integer;
    if (matchInteger(start, q, &integer))
        return checked(js_value_new_int(integer));
    float real;
    if (matchFloat(start, q, &real))
        return checked(js_value_new_float(real));
    if (tokenIs(start, length, "\xCF\x80"))
        return checked(js_value_new_float(3.14159f));
    if (tokenIs(start, length, "e"))
        return checked(js_value_new_float(2.71828f));
    if (tokenIs(start, length, "\xF0\x9F\x8D\xBA"))
        return checked(js_value_new_string("Stay thirsty my friend \xF0\x9F\x8D\xBB"));
    if (tokenIs(start, length, "true"))
        return checked(js_value_new_bool(1));
    if (tokenIs(start, length, "false"))
        return checked(js_value_new_bool(0));
    if (tokenIs(start, length, "null"))
        return js_value_null();
    // The closing quote must be the token's last byte. It comes after the opening one, so length
    // is at least 2 and the subtraction below cannot wrap; "" gives a content length of 0.
    if (*start == '"' && closingQuote == q - 1) {
        const char *content = start + 1;
        size_t contentLength = length - 2;
        if (!std::memchr(content, '\\', contentLength))
            return checked(js_value_new_string_bytes(content, contentLength));
        // Escapes are decoded into a scratch buffer, then copied once.
        char *decoded = scratchText(contentLength + 5);
        if (!decoded) {
            raiseOutOfMemory();
            return nullptr;
        }
        long decodedLength = decodeEscapes(content, content + contentLength, decoded);
        if (decodedLength < 0)
            return nullptr;
        return checked(js_value_new_string_bytes(decoded, static_cast<size_t>(decodedLength)));
    }
    // Long tokens are cut by the bounded error text.
    int shown = length > sizeof errorText ? int(sizeof errorText) : static_cast<int>(length);
    raise("Syntax error [%d:%d]: Illegal literal [%.*s].", lineNumber, columnOf(start), shown, start);
    return nullptr;
}

// Declared ahead because arrays and objects call it for their members, which may be containers
// again.
js_value_s *parseValue(const char *&p, int depth);

// p stands on the opening bracket and is left after the closing one. The array owns the elements
// appended so far, so releasing it is the whole cleanup on failure.
js_value_s *parseArray(const char *&p, int depth)
{
    js_value_s *array = checked(js_value_new_array(10));
    if (!array)
        return nullptr;
    p = skipBlanks(p + 1);
    // An empty array is recognised only here. After a comma the loop expects a value, so the
    // bracket in [1,] reaches parseValue and is an illegal token.
    if (*p == ']') {
        ++p;
        return array;
    }
    for (;;) {
        js_value_s *element = parseValue(p, depth);
        if (!element)
            goto fail;
        // A failed append does not take the element's reference, so it has to be released here
        // before the array is.
        if (!js_value_append_array(array, element)) {
            js_value_release(element);
            raiseOutOfMemory();
            goto fail;
        }
        p = skipBlanks(p);
        if (*p != ',')
            break;
        p = skipBlanks(p + 1);
    }
    if (*p == ']') {
        ++p;
        return array;
    }
    if (!*p)
        raiseUnexpectedEnd(p);
    else
        raise("Syntax error [%d:%d]: Unexpected token \"%c\", expected \"%c\" or \"%c\".", lineNumber, columnOf(p), *p,
              ',', ']');
fail:
    js_value_release(array);
    return nullptr;
}

// Checked before js_value_put, which also refuses such names, so that the user gets a syntax error
// and a false result from js_value_put can be reported as lack of memory.
bool nameHoldsBytesBeyondTrie(const char *name, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(name[i]) >= 0xFE)
            return true;
    return false;
}

js_value_s *parseObject(const char *&p, int depth)
{
    js_value_s *object = checked(js_value_new_object());
    if (!object)
        return nullptr;
    char shortName[128];
    p = skipBlanks(p + 1);
    if (*p == '}') {
        ++p;
        return object;
    }
    for (;;) {
        if (*p != '"') {
            if (*p == '}')
                raise("Syntax error [%d:%d]: Expected data structure member, possible trailing "
                      "comma.",
                      lineNumber, columnOf(p));
            else if (!*p)
                raiseUnexpectedEnd(p);
            else
                raise("Syntax error [%d:%d]: Object member names must be strings.", lineNumber, columnOf(p));
            goto fail;
        }
        const char *nameStart = p;
        const char *q = p + 1;
        // A backslash takes the next byte with it, so an escaped quote does not end the name. A
        // backslash right before the terminator stops the scan, as skipping two bytes would run
        // past the text.
        while (*q && *q != '"') {
            if (*q == '\\' && q[1])
                q += 2;
            else if (*q == '\\')
                break;
            else
                ++q;
        }
        if (*q != '"') {
            raise("Syntax error [%d:%d]: Object member names must be strings.", lineNumber, columnOf(nameStart));
            goto fail;
        }
        size_t rawLength = static_cast<size_t>(q - nameStart - 1);
        // The 5 extra bytes are the room decodeEscapes asks for. Names of up to 123 raw bytes fit
        // the 128-byte stack buffer; longer ones are allocated and freed after the member is
        // stored.
        char *name = rawLength + 5 <= sizeof shortName ? shortName : static_cast<char *>(std::malloc(rawLength + 5));
        if (!name) {
            raiseOutOfMemory();
            goto fail;
        }
        long nameLength = decodeEscapes(nameStart + 1, q, name);
        js_value_s *value = nullptr;
        if (nameLength >= 0 && nameHoldsBytesBeyondTrie(name, static_cast<size_t>(nameLength))) {
            raise("Syntax error [%d:%d]: Object member names must not hold the bytes 0xFE or "
                  "0xFF.",
                  lineNumber, columnOf(nameStart));
            nameLength = -1;
        }
        if (nameLength >= 0) {
            p = skipBlanks(q + 1);
            if (*p == ':') {
                p = skipBlanks(p + 1);
                value = parseValue(p, depth);
                // js_value_put takes over the reference even when it fails, so value is only
                // forgotten here; releasing it would drop a reference no longer held. This differs
                // from js_value_append_array.
                if (value && !js_value_put(object, name, value)) {
                    raiseOutOfMemory();
                    value = nullptr;
                }
            } else if (!*p) {
                raiseUnexpectedEnd(p);
            } else {
                raise("Syntax error [%d:%d]: Unexpected token \"%c\", expected \"%c\".", lineNumber, columnOf(p), *p,
                      ':');
            }
        }
        if (name != shortName)
            std::free(name);
        // Every failure after the name buffer was obtained ends up here with value none, so the
        // buffer is freed first on all these paths. A JSON null does not count as failure, since
        // it is the shared null record.
        if (!value)
            goto fail;
        p = skipBlanks(p);
        if (*p != ',')
            break;
        p = skipBlanks(p + 1);
    }
    if (*p == '}') {
        ++p;
        return object;
    }
    if (!*p)
        raiseUnexpectedEnd(p);
    else
        raise("Syntax error [%d:%d]: Unexpected token \"%c\", expected \"%c\" or \"%c\".", lineNumber, columnOf(p), *p,
              ',', '}');
fail:
    js_value_release(object);
    return nullptr;
}

// depth is the number of containers around the value.
js_value_s *parseValue(const char *&p, int depth)
{
    char c = *p;
    if (hasClass(c, kTokenStart))
        return parseToken(p);
    if (c == '[' || c == '{') {
        // Bounds the recursion, and with it the stack used by hostile or broken input. The
        // outermost value has depth 0, so exactly kJsonMaxDepth nested containers are accepted.
        if (depth >= kJsonMaxDepth) {
            raise("Syntax error [%d:%d]: Nesting deeper than %d levels.", lineNumber, columnOf(p), kJsonMaxDepth);
            return nullptr;
        }
        return c == '[' ? parseArray(p, depth + 1) : parseObject(p, depth + 1);
    }
    if (!c)
        raiseUnexpectedEnd(p);
    else
        raise("Syntax error [%d:%d]: Illegal token \"%c\".", lineNumber, columnOf(p), c);
    return nullptr;
}

// Writer.

// Escape of each byte, or none when it is copied as it is.
struct EscapeTable {
    char escapes[256][8];
    constexpr EscapeTable() : escapes()
    {
        const char hex[] = "0123456789abcdef";
        for (int c = 1; c < 0x20; ++c) {
            const char text[7] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15], 0};
            for (int i = 0; i < 7; ++i)
                escapes[c][i] = text[i];
        }
        const char simple[][2] = {{'\b', 'b'}, {'\t', 't'}, {'\n', 'n'}, {'\f', 'f'},
                                  {'\r', 'r'}, {'"', '"'},  {'\\', '\\'}};
        for (const auto &pair : simple) {
            int c = static_cast<unsigned char>(pair[0]);
            for (int i = 0; i < 8; ++i)
                escapes[c][i] = 0;
            escapes[c][0] = '\\';
            escapes[c][1] = pair[1];
        }
    }
};
constexpr EscapeTable escapeTable;

// State of one to_json call. Once an append fails, failed stays set and later appends do nothing,
// so the writing code need not check each step; to_json looks at the flag at the end.
struct Writer {
    strbuf *out;
    bool failed;
    int depth;                              // containers being written
    const js_value_s *open[kJsonMaxDepth];  // those containers, outermost first

    void append(const char *text, size_t length)
    {
        if (!failed && !strbuf_append_len(out, text, length))
            failed = true;
    }
    void append(const char *text) { append(text, std::strlen(text)); }

    void quoted(const char *text)
    {
        append("\"", 1);
        // run marks the first byte not yet written. Bytes without an escape are only passed over
        // and go out as one block at the next escape or at the end.
        const char *run = text;
        const char *p = text;
        for (; *p; ++p) {
            const char *escape = escapeTable.escapes[static_cast<unsigned char>(*p)];
            if (!*escape)
                continue;
            append(run, static_cast<size_t>(p - run));
            append(escape);
            run = p + 1;
        }
        append(run, static_cast<size_t>(p - run));
        append("\"", 1);
    }

    void value(const js_value_s *v);
};

// The callback is not told which member is the last, so it puts a comma after each one, and
// Writer::value takes the final comma off.
void writeMember(const char *name, js_value_s *value, void *context)
{
    auto *writer = static_cast<Writer *>(context);
    writer->quoted(name);
    writer->append(":", 1);
    writer->value(value);
    writer->append(",", 1);
}

void Writer::value(const js_value_s *v)
{
    char number[64];
    switch (v->kind) {
    case JS_VALUE_BOOL: append(v->value.integer ? "true" : "false"); return;
    case JS_VALUE_INT: {
        auto result = std::to_chars(number, number + sizeof number, v->value.integer);
        // to_chars writes no terminator, so the length comes from the end pointer it returns.
        append(number, static_cast<size_t>(result.ptr - number));
        return;
    }
    case JS_VALUE_FLOAT: {
        // The parser has no form for infinities or not-a-number.
        if (!std::isfinite(v->value.real)) {
            append("null");
            return;
        }
        // "-0" would read back as the integer 0: a negative zero keeps its
        // sign, and its kind, as "-0.0".
        if (v->value.real == 0.0f && std::signbit(v->value.real)) {
            append("-0.0");
            return;
        }
        // Six significant digits, shorter of fixed and exponent form, with a
        // point whatever the user's locale.
        auto result = std::to_chars(number, number + sizeof number, static_cast<double>(v->value.real),
                                    std::chars_format::general, 6);
        // The float 0.1 comes out as 0.1 although its exact value differs slightly, and 1234567 as
        // 1.23457e+06.
        append(number, static_cast<size_t>(result.ptr - number));
        return;
    }
    case JS_VALUE_STRING: quoted(v->value.text); return;
    case JS_VALUE_ARRAY:
    case JS_VALUE_OBJECT: break;
    default: append("null"); return;
    }
    // A container that holds itself, or one nested beyond what the parser
    // reads back, is written as null instead of recursing without end.
    bool cycle = false;
    // Only containers still being written are compared, so one that appears twice side by side is
    // written both times; only one inside itself becomes null.
    for (int i = 0; i < depth; ++i)
        cycle |= open[i] == v;
    if (cycle || depth >= kJsonMaxDepth) {
        append("null");
        return;
    }
    // Entered on the way in and dropped by the decrement at the end. The depth check above keeps
    // the index within the array.
    open[depth++] = v;
    if (v->kind == JS_VALUE_ARRAY) {
        append("[", 1);
        for (int i = 0; i < v->length; ++i) {
            if (i)
                append(",", 1);
            value(v->value.elements[i]);
        }
        append("]", 1);
    } else {
        append("{", 1);
        js_value_iterate_members(v, writeMember, this);
        if (!failed)
            strbuf_chomp(out, ',');
        append("}", 1);
    }
    --depth;
}

}  // namespace

// Returns a reference owned by the caller, or none with the message in errorText. A document that
// is just null gives the shared null record, not none. No text is treated as empty text and
// reports an unexpected end at 1:1.
js_value_s *parse_json(const char *text)
{
    errorText[0] = '\0';
    if (!text)
        text = "";
    lineNumber = 1;
    lineStart = text;
    const char *p = skipBlanks(text);
    js_value_s *value = parseValue(p, 0);
    if (!value)
        return nullptr;
    p = skipBlanks(p);
    // Exactly one value is allowed, so anything but blanks after it discards the value: "1 2"
    // fails at the 2.
    if (*p) {
        raise("Syntax error [%d:%d]: Illegal trailing characters at token \"%c\".", lineNumber, columnOf(p), *p);
        js_value_release(value);
        return nullptr;
    }
    return value;
}

// The buffer is shared and overwritten by later parses; a caller that needs the message longer
// must copy it. It is empty after a successful parse.
const char *get_json_error()
{
    return errorText;
}

// Starting again without json_end throws away the text gathered so far.
bool json_start()
{
    strbuf_free(pendingInput);
    pendingInput = strbuf_new(1024);
    if (!pendingInput) {
        raiseOutOfMemory();
        return false;
    }
    return true;
}

bool json_add(const char *text)
{
    if (!pendingInput) {
        raise("Error: Illegal call to function [%s] without calling [json_begin] first.", "json_add");
        return false;
    }
    // No text returns false without recording an error, and what was gathered before stays
    // pending.
    if (!text)
        return false;
    if (!strbuf_append(pendingInput, text)) {
        raiseOutOfMemory();
        return false;
    }
    return true;
}

js_value_s *json_end()
{
    if (!pendingInput) {
        raise("Error: Illegal call to function [%s] without calling [json_begin] first.", "json_end");
        return nullptr;
    }
    strbuf *input = pendingInput;
    // Detached before parsing, so whether or not the parse succeeds, the next document needs a new
    // json_start.
    pendingInput = nullptr;
    js_value_s *value = parse_json(strbuf_get_chars(input));
    strbuf_free(input);
    return value;
}

// Reads the whole file into memory and parses it. Lack of memory, a refused or failed read and a
// zero byte are reported through the same error text as syntax errors.
js_value_s *json_read_file(const char *path, long long max_bytes)
{
    // The error of an earlier parse is not this file's.
    errorText[0] = '\0';
    if (!path) {
        raise("Error: %s", std::strerror(EINVAL));
        return nullptr;
    }
    auto tooLarge = [max_bytes] {
        raise("Error: The file is larger than %lld bytes (%lld KiB), the most that is read.", max_bytes,
              max_bytes / 1024);
    };
    // Only plain files are read, never blocking on the open: a FIFO or a
    // device such as /dev/zero named like a document would stall the reading
    // or never end it. A file that grows while it is read is held to the
    // bound too.
    UserFileRules rules;
    rules.maxBytes = max_bytes > 0 ? max_bytes : 0;
    UserFileCheck check;
    std::string text;
    bool read = false;
    try {
        read = UserFileRead(path, rules, text, check);
    } catch (const std::bad_alloc &) {
        raiseOutOfMemory();
        return nullptr;
    }
    if (!read) {
        // Too large from the start and grown beyond the bound during the read get the same
        // message.
        if (check.problem == UserFileProblem::TooLarge || check.problem == UserFileProblem::Grew)
            tooLarge();
        else if (check.problem == UserFileProblem::NotRegular)
            raise("Error: %s", S_ISDIR(check.mode) ? std::strerror(EISDIR) : "Not a regular file");
        else
            raise("Error: %s", std::strerror(check.error));
        return nullptr;
    }
    // Editors on some systems start a UTF-8 file with a byte-order mark; it
    // is no part of the text.
    size_t first = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // The parser reads a zero-terminated text: a NUL in the file would end
    // it early and read as a cut-off document. Say where it is instead.
    size_t nul = text.find('\0', first);
    if (nul != std::string::npos) {
        // The parser has not run yet, so the line is counted here. Line and column ignore a
        // byte-order mark but the offset includes it: with a mark, a letter and then the NUL, the
        // column is 2 and the offset 4.
        int line = 1;
        size_t lineBegin = first;
        for (size_t at = first; at < nul; ++at) {
            if (text[at] == '\n') {
                if (line < INT_MAX)
                    ++line;
                lineBegin = at + 1;
            }
        }
        size_t column = nul - lineBegin + 1;
        raise("Syntax error [%d:%zu]: Illegal byte 0x00 (NUL) at byte offset %zu of the file.", line, column, nul);
        return nullptr;
    }
    return parse_json(text.c_str() + first);
}

// Returns text that the caller owns, or none when there is no value or memory runs out; a partly
// written text is never handed out.
char *to_json(const js_value_s *value)
{
    if (!value)
        return nullptr;
    Writer writer;
    writer.out = strbuf_new(1024);
    if (!writer.out)
        return nullptr;
    writer.failed = false;
    writer.depth = 0;
    writer.value(value);
    if (writer.failed) {
        strbuf_free(writer.out);
        return nullptr;
    }
    // The character buffer is taken out first and then only the strbuf record around it is freed,
    // which hands the text over without a copy.
    char *text = writer.out->chars;
    std::free(writer.out);
    return text;
}
