// The ANSI/VT keyboard: key strings by family and mode, compared with the
// terminfo entries hosts use, and the special cases of each family.
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "terminal/te.h"
#include "terminal/vt/vt_keyboard.h"
#include "terminal/te_screen.h"
#include "terminal/vt.h"

namespace {

// Key codes as the keyboard functions take them. The function keys run on from 256 without gaps,
// so F6 is 256 + 5 = 261, and a plain character such as 'A' lies below them all.
enum : int {
    KEY_F1 = 256,
    KEY_F5 = 260,
    KEY_F6 = 261,
    KEY_F11 = 266,
    KEY_UP = 276,
    KEY_KP5 = 286,
    KEY_CHOME = 297,
    KEY_STAB = 305,
    KEY_CBS = 308,
    KEY_BS = 319,
    KEY_ALTA = 409,
    KEY_ALTX = 432,
    KEY_ALT1 = 435,
    KEY_ALTEQ = 446,
};

// Each test gets a fresh terminal and works on it directly: it writes the subtype to tsub and the
// modes to their fields, then asks for a key's string. No host bytes or emulation change come into
// it, so a test has to set each field its result depends on.
struct KeyboardFixture : ::testing::Test {
    te_s *te = nullptr;
    void SetUp() override
    {
        te = TESimpleInit(nullptr, nullptr);
        ASSERT_NE(te, nullptr);
    }
    void TearDown() override { TEDestroy(te); }
    std::string key(int code)
    {
        const char *text = vtKeyString(te, code);
        return text ? text : "<none>";
    }
};

// terminfo string notation to bytes.
std::string terminfoBytes(const std::string &text)
{
    // Escapes are resolved in one pass. A backslash or caret that ends the text has nothing to
    // apply to and is copied as it stands.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char n = text[++i];
            if (n == 'E' || n == 'e')
                out += '\033';
            else if (n >= '0' && n <= '7') {
                // i is on the first octal digit here, and up to three are taken: \033 gives 0,
                // then 3, then 3 * 8 + 3 = 27, which is ESC.
                int value = 0;
                for (int k = 0; k < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k, ++i)
                    value = value * 8 + (text[i] - '0');
                // The digit loop ends one past the last digit and the outer loop steps on again,
                // so without this the character after the number would be lost.
                --i;
                out += static_cast<char>(value);
            } else
                out += n;
        } else if (c == '^' && i + 1 < text.size()) {
            char n = text[++i];
            // The low five bits make the control code: ^H is 0x48 & 0x1F = 8. ^? has to be picked
            // out, since the mask would turn it into 0x1F instead of DEL.
            out += n == '?' ? '\177' : static_cast<char>(n & 0x1F);
        } else
            out += c;
    }
    return out;
}

// Reads the string capabilities of one entry, which must stand one to a line and end in a comma.
// Names without a value and numeric capabilities have no '=' and are passed over. A file that
// can't be opened gives an empty map, which the caller has to check for.
std::map<std::string, std::string> readTerminfo(const std::string &name)
{
    std::map<std::string, std::string> caps;
    std::ifstream file(std::string(ZEL_TEST_DATA_DIR) + "/data/vtx/terminfo-" + name + ".txt");
    std::string line;
    while (std::getline(file, line)) {
        size_t start = line.find_first_not_of(" \t");
        size_t equals = line.find('=');
        // The test for a blank line comes first because back() may not be called on an empty
        // string.
        if (start == std::string::npos || equals == std::string::npos || line.back() != ',')
            continue;
        // The 2 taken off covers the '=' and the final comma: "kf1=\EOP," has 9 characters with
        // '=' at 3, so 9 - 3 - 2 = 4 are kept, "\EOP".
        caps[line.substr(start, equals - start)] = terminfoBytes(line.substr(equals + 1, line.size() - equals - 2));
    }
    return caps;
}

