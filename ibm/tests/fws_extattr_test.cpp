// The text-cell window's buffers and extended attributes: the cases a node
// list must get right, and a random walk against a plain model of fonts and
// colours per cell.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <vector>

#include "ibm/fws.h"
#include "ibm/tests/ibm_test_support.h"

namespace {

using ibmtest::HeadlessWindow;

// Six screen rows and two history rows make a buffer of rows 0 to 7. Row 0 is the bottom one, so
// "above" means a higher row index. The node strings read "column:colour length", with length 0
// for a node that only sets a font.
struct ExtAttr : testing::Test {
    HeadlessWindow w{6, 80, 2};
    te3270 *te = w.te;
    fontlist_node *fontA = ibmtest::heldFont(te, "FaceA", 10);
    fontlist_node *fontB = ibmtest::heldFont(te, "FaceB", 10);
    fontlist_node *def() const { return te->default_attr.font; }
    // Looks the node up in the row's list itself, without get_posattr, so it finds only a node
    // standing exactly at the column and never one in force from further left or above.
    const extattr_node *at(int row, int col) const
    {
        for (const extattr_node *n = te->extattr_rows[row].first; n; n = n->next)
            if (n->col == col)
                return n;
        return nullptr;
    }
};

TEST_F(ExtAttr, NewWindowHasOnlyTheTopRowsDefaultNode)
{
    ASSERT_NE(def(), nullptr);
    EXPECT_EQ(w.nodes(w.top()), "0:0");
    for (int row = 0; row < w.top(); ++row)
        EXPECT_EQ(w.nodes(row), "") << row;
    EXPECT_EQ(*fws_attr_cell(te, w.top(), 0), FWS_ATTR_NODE);
    EXPECT_TRUE(fws_extattr_consistent(te));
}

// A node landing on an occupied column is merged into the one there, so the row never holds two
// nodes for one column.
TEST_F(ExtAttr, ANodeAtAColumnThatHasOneReplacesItsFontAndRange)
{
    add_extattr(te, 3, w.fontNode(10, fontA));
    add_extattr(te, 3, w.fontNode(10, fontB));
    EXPECT_EQ(w.nodes(3), "10:0");
    EXPECT_EQ(get_posattr(te, 3, 10)->font, fontB);
    EXPECT_EQ(fontA->refs, 1);  // the replaced font lost the node's reference
    extattr_node *range = w.rangeNode(10, 5, 0xFF0000FF, 0xFF00FF00);
    range->font = fontA;
    range->flags |= EXTATTR_HAS_FONT;
    // Each node owns a reference to its font. The font is put into this node by hand, so its
    // reference must be taken by hand too, or the count would drop too low when the node is freed.
    fws_font_addref(fontA);
    add_extattr(te, 3, range);
    EXPECT_EQ(w.nodes(3), "10:5");
    EXPECT_EQ(at(3, 10)->font, fontA);
    EXPECT_EQ(at(3, 10)->fg, 0xFF0000FFu);
    // A range without a font keeps the font of the node it lands on.
    // A shorter range at the same column leaves the rest of the old one.
    add_extattr(te, 3, w.rangeNode(10, 3, 1, 2));
    // The old range covered columns 10 to 14. The new one takes 10 to 12, so a node at 13 carries
    // the remaining two columns in the old colours.
    EXPECT_EQ(w.nodes(3), "10:3 13:2");
    EXPECT_EQ(at(3, 10)->font, fontA);
    EXPECT_EQ(at(3, 13)->font, fontA);
    EXPECT_EQ(at(3, 13)->fg, 0xFF0000FFu);
}

// The outer range covers columns 5 to 29 and the inner one 10 to 19. The outer node is shortened
// to 5 columns, and a new node at 20 carries its last 10 with the outer colours.
TEST_F(ExtAttr, AnInnerColourRangeSplitsTheOuterOneInThree)
{
    add_extattr(te, 2, w.rangeNode(5, 25, 0x111111, 0x222222));
    add_extattr(te, 2, w.rangeNode(10, 10, 0x333333, 0x444444));
    EXPECT_EQ(w.nodes(2), "5:5 10:10 20:10");
    EXPECT_EQ(at(2, 5)->fg, 0x111111u);
    EXPECT_EQ(at(2, 10)->fg, 0x333333u);
    EXPECT_EQ(at(2, 20)->fg, 0x111111u);
    EXPECT_EQ(at(2, 20)->bg, 0x222222u);
    // A range over the end of another cuts it and keeps what lies beyond.
    add_extattr(te, 2, w.rangeNode(25, 10, 0x555555, 0x666666));
    EXPECT_EQ(w.nodes(2), "5:5 10:10 20:5 25:10");
    // A range past the row's end is clipped to it.
    add_extattr(te, 2, w.rangeNode(150, 40, 7, 8));
    // A row has 160 cells whatever the screen width, so 160 - 150 leaves 10 of the 40 columns
    // asked for.
    EXPECT_EQ(at(2, 150)->color_len, 10);
}

// A colour range set over others must leave every cell's font as it was.
TEST_F(ExtAttr, ANewColourRangeChangesNoCellsFont)
{
    fontlist_node *apl = ibmtest::heldFont(te, "Apl385", 10, 2);
    // One node to add: with a font, charset applies and len is ignored; without one, len applies
    // and charset is ignored.
    struct Step {
        int col;
        fontlist_node *font;  // null: a colour range node
        int charset, len;
    };
    struct Case {
        const char *name;
        std::vector<Step> before;
        Step added;
    } cases[] = {
        // The part of the outer range after the new one starts where a font
        // node inside the outer range is in force, not the new range's font.
        {"remainder after a font node", {{5, nullptr, 0, 25}, {15, fontA, 0, 0}}, {10, nullptr, 0, 10}},
        // A node whose range is cut keeps its font when that font differs
        // from what is in force before it, whatever its character set.
        {"cut node with another character set",
         {{5, fontA, 0, 0}, {12, apl, 2, 0}, {12, nullptr, 0, 14}},
         {8, nullptr, 0, 8}},
        // The attributes in force follow every font change on the way, also
        // between fonts of the same character set.
        {"font changes of one character set",
         {{5, fontA, 0, 0}, {10, fontB, 0, 0}, {14, fontA, 0, 0}, {14, nullptr, 0, 17}},
         {8, nullptr, 0, 13}},
    };
    // In the last case the range at 14 covers 14 to 30 and the new one 8 to 20. FontB is in force
    // from 10, so the node at 14 must stay to bring fontA back. Compared with fontA, in force at
    // column 8, it would look redundant, and dropping it would show fontB from 14 on.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Removes all nodes of the row, those with a character set too, so no case inherits nodes
        // from the one before.
        delete_extattr_line(te, 3, 1);
        for (const Step &step : k.before)
            add_extattr(te, 3,
                        step.font ? w.fontNode(step.col, step.font, step.charset)
                                  : w.rangeNode(step.col, step.len, 0x10, 0x20));
        // The fonts are recorded per cell, not per node, since adding a range may split or drop
        // nodes as long as no cell looks different.
        fontlist_node *fonts[kFwsRowCells];
        for (int col = 0; col < kFwsRowCells; ++col)
            fonts[col] = get_posattr(te, 3, col)->font;
        add_extattr(te, 3, w.rangeNode(k.added.col, k.added.len, 0x30, 0x40));
        for (int col = 0; col < kFwsRowCells; ++col)
            EXPECT_EQ(get_posattr(te, 3, col)->font, fonts[col]) << col;
        EXPECT_EQ(at(3, k.added.col)->fg, 0x30u);
        EXPECT_TRUE(fws_extattr_consistent(te));
    }
}

