// Checks of the generated character-table files against the machine's own
// converters (iconv) and against the built-in tables.
#include "src/lib/tcs/tcs_keymap.h"
#include "src/lib/tcs/tcs_tables.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "src/lib/tcs/tests/tcs_test_files.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <memory>
#include <string>

namespace {

using tcstest::generatedFile;

// One character through iconv: the Unicode value of bytes, or the bytes of a
// Unicode value; 0 / empty when iconv has none.
class Converter {
public:
    // iconv_open takes the target charset first, then the source, so Converter("UTF-16LE", "BIG5")
    // decodes Big5. A failed open leaves iconv_t(-1) in the handle, and the tests check ok()
    // before they call run().
    Converter(const char *to, const char *from) : handle_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (handle_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(handle_);
    }
    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    // Converts the whole input in one call or gives nothing: an invalid or incomplete sequence, or
    // a result over 16 bytes, ends in an empty string.
    std::string run(const std::string &input)
    {
        // With null buffers iconv goes back to its initial state, so what an earlier failed
        // conversion left behind cannot change this one.
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        std::string in = input;
        char out[16];
        char *inPointer = in.data();
        size_t inLeft = in.size();
        char *outPointer = out;
        size_t outLeft = sizeof out;
        if (iconv(handle_, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1) || inLeft)
            return {};
        return std::string(out, outPointer);
    }

private:
    iconv_t handle_;
};

// Accepts exactly one UTF-16 unit, since the tables have 16-bit entries. A surrogate pair or a
// two-character result has four bytes and gives 0, the same answer as for bytes iconv cannot
// convert.
unsigned decodeToUnicode(Converter &converter, const std::string &bytes)
{
    std::string utf16 = converter.run(bytes);
    if (utf16.size() != 2)
        return 0;
    return static_cast<unsigned char>(utf16[0]) | static_cast<unsigned char>(utf16[1]) << 8;
}

std::string encodeUnicode(Converter &converter, unsigned u)
{
    std::string utf16{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    return converter.run(utf16);
}

class TcsGeneratedData : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(TCS_UnicodeInit(generatedFile("codepage.dat").c_str()), 0); }
};

// One character set to compare. The tables come as functions, so the test asks for them only after
// the suite's set-up has run. toUnicode is indexed by code and fromUnicode by Unicode value; the
// latter yields the index form, which for GB2312 differs from the bytes iconv uses.
struct DoubleByteCase {
    const char *name;
    const char *charset;
    uint16_t *(*toUnicode)();
    uint16_t *(*fromUnicode)();
    // Bytes of a table index, empty when the index is not a code.
    std::string (*bytesOf)(unsigned index);
};

// The index holds the 7-bit row and cell, each 0x21 to 0x7E, while EUC-CN sets the top bit of both
// bytes: index 0x3021 becomes 0xB0 0xA1.
std::string gb2312Bytes(unsigned index)
{
    unsigned lead = index >> 8, trail = index & 0xFF;
    if (lead < 0x21 || lead > 0x7E || trail < 0x21 || trail > 0x7E)
        return {};
    return {static_cast<char>(lead | 0x80), static_cast<char>(trail | 0x80)};
}

// Indexes 0xA1 to 0xDF are single-byte half-width katakana and must be tested first, as their lead
// would be 0. ASCII indexes also have lead 0 and count as no code, so the table must hold 0 there.
// Trail 0x7F passes the range, which leaves its expected value to iconv.
std::string sjisBytes(unsigned index)
{
    if (index >= 0xA1 && index <= 0xDF)
        return {static_cast<char>(index)};
    unsigned lead = index >> 8, trail = index & 0xFF;
    if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) || trail < 0x40 || trail > 0xFC)
        return {};
    return {static_cast<char>(lead), static_cast<char>(trail)};
}

std::string big5Bytes(unsigned index)
{
    unsigned lead = index >> 8, trail = index & 0xFF;
    if (lead < 0xA1 || lead > 0xF9 || !((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE)))
        return {};
    return {static_cast<char>(lead), static_cast<char>(trail)};
}