// terminfo key capabilities and the terminal keys they stand for.
const std::map<std::string, int> kCapabilityKeys = {
    {"kf0", 265},  {"kf1", 256},  {"kf2", 257},   {"kf3", 258},   {"kf4", 259},   {"kf5", 260},   {"kf6", 261},
    {"kf7", 262},  {"kf8", 263},  {"kf9", 264},   {"kf10", 265},  {"kf11", 266},  {"kf12", 267},  {"kf13", 268},
    {"kf14", 269}, {"kf15", 270}, {"kf16", 271},  {"kf17", 272},  {"kf18", 273},  {"kf19", 274},  {"kf20", 275},
    {"khlp", 270}, {"krdo", 271}, {"kcuu1", 276}, {"kcud1", 277}, {"kcuf1", 278}, {"kcub1", 279}, {"khome", 280},
    {"kfnd", 280}, {"kend", 298}, {"kslt", 298},  {"kich1", 300}, {"kdch1", 301}, {"knp", 295},   {"kpp", 296},
    {"kcbt", 305}, {"kbs", 319},  {"kent", 294},  {"kc1", 281},   {"ka1", 282},   {"kb2", 283},   {"ka3", 284},
    {"kc3", 293},
};

// The name chooses the data file and matches the rows of kDifferences; the subtype is the value
// put in tsub.
struct TerminfoTerminal {
    const char *name;
    int subtype;
};

// Where the terminal's keys differ from the terminfo entry: what terminfo
// says, and what this terminal sends (<none> when the key has no string of
// its own and goes to the common key handling).
struct KnownDifference {
    const char *terminal;
    const char *capability;
    // Compared with the data file as well, so a changed entry is noticed even where the terminal
    // is known to differ.
    const char *terminfo;
    const char *sent;
};

// Every row has to be met during the comparison. A row whose capability is missing from the data
// file or from kCapabilityKeys fails the test at its end, which keeps outdated exceptions from
// staying here.
const KnownDifference kDifferences[] = {
    // The VT100 had no F5-F10; terminfo borrows keypad keys for them.
    {"vt100", "kf0", "\033Oy", "<none>"},
    {"vt100", "kf5", "\033Ot", "<none>"},
    {"vt100", "kf6", "\033Ou", "<none>"},
    {"vt100", "kf7", "\033Ov", "<none>"},
    {"vt100", "kf8", "\033Ol", "<none>"},
    {"vt100", "kf9", "\033Ow", "<none>"},
    {"vt100", "kf10", "\033Ox", "<none>"},
    // Likewise the VT52, with its keypad's ESC ? forms.
    {"vt52", "kf0", "\033?y", "<none>"},
    {"vt52", "kf5", "\033?t", "<none>"},
    {"vt52", "kf6", "\033?u", "<none>"},
    {"vt52", "kf7", "\033?v", "<none>"},
    {"vt52", "kf8", "\033?w", "<none>"},
    {"vt52", "kf9", "\033?x", "<none>"},
    // The Linux console's keys beyond F10, back tab and keypad centre.
    {"linux", "kf11", "\033[23~", "<none>"},
    {"linux", "kf12", "\033[24~", "<none>"},
    {"linux", "kf13", "\033[25~", "<none>"},
    {"linux", "kf14", "\033[26~", "<none>"},
    {"linux", "kf15", "\033[28~", "<none>"},
    {"linux", "kf16", "\033[29~", "<none>"},
    {"linux", "kf17", "\033[31~", "<none>"},
    {"linux", "kf18", "\033[32~", "<none>"},
    {"linux", "kf19", "\033[33~", "<none>"},
    {"linux", "kf20", "\033[34~", "<none>"},
    {"linux", "kcbt", "\033\t", "<none>"},
    {"linux", "kb2", "\033[G", "2"},
    // Backspace sends DEL with the "bsdel" setting, on by default.
    {"vt100", "kbs", "\b", "\177"},
    {"vt220", "kbs", "\b", "\177"},
    {"vt52", "kbs", "\b", "\177"},
    {"ansi", "kbs", "\b", "\177"},
};

