// Control sequences of the ANSI/VT family: bytes in, rows, cursor and state out.
#include <vector>

#include "terminal/tests/vt_test_support.h"
#include "terminal/te_screen.h"
#include "terminal/vt.h"

namespace {

using VtControls = VtFixture;

// Ten rows "0".."9" of text, cursor then placed by the case.
const char kTenRows[] = "\x1b[H0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9";

struct RowsCase {
    const char *name;
    int emulation;
    const char *bytes;
    const char *rows;  // rows 0-9 as text joined by '|'
    int crow, ccol;
};

std::string joinRows(VtFixture &f, int count)
{
    std::string out;
    for (int r = 0; r < count; ++r) {
        if (r)
            out += '|';
        out += f.text(r);
    }
    return out;
}

TEST_F(VtControls, EditingAndScrolling)
{
    const RowsCase cases[] = {
        {"il_at_row_2", EM_VT220, "\x1b[3;1H\x1b[2L", "0|1|||2|3|4|5|6|7", 2, 0},
        {"dl_at_row_2", EM_VT220, "\x1b[3;1H\x1b[2M", "0|1|4|5|6|7|8|9||", 2, 0},
        {"il_in_region", EM_VT220, "\x1b[2;5r\x1b[3;1H\x1b[L", "0|1||2|3|5|6|7|8|9", 2, 0},
        {"dl_in_region", EM_VT220, "\x1b[2;5r\x1b[3;1H\x1b[M", "0|1|3|4||5|6|7|8|9", 2, 0},
        // Outside the scrolling region insert and delete leave every row.
        {"il_above_region", EM_VT220, "\x1b[3;6r\x1b[1;2H\x1b[L", "0|1|2|3|4|5|6|7|8|9", 0, 1},
        {"il_below_region", EM_VT220, "\x1b[3;6r\x1b[8;2H\x1b[2L", "0|1|2|3|4|5|6|7|8|9", 7, 1},
        {"dl_above_region", EM_VT220, "\x1b[3;6r\x1b[2;1H\x1b[M", "0|1|2|3|4|5|6|7|8|9", 1, 0},
        {"dl_below_region", EM_VT220, "\x1b[3;6r\x1b[7;1H\x1b[3M", "0|1|2|3|4|5|6|7|8|9", 6, 0},
        {"il_above_region_to_last_row", EM_VT220, "\x1b[3;24r\x1b[1;1H\x1b[L", "0|1|2|3|4|5|6|7|8|9", 0, 0},
        {"dl_above_region_to_last_row", EM_VT220, "\x1b[3;24r\x1b[2;1H\x1b[M", "0|1|2|3|4|5|6|7|8|9", 1, 0},
        {"il_on_top_margin", EM_VT220, "\x1b[3;6r\x1b[3;1H\x1b[L", "0|1||2|3|4|6|7|8|9", 2, 0},
        {"dl_on_bottom_margin", EM_VT220, "\x1b[3;6r\x1b[6;1H\x1b[M", "0|1|2|3|4||6|7|8|9", 5, 0},
        {"huge_il_clamped", EM_VT220, "\x1b[3;1H\x1b[2147483647L", "0|1||||||||", 2, 0},
        {"huge_dl_in_region", EM_VT220, "\x1b[2;5r\x1b[2;1H\x1b[2147483647M", "0|||||5|6|7|8|9", 1, 0},
        {"su_in_region", EM_VT220, "\x1b[2;5r\x1b[7;3H\x1b[S", "0|2|3|4||5|6|7|8|9", 6, 2},
        {"sd_in_region", EM_VT220, "\x1b[2;5r\x1b[7;3H\x1b[T", "0||1|2|3|5|6|7|8|9", 6, 2},
        {"ri_at_top_margin", EM_VT220, "\x1b[3;6r\x1b[3;1H\x1bM", "0|1||2|3|4|6|7|8|9", 2, 0},
        {"lf_at_bottom_margin", EM_VT220, "\x1b[3;6r\x1b[6;1H\n", "0|1|3|4|5||6|7|8|9", 5, 0},
        {"lf_at_bottom_margin_keeps_column", EM_VT220, "\x1b[3;6r\x1b[6;4H\n", "0|1|3|4|5||6|7|8|9", 5, 3},
        {"ind_at_bottom_margin_keeps_column", EM_VT220,
         "\x1b[3;6r\x1b[6;4H\x1b"
         "D",
         "0|1|3|4|5||6|7|8|9", 5, 3},
        {"ed_below", EM_VT220, "\x1b[5;1H\x1b[J", "0|1|2|3||||||", 4, 0},
        {"ed_above", EM_VT220, "\x1b[5;1H\x1b[1J", "|||||5|6|7|8|9", 4, 0},
        {"ed_all_vt100_stays", EM_VT100, "\x1b[5;1H\x1b[2J", "|||||||||", 4, 0},
        {"ed_all_ansi_homes", EM_ANSI, "\x1b[5;1H\x1b[2J", "|||||||||", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.emulation);
        feed(kTenRows);
        feed(c.bytes);
        EXPECT_EQ(joinRows(*this, 10), c.rows);
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
    }
}

TEST_F(VtControls, LineEditing)
{
    struct Case {
        const char *name;
        const char *bytes;
        const char *row0;
        int ccol;
    } cases[] = {
        {"el_right", "abcdef\x1b[4G\x1b[K", "abc", 3},
        {"el_left", "abcdef\x1b[4G\x1b[1K", "    ef", 3},
        {"el_all", "abcdef\x1b[4G\x1b[2K", "", 3},
        {"ich", "abcdef\x1b[2G\x1b[2@", "a  bcdef", 1},
        {"dch", "abcdef\x1b[2G\x1b[2P", "adef", 1},
        {"ech", "abcdef\x1b[2G\x1b[2X", "a  def", 1},
        {"huge_dch", "abcdef\x1b[2G\x1b[99999999P", "a", 1},
        {"huge_ich", "abcdef\x1b[2G\x1b[99999999@", "a", 1},
        {"insert_mode", "abc\x1b[2G\x1b[4hX\x1b[4lY", "aXYc", 3},
        {"modes_stop_at_zero", "abc\x1b[2G\x1b[4;0;20hX", "aXbc", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(EM_VT220);
        feed(c.bytes);
        EXPECT_EQ(text(0), c.row0);
        EXPECT_EQ(te->ccol, c.ccol);
    }
}

// Insert mode stored only the low bits of a character: every letter beyond
// the code pages came out as the replacement character. A wide letter
// inserted one cell and drew its right half over the letter after it.
TEST_F(VtControls, InsertModeKeepsLetters)
{
    struct Case {
        const char *name;
        const char *bytes;
        const char *row0;
        int ccol;
    } cases[] = {
        {"irm_letters",
         "\x1b[4hA\xc3\xb1\xc3\xa9\xe2\x82\xac\xd0\xb6"
         "B\x1b[4l \xc3\xb1\xc3\xa9",
         "A\xc3\xb1\xc3\xa9\xe2\x82\xac\xd0\xb6"
         "B \xc3\xb1\xc3\xa9",
         9},
        {"irm_before_text", "xyz\r\x1b[4h\xc3\xb1\xe2\x82\xac", "\xc3\xb1\xe2\x82\xacxyz", 2},
        {"irm_wide_letter",
         "xyz\r\x1b[4hA\xe4\xb8\xad"
         "B",
         "A\xe4\xb8\xad"
         "Bxyz",
         4},
        {"ich_then_write", "xyz\r\x1b[2@\xc3\xb1\xd0\xb6", "\xc3\xb1\xd0\xb6xyz", 2},
    };
    for (int emulation : {EM_VT220, EM_VT420, EM_ANSI, EM_SCOANSI, EM_LINUX}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " emulation " + std::to_string(emulation));
            use(emulation);
            te->mbmode = 1;  // UTF-8, as a session's default
            feed(c.bytes);
            EXPECT_EQ(text(0), c.row0);
            EXPECT_EQ(te->ccol, c.ccol);
        }
    }
}

