// Text calls drawn from finished pictures of their characters' boxes must
// leave exactly the frame and the repaint area the plain fill and glyph
// drawing leaves. A screen of mixed fonts, colours, clips and edge positions
// is drawn with the pictures off and on (first filling them, then from them
// alone) and the frames are compared byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/text_pictures.h"

#include "src/lib/pgl/tests/pgl_calls_support.h"

namespace {

constexpr int kWidth = 400, kHeight = 260;

enum Call {
    Wide,      // PGL_ExtTextOutW
    Narrow,    // PGL_ExtTextOutA
    Baseline,  // PGL_TextOutA
};

// The fonts of the screen: the terminal's own, bold, twice the size (double
// width and height lines), a cell narrower than the glyphs, and the CJK face.
struct FontSpec {
    const char *face;
    int height, width, weight;
};
constexpr FontSpec kFonts[] = {
    {"DroidSansMono", 18, 9, 400}, {"DroidSansMono", 18, 9, 700},     {"DroidSansMono", 36, 18, 400},
    {"DroidSansMono", 18, 5, 400}, {"DroidSansFallback", 18, 9, 400},
};

struct Op {
    const char *name;
    Call call;
    int font;
    uint32_t fg, bg;  // 0x00BBGGRR
    int x, y;
    std::u16string text;
    bool advances;  // one cell width per unit (two for a double-width one)
    bool clip;
    pgltagRECT clip_rect;
};

// Rows as a terminal draws them, and the edges where the pictures cannot
// serve and the plain drawing has to.
std::vector<Op> screenOps()
{
    const uint32_t colours[][2] = {{0xFFFFFF, 0x000000}, {0x000000, 0xFFFFFF}, {0x00FFFF, 0x800000},
                                   {0x00FF00, 0x00FF00}, {0x0000FF, 0x00FF00}, {0xC0C0C0, 0x404040},
                                   {0xFF00FF, 0x202020}, {0x123456, 0x654321}};
    const std::u16string words[] = {u"ls -la /var/log",
                                    u"Total: $1,234.56",
                                    u"|_gjpqy() [{}]",
                                    u"\u00c4\u00d6\u00dc \u00e9t\u00e9 \u00df",
                                    u"\u250c\u2500\u2510\u2502\u2514\u2518",
                                    u"WWW MMM @@@"};
    std::vector<Op> ops;
    int y = 0;
    for (int row = 0; row < 12; ++row, y += 18) {
        int x = 0;
        for (int piece = 0; piece < 3; ++piece) {
            const auto &c = colours[(row * 3 + piece) % 8];
            const std::u16string &w = words[(row + piece * 2) % 6];
            const int font = (row + piece) % 2;
            // Terminals clip a run to its cells; the pictures take overflow
            // that the clip hides.
            const int width = 9 * static_cast<int>(w.size());
            ops.push_back({"row piece", Wide, font, c[0], c[1], x, y, w, (row + piece) % 3 != 0, (row + piece) % 4 != 0,
                           pgltagRECT{y, x, y + 18, x + width}});
            x += 9 * static_cast<int>(w.size());
        }
    }
    ops.push_back({"3270 cells clipped below the accent room", Wide, 0, 0xFFFFFF, 0x800000, 10, 220, u"DATA 0123", true,
                   true, pgltagRECT{217, 10, 236, 91}});
    ops.push_back({"clip cutting through glyphs", Wide, 0, 0x00FFFF, 0x000080, 100, 222, u"Hgjy", true, true,
                   pgltagRECT{226, 104, 233, 125}});
    ops.push_back({"clip outside the run", Wide, 0, 0xFFFFFF, 0, 150, 222, u"abc", true, true, pgltagRECT{0, 0, 5, 5}});
    ops.push_back({"8-bit call", Narrow, 0, 0x00FF00, 0x000000, 200, 222, u"Status: ok", false, false, {}});
    ops.push_back({"8-bit call with advances", Narrow, 1, 0xFFFF00, 0x000040, 300, 222, u"X_y", true, false, {}});
    ops.push_back(
        {"status line at the baseline", Baseline, 0, 0xFFFFFF, 0x404040, 0, 240, u"Ready  00/001", false, false, {}});
    ops.push_back({"double size", Wide, 2, 0xFFFFFF, 0x008000, 250, 0, u"Big", true, false, {}});
    ops.push_back({"double size, no advances", Wide, 2, 0x0000FF, 0xFFFFFF, 250, 36, u"Ag", false, false, {}});
    ops.push_back({"glyphs wider than their cell", Wide, 3, 0xFFFFFF, 0x000000, 250, 80, u"WMW", true, false, {}});
    ops.push_back(
        {"double-width characters", Wide, 4, 0xFFFFFF, 0x400000, 250, 100, u"\u4e2d\u6587ab", true, false, {}});
    ops.push_back(
        {"combining accent over its cell", Wide, 0, 0xFFFFFF, 0x000000, 250, 120, u"e\u0301x", true, false, {}});
    ops.push_back({"starting left of the window", Wide, 0, 0xFFFFFF, 0x000080, -13, 200, u"cutoff", true, false, {}});
    ops.push_back(
        {"reaching past the right edge", Wide, 1, 0x00FFFF, 0x000000, kWidth - 20, 200, u"edge", true, false, {}});
    ops.push_back({"reaching past the bottom", Wide, 0, 0xFFFFFF, 0x800080, 300, kHeight - 7, u"low", true, false, {}});
    ops.push_back(
        {"reverse of an earlier row", Wide, 0, 0x000000, 0xFFFFFF, 0, 18, u"ls -la /var/log", true, false, {}});
    return ops;
}

struct Frame {
    std::vector<uint32_t> pixels;
    std::vector<ZQRECT> region;
};

// Draws the screen `passes` times into a fresh window over a pattern, the
// screen's background mode `use_background`, and keeps the frame and the
// repaint area after each pass.
std::vector<Frame> drawScreen(bool pictures, int use_background, int passes)
{
    GdUseTextPictures(pictures);
    GdClearTextPictures();
    PglWindow w(kWidth, kHeight);
    pgl_application.current_te = w.hwnd;
    std::vector<pgltagGDIOBJ *> fonts;
    for (const FontSpec &spec : kFonts) {
        const LOGFONT request = fontRequest(spec.face, spec.height, spec.width, spec.weight);
        fonts.push_back(PGL_CreateFontIndirect(&request));
    }
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = 0xFF000000u | static_cast<uint32_t>(x * 2654435761u ^ y * 40503u);
            std::memcpy(w.pgl->screen->addr + y * w.pgl->screen->pitch + 4 * x, &p, 4);
        }
    GdSetScreenUseBackground(w.pgl->screen, use_background);
    std::vector<Frame> frames;
    const std::vector<Op> ops = screenOps();
    for (int pass = 0; pass < passes; ++pass) {
        w.clearRegion();
        for (const Op &op : ops) {
            PGL_SelectObject(w.hwnd, fonts[static_cast<size_t>(op.font)]);
            PGL_SetTextColor(w.hwnd, op.fg);
            PGL_SetBkColor(w.hwnd, op.bg);
            const int cell = w.hwnd->font->cell_width;
            std::vector<uint16_t> units(op.text.begin(), op.text.end());
            std::vector<char> bytes(op.text.begin(), op.text.end());
            std::vector<int> advances;
            for (uint16_t unit : units)
                advances.push_back(unit >= 0x4E00 && unit < 0xA000 ? 2 * cell : cell);
            const int *given = op.advances ? advances.data() : nullptr;
            const pgltagRECT *clip = op.clip ? &op.clip_rect : nullptr;
            const int count = static_cast<int>(units.size());
            switch (op.call) {
            case Wide: PGL_ExtTextOutW(w.hwnd, op.x, op.y, 4, clip, units.data(), count, given); break;
            case Narrow: PGL_ExtTextOutA(w.hwnd, op.x, op.y, 4, clip, bytes.data(), count, given); break;
            case Baseline: PGL_TextOutA(w.hwnd, op.x, op.y, bytes.data(), count); break;
            }
        }
        Frame frame;
        for (int y = 0; y < kHeight; ++y) {
            const auto *row = reinterpret_cast<const uint32_t *>(w.pgl->screen->addr + y * w.pgl->screen->pitch);
            frame.pixels.insert(frame.pixels.end(), row, row + kWidth);
        }
        const ZQREGION *region = w.region();
        frame.region.assign(region->rects, region->rects + region->count);
        frames.push_back(frame);
    }
    PGL_SelectObject(w.hwnd, nullptr);
    for (pgltagGDIOBJ *font : fonts)
        PGL_DeleteObject(font);
    GdUseTextPictures(true);
    return frames;
}

