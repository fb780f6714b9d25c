/*
 * Checks csprintf, convradix and zzdprintf from three sides: fixed expected texts, agreement with
 * snprintf where the rules coincide, and guard bytes around short buffers. The directive table
 * passes each call as a lambda to run, which formats into a filled buffer and rebuilds the text
 * from the returned count. That count is the number of characters stored, without the NUL, and not
 * the length the full text would have had as with snprintf. The fuzz test builds random formats
 * and watches the same limits, and the last test follows zzdprintf through the trace mask to
 * stderr.
 */
#include "support/printf_engine.h"
#include "support/trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Formats into a generous buffer and returns the text; checks the result
// count against what was stored.
using Formatter = std::function<int(char *, size_t)>;

// The 'Z' fill means that a NUL at buffer[stored] was written by the formatter and was not there
// by chance. Building the string from the count, and not up to the first NUL, makes a wrong count
// show up as a wrong text.
std::string run(const Formatter &format)
{
    char buffer[256];
    std::memset(buffer, 'Z', sizeof buffer);
    int stored = format(buffer, sizeof buffer);
    EXPECT_GE(stored, 0);
    EXPECT_EQ(buffer[stored], '\0');
    return std::string(buffer, static_cast<size_t>(stored));
}

// Wraps one csprintf call in a lambda without captures, so its arguments may be only literals and
// constants. They are evaluated when run calls the lambda.
#define FMT(...) [](char *b, size_t n) { return csprintf(b, n, __VA_ARGS__); }

struct DirectiveCase {
    // Printed when the case fails, since the lambda itself cannot show its format.
    const char *name;
    Formatter format;
    std::string expected;
};

TEST(PrintfEngineDirectives, EachDirectiveWithFlagsWidthAndPrecision)
{
    // Being const with a constant initializer, this can be used inside FMT's lambdas although they
    // capture nothing.
    const uint64_t big = 0x123456789abcdef0ULL;
    // Several rows differ from C on purpose of the table. Zero padding goes in front of the
    // finished number, so -42 in width 5 becomes two zeros and then "-42". Precision cuts a number
    // like text: -345 with .2 keeps "-3". An unknown letter takes no argument, so in "%X%d" the 3
    // goes to %d. After l, an unknown letter is swallowed and the value printed as signed decimal.
    // %kv takes two arguments, the mode and then the code.
    const DirectiveCase cases[] = {
        {"plain text", FMT("abc"), "abc"},
        {"carriage return dropped", FMT("a\rb\r\n"), "ab\n"},
        {"d", FMT("%d", 42), "42"},
        {"d negative", FMT("%d", -42), "-42"},
        {"d zero", FMT("%d", 0), "0"},
        {"d int min", FMT("%d", INT32_MIN), "-2147483648"},
        {"d width", FMT("%5d", -42), "  -42"},
        {"d left", FMT("%-5d|", -42), "-42  |"},
        {"zero flag pads before the sign", FMT("%05d", -42), "00-42"},
        {"zero flag positive", FMT("%05d", 42), "00042"},
        {"precision cuts numbers", FMT("%.2d", 12345), "12"},
        {"precision keeps the sign in the cut", FMT("%.2d", -345), "-3"},
        {"precision longer than number", FMT("%.8d", 12), "12"},
        {"precision 0 counts as none", FMT("%.0d", 12345), "12345"},
        {"star width and precision", FMT("%0*.*d", 2, 2, 7), "07"},
        {"star precision cuts", FMT("%0*.*d", 2, 2, 123), "12"},
        {"negative star width is none", FMT("%*d|", -4, 7), "7|"},
        {"u", FMT("%u", 4294967295u), "4294967295"},
        {"u of -1", FMT("%u", -1), "4294967295"},
        {"x lower case", FMT("%x", 0xBEEFu), "beef"},
        {"o", FMT("%o", 8u), "10"},
        {"x takes 32 bits", FMT("%x", 0xffffffffu), "ffffffff"},
        {"lx all 64 bits", FMT("%lx", big), "123456789abcdef0"},
        {"lu", FMT("%lu", UINT64_MAX), "18446744073709551615"},
        {"lo", FMT("%lo", static_cast<uint64_t>(64)), "100"},
        {"ld signed 64", FMT("%ld", static_cast<int64_t>(-5000000000LL)), "-5000000000"},
        {"l with another letter eats it", FMT("%lq|", static_cast<int64_t>(-7)), "-7|"},
        {"l int64 min", FMT("%ld", INT64_MIN), "-9223372036854775808"},
        {"s", FMT("[%s]", "text"), "[text]"},
        {"s null", FMT("%s", static_cast<const char *>(nullptr)), "(null)"},
        {"s width", FMT("%5s", "ab"), "   ab"},
        {"s left", FMT("%-5s|", "ab"), "ab   |"},
        {"s precision", FMT("%.3s", "abcdef"), "abc"},
        {"s zero flag", FMT("%05s", "ab"), "000ab"},
        {"s width and precision", FMT("%6.2s|", "abcdef"), "    ab|"},
        {"F skips one character", FMT("%Fx[%s]", "one", "two"), "one[two]"},
        {"F with width", FMT("%-4F.|", "ab"), "ab  |"},
        {"c", FMT("%c", 'A'), "A"},
        {"c low byte", FMT("%c", 0x141), "A"},
        {"c ignores width and flags", FMT("%-05.3c|", 'q'), "q|"},
        {"c ignores star width but takes it", FMT("%*c%d", 9, 'q', 5), "q5"},
        {"percent percent prints nothing", FMT("100%%"), "100"},
        {"unknown directive takes no argument", FMT("%X%d", 3), "3"},
        {"unknown directive with width", FMT("a%5yb"), "ab"},
        {"kc caret", FMT("%kc", 27), "^["},
        {"kc key name", FMT("%kc", 276), "UP"},
        {"kd hex", FMT("%kd", 27), "1b "},
        {"km control name", FMT("%km", 155), "+<ESC>"},
        {"kx key name", FMT("%kx", 297), "C-HOME"},
        {"kv takes the mode first", FMT("%kv|%d", 2, 65, 9), "41 |9"},
        {"kv unknown mode is empty", FMT("[%kv]", 1, 65), "[]"},
        {"k with width", FMT("%-6kx|", 276), "UP    |"},
        {"format ends after percent", FMT("ab%"), "ab"},
        {"format ends after flags", FMT("ab%-0"), "ab"},
        {"format ends after l", FMT("ab%l"), "ab"},
        {"format ends after F", FMT("ab%F"), "ab"},
        {"format ends after k", FMT("ab%k"), "ab"},
        {"null format", FMT(static_cast<const char *>(nullptr)), ""},
    };
    for (const DirectiveCase &c : cases)
        EXPECT_EQ(run(c.format), c.expected) << c.name;
}

