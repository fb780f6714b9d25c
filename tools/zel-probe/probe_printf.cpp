// zel-probe fmt FORMAT ARGS...: what csprintf makes of a format.
// zel-probe keyname N, zel-probe keyid NAME: the key-name vocabulary.
#include "tools/zel-probe/probe_registry.h"

#include "support/key_names.h"
#include "support/printf_engine.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Feeds a format to csprintf piece by piece, because a variadic call cannot be assembled at run
// time from a list of command-line texts. format walks the string, cutDirective cuts out each
// directive and notes the arguments it reads, and the two call helpers pass values of those types.
// The pieces are joined and printed only once the whole format and the argument count have proved
// good. The key-name commands share parseNumber with it but are otherwise separate.
enum class Kind {
    None,
    Int,
    Wide,
    Text
};

// One directive of the format, cut out so that it can be handed to the engine
// with arguments of exactly the types it reads: up to three int arguments
// (width, precision, the mode of kv) and then its own argument.
struct Segment {
    std::string format;
    int leadingInts = 0;
    Kind last = Kind::None;
};

// Reads one segment starting at '%' and advances p past it, walking the
// format as the engine does.
Segment cutDirective(const char *&p)
{
    const char *start = p++;
    Segment segment;
    // At most one '-' and then one '0' are taken, in that order; in "%0-5d" the '-' would end up
    // as the directive letter.
    if (*p == '-')
        ++p;
    if (*p == '0')
        ++p;
    if (*p == '*') {
        ++segment.leadingInts;
        ++p;
    } else
        while (*p >= '0' && *p <= '9')
            ++p;
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++segment.leadingInts;
            ++p;
        } else
            while (*p >= '0' && *p <= '9')
                ++p;
    }
    char directive = *p;
    // A format that ends inside a directive leaves p on the terminating NUL, so the caller's loop
    // stops there.
    if (directive) {
        ++p;
        switch (directive) {
        case 'd':
        case 'u':
        case 'x':
        case 'o':
        case 'c': segment.last = Kind::Int; break;
        case 'l':
            // The letter after 'l' is taken whatever it is and the argument is 64 bits wide; a
            // lone "%l" at the end reads no argument.
            if (*p) {
                ++p;
                segment.last = Kind::Wide;
            }
            break;
        case 'F':
            if (*p) {
                ++p;
                segment.last = Kind::Text;
            }
            break;
        case 's': segment.last = Kind::Text; break;
        case 'k':
            if (*p) {
                // "kv" reads a mode before the code, so "%*.*kv" reaches the maximum of three
                // leading ints (width, precision, mode) plus its own argument.
                if (*p++ == 'v')
                    ++segment.leadingInts;
                segment.last = Kind::Int;
            }
            break;
        // Other letters, '%' among them, read no argument of their own, though a '*' before them
        // still does.
        default: break;
        }
    }
    segment.format.assign(start, p);
    return segment;
}

bool parseNumber(const char *text, long long &value)
{
    // The sign is handled apart so that the digits can use the full unsigned 64-bit range: "-1"
    // becomes 0 - 1, which wraps to all ones and reads as -1, and 18446744073709551615 gives the
    // same value. A lone "-" has no digits and is refused.
    bool negative = text[0] == '-';
    errno = 0;
    char *end = nullptr;
    const char *digits = negative ? text + 1 : text;
    unsigned long long magnitude = std::strtoull(digits, &end, 0);
    if (errno || end == digits || *end)
        return false;
    value = static_cast<long long>(negative ? 0 - magnitude : magnitude);
    return true;
}

// The type of last decides what the variadic call passes, so callers must cast to exactly the type
// the directive reads: int, unsigned long long or const char *.
template <typename Last> int callWithLast(char *out, size_t size, const Segment &segment, const int *ints, Last last)
{
    const char *f = segment.format.c_str();
    switch (segment.leadingInts) {
    case 0: return csprintf(out, size, f, last);
    case 1: return csprintf(out, size, f, ints[0], last);
    case 2: return csprintf(out, size, f, ints[0], ints[1], last);
    default: return csprintf(out, size, f, ints[0], ints[1], ints[2], last);
    }
}