// The first differing pixel, for a readable failure.
std::string firstDifference(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return "x " + std::to_string(i % kWidth) + " y " + std::to_string(i / kWidth) + ": " +
                std::to_string(a[i]) + " / " + std::to_string(b[i]);
    return a.size() == b.size() ? "none" : "sizes differ";
}

TEST(PglTextPictures, ScreenIsByteForByteThePlainDrawing)
{
    for (int use_background : {0, 1}) {
        SCOPED_TRACE("background mode " + std::to_string(use_background));
        const std::vector<Frame> plain = drawScreen(false, use_background, 2);
        const std::vector<Frame> cached = drawScreen(true, use_background, 2);
        // Runs whose glyphs reach into a neighbour's box that is shown are
        // drawn plainly; the others come from pictures from the first pass on.
        const ZQTEXTPICTURES usage = GdTextPictureUsage();
        EXPECT_GE(usage.runs, screenOps().size() / 2);
        EXPECT_GT(usage.pictures, 50u);
        for (size_t pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE("pass " + std::to_string(pass));
            EXPECT_TRUE(plain[pass].pixels == cached[pass].pixels)
                << firstDifference(plain[pass].pixels, cached[pass].pixels);
            ASSERT_EQ(plain[pass].region.size(), cached[pass].region.size());
            for (size_t i = 0; i < plain[pass].region.size(); ++i)
                EXPECT_EQ(text(plain[pass].region[i]), text(cached[pass].region[i])) << i;
        }
    }
}

}  // namespace
