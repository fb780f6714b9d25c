/*
 * Exercises the emulation's support layer: reset, cursor addressing, wrapping and scrolling, page
 * switching, key strings, printing, resizing and colour settings. Most tests put fields of the
 * terminal record straight into a chosen state, call one operation, and then compare the record,
 * the cells or the bytes sent to the host. Because reset and page selection rewrite much of that
 * record, the order of set-up and call matters. The colour settings test builds its own terminal,
 * since the settings must be stored before the terminal is started.
 */
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "terminal/tests/te_test_support.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

using EmSupportTest = TerminalFixture;

TEST_F(EmSupportTest, ResetSetsTabStopsEveryEightColumns)
{
    // Every column starts as a stop, so the reset has to clear the columns between the stops as
    // well as set 0, 8, 16 and so on.
    std::memset(te->tabs, 1, sizeof te->tabs);
    EmReset(te, te->emulation);
    for (int c = 0; c < TE_MAXCOLS; ++c)
        EXPECT_EQ(te->tabs[c], c % 8 == 0 ? 1 : 0) << c;
}

TEST_F(EmSupportTest, ResetRestoresModesAndShowsPageZero)
{
    // These values differ from the ones a reset leaves, so the checks below can't pass on
    // leftovers. Page 3 is selected last, and the reset has to return to page 0 by itself.
    te->autowrap = 0;
    te->pagemode = 1;
    te->originmode = 1;
    te->regionon = 1;
    te->insmode = 1;
    te->protmode = 1;
    te->pendkey = 7;
    te->markrow = 3;
    te_pendwrap(te) = 1;
    selpage(te, 3, 0);
    ASSERT_EQ(te->curpage, 3);
    EmReset(te, te->emulation);
    EXPECT_EQ(te->curpage, 0);
    EXPECT_EQ(te->autowrap, 1);
    EXPECT_EQ(te->pagemode, 0);
    EXPECT_EQ(te->regionon, 0);
    EXPECT_EQ(te->insmode, 0);
    EXPECT_EQ(te->protmode, 0);
    EXPECT_EQ(te->pendkey, 256);
    EXPECT_EQ(te->markrow, 99);
    EXPECT_EQ(te->blkrow, -1);
    EXPECT_EQ(te->protattr, 0x800000ull);
    EXPECT_EQ(te_pendwrap(te), 0);
    EXPECT_EQ(te->top, 0);
    EXPECT_EQ(te->bottom, te->rows - 1);
    EXPECT_EQ(te->right, te->cols - 1);
    // The six ints are compared as one block of memory, so the element type and count here must
    // match csstate.
    const int csstate[6] = {0, 4, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(te->csstate, csstate, sizeof csstate), 0);
}