// The size counts the NUL, so at most size - 1 characters are stored: size 4 gives "abc" and 3.
// From size 7 on, "abcdef" fits whole and the count stays 6.
TEST(PrintfEngineBounds, NothingWrittenPastTheSize)
{
    struct Case {
        size_t size;
        const char *text;
        // Null for size 0, where not even a NUL may be written and the buffer holds no string to
        // compare.
        const char *expected;
        int stored;
    } cases[] = {
        {0, "abcdef", nullptr, 0}, {1, "abcdef", "", 0},       {2, "abcdef", "a", 1},
        {4, "abcdef", "abc", 3},   {7, "abcdef", "abcdef", 6}, {8, "abcdef", "abcdef", 6},
    };
    for (const Case &c : cases) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(csprintf(buffer, c.size, "%s", c.text), c.stored) << c.size;
        if (c.expected) {
            EXPECT_STREQ(buffer, c.expected) << c.size;
        }
        // Starts at the first byte beyond the given size, so for size 0 the whole buffer must be
        // untouched.
        for (size_t i = c.size; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], '#') << "size " << c.size << " byte " << i;
    }
}

TEST(PrintfEngineBounds, ArgumentsAfterACutAreStillConsumed)
{
    char buffer[4];
    // The cut happens inside the first field; the second directive's width
    // and argument must still be read in order, or the later %d would read
    // the wrong argument - which we can only see through the count here.
    EXPECT_EQ(csprintf(buffer, sizeof buffer, "%s%*d%s", "abcdef", 3, 1, "x"), 3);
    EXPECT_STREQ(buffer, "abc");
    // A null buffer is accepted with size 0. The result is 0, where snprintf would return the full
    // length, so this call cannot be used to measure a text.
    EXPECT_EQ(csprintf(nullptr, 0, "%d %s", 5, "x"), 0);
}

TEST(PrintfEngineBounds, HugeWidthIsCutByTheBufferNotLooped)
{
    // The number is right-aligned in its field, so the 7 characters that fit are all padding and
    // the digit is never reached. The second call brings the same width in through a star
    // argument.
    char buffer[8];
    EXPECT_EQ(csprintf(buffer, sizeof buffer, "%2000000000d", 1), 7);
    EXPECT_STREQ(buffer, "       ");
    EXPECT_EQ(csprintf(buffer, sizeof buffer, "%*s", 2000000000, "x"), 7);
}