// Goes through the capabilities of each entry, maps them to key codes and compares the bytes sent.
// A pair listed in kDifferences is held to both of its strings; any other pair must agree exactly.
TEST_F(KeyboardFixture, KeyboardAgreesWithTerminfo)
{
    const TerminfoTerminal terminals[] = {
        {"vt100", 0x10}, {"vt220", 0x4}, {"vt52", 0x20}, {"linux", 0x400}, {"ansi", 0x40},
    };
    std::set<std::string> seen;
    for (const TerminfoTerminal &t : terminals) {
        std::map<std::string, std::string> caps = readTerminfo(t.name);
        // Stops at the entry that could not be read, instead of leaving only the unmet differences
        // at the end to hint at it.
        ASSERT_FALSE(caps.empty()) << t.name;
        te->tsub = t.subtype;
        te->bsdel = 1;
        // Keys are listed for the mode the entry's keypad-transmit string sets.
        bool keypadTransmit = caps.count("smkx") && caps["smkx"].find('=') != std::string::npos;
        // The '=' looked for is the final of ESC =, which switches the keypad to application mode.
        // Cursor keys are switched with it, and an entry without such a string is compared with
        // both modes off. Both fields are written for each terminal because te is shared by the
        // whole loop.
        te->ckmode = keypadTransmit;
        te->kpmode = keypadTransmit;
        for (const auto &[capability, bytes] : caps) {
            auto code = kCapabilityKeys.find(capability);
            // An entry also holds strings that are no keys, such as cursor movement or screen
            // clearing.
            if (code == kCapabilityKeys.end())
                continue;
            std::string sent = key(code->second);
            const KnownDifference *known = nullptr;
            // One side is made a std::string because comparing two char pointers would compare
            // addresses, not names.
            for (const KnownDifference &d : kDifferences)
                if (t.name == std::string(d.terminal) && capability == d.capability)
                    known = &d;
            if (known) {
                // Terminal and capability together form the mark, for example "vt100 kf5", since
                // several terminals differ in the same capability.
                seen.insert(std::string(t.name) + " " + capability);
                EXPECT_EQ(bytes, known->terminfo) << t.name << " " << capability;
                EXPECT_EQ(sent, known->sent) << t.name << " " << capability;
            } else {
                EXPECT_EQ(sent, bytes) << t.name << " " << capability;
            }
        }
    }
    // Catches rows that the loop above never reached.
    for (const KnownDifference &d : kDifferences)
        EXPECT_TRUE(seen.count(std::string(d.terminal) + " " + d.capability)) << d.terminal << " " << d.capability;
}

struct KeyCase {
    const char *name;
    int subtype;
    // Cursor key mode, keypad mode, 8-bit replies and Backspace as DEL, in the order the rows give
    // them.
    int ckmode, kpmode, c1out, bsdel;
    int key;
    const char *sent;
};

TEST_F(KeyboardFixture, KeyboardModesAndFamilies)
{
    // Some 8-bit strings are written in two pieces because a hex escape takes in every hex digit
    // that follows: "\x9b17~" would not be the byte 0x9B followed by "17~".
    const KeyCase cases[] = {
        {"VT100 up", 0x10, 0, 0, 0, 0, KEY_UP, "\033[A"},
        {"VT100 up, application", 0x10, 1, 0, 0, 0, KEY_UP, "\033OA"},
        {"VT100 ignores 8-bit replies", 0x10, 1, 0, 1, 0, KEY_UP, "\033OA"},
        {"VT220 F6 8-bit", 0x4, 0, 0, 1, 0, KEY_F6,
         "\x9b"
         "17~"},
        {"VT220 up application 8-bit", 0x4, 1, 0, 1, 0, KEY_UP,
         "\x8f"
         "A"},
        {"VT220 F1 8-bit", 0x4, 0, 0, 1, 0, KEY_F1, "\x8fP"},
        {"VT420 F5", 0x200, 0, 0, 0, 0, KEY_F5, "\033[17~"},
        {"MAC F5", 0xA00, 0, 0, 0, 0, KEY_F5, "\033[15~"},
        {"VT52 keypad 5 application", 0x20, 0, 1, 0, 0, KEY_KP5, "\033?u"},
        {"VT52 keypad 5 numeric", 0x20, 0, 0, 0, 0, KEY_KP5, "5"},
        {"VT52 up ignores cursor mode", 0x20, 1, 0, 0, 0, KEY_UP, "\033A"},
        {"SCOANSI F1", 0x80, 0, 0, 0, 0, KEY_F1, "\033[M"},
        {"SCOANSI Ctrl+Home", 0x80, 0, 0, 0, 0, KEY_CHOME, "\x82"},
        {"AT386 Alt+X", 0x100, 0, 0, 0, 0, KEY_ALTX, "\033nx"},
        {"AT386 Alt+A", 0x100, 0, 0, 0, 0, KEY_ALTA, "\033na"},
        {"AT386 Alt+1", 0x100, 0, 0, 0, 0, KEY_ALT1, "\033n1"},
        {"AT386 Alt+=", 0x100, 0, 0, 0, 0, KEY_ALTEQ, "\033n="},
        {"AT386 Shift+Tab", 0x100, 0, 0, 0, 0, KEY_STAB, "\035"},
        {"SCOANSI Alt+X has none", 0x80, 0, 0, 0, 0, KEY_ALTX, "<none>"},
        {"Backspace", 0x4, 0, 0, 0, 0, KEY_BS, "\b"},
        {"Backspace with bsdel", 0x4, 0, 0, 0, 1, KEY_BS, "\177"},
        {"Ctrl+Backspace", 0x4, 0, 0, 0, 0, KEY_CBS, "\177"},
        {"ANSI F11 has none", 0x40, 0, 0, 0, 0, KEY_F11, "<none>"},
        {"character keys are never mapped", 0x4, 0, 0, 0, 0, 'A', "<none>"},
        {"no subtype", 0, 0, 0, 0, 0, KEY_UP, "<none>"},
    };
    te->mbmode = 0;  // single-byte, where 8-bit key strings can go out
    for (const KeyCase &c : cases) {
        // All five fields are set for every row, so no row depends on the one before it.
        te->tsub = c.subtype;
        te->ckmode = c.ckmode;
        te->kpmode = c.kpmode;
        te->c1out = c.c1out;
        te->bsdel = c.bsdel;
        EXPECT_EQ(key(c.key), c.sent) << c.name;
    }
}

