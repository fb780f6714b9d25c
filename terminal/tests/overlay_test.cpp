// Overlay windows: what the root holds after a redraw, hit tests, the tree's
// life, and that the terminal's own cells never change.
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/utf8.h"
#include "terminal/overlay.h"
#include "terminal/tests/video_window.h"
#include "terminal/te_screen.h"

namespace {

// A row of the root as text: code points of its cells, '.' where it has none.
std::string rootRow(voWindow *root, int row, int from, int count)
{
    std::string text;
    // Row and column stay in the root's own coordinates. The value 0 marks a cell that no window
    // drew, while a blank inside a window has a code point and comes out as a space, so "." and "
    // " tell uncovered cells from empty ones.
    for (int c = from; c < from + count; ++c) {
        chattr cell = root->getVscreen(c, row);
        text += cell ? tavUnicodeToUTF8String(static_cast<int32_t>(chattr_unicode(cell))) : ".";
    }
    return text;
}

struct OverlayTest : ::testing::Test {
    voWindow root;

    // The caller gets a bare pointer and need not delete it: a window belongs to its parent and
    // goes with it, so the tree ends with the root.
    voWindow *window(voWindow *parent, int x, int y, int w, int h, const char *text = "")
    {
        auto *win = new voWindow(parent, x, y, w, h);
        win->setText(text);
        return win;
    }
};

TEST_F(OverlayTest, BorderedWindowShowsItsTitleCentredOverTheBorder)
{
    // The window covers columns 2 to 11 and rows 1 to 3. Between the corners lie 8 columns, and
    // the two letters of the title leave 6, hence three border cells on each side.
    voWindow *box = window(&root, 2, 1, 10, 3);
    box->setBordered(true);
    box->setTitle("Hi");
    root.redraw();
    EXPECT_EQ(rootRow(&root, 1, 2, 10), "┌───Hi───┐");
    EXPECT_EQ(rootRow(&root, 2, 2, 10), "│        │");
    EXPECT_EQ(rootRow(&root, 3, 2, 10), "└────────┘");
    EXPECT_EQ(rootRow(&root, 0, 0, 4), "....");
    // Column 3, row 2 is inside the border and has no text. It must still carry the overlay flag
    // and the window's colours, because a cell of 0 would let the terminal show through.
    chattr cell = root.getVscreen(3, 2);
    EXPECT_EQ(cell & CA_OVERLAY, CA_OVERLAY);
    EXPECT_EQ((cell >> 24) & 0xf, 7u);
    EXPECT_EQ((cell >> 28) & 0xf, 1u);
}

TEST_F(OverlayTest, TextIsWrappedCutOrBrokenAtLineFeeds)
{
    // Expected rows are padded to the window's width, since cells without text hold blanks. For
    // "ab cd" in 4 columns, wrapping breaks at the space and gives "ab" and "cd"; without it the
    // first 4 characters fill row 0 and the "d" runs on into row 1.
    struct Case {
        const char *name;
        const char *text;
        bool wrapped;
        int w, h;
        std::vector<std::string> rows;
    } cases[] = {
        {"wrapped at the space", "ab cd", true, 4, 2, {"ab  ", "cd  "}},
        {"cut at the width", "ab cd", false, 4, 2, {"ab c", "d   "}},
        {"line feed starts a row", "ab\ncd", false, 6, 2, {"ab    ", "cd    "}},
        {"leading line feed leaves row 0 blank", "\nxy", false, 4, 2, {"    ", "xy  "}},
        {"text beyond the last row is dropped", "abcdefgh", false, 2, 2, {"ab", "cd"}},
        {"wide characters keep their code points", "é€😀", false, 3, 1, {"é€😀"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A root of its own for each case keeps the windows of earlier cases out of the rows read
        // here.
        voWindow local;
        voWindow *win = window(&local, 0, 0, c.w, c.h, c.text);
        // Wrapping is switched after the text was set and must still count, so the layout may not
        // be fixed before the redraw.
        win->setWrapped(c.wrapped);
        local.redraw();
        for (int r = 0; r < c.h; ++r)
            EXPECT_EQ(rootRow(&local, r, 0, c.w), c.rows[static_cast<size_t>(r)]) << r;
    }
}

TEST_F(OverlayTest, CodePointsAboveTheFirstPlaneKeepTheirValue)
{
    voWindow *win = window(&root, 0, 0, 2, 1, "😀");
    (void)win;
    root.redraw();
    chattr cell = root.getVscreen(0, 0);
    // U+1F600 needs 17 bits; cut to 16 it would read 0xF600.
    EXPECT_EQ(chattr_unicode(cell), 0x1f600u);
    EXPECT_EQ(cell & CA_TCS, 0u);  // never a character cut to 16 bits
}

TEST_F(OverlayTest, LaterChildrenCoverEarlierOnesAndAreHitFirst)
{
    // The lower window covers columns 0 to 3 of rows 0 and 1, the upper one columns 2 to 5 of rows
    // 1 and 2. They share columns 2 and 3 of row 1, where the later child must win both in drawing
    // and in hit tests.
    voWindow *under = window(&root, 0, 0, 4, 2, "aaaaaaaa");
    voWindow *over = window(&root, 2, 1, 4, 2, "bbbbbbbb");
    root.redraw();
    EXPECT_EQ(rootRow(&root, 0, 0, 6), "aaaa..");
    EXPECT_EQ(rootRow(&root, 1, 0, 6), "aabbbb");
    EXPECT_EQ(root.hitTest(3, 1), over);
    EXPECT_EQ(root.hitTest(1, 1), under);
    // A point outside the children gives null, not the root itself, so a caller can tell a miss
    // from a hit.
    EXPECT_EQ(root.hitTest(10, 10), nullptr);

    // A hidden window hides its whole subtree from hits and from the root.
    voWindow *inner = window(over, 0, 0, 1, 1, "c");
    // A child's position counts from its parent: (0, 0) inside the upper window is (2, 1) in the
    // root.
    EXPECT_EQ(root.hitTest(2, 1), inner);
    over->setVisible(false);
    root.redraw();
    // The same point now falls through to the lower window, while (5, 2) had been covered by the
    // hidden one alone and hits nothing.
    EXPECT_EQ(root.hitTest(2, 1), under);
    EXPECT_EQ(root.hitTest(5, 2), nullptr);
    // The redraw must rebuild the root's cells and not just paint over them: columns 2 and 3
    // return to the lower window's text, and columns 4 and 5 become empty again.
    EXPECT_EQ(rootRow(&root, 1, 0, 6), "aaaa..");
    EXPECT_EQ(rootRow(&root, 2, 0, 6), "......");
}

TEST_F(OverlayTest, FindByIdSearchesDepthFirst)
{
    // The second window is created before the first one's child. A search in order of creation, or
    // level by level, would therefore meet the second "twin" first; only going down into the first
    // subtree gives the child.
    voWindow *a = window(&root, 0, 0, 1, 1);
    voWindow *b = window(&root, 0, 0, 1, 1);
    voWindow *a1 = window(a, 0, 0, 1, 1);
    voWindow *b1 = window(b, 0, 0, 1, 1);
    a1->setID("twin");
    b->setID("twin");
    b1->setID("only");
    EXPECT_EQ(root.findByID("twin"), a1);  // met before b in depth-first order
    EXPECT_EQ(root.findByID("only"), b1);
    EXPECT_EQ(root.findByID("none"), nullptr);
    EXPECT_EQ(a1->parent(), a);
}

TEST_F(OverlayTest, ADeletedWindowLeavesItsParent)
{
    voWindow *a = window(&root, 0, 0, 3, 1, "xyz");
    voWindow *child = window(a, 0, 0, 1, 1, "c");
    // The windows get IDs so that they can be looked for by name later, when their pointers may no
    // longer be used.
    child->setID("child");
    a->setID("a");
    // The destructor has to take the window out of the root's list of children. Otherwise the
    // searches and the redraw below would walk into freed memory.
    delete a;  // takes its child along
    EXPECT_EQ(root.findByID("a"), nullptr);
    EXPECT_EQ(root.findByID("child"), nullptr);
    root.redraw();
    EXPECT_EQ(rootRow(&root, 0, 0, 3), "...");
}

TEST_F(OverlayTest, EmptyAndTinyWindowsEnd)
{
    // A border takes two columns and two rows, so the bordered 2x2 and 1x1 windows have no inner
    // cell at all. The inner width also decides what outputText hands back of "ab": 5 columns with
    // a border leave 3, which hold both characters, while 2 leave none, yet "a" is taken and "b"
    // returned.
    struct Case {
        int w, h;
        bool bordered;
    } cases[] = {{0, 5, false}, {5, 0, true}, {-3, -3, true}, {2, 2, true}, {1, 1, true}, {2, 5, true}};
    for (const Case &c : cases) {
        voWindow local;
        voWindow *win = window(&local, 1, 1, c.w, c.h, "some text that does not fit");
        win->setBordered(c.bordered);
        win->setTitle("title");
        local.redraw();
        if (c.w <= 0 || c.h <= 0)
            EXPECT_EQ(local.filledCells(), 0) << c.w << "x" << c.h;
        // Even without room a call takes one character, so loops over it end.
        EXPECT_EQ(win->outputText(1, 1, 0, "ab"), c.w - (c.bordered ? 2 : 0) <= 1 ? "b" : "");
    }
}

TEST_F(OverlayTest, RandomTreesRedrawInBoundedTime)
{
    // A fixed seed gives the same trees on each run, so a failure can be repeated.
    std::mt19937 random(128);
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 40; ++round) {
        voWindow local;
        std::vector<voWindow *> all{&local};
        for (int i = 0; i < 30; ++i) {
            // The parent is drawn from the root and the windows made so far, so both deep chains
            // and wide families arise.
            voWindow *parent = all[random() % all.size()];
            // Sizes run from -20 to 179 and places from -200 to 199. The cast to int comes before
            // the subtraction, because an unsigned result would wrap round instead of going below
            // zero.
            auto size = [&] { return static_cast<int>(random() % 200) - 20; };
            auto place = [&] { return static_cast<int>(random() % 400) - 200; };
            voWindow *win = new voWindow(parent, place(), place(), size(), size());
            std::string text;
            int length = static_cast<int>(random() % 3000);
            // The literal has 11 bytes, and they are picked singly, so the pieces of the two
            // multi-byte characters mostly end up out of order. Together with 0xff, which UTF-8
            // never uses, this feeds the decoder plenty of broken input.
            for (int k = 0; k < length; ++k)
                text += "ab \n\xc3\xa9\xf0\x9f\x98\x80\xff"[random() % 11];
            win->setText(text);
            win->setTitle(text.substr(0, random() % 20));
            win->setBordered(random() % 2);
            win->setCentered(random() % 2);
            win->setWrapped(random() % 2);
            win->setVisible(random() % 5 != 0);
            if (random() % 4 == 0)
                win->setRect(place(), place(), size(), size());
            all.push_back(win);
        }
        local.redraw();
        for (int k = 0; k < 50; ++k)
            local.hitTest(static_cast<int>(random() % 300) - 50, static_cast<int>(random() % 300) - 50);
        // Index 0 is the root on the stack and must not be deleted, so the pick runs from 1 to 30.
        // A deleted window takes its subtree along, which leaves stale pointers in the vector; it
        // is not read again in this round.
        if (random() % 2)
            delete all[1 + random() % (all.size() - 1)];
        local.redraw();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(OverlayOnScreen, OverlaysChangeOnlyWhatTheScreenShows)
{
    VideoTerminal t(6, 20, EM_ANSI);
    te_s *te = t.te;
    ASSERT_NE(te, nullptr);
    ASSERT_NE(te->overlay, nullptr);
    // The text goes to row 1, which the window will cross. The cursor is then parked on row 5,
    // below the window's rows 0 to 2.
    t.feed("\x1b[2;1Hhost text here\x1b[6;1H");
    vidsync(te);
    std::vector<uint32_t> plain = t.pixels();
    auto *box = new voWindow(te->overlay, 3, 0, 8, 3);
    box->setBordered(true);
    box->setText("hi");
    // The order matters: redraw fills the cells of the overlay's root, overlayRedraw takes them to
    // the terminal's display, and vidsync comes before the pixels are read.
    te->overlay->redraw();
    overlayRedraw(te);
    vidsync(te);
    EXPECT_NE(frameDifference(t.pixels(), plain, 20 * kCellW), "");
    // The window spans columns 3 to 10, so it hides part of the text. The terminal's own row must
    // still read whole, and column 5 must still hold the "t" that starts "text".
    EXPECT_EQ(t.row(1), "host text here");
    EXPECT_EQ(get_vscreen(te, 5, 1) & 0xff, static_cast<chattr>('t'));
    EXPECT_EQ(overlayGetVscreen(te, 5, 1) & CA_OVERLAY, CA_OVERLAY);

    box->setVisible(false);
    te->overlay->redraw();
    overlayRedraw(te);
    vidsync(te);
    // An overlay cell of 0 means that the terminal's cell shows, so the frame must match the one
    // taken before the window existed.
    EXPECT_EQ(overlayGetVscreen(te, 5, 1), 0u);
    EXPECT_EQ(frameDifference(t.pixels(), plain, 20 * kCellW), "");
}

// A window over the right half of a wide character shows its own cell
// there; once hidden, the redraw gives back the wide glyph whole, not a
// blank over its empty right half.
TEST(OverlayOnScreen, WideCharactersComeBackWholeAfterAWindow)
{
    VideoTerminal t(6, 20, EM_VT220);
    te_s *te = t.te;
    ASSERT_NE(te, nullptr);
    // Multi-byte mode has to be on before the feed, because each character below arrives as
    // several bytes.
    te->mbmode = 1;
    // The three wide characters take columns 0-1, 2-3 and 4-5 of row 1, so the one-cell window at
    // column 1 covers just the right half of the first.
    t.feed("\x1b[2;1H\u4e2d\u304b\u4e2d\x1b[6;1H");
    vidsync(te);
    std::vector<uint32_t> plain = t.pixels();
    auto *box = new voWindow(te->overlay, 1, 1, 1, 1);
    box->setText("x");
    te->overlay->redraw();
    overlayRedraw(te);
    vidsync(te);
    EXPECT_EQ(overlayGetVscreen(te, 1, 1) & CA_OVERLAY, CA_OVERLAY);
    EXPECT_NE(frameDifference(t.pixels(), plain, 20 * kCellW), "");

    box->setVisible(false);
    te->overlay->redraw();
    overlayRedraw(te);
    vidsync(te);
    // Comparing the frame also checks column 0, the left half of the glyph, which lies outside the
    // window that was hidden.
    EXPECT_EQ(frameDifference(t.pixels(), plain, 20 * kCellW), "");
}

}  // namespace