// Where the engine's rules and C's coincide - d, u, x, o and s with width and
// '-', zero padding of values without a sign, precision on text - the output
// must equal snprintf's.
TEST(PrintfEngineMatchesC, CommonDirectivesAgainstSnprintf)
{
    const int ints[] = {0, 1, -1, 7, -42, 255, 12345, -99999, INT32_MAX, INT32_MIN};
    const unsigned unsigneds[] = {0u, 1u, 8u, 255u, 0xdeadbeefu, 4294967295u};
    const uint64_t wides[] = {0, 1, 0x7fffffffffffffffULL, 0x8000000000000000ULL, UINT64_MAX};
    const char *texts[] = {"", "a", "ab", "hello", "exactly-ten"};
    const char *widths[] = {"", "1", "3", "5", "8", "12"};
    const char *flags[] = {"", "-", "0"};
    // The longest output is UINT64_MAX in octal, 22 digits, and the widest field is 12, so neither
    // buffer cuts anything and only the formatting is compared.
    char ours[128];
    char theirs[128];
    int compared = 0;
    for (const char *flag : flags) {
        for (const char *width : widths) {
            // Numbers are compared without a precision, because the rules differ there: "%.2d" of
            // 12345 gives "12" here and "12345" in C.
            for (char directive : {'d', 'u', 'x', 'o'}) {
                std::string format = std::string("%") + flag + width + directive;
                if (directive == 'd') {
                    for (int v : ints) {
                        // For -42 in width 5, C prints "-0042" and the engine "00-42".
                        if (*flag == '0' && v < 0)
                            continue;  // our zeros go before the sign
                        csprintf(ours, sizeof ours, format.c_str(), v);
                        std::snprintf(theirs, sizeof theirs, format.c_str(), v);
                        EXPECT_STREQ(ours, theirs) << format << " " << v;
                        ++compared;
                    }
                } else {
                    for (unsigned v : unsigneds) {
                        csprintf(ours, sizeof ours, format.c_str(), v);
                        std::snprintf(theirs, sizeof theirs, format.c_str(), v);
                        EXPECT_STREQ(ours, theirs) << format << " " << v;
                        ++compared;
                    }
                }
            }
            for (char directive : {'u', 'x', 'o'}) {
                // One l already means 64 bits to the engine, while C needs ll to match unsigned
                // long long, so the two formats differ by that letter.
                std::string ourFormat = std::string("%") + flag + width + 'l' + directive;
                std::string theirFormat = std::string("%") + flag + width + "ll" + directive;
                for (uint64_t v : wides) {
                    csprintf(ours, sizeof ours, ourFormat.c_str(), v);
                    std::snprintf(theirs, sizeof theirs, theirFormat.c_str(), static_cast<unsigned long long>(v));
                    EXPECT_STREQ(ours, theirs) << ourFormat << " " << v;
                }
            }
            if (*flag == '0')
                continue;  // C leaves zero padding of text undefined
            // ".20" is longer than each of the texts and must change nothing, while ".1" and ".3"
            // cut the longer ones before the width is applied.
            for (const char *precision : {"", ".1", ".3", ".20"}) {
                std::string format = std::string("%") + flag + width + precision + 's';
                for (const char *text : texts) {
                    csprintf(ours, sizeof ours, format.c_str(), text);
                    std::snprintf(theirs, sizeof theirs, format.c_str(), text);
                    EXPECT_STREQ(ours, theirs) << format << " " << text;
                }
            }
        }
    }
    // Fails if the loops ever stop reaching the 32-bit comparisons, which would otherwise pass
    // without testing anything.
    EXPECT_GT(compared, 0);
}

TEST(PrintfEngineConvradix, RadixesSignsAndExtremes)
{
    // Named and declared before the table because the table keeps only its c_str() pointer. At 64
    // digits and a NUL it needs 65 bytes, so CONVRADIX_MAX may not be smaller.
    const std::string allOnes(64, '1');
    struct Case {
        uint64_t value;
        int radix;
        // Decides how the same 64 bits are read: all ones are 18446744073709551615 unsigned and -1
        // signed. The value with only the top bit set is the signed minimum, whose magnitude does
        // not fit in int64_t.
        int isSigned;
        const char *expected;
    } cases[] = {
        {0, 10, 0, "0"},
        {0, 16, 1, "0"},
        {255, 16, 0, "ff"},
        {255, 8, 0, "377"},
        {UINT64_MAX, 10, 0, "18446744073709551615"},
        {UINT64_MAX, 10, 1, "-1"},
        {0x8000000000000000ULL, 10, 1, "-9223372036854775808"},
        {UINT64_MAX, 2, 0, allOnes.c_str()},
        {10, 99, 0, "10"},  // an unusable radix reads as decimal
        {10, 0, 0, "10"},
    };
    for (const Case &c : cases) {
        char out[CONVRADIX_MAX];
        int length = convradix(c.value, out, c.radix, c.isSigned);
        EXPECT_STREQ(out, c.expected) << c.value << " radix " << c.radix;
        // The returned length leaves out the NUL.
        EXPECT_EQ(length, static_cast<int>(std::strlen(out)));
    }
}