TEST_F(VtControls, CursorMotion)
{
    struct Case {
        const char *name;
        int emulation;
        const char *bytes;
        int crow, ccol;
    } cases[] = {
        {"cuu_stops_at_top", EM_VT220, "\x1b[3;1H\x1b[5A", 0, 0},
        {"cud_stops_at_bottom_margin", EM_VT220, "\x1b[2;6r\x1b[3;1H\x1b[50B", 5, 0},
        {"cud_below_margin_to_last_row", EM_VT220, "\x1b[2;6r\x1b[10;1H\x1b[50B", 23, 0},
        {"cuf_stops_at_last_column", EM_VT220, "\x1b[200C", 0, 79},
        {"cub_stops_at_zero", EM_VT220, "\x1b[1;5H\x1b[9D", 0, 0},
        {"cup_zero_is_home", EM_VT220, "\x1b[5;5H\x1b[0;0H", 0, 0},
        {"cup_empty_is_home", EM_VT220, "\x1b[5;5H\x1b[H", 0, 0},
        {"cup_clamped", EM_VT220, "\x1b[999;999H", 23, 79},
        {"cnl", EM_VT220, "\x1b[1;5H\x1b[2E", 2, 0},
        {"cpl", EM_VT220, "\x1b[5;5H\x1b[9F", 0, 0},
        {"cha", EM_VT220, "\x1b[5;5H\x1b[9G", 4, 8},
        {"hpa_without_parameter", EM_VT220, "\x1b[5;5H\x1b[`", 4, 0},
        {"hpr", EM_VT220, "\x1b[5;5H\x1b[3a", 4, 7},
        {"vpa", EM_VT220, "\x1b[5;5H\x1b[9d", 8, 4},
        {"vpr_clamped", EM_VT220, "\x1b[5;5H\x1b[99e", 23, 4},
        {"tabs_cleared_ht_to_last", EM_VT220, "\x1b[3g\t", 0, 79},
        {"tab_stop_cleared", EM_VT220, "\x1b[1;9H\x1b[g\r\t", 0, 16},
        {"back_tab", EM_VT220, "\x1b[1;20H\x1b[Z", 0, 16},
        {"region_homes", EM_VT220, "\x1b[5;5H\x1b[5;10r", 0, 0},
        {"region_full_screen_is_off", EM_VT220, "\x1b[1;24r\x1b[30B", 23, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.emulation);
        feed(c.bytes);
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
    }
}

