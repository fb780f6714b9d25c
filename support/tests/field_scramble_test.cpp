/*
 * Tests tsldecrypt, which turns printable text back into a field: four characters carry three
 * bytes, six bits each, and the bytes are combined with a repeating eight-byte key. The tests
 * build the matching encoder themselves: one helper packs the bits, another learns the key by
 * decoding packed zero bytes, and scramble joins the two. Because the key comes from the decoder,
 * the round trips check packing and limits, not one particular key. Other tests feed in malformed
 * texts, tight buffers and random input.
 */
#include "support/field_scramble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The decoder keeps its key to itself. Zero bytes come out of it as the key
// bytes, so packing eight zero bytes and decoding them reveals it.
std::string packWithoutKey(const std::string &bytes);

std::vector<unsigned char> keyOfTheDecoder()
{
    std::string packed = packWithoutKey(std::string(8, '\0'));
    char out[16];
    // Eight zero bytes pack into two full groups and a short one, 12 characters. A zero byte in
    // the key would decode to a NUL and shorten the result, so getting 8 also shows that the key
    // has none.
    EXPECT_EQ(tsldecrypt(packed.c_str(), out, static_cast<int>(packed.size()), sizeof out), 8);
    return std::vector<unsigned char>(out, out + 8);
}

// Packs bytes six bits to a character, the way the scrambled form carries them,
// with 'p' marking the end inside a short last group and the reserved
// characters replaced by their letters.
std::string packWithoutKey(const std::string &input)
{
    // Viewed as unsigned so that bytes from 0x80 up do not turn negative before the shifts.
    const unsigned char *b = reinterpret_cast<const unsigned char *>(input.data());
    std::string packed;
    // Values 0 to 63 become the characters 32 to 95. The six reserved ones move to the letters q
    // to v, which lie above that range and so cannot be mistaken for another value; 0, for
    // instance, becomes a blank and then 'q'.
    auto put = [&](int value) {
        char c = static_cast<char>(value + 32);
        switch (c) {
        case ' ': c = 'q'; break;
        case '\'': c = 'r'; break;
        case '"': c = 's'; break;
        case '$': c = 't'; break;
        case '\\': c = 'u'; break;
        case '^': c = 'v'; break;
        default: break;
        }
        packed.push_back(c);
    };
    for (size_t i = 0; i < input.size(); i += 3) {
        size_t left = input.size() - i;
        unsigned b0 = b[i], b1 = left > 1 ? b[i + 1] : 0, b2 = left > 2 ? b[i + 2] : 0;
        // The low bits go first. For "abc", bytes 0x61 0x62 0x63, the four values are 33, 9, 54
        // and 24, which gives "A)V8".
        put(b0 & 0x3F);
        put(((b0 >> 6) & 3) | ((b1 & 0x0F) << 2));
        // A single byte needs two characters, and two bytes need three; the 'p' filling brings
        // each group to four, the size the decoder insists on.
        if (left == 1) {
            packed += "pp";
            break;
        }
        put(((b1 >> 4) & 0x0F) | ((b2 & 3) << 4));
        if (left == 2) {
            packed += "p";
            break;
        }
        put((b2 >> 2) & 0x3F);
    }
    return packed;
}

// The test-only encoder: the field combined with the key, then packed.
std::string scramble(const std::string &field)
{
    // The key is fetched once, on the first call, and kept for later ones.
    static const std::vector<unsigned char> key = keyOfTheDecoder();
    std::string combined = field;
    // XOR undoes itself, so combining with the same key byte at the same position is all the
    // decoder has to reverse.
    for (size_t i = 0; i < combined.size(); ++i)
        combined[i] = static_cast<char>(combined[i] ^ key[i % 8]);
    return packWithoutKey(combined);
}

int decode(const std::string &text, std::string *field)
{
    // Sized for the largest possible result plus its NUL: 4 characters give 3 + 1 bytes, and an
    // empty text still gets 1. A result that did not fit would be refused.
    std::vector<char> out(text.size() * 3 / 4 + 1, 'Z');
    int result = tsldecrypt(text.c_str(), out.data(), static_cast<int>(text.size()), out.size());
    *field = result >= 0 ? std::string(out.data(), static_cast<size_t>(result)) : std::string();
    return result;
}

TEST(FieldScrambleKey, EightNonZeroBytesAppliedCyclically)
{
    std::vector<unsigned char> key = keyOfTheDecoder();
    for (unsigned char k : key)
        EXPECT_NE(k, 0);
    // Sixteen zero bytes bring out the key twice, so equal halves show that it repeats after
    // eight.
    std::string packed = packWithoutKey(std::string(16, '\0'));
    char out[20];
    ASSERT_EQ(tsldecrypt(packed.c_str(), out, static_cast<int>(packed.size()), sizeof out), 16);
    EXPECT_EQ(std::memcmp(out, out + 8, 8), 0);
}

TEST(FieldScrambleDecode, FieldsComeBack)
{
    // The short fields cover each shape of the last group, with one, two or three bytes. The
    // 288-byte field packs into 384 characters, the longest text the decoder takes.
    const std::string fields[] = {
        "",
        "a",
        "ab",
        "abc",
        "password",
        "s3cr3t with blanks",
        "quotes ' \" $ \\ ^ and more",
        "\x7f\x80\xff high bytes",
        std::string(288, 'x'),
    };
    for (const std::string &field : fields) {
        std::string scrambled = scramble(field);
        std::string back;
        EXPECT_EQ(decode(scrambled, &back), static_cast<int>(field.size())) << field;
        EXPECT_EQ(back, field);
        // The scrambled text carries no character the script syntax reserves.
        EXPECT_EQ(scrambled.find_first_of(" '\"$\\^"), std::string::npos) << scrambled;
        EXPECT_EQ(scrambled.size() % 4, 0u);
    }
}