TEST_F(TcsGeneratedData, DoubleByteTablesAgreeWithIconvBothWays)
{
    const DoubleByteCase cases[] = {
        {"GB2312", "EUC-CN", TCS_GB23122UnicodeTable, TCS_Unicode2GB2312Table, gb2312Bytes},
        {"Shift-JIS", "SHIFT_JIS", TCS_SJIS2UnicodeTable, TCS_Unicode2SJISTable, sjisBytes},
        {"Big5", "BIG5", TCS_Big52UnicodeTable, TCS_Unicode2Big5Table, big5Bytes},
    };
    for (const DoubleByteCase &c : cases) {
        Converter decoder("UTF-16LE", c.charset), encoder(c.charset, "UTF-16LE");
        ASSERT_TRUE(decoder.ok() && encoder.ok()) << c.name;
        const uint16_t *toUnicode = c.toUnicode(), *fromUnicode = c.fromUnicode();
        ASSERT_TRUE(toUnicode && fromUnicode) << c.name;
        int codes = 0, mismatches = 0;
        // Ten mismatches end the walk, so a wrong table does not print tens of thousands of
        // failures. One bad code can count twice, once for each direction.
        for (unsigned index = 0; index < 65536 && mismatches < 10; ++index) {
            std::string bytes = c.bytesOf(index);
            if (bytes.empty()) {
                EXPECT_EQ(toUnicode[index], 0) << c.name << " " << std::hex << index;
                continue;
            }
            unsigned expected = decodeToUnicode(decoder, bytes);
            if (toUnicode[index] != expected) {
                ++mismatches;
                ADD_FAILURE() << c.name << " code " << std::hex << index << " gives " << toUnicode[index] << ", iconv "
                              << expected;
            }
            if (!expected)
                continue;
            ++codes;
            // Back: the code that iconv writes for the character.
            std::string back = encodeUnicode(encoder, expected);
            // The bytes join with the first as the high one, so 0xA4 0x40 gives 0xA440 and a
            // single 0xB1 stays 0xB1.
            unsigned backIndex = 0;
            for (char byte : back)
                backIndex = backIndex << 8 | static_cast<unsigned char>(byte);
            // EUC-CN output has the top bits set, but the table keeps the 7-bit form: 0xB0A1 &
            // 0x7F7F is 0x3021.
            if (c.bytesOf == gb2312Bytes)
                backIndex &= 0x7F7F;
            // Compared with backIndex and not with index: where two codes decode to one character,
            // the table has to hold the one iconv writes.
            if (fromUnicode[expected] != backIndex) {
                ++mismatches;
                ADD_FAILURE() << c.name << " U+" << std::hex << expected << " gives " << fromUnicode[expected]
                              << ", iconv " << backIndex;
            }
        }
        // Without this floor the test would pass if iconv and the table both gave 0 everywhere.
        EXPECT_GT(codes, 6000) << c.name;
    }
}

TEST_F(TcsGeneratedData, RepertoireCodesConvertToUnicodeAndBack)
{
    int assigned = 0;
    for (unsigned code = 512; code < 1120; ++code) {
        unsigned u = TCS_tcs2unicode[code];
        if (!u)
            continue;
        ++assigned;
        EXPECT_EQ(TCS_unicode2tcs[u], code) << code;
    }
    EXPECT_EQ(assigned, 255 + 40);  // code page 437 without position 0, and 40 more
    // The first 256 positions follow code page 437, so 544 is 512 + 0x20, the space, and 639 is
    // 512 + 0x7F, the house at U+2302. The extra characters come from 768 on.
    struct Case {
        unsigned code, unicode;
    } cases[] = {{544, ' '},    {577, 'A'},    {516, 0x2666}, {533, 0x00A7}, {639, 0x2302},
                 {708, 0x2500}, {767, 0x00A0}, {768, 0x00C0}, {822, 0x2260}, {834, 0x00F8}};
    for (const Case &c : cases)
        EXPECT_EQ(TCSToUnicode(c.code), c.unicode) << c.code;
    EXPECT_EQ(TCSToUnicode(512), 0u);
    EXPECT_EQ(TCSToUnicode(0xE9), 0xE9u);  // a byte read as Latin-1
    EXPECT_EQ(TCSToUnicode(1119), 0u);     // unassigned
}

