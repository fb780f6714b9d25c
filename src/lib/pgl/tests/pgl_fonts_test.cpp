#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "src/lib/pgl/tests/pgl_calls_support.h"

namespace {

constexpr const char *kFace = "DroidSansMono";
// Unifont, which comes in one weight.
constexpr const char *kFaceWithoutBold = "Apl385";

ZQFONTREC *engineFont(const pgltagGDIOBJ *object)
{
    return static_cast<ZQFONTREC *>(object->payload);
}

TEST(PglFontsAttributes, WeightAndCharacterSet)
{
    struct Case {
        const char *name;
        int weight;
        int char_set;
        int32_t flags;
    };
    const Case cases[] = {
        {"bold ANSI", 700, 0, 0x0A},     {"heavier than bold", 900, 0, 0x0A}, {"just below bold", 699, 0, 0x02},
        {"normal symbol", 400, 2, 0xC2}, {"bold symbol", 700, 2, 0xCA},       {"OEM set", 400, 255, 0x22},
        {"default set", 400, 1, 0x22},
    };
    PglWindow w(64, 32);
    pgl_application.current_te = w.hwnd;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pgl_font_attributes(c.weight, static_cast<uint8_t>(c.char_set)), c.flags);
        // The flags reach the engine font the request makes, of a face that
        // has no bold face of its own.
        const LOGFONT request = fontRequest(kFaceWithoutBold, 16, 8, c.weight, c.char_set);
        pgltagGDIOBJ *font = PGL_CreateFontIndirect(&request);
        ASSERT_NE(font, nullptr);
        ASSERT_NE(engineFont(font), nullptr);
        EXPECT_EQ(engineFont(font)->attributes, c.flags);
        EXPECT_EQ(font->kind, PGL_OBJECT_FONT);
        EXPECT_EQ(font->refcount, 1);
        EXPECT_EQ(font->weight, c.weight);
        PGL_DeleteObject(font);
    }
}

// Bold is drawn from the face's own bold face where there is one, so that
// the one-pixel gaps of a small cell (the dots of Ä) stay open; only a face
// without one is emboldened by the engine.
TEST(PglFontsCreate, BoldTakesTheFacesOwnBoldFace)
{
    struct Case {
        const char *face;
        int weight;
        const char *file;  // the end of the engine font's file path
        bool emboldened;
    };
    const Case cases[] = {
        {"DroidSansMono", 700, "/DejaVuSansMono-Bold.ttf", false},
        {"lucon", 700, "/DejaVuSansMono-Bold.ttf", false},
        {"DroidSansMono", 900, "/DejaVuSansMono-Bold.ttf", false},
        {"DroidSansMono", 400, "/DejaVuSansMono.ttf", false},
        {kFaceWithoutBold, 700, "/unifont.otf", true},
    };
    PglWindow w(64, 32);
    pgl_application.current_te = w.hwnd;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.weight));
        const LOGFONT request = fontRequest(c.face, 16, 8, c.weight);
        pgltagGDIOBJ *font = PGL_CreateFontIndirect(&request);
        ASSERT_NE(font, nullptr);
        ASSERT_NE(engineFont(font), nullptr);
        const std::string path = engineFont(font)->name;
        EXPECT_GE(path.size(), std::strlen(c.file));
        EXPECT_EQ(path.substr(path.size() - std::min(path.size(), std::strlen(c.file))), c.file);
        EXPECT_EQ((engineFont(font)->attributes & ZQFONTATTR_BOLD) != 0, c.emboldened);
        // The request's weight is what the object reports, whichever face
        // draws it.
        EXPECT_EQ(font->weight, c.weight);
        PGL_DeleteObject(font);
    }
    EXPECT_EQ(pglBoldFace("DroidSansMono"), "DroidSansMono-Bold");
    EXPECT_EQ(pglBoldFace(kFaceWithoutBold), "");
    EXPECT_EQ(pglBoldFace("../DroidSansMono"), "");
    EXPECT_EQ(pglBoldFace(""), "");
    EXPECT_EQ(pglBoldFace(nullptr), "");
}

TEST(PglFontsCreate, CellKeptAsRequestedAndFittedToIt)
{
    struct Case {
        int height;
        int width;
    };
    const Case cases[] = {{18, 9}, {12, 7}, {24, 12}};
    PglWindow w(64, 32);
    pgl_application.current_te = w.hwnd;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height);
        const LOGFONT request = fontRequest(kFace, c.height, c.width);
        pgltagGDIOBJ *font = PGL_CreateFontIndirect(&request);
        EXPECT_EQ(font->cell_height, c.height);
        EXPECT_EQ(font->cell_width, c.width);
        // A positive height asks for the sample to fit that many pixels; the
        // baseline is measured in the fitted font and lies inside the cell.
        ZQFONTREC *previous = winsetfont(w.pgl, engineFont(font));
        int sw = 0, sh = 0, sb = 0;
        wingettextsize(w.pgl, w.pgl->sample_text, w.pgl->sample_length, w.pgl->sample_flags, &sw, &sh, &sb);
        winsetfont(w.pgl, previous);
        EXPECT_GT(sh, c.height / 2);
        EXPECT_EQ(font->baseline, sb);
        EXPECT_GT(font->baseline, 0);
        EXPECT_LE(font->baseline, sh);
        // Creating does not change the window's current font.
        EXPECT_EQ(w.pgl->font, previous);
        PGL_DeleteObject(font);
    }
}