TEST_F(VtControls, TopAndBottomMargins)
{
    struct Case {
        const char *name;
        const char *bytes;
        int regionon, top, bottom;
    } cases[] = {
        {"set", "\x1b[5;10r", 1, 4, 9},
        {"one_one_off", "\x1b[5;10r\x1b[1;1r", 0, 0, 23},
        {"full_off", "\x1b[5;10r\x1b[1;24r", 0, 0, 23},
        {"bottom_default", "\x1b[5r", 1, 4, 23},
        {"bottom_past_screen_refused", "\x1b[5;99r", 0, 0, 23},
        {"inverted_refused", "\x1b[10;5r", 0, 0, 23},
        {"top_past_screen_refused", "\x1b[2147483647;5r", 0, 0, 23},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(EM_VT220);
        feed(c.bytes);
        EXPECT_EQ(te->regionon, c.regionon);
        EXPECT_EQ(te->top, c.top);
        EXPECT_EQ(te->bottom, c.bottom);
    }
    use(EM_VT220);
    te->originmode = 1;
    feed("\x1b[5;10r");
    EXPECT_EQ(te->crow, 4);
    EXPECT_EQ(te->orgrow, 4);
}

TEST_F(VtControls, LeftAndRightMargins)
{
    struct Case {
        const char *name;
        int emulation;
        const char *bytes;
        int left, right;
    } cases[] = {
        {"set", EM_VT420, "\x1b[5;20s", 4, 19},
        {"right_past_row_refused", EM_VT420, "\x1b[5;200s", 0, 79},
        {"right_not_right_of_left_refused", EM_VT420, "\x1b[20;5s", 0, 79},
        {"mac_as_vt420", EM_MAC, "\x1b[5;20s", 4, 19},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.emulation);
        te->vtmode1 = 1;
        feed(c.bytes);
        EXPECT_EQ(te->left, c.left);
        EXPECT_EQ(te->right, c.right);
    }
}

