/*
 * Checks UTF-8 decoding, encoding and cell widths against fixed tables, python3 and random input.
 * Two helpers turn bytes into a list of code points, one through the whole-string decoder and one
 * through the byte-at-a-time decoder, so both can be held to the same expected list. The
 * byte-at-a-time decoder cannot see where input ends, so its tests append an 'A' to the bytes and
 * to the expected list. The random tests use fixed seeds, so a failing round comes back on the
 * next run.
 */
#include "support/tests/missing_peer.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// Takes two digits at a time, so "c3a9" gives the bytes C3 and A9. An odd last digit is dropped,
// and testing hex[i] first keeps the look at hex[i + 1] inside the string.
std::string fromHex(const char *hex)
{
    std::string bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return bytes;
}

// Runs bytes through one byte-at-a-time decoder, collecting every code point it
// gives (the one returned and the one left waiting). A trailing ASCII byte the
// caller appends flushes a truncated sequence.
std::vector<int32_t> decodeByteByByte(const std::string &bytes)
{
    UnicodeContext ctx;
    tavInitializeUnicodeContext(&ctx);
    std::vector<int32_t> out;
    for (char c : bytes) {
        // The cast matters where char is signed: the byte C3 would otherwise arrive as -61.
        int32_t cp = tavDecodeUTF8(&ctx, static_cast<unsigned char>(c));
        // 0 means "sequence incomplete" unless the byte was a NUL on its own.
        if (cp != 0 || (c == 0 && ctx.sequence_state == 0 && ctx.pending < 0))
            out.push_back(cp);
        // One byte can yield two code points. For C3 41, the 41 returns U+FFFD for the broken
        // sequence and leaves 0x41 waiting, so it is fetched after the returned value and before
        // the next byte. The test is >= 0 because a NUL can wait too, as in C3 00.
        int32_t waiting = tavDecodeUTF8_Pending(&ctx);
        if (waiting >= 0)
            out.push_back(waiting);
    }
    return out;
}

// Relies on wchar_t holding a whole code point, as it does on Linux, so that U+1F600 is one
// element and not a surrogate pair.
std::vector<int32_t> decodeWhole(const std::string &bytes)
{
    std::wstring wide = tavDecodeUTF8_String(bytes);
    return std::vector<int32_t>(wide.begin(), wide.end());
}

struct DecodeCase {
    const char *name;
    const char *hex;
    std::vector<int32_t> expected;
};

