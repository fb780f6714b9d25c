// The Wyse 50 family towards the host: the status line, labels and program
// keys, the print controller, block transmission, the reports and the keys.
#include <dirent.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "terminal/tests/wyse_test_support.h"

namespace {

// Binary mode matters, because the fixtures carry CR and ESC bytes that must arrive unchanged. A
// file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

using Wyse50Host = WyseFixture;

// The status line lives one row below the host's rows, at index te->rows, so it has to be present
// before this is called. Only the low byte of each cell is kept, which drops the attribute bits.
// Trailing blanks are cut, but the attribute cell in column 0 still shows as a leading space.
std::string statusRow(te_s *te)
{
    std::string text;
    for (int c = 0; c < te->cols; ++c)
        text += static_cast<char>(te->rowp[te->rows][c] & 0xff);
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

TEST_F(Wyse50Host, HostMessageOnTheStatusLine)
{
    use(EM_WYSE50);
    // ESC = takes the row and then the column, each as a character 32 above its value: '#' is 35,
    // so row 3, and '$' is 36, so column 4.
    feed("screen\x1b=#$");
    // The literal is split after \x1b because 'f' is a hex digit and would otherwise become part
    // of the escape. The same split recurs wherever a-f, A-F or a digit follows a hex escape.
    feed("\x1b"
         "fhello there\r");
    ASSERT_EQ(te->statrows, 1);
    EXPECT_EQ(statusRow(te), " hello there");
    EXPECT_TRUE(te->rowp[te->rows][0] & CA_ATTRSTART) << "a fresh status line starts with a normal attribute cell";
    EXPECT_EQ(te->crow, 3);
    EXPECT_EQ(te->ccol, 4);
    EXPECT_EQ(row(0), "screen") << "the screen is kept";
    // Writing one more character proves that later text goes to the saved screen position and not
    // to the status line.
    feed("X");
    EXPECT_EQ(row(3), "    X");
    // Present: the line is filled afresh and the text starts at column 1.
    feed("\x1b"
         "fab\r");
    EXPECT_EQ(statusRow(te), " ab");
    // The count ends the text: 79 characters at most.
    feed("\x1b"
         "f" +
         std::string(100, 'm'));
    // Column 0 holds the attribute cell, so 80 columns leave room for 79 characters. The other 21
    // of the 100 are ordinary text.
    EXPECT_EQ(statusRow(te), " " + std::string(79, 'm'));
    // The X stands at column 4 and the 21 left-over characters follow it in columns 5 to 25, which
    // makes 26 columns to compare.
    EXPECT_EQ(row(3).substr(0, 26), "    X" + std::string(21, 'm')) << "the rest is screen text";
}

TEST_F(Wyse50Host, EscapeInStatusTextStartsASequence)
{
    use(EM_WYSE50);
    // The second ESC cuts the message short without a CR. "=%%" then addresses row 5, column 5
    // ('%' is 37, less 32), and "cd" is written there as screen text.
    feed("\x1b"
         "fab\x1b=%%cd\r");
    EXPECT_EQ(statusRow(te), " ab");
    EXPECT_EQ(row(5), "     cd");
}

TEST_F(Wyse50Host, LabelsAndHostMessageWidths)
{
    use(EM_WYSE50);
    feed("\x1bz3"
         "0123456789\r");
    EXPECT_EQ(statusRow(te), std::string(31, ' ') + "01234567") << "8 label characters from column 31";
    // The label is full after "01234567", so '8' and '9' are written to the screen, and the CR
    // after them acts on the screen cursor as well.
    EXPECT_EQ(row(0), "89");
    feed("\x1bz(host\r");
    EXPECT_EQ(statusRow(te).substr(0, 5), " host");
    EXPECT_EQ(statusRow(te).size(), 5u) << "CR fills the rest with spaces";

    // Start again from a fresh emulation, then widen to 132 columns. Both the size and the col132
    // flag are set by hand here, not by a host sequence.
    use(EM_WYSE50);
    vsetsize(te, 24, 132, 1);
    te->col132 = 1;
    feed("\x1bz(" + std::string(140, 'w'));
    // In 132 columns the message holds 131 characters after the attribute cell, so 9 of the 140
    // spill onto the screen.
    EXPECT_EQ(statusRow(te), " " + std::string(131, 'w'));
    EXPECT_EQ(row(0), std::string(9, 'w'));
    feed("\x1bz1" + std::string(10, 'k'));
    // Label 1 starts at column 11. Seven of the ten k's overwrite the old message in columns 11 to
    // 17, and columns 18 to 20 still show its w's, so a label changes only its own columns.
    EXPECT_EQ(statusRow(te).substr(11, 10),
              "kkkkkkk"
              "www")
        << "7 label characters in 132 columns";
}

TEST_F(Wyse50Host, ResetDropsTheStatusLineAndKeepsTheHostRows)
{
    use(EM_WYSE50);
    feed("\x1b"
         "fmsg\r");
    ASSERT_EQ(te->statrows, 1);
    ASSERT_EQ(te->rows, 24);
    // Selecting the emulation a second time acts as the reset. The status line must go while the
    // host's row count stays as it was.
    use(EM_WYSE50);
    EXPECT_EQ(te->statrows, 0);
    EXPECT_EQ(te->rows, 24) << "the status row is not taken from the host's rows";
    // vrows counts the host rows plus the status line, so with the status line gone it equals rows
    // again.
    EXPECT_EQ(te->vrows, 24);
}

TEST_F(Wyse50Host, ScreenLinesCountTheHostRowsBesideTheStatusLine)
{
    use(EM_WYSE60);
    feed("\x1b"
         "fmsg\r");
    ASSERT_EQ(te->statrows, 1);
    // Each pair holds a screen-lines request and the host rows it must give. The number also
    // labels the trace.
    const std::pair<const char *, int> modes[] = {{"\x1b"
                                                   "e*",
                                                   42},
                                                  {"\x1b"
                                                   "e+",
                                                   43},
                                                  {"\x1b"
                                                   "e(",
                                                   24}};
    for (const auto &mode : modes) {
        SCOPED_TRACE(mode.second);
        feed(mode.first);
        EXPECT_EQ(te->rows, mode.second);
        EXPECT_EQ(te->statrows, 1);
        // The status line comes on top of the requested rows: 42 gives 43 in total, 43 gives 44
        // and 24 gives 25.
        EXPECT_EQ(te->vrows, mode.second + 1);
    }
}

TEST_F(Wyse50Host, StatusLineOff)
{
    use(EM_TVI950);
    feed("\x1b"
         "fmsg\r");
    ASSERT_EQ(te->statrows, 1);
    // On tvi950 ESC h takes the status line away. The second half sends the same bytes to wyse50,
    // where the line must stay.
    feed("\x1bh");
    EXPECT_EQ(te->statrows, 0);
    use(EM_WYSE50);
    feed("\x1b"
         "fmsg\r\x1bh");
    EXPECT_EQ(te->statrows, 1) << "wyse50 has no ESC h";
}

TEST_F(Wyse50Host, StatusAttributeCell)
{
    use(EM_WYSE50);
    // ESC A 1 4 addresses the status line by itself and creates it when there is none. No message
    // has to be sent first.
    feed("ab\x1b"
         "A14");
    ASSERT_EQ(te->statrows, 1);
    EXPECT_TRUE(te->rowp[te->rows][0] & CA_ATTRSTART);
    EXPECT_TRUE(te->rowp[te->rows][5] & CA_REVERSE) << "the status line after the cell turns reverse";
    EXPECT_EQ(te->crow, 0);
    EXPECT_EQ(te->ccol, 2);
    // The attribute belongs to the status line alone, so the next screen character at column 2
    // must not turn reverse.
    feed("c");
    EXPECT_FALSE(cell(0, 2) & CA_REVERSE);
}

TEST_F(Wyse50Host, ProgramKeys)
{
    use(EM_WYSE50);
    // Before any programming, a function key sends SOH, '@' plus its slot number, and CR. Slot 0
    // therefore gives '@'.
    EXPECT_STREQ(TEemkey(te, 256), "\x01@\r");
    // ESC z takes a slot letter, then text up to DEL. An ESC inside the text is stored and does
    // not start a new sequence.
    feed("\x1bz@text\x1b"
         "1\x7f");
    EXPECT_STREQ(TEemkey(te, 256),
                 "text\x1b"
                 "1")
        << "ESC is part of the key text";
    // The slot is the letter's code less 64: '`' is 96, slot 32, read by Shift F1; 'J' is 74, slot
    // 10; 'j' is 106, slot 42, read by Ctrl Shift F1.
    feed("\x1bz`shift\x7f\x1bzJctrl\x7f\x1bzjctrlshift\x7f");
    EXPECT_STREQ(TEemkey(te, 329), "shift");
    EXPECT_STREQ(TEemkey(te, 349), "ctrl") << "Ctrl F1 is slot 10";
    EXPECT_STREQ(TEemkey(te, 266), "ctrl") << "F11 shares slot 10";
    EXPECT_STREQ(TEemkey(te, 389), "ctrlshift");
    // The text is longer than a slot holds. Bytes past the limit must still be swallowed up to
    // DEL, or the extra p's would show on the screen before the q.
    feed("\x1bzA" + std::string(100, 'p') + "\x7fq");
    EXPECT_EQ(std::string(TEemkey(te, 257)), std::string(63, 'p')) << "the text stops growing at 63 bytes";
    EXPECT_EQ(row(0), "q") << "after DEL bytes are screen text";
    // A DEL in place of the slot letter ends the sequence at once, so 'r' is text. 'Z' names no
    // key here, but its text is taken through the CR. If that CR reached the screen, 's' would
    // overwrite column 0.
    feed("\x1bz\x7fr\x1bzZignored\rs");
    EXPECT_EQ(row(0), "qrs");
}

TEST_F(Wyse50Host, Reports)
{
    use(EM_WYSE50);
    // Q is written at row 5, column 8, and the backspace puts the cursor back on it. The position
    // and character reports below therefore refer to the same cell.
    feed("\x1b=%(Q\x08");
    feed("\x1b?");
    // The position comes back in the form ESC = accepts: row 5 as '%' (37) and column 8 as '('
    // (40), closed by CR.
    EXPECT_EQ(replies(), "%(\r");
    feed("\x1b/");
    // ESC / sends the same position with the page digit in front.
    EXPECT_EQ(replies(), "0%(\r");
    feed("\x1bM");
    EXPECT_EQ(replies(), "Q");
    feed("\x1b ");
    EXPECT_EQ(replies(), "50\r");
    // After the switch to page 1 only the leading page digit is compared; the position on that
    // page does not matter here.
    feed("\x1bw1\x1b/");
    EXPECT_EQ(replies().substr(0, 1), "1");
    use(EM_TVI950);
    feed("\x1b ");
    EXPECT_EQ(replies(), "") << "only wyse50 answers ESC space";
}

TEST_F(Wyse50Host, BlockTransmissionFixtures)
{
    std::string dir = std::string(ZEL_TEST_DATA_DIR) + "/data/wyse50";
    std::vector<std::string> names;
    // Each .in file holds host bytes and the .out file of the same base name holds the exact
    // reply. A new case needs only the two files. The order in which readdir returns them does not
    // matter, since use() runs before each one.
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *entry = readdir(d)) {
            std::string name = entry->d_name;
            // The name must be longer than the suffix, so an entry called just ".in" is not taken.
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".in") == 0)
                names.push_back(name.substr(0, name.size() - 3));
        }
        closedir(d);
    }
    // Without this check an unreadable or empty directory would pass with nothing compared.
    ASSERT_FALSE(names.empty());
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        use(EM_WYSE50);
        feed(readFile(dir + "/" + name + ".in"));
        EXPECT_EQ(replies(), readFile(dir + "/" + name + ".out"));
    }
}

