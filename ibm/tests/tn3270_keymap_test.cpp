// The keyboard map's language and the tree it builds.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ibm/tn3270/tn3270_key_tables.h"
#include "ibm/tn3270_keymap.h"

namespace {

int lookup(char *name)
{
    return ascii_to_index(name);
}

int countLevel(const KeyMapNode *node)
{
    int n = 0;
    for (; node; node = node->next)
        ++n;
    return n;
}

const KeyMapNode *find(const KeyMapNode *level, int byte)
{
    for (; level; level = level->next)
        if (level->match == static_cast<int8_t>(byte))
            return level;
    return nullptr;
}

// Result of a byte sequence in the tree: the leaf's result, or -3 when the
// sequence is not in the tree.
int resolve(const KeyMapNode *root, const std::vector<int> &bytes)
{
    const KeyMapNode *level = root;
    const KeyMapNode *node = nullptr;
    for (size_t i = 0; i < bytes.size(); ++i) {
        node = find(level, bytes[i]);
        if (!node)
            return -3;
        if (i + 1 < bytes.size()) {
            if (node->result != -2)
                return -3;
            level = node->child;
        }
    }
    return node ? node->result : -3;
}

struct Parsed {
    CKeyTermCap parser;
    KeyMapNode *root;
    explicit Parsed(std::vector<std::string> lines) : parser(std::move(lines))
    {
        root = parser.InitControl(nullptr, 0, lookup);
    }
};

TEST(Tn3270Keymap, BuiltInTextBindsEveryKeyOfTheGenericMap)
{
    Parsed map({});
    ASSERT_TRUE(map.parser.Complete());
    EXPECT_EQ(countLevel(map.root), 24);
    struct Case {
        std::vector<int> bytes;
        const char *name;  // null: a leaf without a key
    };
    const Case cases[] = {
        {{0x1A}, "clear"},       {{0x0D}, "enter"},      {{0x04}, "delete"},     {{0x7F}, "delete"},
        {{0x05}, "eeof"},        {{0x09}, "tab"},        {{0x02}, "btab"},       {{0x0E}, "nl"},
        {{0x08}, "left"},        {{0x0C}, "right"},      {{0x0B}, "up"},         {{0x0A}, "down"},
        {{0x17}, "einp"},        {{0x14}, "reset"},      {{0x15}, "ferase"},     {{0x19}, "fm"},
        {{0x1B, 0x20}, "insrt"}, {{0x10, '1'}, "pa1"},   {{0x10, '3'}, "pa3"},   {{0x1B, '1'}, "pfk1"},
        {{0x1B, '0'}, "pfk10"},  {{0x1B, '='}, "pfk12"}, {{0x1B, '^'}, "pfk18"}, {{0x1B, '+'}, "pfk24"},
        {{0x18}, nullptr},       {{0x12}, nullptr},      {{0x16}, nullptr},      {{0x13}, nullptr},
        {{0x11}, nullptr},       {{0x03}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "unbound");
        const int expected = c.name ? ascii_to_index(c.name) : -1;
        if (c.name) {
            EXPECT_GE(expected, 128);
        }
        EXPECT_EQ(resolve(map.root, c.bytes), expected);
    }
    // ESC alone only continues sequences.
    EXPECT_EQ(resolve(map.root, {0x1B}), -2);
}

TEST(Tn3270Keymap, EveryNameResolvesButTheSixWithoutAKey)
{
    const std::set<std::string> unbound = {"flinp", "synch", "reshow", "xoff", "xon", "escape"};
    const char *names[] = {"clear",  "flinp",  "enter", "delete", "synch", "reshow", "eeof",  "tab",  "btab",
                           "nl",     "left",   "right", "up",     "down",  "einp",   "reset", "xoff", "xon",
                           "escape", "ferase", "fm",    "insrt",  "pa1",   "pa2",    "pa3",   "PFK7", "pfk24"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ascii_to_index(name) < 0, unbound.count(name) == 1);
    }
}