// Two leading ints are the most possible here, as the third comes only with "kv", which also has
// an argument of its own.
int callWithoutLast(char *out, size_t size, const Segment &segment, const int *ints)
{
    const char *f = segment.format.c_str();
    switch (segment.leadingInts) {
    case 0: return csprintf(out, size, f);
    case 1: return csprintf(out, size, f, ints[0]);
    default: return csprintf(out, size, f, ints[0], ints[1]);
    }
}

int format(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "fmt: missing FORMAT\n");
        return 2;
    }
    const char *p = argv[1];
    int next = 2;
    std::string result;
    char out[8192];
    while (*p) {
        if (*p != '%') {
            const char *start = p;
            while (*p && *p != '%')
                ++p;
            std::string literal(start, p);
            // Plain text goes through the engine as well, so the output shows its handling of that
            // too. The run contains no '%', so it reads no arguments.
            int stored = csprintf(out, sizeof out, literal.c_str());
            result.append(out, static_cast<size_t>(stored));
            continue;
        }
        Segment segment = cutDirective(p);
        int needed = segment.leadingInts + (segment.last != Kind::None ? 1 : 0);
        // Checked before argv is read for this directive. "%*d" needs 1 + 1 = 2, so with a single
        // number after the format 2 + 2 > 3 and it is refused.
        if (next + needed > argc) {
            std::fprintf(stderr, "fmt: too few arguments for %s\n", segment.format.c_str());
            return 2;
        }
        int ints[3] = {};
        for (int i = 0; i < segment.leadingInts; ++i) {
            long long value = 0;
            if (!parseNumber(argv[next], value)) {
                std::fprintf(stderr, "fmt: not a number: %s\n", argv[next]);
                return 2;
            }
            // Keeps the low 32 bits, so 4294967295 and -1 both pass -1, and unsigned values can be
            // written either way.
            ints[i] = static_cast<int>(static_cast<uint32_t>(value));
            ++next;
        }
        int stored = 0;
        long long value = 0;
        if (segment.last == Kind::Text) {
            // The text "(null)" stands for a null pointer, so it cannot be passed as ordinary
            // text.
            const char *text = std::strcmp(argv[next], "(null)") == 0 ? nullptr : argv[next];
            stored = callWithLast(out, sizeof out, segment, ints, text);
            ++next;
        } else if (segment.last != Kind::None) {
            if (!parseNumber(argv[next], value)) {
                std::fprintf(stderr, "fmt: not a number: %s\n", argv[next]);
                return 2;
            }
            ++next;
            if (segment.last == Kind::Wide)
                stored = callWithLast(out, sizeof out, segment, ints, static_cast<unsigned long long>(value));
            else
                stored = callWithLast(out, sizeof out, segment, ints, static_cast<int>(static_cast<uint32_t>(value)));
        } else {
            stored = callWithoutLast(out, sizeof out, segment, ints);
        }
        // Appends by the returned length and not up to a NUL, so a zero byte from "%c" survives;
        // fwrite below keeps it for the same reason.
        result.append(out, static_cast<size_t>(stored));
    }
    // A surplus argument usually means a miscounted format, so nothing reaches standard output in
    // that case.
    if (next != argc) {
        std::fprintf(stderr, "fmt: %d arguments left over\n", argc - next);
        return 2;
    }
    std::fwrite(result.data(), 1, result.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

int keynameCommand(int argc, char **argv)
{
    long long code = 0;
    if (argc != 2 || !parseNumber(argv[1], code)) {
        std::fprintf(stderr, "keyname: give one code (decimal, 0x hex or 0 octal)\n");
        return 2;
    }
    // Without this the cast would drop the high bits, and 4294967297 would be looked up as code 1.
    if (code < INT32_MIN || code > INT32_MAX)
        code = -1;  // named "NONE" like any code outside the key space
    std::printf("%s\n", keyname(static_cast<int>(code)));
    return 0;
}

int keyidCommand(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "keyid: give one key name\n");
        return 2;
    }
    // Printed in decimal, a form that keyname accepts back.
    std::printf("%d\n", keyid(argv[1]));
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("fmt",
                  "FORMAT ARGS...  (one ARG per argument the format reads, in order: a number "
                  "for '*', d u x o c and k (kv takes the mode, then the code), a 64-bit number "
                  "for l, text for s and F, \"(null)\" for a null text)",
                  format);
ZEL_PROBE_COMMAND("keyname", "CODE", keynameCommand);
ZEL_PROBE_COMMAND("keyid", "NAME", keyidCommand);
