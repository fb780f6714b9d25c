// The ANSI/VT name table and the defaults each name sets.
#include "terminal/tests/vt_test_support.h"
#include "terminal/vt.h"

namespace {

using VtSetup = VtFixture;

// Lookup ignores case: "VT320" and "vt320" expect the same row. The "-7" forms keep the second
// name of the plain form but expect their own tsub and vtlevel 1 instead of 2.
TEST_F(VtSetup, NamesSelectTheirRow)
{
    struct Case {
        const char *name;
        int tsub;
        int capab;
        const char *name2;
        int vtlevel;
        int c1out;
    } cases[] = {
        {"linux", 0x400, 0x436, "linux", 2, 0},     {"vt420", 0x200, 0xC36, "vt420", 0, 0},
        {"VT320", 0x1, 0x436, "vt320", 2, 0},       {"vt320", 0x1, 0x436, "vt320", 2, 0},
        {"vt320-7", 0x2, 0x436, "vt320", 1, 0},     {"vt220", 0x4, 0x436, "vt220", 2, 0},
        {"VT220-7", 0x8, 0x436, "vt220", 1, 0},     {"vt100", 0x10, 0x412, "vt100", 0, 0},
        {"vt52", 0x20, 0x412, "vt52", 0, 0},        {"ANSI", 0x40, 0x402, "ansi", 0, 0},
        {"SCOANSI", 0x80, 0x445, "ansi", 2, 0},     {"at386", 0x100, 0x445, "AT386", 0, 0},
        {"MAC", 0xA00, 0xC36, "xterm-color", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row so that nothing carries over: "linux" expects vtlevel 2, and the 0
        // expected for "vt420" right after it must not depend on that.
        te->tsub = 0;
        te->vtlevel = te->c1out = 0;
        ASSERT_EQ(ansieminit(te, c.name), 0);
        EXPECT_EQ(te->tsub, c.tsub);
        EXPECT_EQ(te->capab, c.capab);
        EXPECT_STREQ(te->tname2, c.name2);
        EXPECT_EQ(te->vtlevel, c.vtlevel);
        EXPECT_EQ(te->c1out, c.c1out);
        EXPECT_EQ(te->csstate[VT_CS_GL], 0);
        EXPECT_EQ(te->csstate[VT_CS_GR], 1);
    }
}

// The result for an unknown name depends on tsub. While it is 0 the call returns -1 and leaves it
// 0; once "vt220" is chosen, the call returns 0, keeps that choice and still puts GL back from 2
// to 0.
TEST_F(VtSetup, UnknownName)
{
    te->tsub = 0;
    EXPECT_EQ(ansieminit(te, "vt102"), -1);
    EXPECT_EQ(te->tsub, 0);
    ASSERT_EQ(ansieminit(te, "vt220"), 0);
    te->csstate[VT_CS_GL] = 2;
    EXPECT_EQ(ansieminit(te, "nonesuch"), 0);
    EXPECT_EQ(te->tsub, VT_SUB_VT220);
    EXPECT_EQ(te->csstate[VT_CS_GL], 0);
}

// National set 3 goes into G0 at the vt220 level and turns nrcmode on. The charset field is not
// touched again, yet vt100 starts with G0 at 0.
TEST_F(VtSetup, CharacterSetsByLevel)
{
    te->tsub = 0;
    te->charset = 3;
    ASSERT_EQ(ansieminit(te, "vt220"), 0);
    EXPECT_EQ(te->csstate[VT_CS_G0], 3);
    EXPECT_EQ(te->csstate[VT_CS_G0 + 1], 14);
    EXPECT_EQ(te->nrcmode, 1);
    EXPECT_EQ(te->gettcschar, Vt200GetTCSChar);
    ASSERT_EQ(ansieminit(te, "vt100"), 0);
    EXPECT_EQ(te->csstate[VT_CS_G0], 0);
    EXPECT_EQ(te->csstate[VT_CS_G0 + 3], 2);
    EXPECT_EQ(te->gettcschar, Vt100GetTCSChar);
}

}  // namespace
