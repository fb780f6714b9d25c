// Character sets of the ANSI/VT family: set choice, byte-to-TCS codes of both
// levels, designations and the reverse national mapping.
#include <string>

#include <gtest/gtest.h>

#include "src/lib/tcs/tcs_tables.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "terminal/te.h"
#include "terminal/vt/vt_charsets.h"
#include "terminal/te_screen.h"
#include "terminal/vt.h"

namespace {

// Added to a code page 437 character number to give its TCS code: 196, the horizontal line,
// becomes 0x200 + 196 = 0x2C4. Plain ASCII characters use the same base.
constexpr int kTcs = 0x200;

// Tests pick a level with vt100() or vt220(), change the sets with designate() and the shift
// calls, then read the outcome with shown(). All of these work on the one terminal, so state
// carries from step to step within a test.
struct CharsetFixture : ::testing::Test {
    te_s *te = nullptr;

    void SetUp() override
    {
        te = TESimpleInit(nullptr, nullptr);
        ASSERT_NE(te, nullptr);
        TESetEmInCP(te, "", "");
        TESetDECSGCP(te, "", "dsg");
        TESetDECMNCP(te, "", "dmn");
        TESetVT100SGCP(te, "", "sg");
    }
    void TearDown() override { TEDestroy(te); }

    // The defaults of each level as the emulation's set-up leaves them.
    void vt100()
    {
        te->tsub = 0x10;
        te->capab = 0x412;
        te->nrcmode = 0;
        int state[] = {0, 0, 0, 0, 2, 2, 2};  // shift, GL, GR, G0-G3
        te->csstate[VT_CS_SINGLESHIFT] = state[0];
        te->csstate[VT_CS_GL] = 0;
        te->csstate[VT_CS_GR] = 1;
        // GL and GR hold the number of a G set, while the G slots hold the character set itself.
        // Here state[3] leaves G0 at 0, and state[4] to state[6] put set 2 into G1 to G3.
        for (int g = 0; g < 4; ++g)
            te->csstate[VT_CS_G0 + g] = state[3 + g];
        te->gettcschar = Vt100GetTCSChar;
    }
    // A national value of 0 means no national set. Another value goes into both charset and G0 and
    // switches nrcmode on, so a test that needs a different mode must set nrcmode after this call.
    void vt220(int national)
    {
        te->tsub = 0x4;
        te->capab = 0x436;
        te->charset = national;
        te->nrcmode = national != 0;
        te->csstate[VT_CS_SINGLESHIFT] = 0;
        te->csstate[VT_CS_GL] = 0;
        te->csstate[VT_CS_GR] = 1;
        te->csstate[VT_CS_G0] = national;
        for (int g = 1; g < 4; ++g)
            te->csstate[VT_CS_G0 + g] = VT_SET_SUPPLEMENTAL;
        te->gettcschar = Vt200GetTCSChar;
    }
    // A designation sequence after ESC: "(0", "*<", "(%5".
    void designate(const std::string &text)
    {
        // The position in this string gives both the parser state and the slot: '(' is state 3 for
        // G0, ')' 4 for G1, '*' 5 for G2 and '+' 6 for G3. The text must start with one of these
        // four.
        static const std::string intermediates = "()*+";
        int state = 3 + static_cast<int>(intermediates.find(text[0]));
        // Each designation has to start as if no '%' had come before it.
        te->vtwork[kVtPercentWord] = 0;
        for (size_t i = 1; i < text.size(); ++i) {
            // vtpcontrol works from the state stored in the terminal and returns the next one, so
            // the result is stored again before each byte. For "(%5", state 3 stays 3 after '%'
            // and becomes 0 after '5'.
            te->emstate = state;
            state = vtpcontrol(te, static_cast<unsigned char>(text[i]));
        }
        te->emstate = state;
    }
    // Takes the two steps of output: AnsiGetCharSet marks the byte with the set in force, then the
    // level's gettcschar turns that cell into a TCS code. A call uses up a pending single shift,
    // so asking twice for the same byte can give two different answers.
    int shown(int byte)
    {
        chattr cell = AnsiGetCharSet(te, static_cast<chattr>(byte));
        return te->gettcschar(te, cell);
    }
};

TEST_F(CharsetFixture, CharsetsVt100SpecialGraphicsShowBoxLines)
{
    vt100();
    designate("(0");
    EXPECT_EQ(shown('q'), kTcs + 196);  // horizontal line of code page 437
    EXPECT_EQ(shown('x'), kTcs + 179);
    EXPECT_EQ(shown('A'), kTcs + 'A');  // below 0x5F the set is ASCII
    designate("(B");
    EXPECT_EQ(shown('q'), kTcs + 'q');
}

TEST_F(CharsetFixture, CharsetsLineDrawingReachesUnicode)
{
    std::string file = std::string(ZEL_TCS_DATA_DIR) + "/codepage.dat";
    ASSERT_EQ(TCS_UnicodeInit(file.c_str()), 0);
    const uint16_t *toUnicode = TCS_TCS2UnicodeTable();
    ASSERT_NE(toUnicode, nullptr);
    vt100();
    designate("(0");
    // The table is indexed by the whole TCS code, so 'q' looks up entry 0x2C4 and finds U+2500,
    // the light horizontal line.
    EXPECT_EQ(toUnicode[shown('q')], 0x2500);
    vt220(0);
    designate("(0");
    EXPECT_EQ(toUnicode[shown('q')], 0x2500);
    EXPECT_EQ(toUnicode[shown('j')], 0x2518);
}

TEST_F(CharsetFixture, CharsetsShiftOutSelectsG1UntilShiftIn)
{
    vt100();
    designate(")0");
    // Designating G1 does not change what is shown until GL points to it. G0 keeps ASCII all
    // along, so going back to 0 is enough to restore plain letters.
    vtLockShiftGL(te, 1);
    EXPECT_EQ(shown('x'), kTcs + 179);
    vtLockShiftGL(te, 0);
    EXPECT_EQ(shown('x'), kTcs + 'x');
}

TEST_F(CharsetFixture, CharsetsVt100UnitedKingdomPound)
{
    vt100();
    designate("(A");
    EXPECT_EQ(shown('#'), kTcs + 156);
    EXPECT_EQ(shown('$'), kTcs + '$');
    TESetVT100SGCP(te, nullptr, nullptr);
    EXPECT_EQ(shown('#'), TCS_REPLACEMENT);  // table missing: replacement, not garbage
}

TEST_F(CharsetFixture, CharsetsVt200SupplementalAndSingleShift)
{
    vt220(0);
    designate("*<");
    // The supplemental table is indexed by the seven-bit byte, so 0x41 typed through GL reads
    // entry 0x41.
    vtLockShiftGL(te, 2);
    EXPECT_EQ(shown(0x41), VT200DMN[0x41]);
    vtLockShiftGL(te, 0);
    designate("+0");
    vtSingleShift(te, 3);
    EXPECT_EQ(shown('q'), kTcs + 196);  // one character from G3
    EXPECT_EQ(shown('q'), kTcs + 'q');  // then GL again
    // G2 still holds the supplemental set from the first designation, since neither the locking
    // shifts nor the use of G3 changed it.
    vtSingleShift(te, 2);
    EXPECT_EQ(shown(0x41), VT200DMN[0x41]);
    EXPECT_EQ(shown(0x41), kTcs + 'A');
}

TEST_F(CharsetFixture, CharsetsVt200RightHalfUsesGR)
{
    vt220(0);
    // The high bit selects GR and the low seven bits select the character: 0xC4 is entry 0x44.
    EXPECT_EQ(shown(0xC4), VT200DMN[0x44]);  // GR = G1 = supplemental
    vtLockShiftGR(te, 3);
    designate("+0");
    // 0xF1 without its high bit is 0x71, the letter 'q', hence the horizontal line again once GR
    // points to G3.
    EXPECT_EQ(shown(0xF1), kTcs + 196);
}

TEST_F(CharsetFixture, CharsetsVt200ControlBytesShowReplacement)
{
    vt220(0);
    // The first and last values are edges of the two control ranges, 0x00 to 0x1F and 0x80 to
    // 0x9F. The mapping is called directly here, without the set marking that shown() does first.
    for (int byte : {0x00, 0x1F, 0x85, 0x9F})
        EXPECT_EQ(Vt200GetTCSChar(te, static_cast<chattr>(byte)), TCS_REPLACEMENT) << byte;
}

TEST_F(CharsetFixture, CharsetsInternalCodesPassUnchanged)
{
    // A German G0 is in force to show that a cell carrying CA_TCS is left alone: its low byte 0xC4
    // must not be taken for a host byte and mapped a second time.
    vt220(6);
    chattr cell = CA_TCS | 0x2C4;
    EXPECT_EQ(AnsiGetCharSet(te, cell), cell);
}

struct DesignationCase {
    const char *name;
    int national;       // the terminal's national set
    bool nrc;           // national replacement mode
    const char *bytes;  // after ESC
    int g0;             // G0 afterwards (-1: unchanged from the start value 0)
};

TEST_F(CharsetFixture, CharsetsVt200Designations)
{
    const DesignationCase cases[] = {
        {"special graphics", 0, false, "(0", VT_SET_SPECIAL},
        {"special graphics >", 0, false, "(>", VT_SET_SPECIAL},
        {"supplemental <", 0, false, "(<", VT_SET_SUPPLEMENTAL},
        {"A without national mode", 0, false, "(A", VT_SET_SUPPLEMENTAL},
        {"A with national mode", 6, true, "(A", VT_SET_UK},
        {"B gives the national set", 6, true, "(B", VT_SET_GERMAN},
        {"German with national mode", 6, true, "(K", VT_SET_GERMAN},
        {"German ignored without", 0, false, "(K", -1},
        {"Spanish", 6, true, "(Z", VT_SET_SPANISH},
        {"Swiss", 6, true, "(=", VT_SET_SWISS},
        {"Norwegian by grave", 6, true, "(`", VT_SET_NORWEGIAN},
        {"%5 supplemental", 0, false, "(%5", VT_SET_SUPPLEMENTAL},
        {"%5 ignored in national mode", 6, true, "(%5", -1},
        {"%6 Portuguese", 6, true, "(%6", VT_SET_PORTUGUESE},
        {"% then x", 0, false, "(%x", -1},
        {"unknown final", 0, false, "(!", -1},
    };
    for (const DesignationCase &c : cases) {
        vt220(c.national);
        te->nrcmode = c.nrc;
        // vt220(6) has already put the German set into G0. Without this reset, "(K" would pass
        // even if it did nothing, and the ignored designations could not be told from ones that
        // took effect.
        te->csstate[VT_CS_G0] = 0;
        designate(c.bytes);
        EXPECT_EQ(te->csstate[VT_CS_G0], c.g0 < 0 ? 0 : c.g0) << c.name;
        // Ignored and unknown finals must end the sequence too, or the next host byte would be
        // read as part of the designation.
        EXPECT_EQ(te->emstate, 0) << c.name;
    }
}

// After '%' the state must still say which slot is meant, because the byte that names the set
// comes next. State 5 stands for G2, so '5' fills that slot and ends the sequence.
TEST_F(CharsetFixture, CharsetsPercentKeepsTheDesignationState)
{
    vt220(0);
    te->emstate = 5;
    EXPECT_EQ(vtpcontrol(te, '%'), 5);
    te->emstate = 5;
    EXPECT_EQ(vtpcontrol(te, '5'), 0);
    EXPECT_EQ(te->csstate[VT_CS_G0 + 2], VT_SET_SUPPLEMENTAL);
}

TEST_F(CharsetFixture, CharsetsVt100Designations)
{
    vt100();
    designate(")0");
    EXPECT_EQ(te->csstate[VT_CS_G0 + 1], VT100_SET_SPECIAL);
    designate(")1");
    EXPECT_EQ(te->csstate[VT_CS_G0 + 1], VT100_SET_ASCII);
    designate("(A");
    EXPECT_EQ(te->csstate[VT_CS_G0], VT100_SET_UK);
    // The UK set left by the previous designation must survive an ignored one.
    designate("(K");  // no national sets on this level
    EXPECT_EQ(te->csstate[VT_CS_G0], VT100_SET_UK);
}

// Every byte of every national set shows the table's character, every other
// byte shows ASCII.
TEST_F(CharsetFixture, CharsetsNationalSetsShowTheirTable)
{
    for (const NationalSet &row : kNationalSets) {
        vt220(row.set);
        for (int byte = 0x20; byte < 0x7F; ++byte) {
            // ASCII is the default, and position i in kNationalPositions pairs with values[i] of
            // the row. For German, '[' pairs with 142, so the expected code is 0x200 + 142 =
            // 0x28E.
            int expected = kTcs + byte;
            for (int i = 0; i < 12; ++i)
                if (kNationalPositions[i] == byte)
                    expected = kTcs + row.values[i];
            EXPECT_EQ(shown(byte), expected) << row.name << " byte " << byte;
        }
    }
}

struct NationalCharacter {
    int set;
    int byte;
    int cp437;  // what the byte shows
};

// Characters of the DEC standard national sets, and the stand-ins kept where
// code page 437 lacks the character.
TEST_F(CharsetFixture, CharsetsNationalSetsMatchTheStandard)
{
    const NationalCharacter cases[] = {
        {VT_SET_GERMAN, '[', 142},
        {VT_SET_GERMAN, '~', 225},
        {VT_SET_FRENCH, '@', 133},
        {VT_SET_FRENCH, '}', 138},
        {VT_SET_SPANISH, '#', 156},
        {VT_SET_SPANISH, '[', 173},
        {VT_SET_SPANISH, '{', 248},
        {VT_SET_SPANISH, '|', 164},
        {VT_SET_SPANISH, '}', 135},
        {VT_SET_SPANISH, '~', 126},
        {VT_SET_SWEDISH, '@', 144},
        {VT_SET_SWISS, '#', 151},
        {VT_SET_UK, '#', 156},
        // Stand-ins.
        {VT_SET_PORTUGUESE, '[', 'A'},
        {VT_SET_PORTUGUESE, ']', 'O'},
        {VT_SET_PORTUGUESE, '{', 'a'},
        {VT_SET_PORTUGUESE, '}', 'o'},
        {VT_SET_DUTCH, '@', '%'},
    };
    for (const NationalCharacter &c : cases) {
        vt220(c.set);
        EXPECT_EQ(shown(c.byte), kTcs + c.cp437) << c.set << " " << c.byte;
    }
}

// The sent value has two forms: a bare seven-bit byte when the character belongs to the national
// set, or the typed TCS code unchanged when it does not. German 0x200 + 132 gives '{', while 0x200
// + 'a' comes back as it was.
struct TypedCharacter {
    const char *name;
    int set;
    bool nrc;
    int typed;  // TCS code of the typed character
    int sent;
};

TEST_F(CharsetFixture, CharsetsTypedCharactersInNationalMode)
{
    const TypedCharacter cases[] = {
        {"German a umlaut", VT_SET_GERMAN, true, kTcs + 132, '{'},
        {"German A umlaut", VT_SET_GERMAN, true, kTcs + 142, '['},
        {"German sharp s", VT_SET_GERMAN, true, kTcs + 225, '~'},
        {"German plain letter", VT_SET_GERMAN, true, kTcs + 'a', kTcs + 'a'},
        {"national mode off", VT_SET_GERMAN, false, kTcs + 132, kTcs + 132},
        // A code whose low byte matches but which is another character.
        {"same low byte, other code", VT_SET_GERMAN, true, 0x300 + 132, 0x300 + 132},
        // Stand-ins: the typed ASCII letter is sent as it is.
        {"Portuguese A", VT_SET_PORTUGUESE, true, kTcs + 'A', kTcs + 'A'},
        {"Portuguese o", VT_SET_PORTUGUESE, true, kTcs + 'o', kTcs + 'o'},
        {"Portuguese c cedilla", VT_SET_PORTUGUESE, true, kTcs + 135, '|'},
        {"Dutch percent", VT_SET_DUTCH, true, kTcs + '%', kTcs + '%'},
        {"Spanish n tilde", VT_SET_SPANISH, true, kTcs + 164, '|'},
        {"Spanish degree", VT_SET_SPANISH, true, kTcs + 248, '{'},
        {"Spanish tilde", VT_SET_SPANISH, true, kTcs + '~', kTcs + '~'},
        {"French section sign", VT_SET_FRENCH, true, kTcs + 21, ']'},
    };
    for (const TypedCharacter &c : cases) {
        vt220(c.set);
        // Overrides what vt220() derived from the nonzero set, which the "national mode off" case
        // relies on. The match must compare whole codes: 0x284 is translated but 0x384 is not,
        // though both end in 0x84.
        te->nrcmode = c.nrc;
        EXPECT_EQ(VTxxxNRCFromTCS(te, c.typed), c.sent) << c.name;
    }
}

// National sets are numbered 1 to 13 without gaps, and each lookup must return the row carrying
// that same number. 0 and 14, just outside the range, give null, so callers have to check the
// result.
TEST_F(CharsetFixture, CharsetsNationalRowsAreComplete)
{
    for (int set = 1; set <= 13; ++set) {
        const NationalSet *row = vtNationalSet(set);
        ASSERT_NE(row, nullptr) << set;
        EXPECT_EQ(row->set, set);
    }
    EXPECT_EQ(vtNationalSet(0), nullptr);
    EXPECT_EQ(vtNationalSet(14), nullptr);
}

}  // namespace
