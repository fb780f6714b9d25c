/*
 * Checks how a terminal record picks, falls back on, shares and frees its code page and character
 * set tables. The fixture's tests call the setters on one record, te, then read the table pointers
 * and charset fields those calls leave behind. The last test needs no record: it changes
 * environment variables and looks at the path that the setters are given elsewhere. Trace settings
 * and environment variables belong to the whole process, so they outlast the test that sets them.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "src/lib/tcs/tcs_tables.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "support/trace.h"
#include "terminal/tests/te_test_support.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

using TeCodePageTest = TerminalFixture;

// A path alone or a name alone leaves the field null and still returns 0. The call with both comes
// last because it fills the field, after which the null checks could no longer hold.
TEST_F(TeCodePageTest, MappingTablesLoadOnlyWhenNamed)
{
    const struct {
        const char *name;
        int (*set)(te_s *, const char *, const char *);
        uint16_t *te_s::*field;
    } cases[] = {
        {"dec_special", TESetDECSGCP, &te_s::decsg},
        {"dec_multinational", TESetDECMNCP, &te_s::decmn},
        {"vt100_special", TESetVT100SGCP, &te_s::vt100sg},
    };
    std::string path = te_default_codepage_path(0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.set(te, path.c_str(), nullptr), 0);
        EXPECT_EQ(te->*c.field, nullptr);
        EXPECT_EQ(c.set(te, nullptr, "VT100 Special Graphics Mapping"), 0);
        EXPECT_EQ(te->*c.field, nullptr);
        EXPECT_EQ(c.set(te, path.c_str(), "no such table"), 0);
        EXPECT_NE(te->*c.field, nullptr);  // the built-in table of the kind
    }
}

TEST_F(TeCodePageTest, CodePagesFallBackToTheBuiltInTable)
{
    EXPECT_EQ(TESetEmInCP(te, "", "no such page"), 0);
    ASSERT_NE(te->incp, nullptr);
    EXPECT_EQ(te->incp['A'], EMCPTOTCS['A']);
    EXPECT_EQ(TESetVidCP(te, nullptr, nullptr), 0);
    EXPECT_NE(te->vidcp, nullptr);
    EXPECT_EQ(TESetKbdCP(te, "/nonexistent/file.dat", "1250"), 0);
    EXPECT_NE(te->kbdcp, nullptr);
}

TEST_F(TeCodePageTest, HostOutputPageLoadsTheUnicodeTablesOnce)
{
    std::string path = te_default_codepage_path(0);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(TCS_IsUnicodeInitialized());
    // Compares addresses, not contents: a second load that put a new table in place would show as
    // a changed pointer.
    const uint16_t *before = TCS_tcs2unicode;
    EXPECT_EQ(TESetEmOutCP(te, path.c_str(), "1252"), 0);
    EXPECT_EQ(TCS_tcs2unicode, before);
}

// The rows share one record and depend on their order. Index 13 is accepted and stored; 14 and -1
// then return 2087 and must leave 13, 1 and 13 as that row set them. With capab 0, index 3 is
// stored as the charset but turns no national set on.
TEST_F(TeCodePageTest, NationalCharacterSetIndex)
{
    const struct {
        const char *name;
        int capab;
        int n;
        int result;
        int charset;
        int nrcmode;
        int national;
    } cases[] = {
        {"in_range_without_national_sets", 0, 3, 0, 3, 0, 0}, {"vt220_national_set", 0x20, 3, 0, 3, 1, 3},
        {"vt220_back_to_none", 0x20, 0, 0, 0, 0, 0},          {"last_index", 0x20, 13, 0, 13, 1, 13},
        {"beyond_last", 0x20, 14, 2087, 13, 1, 13},           {"negative", 0x20, -1, 2087, 13, 1, 13},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        te->capab = c.capab;
        EXPECT_EQ(sl_charset(te, c.n), c.result);
        EXPECT_EQ(te->charset, c.charset);
        EXPECT_EQ(te->nrcmode, c.nrcmode);
        EXPECT_EQ(te->csstate[9], c.national);
    }
}

TEST_F(TeCodePageTest, RefusedCharacterSetIsTraced)
{
    TE_Trace_SetMask(0x40);
    TE_Trace_SetRoute(TRACE_ROUTE_STDERR);
    ::testing::internal::CaptureStderr();
    // 14 is the first index past the last accepted one, 13, so this call takes the refusal path.
    sl_charset(te, 14);
    std::string traced = ::testing::internal::GetCapturedStderr();
    TE_Trace_SetMask(0);
    TE_Trace_SetRoute(0);
    EXPECT_NE(traced.find("sl_charset:106 error 2087\n"), std::string::npos) << traced;
}

TEST_F(TeCodePageTest, DisplayTableSharedWithAFontSlotIsFreedOnce)
{
    // A font slot drawing through the record's display table borrows it: the
    // record frees it once when it closes, also after it was replaced.
    vidUnloadFonts(te);  // the start-up slots' own tables are released first
    te->fonts[0].glyphtable = te->vidcp;
    te->fonts[0].tableborrowed = 1;
    te->fonts[1].glyphtable = te->vidcp;  // shared without the mark
    // Replacing the table must also clear slot 0, which would otherwise keep pointing at the table
    // the record gave up.
    TESetVidCP(te, "", "1250");
    EXPECT_EQ(te->fonts[0].glyphtable, nullptr);
    // Slot 2 borrows the new table, so the record closes with a loan still outstanding.
    te->fonts[2].glyphtable = te->vidcp;
    te->fonts[2].tableborrowed = 1;
    // TearDown closes the record; the sanitizer reports a double free.
    te->fonts[1].glyphtable = nullptr;
}

TEST_F(TeCodePageTest, SameTableInTwoFieldsIsFreedOnce)
{
    // The keyboard table is released before its pointer is overwritten, or it would leak.
    TCSFreeTbl(te->kbdcp);
    te->kbdcp = te->incp;
    // Closing frees the shared table once (a second free is the allocator's
    // and the sanitizers' to see) and leaves the record naming no table.
    EmClose(te);
    EXPECT_EQ(te->incp, nullptr);
    EXPECT_EQ(te->kbdcp, nullptr);
    EXPECT_EQ(te->vidcp, nullptr);
    EXPECT_EQ(te->outcp, nullptr);
}

TEST(TerminalServicesCodePagePath, FindsTheFileOrGivesEmptyText)
{
    // Cleared first so that a value from the caller's environment cannot influence the lookup.
    unsetenv("RDROOT");
    setenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR, 1);
    EXPECT_EQ(std::string(te_default_codepage_path(0)), std::string(ZEL_TCS_DATA_DIR) + "/codepage.dat");
    EXPECT_EQ(std::string(te_default_codepage_path(1)), std::string(ZEL_TCS_DATA_DIR) + "/ibmcodepage.dat");
    setenv("ZEL_RESOURCE_DIR", "/nonexistent", 1);
    // EXPECT_STREQ tells a null pointer from empty text, so this also proves that a failed lookup
    // returns a usable string.
    EXPECT_STREQ(te_default_codepage_path(0), "");
    unsetenv("ZEL_RESOURCE_DIR");
    EXPECT_STREQ(te_default_codepage_path(0), "");
}

}  // namespace