TEST_F(KeyboardFixture, KeyboardProgramKeysReplaceTheirKeys)
{
    te->tsub = 0x4;
    // Program key slots count from F1, so F6 is slot 5. The definition wins over the family's own
    // string.
    lsetstr(&te->prgkeys[5], "A");
    EXPECT_EQ(key(KEY_F6), "A");
    lsetstr(&te->prgkeys[5], "");
    EXPECT_EQ(key(KEY_F6), "\033[17~");  // an empty definition is no definition
    te->tsub = 0x80;
    lsetstr(&te->prgkeys[0], "ls\r");
    EXPECT_EQ(key(KEY_F1), "ls\r");
    // Slot 0 still holds "ls\r" from the lines above, so the VT100 string shows that the
    // definition is passed over, not that it is absent.
    te->tsub = 0x10;
    EXPECT_EQ(key(KEY_F1), "\033OP");  // the VT100 has no user-defined keys
}

TEST_F(KeyboardFixture, KeyboardFallsBackToTheCommonKeys)
{
    te->tsub = 0x40;
    // For character pointers this compares addresses: ansiemkey must hand back the very string
    // defkey returns, whatever that is. The Up key then shows that a key in the table does not
    // take this way.
    EXPECT_EQ(ansiemkey(te, KEY_F11), defkey(te, KEY_F11));
    EXPECT_STREQ(ansiemkey(te, KEY_UP), "\033[A");
}

// Every row of the table: a string with the 8-bit mark starts with ESC and a
// byte that has a C1 form, and program keys are within the record's slots.
TEST_F(KeyboardFixture, KeyboardTableRowsAreWellFormed)
{
    // insert() reports false for a code already present, so two rows for the same key are caught.
    std::set<int> codes;
    for (int i = 0; i < kVtKeyCount; ++i) {
        const VtKeyRow &row = kVtKeys[i];
        EXPECT_TRUE(codes.insert(row.code).second) << row.name;
        for (const VtKeyString &entry : row.family) {
            // A family without a main string has no entry for this key, and its other fields are
            // not looked at.
            if (!entry.text)
                continue;
            EXPECT_LT(entry.program, TE_PRGKEYS) << row.name;
            // The application mode string is optional; where there is one it must keep the same
            // form as the normal string.
            for (const char *text : {entry.text, entry.app}) {
                if (!text || !entry.eightBit)
                    continue;
                // An ASSERT, because the checks below read the second byte.
                ASSERT_GE(std::strlen(text), 2u) << row.name;
                EXPECT_EQ(text[0], '\033') << row.name;
                // These are the two introducers with an 8-bit form in use here: ESC [ becomes 0x5B
                // + 0x40 = 0x9B and ESC O becomes 0x4F + 0x40 = 0x8F.
                EXPECT_TRUE(text[1] == '[' || text[1] == 'O') << row.name;
            }
        }
    }
}

}  // namespace