// Expected code points made once with python3 from the hex column:
//   bytes.fromhex(hex).decode('utf-8', 'replace')
// (one U+FFFD per maximal invalid subpart), printed as this table.
const std::vector<DecodeCase> kPythonDecodeCases = {
    {"empty", "", {}},
    {"ascii", "41", {0x41}},
    {"last one-byte", "7f", {0x7F}},
    {"stray continuation", "80", {0xFFFD}},
    {"first two-byte U+0080", "c280", {0x80}},
    {"overlong 0x7F", "c1bf", {0xFFFD, 0xFFFD}},
    {"overlong NUL", "c080", {0xFFFD, 0xFFFD}},
    {"last two-byte U+07FF", "dfbf", {0x7FF}},
    {"first three-byte U+0800", "e0a080", {0x800}},
    {"overlong U+07FF", "e09fbf", {0xFFFD, 0xFFFD, 0xFFFD}},
    {"U+FFFF", "efbfbf", {0xFFFF}},
    {"first four-byte U+10000", "f0908080", {0x10000}},
    {"overlong U+FFFF", "f08fbfbf", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    {"last U+10FFFF", "f48fbfbf", {0x10FFFF}},
    {"past U+10FFFF", "f4908080", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    {"lead F5", "f5808080", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    {"surrogate D800", "eda080", {0xFFFD, 0xFFFD, 0xFFFD}},
    {"surrogate DFFF", "edbfbf", {0xFFFD, 0xFFFD, 0xFFFD}},
    {"U+D7FF", "ed9fbf", {0xD7FF}},
    {"U+E000", "ee8080", {0xE000}},
    {"byte FF", "ff", {0xFFFD}},
    {"byte FE", "fe", {0xFFFD}},
    {"FF then A", "ff41", {0xFFFD, 0x41}},
    {"truncated two-byte", "c3", {0xFFFD}},
    {"truncated three-byte", "e282", {0xFFFD}},
    {"truncated four-byte", "f09f98", {0xFFFD}},
    {"two-byte broken by ASCII", "c341", {0xFFFD, 0x41}},
    {"three-byte broken by ASCII", "e28241", {0xFFFD, 0x41}},
    {"four-byte broken by ASCII", "f09f9841", {0xFFFD, 0x41}},
    {"lead inside a sequence", "c3c3a9", {0xFFFD, 0xE9}},
    {"three-byte lead after partial", "e282e282ac", {0xFFFD, 0x20AC}},
    {"FF inside a sequence", "c3ff41", {0xFFFD, 0xFFFD, 0x41}},
    {"NUL breaks a sequence", "c300", {0xFFFD, 0x0}},
    {"embedded NUL", "410042", {0x41, 0x0, 0x42}},
    {"e-acute", "c3a9", {0xE9}},
    {"euro", "e282ac", {0x20AC}},
    {"emoji", "f09f9880", {0x1F600}},
    {"two stray continuations", "bfbf41", {0xFFFD, 0xFFFD, 0x41}},
    {"E0 then too low", "e080", {0xFFFD, 0xFFFD}},
    {"truncated F4", "f480", {0xFFFD}},
    {"five-byte form", "f888808080", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    {"six-byte form", "fc8480808080", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    {"mixed valid", "61c3a9e282acf09f9880", {0x61, 0xE9, 0x20AC, 0x1F600}},
    {"E2 then AC truncated", "e2ac", {0xFFFD}},
    {"ESC [ then truncated", "1b5bc3", {0x1B, 0x5B, 0xFFFD}},
    {"lone C0", "c0", {0xFFFD}},
    {"lone C2", "c2", {0xFFFD}},
};

TEST(Utf8Decode, WholeStringMatchesPythonReplace)
{
    for (const DecodeCase &c : kPythonDecodeCases)
        EXPECT_EQ(decodeWhole(fromHex(c.hex)), c.expected) << c.name << " (" << c.hex << ")";
}

TEST(Utf8Decode, RandomBytesMatchPythonReplace)
{
    if (std::system("command -v python3 >/dev/null 2>&1") != 0)
        ZEL_MISSING_PEER("python3 not installed");
    char path[] = "/tmp/zel-utf8-XXXXXX";
    // mkstemp creates the file and fills in its name. Only the name is needed, since the file is
    // opened again below, so the descriptor is closed at once.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);

    // Short strings of mostly high bytes, one per line in hex; python3 decodes
    // them all in one run and prints the code points of each line.
    std::mt19937 random(3629);
    // Kept in the order of the file's lines, so that output line n can be matched with input n.
    std::vector<std::string> inputs;
    FILE *file = std::fopen(path, "w");
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < 1500; ++i) {
        // One to ten bytes and never none, so no line of the file is blank.
        std::string bytes(1 + random() % 10, '\0');
        for (char &c : bytes) {
            // Four bytes in five fall in 80-FF and the rest in 00-7F, which makes broken and
            // truncated sequences common.
            unsigned value = random() % 5 ? 0x80 + random() % 0x80 : random() % 0x80;
            c = static_cast<char>(value);
            std::fprintf(file, "%02x", value);
        }
        std::fputc('\n', file);
        inputs.push_back(bytes);
    }
    // Closing flushes the buffered lines; python3 could otherwise read a file that is cut short.
    std::fclose(file);

    std::string command = std::string("python3 -c \"import sys\n"
                                      "for line in open(sys.argv[1]):\n"
                                      "    text = bytes.fromhex(line.strip()).decode('utf-8', 'replace')\n"
                                      "    print(' '.join('%x' % ord(c) for c in text))\" ") +
        path;
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // Ten bytes decode to at most ten code points, each printed as up to six digits and a
    // separator, so a line needs about 70 characters.
    char line[512];
    size_t index = 0;
    while (std::fgets(line, sizeof line, pipe) && index < inputs.size()) {
        std::vector<int32_t> expected;
        // strtol skips the space before each number and leaves end just past it, so "fffd 41"
        // gives two values before the newline ends the loop.
        for (char *p = line; *p && *p != '\n';) {
            char *end = nullptr;
            expected.push_back(static_cast<int32_t>(std::strtol(p, &end, 16)));
            p = end;
        }
        EXPECT_EQ(decodeWhole(inputs[index]), expected) << "line " << index + 1;
        ++index;
    }
    pclose(pipe);
    std::remove(path);
    // Without this count, a python3 run that failed and printed nothing would pass, as the loop
    // would compare nothing.
    EXPECT_EQ(index, inputs.size());
}

TEST(Utf8Decode, ByteByByteMatchesPythonReplace)
{
    // An ASCII byte after the input ends any truncated sequence the way the
    // end of input does for the whole-string decoder.
    for (const DecodeCase &c : kPythonDecodeCases) {
        std::vector<int32_t> expected = c.expected;
        // For "c3" the input becomes C3 41 and the expected list U+FFFD, 0x41: the 'A' breaks the
        // open sequence and is then given itself.
        expected.push_back('A');
        EXPECT_EQ(decodeByteByByte(fromHex(c.hex) + "A"), expected) << c.name << " (" << c.hex << ")";
    }
}

TEST(Utf8Decode, BufferReportsBytesUsed)
{
    // The length is separate from the hex so that a row can offer fewer bytes than the string
    // holds: "e282ac" with length 2 is a truncated euro sign that uses both bytes.
    struct Case {
        const char *name;
        const char *hex;
        size_t length;
        int32_t cp;
        int used;
    } cases[] = {
        {"empty", "", 0, 0, 0},
        {"ascii", "41c3", 2, 0x41, 1},
        {"NUL", "00", 1, 0, 1},
        {"two-byte", "c3a941", 3, 0xE9, 2},
        {"four-byte", "f09f9880", 4, 0x1F600, 4},
        {"truncated by length", "e282ac", 2, 0xFFFD, 2},
        {"broken by ASCII leaves the ASCII byte", "c341", 2, 0xFFFD, 1},
        {"byte FF", "ff41", 2, 0xFFFD, 1},
        {"overlong lead alone", "c0af", 2, 0xFFFD, 1},
        {"surrogate lead alone", "eda080", 3, 0xFFFD, 1},
        {"length shorter than the bytes", "f09f9880", 1, 0xFFFD, 1},
    };
    for (const Case &c : cases) {
        std::string bytes = fromHex(c.hex);
        // A value that no row expects, so a call that leaves cp unset is caught even where 0 is
        // the right answer.
        int32_t cp = -7;
        // The count tells a caller where to resume. C3 41 uses 1, so the 'A' is decoded next; ED
        // A0 80 also uses 1, which leaves A0 and 80 to become replacement characters of their own.
        EXPECT_EQ(tavDecodeUTF8_Buffer(bytes.data(), c.length, &cp), c.used) << c.name;
        EXPECT_EQ(cp, c.cp) << c.name;
    }
    int32_t cp = -7;
    // A null input uses no bytes and sets the code point to 0, whatever the length says. A null
    // result pointer is allowed too, and the count still comes back.
    EXPECT_EQ(tavDecodeUTF8_Buffer(nullptr, 4, &cp), 0);
    EXPECT_EQ(cp, 0);
    EXPECT_EQ(tavDecodeUTF8_Buffer("A", 1, nullptr), 1);
}

// Follows the context's fields from byte to byte. The steps build on each other, so their order
// matters up to the second initialisation.
TEST(Utf8Decode, ContextStatesAcrossBytes)
{
    UnicodeContext ctx;
    EXPECT_EQ(tavInitializeUnicodeContext(&ctx), &ctx);
    EXPECT_EQ(ctx.result_state, 10);

    EXPECT_EQ(tavDecodeUTF8(&ctx, 0xC3), 0);
    EXPECT_EQ(ctx.sequence_state, 1);
    EXPECT_EQ(ctx.expected_bytes, 1);
    // C3 carries the bits 00011 and A9 the bits 101001: 3 * 64 + 41 = 233, which is 0xE9.
    EXPECT_EQ(tavDecodeUTF8(&ctx, 0xA9), 0xE9);
    EXPECT_EQ(ctx.bytes_consumed, 2);
    EXPECT_EQ(ctx.sequence_state, 0);

    // 0xFF marks the context until it is initialised again, while decoding goes on.
    EXPECT_EQ(tavDecodeUTF8(&ctx, 0xFF), 0xFFFD);
    EXPECT_EQ(ctx.result_state, 1);
    EXPECT_EQ(tavDecodeUTF8(&ctx, 0xE2), 0);
    EXPECT_EQ(tavDecodeUTF8(&ctx, 0x82), 0);
    EXPECT_EQ(tavDecodeUTF8(&ctx, 0xAC), 0x20AC);
    // Still 1 after a euro sign decoded without error: good input does not clear the mark.
    EXPECT_EQ(ctx.result_state, 1);

    tavInitializeUnicodeContext(&ctx);
    EXPECT_EQ(tavDecodeUTF8(&ctx, 0xE2), 0);
    // The carriage return breaks the sequence begun by E2. The call reports the break, and the
    // byte itself is held for tavDecodeUTF8_Pending, which hands it out once and then answers -1.
    EXPECT_EQ(tavDecodeUTF8(&ctx, 0x0D), 0xFFFD);
    EXPECT_EQ(ctx.result_state, 2);
    EXPECT_EQ(tavDecodeUTF8_Pending(&ctx), 0x0D);
    EXPECT_EQ(tavDecodeUTF8_Pending(&ctx), -1);

    // Given null, the function allocates a context, and the caller has to delete it.
    UnicodeContext *owned = tavInitializeUnicodeContext(nullptr);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->result_state, 10);
    EXPECT_EQ(tavDecodeUTF8(owned, 'x'), 'x');
    delete owned;

    EXPECT_EQ(tavDecodeUTF8(nullptr, 'x'), 0);
    EXPECT_EQ(tavDecodeUTF8_Pending(nullptr), -1);
}

// Holds the four ways of encoding or measuring a code point to one expected byte string. In the
// last row -23 stands for the byte 256 - 23 = 233, or E9.
TEST(Utf8Encode, BytesOfCodePoints)
{
    struct Case {
        int32_t cp;
        const char *hex;
    } cases[] = {
        {0x41, "41"},
        {0x7F, "7f"},
        {0x80, "c280"},
        {0xE9, "c3a9"},
        {0x7FF, "dfbf"},
        {0x800, "e0a080"},
        {0x20AC, "e282ac"},
        {0xFFFF, "efbfbf"},
        {0x10000, "f0908080"},
        {0x1F600, "f09f9880"},
        {0x10FFFF, "f48fbfbf"},
        // No UTF-8 form: written as U+FFFD rather than bytes readers refuse.
        {0xD800, "efbfbd"},
        {0xDFFF, "efbfbd"},
        {0x110000, "efbfbd"},
        {0x7FFFFFFF, "efbfbd"},
        // A sign-extended char keeps its byte.
        {-23, "e9"},
    };
    for (const Case &c : cases) {
        std::string expected = fromHex(c.hex);
        char out[8];
        // The filler shows where writing stopped. A euro sign takes out[0] to out[2] and a
        // terminator in out[3], so out[4] must still be 'Z'.
        std::memset(out, 'Z', sizeof out);
        int size = tavUnicodeToUTF8_Buffer(c.cp, out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(size)), expected) << std::hex << c.cp;
        EXPECT_EQ(out[size], '\0') << std::hex << c.cp;
        EXPECT_EQ(out[size + 1], 'Z') << std::hex << c.cp;
        EXPECT_EQ(tavUTF8Size(c.cp), size) << std::hex << c.cp;
        EXPECT_EQ(std::string(tavUnicodeToUTF8(c.cp)), expected) << std::hex << c.cp;
        EXPECT_EQ(tavUnicodeToUTF8String(c.cp), expected) << std::hex << c.cp;
    }
}

TEST(Utf8Encode, NoCharacter)
{
    char out[6] = {'Z', 'Z', 'Z', 'Z', 'Z', 'Z'};
    // For -1 nothing is written, not even a terminator, so the buffer keeps its first 'Z'.
    EXPECT_EQ(tavUnicodeToUTF8_Buffer(-1, out), 0);
    EXPECT_EQ(out[0], 'Z');
    EXPECT_EQ(tavUnicodeToUTF8_Buffer(0x41, nullptr), 0);
    EXPECT_STREQ(tavUnicodeToUTF8(-1), "");
    EXPECT_EQ(tavUnicodeToUTF8String(-1), "");
    // Code point 0 gives an empty string here, not a string holding one NUL; the round-trip test
    // below has to allow for that.
    EXPECT_EQ(tavUnicodeToUTF8String(0), "");
    EXPECT_EQ(tavUTF8Size(-1), 1);
}

// Pairs of neighbours fix where a range ends: U+115F is two cells wide and U+1160 none, U+D7A3 two
// and U+D7A4 one. Control characters and negative values give -1, while NUL gives 0.
TEST(Utf8CellWidth, ExamplesAndRangeEdges)
{
    struct Case {
        int32_t cp;
        int width;
    } cases[] = {
        {0x41, 1},    {0x0301, 0},   {0x00AD, 1},  {0x4E00, 2},  {0x303F, 1},  {0xFF01, 2},  {0x1F600, 1}, {0x7F, -1},
        {0x9F, -1},   {0xA0, 1},     {0x200B, 0},  {0, 0},       {0x1F, -1},   {0x20, 1},    {-5, -1},     {0x0300, 0},
        {0x036F, 0},  {0x0370, 1},   {0x0483, 0},  {0x0487, 1},  {0x0488, 0},  {0x0489, 0},  {0x0591, 0},  {0x05BD, 0},
        {0x05BE, 1},  {0x1160, 0},   {0x11FF, 0},  {0x1100, 2},  {0x115F, 2},  {0x10FF, 1},  {0x1D242, 0}, {0x1D244, 0},
        {0x1D245, 1}, {0xE0001, 0},  {0xE0002, 1}, {0xE0020, 0}, {0xE007F, 0}, {0xE0100, 0}, {0xE01EF, 0}, {0xE01F0, 1},
        {0x2329, 2},  {0x232A, 2},   {0x232B, 1},  {0x2E7F, 1},  {0x2E80, 2},  {0x303E, 2},  {0x3040, 2},  {0xA4CF, 2},
        {0xA4D0, 1},  {0xAC00, 2},   {0xD7A3, 2},  {0xD7A4, 1},  {0xF900, 2},  {0xFAFF, 2},  {0xFE10, 2},  {0xFE19, 2},
        {0xFE1A, 1},  {0xFE30, 2},   {0xFE6F, 2},  {0xFF00, 2},  {0xFF60, 2},  {0xFF61, 1},  {0xFFE0, 2},  {0xFFE6, 2},
        {0xFFE7, 1},  {0x20000, 2},  {0x2FFFD, 2}, {0x2FFFE, 1}, {0x30000, 2}, {0x3FFFD, 2}, {0x3FFFE, 1}, {0x302A, 0},
        {0xFEFF, 0},  {0x10FFFF, 1}, {0x3099, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cell_wcwidth(c.cp), c.width) << std::hex << c.cp;
}

TEST(Utf8Fuzz, RandomBytesDecodeTheSameEveryWayAndReencodeCleanly)
{
    std::mt19937 random(20261212);
    for (int round = 0; round < 4000; ++round) {
        // Zero to 23 bytes, so empty input is covered as well.
        std::string bytes(random() % 24, '\0');
        for (char &c : bytes) {
            // Mostly high bytes so that sequences start, break and overrun often.
            unsigned value = random() % 4 ? 0x80 + random() % 0x80 : random() % 0x80;
            c = static_cast<char>(value);
        }
        std::vector<int32_t> whole = decodeWhole(bytes);
        // The expected list is built on a copy, because whole is used again below without the
        // added 'A'.
        ASSERT_EQ(decodeByteByByte(bytes + "A"), [&] {
            std::vector<int32_t> v = whole;
            v.push_back('A');
            return v;
        }()) << round;

        std::string reencoded;
        for (int32_t cp : whole) {
            ASSERT_TRUE(cp >= 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) << cp;
            char out[6];
            int size = tavUnicodeToUTF8_Buffer(cp, out);
            // Appending by size and not up to the terminator keeps a NUL that was decoded from the
            // input. Replacement characters are written as EF BF BD, so broken input gives the
            // same list the second time round.
            reencoded.append(out, static_cast<size_t>(size));
            int width = cell_wcwidth(cp);
            ASSERT_TRUE(width >= -1 && width <= 2);
        }
        // Decoding what we wrote gives the same code points back.
        ASSERT_EQ(decodeWhole(reencoded), whole) << round;
    }
}

TEST(Utf8Fuzz, RandomCodePointsRoundTrip)
{
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round) {
        int32_t cp = static_cast<int32_t>(random() % 0x110000);
        // Surrogates are left out because the encoder writes U+FFFD for them, which would not
        // decode to the same value.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        std::string bytes = tavUnicodeToUTF8String(cp);
        // The string form is empty for 0, so the single NUL byte is put in by hand to give the
        // decoder something to read.
        if (cp == 0)
            bytes.assign(1, '\0');
        int32_t decoded = -1;
        ASSERT_EQ(tavDecodeUTF8_Buffer(bytes.data(), bytes.size(), &decoded), static_cast<int>(bytes.size()));
        ASSERT_EQ(decoded, cp);
    }
}

}  // namespace