// Where CSI u restores the cursor, CSI s saves it; the VT320, VT420 and Linux
// forms take CSI u as a request and CSI s as margins.
TEST_F(VtControls, SaveAndRestoreCursor)
{
    struct Case {
        const char *name;
        int emulation;
        const char *bytes;
        int crow, ccol;
    } cases[] = {
        {"esc_7_8", EM_VT220,
         "\x1b[3;4H\x1b"
         "7\x1b[9;9H\x1b"
         "8",
         2, 3},
        {"csi_s_u_vt220", EM_VT220, "\x1b[3;4H\x1b[s\x1b[9;9H\x1b[u", 2, 3},
        {"csi_s_u_ansi", EM_ANSI, "\x1b[3;4H\x1b[s\x1b[9;9H\x1b[u", 2, 3},
        {"csi_s_u_sco", EM_SCOANSI, "\x1b[3;4H\x1b[s\x1b[9;9H\x1b[u", 2, 3},
        {"csi_s_u_vt100", EM_VT100, "\x1b[3;4H\x1b[s\x1b[9;9H\x1b[u", 2, 3},
        {"csi_u_request_vt320", EM_VT320,
         "\x1b[3;4H\x1b"
         "7\x1b[9;9H\x1b[u",
         8, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.emulation);
        feed(c.bytes);
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
    }
}

TEST_F(VtControls, GraphicRendition)
{
    constexpr chattr kFlags = CA_BOLD | CA_UNDERLINE | CA_BLINK | CA_REVERSE | CA_BLANK;
    struct Case {
        const char *name;
        int emulation;
        const char *bytes;
        chattr flags;
    } cases[] = {
        {"bold", EM_VT220, "\x1b[1m", CA_BOLD},
        {"several", EM_VT220, "\x1b[1;4;5;7m", CA_BOLD | CA_UNDERLINE | CA_BLINK | CA_REVERSE},
        // 10 (primary font) is no rendition of the general form.
        {"ten_does_nothing", EM_VT220, "\x1b[1m\x1b[10m", CA_BOLD},
        {"zero_one_bold", EM_VT220, "\x1b[01m", CA_BOLD},
        {"empty_resets", EM_VT220, "\x1b[1m\x1b[m", 0},
        {"not_bold", EM_VT220, "\x1b[1;4m\x1b[22m", CA_UNDERLINE},
        {"vt100_41_underline_bold", EM_VT100, "\x1b[41m", CA_UNDERLINE | CA_BOLD},
        {"ansi_41_background", EM_ANSI, "\x1b[41m", 0},
        // 256-colour and direct colour take their numbers with them.
        {"indexed_colour_no_blink", EM_VT220, "\x1b[38;5;200m", 0},
        {"indexed_background_keeps_bold", EM_VT220, "\x1b[1;48;5;17m", CA_BOLD},
        {"direct_colour", EM_VT220, "\x1b[38;2;10;20;30;4m", CA_UNDERLINE},
        {"colon_form", EM_VT220, "\x1b[38:5:1m", 0},
        {"sco_bold_underline", EM_SCOANSI, "\x1b[1;4m", CA_BOLD | CA_UNDERLINE},
        {"at386_reverse", EM_AT386, "\x1b[7m", CA_REVERSE},
        {"sco_concealed", EM_SCOANSI, "\x1b[8m", CA_BLANK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.emulation);
        feed(c.bytes);
        EXPECT_EQ(te->attr & kFlags, c.flags);
    }
}

TEST_F(VtControls, ScoColourPairMapsEveryCombination)
{
    use(EM_SCOANSI);
    feed("\x1b[2;1;4m");
    for (int key = 0; key < TE_MAPENTRIES; ++key) {
        SCOPED_TRACE(key);
        chattr combination = static_cast<chattr>(key) << 20;
        bool bright = (combination & CA_BOLD) && !(combination & CA_REVERSE);
        EXPECT_EQ(te->camap[key].color, (bright ? 0x49ull : 0x41ull) << 24);
    }
}

TEST_F(VtControls, AnsiBackgroundColour)
{
    use(EM_ANSI);
    feed("\x1b[41mX");
    EXPECT_EQ((EmGetInuseColor(te, te->attr) >> 28) & 0x7, 4u);  // red is colour index 4
}