TEST_F(Wyse50Host, BlockTransmissionCursorAndEntry)
{
    use(EM_WYSE50);
    // ESC H followed by '/' and by '0' writes graphic characters that serve as start and end
    // marks. The marks land in columns 2 and 5 with "hi" between them, and ESC s sends the marked
    // text.
    feed("xx\x1bH/hi\x1bH0zz\x1bs");
    EXPECT_EQ(te->ccol, 5) << "the cursor stands on the end mark";
    // Drop the reply of the marked send, so that the next comparison sees only what ESC 4
    // produces.
    replies();
    feed("\x1b=!!line\x1b"
         "4");
    // "line" starts at column 1 and leaves the cursor at column 5. The cell under the cursor is
    // included, so the reply is six characters and CR.
    EXPECT_EQ(replies(), " line \r") << "up to the cursor column";
    EXPECT_EQ(te->crow, 2) << "send line without protect mode: a new line";
    EXPECT_EQ(te->ccol, 0);
    // Block-transmit requests of the session: 13 sends the line in
    // conversation mode and the page in block mode.
    feed("\x1b*ab");
    // The cursor stands at column 2 after "ab". Its blank cell is sent too, hence the space before
    // CR.
    wy50emblk(te, 13, 0);
    EXPECT_EQ(replies(), "ab \r");
    feed("\x1b"
         "B\x1b=  ");
    // The same request in block mode covers the page from its start to the cursor. With the cursor
    // at home that is just the cell holding 'a'.
    wy50emblk(te, 13, 0);
    EXPECT_EQ(replies(), "a\r");
}

