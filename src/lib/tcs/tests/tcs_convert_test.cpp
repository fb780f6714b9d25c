/*
 * Checks that both forms of TCSConvert turn the same text into the same codes, and that neither
 * form overruns its buffer or its input. Tables of text and expected codes go through two helpers,
 * which return each form's result as a plain vector so that one expected list serves both. The
 * notation, length and capacity cases need no Unicode tables. The UTF-8 test loads the
 * process-wide tables from a generated code-page file first, and they stay loaded after it.
 */
#include "src/lib/tcs/tcs_unicode.h"

#include "src/lib/tcs/tests/tcs_test_files.h"
#include "support/key_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<unsigned> bufferForm(const char *text)
{
    // A text here may give at most 63 codes; a longer one would be cut and no longer match the
    // string form.
    unsigned short codes[64];
    int count = TCSConvert(codes, 64, text, 2);
    EXPECT_EQ(codes[count], 0) << text;
    return std::vector<unsigned>(codes, codes + count);
}

std::vector<unsigned> stringForm(const char *text)
{
    TCSString codes = TCSConvert(text, 0);
    return std::vector<unsigned>(codes.begin(), codes.end());
}

struct NotationCase {
    const char *name;
    const char *text;
    std::vector<unsigned> codes;
};

// Cases that hold with or without the Unicode tables.
const NotationCase kNotationCases[] = {
    {"characters and ESC", "a<ESC>b", {609, 27, 610}},
    {"control letter", "<^c>x", {3, 632}},
    {"control bracket", "<^[>", {27}},
    {"number", "<65>", {65}},
    {"number with trailing text", "<65abc>", {65}},
    {"esc in lower case", "<esc>", {27}},
    {"key name", "<F1>", {static_cast<unsigned short>(keyid("F1"))}},
    {"key name in lower case", "<c-home>", {static_cast<unsigned short>(keyid("C-HOME"))}},
    {"unknown key name", "<NOSUCHKEY>", {0xFFFE}},
    {"the name none", "<NONE>", {0xFFFF}},
    {"no closing bracket", "x<66", {632, 66}},
    {"empty token", "<>", {static_cast<unsigned short>(keyid(""))}},
    {"number beyond int keeps its low 16 bits", "<99999999999>", {99999999999 & 0xFFFF}},
    {"tab byte", "\t", {9}},
    {"Latin-1 byte", "\xE9", {233}},
    {"DEL byte", "\x7F", {127}},
    {"empty", "", {}},
};

// A printable ASCII byte becomes 512 plus its value, so 'a' (97) gives 609, while control codes
// and bytes from 127 up keep their own value. Codes are 16 bits wide: 99999999999 is 0x174876E7FF
// and leaves 0xE7FF.
TEST(TcsConvertNotation, BothFormsReadTheNotation)
{
    for (const NotationCase &c : kNotationCases) {
        EXPECT_EQ(bufferForm(c.text), c.codes) << c.name;
        EXPECT_EQ(stringForm(c.text), c.codes) << c.name;
    }
}

TEST(TcsConvertNotation, OverlongTokenIsCutNotOverflowed)
{
    // The rest of a cut token must still be skipped up to its '>': the token gives one code and
    // the x after it gives 632.
    std::string text = "<" + std::string(1000, 'Q') + ">x";
    std::vector<unsigned> codes = bufferForm(text.c_str());
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[1], 632u);
    EXPECT_EQ(stringForm(text.c_str()).size(), 2u);
    std::string digits = "<" + std::string(600, '9') + ">";
    EXPECT_EQ(stringForm(digits.c_str()).size(), 1u);
}

TEST(TcsConvertNotation, BufferFormStopsAtItsCapacity)
{
    struct Case {
        size_t capacity;
        int count;
    } cases[] = {{1, 0}, {2, 1}, {4, 3}, {10, 6}};
    for (const Case &c : cases) {
        unsigned short codes[12];
        // The fill value marks untouched elements; the array is longer than the largest capacity,
        // so codes[c.capacity] can be read as a guard.
        std::fill(codes, codes + 12, 0xAAAA);
        EXPECT_EQ(TCSConvert(codes, c.capacity, "abcdef", 2), c.count) << c.capacity;
        EXPECT_EQ(codes[c.count], 0) << c.capacity;
        EXPECT_EQ(codes[c.capacity], 0xAAAA) << "wrote past capacity " << c.capacity;
    }
    unsigned short one[1] = {7};
    // With capacity 0 there is no room even for the ending 0, so the element keeps its 7.
    EXPECT_EQ(TCSConvert(one, 0, "abc", 2), 0);
    EXPECT_EQ(one[0], 7);
    EXPECT_EQ(TCSConvert(one, 1, nullptr, 2), 0);
    EXPECT_EQ(one[0], 0);
}

TEST(TcsConvertNotation, StringFormLengthAndNull)
{
    EXPECT_TRUE(TCSConvert(nullptr, 5).empty());
    EXPECT_EQ(TCSConvert("abc", 2), (TCSString{609, 610}));
    // A NUL inside the given length still ends the text, so the b is dropped.
    EXPECT_EQ(TCSConvert(std::string("a\0b", 3)), (TCSString{609}));
    EXPECT_EQ(TCSConvert(std::string("<^a>")), (TCSString{1}));
}

TEST(TcsConvertNotation, Utf8CharactersBecomeTheirCodes)
{
    ASSERT_EQ(TCS_UnicodeInit(tcstest::generatedFile("codepage.dat").c_str()), 0);
    // A well-formed character with a code gives that one code; otherwise each byte stands for
    // itself, as E2 82 AC gives three codes. The literal after \xC3 is split because the hex
    // escape would take in the A.
    const NotationCase cases[] = {
        {"e acute", "\xC3\xA9", {642}},
        {"box line", "\xE2\x94\x80", {708}},
        {"A grave beyond code page 437", "x\xC3\x80", {632, 768}},
        {"euro has no code: its bytes", "\xE2\x82\xAC", {0xE2, 0x82, 0xAC}},
        {"broken sequence",
         "\xC3"
         "A",
         {0xC3, 577}},
        {"over-long form", "\xC0\xAF", {0xC0, 0xAF}},
        {"surrogate", "\xED\xA0\x80", {0xED, 0xA0, 0x80}},
        {"cut at the end", "\xE2\x94", {0xE2, 0x94}},
        {"lone Latin-1 byte", "\xE9", {233}},
    };
    for (const NotationCase &c : cases) {
        EXPECT_EQ(bufferForm(c.text), c.codes) << c.name;
        EXPECT_EQ(stringForm(c.text), c.codes) << c.name;
    }
    // A length that cuts a sequence cuts the character.
    EXPECT_EQ(TCSConvert("\xE2\x94\x80", 2), (TCSString{0xE2, 0x94}));
    // A buffer that ends with the length (no NUL after it) is never read
    // past its end while a sequence is decoded.
    for (const std::string bytes : {"\xE2\x94", "\xE2", "\xC3", "x\xE2\x94"}) {
        // The block has exactly the text's size, so a memory checker can catch a read of even one
        // byte beyond it.
        std::unique_ptr<char[]> exact(new char[bytes.size()]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        TCSString codes = TCSConvert(exact.get(), bytes.size());
        EXPECT_EQ(codes.size(), bytes.size()) << bytes;
    }
}

}  // namespace