// Keys have private-use code points at 0xF000 plus the key code, so 297 arrives as 0xF129. Points
// such as 0xF700 are a second way in.
TEST_F(TcsGeneratedData, KeysArriveAsKeyCodes)
{
    struct Case {
        unsigned unicode, code;
    } cases[] = {{0xF000 + 297, 297}, {0xF700, 276}, {0xF701, 277}, {0xF702, 279},
                 {0xF703, 278},       {0xF704, 256}, {0xF70F, 267}, {0xF000 + 1120, 1120}};
    for (const Case &c : cases)
        EXPECT_EQ(TCS_unicode2tcs[c.unicode], c.code) << std::hex << c.unicode;
    // The platform's arrow code points win the inverse for the arrow keys.
    EXPECT_EQ(TCS_tcs2unicode[276], 0xF700);
    EXPECT_EQ(TCS_tcs2unicode[297], 0xF000 + 297);
    // 0xF704 leads to 256 as well, but the inverse holds one value per code, and for this key it
    // is 0xF100.
    EXPECT_EQ(TCS_tcs2unicode[256], 0xF000 + 256);
    EXPECT_EQ(TCS_unicode2tcs[0x0D], 0);  // control characters stay themselves
}

// The bytes in each range must lead to a code that has a character. VT200DMN is indexed by byte
// minus 0x80, so its range 0x20 to 0x7F stands for bytes 0xA0 to 0xFF.
TEST_F(TcsGeneratedData, BuiltinTablesNameAssignedCharacters)
{
    struct Case {
        const char *name;
        const uint16_t *table;
        int first, last;
    } cases[] = {
        {"DEC special graphics", VT200DSG.data(), 0x20, 0x7F},
        {"DEC multinational", VT200DMN.data(), 0x20, 0x7F},
        {"VT100 graphics", VT100SG.data(), 0x5F, 0x7F},
        {"code page default", EMCPTOTCS.data(), 1, 255},  // byte 0 is position 0, which has no character
    };
    for (const Case &c : cases)
        for (int b = c.first; b <= c.last; ++b)
            EXPECT_NE(TCSToUnicode(c.table[b]), 0u) << c.name << " byte " << b << " code " << c.table[b];
    struct Glyph {
        int byte;
        unsigned unicode;
    } glyphs[] = {{'q', 0x2500}, {'x', 0x2502}, {'l', 0x250C}, {'`', 0x2666}, {'a', 0x2592},
                  {'o', 0x23BA}, {'s', 0x23BD}, {'|', 0x2260}, {'~', 0x00B7}};
    for (const Glyph &g : glyphs) {
        EXPECT_EQ(TCSToUnicode(VT200DSG[g.byte]), g.unicode) << static_cast<char>(g.byte);
        EXPECT_EQ(TCSToUnicode(VT100SG[g.byte]), g.unicode) << static_cast<char>(g.byte);
    }
}

TEST_F(TcsGeneratedData, DecMultinationalFollowsTheDecStandard)
{
    // The DEC multinational set is ISO Latin-1 but for these bytes; its
    // reserved positions show the blank.
    struct Difference {
        int byte;
        unsigned unicode;
    } differences[] = {{0xA8, 0x00A4}, {0xD7, 0x0152}, {0xDD, 0x0178}, {0xF7, 0x0153}, {0xFD, 0x00FF}};
    const int reserved[] = {0xA0, 0xA4, 0xA6, 0xAC, 0xAD, 0xAE, 0xAF, 0xB4, 0xB8, 0xBE, 0xD0, 0xDE, 0xF0, 0xFE, 0xFF};
    for (int b = 0xA0; b <= 0xFF; ++b) {
        // Starts from the Latin-1 value, which equals the byte, then lets the two lists override
        // it: 0xC4 stays U+00C4, 0xA8 is expected as U+00A4, and 0xA4 becomes a blank.
        unsigned expected = static_cast<unsigned>(b);
        for (const Difference &d : differences)
            if (d.byte == b)
                expected = d.unicode;
        for (int r : reserved)
            if (r == b)
                expected = ' ';
        EXPECT_EQ(TCSToUnicode(VT200DMN[b - 0x80]), expected) << std::hex << "byte " << b;
    }
}