TEST_F(Wyse50Host, PrintControllerModesEndAndTheScreenGetsTheRest)
{
    struct Case {
        const char *name;
        int emulation;
        // The byte sequences that switch printing on and off for this personality.
        std::string start, end;
        int mode;
        int state;  // the channel's state while printing (0x2: also display)
    } cases[] = {
        {"dc2_dc4", EM_WYSE50, "\x12", "\x14", 1, 6},
        {"can_dc4", EM_WYSE50, "\x18", "\x14", 1, 4},
        {"esc_at_esc_A", EM_TVI950, "\x1b@",
         "\x1b"
         "A",
         3, 6},
        {"esc_backquote_esc_a", EM_TVI950, "\x1b`",
         "\x1b"
         "a",
         2, 4},
        {"adm1_esc_A_esc_B", EM_ADM1,
         "\x1b"
         "A",
         "\x1b"
         "B",
         0, 4},
        {"aux_fallback_dc4", EM_WYSE50,
         "\x1b"
         "d#",
         "\x14", 1, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.emulation);
        feed(c.start);
        // The mode tells how printing was started and so which ending counts. For adm1 it is 0
        // even after the start sequence, so there the channel state alone marks the printing.
        EXPECT_EQ(te->emwork1, c.mode);
        // The printer opens (the capture and print layer sets the state).
        te->prch[te->prcur].state = c.state;
        feed("pr");
        // Bit 0x2 of the state decides whether the screen gets the text as well: 6 shows "pr", 4
        // leaves the row empty.
        EXPECT_EQ(row(0), c.state & 0x2 ? "pr" : "");
        feed(c.end);
        EXPECT_EQ(te->emwork1, 0);
        // No part of the ending sequence may stay pending, or the next byte would be taken as its
        // continuation.
        EXPECT_EQ(te->wyprtesc, 0);
        // The state is put back by hand, standing in for the print layer once more, so that the X
        // can only be screen text.
        te->prch[te->prcur].state = 1;
        feed("X");
        // With display on, X follows "pr". Without it the cursor never moved, so X lands in column
        // 0. Neither case shows bytes of the ending.
        EXPECT_EQ(row(0), c.state & 0x2 ? "prX" : "X");
    }
    use(EM_TVI950);
    feed("\x18");
    EXPECT_EQ(te->emwork1, 0) << "CAN prints only on wyse50";
}

}  // namespace