// A cell takes the last node at or before it in its row, and failing that the last node of the
// nearest row above that has one. Cell (4,29) passes the empty rows 5 and 6 and ends at the
// default node in row 7.
TEST_F(ExtAttr, TheNodeInForceComesFromTheNearestRowAbove)
{
    add_extattr(te, 4, w.fontNode(30, fontA));
    add_extattr(te, 4, w.fontNode(50, fontB));
    struct Case {
        int row, col;
        fontlist_node *font;
    } cases[] = {
        {4, 29, nullptr},  // before the row's first node: the row above
        {4, 30, nullptr}, {4, 49, nullptr}, {4, 50, nullptr}, {3, 0, nullptr}, {0, 159, nullptr},
    };
    cases[0].font = def();
    cases[1].font = fontA;
    cases[2].font = fontA;
    cases[3].font = fontB;
    cases[4].font = fontB;  // the last node of row 4
    cases[5].font = fontB;
    for (const Case &k : cases)
        EXPECT_EQ(get_posattr(te, k.row, k.col)->font, k.font) << k.row << "," << k.col;
    // The node itself is compared here, not just its font: the whole top row is served by its one
    // node at column 0.
    for (int col : {0, 79, 159})
        EXPECT_EQ(get_posattr(te, w.top(), col), at(w.top(), 0));
    // A stale node mark is cleared and the search goes on.
    *fws_attr_cell(te, 4, 40) |= FWS_ATTR_NODE;
    // Column 40 has the mark but no node, so the search falls back to the node at 30. The mark is
    // only a hint that a node stands there; the list decides.
    EXPECT_EQ(get_posattr(te, 4, 40)->font, fontA);
    EXPECT_EQ(*fws_attr_cell(te, 4, 40) & FWS_ATTR_NODE, 0);
}