TEST_F(EmSupportTest, ResetScreenRowsFollowTheCapabilityWord)
{
    // Emulation 0 names no terminal, so the emulation keeps the capability
    // word set here; a named terminal brings its own word.
    const struct {
        const char *name;
        int emulation;
        int capab;
        // The starting height differs from the expected one where a change is due. A start of 30
        // shows that the reset leaves the height alone when neither bit asks for 24 or 25.
        int startRows;
        int rows;
    } cases[] = {
        {"bit_0x1_25", 0, 0x1, 24, 25},
        {"both_bits", 0, 0x3, 24, 25},
        {"only_0x2", 0, 0x2, 25, 24},
        {"neither_keeps_30", 0, 0x0, 30, 30},
        {"scoansi_name_25", EM_SCOANSI, 0x0, 24, 25},
        {"vt100_name_24", EM_VT100, 0x1, 25, 24},
        {"tty_name_keeps_30", EM_TTY, 0x3, 30, 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vsetsize(te, c.startRows, 80, 1);
        // The word must be in place before the reset reads it. Bit 0x1 gives 25 rows even together
        // with 0x2. With a named terminal this value is replaced: VT100 gives 24 rows although 0x1
        // was set here.
        te->capab = c.capab;
        if (c.emulation) {
            useEmulation(c.emulation);
        } else {
            EmReset(te, 0);
        }
        EXPECT_EQ(te->rows, c.rows);
        EXPECT_EQ(te->cols, 80);
        EXPECT_EQ(te->bottom, c.rows - 1);
    }
}

TEST_F(EmSupportTest, CursorAddressing)
{
    make24x80();
    // In origin mode the position counts from the region's corner and is held inside its margins:
    // with top 5 and left 10, (0, 0) becomes (5, 10) and (100, 100) becomes (10, 20). Adding 5 to
    // 0x7fffffff would overflow an int, so the huge cases also test that the sum is bounded
    // properly.
    const struct {
        const char *name;
        int origin;  // origin mode with rows 5-10, columns 10-20
        int regionTop;
        int row, col;
        int wantRow, wantCol;
    } cases[] = {
        {"home", 0, 0, 0, 0, 0, 0},
        {"inside", 0, 0, 10, 40, 10, 40},
        {"beyond_both", 0, 0, 100, 200, 23, 79},
        {"negative", 0, 0, -5, -9, 0, 0},
        {"huge", 0, 0, 0x7fffffff, 0x7fffffff, 23, 79},
        {"origin_home", 1, 5, 0, 0, 5, 10},
        {"origin_clamped", 1, 5, 100, 100, 10, 20},
        {"origin_negative", 1, 5, -3, -3, 5, 10},
        {"origin_huge", 1, 5, 0x7fffffff, 0x7fffffff, 10, 20},
        // A region from the first row still bounds the cursor in origin mode.
        {"origin_region_from_row_0", 1, 0, 100, 100, 10, 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        te->originmode = c.origin;
        te->regionon = c.origin;
        te->top = c.origin ? c.regionTop : 0;
        te->bottom = c.origin ? 10 : 23;
        te->left = c.origin ? 10 : 0;
        te->right = c.origin ? 20 : 79;
        te->orgrow = c.origin ? te->top : 0;
        te->orgcol = c.origin ? te->left : 0;
        // A wrap left pending by an earlier character must be cancelled by a cursor move, or the
        // next character would go to the following row.
        te_pendwrap(te) = 1;
        cpos(te, c.row, c.col);
        EXPECT_EQ(te->crow, c.wantRow);
        EXPECT_EQ(te->ccol, c.wantCol);
        EXPECT_EQ(te_pendwrap(te), 0);
        EXPECT_EQ(te->vidrow, c.wantRow);
        EXPECT_EQ(te->vidcol, c.wantCol);
    }
}

TEST_F(EmSupportTest, CursorOnDoubleWidthRowHalvesTheColumn)
{
    make24x80();
    // Bit 0x01 marks the row as double width, leaving 40 usable columns of 80. Column 60 is halved
    // to 30; merely clamping it would give 39.
    te->lattr[3] = 1;
    te->crow = 3;
    cpos(te, 3, 60);
    EXPECT_EQ(te->ccol, 30);
    EXPECT_EQ(fvcols(te), 40);
}

TEST_F(EmSupportTest, WritingPastTheLastColumnWraps)
{
    make24x80();
    cpos(te, 0, 0);
    // The 80th character leaves the cursor on column 79 with the wrap only pending, so the row
    // isn't yet marked as continued. The 81st character performs the wrap, sets 0x40 on the row it
    // leaves and lands in column 0 of the next.
    put(std::string(80, 'a'));
    EXPECT_EQ(te->crow, 0);
    EXPECT_EQ(te->ccol, 79);
    EXPECT_EQ(te->lattr[0], 0);
    put('b');
    EXPECT_EQ(row(0), std::string(80, 'a'));
    EXPECT_EQ(row(1), "b");
    EXPECT_EQ(te->lattr[0], 0x40);  // continued on the next row
    EXPECT_EQ(te->crow, 1);
    EXPECT_EQ(te->ccol, 1);
}

TEST_F(EmSupportTest, WrapOnTheLastRowScrolls)
{
    make24x80();
    cpos(te, 0, 0);
    put("top");
    cpos(te, 23, 0);
    put(std::string(80, 'z'));
    // This character triggers the pending wrap on the last row. The screen scrolls by one, moving
    // the z's to row 22 and leaving row 23 for the '!'.
    put('!');
    EXPECT_EQ(row(22), std::string(80, 'z'));
    EXPECT_EQ(row(23), "!");
    EXPECT_EQ(row(0), "");  // "top" left the screen
    EXPECT_EQ(te->crow, 23);
}

TEST_F(EmSupportTest, PageModeWrapsToTheFirstRowWithoutScrolling)
{
    make24x80();
    te->pagemode = 1;
    cpos(te, 0, 0);
    put("top");
    cpos(te, 23, 0);
    newline(te);
    EXPECT_EQ(te->crow, 0);
    EXPECT_EQ(row(0), "top");
    cpos(te, 23, 79);
    // The x fills the last cell of the screen and the y wraps to row 0, where it overwrites the t
    // of "top".
    put("xy");
    EXPECT_EQ(te->crow, 0);
    EXPECT_EQ(row(0), "yop");
}

TEST_F(EmSupportTest, LineFeedInsideAScrollRegion)
{
    make24x80();
    // Each row gets its own letter, A for row 0 to X for row 23, so a scroll shows which rows
    // moved.
    for (int r = 0; r < 24; ++r) {
        cpos(te, r, 0);
        put(std::string(1, static_cast<char>('A' + r)));
    }
    te->regionon = 1;
    te->top = 2;
    te->bottom = 5;
    te->left = 0;
    te->right = 79;
    // Row 5 is the bottom margin, so the line feed scrolls rows 2 to 5 and keeps the cursor at
    // column 7. C is lost, D to F move up and row 5 becomes blank, while B and G outside the
    // region stay put.
    cpos(te, 5, 7);
    newline(te);
    EXPECT_EQ(te->crow, 5);
    EXPECT_EQ(te->ccol, 7);
    EXPECT_EQ(row(1), "B");
    EXPECT_EQ(row(2), "D");
    EXPECT_EQ(row(4), "F");
    EXPECT_EQ(row(5), "");
    EXPECT_EQ(row(6), "G");
    // Above the bottom margin a line feed only moves the cursor down.
    cpos(te, 3, 0);
    newline(te);
    EXPECT_EQ(te->crow, 4);
}

TEST_F(EmSupportTest, PageSelection)
{
    const struct {
        const char *name;
        int from;
        // Lambdas without captures convert to this plain function pointer, so they can share the
        // table with selnext and selprev.
        void (*move)(te_s *);
        int want;
    } cases[] = {
        {"out_of_range_does_nothing", 2, [](te_s *t) { selpage(t, 7, 1); }, 2},
        {"negative_does_nothing", 2, [](te_s *t) { selpage(t, -1, 1); }, 2},
        {"next_after_last_is_first", 5, selnext, 0},
        {"next", 1, selnext, 2},
        {"previous_before_first_is_last", 0, selprev, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        selpage(te, c.from, 0);
        ASSERT_EQ(te->curpage, c.from);
        c.move(te);
        EXPECT_EQ(te->curpage, c.want);
    }
}

TEST_F(EmSupportTest, PagesKeepTheirOwnCellsAndCursor)
{
    // "live" covers columns 3 to 6 and leaves the cursor at column 7. Page 1 must start without
    // that text, and coming back must restore both the cells and this cursor position.
    cpos(te, 2, 3);
    put("live");
    selpage(te, 1, 0);
    EXPECT_EQ(row(2), "");
    cpos(te, 7, 0);
    put("second");
    selpage(te, 0, 0);
    EXPECT_EQ(row(2), "   live");
    EXPECT_EQ(te->crow, 2);
    EXPECT_EQ(te->ccol, 7);
    selpage(te, 1, 0);
    EXPECT_EQ(row(7), "second");
    EXPECT_EQ(te->crow, 7);
}

TEST_F(EmSupportTest, DestroyWhileAnotherPageIsShown)
{
    selpage(te, 4, 0);
    ASSERT_EQ(te->curpage, 4);
    // Closing while page 4 is shown frees every page's block once (a block
    // freed twice or never is the sanitizers' to see) and leaves the record
    // pointing at none of them.
    EmClose(te);
    EXPECT_EQ(te->cellbuf, nullptr);
    EXPECT_EQ(te->rowp[0], nullptr);
    for (int i = 0; i < TE_NPAGES; ++i)
        EXPECT_EQ(te->pages[i], nullptr) << i;
}

TEST_F(EmSupportTest, CellsDrawnThroughTheInputCodePage)
{
    // The TTY emulation has no character-set lookup of its own, so plain
    // bytes go through the input code page.
    useEmulation(EM_TTY);
    ASSERT_EQ(te->gettcschar, nullptr);
    const struct {
        const char *name;
        chattr cell;
        uint16_t drawn;
    } cases[] = {
        {"blank_attribute", CA_BLANK | 'x', TCS_BLANK},
        {"internal_code", CA_TCS | 600, 600},
        {"plain_byte", 'A', 0},  // looked up in incp below
        {"set_with_bit_9_unchanged", 0x200 | 'A', 0x200 | 'A'},
        {"set_with_bit_10_unchanged", 0x400 | 'A', 0x400 | 'A'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The queue is emptied first, so a count of 1 afterwards means that just this cell was
        // queued.
        ttflush(te);
        EmOutChar(te, c.cell);
        ASSERT_EQ(te->outp, 1);
        uint16_t want = c.drawn ? c.drawn : te->incp['A'];
        // The queue holds the glyph the video layer chose for that code.
        EXPECT_EQ(te->outq[0], vidSetInuseFont(te, want));
    }
}

TEST_F(EmSupportTest, FallbackKeyStrings)
{
    // A null text means that the key has no fallback string. That covers gaps inside the range,
    // such as 268 and 275, and numbers well outside it, such as -1 and 65535.
    const struct {
        int key;
        const char *text;
    } cases[] = {
        {256, "\x1b]M"}, {267, "\x1b]X"}, {276, "\x1b]A"}, {279, "\x1b]D"}, {280, "\x1b]H"},  {281, "0"},
        {290, "9"},      {291, "-"},      {292, ","},      {293, "."},      {294, "\r"},      {301, "\x7f"},
        {308, "\x7f"},   {314, "*"},      {315, "+"},      {316, "/"},      {319, "\b"},      {268, nullptr},
        {275, nullptr},  {300, nullptr},  {0, nullptr},    {-1, nullptr},   {65535, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const char *text = defkey(te, c.key);
        if (!c.text)
            EXPECT_EQ(text, nullptr);
        else
            EXPECT_STREQ(text, c.text);
    }
}

TEST_F(EmSupportTest, KeyStringsEchoLocallyOnlyWhenAsked)
{
    // With local echo not asked for, the string goes to the host and nothing is queued for
    // drawing.
    skey(te, "ab");
    EXPECT_EQ(hostBytes(), "ab");
    EXPECT_EQ(te->outp, 0);
}

TEST_F(EmSupportTest, PrintingTheScreenReportsAChannelThatCannotOpen)
{
    te->prcur = 0;
    te->prch[0].type = 1;
    // The folder doesn't exist, so opening the file fails. prscreen must report this with 1 and
    // leave the channel's state at 0.
    lsetstr(&te->prch[0].name, "/nonexistent-folder/print.txt");
    EXPECT_EQ(prscreen(te), 1);
    EXPECT_EQ(te->prch[0].state, 0);
}

TEST_F(EmSupportTest, ResizedLargerScreenGetsABlockOfItsSize)
{
    // 250 x 132 cells do not fit in the first block of 6,600 cells.
    vsetsize(te, 250, 132, 1);
    ASSERT_EQ(te->rows, 250);
    ASSERT_EQ(te->cols, 132);
    // Writing the first and last column of each row touches both ends of every row, so a row
    // pointer beyond the block can be caught by a memory checker. The block must hold 33,000 cells
    // of 8 bytes, or 264,000 bytes.
    for (int r = 0; r < 250; ++r) {
        te->rowp[r][0] = 'a';
        te->rowp[r][131] = 'z';
    }
    EXPECT_GE(te->bufbytes, 250 * 132 * 8);
}

TEST_F(EmSupportTest, ExtendedBufferKeepsItsSizeOverAReset)
{
    vsetsize(te, 30, 100, 1);
    // With both flags set the reset keeps 30 x 100, although capability bit 0x1 alone would ask
    // for 25 rows. resizeok is used up by the reset, while the margins must follow the size that
    // was kept.
    te->vextend = 1;
    te->resizeok = 1;
    te->capab = 0x1;
    EmReset(te, te->emulation);
    EXPECT_EQ(te->rows, 30);
    EXPECT_EQ(te->cols, 100);
    EXPECT_EQ(te->resizeok, 0);
    EXPECT_EQ(te->right, 99);
    EXPECT_EQ(te->bottom, 29);
}

TEST(EmSupportColourSettings, SettingsMapTheirCombinations)
{
    te_s *te = TEInit(nullptr, "", nullptr);
    ASSERT_NE(te, nullptr);
    VidInit(te, nullptr);
    // Settings hold the colour number plus one, with 0 for not set, and backgrounds follow the
    // foregrounds by TE_COLORSETTINGS. Thus 3 and 5 give foreground 2 on background 4, packed as
    // 0x42 with the background in the high half. BOLD has a foreground but no background, so its
    // map entry stays at CA_DEFCOLOR.
    te->colorset[1] = 3;                     // REVERSE: foreground 2
    te->colorset[TE_COLORSETTINGS + 1] = 5;  // on background 4
    te->colorset[4] = 7;                     // BOLD without a background: start-up colour
    te->wantemul = EM_ANSI;
    // TeNew applies the settings, so they have to be stored before this call.
    ASSERT_EQ(TeNew(te), 1);
    EXPECT_EQ(te->camap[8].color, 0x42000000ull);
    EXPECT_EQ(te->usermap[8].color, 0x42000000ull);
    EXPECT_EQ(te->camap[1].color, CA_DEFCOLOR);
    EXPECT_EQ(te->camap[0].color, 0x1e000000ull);
    // Every page must start with the same attribute as the terminal itself, otherwise text would
    // change colour on switching pages.
    for (int i = 0; i < TE_NPAGES; ++i) {
        ASSERT_NE(te->pages[i], nullptr);
        EXPECT_EQ(te->pages[i]->attr, te->attr) << i;
    }
    TEDestroy(te);
}

TEST_F(EmSupportTest, CursorStaysOnTheScreenWhateverTheNumbers)
{
    // Host-chosen rows and columns, and margins left in any state by a host,
    // never put the cursor outside the screen.
    make24x80();
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> any(-300, 300);
    const int extremes[] = {0x7fffffff, -0x7fffffff - 1, 249, 250, 131, 132};
    for (int i = 0; i < 4000; ++i) {
        te->originmode = random() & 1;
        te->regionon = random() & 1;
        // The margins may be negative, off the screen or in reverse order, as no relation between
        // them is enforced here.
        te->top = any(random);
        te->bottom = any(random);
        te->left = any(random);
        te->right = any(random);
        // In about three rounds of four the origin matches the margin, as in normal use; in the
        // others it is unrelated.
        te->orgrow = (random() & 3) ? te->top : any(random);
        te->orgcol = (random() & 3) ? te->left : any(random);
        // The mask keeps only the double-width bit 0x01 and the continued bit 0x40, so the column
        // limit differs from row to row.
        te->lattr[EmClamp(any(random), 0, 23)] = static_cast<uint8_t>(random() & 0x41);
        // Every seventh round takes an extreme row and every fifth an extreme column. The list has
        // the largest and smallest int, where careless arithmetic would overflow, and values
        // around 250 and 132.
        int row = (i % 7 == 0) ? extremes[i % 6] : any(random);
        int col = (i % 5 == 0) ? extremes[(i / 5) % 6] : any(random);
        cpos(te, row, col);
        ASSERT_GE(te->crow, 0);
        ASSERT_LT(te->crow, 24);
        ASSERT_GE(te->ccol, 0);
        ASSERT_LT(te->ccol, 80);
        te->crow = EmClamp(te->crow, 0, 23);
        // A line feed starts from wherever cpos left the cursor, and with these margins it must
        // still end on rows 0 to 23.
        if (random() & 1)
            newline(te);
        ASSERT_GE(te->crow, 0);
        ASSERT_LT(te->crow, 24);
    }
}

}  // namespace

namespace {

using ProgramKeysTest = TerminalFixture;

TEST_F(ProgramKeysTest, DefineUndefineAndClear)
{
    setprgkey(te, 5, "abc");
    ASSERT_NE(te->prgkeys[5], nullptr);
    EXPECT_STREQ(te->prgkeys[5], "abc");
    setprgkey(te, 5, "xy");  // replaces the old string
    EXPECT_STREQ(te->prgkeys[5], "xy");
    setprgkey(te, 5, "");  // an empty string undefines the key
    EXPECT_EQ(te->prgkeys[5], nullptr);
    // Indexes outside the table come from host text and are ignored.
    for (int index : {-1, int(TE_PRGKEYS), 1 << 30})
        setprgkey(te, index, "zz");
    // Both ends of the table are filled, so clearing has to reach the first and the last key.
    setprgkey(te, 0, "first");
    setprgkey(te, TE_PRGKEYS - 1, "last");
    clrprgkeys(te);
    for (int key = 0; key < TE_PRGKEYS; ++key)
        EXPECT_EQ(te->prgkeys[key], nullptr) << key;
}

}  // namespace