TEST(Tn3270Keymap, SequencesThatOverlapAreRefused)
{
    struct Case {
        std::vector<std::string> text;
        bool complete;
        std::vector<int> bound;  // a sequence still bound after the parse
    };
    const Case cases[] = {
        // ESC alone, then ESC "1": the second is refused, the first stays.
        {{"m { clear = '\\E'; pfk1 = '\\E1'; }"}, false, {0x1B}},
        // The other order: the prefix of a bound sequence is refused.
        {{"m { pfk1 = '\\E1'; clear = '\\E'; }"}, false, {0x1B, '1'}},
        // The same sequence to another key.
        {{"m { clear = '^z'; enter = '^z'; }"}, false, {0x1A}},
        // The same sequence to the same key again is no conflict.
        {{"m { clear = '^z' | '^z'; }"}, true, {0x1A}},
        // A sequence continues in a quoted string that follows directly.
        {{"m { pa1 = '^p''1'; }"}, true, {0x10, '1'}},
        {{"m { pa1 = '^p' '1'; }"}, false, {0x10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text[0]);
        Parsed map(c.text);
        EXPECT_EQ(map.parser.Complete(), c.complete);
        EXPECT_GE(resolve(map.root, c.bound), 128);
    }
}

TEST(Tn3270Keymap, QuotedStringsAndNames)
{
    struct Case {
        const char *text;
        bool complete;
        std::vector<int> bytes;  // a sequence expected in the tree
        int result;              // its result: -1 without a key, 1 some key
    };
    const Case cases[] = {
        {"m { pfk18 = '\\E\\^'; }", true, {0x1B, '^'}, 1},
        {"m { clear = '\\e'; }", true, {0x1B}, 1},
        {"m { clear = '^ '; }", true, {0x00}, 1},
        {"m { nosuchkey = '^a'; }", true, {0x01}, -1},
        {"m | other name { clear = '^z'; }", true, {0x1A}, 1},
        {"m # comment\n{ clear = '^z'; }", true, {0x1A}, 1},
        {"m { clear = '^z\t'; }", false, {}, 0},
        {"m { clear = 'z'; }", false, {}, 0},
        {"m { clear = ' a'; }", false, {}, 0},
        {"m { clear = '^z' }", false, {0x1A}, 1},
        {"m { clear = '^z';", false, {0x1A}, 1},
        {"m { }", false, {}, 0},
        {"m { aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa = '^z'; }", false, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Parsed map({c.text});
        EXPECT_EQ(map.parser.Complete(), c.complete);
        if (c.bytes.empty())
            continue;
        const int got = resolve(map.root, c.bytes);
        if (c.result < 0) {
            EXPECT_EQ(got, -1);
        } else {
            EXPECT_GE(got, 0);
        }
    }
}

// Quoted strings after the first go on with the same sequence; together
// they take no more bytes than one string may hold.
TEST(Tn3270Keymap, ASequenceOfSeveralStringsKeepsOneStringsBound)
{
    for (int length : {CKeyTermCap::kStringBytes, CKeyTermCap::kStringBytes + 1}) {
        SCOPED_TRACE(length);
        const std::string rest(static_cast<size_t>(length - 1), 'a');
        Parsed map({"m { clear = '^z''" + rest + "'; }"});
        const bool fits = length <= CKeyTermCap::kStringBytes;
        EXPECT_EQ(map.parser.Complete(), fits);
        std::vector<int> bytes(1, 0x1A);
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        if (fits) {
            EXPECT_GE(resolve(map.root, bytes), 0);
        }
    }
}

TEST(Tn3270Keymap, LexerReadsAcrossLinesAndEndsForGood)
{
    lexicon token;
    // A fresh parser over the text, read token by token.
    struct Want {
        int type, value;
    };
    CKeyTermCap reader({"^a", "\\", "E^?\\x\x01"});
    reader.InitControl(nullptr, 0, lookup);  // consumes nothing it cannot use: "^a" is no name
    const Want wants[] = {{kTokCaret, 1},    {kTokEscape, 0x1B}, {kTokCaret, 0x7F}, {kTokOther, 'x'},
                          {kTokOther, 0x01}, {kTokEnd, -1},      {kTokEnd, -1},     {kTokEnd, -1}};
    for (const Want &want : wants) {
        token = reader.Get();
        EXPECT_EQ(token.type, want.type);
        EXPECT_EQ(token.value, want.value);
    }
}

TEST(Tn3270Keymap, InitKeyTermCapControlHandsOverTheBuiltInTree)
{
    KeyMapNode *root = InitKeyTermCapControl(nullptr, 0, 0, lookup);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(countLevel(root), 24);
    FreeKeyMap(root);
}

}  // namespace