// A node that remove_extattr returns belongs to the caller, who frees it with free_extattr_node.
// Null means there was nothing to take.
TEST_F(ExtAttr, RemovingNodes)
{
    // keep_default leaves a node that only sets the default font.
    add_extattr(te, 1, w.fontNode(10, def()));
    EXPECT_EQ(remove_extattr(te, 1, 10, 1), nullptr);
    EXPECT_EQ(w.nodes(1), "10:0");
    // Without keep_default the same node is unlinked, and the mark in its attribute cell goes with
    // it. A mark left behind would point at a node that is gone.
    extattr_node *taken = remove_extattr(te, 1, 10, 0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(w.nodes(1), "");
    EXPECT_EQ(*fws_attr_cell(te, 1, 10) & FWS_ATTR_NODE, 0);
    free_extattr_node(te, taken);
    EXPECT_EQ(remove_extattr(te, 1, 11, 0), nullptr);
    // A node with colours stays; the caller gets its font and the node falls
    // back to the default font.
    extattr_node *range = w.rangeNode(20, 5, 1, 2);
    add_extattr(te, 1, range);
    EXPECT_EQ(remove_extattr(te, 1, 20, 0), nullptr);  // default font: nothing to take
    // The font lands on the range node at 20 and leaves its colours alone, so there is now a font
    // to take from a node that must stay.
    add_extattr(te, 1, w.fontNode(20, fontA));
    // What comes back is a separate node with the font and without the colour range. The row's own
    // node keeps its five coloured columns, so freeing the copy does not touch the row.
    extattr_node *copy = remove_extattr(te, 1, 20, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->font, fontA);
    EXPECT_EQ(copy->flags & EXTATTR_COLOR_RANGE, 0u);
    EXPECT_EQ(w.nodes(1), "20:5");
    EXPECT_EQ(at(1, 20)->font, def());
    free_extattr_node(te, copy);
    EXPECT_TRUE(fws_extattr_consistent(te));
}

// With a last argument of 0, nodes of character set 0 go, whether they set a font or colours, and
// the one with set 2 stays. With 1 the row is emptied.
TEST_F(ExtAttr, ClearingALineKeepsNodesWithACharacterSet)
{
    fontlist_node *apl = ibmtest::heldFont(te, "Apl385", 10, 2);
    add_extattr(te, 2, w.fontNode(3, fontA));
    add_extattr(te, 2, w.rangeNode(5, 2, 1, 2));
    add_extattr(te, 2, w.fontNode(9, apl, 2));
    delete_extattr_line(te, 2, 0);
    EXPECT_EQ(w.nodes(2), "9:0");
    EXPECT_TRUE(fws_extattr_consistent(te));
    delete_extattr_line(te, 2, 1);
    EXPECT_EQ(w.nodes(2), "");
    // The row keeps a pointer to its last node as well as its first. Both must be cleared when the
    // list becomes empty, since a search from a lower row starts from the last node of a row
    // above.
    EXPECT_EQ(te->extattr_rows[2].last, nullptr);
    EXPECT_TRUE(fws_extattr_consistent(te));
}

TEST_F(ExtAttr, ReverseFollowsTheAttributeBeingSet)
{
    // The context colours start as the normal pair, text 1 on background 2, so reverse shows as
    // text 2 on background 1.
    te->fg_color = 0xFF000001;
    te->bg_color = 0xFF000002;
    te->dc_text_color = te->fg_color;
    te->dc_bk_color = te->bg_color;
    fws_setattr(te, FWS_ATTR_REVERSE | FWS_ATTR_BOLD);
    EXPECT_EQ(te->out_attr, FWS_ATTR_REVERSE | FWS_ATTR_BOLD);
    EXPECT_EQ(te->dc_text_color, 0xFF000002u);
    EXPECT_EQ(te->dc_bk_color, 0xFF000001u);
    // Taking reverse away restores the normal colours.
    fws_subattr(te, FWS_ATTR_REVERSE);
    EXPECT_EQ(te->out_attr, FWS_ATTR_BOLD);
    EXPECT_EQ(te->dc_text_color, 0xFF000001u);
    // Adding bits without reverse while reverse is on switches the context
    // back to normal colours; out_attr keeps reverse.
    fws_addattr(te, FWS_ATTR_REVERSE);
    EXPECT_EQ(te->dc_text_color, 0xFF000002u);
    fws_addattr(te, FWS_ATTR_UNDERLINE);
    EXPECT_EQ(te->out_attr, FWS_ATTR_REVERSE | FWS_ATTR_BOLD | FWS_ATTR_UNDERLINE);
    EXPECT_EQ(te->dc_text_color, 0xFF000001u);
    // Bit 7 never reaches out_attr.
    fws_setattr(te, 0xFF);
    EXPECT_EQ(te->out_attr, 0x7F);
}

// The variant index is a sum of bits: italic 1, underline 2 and bold 4, so all three give 7.
// Reverse and APL do not select a variant and leave the index at 0.
TEST(FwsBuffers, FontVariantIndex)
{
    struct Case {
        uint8_t attr;
        int variant;
    } cases[] = {{0, 0},
                 {FWS_ATTR_ITALIC, 1},
                 {FWS_ATTR_UNDERLINE, 2},
                 {FWS_ATTR_BOLD, 4},
                 {FWS_ATTR_BOLD | FWS_ATTR_UNDERLINE | FWS_ATTR_ITALIC, 7},
                 {FWS_ATTR_REVERSE | FWS_ATTR_APL, 0}};
    for (const Case &k : cases)
        EXPECT_EQ(fws_font_variant(k.attr), k.variant) << int(k.attr);
}

// With no history rows the valid cells are rows 0 to 23 and columns 0 to 159. The limit is the
// row's storage, not the 80 columns on the screen.
TEST(FwsBuffers, CellAccessStaysInsideTheBuffers)
{
    HeadlessWindow w(24, 80, 0);
    EXPECT_NE(fws_text_cell(w.te, 23, 159), nullptr);
    EXPECT_TRUE(fws_cell_valid(w.te, 0, 0));
    for (auto rc : {std::array<int, 2>{24, 0}, {0, 160}, {-1, 0}, {0, -1}}) {
        EXPECT_FALSE(fws_cell_valid(w.te, rc[0], rc[1]));
#ifdef NDEBUG
        EXPECT_EQ(fws_text_cell(w.te, rc[0], rc[1]), nullptr);
        EXPECT_EQ(fws_attr_cell(w.te, rc[0], rc[1]), nullptr);
#else
        // Builds with assertions stop on a cell outside the buffers; with NDEBUG the same call
        // returns null, so both behaviours are checked.
        EXPECT_DEATH(fws_text_cell(w.te, rc[0], rc[1]), "outside");
#endif
    }
}

// StdInit on a used window brings back 24 rows without history, blank text and the single default
// node in the new top row, 23. The node in row 3 goes, and so does the list entry for FaceA, which
// leaves one font.
TEST(FwsBuffers, MakingAWindowAgainStartsOver)
{
    HeadlessWindow w(5, 40, 2);
    add_extattr(w.te, 3, w.fontNode(7, ibmtest::heldFont(w.te, "FaceA", 10)));
    *fws_text_cell(w.te, 2, 2) = 'X';
    StdInit(w.te, nullptr);
    EXPECT_EQ(w.te->scr_rows, 24);
    EXPECT_EQ(w.te->buf_rows, 24);
    EXPECT_EQ(*fws_text_cell(w.te, 2, 2), ' ');
    EXPECT_EQ(w.nodes(23), "0:0");
    EXPECT_EQ(w.nodes(3), "");
    int entries = 0;
    for (fontlist_node *n = w.te->font_list; n; n = n->next)
        ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_TRUE(fws_extattr_consistent(w.te));
}

TEST(FwsBuffers, StorageBlocksAreZeroedAndFreedByTheirHandles)
{
    auto *local = static_cast<unsigned char *>(doalloc(100));
    auto *global = static_cast<unsigned char *>(dogalloc(100));
    ASSERT_NE(local, nullptr);
    ASSERT_NE(global, nullptr);
    // The OR of the two bytes is 0 only when both are 0, so one check covers both blocks.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(local[i] | global[i], 0);
    dofree(local);
    dogfree(global);
    dofree(nullptr);
    dogfree(nullptr);
}

// Five screen rows and three history rows: the clear must change rows 0 to 4 and leave 5 to 7
// alone.
TEST(FwsClear, ClearingLeavesBlankScreenRowsAndOneNode)
{
    HeadlessWindow w(5, 80, 3);
    te3270 *te = w.te;
    fontlist_node *font = ibmtest::heldFont(te, "FaceA", 10);
    for (int row = 0; row < te->buf_rows; ++row) {
        *fws_text_cell(te, row, 7) = 'X';
        *fws_attr_cell(te, row, 8) = FWS_ATTR_BOLD;
        add_extattr(te, row, w.fontNode(12, font));
    }
    te->caret_col = 9;
    te->caret_row = 0;
    fws_clearscreen(te);
    for (int row = 0; row < te->scr_rows; ++row) {
        for (int col = 0; col < kFwsRowCells; ++col) {
            ASSERT_EQ(*fws_text_cell(te, row, col), ' ');
            // The mask leaves out the node mark, which the first cell of the top screen row
            // carries after the clear.
            ASSERT_EQ(*fws_attr_cell(te, row, col) & 0x7F, 0);
        }
        // The top screen row gets a default node at column 0. Without it the search for the blank
        // cells' font would go on into history row 5 and find the font set there at column 12.
        EXPECT_EQ(w.nodes(row), row == te->scr_rows - 1 ? "0:0" : "") << row;
    }
    // History rows and the caret stay.
    EXPECT_EQ(*fws_text_cell(te, 6, 7), 'X');
    EXPECT_EQ(w.nodes(6), "12:0");
    EXPECT_EQ(fws_getx(te), 9);
    EXPECT_EQ(fws_gety(te), 0);
    EXPECT_TRUE(fws_extattr_consistent(te));
}

// The plain model: per row, the nodes by column with their font and colour
// range, changed the way the window's rules say; the font of a cell is that
// of the last node at or before it in reading order.
struct ModelNode {
    // Null only in a node handed to add, where it means "the font in force there". A node stored
    // in a row has its font filled in.
    fontlist_node *font;
    int charset;
    int len = -1;  // -1: no colour range
    uint32_t fg = 0, bg = 0;
};
using ModelRow = std::map<int, ModelNode>;

// Holds the same state as the window's node lists in a map per row, so lookups and changes need no
// links, marks or reference counts.
struct Model {
    std::vector<ModelRow> rows;
    explicit Model(int n) : rows(static_cast<size_t>(n)) {}

    // The entry before upper_bound is the last node at or before col. Without one, the last node
    // of the nearest non-empty row above counts. The node at column 0 of the top row keeps this
    // from returning null.
    const ModelNode *inForce(int row, int col) const
    {
        auto it = rows[row].upper_bound(col);
        if (it != rows[row].begin())
            return &std::prev(it)->second;
        for (int above = row + 1; above < static_cast<int>(rows.size()); ++above)
            if (!rows[above].empty())
                return &rows[above].rbegin()->second;
        return nullptr;
    }
    // Cuts the ranges that the new one overlaps, puts the node in place, then adds what was left
    // beyond the new range's end as nodes of their own.
    void add(int row, int col, ModelNode q)
    {
        // The font is settled before any node is cut or erased, so the new range carries the font
        // its first cell already had.
        if (!q.font) {
            const ModelNode *in = inForce(row, col);
            q.font = in->font;
            q.charset = in->charset;
        }
        ModelRow &r = rows[row];
        // Collected here and added last, because each remainder takes the font in force at its own
        // column once the row has been changed.
        std::vector<std::pair<int, ModelNode>> remainders;
        if (q.len >= 0) {
            // The length must be clipped before end is computed: column 150 with length 40 becomes
            // 10 and ends at 160.
            q.len = std::min(q.len, 160 - col);
            const int end = col + q.len;
            for (auto &[c, p] : r) {
                if (c >= col || p.len < 0 || c + p.len <= col)
                    continue;
                const int p_end = c + p.len;
                // A range that starts before the new one and reaches into it now stops at col.
                // With 5:25 and a new 10:10, the old one becomes 5:5 and a remainder of 30 - 20 =
                // 10 columns starts at 20.
                p.len = col - c;
                if (p_end > end)
                    remainders.push_back({end, {nullptr, 0, p_end - end, p.fg, p.bg}});
            }
            for (auto it = r.lower_bound(col); it != r.end();) {
                auto &[c, g] = *it;
                // The test for c == col matters when the new length is 0: end then equals col, and
                // c < end alone would miss a range at that very column.
                if (g.len >= 0 && (c < end || c == col)) {
                    const int g_end = c + g.len;
                    // Copied before the node is changed, since the result decides below whether
                    // the node still has a purpose.
                    const ModelNode before = c == col ? q : *inForceBefore(row, c, col, q);
                    // A range inside the new one loses its colours but stays as a font node: 12:3
                    // under a new 10:10 becomes 12:0.
                    g.len = -1;
                    if (g_end > end) {
                        remainders.push_back({end, {nullptr, 0, g_end - end, g.fg, g.bg}});
                        // Once its colours have moved to the remainder, a node that sets the same
                        // font and character set as the one before it changes nothing and is
                        // dropped. The node at col is exempt, as the new one is merged into it
                        // below.
                        if (c != col && g.font == before.font && g.charset == before.charset) {
                            it = r.erase(it);
                            break;
                        }
                        break;
                    }
                }
                ++it;
            }
        }
        auto existing = r.find(col);
        if (existing != r.end()) {
            existing->second.font = q.font;
            existing->second.charset = q.charset;
            // A node without a range changes only the font, so colours already at this column
            // survive.
            if (q.len >= 0) {
                existing->second.len = q.len;
                existing->second.fg = q.fg;
                existing->second.bg = q.bg;
            }
        } else {
            r[col] = q;
        }
        // With a new length of 0 inside an older range, the remainder starts at col itself and
        // gives the node just placed there the old colours back.
        for (auto &[c, node] : remainders)
            add(row, c, node);
    }
    // What is in force just before column c of the row once q stands at col.
    const ModelNode *inForceBefore(int row, int c, int col, const ModelNode &q) const
    {
        const ModelRow &r = rows[row];
        auto it = r.lower_bound(c);
        if (it != r.begin()) {
            auto prev = std::prev(it);
            // The new node is not in the map yet. An entry at col still has its old font and one
            // before col will be hidden by the new node, so for both the answer is q.
            if (prev->first > col)
                return &prev->second;
        }
        return &q;
    }
};

// Applies each random change to the window and to the model, then compares every cell. The seeds
// are fixed, so a failing seed and step can be run again.
TEST(FwsExtAttrProperty, RandomChangesAgreeWithThePlainModel)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        HeadlessWindow w(4, 80, 2);
        te3270 *te = w.te;
        std::mt19937 rng(seed);
        fontlist_node *fonts[] = {te->default_attr.font, ibmtest::heldFont(te, "FaceA", 10),
                                  ibmtest::heldFont(te, "FaceB", 12), ibmtest::heldFont(te, "Apl385", 10, 2)};
        const int charsets[] = {0, 0, 0, 2};
        Model model(te->buf_rows);
        // The model starts with the same single default node at the top row's first column as the
        // window.
        model.rows[w.top()][0] = {fonts[0], 0};
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        for (int step = 0; step < 300; ++step) {
            const int row = pick(te->buf_rows);
            // One pick in three falls in the first 8 columns, so that nodes often land on or next
            // to each other.
            const int col = pick(3) == 0 ? pick(8) : pick(kFwsRowCells);
            const int op = pick(5);
            switch (op) {
            case 0:
            case 1: {
                const int f = pick(4);
                add_extattr(te, row, w.fontNode(col, fonts[f], charsets[f]));
                model.add(row, col, {fonts[f], charsets[f]});
                break;
            }
            case 2: {
                // Lengths go up to 199, past the row's end, and down to 0, so clipping and empty
                // ranges both occur.
                const int len = pick(3) == 0 ? pick(200) : pick(20);
                const uint32_t fg = 0xFF000000u | static_cast<uint32_t>(pick(1000));
                // Flipping the low eight bits makes the background differ from the foreground, so
                // swapped colours would be noticed.
                const uint32_t bg = fg ^ 0xFFu;
                add_extattr(te, row, w.rangeNode(col, len, fg, bg));
                model.add(row, col, {nullptr, 0, len, fg, bg});
                break;
            }
            case 3: {
                if (row == w.top() && col == 0)
                    break;  // the row's anchor stays
                const int keep = pick(2);
                free_extattr_node(te, remove_extattr(te, row, col, keep));
                auto it = model.rows[row].find(col);
                if (it == model.rows[row].end())
                    break;
                ModelNode &n = it->second;
                // The removal rules in the model: a node with colours stays and falls back to the
                // default font, while a plain one goes unless keep is set and it already has the
                // default font.
                if (n.len >= 0) {
                    n.font = fonts[0];
                    n.charset = 0;
                } else if (!(keep && n.font == fonts[0])) {
                    model.rows[row].erase(it);
                }
                break;
            }
            default: {
                const int all = pick(2);
                delete_extattr_line(te, row, all);
                for (auto it = model.rows[row].begin(); it != model.rows[row].end();)
                    it = (all || it->second.charset == 0) ? model.rows[row].erase(it) : std::next(it);
                // A node with a character set can survive at, say, column 5. Columns 0 to 4 of the
                // top row would then have no node in force, as there is no row above to fall back
                // on.
                if (row == w.top() && (model.rows[row].empty() || model.rows[row].begin()->first != 0)) {
                    // As clearing does: the top row gets its anchor back.
                    add_extattr(te, row, dup_extattr(0, &te->default_attr));
                    model.add(row, 0, {fonts[0], 0});
                }
                break;
            }
            }
            // Checked before the cells are read, because get_posattr clears stale node marks and
            // would hide an inconsistency the change had left.
            ASSERT_TRUE(fws_extattr_consistent(te)) << "step " << step;

            for (int r = 0; r < te->buf_rows; ++r) {
                for (int c = 0; c < kFwsRowCells; ++c) {
                    const extattr_node *real = get_posattr(te, r, c);
                    const ModelNode *expected = model.inForce(r, c);
                    ASSERT_NE(expected, nullptr);
                    ASSERT_EQ(real->font, expected->font) << "step " << step << " cell " << r << "," << c;
                    const extattr_node *covering = nullptr;
                    // Counts the ranges over the cell instead of stopping at the first, so that
                    // two overlapping ranges fail even if their colours agree.
                    int coverings = 0;
                    for (const extattr_node *n = te->extattr_rows[r].first; n; n = n->next)
                        if ((n->flags & EXTATTR_COLOR_RANGE) && n->col <= c && c < n->col + n->color_len) {
                            covering = n;
                            ++coverings;
                        }
                    ASSERT_LE(coverings, 1) << "step " << step << " cell " << r << "," << c;
                    const ModelNode *range = nullptr;
                    for (const auto &[mc, mn] : model.rows[r])
                        if (mn.len >= 0 && mc <= c && c < mc + mn.len)
                            range = &mn;
                    // Both sides must agree on whether the cell is coloured at all before the
                    // colours are compared.
                    ASSERT_EQ(covering != nullptr, range != nullptr) << "step " << step << " cell " << r << "," << c;
                    if (range) {
                        ASSERT_EQ(covering->fg, range->fg);
                        ASSERT_EQ(covering->bg, range->bg);
                    }
                }
            }
        }
    }
}

}  // namespace