namespace {

// terminfo key capabilities and the terminal keys they stand for.
const std::map<std::string, int> kCapabilityKeys = {
    {"kf0", 265},   {"kf1", 256},   {"kf2", 257},   {"kf3", 258},   {"kf4", 259},   {"kf5", 260},   {"kf6", 261},
    {"kf7", 262},   {"kf8", 263},   {"kf9", 264},   {"kf10", 265},  {"kf11", 266},  {"kf12", 267},  {"kf13", 268},
    {"kf14", 269},  {"kf15", 270},  {"kf16", 271},  {"kcuu1", 276}, {"kcud1", 277}, {"kcuf1", 278}, {"kcub1", 279},
    {"khome", 280}, {"kich1", 300}, {"kdch1", 301}, {"knp", 295},   {"kpp", 296},   {"kcbt", 305},  {"kbs", 319},
    {"kent", 309},  {"kil1", 302},  {"kdl1", 303},
};

// viewpoint numbers its function keys from kf0 and has no kf1.
const std::map<std::string, int> kViewpointKeys = {
    {"kf0", 256}, {"kf2", 257}, {"kf3", 258}, {"kf4", 259}, {"kf5", 260},
};

// Both sides of a disagreement are written down: what terminfo says and what the terminal sends. A
// change on either side makes the comparison fail.
struct KnownDifference {
    const char *terminal;
    const char *capability;
    const char *terminfo;
    const char *sent;
};

// Insert and delete character: the terminal sends ESC q and DEL.
const KnownDifference kDifferences[] = {
    {"wy50", "kich1", "\033Q", "\033q"},   {"wy50", "kdch1", "\033W", "\177"},    {"wyse50", "kich1", "\033Q", "\033q"},
    {"wyse50", "kdch1", "\033W", "\177"},  {"tvi950", "kich1", "\033Q", "\033q"}, {"tvi950", "kdch1", "\033W", "\177"},
    {"tvi925", "kich1", "\033Q", "\033q"}, {"tvi925", "kdch1", "\033W", "\177"},
};

TEST_F(Wyse50Host, KeysAgreeWithTerminfo)
{
    struct Terminal {
        const char *name;
        int emulation;
    } terminals[] = {
        {"wy50", EM_WYSE50},   {"wyse50", EM_WYSE50},    {"tvi950", EM_TVI950},
        {"tvi925", EM_TVI925}, {"viewpoint", EM_ADDSVP},
    };
    // Collects the differences actually met, so that an entry of the table that no longer applies
    // is noticed at the end.
    std::set<std::string> seen;
    for (const Terminal &t : terminals) {
        std::map<std::string, std::string> caps = readTerminfo(t.name);
        ASSERT_FALSE(caps.empty()) << t.name;
        use(t.emulation);
        const auto &keys = t.emulation == EM_ADDSVP ? kViewpointKeys : kCapabilityKeys;
        int compared = 0;
        for (const auto &[capability, bytes] : caps) {
            auto code = keys.find(capability);
            // The viewpoint map lists only function keys. Cursor and editing keys are looked up in
            // the common map.
            if (code == keys.end() && t.emulation == EM_ADDSVP)
                code = kCapabilityKeys.find(capability);
            // Capabilities without a key code are skipped. For viewpoint, a kf name missing from
            // its own map is skipped as well: the common map would find kf1 as key 256, which
            // viewpoint calls kf0.
            if (code == kCapabilityKeys.end() ||
                (t.emulation == EM_ADDSVP && capability.rfind("kf", 0) == 0 && !kViewpointKeys.count(capability)))
                continue;
            const char *text = TEemkey(te, code->second);
            // TEemkey may give null for a key without a string. The marker turns that into a
            // readable mismatch, as a std::string cannot be built from null.
            std::string sent = text ? text : "<none>";
            const KnownDifference *known = nullptr;
            for (const KnownDifference &d : kDifferences)
                if (t.name == std::string(d.terminal) && capability == d.capability)
                    known = &d;
            ++compared;
            if (known) {
                seen.insert(std::string(t.name) + " " + capability);
                EXPECT_EQ(bytes, known->terminfo) << t.name << " " << capability;
                EXPECT_EQ(sent, known->sent) << t.name << " " << capability;
            } else {
                EXPECT_EQ(sent, bytes) << t.name << " " << capability;
            }
        }
        // A description that shares no capability with the maps would otherwise pass without a
        // single comparison.
        EXPECT_GT(compared, 0) << t.name;
    }
    for (const KnownDifference &d : kDifferences)
        EXPECT_TRUE(seen.count(std::string(d.terminal) + " " + d.capability)) << d.terminal << " " << d.capability;
}

struct KeyCase {
    const char *name;
    int emulation;
    std::string setup;  // host bytes first
    int key;
    std::string sent;
};

TEST_F(Wyse50Host, KeyStringsPerPersonality)
{
    // The wyse50 function keys follow one rule, SOH, 64 plus the slot, CR: Ctrl Shift F6 is slot
    // 42 + 5 = 47, and 64 + 47 = 111 is 'o'. The last two cases send ESC ~ first and expect
    // strings of another personality: '%' gives F1 as on addsvp, '(' gives Down as on tvi950.
    const std::vector<KeyCase> cases = {
        {"wyse50_f1", EM_WYSE50, "", 256, "\x01@\r"},
        {"wyse50_shift_f1", EM_WYSE50, "", 329, "\x01`\r"},
        {"wyse50_ctrl_f1", EM_WYSE50, "", 349, "\x01J\r"},
        {"wyse50_ctrl_shift_f6", EM_WYSE50, "", 394, "\x01o\r"},
        {"wyse50_down", EM_WYSE50, "", 277, "\n"},
        {"tvi950_down", EM_TVI950, "", 277, "\x16"},
        {"addsvp_up", EM_ADDSVP, "", 276, "\x1a"},
        {"addsvp_f1", EM_ADDSVP, "", 256,
         "\x02"
         "1"},
        {"addsvp_f6_default", EM_ADDSVP, "", 261, "\x1b]R"},
        {"addsvp_shift_f1", EM_ADDSVP, "", 329, "\x02`"},
        {"addsvp_pgdn", EM_ADDSVP, "", 295, "\x1b|"},
        {"wycol_f1", EM_WYCOL, "", 256,
         "\x1b"
         "1"},
        {"wycol_f11", EM_WYCOL, "", 266, "\x07;"},
        {"wycol_f13", EM_WYCOL, "", 268, "\x01\x0c\r"},
        {"wycol_alt_a", EM_WYCOL, "", 409,
         "\x01"
         "a\r"},
        {"wycol_alt_0", EM_WYCOL, "", 444,
         "\x01"
         "0\r"},
        {"wycol_pgup", EM_WYCOL, "", 296, "\x12"},
        {"wycol_end", EM_WYCOL, "", 298, "\x05"},
        {"ctrl_backspace", EM_TVI912, "", 308, "\x7f"},
        {"key_309", EM_ADM1, "", 309,
         "\x1b"
         "7"},
        {"up_from_slot_41", EM_WYSE50, "", 276, "\x0b"},
        {"tilde_switch_changes_keys", EM_WYSE50, "\x1b~%", 256,
         "\x02"
         "1"},
        {"tilde_switch_to_tvi950_down", EM_WYSE50, "\x1b~(", 277, "\x16"},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.emulation);
        // Most cases have no setup and feed nothing here, which leaves the defaults of the
        // personality in place.
        feed(c.setup);
        const char *text = TEemkey(te, c.key);
        EXPECT_EQ(text ? std::string(text) : std::string("<none>"), c.sent);
    }
}

TEST_F(Wyse50Host, KeyBuffersBelongToEachTerminal)
{
    use(EM_WYSE50);
    te_s *other = TECreate(&recordingHost(), nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(TESetEmulation(other, EM_ADDSVP), 0);
    // Both strings are fetched before either is compared. If the terminals shared one buffer, the
    // second call would overwrite the first text and the comparison of mine would fail.
    const char *mine = TEemkey(te, 257);
    const char *theirs = TEemkey(other, 257);
    EXPECT_STREQ(mine,
                 "\x01"
                 "A\r");
    EXPECT_STREQ(theirs,
                 "\x02"
                 "2");
    // Destroyed only after the comparisons, because theirs may point into this terminal.
    TEDestroy(other);
}

}  // namespace
