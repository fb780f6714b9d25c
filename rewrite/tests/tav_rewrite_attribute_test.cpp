// Attribute selections over the 64-bit cell word: which cells they match and
// what applying them to a cell leaves.
#include <gtest/gtest.h>

#include <cstdint>

#include "rewrite/tav_rewrite_attribute.h"
#include "support/tav_js_value.h"

namespace {

constexpr uint64_t kBold = 0x100000, kUnderline = 0x200000, kBlink = 0x400000, kReverse = 0x800000;
// The bit that a selection's "hotspot" member tests and sets.
constexpr uint64_t kUrl = 0x8000;

// Puts the foreground in bits 24 to 27 and the background in bits 28 to 31, so colours(14, 4) is
// 0x4e000000. Each index must fit in four bits or it spills into its neighbour. The casts come
// before the shifts because 15 << 28 does not fit in a 32-bit int.
uint64_t colours(int foreground, int background)
{
    return (static_cast<uint64_t>(foreground) << 24) | (static_cast<uint64_t>(background) << 28);
}

// Parses the text and builds a selection from it. The default cell supplies the colour that
// "DEFAULT" stands for. A parse error is reported with EXPECT because ASSERT cannot be used in a
// function that returns a value.
TavRewriteAttribute selection(const char *text, uint64_t defaultCell = 0)
{
    TavJSValue value;
    value.loadString(text);
    EXPECT_EQ(value.errorString(), "") << text;
    TavRewriteAttribute attribute;
    attribute.initialize(value, defaultCell);
    return attribute;
}

struct MatchCase {
    const char *json;
    uint64_t defaultCell;
    uint64_t cell;
    bool matches;
};

TEST(TavRewriteAttribute, MatchesCellsThatHaveEveryNamedAttribute)
{
    // A member that is false is a demand too: the bit must be off, so "reverse": false rejects a
    // reversed cell. Bits that no member names are ignored, whatever the cell holds there. All
    // named members must agree, which is why an underlined cell that also blinks fails the
    // "blink": false case.
    const MatchCase cases[] = {
        {R"({"reverse": true})", 0, kReverse | colours(3, 5) | 'A', true},
        {R"({"reverse": true})", 0, kBold | colours(3, 5), false},
        {R"({"reverse": false})", 0, kBold | kUnderline | colours(7, 0), true},
        {R"({"reverse": false})", 0, kReverse, false},
        // Accepted, but no cell bit: every cell matches.
        {R"({"italic": true})", 0, 0, true},
        {R"({"italic": false})", 0, kReverse | kBold, true},
        {R"({"foreground": "LIGHT RED"})", 0, colours(12, 0) | kBlink, true},
        {R"({"foreground": "light red"})", 0, colours(12, 3), true},
        {R"({"foreground": "LiGhT rEd"})", 0, colours(4, 12), false},
        {R"({"background": "YELLOW"})", 0, colours(1, 14), true},
        // "DEFAULT" is the default cell's colour: 0 here.
        {R"({"foreground": "DEFAULT"})", 0, colours(0, 9), true},
        {R"({"foreground": "DEFAULT"})", 0, colours(7, 0), false},
        {R"({"foreground": "DEFAULT"})", colours(7, 0), colours(7, 4), true},
        {R"({"bold": true, "dim": false})", 0, kBold, true},
        {R"({"bold": true, "dim": false})", 0, 0, false},
        {R"({"underline": true, "blink": false})", 0, kUnderline, true},
        {R"({"underline": true, "blink": false})", 0, kUnderline | kBlink, false},
        {R"({"hotspot": true})", 0, kUrl, true},
        // Members of the wrong kind and unknown colours select nothing.
        {R"({"bold": 1, "foreground": "PUCE", "background": 3})", 0, kReverse, true},
        {"{}", 0, 0xffffffffffffffffull, true},
        // Not an object: an invalid selection that names nothing.
        {R"(["bold"])", 0, kBold, true},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(selection(c.json, c.defaultCell).matchesChattr(c.cell), c.matches) << std::hex << c.cell;
    }
}

TEST(TavRewriteAttribute, ValidOnlyForObjects)
{
    // An empty object is valid although it names nothing. Validity depends on the kind of the JSON
    // value, not on what it selects.
    EXPECT_TRUE(selection("{}").isValid());
    EXPECT_TRUE(selection(R"({"description": "x", "bold": true})").isValid());
    EXPECT_EQ(selection(R"({"description": "x", "bold": true})").description(), "x");
    for (const char *text : {"null", "1", R"("bold")", "[]", "true"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(selection(text).isValid());
        EXPECT_TRUE(selection(text).isUndefined());
        EXPECT_EQ(selection(text).chattrValue(), 0u);
        // An invalid selection hands the cell back unchanged, down to the last bit.
        EXPECT_EQ(selection(text).setChattr(0x1234567812345678ull), 0x1234567812345678ull);
    }
}

struct SetCase {
    const char *json;
    uint64_t cell;
    uint64_t result;
};

TEST(TavRewriteAttribute, SetAppliesTheSelectionAndKeepsTheRest)
{
    // In the first case foreground 2 becomes 14 and the underline goes, while background 4, blink
    // and the letter stay. Bold and dim share one cell bit, and true in either wins over false in
    // the other: "bold": false with "dim": true still sets kBold. The 0x7fffffff00000000 part
    // shows that the upper half of the word survives a change of colour.
    const SetCase cases[] = {
        {R"({"foreground": "YELLOW", "underline": false})", colours(2, 4) | kUnderline | kBlink | 'x',
         colours(14, 4) | kBlink | 'x'},
        {R"({"bold": true, "dim": false})", 0, kBold},
        {R"({"bold": false, "dim": true})", 'a', kBold | 'a'},
        {R"({"reverse": true, "background": "BLUE"})", colours(3, 15) | 0x7fffffff00000000ull,
         colours(3, 1) | kReverse | 0x7fffffff00000000ull},
        {R"({"hotspot": false, "italic": true})", kUrl | kBold, kBold},
    };
    for (const SetCase &c : cases) {
        SCOPED_TRACE(c.json);
        TavRewriteAttribute attribute = selection(c.json);
        uint64_t set = attribute.setChattr(c.cell);
        EXPECT_EQ(set, c.result) << std::hex << set;
        // What a selection sets, it then matches.
        EXPECT_TRUE(attribute.matchesChattr(set));
    }
    // "DEFAULT" writes the default cell's foreground, 7, and leaves the cell's own background, 2.
    EXPECT_EQ(selection(R"({"foreground": "DEFAULT"})", colours(7, 0)).setChattr(colours(3, 2)), colours(7, 2));
}

TEST(TavRewriteAttribute, ColourNames)
{
    // Case is ignored but spelling and spaces are not, so "LIGHTRED" and "RED " give -1. "DEFAULT"
    // has index 16, which does not fit a four-bit colour field and so has to be resolved through
    // the default cell.
    const struct {
        const char *name;
        int index;
    } names[] = {
        {"BLACK", 0},       {"blue", 1},       {"Brown", 6},   {"WHITE", 7},        {"LIGHT GRAY", 8},
        {"LIGHT BLUE", 9},  {"LIGHT RED", 12}, {"YELLOW", 14}, {"light white", 15}, {"DEFAULT", 16},
        {"LIGHT GREY", -1}, {"LIGHTRED", -1},  {"", -1},       {"RED ", -1},
    };
    for (const auto &n : names)
        EXPECT_EQ(TavRewriteAttribute::colorValue(n.name), n.index) << n.name;
    EXPECT_EQ(TavRewriteAttribute::colorValue(nullptr), -1);
    TavRewriteAttribute attribute = selection(R"({"foreground": "LIGHT WHITE", "background": "LIGHT GRAY"})");
    EXPECT_EQ(attribute.foregroundIndex(), 15);
    EXPECT_EQ(attribute.backgroundIndex(), 8);
    // The selection's value holds just the named colours at their cell positions: 15 and 8 give
    // 0x8f000000.
    EXPECT_EQ(attribute.chattrValue(), colours(15, 8));
}

}  // namespace