TEST(PglFontsCreate, FittedForTheNamedWindowNotTheFocusWindow)
{
    // Two sessions whose samples differ (the second uses the sample with
    // accented capitals, which is taller): a font made for the second window
    // while the first has the focus must be the one the second would make
    // for itself.
    PglWindow focus(64, 32, 0);
    PglWindow other(64, 32, 1);
    const LOGFONT request = fontRequest(kFace, 18, 9);

    pgl_application.current_te = other.hwnd;
    pgltagGDIOBJ *own = PGL_CreateFontIndirect(&request);
    pgl_application.current_te = focus.hwnd;
    pgltagGDIOBJ *in_focus = PGL_CreateFontIndirect(&request);
    pgltagGDIOBJ *named = nullptr;
    {
        PglFontWindow target(other.hwnd);
        named = PGL_CreateFontIndirect(&request);
    }
    EXPECT_EQ(pgl_application.font_window, nullptr);
    ASSERT_NE(engineFont(own), nullptr);
    ASSERT_NE(engineFont(named), nullptr);
    EXPECT_NE(own->baseline, in_focus->baseline)
        << "the two samples no longer give different measures; pick requests where they do";
    EXPECT_EQ(engineFont(named)->height, engineFont(own)->height);
    EXPECT_EQ(named->baseline, own->baseline);
    for (pgltagGDIOBJ *f : {own, in_focus, named})
        PGL_DeleteObject(f);
}

TEST(PglFontsCreate, NoWindowGivesAnObjectWithoutEngineFont)
{
    pgl_application.current_te = nullptr;
    const LOGFONT request = fontRequest(kFace, 18, 9);
    pgltagGDIOBJ *font = PGL_CreateFontIndirect(&request);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->payload, nullptr);
    EXPECT_EQ(font->cell_height, 18);
    PGL_DeleteObject(font);  // must not reach the engine with a null font
    EXPECT_EQ(PGL_CreateFontIndirect(nullptr), nullptr);
}

// The face name is read only up to the end of its field, and a face with no
// file gives the engine's built-in font, also after TrueType fonts were made.
TEST(PglFontsCreate, UnterminatedFaceNameReadOnlyToItsEnd)
{
    // A real font first, as a running session has.
    PglWindow first(32, 32);
    pgl_application.current_te = first.hwnd;
    const LOGFONT found = fontRequest(kFace, 16, 8);
    PGL_DeleteObject(PGL_CreateFontIndirect(&found));

    PglWindow w(32, 32);
    pgl_application.current_te = w.hwnd;
    LOGFONT request = fontRequest("", 16, 8);
    std::memset(request.lfFaceName, 'A', sizeof request.lfFaceName);
    pgltagGDIOBJ *font = PGL_CreateFontIndirect(&request);
    ASSERT_NE(font, nullptr);  // no such face: the engine's built-in font
    PGL_DeleteObject(font);
}

TEST(PglFontsDelete, SelectedFontStaysUsableUntilReplaced)
{
    PglWindow w(96, 32);
    pgl_application.current_te = w.hwnd;
    const LOGFONT request = fontRequest(kFace, 18, 9);
    pgltagGDIOBJ *font = PGL_CreateFontIndirect(&request);
    PGL_SelectObject(w.hwnd, font);
    ZQFONTREC *engine = engineFont(font);
    EXPECT_EQ(w.pgl->font, engine);
    PGL_DeleteObject(font);
    EXPECT_EQ(font->refcount, 1);
    EXPECT_EQ(engineFont(font), engine);
    EXPECT_EQ(w.pgl->font, engine);

    // Text and measuring still work with it.
    PGL_SetTextColor(w.hwnd, 0xFFFFFF);
    PGL_SetBkColor(w.hwnd, 0x000000);
    EXPECT_EQ(PGL_ExtTextOutA(w.hwnd, 0, 0, 0, nullptr, "Hi", 2, nullptr), 1);
    pgltagSIZE size{};
    EXPECT_EQ(PGL_GetTextExtentPoint32(w.hwnd, "Hi", 2, &size), 1);
    EXPECT_GT(size.cx, 0);
    pgltagTEXTMETRIC metrics{};
    EXPECT_EQ(PGL_GetTextMetrics(w.hwnd, &metrics), 1);
    EXPECT_GT(metrics.tmHeight, 0);

    // Replaced: freed, and the window's current font is the new one.
    const LOGFONT other = fontRequest(kFace, 20, 10);
    pgltagGDIOBJ *next = PGL_CreateFontIndirect(&other);
    EXPECT_EQ(PGL_SelectObject(w.hwnd, next), nullptr);
    EXPECT_EQ(w.pgl->font, engineFont(next));
    EXPECT_EQ(PGL_GetTextMetrics(w.hwnd, &metrics), 1);
    PGL_DeleteObject(next);
}

TEST(PglFontsDelete, ReleasedFontIsNeverMeasured)
{
    // A window whose current font is a font object's engine font (a text call
    // drew with it, then the object was replaced and deleted) is left without
    // a current font, not with a freed one.
    PglWindow a(64, 32);
    pgl_application.current_te = a.hwnd;
    const LOGFONT request = fontRequest(kFace, 18, 9);
    pgltagGDIOBJ *font = PGL_CreateFontIndirect(&request);
    winsetfont(a.pgl, engineFont(font));
    PGL_DeleteObject(font);
    EXPECT_EQ(a.pgl->font, nullptr);
    // The measuring calls now find no font and say so.
    PGL_SelectObject(a.hwnd, PGL_CreateSolidBrush(0));
    pgltagTEXTMETRIC metrics{};
    EXPECT_EQ(PGL_GetTextMetrics(a.hwnd, &metrics), 0);
    pgltagABC abc[2]{};
    EXPECT_EQ(PGL_GetCharABCWidths(a.hwnd, 'A', 'B', abc), 0);
    PGL_DeleteObject(a.hwnd->brush);
}

}  // namespace