// Random formats whose directives take only int arguments, with random
// flags, widths, precisions, modes and codes, into buffers of random size:
// the sanitizers watch every write and read.
TEST(PrintfEngineFuzz, RandomIntFormatsStayInBounds)
{
    // The fixed seed repeats the same formats on each run, so a format printed by a failure can be
    // reached again.
    std::mt19937 random(20261212);
    // The entries that read arguments read only ints, so any int from the array below suits them.
    // A directive reading a pointer or 64 bits would not match what is passed.
    const char *directives[] = {"d", "u", "x", "o", "c", "kc", "kd", "km", "kx", "kv", "%", "X", "q"};
    for (int iteration = 0; iteration < 4000; ++iteration) {
        std::string format;
        int segments = static_cast<int>(random() % 6);
        for (int i = 0; i < segments; ++i) {
            if (random() % 2) {
                // Gives 1 to 255, since a 0 would end the format early.
                format += static_cast<char>(1 + random() % 255);
                // A stray '%' would start a directive of its own and swallow the start of the next
                // segment. It becomes a carriage return, which the engine drops from the output.
                if (format.back() == '%')
                    format.back() = '\r';
                continue;
            }
            format += '%';
            if (random() % 3 == 0)
                format += '-';
            if (random() % 3 == 0)
                format += '0';
            switch (random() % 3) {
            case 0: format += '*'; break;
            case 1: format += std::to_string(random() % 40); break;
            default: break;
            }
            if (random() % 2) {
                format += '.';
                format += random() % 2 ? std::string("*") : std::to_string(random() % 12);
            }
            format += directives[random() % (sizeof directives / sizeof *directives)];
        }
        // Enough for the hungriest format: at most 5 segments, each taking up to 4 ints (star
        // width, star precision, and the mode and code of %kv), make 20. Arguments left over are
        // ignored.
        int a[24];
        // About one value in eight is drawn from the full 32-bit range, which also gives huge and
        // negative star widths. The rest lie between -2000 and 1999, where the key codes are.
        for (int &v : a)
            v = random() % 8 == 0 ? static_cast<int>(static_cast<uint32_t>(random()))
                                  : static_cast<int>(random() % 4000u) - 2000;
        size_t size = random() % 48;
        // The 8 extra bytes belong to the vector, so a sanitizer would not report a small overrun
        // into them; the '#' check below does. They also keep data() usable when size is 0.
        std::vector<char> buffer(size + 8, '#');
        int stored =
            csprintf(buffer.data(), size, format.c_str(), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                     a[10], a[11], a[12], a[13], a[14], a[15], a[16], a[17], a[18], a[19], a[20], a[21], a[22], a[23]);
        ASSERT_GE(stored, 0);
        // Leaves room for the NUL when there is a buffer: size 10 allows 9 characters, size 0
        // allows none.
        ASSERT_LE(static_cast<size_t>(stored) + (size ? 1 : 0), size) << format;
        for (size_t i = size; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], '#') << format;
    }
}

// zzdprintf goes through the trace layer under its own mask only.
TEST(PrintfEngineTrace, ZzdprintfWritesUnderItsMask)
{
    // Each setter returns the previous value. All three are kept and put back at the end, because
    // the trace settings are shared by the whole process and would carry over into later tests.
    int oldMask = TE_Trace_SetMask(TRACE_ZZDPRINTF);
    int oldRoute = TE_Trace_SetRoute(TRACE_ROUTE_DEBUGGER);
    int oldTime = TE_Trace_SetShowTraceTime(0);
    testing::internal::CaptureStderr();
    zzdprintf("value=%d %s\n", 42, "end");
    std::string shown = testing::internal::GetCapturedStderr();
    // Searches for the text instead of comparing everything, so whatever else the trace layer puts
    // on the line does not matter.
    EXPECT_NE(shown.find("value=42 end"), std::string::npos) << shown;
    // With only the error mask set, the same kind of call must leave no trace of its text on
    // stderr.
    TE_Trace_SetMask(TRACE_ERRORS);
    testing::internal::CaptureStderr();
    zzdprintf("hidden\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("hidden"), std::string::npos);
    // The checks above are EXPECTs, which do not leave the test on failure, so these lines still
    // run after one.
    TE_Trace_SetMask(oldMask);
    TE_Trace_SetRoute(oldRoute);
    TE_Trace_SetShowTraceTime(oldTime);
}

}  // namespace