TEST_F(TcsGeneratedData, SingleBytePagesAgreeWithIconv)
{
    struct Case {
        const char *section;
        const char *charset;
        const char *file;
    } cases[] = {
        {"STD 437 MS-DOS Latin US", "CP437", "codepage.dat"},
        {"STD 850 MS-DOS Latin 1", "CP850", "codepage.dat"},
        {"STD 852 MS-DOS Latin 2", "CP852", "codepage.dat"},
        {"STD 1252 Windows Latin 1", "CP1252", "codepage.dat"},
        {"STD 1250 Windows Central European", "CP1250", "codepage.dat"},
        {"STD ISO 8859-15", "ISO-8859-15", "codepage.dat"},
        {"STD 037 EBCDIC US Canada", "IBM037", "ibmcodepage.dat"},
        {"STD 273 EBCDIC Germany Austria", "IBM273", "ibmcodepage.dat"},
    };
    for (const Case &c : cases) {
        std::string file = generatedFile(c.file);
        // One section name serves both loads, as the loader adds .cpi for type 0 and .cpo for type
        // 1. With TCSFreeTbl as deleter the tables are also released when an assertion leaves the
        // test early.
        std::unique_ptr<uint16_t, int (*)(void *)> in(static_cast<uint16_t *>(TCSLoadTbl(0, file.c_str(), c.section)),
                                                      TCSFreeTbl);
        std::unique_ptr<char, int (*)(void *)> out(static_cast<char *>(TCSLoadTbl(1, file.c_str(), c.section)),
                                                   TCSFreeTbl);
        ASSERT_TRUE(in && out) << c.section;
        Converter decoder("UTF-16LE", c.charset);
        ASSERT_TRUE(decoder.ok()) << c.charset;
        int shown = 0;
        for (int b = 0; b < 256; ++b) {
            unsigned u = decodeToUnicode(decoder, std::string(1, static_cast<char>(b)));
            // The test is on the character and not on the byte, since EBCDIC pages place their
            // controls elsewhere. It also skips bytes that iconv cannot decode, which give 0.
            if (u < 0x20 || (u >= 0x7F && u < 0xA0))
                continue;  // control bytes show their code page 437 graphic
            unsigned code = in.get()[b];
            if (TCS_unicode2tcs[u]) {
                ++shown;
                EXPECT_EQ(code, TCS_unicode2tcs[u]) << c.section << " byte " << b;
                char back = 0;
                EXPECT_EQ(TCStoCP(code, &back, out.get()), 1);
                // Compares characters, not bytes, so a page where two bytes mean the same
                // character passes with either.
                EXPECT_EQ(decodeToUnicode(decoder, std::string(1, back)), u) << c.section << " byte " << b;
            } else {
                EXPECT_EQ(code, 512u + '?') << c.section << " byte " << b;
            }
        }
        // At least 95 bytes, as many as printable ASCII has, must have taken the first branch;
        // otherwise the page was hardly compared.
        EXPECT_GT(shown, 94) << c.section;
    }
}

TEST_F(TcsGeneratedData, FontCoverageMaps)
{
    std::string file = generatedFile("codepage.dat");
    std::unique_ptr<uint8_t, int (*)(void *)> mono(
        static_cast<uint8_t *>(TCSLoadTbl(16, file.c_str(), "DroidSansMono.unf")), TCSFreeTbl);
    std::unique_ptr<uint8_t, int (*)(void *)> fallback(
        static_cast<uint8_t *>(TCSLoadTbl(16, file.c_str(), "DroidSansFallback.unf")), TCSFreeTbl);
    // A coverage map has one bit per code point, lowest bit first: 'A' is 65, so byte 8, bit 1.
    auto has = [](const uint8_t *map, unsigned c) { return (map[c / 8] >> (c % 8)) & 1; };
    EXPECT_TRUE(has(mono.get(), 'A'));
    EXPECT_TRUE(has(mono.get(), 0x2500));
    EXPECT_FALSE(has(mono.get(), 0x4E00));
    EXPECT_TRUE(has(fallback.get(), 0x4E00));
}

TEST_F(TcsGeneratedData, DefaultKeyboardSchemeLoads)
{
    // The name is given without an extension, and the loader adds .dat. TCSKeyLoad returns null
    // for a file it cannot open.
    TCSKeymap *keymap = TCSKeyLoad(generatedFile("keyboard").c_str(), "default.keyboard");
    ASSERT_NE(keymap, nullptr);
    TCSFreeKeymap(keymap);
}

}  // namespace
