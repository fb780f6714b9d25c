// Host bytes through the ANSI/VT parser: screen rows, cursor and state out.
#include "terminal/cell_text.h"
#include "terminal/te_host.h"
#include "terminal/tests/vt_test_support.h"
#include "terminal/vt.h"
#include "terminal/vt/vt_sequence.h"

namespace {

struct ScreenCase {
    const char *name;
    int emulation;
    const char *bytes;
    const char *row0;
    const char *row1;
    int crow;
    int ccol;
};

using VtParser = VtFixture;

TEST_F(VtParser, BytesGiveScreenAndCursor)
{
    const ScreenCase cases[] = {
        {"plain_text", EM_VT220, "Hello", "Hello", "", 0, 5},
        {"crlf", EM_VT220, "ab\r\ncd", "ab", "cd", 1, 2},
        {"second_escape_abandons_first", EM_VT220, "\x1b[3\x1b[2CX", "  X", "", 0, 3},
        // SCOANSI drops the second ESC itself, so what follows is text.
        {"sco_escape_inside_sequence", EM_SCOANSI, "\x1b[3\x1b[2CX", "[2CX", "", 0, 4},
        {"can_ends_sequence", EM_VT220,
         "\x1b[2\x18"
         "CX",
         "CX", "", 0, 2},
        {"cr_inside_sequence_runs", EM_VT220, "ABC\x1b[2\rJ", "", "", 0, 0},
        {"bs_inside_sequence_runs", EM_VT220,
         "ABC\x1b[\x08"
         "1K",
         "", "", 0, 2},
        {"esc_lf_cancels_on_ansi", EM_ANSI, "A\x1b\nB", "AB", "", 0, 2},
        {"esc_lf_feeds_on_vt100", EM_VT100, "A\x1b\nB", "A", "", 1, 1},
        {"c1_csi_at_level_2", EM_VT220,
         "\x9b"
         "2CX",
         "  X", "", 0, 3},
        {"ignored_string", EM_VT220, "a\x1bRhidden\x1b\\b", "ab", "", 0, 2},
        {"ignored_string_vt52", EM_VT52, "a\x1bRhidden\x1b\\b", "ab", "", 0, 2},
        {"del_ignored", EM_VT220,
         "a\x7f"
         "b",
         "ab", "", 0, 2},
        {"title_text_not_shown", EM_VT220,
         "\x1b]2;title\x07"
         "ok",
         "ok", "", 0, 2},
        {"title_ended_by_st", EM_VT220, "\x1b]0;t\x1b\\ok", "ok", "", 0, 2},
        {"other_osc_consumed", EM_VT220,
         "\x1b]52;c;abc\x07"
         "ok",
         "ok", "", 0, 2},
        {"osc_cancelled", EM_VT220, "\x1b]2;ab\x18ok", "ok", "", 0, 2},
        // A Linux palette sequence is seven digits long; text after it shows.
        {"palette_fixed_length", EM_LINUX, "\x1b]P0a0b0c0ok", "ok", "", 0, 2},
        {"palette_reset", EM_LINUX, "\x1b]Rok", "ok", "", 0, 2},
        {"ht_to_stops", EM_VT220, "a\tb\tc", "a       b       c", "", 0, 17},
        {"ht_vt52_spaces", EM_VT52, "a\tb", "a       b", "", 0, 9},
        {"ht_sco_wraps_without_stop", EM_SCOANSI, "\x1b[1;75Ha\tb",
         "                                                                          a", "b", 1, 1},
        {"ht_vt220_stops_at_last_column", EM_VT220, "\x1b[1;75Ha\tb",
         "                                                                          a    b", "", 0, 79},
        {"nel_at_level_2", EM_VT220,
         "ab\x85"
         "c",
         "ab", "c", 1, 1},
        {"ht_keeps_inside_row", EM_VT220, "\x1b[1;79H\t\tX",
         "                                                                               X", "", 0, 79},
        {"c1_shown_on_7bit", EM_VT220_7,
         "\x9b"
         "2C",
         "\x9b"
         "2C",
         "", 0, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.emulation);
        feed(c.bytes);
        EXPECT_EQ(text(0), c.row0);
        EXPECT_EQ(text(1), c.row1);
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
        EXPECT_EQ(te->emstate, VT_GROUND);
    }
}

TEST_F(VtParser, SubShowsItsInternalCharacter)
{
    use(EM_VT220);
    feed("\x1b[2\x1a");
    EXPECT_EQ(te->rowp[0][0] & CA_CHARBITS, CA_TCS | VT_SUB_CHARACTER);
    EXPECT_EQ(te->ccol, 1);
}

TEST_F(VtParser, LongParameterListKeepsItsFirstBytes)
{
    use(EM_VT220);
    std::string bytes = "\x1b[";
    for (int i = 0; i < 200; ++i)
        bytes += "1;";
    feed(bytes);
    EXPECT_EQ(std::string(te->params).size(), static_cast<size_t>(TE_PARAMCHARS));
    feed("Hok");
    EXPECT_EQ(std::string(te->params).size(), static_cast<size_t>(TE_PARAMCHARS - 1));
    EXPECT_EQ(text(0), "ok");
}

TEST_F(VtParser, ParameterAccessors)
{
    use(EM_VT220);
    // The accessors read what the parser reads at the final byte.
    auto given = [&](const char *text) {
        std::strcpy(te->params, text);
        vtParseSequence(te);
    };
    given("12;;7;x");
    EXPECT_EQ(vtgetp1(te), 12);
    EXPECT_EQ(vtnparams(te), 4);
    EXPECT_EQ(vtgetpn(te, 2), 0);
    EXPECT_EQ(vtgetpn(te, 3), 7);
    EXPECT_EQ(vtgetpc(te, 4), 'x');
    EXPECT_EQ(vtgetpn(te, 5), 0);
    EXPECT_EQ(parse(te, 5), nullptr);
    char out[8];
    vtgetps(te, 3, out, sizeof out);
    EXPECT_STREQ(out, "7;x");
    given("?25");
    EXPECT_EQ(vtqgetp1(te), 25);
    EXPECT_EQ(vtgetp1(te), 0);
    given("");
    EXPECT_EQ(vtdefp1(te), 1);
    // Host numbers saturate instead of overflowing.
    given("99999999999999999999;-4");
    EXPECT_EQ(vtgetp1(te), VT_PARAM_MAX);
    EXPECT_EQ(vtgetpn(te, 2), 0);
}

TEST_F(VtParser, TitleBufferHoldsTheCommandText)
{
    struct Case {
        const char *name;
        const char *bytes;
        const char *title;  // null: no buffer
    } cases[] = {
        {"title_2", "\x1b]2;hello", "hello"},
        {"title_0", "\x1b]0;hi there", "hi there"},
        {"icon_name_ignored", "\x1b]1;icon", nullptr},
        {"number_without_separator", "\x1b]2x;text", nullptr},
        // ST ends the command without handing the title over; the text
        // stays until the next ESC ] frees it.
        {"ended_by_st_keeps_text", "\x1b]2;kept\x1b\\", "kept"},
        {"bel_hands_it_over", "\x1b]2;gone\x07", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(EM_VT220);
        vtfreeosc(te);
        feed(c.bytes);
        if (c.title)
            EXPECT_STREQ(te->title, c.title);
        else
            EXPECT_EQ(te->title, nullptr);
    }
}

TEST_F(VtParser, TitleIsCutAtItsBound)
{
    use(EM_VT220);
    feed("\x1b]2;" + std::string(5000, 'x'));
    ASSERT_NE(te->title, nullptr);
    EXPECT_EQ(te->titlelen, VT_TITLE_MAX);
    feed("\x07ok");
    EXPECT_EQ(text(0), "ok");
}

TEST_F(VtParser, Utf8Input)
{
    struct Case {
        const char *name;
        const char *bytes;
        const char *row0;
        int ccol;
    } cases[] = {
        {"euro", "\xe2\x82\xac", "\xe2\x82\xac", 1},
        // An ASCII byte inside a sequence ends it with U+FFFD and still shows.
        {"broken_by_ascii",
         "\xe2\x82"
         "A",
         "\xef\xbf\xbd"
         "A",
         2},
        // An ESC there still starts its sequence.
        {"broken_by_escape", "\xe2\x1b[2CX", "\xef\xbf\xbd  X", 4},
        {"wide_character",
         "\xe4\xb8\xad"
         "a",
         "\xe4\xb8\xad"
         "a",
         3},
        {"bom_dropped",
         "\xef\xbb\xbf"
         "a",
         "a", 1},
        // Width comes from the whole code point, not its low 16 bits.
        {"wide_beyond_bmp",
         "\xf0\xa0\x80\x80"
         "a",
         "\xf0\xa0\x80\x80"
         "a",
         3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(EM_VT220);
        te->mbmode = 1;
        feed(c.bytes);
        EXPECT_EQ(text(0), c.row0);
        EXPECT_EQ(te->ccol, c.ccol);
    }
}

// A character of width zero never moves the cursor. The cursor of each case
// is the one python3-pyte gives for the same bytes on a 24 x 80 screen; the
// rows are this terminal's: a mark without a precomposed form with the
// character before it is dropped (pyte keeps it in the cell), a mark after a
// wide character joins that character (pyte loses it in the right half), and
// zero-width spaces and joiners are dropped (pyte stops drawing the row).
TEST_F(VtParser, CharactersOfWidthZeroTakeNoCell)
{
    struct Case {
        const char *name;
        std::string bytes;
        std::string row0;
        const char *row1;
        int crow, ccol;
        bool pending;
    } cases[] = {
        {"acute_composes", "e\u0301", "\u00e9", "", 0, 1, false},
        {"no_precomposed_form", "ab\u0301c", "abc", "", 0, 3, false},
        {"two_marks_compose_in_turn", "e\u0323\u0302x", "\u1ec7x", "", 0, 2, false},
        {"second_mark_without_form", "e\u0301\u0323x", "\u00e9x", "", 0, 2, false},
        {"mark_at_last_column_keeps_wrap_pending", "\x1b[1;80He\u0301", std::string(79, ' ') + "\u00e9", "", 0, 79,
         true},
        {"mark_at_last_column_then_text", "\x1b[1;80He\u0301X", std::string(79, ' ') + "\u00e9", "X", 1, 1, false},
        {"mark_at_row_start_dropped", "ab\r\u0301x", "xb", "", 0, 1, false},
        {"mark_on_empty_screen_dropped", "\u0301a", "a", "", 0, 1, false},
        {"mark_after_wide_joins_it", "\u304b\u3099x", "\u304cx", "", 0, 3, false},
        {"zero_width_space_and_joiners", "a\u200bb\u200dc\u2060d", "abcd", "", 0, 4, false},
        {"mark_after_blank_cell_dropped", "a\x1b[3G\u0301", "a", "", 0, 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(EM_VT220);
        te->mbmode = 1;
        feed(c.bytes);
        EXPECT_EQ(text(0), c.row0);
        EXPECT_EQ(text(1), c.row1);
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
        EXPECT_EQ(te_pendwrap(te) != 0, c.pending);
    }
    // The composed character keeps the cell's attributes and is one cell.
    use(EM_VT220);
    te->mbmode = 1;
    feed("\x1b[1;80H\x1b[1me\u0301");
    chattr last = get_vscreen(te, 79, 0);
    EXPECT_EQ(chattr_unicode(last), 0xe9u);
    EXPECT_TRUE(last & CA_BOLD);
}

TEST_F(VtParser, WrapAtTheLastColumn)
{
    struct Case {
        const char *name;
        int emulation;
        std::string bytes;
        int crow, ccol;
        bool pending;
    } cases[] = {
        {"deferred_on_vt220", EM_VT220, std::string(80, 'x'), 0, 79, true},
        {"deferred_then_next_line", EM_VT220, std::string(80, 'x') + "y", 1, 1, false},
        {"immediate_on_ansi", EM_ANSI, std::string(80, 'x'), 1, 0, false},
        {"cr_clears_pending", EM_VT220, std::string(80, 'x') + "\r", 0, 0, false},
        {"wide_fits_second_last", EM_VT220, std::string(78, 'x') + "\xe4\xb8\xad", 0, 79, true},
        {"wide_wraps_at_last", EM_VT220, std::string(79, 'x') + "\xe4\xb8\xad", 1, 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.emulation);
        te->mbmode = 1;
        feed(c.bytes);
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
        EXPECT_EQ(te_pendwrap(te) != 0, c.pending);
    }
}

TEST_F(VtParser, ScoAlternateFontShowsControls)
{
    use(EM_SCOANSI);
    feed("\x1b[11m\r\n\x1b[10mA");
    EXPECT_EQ(te->rowp[0][0] & 0xff, 0x0du);
    EXPECT_EQ(te->rowp[0][1] & 0xff, 0x0au);
    EXPECT_EQ(te->rowp[0][2] & 0xff, 'A');
}

TEST_F(VtParser, ScoFunctionKeyDefinition)
{
    use(EM_SCOANSI);
    // The definition's bytes, controls included, never reach the screen.
    feed("\x1bQ1'l\rs'ok");
    EXPECT_EQ(te->emstate, VT_GROUND);
    EXPECT_EQ(te->vtwork[9], -1);
    EXPECT_EQ(text(0), "ok");
    feed("\x1bQ\x01"
         "ok");  // not a key number: the definition ends
    EXPECT_EQ(text(0), "okok");
}

TEST_F(VtParser, ShiftJisInput)
{
    use(EM_VT220);
    te->mbmode = 4;
    feed("\x82\xa0"
         "a\xb1");
    EXPECT_EQ(te->dbcslead, 0);
    EXPECT_EQ(text(0),
              "\xe3\x81\x82"
              "a\xef\xbd\xb1");
    // A control byte between lead and trail is carried out; the lead waits.
    feed("\x82\r\xa0");
    EXPECT_EQ(te->ccol, 2);
}

// What the string handler does with a known introducer is to take the body;
// the parser still owns the ways a string is cut short.
TEST_F(VtParser, DeviceControlStringsEnd)
{
    struct Case {
        const char *name;
        const char *body;
        const char *row0;
        int ccol;
    } cases[] = {
        {"can_aborts", "abc\x18ok", "ok", 2},
        {"sub_aborts", "abc\x1aok",
         "\x02"
         "ok",
         3},
        {"escape_starts_new_sequence", "abc\x1b[2Cok", "  ok", 4},
        {"string_terminator", "abc\x1b\\ok", "ok", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(EM_VT220);
        feed("\x1bP1$r");
        te->dcsstate = VT_DCS_BODY;
        feed(c.body);
        EXPECT_EQ(te->dcsstate, VT_DCS_NONE);
        EXPECT_EQ(te->ccol, c.ccol);
        if (std::string(c.name) != "sub_aborts")
            EXPECT_EQ(text(0), c.row0);
    }
}

// The window title as the terminal last handed it to its host.
struct HandedTitle {
    static std::string &text()
    {
        static std::string title;
        return title;
    }
    static bool &given()
    {
        static bool set = false;
        return set;
    }
    static void record(te_s *, const char *title)
    {
        text() = title;
        given() = true;
    }
};

// A character that arrives inside a control string is that string's: the
// title keeps it, no string puts it on the screen, whatever the encoding.
TEST_F(VtParser, ControlStringsKeepTheirCharacters)
{
    struct Case {
        const char *name;
        int emulation;
        int mbmode;  // 0 single bytes, 1 UTF-8, 4 Shift-JIS
        std::string bytes;
        const char *row0;
        const char *title;  // null: none handed over
        const char *reply;
    } cases[] = {
        // A shell prompt that names its folder in the title.
        {"prompt_sets_accented_title", EM_VT220, 1,
         "\x1b]0;zeltest@deb: ~/T\xc3\xa9l\xc3\xa9"
         "chargements\x07zeltest@deb:~/T\xc3\xa9l\xc3\xa9"
         "chargements$ ",
         "zeltest@deb:~/T\xc3\xa9l\xc3\xa9"
         "chargements$",
         "zeltest@deb: ~/T\xc3\xa9l\xc3\xa9"
         "chargements",
         ""},
        {"cjk_title", EM_VT220, 1, "\x1b]0;\xe6\xa0\x87\xe9\xa2\x98\x07ok", "ok", "\xe6\xa0\x87\xe9\xa2\x98", ""},
        {"invalid_utf8_replaced_in_title", EM_VT220, 1, "\x1b]2;A\xc3(B\x07ok", "ok", "A\xef\xbf\xbd(B", ""},
        {"character_broken_by_bel", EM_VT220, 1, "\x1b]2;A\xe4\xb8\x07ok", "ok", "A\xef\xbf\xbd", ""},
        {"c1_from_utf8_not_in_title", EM_VT220, 1,
         "\x1b]2;A\xc2\x9b"
         "B\x07ok",
         "ok", "AB", ""},
        {"st_ends_title_unset", EM_VT220, 1, "\x1b]2;\xc3\xa9\x1b\\ok", "ok", nullptr, ""},
        {"other_command_swallowed", EM_VT220, 1, "\x1b]52;c;\xc3\xa9\xe4\xb8\xad\x07ok", "ok", nullptr, ""},
        {"shift_jis_title", EM_VT220, 4, "\x1b]2;\x82\xa0\x07ok", "ok", "\xe3\x81\x82", ""},
        // UTF-8 from a host in an 8-bit session reads as the screen reads
        // the same bytes (VT220: DEC multinational), not as UTF-8.
        {"eight_bit_title_as_shown", EM_VT220, 0, "\x1b]0;T\xc3\xa9l\xc3\xa9\x07ok", "ok",
         "T\xc3\x83\xc2\xa9l\xc3\x83\xc2\xa9", ""},
        // A settings request whose body is no setting is answered as one.
        {"dcs_body", EM_VT220, 1, "\x1bP$q\xc3\xa9\xe4\xb8\xad\x1b\\ok", "ok", nullptr, "\x1bP1$r\x1b\\"},
        {"dcs_body_eight_bit", EM_VT220, 0, "\x1bP$q\xc3\xa9\x1b\\ok", "ok", nullptr, "\x1bP1$r\x1b\\"},
        {"dcs_unknown_string", EM_VT220, 1, "\x1bPz\xc3\xa9\xe4\xb8\xad\x1b\\ok", "ok", nullptr, ""},
        {"dcs_introducer", EM_VT220, 1,
         "\x1bP\xe4\xb8\xad"
         "abc\x1b\\ok",
         "ok", nullptr, ""},
        {"dcs_broken_utf8", EM_VT220, 1, "\x1bP$q\xc3\x1b\\ok", "ok", nullptr, "\x1bP1$r\x1b\\"},
        {"apc", EM_VT220, 1, "\x1b_Ga=T,\xc3\xa9\xe4\xb8\xad\x1b\\ok", "ok", nullptr, ""},
        {"pm", EM_VT220, 1, "\x1b^private \xc3\xa9\x1b\\ok", "ok", nullptr, ""},
        {"sos", EM_VT220, 1, "\x1bXstring \xe4\xb8\xad\x1b\\ok", "ok", nullptr, ""},
        {"apc_eight_bit", EM_VT100, 0, "\x1b_hidden\x1b\\ok", "ok", nullptr, ""},
        {"apc_linux", EM_LINUX, 1, "\x1b_hidden\x1b\\ok", "ok", nullptr, ""},
        // Swallowed whole however long, up to the end of a device control
        // string.
        {"long_apc", EM_VT220, 1, "\x1b_" + std::string(300, 'x') + "\xc3\xa9\x1b\\ok", "ok", nullptr, ""},
        {"apc_ended_by_new_sequence", EM_VT220, 1, "\x1b_abc\x1b[2Cok", "  ok", nullptr, ""},
        {"apc_cancelled", EM_VT220, 1, "\x1b_abc\x18ok", "ok", nullptr, ""},
        {"c1_apc", EM_VT220, 0, "\x9fhidden\x9cok", "ok", nullptr, ""},
        {"c1_pm", EM_VT220, 0, "\x9ehidden\x9cok", "ok", nullptr, ""},
        {"c1_sos", EM_VT220, 0, "\x98hidden\x9cok", "ok", nullptr, ""},
        // VT52 has its own ESC ^ and ESC _ (auto print on and off).
        {"vt52_keeps_its_escapes", EM_VT52, 0, "a\x1b_b\x1b^c", "abc", nullptr, ""},
        // Outside a string a decoded character is still text.
        {"text_after_title", EM_VT220, 1, "\x1b]2;x\x07\xc3\xa9\xe4\xb8\xad", "\xc3\xa9\xe4\xb8\xad", "x", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.emulation);
        te->mbmode = c.mbmode;
        te->host.set_title = HandedTitle::record;
        HandedTitle::given() = false;
        vtfreeosc(te);
        feed(c.bytes);
        EXPECT_EQ(text(0), c.row0);
        EXPECT_EQ(text(1), "");
        EXPECT_EQ(HandedTitle::given(), c.title != nullptr);
        if (c.title)
            EXPECT_EQ(HandedTitle::text(), c.title);
        EXPECT_EQ(hostBytes(), c.reply);
        EXPECT_EQ(te->emstate, VT_GROUND);
        EXPECT_EQ(te->dcsstate, VT_DCS_NONE);
    }
}

// In an 8-bit session a title's letters above 0x7F are the letters the
// screen shows for the same bytes: through the character set in use and the
// session's code page, kept as UTF-8.
TEST_F(VtParser, EightBitTitleReadsAsTheScreen)
{
    struct Case {
        const char *name;
        int emulation;
        const char *codePage;
        std::string letters;  // the host's bytes, in the title and then on the screen
        const char *shown;    // what the screen and the title show for them
    } cases[] = {
        {"vt220_1252", EM_VT220, "STD 1252 Windows Latin 1", "\xe9t\xe9", "\xc3\xa9t\xc3\xa9"},
        // VT220 shows the upper half through DEC multinational, whatever the page.
        {"vt220_437", EM_VT220, "STD 437 MS-DOS Latin US", "\xe9t\xe9", "\xc3\xa9t\xc3\xa9"},
        {"ansi_1252", EM_ANSI, "STD 1252 Windows Latin 1", "\xe9t\xe9", "\xc3\xa9t\xc3\xa9"},
        {"ansi_437", EM_ANSI, "STD 437 MS-DOS Latin US", "\xe9t\xe9", "\xce\x98t\xce\x98"},
        {"vt100_850", EM_VT100, "STD 850 MS-DOS Latin 1", "\xe9t\xe9", "\xc3\x9at\xc3\x9a"},
        // A byte in the C1 range that this level takes as a character.
        {"vt100_1252_c1_position", EM_VT100, "STD 1252 Windows Latin 1", "5\x8c", "5\xc5\x92"},
    };
    std::string path = te_default_codepage_path(0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.emulation);
        te->mask7 = 0;  // all eight bits of the host's bytes, as "maskpar" 0 gives
        TESetEmInCP(te, path.c_str(), c.codePage);
        te->host.set_title = HandedTitle::record;
        HandedTitle::given() = false;
        feed("\x1b]0;T1 " + c.letters + "\x07plain: " + c.letters);
        EXPECT_EQ(rowText(te, 0), std::string("plain: ") + c.shown);
        ASSERT_TRUE(HandedTitle::given());
        EXPECT_EQ(HandedTitle::text(), std::string("T1 ") + c.shown);
    }
}

// A character that arrives inside an SCO key definition is the key's, as
// the same character is in an 8-bit session: the key sends it back as the
// host sent it, and nothing of it reaches the screen.
TEST_F(VtParser, KeyDefinitionsKeepTheirDecodedCharacters)
{
    struct Case {
        const char *name;
        int mbmode;
        std::string bytes;
        const char *key0;  // the text function key 0 sends; null: none
    } cases[] = {
        {"key_text", 1, "\x1bQ0'a\xc3\xa9\xe4\xb8\xad'ok", "a\xc3\xa9\xe4\xb8\xad"},
        {"key_text_eight_bit", 0, "\x1bQ0'a\xe9'ok", "a\xe9"},
        {"key_number", 1, "\x1bQ\xc3\xa9ok", nullptr},
        {"key_delimiter", 1,
         "\x1bQ0\xc3\xa9"
         "ab\xc3\xa9ok",
         "ab"},
        {"key_delimiter_eight_bit", 0,
         "\x1bQ0\xe9"
         "ab\xe9ok",
         "ab"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(EM_SCOANSI);
        te->mbmode = c.mbmode;
        clrprgkeys(te);
        feed(c.bytes);
        EXPECT_EQ(text(0), "ok");
        EXPECT_EQ(text(1), "");
        if (c.key0) {
            ASSERT_NE(te->prgkeys[0], nullptr);
            EXPECT_STREQ(te->prgkeys[0], c.key0);
        } else {
            EXPECT_EQ(te->prgkeys[0], nullptr);
        }
        EXPECT_EQ(te->emstate, VT_GROUND);
    }
}

// The title's bound holds in bytes and cuts between characters.
TEST_F(VtParser, TitleBoundKeepsWholeCharacters)
{
    const struct {
        const char *name;
        size_t ascii;
        std::string handed;
    } cases[] = {
        {"fits", VT_TITLE_MAX - 2, std::string(VT_TITLE_MAX - 2, 'x') + "\xc3\xa9"},
        {"one_byte_short", VT_TITLE_MAX - 1, std::string(VT_TITLE_MAX - 1, 'x')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(EM_VT220);
        te->mbmode = 1;
        te->host.set_title = HandedTitle::record;
        feed("\x1b]2;" + std::string(c.ascii, 'x') + "\xc3\xa9\xe4\xb8\xad\x07ok");
        EXPECT_EQ(HandedTitle::text(), c.handed);
        EXPECT_EQ(text(0), "ok");
    }
}

TEST_F(VtParser, EscapeFinals)
{
    use(EM_VT220);
    feed("\x1b=");
    EXPECT_EQ(te->kpmode, 1);
    feed("\x1b>");
    EXPECT_EQ(te->kpmode, 0);
    feed("\x1b[5;5H\x1bH\r\t");
    EXPECT_EQ(te->ccol, 4);
    feed("\x1b[1;1H\x1bM");  // reverse index at the top scrolls
    EXPECT_EQ(te->crow, 0);
    feed("\x1bN");
    EXPECT_EQ(te->csstate[VT_CS_SINGLESHIFT], 3);
    feed("\x1bn");
    EXPECT_EQ(te->csstate[VT_CS_GL], 2);
    feed("\x1b~");
    EXPECT_EQ(te->csstate[VT_CS_GR], 1);
}

}  // namespace

namespace {

// While a print channel prints, bytes pass the printer-controller filter:
// controller mode keeps them off the screen until CSI 4 i, auto print shows them.
TEST_F(VtParser, PrinterControllerFilter)
{
    struct Case {
        const char *name;
        int channelState;
        const char *bytes;
        const char *row0;
        int filterState;
    } cases[] = {
        {"controller_hides", 0x4, "abc", "", 0},   {"auto_print_shows", 0x2, "abc", "abc", 0},
        {"escape_pending", 0x4, "ab\x1b", "", 1},  {"csi_4_pending", 0x4, "ab\x1b[4", "", 3},
        {"csi_4_i_ends", 0x4, "ab\x1b[4i", "", 0}, {"other_final_replayed", 0x4, "ab\x1b[5m", "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(EM_VT220);
        te->prch[te->prcur].state = c.channelState;
        feed(c.bytes);
        EXPECT_EQ(text(0), c.row0);
        EXPECT_EQ(te->rqsbuf[0], c.filterState);
        te->prch[te->prcur].state = 0;
        te->rqsbuf[0] = 0;
    }
}

}  // namespace