// 39 and 49 give back the configured colours, combination by combination,
// as ESC [ 0 m does; the other half of each colour pair stays the host's.
TEST_F(VtControls, DefaultColoursAreTheConfiguredOnes)
{
    struct Configuration {
        const char *name;
        unsigned plain, bold;  // colour bytes: background index high, foreground low
    } configurations[] = {
        {"black on white", 0xf0, 0xfe},
        {"green on black", 0x0a, 0x0e},
    };
    struct Case {
        const char *name;
        int emulation;
        const char *set, *back;
        unsigned hostHalf;  // the bits of the pair the way back leaves as the host set them
    } cases[] = {
        {"vt220 39;49", EM_VT220, "\x1b[31;41m", "\x1b[39;49m", 0x00},
        {"vt220 49", EM_VT220, "\x1b[31;41m", "\x1b[49m", 0x0f},
        {"vt220 39", EM_VT220, "\x1b[31;41m", "\x1b[39m", 0xf0},
        {"linux 39;49", EM_LINUX, "\x1b[1;32;44m", "\x1b[39;49m", 0x00},
        {"sco ansi 49", EM_SCOANSI, "\x1b[31;41m", "\x1b[49m", 0x0f},
        {"ansi 39;49", EM_ANSI, "\x1b[33;45m", "\x1b[39;49m", 0x00},
    };
    auto inUse = [this](int key) {
        return static_cast<unsigned>((EmGetInuseColor(te, static_cast<chattr>(key) << 20) >> 24) & 0xff);
    };
    for (const Configuration &configuration : configurations) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(configuration.name) + ", " + c.name);
            use(c.emulation);
            for (int key = 0; key < TE_MAPENTRIES; ++key)
                EmMapColor(te, static_cast<chattr>(key) << 20, (key & 1) ? configuration.bold : configuration.plain, 1);
            feed("\x1b[0m");
            feed(std::string(c.set) + "X");
            unsigned host[TE_MAPENTRIES];
            for (int key = 0; key < TE_MAPENTRIES; ++key)
                host[key] = inUse(key);
            ASSERT_NE(host[0], configuration.plain);
            feed(std::string(c.back) + "Y");
            for (int key = 0; key < TE_MAPENTRIES; ++key) {
                SCOPED_TRACE(key);
                unsigned configured = (key & 1) ? configuration.bold : configuration.plain;
                EXPECT_EQ(inUse(key), (host[key] & c.hostHalf) | (configured & ~c.hostHalf & 0xff));
            }
        }
    }
}

