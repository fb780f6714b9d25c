#include "support/escaped_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(EscapedStringsEncode, ModesOneAndTwo)
{
    struct Case {
        std::string text;
        int mode;
        std::string expected;
    } cases[] = {
        {"a\x1b[\"$", 2, "a^[[\\x22\\x24"},
        {"a\x1b[\"$", 1, "a^[[\"$"},
        {"a\\b", 2, "a\\\\b"},
        {"a\\b", 1, "a\\b"},
        {"it's", 2, "it\\x27s"},
        {"\x01\x1f\r\n", 1, "^A^_^M^J"},
        {"\x7f\x80\xff", 1, "\x7f\x80\xff"},
        {"\x7f\x80\xff", 2, "\x7f\x80\xff"},
        {"^", 2, "\\^"},  // a caret must not read back as a caret letter
        {"^", 1, "^"},
        {"", 2, ""},
        {"x\x01", 9, "x^A"},  // unknown modes encode as mode 1
    };
    for (const Case &c : cases)
        EXPECT_EQ(strconv(c.text, c.mode), c.expected) << c.text << " mode " << c.mode;
    EXPECT_EQ(strconv('\x1b', 1), "^[");
    EXPECT_EQ(strconv('"', 2), "\\x22");
    EXPECT_EQ(strconv('\0', 2), "");
    EXPECT_EQ(strconv(std::string("a\0b", 3), 1), "a");  // up to the first NUL
    EXPECT_EQ(strconv(static_cast<const char *>(nullptr), 1), "");
}

TEST(EscapedStringsDecode, Notation)
{
    struct Case {
        const char *text;
        int mode;
        std::string expected;
    } cases[] = {
        {"\\r", 0, "\r"},
        {"^M^J", 0, "\r\n"},
        {"^a^A", 2, "\x01\x01"},
        {"^[", 2, "\x1b"},
        {"\\x41\\102C", 0, "ABC"},
        {"\\e[1m", 0, "\x1b[1m"},
        {"\\E\\B\\F\\N\\R\\T\\V", 2, "\x1b\b\f\n\r\t\v"},
        {"\\\"\\$\\'\\-\\\\\\^", 2, "\"$'-\\^"},
        {"\\xff\\XA", 2, "\xff\n"},
        {"\\x414", 2, "A4"},   // two hex digits at most
        {"\\1010", 2, "A0"},   // three octal digits at most
        {"\\777", 2, "\xff"},  // kept modulo 256
        {"\\8", 2, ""},        // 8 is not octal, nor an escape
        {"ab cd", 0, "ab"},    // the blank ends the item
        {"ab cd", 2, "ab cd"},
        {" ab", 0, ""},
        {"'a b'", 0, "a b"},
        {"\"a b\" c", 0, "a b"},
        {"'a\\'b' c", 0, "a'b"},  // an escaped quote does not end the item
        {"'a\"b'", 0, "a\"b"},    // the other quote is ordinary
        {"'ab", 0, ""},           // no closing quote
        {"'", 0, ""},
        {"'ab'", 2, "'ab'"},  // mode 2 knows no quoting
        {"\\q", 0, ""},
        {"\\x", 0, ""},
        {"\\xg", 0, ""},
        {"^", 0, ""},
        {"ab^", 2, ""},
        {"ab\\", 2, ""},
        {"a\\0b", 0, "a"},  // a decoded NUL ends the result
        {"^@x", 2, ""},
        {"", 0, ""},
        {"\x80\xff\x7f", 2, "\x80\xff\x7f"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(expstr(c.text, c.mode), c.expected) << c.text << " mode " << c.mode;
    EXPECT_EQ(expstr(std::string("\\t\0\\n", 5), 2), "\t");
    EXPECT_EQ(expstr(static_cast<const char *>(nullptr), 2), "");
    EXPECT_EQ(strconv("^M\\x41", 0), "\rA");
}

TEST(EscapedStringsDecode, CountedFormAndPositionAfterTheItem)
{
    struct Case {
        const char *text;
        int mode;
        int count;
        const char *bytes;
        int after;  // offset of the returned position, -1 for failure
    } cases[] = {
        {"ab cd", 0, 2, "ab", 3}, {"'a b' x", 0, 3, "a b", 5}, {"ab", 0, 2, "ab", 2}, {"ab cd", 2, 5, "ab cd", 5},
        {"a\\0b", 2, 3, "a", 4},  {"'ab", 0, 0, "", -1},       {"\\q", 2, 0, "", -1},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> out(std::strlen(c.text) + 2, 0xEE);
        const char *after = expstr(c.text, out.data(), c.mode);
        if (c.after < 0) {
            EXPECT_EQ(after, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(after, nullptr) << c.text;
        EXPECT_EQ(after - c.text, c.after) << c.text;
        EXPECT_EQ(out[0], c.count) << c.text;
        EXPECT_STREQ(reinterpret_cast<const char *>(out.data() + 1), c.bytes) << c.text;
    }
    // The count keeps its low 8 bits only.
    std::string many(300, 'z');
    std::vector<unsigned char> out(many.size() + 2);
    ASSERT_NE(expstr(many.c_str(), out.data(), 2), nullptr);
    EXPECT_EQ(out[0], 300 & 0xFF);
}

std::string randomBytes(std::mt19937 &random, int maxLength, bool allowNul)
{
    std::string s(random() % static_cast<unsigned>(maxLength + 1), '\0');
    for (char &c : s) {
        c = static_cast<char>(random() % 256);
        if (!allowNul && c == '\0')
            c = '^';
    }
    return s;
}

TEST(EscapedStringsRoundTrip, ModeTwoGivesBackEveryByteString)
{
    std::mt19937 random(1107);
    for (int i = 0; i < 4000; ++i) {
        std::string text = randomBytes(random, 40, false);
        std::string notation = strconv(text, 2);
        ASSERT_EQ(expstr(notation, 2), text) << notation;
        // Mode 0 of the same notation decodes it as a whole as long as the
        // notation holds no blank or leading quote.
        if (!text.empty() && notation.find(' ') == std::string::npos) {
            ASSERT_EQ(strconv(notation, 0), text) << notation;
        }
    }
}

// Random notation-like input: nothing may read or write out of bounds, and
// the decoded form is never longer than its notation.
TEST(EscapedStringsFuzz, RandomInputStaysInBounds)
{
    std::mt19937 random(31337);
    const char alphabet[] = "\\^'\" x0178aAeEfq$-";
    for (int i = 0; i < 5000; ++i) {
        std::string text;
        if (random() % 2) {
            text = randomBytes(random, 24, false);
        } else {
            int length = static_cast<int>(random() % 16);
            for (int j = 0; j < length; ++j)
                text += alphabet[random() % (sizeof alphabet - 1)];
        }
        for (int mode : {0, 1, 2}) {
            std::string decoded = expstr(text, mode);
            EXPECT_LE(decoded.size(), text.size());
            std::vector<unsigned char> out(text.size() + 2);
            const char *after = expstr(text.c_str(), out.data(), mode);
            if (after) {
                EXPECT_GE(after, text.c_str());
                EXPECT_LE(after, text.c_str() + text.size());
            }
            std::string encoded = strconv(text, mode);
            if (mode != 0) {
                EXPECT_GE(encoded.size(), std::strlen(text.c_str()));
            }
        }
    }
}

}  // namespace
