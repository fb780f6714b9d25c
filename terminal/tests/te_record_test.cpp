/*
 * Tests the state of a new terminal record, the binding of an emulation id to its function table,
 * and what a refused id traces and leaves alone. The fixture tests start from a finished record
 * with ANSI bound. The binding test instead goes through TEInit, VidInit and TeNew in that order,
 * which lets it look at a record before any table is bound. Emulation ids, the bound table in proc
 * and the wanted id in wantemul are separate state, and the tests check that they change together
 * or not at all.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/trace.h"
#include "terminal/tests/te_test_support.h"
#include "terminal/te_video.h"

namespace {

using TerminalRecordTest = TerminalFixture;

// One request made while ANSI, id 7, is bound. When the request changes nothing, the last two
// fields therefore name ANSI again.
struct EmulationCase {
    const char *name;
    int requested;
    // 0 for an accepted id, 2088 for a refused one.
    int result;
    int bound;           // emulation bound afterwards
    const emproc *proc;  // its function table
};

// Ids 22 and 23 are accepted as other names for 5 and 18, and it is the second id that ends up in
// the record. The refused values take both ends of the gap from 24 to 30, the first id past 35, a
// negative one and the largest int, so a check of only one bound would show.
const EmulationCase kEmulationCases[] = {
    {"vt320", 1, 0, 1, &ansiproc},
    {"vt320_7", 2, 0, 2, &ansiproc},
    {"vt220", 3, 0, 3, &ansiproc},
    {"vt220_7", 4, 0, 4, &ansiproc},
    {"vt100", 5, 0, 5, &ansiproc},
    {"vt52", 6, 0, 6, &ansiproc},
    {"ansi", 7, 0, 7, &ansiproc},
    {"at386", 8, 0, 8, &ansiproc},
    {"scoansi", 9, 0, 9, &ansiproc},
    {"wyse60", 10, 0, 10, &wy60proc},
    {"wyse60_25", 11, 0, 11, &wy60proc},
    {"pcterm", 12, 0, 12, &pcproc},
    {"tvi950", 13, 0, 13, &wy50proc},
    {"wyse50", 14, 0, 14, &wy50proc},
    {"tvi925", 15, 0, 15, &wy50proc},
    {"tvi912", 16, 0, 16, &wy50proc},
    {"adm1", 17, 0, 17, &wy50proc},
    {"ibm3101", 18, 0, 18, &ib31proc},
    {"ibm3151", 19, 0, 19, &ib31proc},
    {"ibm3151_25", 20, 0, 20, &ib31proc},
    {"tty", 21, 0, 21, &ttyproc},
    {"vt102_is_vt100", 22, 0, 5, &ansiproc},
    {"ib3101_is_ibm3101", 23, 0, 18, &ib31proc},
    {"vt420", 31, 0, 31, &ansiproc},
    {"linux", 32, 0, 32, &ansiproc},
    {"wycol", 33, 0, 33, &wy50proc},
    {"addsvp", 34, 0, 34, &wy50proc},
    {"mac", 35, 0, 35, &ansiproc},
    // Id 0 is accepted but has no table: the binding stays.
    {"none_keeps_binding", 0, 0, 7, &ansiproc},
    {"gap_24", 24, 2088, 7, &ansiproc},
    {"gap_30", 30, 2088, 7, &ansiproc},
    {"beyond_35", 36, 2088, 7, &ansiproc},
    {"negative", -1, 2088, 7, &ansiproc},
    {"huge", 0x7fffffff, 2088, 7, &ansiproc},
};

TEST_F(TerminalRecordTest, EmulationIdsBindTheirFamilies)
{
    for (const EmulationCase &c : kEmulationCases) {
        SCOPED_TRACE(c.name);
        // Going back to ANSI first keeps the binding of the previous row from passing for the
        // result of this one.
        ASSERT_EQ(TESetEmulation(te, EM_ANSI), 0);
        EXPECT_EQ(TESetEmulation(te, c.requested), c.result);
        EXPECT_EQ(te->emulation, c.bound);
        EXPECT_EQ(te->proc, c.proc);
    }
}

TEST_F(TerminalRecordTest, RefusedEmulationTracesBothLines)
{
    TE_Trace_SetMask(0x50);
    TE_Trace_SetRoute(TRACE_ROUTE_STDERR);
    ::testing::internal::CaptureStderr();
    // A refused id must leave the wanted emulation as it was too, or a later rebinding would act
    // on the bad request.
    int wanted = te->wantemul;
    EXPECT_EQ(TESetEmulation(te, 24), 2088);
    std::string traced = ::testing::internal::GetCapturedStderr();
    // Mask and route are set without naming a record, so they would stay on for the tests that
    // follow if they were not cleared here.
    TE_Trace_SetMask(0);
    TE_Trace_SetRoute(0);
    EXPECT_NE(traced.find("TESetEmulation: emulator type 24 out of range (2088)\n"), std::string::npos) << traced;
    // The number after the colon is part of the text compared, so this line has to follow if the
    // call ever traces another one.
    EXPECT_NE(traced.find("TESetEmulation:381 error 2088\n"), std::string::npos) << traced;
    EXPECT_EQ(te->wantemul, wanted);
}

TEST_F(TerminalRecordTest, SameEmulationResetsWithoutRebinding)
{
    // State is moved off its defaults first. Otherwise the checks could not tell a reset from a
    // call that returns early because id 7 is already bound.
    te->tabs[3] = 1;
    te->autowrap = 0;
    te->crow = 5;
    const emproc *before = te->proc;
    EXPECT_EQ(TESetEmulation(te, EM_ANSI), 0);
    EXPECT_EQ(te->proc, before);
    EXPECT_EQ(te->tabs[3], 0);
    EXPECT_EQ(te->autowrap, 1);
}

TEST_F(TerminalRecordTest, FreshRecordDefaults)
{
    EXPECT_EQ(te->emulation, EM_ANSI);
    EXPECT_EQ(te->proc, &ansiproc);
    EXPECT_EQ(te->npages, 6);
    for (int i = 0; i < TE_NPAGES; ++i)
        EXPECT_NE(te->pages[i], nullptr) << "page " << i;
    EXPECT_EQ(te->curpage, 0);
    EXPECT_EQ(te->mbmode, 1);
    // The dispatch tests feed byte 5 and rely on this default.
    EXPECT_EQ(te->ansbtrig, 5);
    EXPECT_EQ(te->bsdel, 1);
    EXPECT_EQ(te->mask7, 1);
    EXPECT_EQ(te->urlattr, 0xff200000ull);
    EXPECT_STREQ(te->fontspec, "Term,7,13");
    EXPECT_EQ(te->colorset[0], 15);
    EXPECT_EQ(te->colorset[17], 2);
    EXPECT_EQ(te->auxbaud, 9600);
    EXPECT_EQ(te->auxbits, 8);
    EXPECT_EQ(te->auxroute, 0);
    EXPECT_EQ(te->blinkmask, 0x400000ull);
    const uint8_t ibmsend[4] = {27, 0, 208, 0};
    EXPECT_EQ(std::memcmp(te->ibmsend, ibmsend, 4), 0);
    EXPECT_EQ(te->emopts[54], 27);
    EXPECT_EQ(te->emopts[55], ']');
    EXPECT_EQ(te->rgbmap[7], 0xffc0c0c0u);
    // Every code page is loaded, and the three mapping tables by name.
    EXPECT_NE(te->incp, nullptr);
    EXPECT_NE(te->vidcp, nullptr);
    EXPECT_NE(te->kbdcp, nullptr);
    EXPECT_NE(te->outcp, nullptr);
    EXPECT_NE(te->decsg, nullptr);
    EXPECT_NE(te->decmn, nullptr);
    EXPECT_NE(te->vt100sg, nullptr);
    // Normal text is yellow on blue.
    EXPECT_EQ(te->camap[0].color, 0x1e000000ull);
    // The whole screen is blank in the default attribute.
    for (int r = 0; r < te->rows; ++r)
        for (int c = 0; c < te->cols; ++c)
            ASSERT_EQ(te->rowp[r][c] & 0xff, 0x20u) << r << "," << c;
}

TEST(TerminalRecordBinding, WantedEmulationWithoutTableIsNotBound)
{
    te_s *te = TEInit(nullptr, "", nullptr);
    ASSERT_NE(te, nullptr);
    VidInit(te, nullptr);
    // Id 0 has no table, so TeNew answers 0 and proc stays null. The record is still usable: a
    // second call with a real id binds it. Success is 1 here, while TESetEmulation reports it as
    // 0.
    te->wantemul = 0;
    EXPECT_EQ(TeNew(te), 0);
    EXPECT_EQ(te->proc, nullptr);
    te->wantemul = EM_TTY;
    EXPECT_EQ(TeNew(te), 1);
    EXPECT_EQ(te->proc, &ttyproc);
    EXPECT_EQ(te->emulation, EM_TTY);
    TEDestroy(te);
}

TEST(TerminalRecordBinding, RecordsWithoutAnyCodePageFileStillWork)
{
    // Both variables are cleared so that nothing inherited from the calling environment can lead
    // to a code-page file.
    unsetenv("ZEL_RESOURCE_DIR");
    unsetenv("RDROOT");
    te_s *te = TESimpleInit(nullptr, nullptr);
    ASSERT_NE(te, nullptr);
    // The built-in tables stand in for the file.
    EXPECT_NE(te->incp, nullptr);
    EXPECT_NE(te->outcp, nullptr);
    TEDestroy(te);
}

}  // namespace