TEST_F(VtControls, ScoCharacterSequencesTakeOnlyCharacters)
{
    struct Case {
        const char *name;
        const char *bytes;
        chattr cell;  // character bits of cell 0; 0x20 when nothing was written
        int ccol;
    } cases[] = {
        {"character", "\x1b[65g", 'A', 1},
        {"attribute_bits_refused", "\x1b[4259905g", 0x20, 0},
        {"internal_character", "\x1b[0;65&~", CA_TCS | (65 + 512), 1},
        {"internal_code", "\x1b[0;700&~", CA_TCS | 700, 1},
        {"internal_with_attribute_bits_refused", "\x1b[0;65535&~", 0x20, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(EM_SCOANSI);
        feed(c.bytes);
        EXPECT_EQ(te->rowp[0][0] & CA_CHARBITS, c.cell);
        EXPECT_EQ(te->rowp[0][0] & CA_PROTECTED, 0u);
        EXPECT_EQ(te->ccol, c.ccol);
    }
}

TEST_F(VtControls, ConformanceLevel)
{
    struct Case {
        const char *name;
        int emulation;
        const char *bytes;
        int vtlevel, c1out;
        const char *text;
    } cases[] = {
        {"vt100_level", EM_VT220, "\x1b[61\"p", 0, 0, "61\""},
        {"seven_bit_replies", EM_VT220, "\x1b[62;1\"p", 2, 0, "62;1\""},
        {"eight_bit_replies", EM_VT420, "\x1b[63;2\"p", 2, 1, "63;2\""},
        {"seven_bit_subtype", EM_VT220_7, "\x1b[62;0\"p", 1, 1, "62;0\""},
        {"text_cut", EM_VT220, "\x1b[62;0000000002\"p", 2, 1, "62;00"},
        {"64_ignored", EM_VT220, "\x1b[64\"p", 2, 0, ""},
        {"not_on_vt100", EM_VT100, "\x1b[62\"p", 0, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.emulation);
        std::memset(te->scltext, 0, sizeof te->scltext);
        std::memcpy(te->rqsbuf, "keep", 5);
        feed(c.bytes);
        EXPECT_EQ(te->vtlevel, c.vtlevel);
        EXPECT_EQ(te->c1out, c.c1out);
        EXPECT_STREQ(te->scltext, c.text);
        // The conformance text has its own field; the shared reply bytes stay.
        EXPECT_STREQ(reinterpret_cast<const char *>(te->rqsbuf), "keep");
    }
}

TEST_F(VtControls, ResetRestoresTheSubtypeDefaults)
{
    use(EM_VT220_7);
    feed("\x1b[62\"p");
    EXPECT_EQ(te->vtlevel, 1);
    te->vtlevel = 2;
    feed("\x1b"
         "c");
    EXPECT_EQ(te->vtlevel, 1);
    feed("\x9b"
         "2C");
    EXPECT_EQ(te->ccol, 3);  // 8-bit CSI is a character again
    EXPECT_EQ(te->tsub, VT_SUB_VT220_7);
}

TEST_F(VtControls, SelectiveEraseAttribute)
{
    use(EM_VT420);
    feed("\x1b[1\"q");
    EXPECT_NE(te->attr & CA_SELERASE, 0u);
    feed("\x1b[1m");  // SGR keeps it on a terminal whose capability says so
    EXPECT_NE(te->attr & CA_SELERASE, 0u);
    feed("\x1b[0\"q");
    EXPECT_EQ(te->attr & CA_SELERASE, 0u);
}

}  // namespace

