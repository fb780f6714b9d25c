// The on-screen keyboard's layout: key units to pixel rectangles for a strip
// of a given size, and the sizes at which it must give up without looping.
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "src/exe/zel/tavkeyboard_model.h"

namespace {

struct Rect {
    float x, y, w, h;
    bool operator==(const Rect &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

std::ostream &operator<<(std::ostream &out, const Rect &r)
{
    return out << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

class LayoutTest : public ::testing::Test {
protected:
    // The sizes these files try out are said in boxes that do not wait for
    // anyone: they go with the case, before another looks for its own.
    void TearDown() override
    {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox *>(window) && window->isVisible())
                window->close();
    }
    // The keyboard "K" of a file holding `text` after "+K".
    TavKeyboardModel *keyboard(const std::string &options, const std::string &lines)
    {
        std::string path = m_dir.path().toStdString() + "/k.qnkeyboard";
        std::ofstream(path, std::ios::binary) << options << "+K\n" << lines;
        m_file.reset(new TavKeyboardFile(path));
        TavKeyboardModel *found = m_file->getKeyboard("K");
        EXPECT_NE(found, nullptr);
        return found;
    }
    static std::vector<Rect> rects(const TavKeyboardModel *k)
    {
        std::vector<Rect> all;
        for (const TavKeyLine &line : k->keyboardLines())
            for (const auto &key : line)
                all.push_back({key->x(), key->y(), key->width(), key->height()});
        return all;
    }
    QTemporaryDir m_dir;
    std::unique_ptr<TavKeyboardFile> m_file;
};

const char kTenKeys[] = "[0][1][2][3][4][5][6][7][8][9]\n";

TEST_F(LayoutTest, KeySizeFromWidthThenHeight)
{
    struct Case {
        const char *name;
        std::string options, lines;
        int width, height;
        float keySize;
        Rect first;
    } cases[] = {
        // (390 - 18) / 10 = 37.2, less a half and cut: 36; 36 * 2 + 2 * 2 + 10 fits 100.
        {"width decides",
         "-margin 5\n-spacing 2\n-keyboardHeight 100\n",
         std::string(kTenKeys) + kTenKeys,
         400,
         100,
         36,
         {11, 13, 36, 36}},
        // The height allows (60 - 14) / 2 = 23 only.
        {"height decides",
         "-margin 5\n-spacing 2\n-keyboardHeight 60\n",
         std::string(kTenKeys) + kTenKeys,
         400,
         60,
         23,
         {5 + (390 - 248) / 2.0f, (60 - 48) / 2.0f, 23, 23}},
        // Without "keyboardHeight" the rows start at the top margin.
        {"top aligned", "-margin 5\n-spacing 2\n", kTenKeys, 400, 100, 36, {11, 5, 36, 36}},
        // A strip of height 0 (what such a keyboard asks for) has no room.
        {"no height", "-margin 5\n-spacing 2\n", kTenKeys, 400, 0, 0, {5 + (390 - 18) / 2.0f, 5, 0, 0}},
        // A line whose "[" is not closed holds no key and takes no room.
        {"unclosed line", "-keyboardHeight 100\n", "[A][B]\n[unclosed\n[C][D]\n", 100, 100, 49, {1, 1, 49, 49}},
        // Heights summing to 0 end at once, whatever the size.
        {"zero heights", "-keyHeight 0\n-keyboardHeight 10\n", "[A][B]\n", 60, 10, 0, {30, 5, 0, 0}},
        {"negative heights", "-keyHeight -1\n-keyboardHeight 10\n", "[A][B]\n", 60, 10, 0, {30, 5, 0, 0}},
        // Too small: keys below a pixel are none.
        {"too small", "-margin 5\n-keyboardHeight 10\n", "[A][B]\n", 8, 10, 0, {4, 5, 0, 0}},
        // A huge strip and tiny keys: computed, not counted down.
        {"huge width",
         "-keyboardHeight 3\n",
         "[A;;size=0.000001]\n",
         100000,
         3,
         3,
         {50000, 0, 3 * tavKeyboardFloat("0.000001"), 3}},
    };
    for (const Case &c : cases) {
        TavKeyboardModel *k = keyboard(c.options, c.lines);
        ASSERT_NE(k, nullptr) << c.name;
        EXPECT_TRUE(k->layout(c.width, c.height)) << c.name;
        EXPECT_EQ(k->keySize(), c.keySize) << c.name;
        ASSERT_FALSE(rects(k).empty()) << c.name;
        EXPECT_EQ(rects(k).front(), c.first) << c.name;
    }
}

TEST_F(LayoutTest, SameSizeTwiceKeepsTheRectangles)
{
    TavKeyboardModel *k = keyboard("-margin 5\n-spacing 2\n-keyboardHeight 100\n", std::string(kTenKeys) + kTenKeys);
    ASSERT_NE(k, nullptr);
    // Never laid out: empty rectangles.
    EXPECT_EQ(rects(k).back(), (Rect{0, 0, 0, 0}));
    ASSERT_TRUE(k->layout(400, 100));
    std::vector<Rect> first = rects(k);
    EXPECT_EQ(first.back(), (Rect{11 + 9 * 38, 13 + 38, 36, 36}));
    EXPECT_FALSE(k->layout(400, 100));
    EXPECT_EQ(rects(k), first);
    EXPECT_TRUE(k->layout(400, 101));
}

TEST_F(LayoutTest, LineJustification)
{
    // Lines of keys sized 1, 2, 1 under a line of 8 units that sets the key
    // size: (100 - 10 - 7 * 2) / 8 = 9.5, cut to 9.
    struct Case {
        int justification;
        float firstX, lastEnd;
    } cases[] = {
        {1, 5, 5 + 4 * 9 + 2 * 2},
        {2, 100 - 5 - (4 * 9 + 2 * 2), 100 - 5},
        {0, 5 + (90 - 40) / 2.0f, 5 + (90 - 40) / 2.0f + 40},
        {7, 5, 5 + 4 * 9 + 2 * 2},
    };
    for (const Case &c : cases) {
        std::string options =
            "-margin 5\n-spacing 2\n-keyboardHeight 40\n-lineJustification " + std::to_string(c.justification) + "\n";
        TavKeyboardModel *k = keyboard(options, "[1][2][3][4][5][6][7][8]\n[a][b;;size=2][c]\n");
        ASSERT_NE(k, nullptr);
        ASSERT_TRUE(k->layout(100, 40));
        EXPECT_EQ(k->keySize(), 9);
        const TavKeyLine &line = k->keyboardLines()[1];
        EXPECT_EQ(line.front()->x(), c.firstX) << c.justification;
        EXPECT_EQ(line.back()->x() + line.back()->width(), c.lastEnd) << c.justification;
        EXPECT_EQ(line[1]->width(), 18) << c.justification;
    }
}

TEST_F(LayoutTest, WidestLineIsTheFirstOfEquals)
{
    TavKeyboardModel *k = keyboard("", "[a][b;;size=2]\n[c;;size=2][d]\n[e]\n");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->maxLineSize(), &k->keyboardLines()[0]);
    EXPECT_EQ(k->lineSize(k->keyboardLines()[1]), 3);
    EXPECT_EQ(k->totalKeyHeight(), 3);

    TavKeyboardModel *none = keyboard("", "[a;;size=0][b;;size=-1]\n[unclosed\n");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->maxLineSize(), nullptr);
    EXPECT_FALSE(none->layout(400, 100));
    TavKeyboardModel *empty = keyboard("", "");
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->layout(400, 100));
}

}  // namespace
