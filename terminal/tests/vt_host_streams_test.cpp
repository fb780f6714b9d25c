// What real programs send and expect to see: renditions as whole numbers,
// origin mode homing the cursor, and the VT52 graphics set. Bytes go in
// through the terminal's output entry, as a session feeds them.
#include <string>

#include "src/lib/tcs/tcs_unicode.h"
#include "support/utf8.h"
#include "terminal/tests/te_test_support.h"
#include "terminal/te_screen.h"
#include "terminal/vt.h"

namespace {

struct VtStreams : TerminalFixture {
    void as(int emulation)
    {
        ASSERT_EQ(TESetEmulation(te, emulation), 0);
        // Nothing of the case before (origin mode, margins) carries over.
        EmReset(te, emulation);
        vclear(te);
        ASSERT_EQ(te->rows, 24);
        ASSERT_EQ(te->cols, 80);
    }
    void feed(const std::string &bytes)
    {
        for (unsigned char b : bytes)
            TEemout(te, b);
    }
    // Foreground and background (0-15) of the colour the current attribute shows.
    int colourByte() { return static_cast<int>((EmGetInuseColor(te, te->attr) >> 24) & 0xff); }
};

// Colour indexes (the terminal's own numbering) of the ANSI colours used below.
constexpr int kRed = 4, kBlue = 1, kMagenta = 5, kWhite = 7, kBlack = 0, kBright = 8;
constexpr int kDefault = -1;  // as the colour byte was before the sequence
constexpr int kAny = -2;      // not looked at (the bold colour is the map's choice)

TEST_F(VtStreams, RenditionParametersAreWholeNumbers)
{
    constexpr chattr kFlags = CA_BOLD | CA_UNDERLINE | CA_BLINK | CA_REVERSE;
    struct Case {
        const char *name;
        int emulation;
        const char *bytes;
        chattr flags;
        int fg, bg;
    } cases[] = {
        // Bright backgrounds were read digit by digit as renditions.
        {"100_bright_black_background", EM_VT220, "\x1b[100m", 0, kDefault, kBlack | kBright},
        {"101_bright_red_background", EM_VT220, "\x1b[101m", 0, kDefault, kRed | kBright},
        {"104_bright_blue_background", EM_VT220, "\x1b[104m", 0, kDefault, kBlue | kBright},
        {"105_bright_magenta_background", EM_VT220, "\x1b[105m", 0, kDefault, kMagenta | kBright},
        {"107_bright_white_background", EM_ANSI, "\x1b[107m", 0, kDefault, kWhite | kBright},
        {"90_bright_black", EM_VT220, "\x1b[90m", 0, kBlack | kBright, kDefault},
        {"91_bright_red", EM_VT220, "\x1b[91m", 0, kRed | kBright, kDefault},
        {"97_bright_white", EM_ANSI, "\x1b[97m", 0, kWhite | kBright, kDefault},
        {"bright_pair", EM_VT220, "\x1b[94;101m", 0, kBlue | kBright, kRed | kBright},
        // 30-49 set the colour bits 0-2 only; the bright bit goes as it always has.
        {"31_red", EM_VT220, "\x1b[31m", 0, kRed, kDefault},
        {"44_blue_background", EM_VT220, "\x1b[44m", 0, kAny, kBlue},
        // 39 and 49 are the configured colours, as before the host chose any.
        {"39_49_configured_colours", EM_VT220, "\x1b[31;44m\x1b[39;49m", 0, kDefault, kDefault},
        // Each rendition ends with its own "not" number.
        {"22_after_bold", EM_VT220, "\x1b[1;4m\x1b[22m", CA_UNDERLINE, kAny, kAny},
        {"24_after_underline", EM_VT220, "\x1b[4;5m\x1b[24m", CA_BLINK, kAny, kAny},
        {"25_after_blink", EM_VT220, "\x1b[5;7m\x1b[25m", CA_REVERSE, kAny, kAny},
        {"27_after_reverse", EM_VT220, "\x1b[7;1m\x1b[27m", CA_BOLD, kAny, kAny},
        {"0_inside_a_list", EM_VT220, "\x1b[1;4;0;5m", CA_BLINK, kAny, kAny},
        {"0_resets_colours", EM_VT220, "\x1b[31;101;0m", 0, kDefault, kDefault},
        {"01_is_one", EM_VT220, "\x1b[01m", CA_BOLD, kAny, kAny},
        {"10_does_nothing", EM_VT220, "\x1b[4m\x1b[10m", CA_UNDERLINE, kAny, kAny},
        {"empty_parameter_is_zero", EM_VT100, "\x1b[1;4;;5;7m", CA_BLINK | CA_REVERSE, kAny, kAny},
        {"trailing_empty_resets", EM_VT220, "\x1b[1;m", 0, kDefault, kDefault},
        {"semicolon_alone_resets", EM_VT220, "\x1b[1;7m\x1b[;m", 0, kDefault, kDefault},
        {"unknown_numbers_do_nothing", EM_VT220, "\x1b[2;3;6;8;9;21;23;26;28;29;98;108;1000m", 0, kDefault, kDefault},
        // Colour parameters of 38 and 48 are not renditions; what follows them is.
        {"indexed_then_bold", EM_VT220, "\x1b[38;5;200;1m", CA_BOLD, kAny, kDefault},
        {"direct_background_then_bold", EM_VT220, "\x1b[48;2;101;104;107;1m", CA_BOLD, kAny, kDefault},
        {"indexed_background_105", EM_VT220, "\x1b[48;5;105m", 0, kDefault, kDefault},
        {"colon_sub_parameters_skipped", EM_VT220, "\x1b[4:3;38:5:105m", CA_UNDERLINE, kAny, kDefault},
        // The VT100 has no colours: 4x is underline and x.
        {"vt100_41_underline_bold", EM_VT100, "\x1b[41m", CA_UNDERLINE | CA_BOLD, kAny, kDefault},
        {"vt100_47_underline_reverse", EM_VT100, "\x1b[47m", CA_UNDERLINE | CA_REVERSE, kAny, kDefault},
        {"vt100_bright_background", EM_VT100, "\x1b[101m", 0, kDefault, kRed | kBright},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        as(c.emulation);
        int before = colourByte();
        feed(c.bytes);
        EXPECT_EQ(te->attr & kFlags, c.flags);
        int after = colourByte();
        auto expect = [&](int got, int wanted, int was) {
            if (wanted == kAny)
                return;
            if (wanted == kDefault)
                EXPECT_EQ(got, was);
            else if (wanted & kBright)
                EXPECT_EQ(got, wanted);
            else
                EXPECT_EQ(got & 7, wanted);
        };
        expect(after & 0x0f, c.fg, before & 0x0f);
        expect(after >> 4, c.bg, before >> 4);
    }
}

TEST_F(VtStreams, BrightColourShowsInWrittenCells)
{
    as(EM_VT220);
    feed("\x1b[H\x1b[101mA\x1b[0mB");
    // The cell keeps the colour byte it was written with.
    EXPECT_EQ(static_cast<int>((te->rowp[0][0] >> 28) & 0xf), kRed | kBright);
    EXPECT_EQ(te->rowp[0][0] & CA_BOLD, 0u);
    EXPECT_NE(static_cast<int>((te->rowp[0][1] >> 28) & 0xf), kRed | kBright);
}

// A colour given before the ground kept only its low bits: white on navy
// came out black. Every order of the same parameters gives the same colours,
// on the current attribute and in the cells written with it.
TEST_F(VtStreams, RenditionOrderKeepsColours)
{
    struct Case {
        const char *name;
        int emulation;
        const char *one, *other;  // the same parameters in two orders
        int fg, bg;               // what both give; kAny: only equal
        int settings = -1;        // the plain text's colour byte of the settings; -1: the fixture's
    } cases[] = {
        // Black on bright white, as a session's settings leave them: bright
        // white on that ground is colour byte 0xFF, the map's own colour.
        {"bright_white_on_blue_over_white_settings", EM_VT420, "97;44", "44;97", kWhite | kBright, kBlue, 0xf0},
        {"bright_white_on_black_over_white_settings", EM_VT220, "97;40", "40;97", kWhite | kBright, kBlack, 0xf0},
        {"bright_white_on_blue", EM_VT220, "97;44", "44;97", kWhite | kBright, kBlue},
        {"bright_white_on_black", EM_VT220, "97;40", "40;97", kWhite | kBright, kBlack},
        {"bright_yellow_on_blue", EM_VT220, "93;44", "44;93", 6 | kBright, kBlue},
        {"ansi_bright_white_on_blue", EM_ANSI, "97;44", "44;97", kWhite | kBright, kBlue},
        {"linux_bright_white_on_blue", EM_LINUX, "97;44", "44;97", kWhite | kBright, kBlue},
        {"vt420_bright_red_on_white", EM_VT420, "91;47", "47;91", kRed | kBright, kWhite},
        {"bright_on_bright", EM_VT220, "97;104", "104;97", kWhite | kBright, kBlue | kBright},
        {"normal_on_bright", EM_VT220, "31;107", "107;31", kRed, kWhite | kBright},
        {"normal_on_normal", EM_VT220, "37;44", "44;37", kWhite, kBlue},
        {"bold_between", EM_VT220, "97;1;44", "44;97;1", kAny, kAny},
        {"reverse_first", EM_VT220, "7;97;44", "44;97;7", kAny, kAny},
        {"default_ground_after", EM_VT220, "97;44;49", "44;49;97", kAny, kAny},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int bytes[2];
        chattr cells[2];
        const char *orders[2] = {c.one, c.other};
        for (int i = 0; i < 2; ++i) {
            as(c.emulation);
            if (c.settings >= 0)
                EmMapColor(te, 0, c.settings, 1);
            feed(std::string("\x1b[H\x1b[") + orders[i] + "mX");
            bytes[i] = colourByte();
            cells[i] = te->rowp[0][0];
        }
        EXPECT_EQ(bytes[0], bytes[1]);
        EXPECT_EQ(cells[0], cells[1]);
        if (c.fg != kAny)
            EXPECT_EQ(bytes[0] & 0x0f, c.fg);
        if (c.bg != kAny)
            EXPECT_EQ(bytes[0] >> 4, c.bg);
    }
}

TEST_F(VtStreams, RenditionsLockedColoursStay)
{
    as(EM_VT220);
    int before = colourByte();
    te->colorlock = 1;
    feed("\x1b[91;101m");
    EXPECT_EQ(colourByte(), before);
}

TEST_F(VtStreams, OriginModeHomesTheCursor)
{
    struct Case {
        const char *name;
        int emulation;
        const char *bytes;
        int crow, ccol;
    } cases[] = {
        {"set_without_margins", EM_VT220, "\x1b[10;10H\x1b[?6h", 0, 0},
        {"reset_without_margins", EM_VT220, "\x1b[?6h\x1b[10;10H\x1b[?6l", 0, 0},
        {"set_with_margins", EM_VT220, "\x1b[5;10r\x1b[12;7H\x1b[?6h", 4, 0},
        {"reset_with_margins", EM_VT220, "\x1b[5;10r\x1b[?6h\x1b[3;3H\x1b[?6l", 0, 0},
        {"set_with_left_margin", EM_VT420, "\x1b[?69h\x1b[5;10r\x1b[3;20s\x1b[12;30H\x1b[?6h", 4, 2},
        // Writing after setting origin mode starts at the top margin.
        {"write_after_set", EM_VT220, "\x1b[5;10r\x1b[20;20H\x1b[?6hab", 4, 2},
        // A reset (RIS) ends origin mode: margins set after it leave CUP absolute.
        {"reset_ends_origin_mode", EM_VT220,
         "\x1b[?6h\x1b"
         "c\x1b[5;10r\x1b[1;1H",
         0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        as(c.emulation);
        feed(c.bytes);
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
    }
}

// A reset (RIS) leaves the reverse screen, the left and right margin mode,
// origin mode's column and the saved cursor: after it the screen is drawn
// light on dark, CSI s saves the cursor instead of setting margins, CUP
// addresses the screen and a restore without a save goes home.
TEST_F(VtStreams, AResetLeavesTheScreenModesAndTheSavedCursor)
{
    struct Case {
        const char *name;
        int emulation;
        const char *before, *after;
        int crow, ccol;
    } cases[] = {
        {"reverse_screen", EM_VT220, "\x1b[?5h", "", 0, 0},
        // 46 letters from the first column run past column 40 on one row.
        {"margin_mode", EM_VT420, "\x1b[?69h",
         "\x1b[10;40s\x1b[1;1H"
         "0123456789012345678901234567890123456789012345",
         0, 46},
        {"origin_column", EM_VT420, "\x1b[?69h\x1b[10;40s\x1b[?6h", "\x1b[1;1HX", 0, 1},
        {"saved_cursor", EM_VT220,
         "\x1b[10;20H\x1b"
         "7",
         "\x1b"
         "8X",
         0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        as(c.emulation);
        feed(c.before);
        feed("\x1b"
             "c");
        feed(c.after);
        EXPECT_EQ(te->revscreen, 0);
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
    }
}

// vttest's scroll-down screens move up with CUU 24 and expect the cursor on
// the top margin.
TEST_F(VtStreams, CursorUpStopsAtTheTopMargin)
{
    struct Case {
        const char *name;
        const char *bytes;
        int crow;
    } cases[] = {
        {"inside_region", "\x1b[5;10r\x1b[7;1H\x1b[20A", 4},        {"on_top_margin", "\x1b[5;10r\x1b[5;1H\x1b[A", 4},
        {"origin_mode", "\x1b[?6h\x1b[12;13r\x1b[24B\x1b[24A", 11}, {"above_region", "\x1b[5;10r\x1b[3;1H\x1b[20A", 0},
        {"below_region", "\x1b[5;10r\x1b[20;1H\x1b[20A", 4},        {"no_region", "\x1b[20;1H\x1b[5A", 14},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        as(EM_VT220);
        feed(c.bytes);
        EXPECT_EQ(te->crow, c.crow);
    }
}

TEST_F(VtStreams, Vt52GraphicsSet)
{
    struct Case {
        const char *name;
        const char *bytes;
        const char *shown;  // cells from column 0, as UTF-8
        int cells;
    } cases[] = {
        {"degree_plus_minus_then_plain",
         "\x1b"
         "Ffg\x1bGfg",
         "°±fg", 4},
        {"scan_lines_and_line",
         "\x1b"
         "Flnpqs",
         "⎺⎻──⎽", 5},
        {"arrows_divide_paragraph_blank",
         "\x1b"
         "Fhjk~_x",
         "→÷↓¶ 4", 6},
        {"capitals_and_digits_unchanged",
         "\x1b"
         "FAZ09^",
         "AZ09^", 5},
        {"ansi_mode_ends_graphics",
         "\x1b"
         "F\x1b<f",
         "f", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        as(EM_VT52);
        feed(std::string("\x1bH") + c.bytes);
        std::string shown;
        for (int col = 0; col < c.cells; ++col) {
            unsigned code = chattr_to_tcs(te, te->rowp[0][col]);
            shown += tavUnicodeToUTF8String(static_cast<int32_t>(code >= 512 ? TCSToUnicode(code) : code & 0xff));
        }
        EXPECT_EQ(shown, c.shown);
    }
}

}  // namespace