namespace {

// Where this terminal deliberately does otherwise than other VT emulators
// (pyte among them); each row says what the host sees here.
TEST_F(VtControls, WhereOtherEmulatorsDiffer)
{
    struct Case {
        const char *name;
        const char *bytes;
        int crow, ccol;
        const char *row23;
    } cases[] = {
        // Without origin mode a cursor address reaches below the scrolling
        // region (pyte keeps it inside); CUD there goes on to the last row.
        {"cup_below_region", "\x1b[5;10r\x1b[12;1H\x1b[20BX", 23, 1, "X"},
        // A line feed below the region stops at the last row without scrolling.
        {"lf_below_region", "\x1b[3;8r\x1b[20;5H\n\n\n\n\n\nX", 23, 5, "    X"},
        // NEL is a new line and a carriage return (pyte only feeds the line).
        {"nel_returns",
         "\x1b[24;5Ha\x1b"
         "Eb",
         23, 1, "b"},
        // A refused margin pair turns the margins off instead of keeping the
        // old ones: a line feed at the last row scrolls the whole screen.
        {"refused_margins_reset", "\x1b[5;15r\x1b[15;5r\x1b[24;1H\nX", 23, 1, "X"},
        // HT keeps a pending wrap, so the next character goes to the next
        // line (pyte drops the wrap and overwrites the last column).
        {"tab_keeps_pending_wrap", "\x1b[23;75H\tX\tY", 23, 1, "Y"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(EM_VT220);
        feed(c.bytes);
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
        EXPECT_EQ(text(23), c.row23);
    }
}

TEST_F(VtControls, LeavingTheStatusLineReturnsToTheScreen)
{
    struct Case {
        const char *name;
        const char *before;
        int rows, cols;  // 0: the screen keeps its size while on the status line
        int row, col;
    };
    const Case cases[] = {
        {"entered twice", "\x1b[5;10H\x1b[1$}\x1b[1$}", 0, 0, 4, 9},
        {"screen shrinks meanwhile", "\x1b[20;70H\x1b[1$}", 11, 40, 9, 39},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        use(EM_VT320);
        feed(c.before);
        ASSERT_EQ(te->statrows, 1);
        ASSERT_EQ(te->crow, te->rows) << "on the status line";
        if (c.rows)
            vsetsize(te, c.rows, c.cols, 1);
        feed("\x1b[0$}");
        EXPECT_EQ(te->crow, c.row);
        EXPECT_EQ(te->ccol, c.col);
        EXPECT_LT(te->crow, te->rows);
    }
}

// Text written on the status line went to the screen's last row: that row's
// text was lost and the status line stayed empty. The status line is a row
// of its own below the screen; text there stays on it, and leaving it gives
// the screen back as it was.
TEST_F(VtControls, StatusLineTextStaysOnItsOwnRow)
{
    const char kScreen[] = "\x1b[H\x1b[2Jrow1\x1b[23;1Hrow23-main\x1b[24;1Hrow24-main";
    struct Case {
        const char *name;
        int emulation;
        const char *status;  // written on the status line
        const char *shown;   // what the status line then holds
        int ccol;            // the cursor's column there
    } cases[] = {
        {"vt420", EM_VT420, "\x1b[44mSTATUS-TEXT\x1b[m", "STATUS-TEXT", 11},
        {"vt320", EM_VT320, "STATUS-TEXT", "STATUS-TEXT", 11},
        // A combining mark joins the letter before it there too.
        {"combining_mark", EM_VT420, "Cafe\xcc\x81", "Caf\xc3\xa9", 4},
        // Past the last column the text stays on the status line, and a wrap
        // the screen left pending does not carry into it.
        {"full_row", EM_VT420, "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234",
         "01234567890123456789012345678901234567890123456789012345678901234567890123456784", 79},
        // Line feeds, index, reverse index and next line have no row to go
        // to there: they neither scroll the screen nor leave the line, and a
        // cursor position or vertical motion takes only its column.
        {"line_feeds", EM_VT420,
         "ABCD\r\n\x0b\x0c\x1b"
         "D\x1bMXY\x1b"
         "EZ",
         "ZYCD", 1},
        {"cursor_moves", EM_VT420, "ABCDEF\x1b[1;3HX\x1b[5AY\x1b[3BZ\x1b[10dW\x1b[2GQ", "AQXYZW", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.emulation);
        te->mbmode = 1;  // UTF-8, as a session's default
        feed(std::string(kScreen) + (c.ccol == 79 ? "\x1b[24;71H0123456789" : ""));
        feed(std::string("\x1b[1$}") + c.status);
        ASSERT_EQ(te->statrows, 1);
        EXPECT_EQ(te->rows, 24);
        EXPECT_EQ(te->crow, 24);
        EXPECT_EQ(te->ccol, c.ccol);
        EXPECT_EQ(text(24), c.shown);
        EXPECT_EQ(text(22), "row23-main");
        EXPECT_EQ(text(0), "row1");
        feed("\x1b[0$}X");
        EXPECT_EQ(text(23), c.ccol == 79 ? "row24-main" + std::string(60, ' ') + "012345678X" : "row24-mainX");
        EXPECT_EQ(text(24), c.shown);
        EXPECT_EQ(te->crow, 23);
    }
}

// Showing the status line laid the screen out again and dropped the host's
// scrolling region: line feeds at its bottom margin then ran down the screen.
TEST_F(VtControls, StatusLineKeepsTheMargins)
{
    const std::string kRegion = "\x1b[H\x1b[2J\x1b[3;5r\x1b[5;1Hline5";
    const std::string kAfter = "\n\nX";
    use(EM_VT420);
    feed(kRegion + kAfter);
    std::vector<std::string> without;
    for (int r = 0; r < te->rows; ++r)
        without.push_back(text(r));
    const int row = te->crow;
    use(EM_VT420);
    feed(kRegion + "\x1b[1$}STATUS\x1b[0$}" + kAfter);
    ASSERT_EQ(te->statrows, 1);
    for (int r = 0; r < te->rows; ++r)
        EXPECT_EQ(text(r), without[static_cast<size_t>(r)]) << "row " << r;
    EXPECT_EQ(te->crow, row);
    EXPECT_EQ(text(te->rows), "STATUS");
}

}  // namespace
