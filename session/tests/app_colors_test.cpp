// Colours from settings: the RGB text of palette entries, and the colour
// numbers applied to the character terminal.
#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "session/app_colors.h"
#include "session/app_neutral_calls.h"
#include "session/app_engine.h"
#include "session/settings_vocabulary.h"
#include "session/tests/session_test_support.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/tav_dict.h"
#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "ibm/tn5250_ctrl.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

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
        {"ff8001", 0x0180FF},  // lower case, blue in the third byte
        {"F", 0xF0},           // a position past the end reads as 0
        {"1", 0x10},
        {"12345", 0x503412},  // blue pair "5" and a position past the end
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
constexpr const char *k5250 = "22";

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
    std::unique_ptr<TavDict> dict(
        dictWith({{"RGBMap4", "00FF00"}, {"RGBMap16", "FF0000"}, {"colorfg4", "10"}, {"CursorColor", "13"}}));
    const uint32_t entry0Before = app_te(app)->rgbmap[0];
    app_set_color(app, 1, 5, dict.get(), false);
    te_s *te = app_te(app);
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
    ASSERT_NE(app->window, nullptr);
    EXPECT_EQ(wingetcurcolor(app->window), app->cursor_color);
}

TEST_F(AppSetColorTest, ClearedScreenShowsTheBackgroundColourInTheFrameBuffer)
{
    const struct {
        const char *name;
        int bg;
        const char *rgb4;  // "RGBMap4", or none
        QColor expected;
    } cases[] = {
        {"default white", 16, nullptr, QColor(255, 255, 255)},
        {"entry 4 made green", 5, "00FF00", QColor(0, 255, 0)},
    };
    for (const auto &c : cases) {
        app_s *app = session(kVT220);
        ASSERT_NE(app, nullptr);
        ASSERT_TRUE(app->window && app->window->image);
        std::unique_ptr<TavDict> dict(c.rgb4 ? dictWith({{"RGBMap4", c.rgb4}}) : new TavDict());
        app_set_color(app, 2, 3, dict.get(), false);  // something else first
        app_set_color(app, 1, c.bg, dict.get(), true);
        const QImage &image = *app->window->image;
        ASSERT_GT(image.width(), 4);
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).rgb(), c.expected.rgb()) << c.name;
    }
}