TEST(FieldScrambleDecode, MalformedAndEdgeTexts)
{
    // Four valid characters that most rows damage in one place, so that each position in a group
    // is checked on its own.
    std::string abc = scramble("abc");
    std::string oneByteGroup = scramble("a");  // third character 'p'
    struct Case {
        const char *name;
        std::string text;
        int result;
        std::string field;
    } cases[] = {
        {"empty", "", 0, ""},
        {"five characters", abc + "A", -1, ""},
        {"length not a multiple of four", abc.substr(0, 3), -1, ""},
        {"control character first", "\x01" + abc.substr(1), -1, ""},
        {"control character second", abc.substr(0, 1) + "\x1f" + abc.substr(2), -1, ""},
        {"control character third", abc.substr(0, 2) + "\n" + abc.substr(3), -1, ""},
        {"control character fourth", abc.substr(0, 3) + "\t", -1, ""},
        {"high control character", abc.substr(0, 1) + "\x85" + abc.substr(2), -1, ""},
        {"p ends the data even when groups follow", oneByteGroup + abc, 1, "a"},
        {"p in the fourth place gives two bytes", scramble("ab"), 2, "ab"},
        {"decoded NUL shortens the field", scramble(std::string("ab\0cd", 5)), 2, "ab"},
    };
    for (const Case &c : cases) {
        std::string field;
        EXPECT_EQ(decode(c.text, &field), c.result) << c.name;
        EXPECT_EQ(field, c.field) << c.name;
    }
}

TEST(FieldScrambleDecode, HighBitCharactersUnpackLikeTheirLowForm)
{
    std::string scrambled = scramble("Field!");
    std::string withBit7 = scrambled;
    for (char &c : withBit7) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u <= 0x5F)
            c = static_cast<char>(u | 0x80);
    }
    std::string field;
    EXPECT_EQ(decode(withBit7, &field), 6);
    EXPECT_EQ(field, "Field!");
}

TEST(FieldScrambleDecode, NeverWritesPastTheOutputOrAcceptsOversizedText)
{
    // Decoding into a smaller output is refused, and the bytes beyond the
    // given size stay as they were.
    std::string scrambled = scramble("0123456789");
    char out[32];
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(tsldecrypt(scrambled.c_str(), out, static_cast<int>(scrambled.size()), 5), -1);
    // A refusal still leaves an empty string in the output and not a part of the field.
    EXPECT_EQ(out[0], '\0');
    for (size_t i = 5; i < sizeof out; ++i)
        ASSERT_EQ(out[i], 'Z') << i;
    // Ten bytes and their NUL need 11, so 11 is accepted and 10 is refused.
    EXPECT_EQ(tsldecrypt(scrambled.c_str(), out, static_cast<int>(scrambled.size()), 11), 10);
    EXPECT_EQ(tsldecrypt(scrambled.c_str(), out, static_cast<int>(scrambled.size()), 10), -1);

    // 384 characters fit the work buffer; 388 do not.
    std::string longest = scramble(std::string(288, 'k'));
    ASSERT_EQ(longest.size(), 384u);
    std::vector<char> big(400);
    EXPECT_EQ(tsldecrypt(longest.c_str(), big.data(), 384, big.size()), 288);
    // 291 bytes pack into 388 characters. The output would have room for them, so the refusal
    // comes from the length of the text.
    std::string tooLong = scramble(std::string(291, 'k'));
    EXPECT_EQ(tsldecrypt(tooLong.c_str(), big.data(), static_cast<int>(tooLong.size()), big.size()), -1);

    // A length beyond the text's end is not read past its NUL.
    EXPECT_EQ(tsldecrypt("ABCD", big.data(), 8, big.size()), -1);
    EXPECT_EQ(tsldecrypt(nullptr, big.data(), 4, big.size()), -1);
    EXPECT_EQ(tsldecrypt("ABCD", nullptr, 4, 10), -1);
    EXPECT_EQ(tsldecrypt("ABCD", big.data(), 4, 0), -1);
    // -4 is a multiple of four, so the test on group size alone would let it through; the sign has
    // to be checked too.
    EXPECT_EQ(tsldecrypt("ABCD", big.data(), -4, big.size()), -1);
}

TEST(FieldScrambleFuzz, RandomTextsStayInsideTheBuffers)
{
    std::mt19937 random(108);
    for (int round = 0; round < 4000; ++round) {
        // Up to 399 characters, so some texts pass the 384 the decoder can hold.
        size_t textLength = random() % 400;
        // Heap copies sized exactly, so any read or write past them is caught.
        std::vector<char> text(textLength + 1);
        // Most characters fall in 0x20 to 0x7F, the rest anywhere from 1 to 255. Zero is left out,
        // so the one NUL is the terminator.
        for (size_t i = 0; i < textLength; ++i)
            text[i] = static_cast<char>(random() % 8 ? 0x20 + random() % 0x60 : 1 + random() % 255);
        text[textLength] = '\0';
        // Rounded down to a multiple of four, so the length does not get the text refused at once
        // and the unpacking is reached.
        int len = static_cast<int>(random() % (textLength + 1)) & ~3;
        size_t outSize = 1 + random() % 300;
        std::vector<char> out(outSize);
        int result = tsldecrypt(text.data(), out.data(), len, outSize);
        ASSERT_GE(result, -1);
        if (result >= 0) {
            // Strictly less, because the NUL needs a place after the last byte.
            ASSERT_LT(static_cast<size_t>(result), outSize);
            ASSERT_EQ(out[static_cast<size_t>(result)], '\0');
        }
    }
}

}  // namespace
