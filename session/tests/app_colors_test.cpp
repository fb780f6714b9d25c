// Colours from settings: the RGB text of palette entries, and the colour
// numbers applied to the character terminal.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "session/app_colors.h"
#include "session/tests/session_test_support.h"
#include "support/tav_dict.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"

namespace {

using sessiontest::SessionTest;

// Each text lives in a heap block of exactly its own length plus the
// terminator, so a read past the text is caught by the sanitizers.
uint32_t fromExactText(const char *text)
{
    const size_t len = std::strlen(text);
    std::unique_ptr<char[]> copy(new char[len + 1]);
    std::memcpy(copy.get(), text, len + 1);
    return app_colorref_from_string(copy.get());
}

TEST(AppColorrefFromString, PrefixRulesAndDigits)
{
    const struct {
        const char *text;
        uint32_t expected;
    } cases[] = {
        {"FF0000", 0x0000FF},      // plain RRGGBB
        {"00FF0000", 0x0000FF},    // eight characters: two skipped
        {"0x00FF0000", 0x0000FF},  // "0x" and ten characters: four skipped
        {"0xFF0000", 0x00FF00},    // x second but only eight: read from the start
        {"", 0},
        {"zz", 0},
        {"ff8001", 0x0180FF},      // lower case, blue in the third byte
        {"F", 0xF0},               // a position past the end reads as 0
        {"1", 0x10},
        {"12345", 0x503412},     // blue pair "5" and a position past the end
    };
    for (const auto &c : cases)
        EXPECT_EQ(fromExactText(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(app_colorref_from_string(nullptr), 0u);
}

TEST(AppColorrefFromString, EveryShortLengthStaysInsideTheText)
{
    // Lengths 1 to 12 with and without x second: the result only ever comes
    // from the text's own characters.
    const char *bodies[] = {"ABCDEF012345", "0xABCDEF0123", "xxxxxxxxxxxx"};
    for (const char *body : bodies) {
        for (size_t len = 1; len <= 12; ++len) {
            std::unique_ptr<char[]> copy(new char[len + 1]);
            std::memcpy(copy.get(), body, len);
            copy[len] = '\0';
            const uint32_t value = app_colorref_from_string(copy.get());
            EXPECT_EQ(value & 0xFF000000u, 0u) << body << " length " << len;
        }
    }
}

TavDict *dictWith(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    auto *dict = new TavDict();
    for (const auto &e : entries)
        dict->setStringForKey(e.first, e.second);
    return dict;
}

constexpr const char *kVT220 = "12";
constexpr const char *k3270 = "24";

class AppSetColorTest : public SessionTest {
protected:
    app_s *session(const char *emulate)
    {
        app_s *app = app_create(nullptr, dictWith({{"emulate", emulate}}), 0, 0);
        EXPECT_NE(app, nullptr);
        return app;
    }
};

TEST_F(AppSetColorTest, CharacterTerminalTakesColourNumbersPaletteAndCursor)
{
    app_s *app = session(kVT220);
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(app->family, APP_FAMILY_CHARACTER);
    std::unique_ptr<TavDict> dict(dictWith({{"RGBMap4", "00FF00"}, {"RGBMap16", "FF0000"},
                                            {"colorfg4", "10"}, {"CursorColor", "13"}}));
    const uint32_t entry0Before = app->te->rgbmap[0];
    app_set_color(app, 1, 5, dict.get(), false);
    te_s *te = app->te;
    // Palette entry 4 became green (opaque), entry 16 has nowhere to go.
    EXPECT_EQ(te->rgbmap[4] & 0x00FFFFFFu, 0x00FF00u);
    EXPECT_EQ(te->rgbmap[0], entry0Before);
    // Plain cells: foreground number 1, background number 5.
    EXPECT_EQ(EmGetInuseColor(te, 0) >> 24, static_cast<uint64_t>((5 - 1) * 16 + (1 - 1)));
    // Bold takes "colorfg4" on the same background.
    EXPECT_EQ(EmGetInuseColor(te, numattr[4]) >> 24, static_cast<uint64_t>((5 - 1) * 16 + (10 - 1)));
    EXPECT_EQ(te->colorset[0], 1);
    EXPECT_EQ(te->colorset[TE_COLORSETTINGS], 5);
    EXPECT_EQ(app->cursor_color, te->rgbmap[12]);
}

TEST_F(AppSetColorTest, OutOfPaletteCursorColourKeepsTheOldOneAndTraces)
{
    app_s *app = session(kVT220);
    ASSERT_NE(app, nullptr);
    const char *numbers[] = {nullptr, "0", "17", "-3"};
    for (const char *number : numbers) {
        app->cursor_color = 0x123456;
        std::unique_ptr<TavDict> dict(number ? dictWith({{"CursorColor", number}}) : new TavDict());
        sessiontest::TraceCapture trace;
        app_set_color(app, 1, 16, dict.get(), false);
        EXPECT_EQ(app->cursor_color, 0x123456u) << (number ? number : "missing");
        EXPECT_NE(trace.text().find("CursorColor"), std::string::npos);
    }
}

}  // namespace