// Whether a colour appears among the pixels of the first four cells of a row
// (the caret stands after them).
bool rowShows(const QImage &image, const te_s *te, int row, QRgb colour)
{
    const int top = row * te->cellh;
    for (int y = top; y < top + te->cellh && y < image.height(); ++y)
        for (int x = 0; x < 4 * te->cellw && x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
    return false;
}

TEST_F(AppSetColorTest, NormalAndBoldTextDrawInTheirColours)
{
    app_s *app = session(kVT220);
    ASSERT_NE(app, nullptr);
    te_s *te = app_te(app);
    // Black on white, bold in palette entry 10 made dark green.
    std::unique_ptr<TavDict> dict(dictWith({{"colorfg4", "10"}, {"RGBMap9", "008000"}}));
    app_set_color(app, 1, 16, dict.get(), true);
    for (const char *p = "\033[HMMMM\r\n\033[1mMMMM\033[m"; *p; ++p)
        ttyout(te, static_cast<unsigned char>(*p));
    vidsync(te);
    ASSERT_TRUE(app->window && app->window->image);
    const QImage &image = *app->window->image;
    EXPECT_TRUE(rowShows(image, te, 0, qRgb(0, 0, 0)));
    EXPECT_TRUE(rowShows(image, te, 0, qRgb(255, 255, 255)));
    EXPECT_FALSE(rowShows(image, te, 0, qRgb(0, 128, 0)));
    EXPECT_TRUE(rowShows(image, te, 1, qRgb(0, 128, 0)));
    EXPECT_FALSE(rowShows(image, te, 1, qRgb(0, 0, 0)));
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

TEST_F(AppSetColorTest, CharacterScreenIsClearedOnlyWhenDisconnectedAndColoursChanged)
{
    const struct {
        const char *name;
        int firstFg;        // colours in force before
        int fg;             // "colorfg0" applied
        bool disconnected;  // the clear-when-changed flag
        bool cleared;
    } cases[] = {
        {"new foreground while disconnected", 1, 2, true, true},
        {"new foreground while connected", 1, 2, false, false},
        {"same colours while disconnected", 1, 1, true, false},
    };
    for (const auto &c : cases) {
        app_s *app = session(kVT220);
        ASSERT_NE(app, nullptr);
        std::unique_ptr<TavDict> dict(new TavDict());
        app_set_color(app, c.firstFg, 16, dict.get(), false);
        te_s *te = app_te(app);
        set_vscreen(te, 0, 0, (get_vscreen(te, 0, 0) & ~static_cast<chattr>(0xffff)) | 'Q');
        // A colour of the host's own beside it.
        for (const char *p = "\033[1;2H\033[31mR\033[m"; *p; ++p)
            ttyout(te, static_cast<unsigned char>(*p));
        const chattr hostColour = get_vscreen(te, 1, 0) & CA_COLOR;
        app_set_color(app, c.fg, 16, dict.get(), c.disconnected);
        EXPECT_EQ(get_vscreen_unicode(te, 0, 0) == 'Q', !c.cleared) << c.name;
        if (!c.cleared) {
            // Text kept on the screen shows in the colours now set; the host's
            // own colour stays.
            EXPECT_EQ(get_vscreen(te, 0, 0) & CA_COLOR, EmGetInuseColor(te, 0)) << c.name;
            EXPECT_EQ(get_vscreen(te, 1, 0) & CA_COLOR, hostColour) << c.name;
        }
        // Connected or not, the new colours are in force.
        EXPECT_EQ(te->camap[0].color >> 24, static_cast<uint64_t>(15 * 16 + c.fg - 1)) << c.name;
    }
}

TEST_F(AppSetColorTest, CharacterZeroNumberRestoresTheDefaultMappingAndPaletteReachesThePen)
{
    app_s *app = session(kVT220);
    ASSERT_NE(app, nullptr);
    te_s *te = app_te(app);
    std::unique_ptr<TavDict> none(new TavDict());
    app_set_color(app, 3, 7, none.get(), false);
    ASSERT_NE(te->camap[0].color, gstartupCAT[0].color);
    app_set_color(app, 0, 7, none.get(), false);
    EXPECT_EQ(te->camap[0].color, gstartupCAT[0].color);

    // A new palette entry for the colour the pen draws with changes the pen's colour.
    const int inUse = static_cast<int>((te->physcolors >> 24) & 0xf);
    char key[16];
    std::snprintf(key, sizeof key, "RGBMap%d", inUse);
    std::unique_ptr<TavDict> dict(dictWith({{key, "123456"}}));
    app_set_color(app, 0, 7, dict.get(), false);
    EXPECT_EQ(te->fgrgb & 0x00FFFFFFu, 0x563412u);
}

TEST_F(AppSetColorTest, BlockModeBaseColoursBackgroundAndPalette)
{
    app_s *app = session(k3270);
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(app->family, APP_FAMILY_3270);
    te3270 *ctx = app_3270(app);
    ASSERT_NE(ctx, nullptr);

    // Without "3270colfg" keys: the character colours 8, 12, 11 and 16.
    std::unique_ptr<TavDict> none(new TavDict());
    app_set_color(app, 1, 2, none.get(), true);
    EXPECT_EQ(ctx->FGColors[0], ctx->RGBMap[7]);
    EXPECT_EQ(ctx->FGColors[1], ctx->RGBMap[11]);
    EXPECT_EQ(ctx->FGColors[2], ctx->RGBMap[10]);
    EXPECT_EQ(ctx->FGColors[3], ctx->RGBMap[15]);
    for (uint32_t slot : ctx->BGColors)
        EXPECT_EQ(slot, ctx->RGBMap[1]);

    // One "3270colfg" key brings all four from their own keys; palette entry
    // 18 exists in the 3270 palette.
    std::unique_ptr<TavDict> own(dictWith(
        {{"3270colfg0", "2"}, {"3270colfg1", "3"}, {"3270colfg2", "4"}, {"3270colfg3", "19"}, {"RGBMap18", "ABCDEF"}}));
    app_set_color(app, 1, 2, own.get(), true);
    EXPECT_EQ(ctx->RGBMap[18] & 0x00FFFFFFu, 0xEFCDABu);
    // Colour 2 is the background's own: its text is drawn legible instead.
    EXPECT_NE(ctx->FGColors[0], ctx->RGBMap[1]);
    EXPECT_GE(app_contrast(ctx->FGColors[0], ctx->bg_color), kAppLegibleContrast);
    EXPECT_EQ(ctx->FGColors[1], ctx->RGBMap[2]);
    EXPECT_EQ(ctx->FGColors[2], ctx->RGBMap[3]);
    EXPECT_EQ(ctx->FGColors[3], ctx->RGBMap[18]);
}

TEST_F(AppSetColorTest, BlockModeNumberOutsideThePaletteKeepsTheSlotAndTraces)
{
    app_s *app = session(k3270);
    ASSERT_NE(app, nullptr);
    te3270 *ctx = app_3270(app);
    ASSERT_NE(ctx, nullptr);
    const char *numbers[] = {"0", "20", "-1", "x"};
    for (const char *number : numbers) {
        ctx->FGColors[1] = 0xFF010203u;
        ctx->BGColors[5] = 0xFF040506u;
        app->cursor_color = 0x00ABCDEF;
        // White: legible on the session's dark background, so taken as it is.
        std::unique_ptr<TavDict> dict(dictWith({{"3270colfg0", "16"}, {"3270colfg1", number}}));
        sessiontest::TraceCapture trace;
        app_set_color(app, 1, 20, dict.get(), false);
        EXPECT_EQ(ctx->FGColors[1], 0xFF010203u) << number;
        EXPECT_EQ(ctx->FGColors[0], ctx->RGBMap[15]) << number;
        EXPECT_EQ(ctx->BGColors[5], 0xFF040506u) << number;
        EXPECT_EQ(app->cursor_color, 0x00ABCDEFu) << "missing CursorColor, " << number;
        EXPECT_NE(trace.text().find("3270 base colour"), std::string::npos) << number;
    }
}

TEST_F(AppSetColorTest, FiveTwoFiftyGoesThroughItsControl)
{
    app_s *app = session(k5250);
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(app->family, APP_FAMILY_5250);
    ASSERT_NE(app_5250(app), nullptr);
    ASSERT_NE(app_5250_window(app), nullptr);
    std::unique_ptr<TavDict> dict(dictWith({{"RGBMap17", "0x00112233"}, {"5250colfg0", "3"}, {"CursorColor", "18"}}));
    app_set_color(app, 1, 16, dict.get(), false);
    EXPECT_EQ(app_5250(app)->GetRGBEntry(17), 0x332211u);
    EXPECT_EQ(app_5250_window(app)->FGColors[0], 2u);  // attribute 10 takes colour number 3
    EXPECT_EQ(app_5250_window(app)->BGColors[0], 15u);
    EXPECT_EQ(app->cursor_color, 0x332211u);
    // A missing key is passed as -1, which the control defines.
    std::unique_ptr<TavDict> none(new TavDict());
    app_set_color(app, 1, 1, none.get(), false);
    EXPECT_EQ(app_5250_window(app)->FGColors[0], 0xFFFFFFFFu);
    // So is a number below the palette, however far.
    std::unique_ptr<TavDict> far(dictWith({{"5250colfg0", "-2147483648"}}));
    app_set_color(app, 1, 1, far.get(), false);
    EXPECT_EQ(app_5250_window(app)->FGColors[0], 0xFFFFFFFFu);
}

// Text too close to its background is drawn in a legible colour near its
// own: the nearest legible palette entry, or the colour mixed towards black
// or white; a legible colour stays.
TEST(AppLegibleColours, CloseColoursGiveWayToLegibleOnesNearThem)
{
    const uint32_t *palette = app_default_palette();
    EXPECT_NEAR(app_contrast(0x000000u, 0xFFFFFFu), 21.0, 0.01);
    EXPECT_NEAR(app_contrast(0xFF00FF00u, 0x0000FF00u), 1.0, 0.001) << "alpha does not count";
    const struct {
        int fg, bg, expected;
    } entries[] = {
        {10, 15, 2},   // green on white: dark green
        {14, 15, 6},   // yellow: dark yellow
        {11, 15, 3},   // cyan: dark cyan
        {15, 15, 8},   // white: dark grey
        {7, 15, 8},    // light grey: dark grey
        {12, 15, 12},  // red stays
        {9, 15, 9},    // blue stays
        {10, 0, 10},   // green on black stays
        {-1, 15, -1},  // no entry: nothing to change
        {10, 19, 10},
    };
    for (const auto &e : entries)
        EXPECT_EQ(app_legible_entry(palette, kAppCharPaletteSize, e.fg, e.bg), e.expected) << e.fg << " on " << e.bg;

    const uint32_t white = 0xFFFFFFFFu, black = 0xFF000000u;
    for (uint32_t colour : {0xFF00FF00u, 0xFF00FFFFu, 0xFFFFFFFFu, 0xFFC0C0C0u, 0xFFFFFF00u}) {
        const uint32_t mixed = app_legible_colour(colour, white);
        EXPECT_GE(app_contrast(mixed, white), kAppLegibleContrast) << std::hex << colour;
        EXPECT_EQ(mixed & 0xFF000000u, 0xFF000000u) << std::hex << colour;
        // Darkened, never a channel that was off turned on.
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_LE((mixed >> shift) & 0xFF, (colour >> shift) & 0xFF) << std::hex << colour;
    }
    EXPECT_GE(app_contrast(app_legible_colour(0xFFFF0000u, black), black), kAppLegibleContrast);
    EXPECT_EQ(app_legible_colour(0xFF0000FFu, white), 0xFF0000FFu);
}

// A 5250 configuration with a white background: every displayed attribute
// is legible, and the non-display ones keep their colours.
TEST_F(AppSetColorTest, FiveTwoFiftyAttributesStayLegibleOnAWhiteBackground)
{
    app_s *app = session(k5250);
    ASSERT_NE(app, nullptr);
    CTe5250Ctrl *control = app_5250(app);
    ASSERT_NE(control, nullptr);
    std::unique_ptr<TavDict> dict(dictWith({{"5250colfg0", "11"},
                                            {"5250colfg18", "15"},
                                            {"5250colfg24", "14"},
                                            {"5250colfg2", "16"},
                                            {"5250colfg8", "13"},
                                            {"5250colfg16", "12"},
                                            {"5250colfg26", "10"},
                                            {"CursorColor", "11"}}));
    const int hidden[] = {0x27, 0x2F, 0x37};
    int before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = control->GetFGColor(hidden[i]);
    app_set_color(app, 1, 16, dict.get(), false);
    for (int code = 0x20; code <= 0x3E; ++code) {
        if ((code & 7) == 7)
            continue;
        const uint32_t fg = control->GetRGBEntry(control->GetFGColor(code));
        const uint32_t bg = control->GetRGBEntry(control->GetBGColor(code));
        EXPECT_EQ(bg & 0xFFFFFFu, 0xFFFFFFu) << std::hex << code;
        EXPECT_GE(app_contrast(fg, bg), kAppLegibleContrast) << std::hex << code;
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(control->GetFGColor(hidden[i]), before[i]) << std::hex << hidden[i];
}

// The 5250 status line (cursor position, "X II", the separator) is drawn in
// the green class's colour: on a background it would vanish into, in the
// legible colour nearest to it; where it is legible, as it is.
TEST_F(AppSetColorTest, FiveTwoFiftyStatusLineStaysLegible)
{
    const struct {
        const char *name;
        const char *green;  // "5250colfg0", or none
        int bg;
        uint32_t ink;  // the window's palette entry, or -1 for the control's green
    } cases[] = {
        {"bright green on white", "11", 16, 2},
        {"the control's green on white", nullptr, 16, 2},
        {"yellow on white", "15", 16, 6},
        {"bright green on black", "11", 1, 10},
        {"the control's green on black", nullptr, 1, 0xFFFFFFFFu},
        {"black on black", "1", 1, 2},
    };
    for (const auto &c : cases) {
        app_s *app = session(k5250);
        ASSERT_NE(app, nullptr);
        te3270 *window = app_5250_window(app);
        ASSERT_NE(window, nullptr);
        std::unique_ptr<TavDict> dict(c.green ? dictWith({{"5250colfg0", c.green}}) : new TavDict());
        app_set_color(app, 1, c.bg, dict.get(), false);
        EXPECT_EQ(window->FGColors[0], c.ink) << c.name;
        EXPECT_GE(app_contrast(fws_status_foreground(window), fws_status_background(window)), kAppLegibleContrast)
            << c.name;
    }
}

}  // namespace

namespace {

// The colour byte of the cell the text `what` left at the top left, written
// after a home and a reset.
uint64_t cellColourAfter(te_s *te, const char *what)
{
    for (const char *p = "\033[H\033[m"; *p; ++p)
        ttyout(te, static_cast<unsigned char>(*p));
    for (const char *p = what; *p; ++p)
        ttyout(te, static_cast<unsigned char>(*p));
    return get_vscreen(te, 0, 0) & CA_COLOR;
}

double pairContrast(const te_s *te, uint64_t colour)
{
    return app_contrast(te->rgbmap[(colour >> 24) & 0xF], te->rgbmap[(colour >> 28) & 0xF]);
}

}  // namespace

// The program's first configuration, bold yellow on white: every attribute
// the configuration colours is drawn legibly, bold in the legible colour
// nearest yellow; colours the host selects are drawn as it sent them, and
// the settings keep the numbers chosen.
TEST_F(AppSetColorTest, ConfiguredAttributeColoursAreLegibleHostColoursStayAsSent)
{
    app_s *app = session(kVT220);
    ASSERT_NE(app, nullptr);
    te_s *te = app_te(app);
    std::unique_ptr<TavDict> dict(dictWith({{"colorfg0", "1"}, {"colorbg0", "16"}, {"colorfg4", "15"}}));
    app_set_color(app, 1, 16, dict.get(), false);
    const struct {
        const char *name, *text;
    } configured[] = {
        {"plain", "M"},
        {"bold", "\033[1mM"},
        {"underlined", "\033[4mM"},
        {"blinking", "\033[5mM"},
        {"reversed", "\033[7mM"},
        {"bold underlined", "\033[1;4mM"},
        {"bold reversed", "\033[1;7mM"},
    };
    for (const auto &c : configured)
        EXPECT_GE(pairContrast(te, cellColourAfter(te, c.text)), kAppLegibleContrast) << c.name;
    // Bold is the dark yellow, on white.
    EXPECT_EQ(cellColourAfter(te, "\033[1mM") >> 24, 0xF6u);
    EXPECT_EQ(dict->intValueForKey("colorfg4", 0), 15);

    // The host's own yellow on its white (47, the normal light grey) stays
    // as the emulation maps it: dark yellow, and bright yellow for bold
    // text, however hard that is to read.
    EXPECT_EQ(cellColourAfter(te, "\033[33;47mM") >> 24, 0x76u);
    EXPECT_EQ(cellColourAfter(te, "\033[1;33;47mM") >> 24, 0x7Eu);
}

// A colour key the settings lack draws as the number the settings editor
// shows for it: a fresh session of each class, its keys all missing, draws
// what one with every key at that number draws.
TEST_F(AppSetColorTest, AMissingColourKeyDrawsAsItsNumberWhenMissing)
{
    const struct {
        const char *name, *emulate;
        int family;
        std::vector<const char *> keys;
    } cases[] = {
        {"character", kVT220, APP_FAMILY_CHARACTER, {"colorbg0", "colorfg0", "colorfg4", "CursorColor"}},
        {"3270", k3270, APP_FAMILY_3270, {"colorbg0", "CursorColor", "colorfg5", "colorfg6", "colorfg7", "colorfg8"}},
        {"5250",
         k5250,
         APP_FAMILY_5250,
         {"colorbg0", "CursorColor", "5250colfg0", "5250colfg18", "5250colfg24", "5250colfg2", "5250colfg8",
          "5250colfg16", "5250colfg26"}},
    };
    // What a session draws with: its colour map, slots or attribute table,
    // and the caret's colour.
    auto drawn = [](app_s *app) {
        std::vector<uint64_t> colours;
        if (te_s *te = app->family == APP_FAMILY_CHARACTER ? app_te(app) : nullptr)
            for (int i = 0; i < TE_MAPENTRIES; ++i)
                colours.push_back(EmGetInuseColor(te, static_cast<chattr>(i) << 20));
        if (te3270 *ctx = app->family == APP_FAMILY_3270 ? app_3270(app) : nullptr) {
            colours.insert(colours.end(), std::begin(ctx->FGColors), std::end(ctx->FGColors));
            colours.insert(colours.end(), std::begin(ctx->BGColors), std::end(ctx->BGColors));
            colours.push_back(ctx->bg_color);
        }
        if (CTe5250Ctrl *control = app->family == APP_FAMILY_5250 ? app_5250(app) : nullptr) {
            for (int code = 0x1F; code <= 0x3F; ++code) {
                colours.push_back(static_cast<uint64_t>(control->GetFGColor(code)));
                colours.push_back(static_cast<uint64_t>(control->GetBGColor(code)));
            }
            colours.push_back(fws_status_foreground(app_5250_window(app)) & 0xFFFFFFu);
            colours.push_back(fws_status_background(app_5250_window(app)) & 0xFFFFFFu);
        }
        colours.push_back(app->cursor_color & 0xFFFFFFu);
        return colours;
    };
    for (const auto &c : cases) {
        std::unique_ptr<TavDict> none(new TavDict());
        std::unique_ptr<TavDict> filled(new TavDict());
        for (const char *key : c.keys)
            filled->setIntForKey(key, app_colour_number_when_missing(c.family, key, none.get()));
        std::vector<uint64_t> seen[2];
        int i = 0;
        for (TavDict *dict : {none.get(), filled.get()}) {
            app_s *app = session(c.emulate);
            ASSERT_NE(app, nullptr);
            ASSERT_EQ(app->family, c.family);
            app_set_color(app, settings_int(dict, "colorfg0"), settings_int(dict, "colorbg0"), dict, false);
            seen[i++] = drawn(app);
        }
        EXPECT_EQ(seen[0], seen[1]) << c.name;
    }
    // Bold without a colour of its own is normal text, in the pair given.
    std::unique_ptr<TavDict> pair(dictWith({{"colorfg0", "5"}, {"colorbg0", "16"}}));
    EXPECT_EQ(app_colour_number_when_missing(APP_FAMILY_CHARACTER, "colorfg4", pair.get()), 5);
    app_s *app = session(kVT220);
    ASSERT_NE(app, nullptr);
    app_set_color(app, 5, 16, pair.get(), false);
    EXPECT_EQ(EmGetInuseColor(app_te(app), numattr[4]), EmGetInuseColor(app_te(app), 0));
}

// A character session given one colour key alone draws what one with every
// other colour key at the number the settings editor shows for it draws: the
// editor writes a colour chosen alone, and the tab shows what the page shows.
TEST_F(AppSetColorTest, AColourGivenAloneDrawsBesideTheOthersAsShown)
{
    const char *const keys[] = {"colorbg0", "colorfg0", "colorfg4", "CursorColor"};
    auto drawn = [](app_s *app) {
        std::vector<uint64_t> colours;
        for (int i = 0; i < TE_MAPENTRIES; ++i)
            colours.push_back(EmGetInuseColor(app_te(app), static_cast<chattr>(i) << 20));
        colours.push_back(app->cursor_color & 0xFFFFFFu);
        return colours;
    };
    for (const char *key : keys) {
        std::unique_ptr<TavDict> alone(dictWith({{"emulate", kVT220}, {key, "7"}}));
        std::unique_ptr<TavDict> filled(new TavDict(alone.get()));
        for (const char *other : keys) {
            if (std::strcmp(other, key) != 0)
                filled->setIntForKey(other, app_colour_number_when_missing(APP_FAMILY_CHARACTER, other, alone.get()));
        }
        std::vector<uint64_t> seen[2];
        int i = 0;
        for (TavDict *dict : {alone.get(), filled.get()}) {
            app_s *app = session(kVT220);
            ASSERT_NE(app, nullptr);
            // A copy, which the session keeps, as the settings editor hands it.
            app_set_te_using_dictionary(app, new TavDict(dict));
            seen[i++] = drawn(app);
        }
        EXPECT_EQ(seen[0], seen[1]) << key << " alone";
    }
}
