#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/lib/pgl/tests/pgl_calls_support.h"

namespace {

// The face the terminal engines ask for; the window layer finds it among the
// installed fonts.
constexpr const char *kFace = "DroidSansMono";

TEST(PglObjectsDeviceContext, WindowIsItsOwnContext)
{
    PglWindow w(64, 32);
    EXPECT_EQ(PGL_GetDC(w.hwnd), w.hwnd);
    EXPECT_EQ(PGL_ReleaseDC(w.hwnd, w.hwnd), 1);
    EXPECT_EQ(PGL_DeleteDC(w.hwnd), 1);
    EXPECT_EQ(PGL_DeleteDC(nullptr), 0);
    EXPECT_EQ(w.hwnd->dc_pgl, w.pgl);  // nothing freed
    pgl_application.current_te = w.hwnd;
    EXPECT_EQ(PGL_GetFocus(), w.hwnd);
    EXPECT_EQ(PGL_GetStockObject(7), nullptr);
    EXPECT_EQ(PGL_GetStockObject(13), nullptr);
}

TEST(PglObjectsColors, StoredOpaqueAndPreviousReturned)
{
    struct Case {
        const char *name;
        uint32_t given;
        uint32_t stored;
    };
    const Case cases[] = {
        {"red in the low byte", 0x0000FF, 0xFF0000FF},
        {"black", 0x000000, 0xFF000000},
        {"white", 0xFFFFFF, 0xFFFFFFFF},
        {"top byte already set", 0x12345678, 0xFF345678},
    };
    PglWindow w(8, 8);
    uint32_t previous_text = 0, previous_bk = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PGL_SetTextColor(w.hwnd, c.given), previous_text);
        EXPECT_EQ(PGL_SetBkColor(w.hwnd, c.given), previous_bk);
        EXPECT_EQ(w.hwnd->text_color, c.stored);
        EXPECT_EQ(w.hwnd->bk_color, c.stored);
        EXPECT_EQ(PGL_GetTextColor(w.hwnd), c.stored);
        previous_text = previous_bk = c.stored;

        pgltagGDIOBJ *brush = PGL_CreateSolidBrush(c.given);
        EXPECT_EQ(brush->kind, PGL_OBJECT_BRUSH);
        EXPECT_EQ(brush->brush_color, c.stored);
        EXPECT_EQ(brush->payload, nullptr);
        PGL_DeleteObject(brush);

        pgltagGDIOBJ *pen = PGL_CreatePen(0, 1, c.given);
        EXPECT_EQ(static_cast<pgltagPEN *>(pen->payload)->color, c.stored);
        PGL_DeleteObject(pen);
    }
    EXPECT_EQ(PGL_SetTextColor(nullptr, 5), 0u);
    EXPECT_EQ(PGL_SetBkColor(nullptr, 5), 0u);
    EXPECT_EQ(PGL_GetTextColor(nullptr), 0u);
}

TEST(PglObjectsPen, HalfWidthTruncatedStyleKept)
{
    struct Case {
        int width;
        int style;
        int half_width;
    };
    const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 1}, {3, 2, 1}, {8, 5, 4}, {-3, 0, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        pgltagGDIOBJ *pen = PGL_CreatePen(c.style, c.width, 0x123456);
        ASSERT_NE(pen, nullptr);
        EXPECT_EQ(pen->kind, PGL_OBJECT_PEN);
        EXPECT_EQ(pen->refcount, 1);
        auto *record = static_cast<pgltagPEN *>(pen->payload);
        EXPECT_EQ(record->half_width, c.half_width);
        EXPECT_EQ(record->style, c.style);
        PGL_DeleteObject(pen);
    }
}

// One step of a reference-count story and the state after it.
struct CountStep {
    const char *what;
    int expected_count;
};

TEST(PglObjectsReferenceCount, SelectReplaceDelete)
{
    PglWindow w(16, 16);
    pgltagGDIOBJ *a = PGL_CreateSolidBrush(0x0000FF);
    pgltagGDIOBJ *b = PGL_CreateSolidBrush(0x00FF00);
    EXPECT_EQ(a->refcount, 1);
    EXPECT_EQ(PGL_SelectObject(w.hwnd, a), nullptr);  // nothing selected before
    EXPECT_EQ(a->refcount, 2);
    EXPECT_EQ(PGL_SelectObject(w.hwnd, b), a);  // replaced: returned, back at 1
    EXPECT_EQ(a->refcount, 1);
    EXPECT_EQ(b->refcount, 2);
    EXPECT_EQ(w.hwnd->brush, b);
    EXPECT_EQ(PGL_DeleteObject(a), nullptr);  // freed (the sanitizer sees a leak otherwise)
    // Selecting what is already selected changes nothing.
    EXPECT_EQ(PGL_SelectObject(w.hwnd, b), b);
    EXPECT_EQ(b->refcount, 2);
    // Null arguments select nothing.
    EXPECT_EQ(PGL_SelectObject(nullptr, b), nullptr);
    EXPECT_EQ(PGL_SelectObject(w.hwnd, nullptr), nullptr);
    EXPECT_EQ(PGL_SelectObject(w.hwnd, PGL_GetStockObject(0)), nullptr);
    EXPECT_EQ(b->refcount, 2);
    EXPECT_EQ(w.hwnd->brush, b);
    PGL_DeleteObject(b);
    EXPECT_EQ(b->refcount, 1);  // the context still holds it
    EXPECT_EQ(w.hwnd->brush, b);
    // Replacing a deleted object frees it; the caller gets null, not a freed
    // pointer it might delete again.
    pgltagGDIOBJ *c = PGL_CreateSolidBrush(0);
    EXPECT_EQ(PGL_SelectObject(w.hwnd, c), nullptr);
    EXPECT_EQ(w.hwnd->brush, c);
    // Deleting twice takes only the creator's reference: the context keeps
    // its own.
    PGL_DeleteObject(c);
    PGL_DeleteObject(c);
    EXPECT_EQ(c->refcount, 1);
    EXPECT_EQ(w.hwnd->brush, c);
    // The usual idiom: select the new one and delete what comes back.
    PGL_DeleteObject(PGL_SelectObject(w.hwnd, PGL_CreateSolidBrush(1)));
    PGL_DeleteObject(w.hwnd->brush);
    PGL_DeleteObject(nullptr);  // ignored
}

TEST(PglObjectsReferenceCount, KindsHaveTheirOwnSlots)
{
    PglWindow w(16, 16);
    pgl_application.current_te = w.hwnd;
    LOGFONT request = fontRequest(kFace, 18, 9);
    pgltagGDIOBJ *font = PGL_CreateFontIndirect(&request);
    pgltagGDIOBJ *brush = PGL_CreateSolidBrush(0x00FF00);
    pgltagGDIOBJ *pen = PGL_CreatePen(0, 1, 0xFF0000);
    EXPECT_EQ(PGL_SelectObject(w.hwnd, font), nullptr);
    EXPECT_EQ(PGL_SelectObject(w.hwnd, brush), nullptr);
    EXPECT_EQ(PGL_SelectObject(w.hwnd, pen), nullptr);
    EXPECT_EQ(w.hwnd->font, font);  // a brush leaves the font in place
    EXPECT_EQ(w.hwnd->brush, brush);
    EXPECT_EQ(w.hwnd->pen, pen);
    for (pgltagGDIOBJ *o : {font, brush, pen}) {
        EXPECT_EQ(o->refcount, 2);
        PGL_DeleteObject(o);
        EXPECT_EQ(o->refcount, 1);
    }
    // A selected pen loses its record at once, and lines are then refused.
    EXPECT_EQ(pen->payload, nullptr);
    EXPECT_EQ(w.hwnd->pen, pen);
    PGL_MoveToEx(w.hwnd, 0, 0, nullptr);
    EXPECT_EQ(PGL_LineTo(w.hwnd, 5, 5), 0);
    EXPECT_EQ(text(w.changedBox(0)), text(ZQRECT{0, 0, 0, 0})) << "a line without a pen record drew";
    // A selected font keeps its engine font until it is let go.
    EXPECT_NE(font->payload, nullptr);
    EXPECT_EQ(w.pgl->font, font->payload);
    // Deleted but selected: each is freed by the next selection of its kind
    // (the sanitizer reports a leak or a use after free otherwise).
    const LOGFONT other = fontRequest(kFace, 20, 10);
    pgltagGDIOBJ *font2 = PGL_CreateFontIndirect(&other);
    EXPECT_EQ(PGL_SelectObject(w.hwnd, font2), nullptr);
    EXPECT_EQ(w.pgl->font, font2->payload);
    EXPECT_EQ(PGL_SelectObject(w.hwnd, PGL_CreateSolidBrush(0)), nullptr);
    EXPECT_EQ(PGL_SelectObject(w.hwnd, PGL_CreatePen(0, 1, 0)), nullptr);
    for (pgltagGDIOBJ *o : {w.hwnd->font, w.hwnd->brush, w.hwnd->pen})
        PGL_DeleteObject(o);
}

}  // namespace

namespace {

// Closing a window frees what is still selected into it (the sanitizer's leak
// check sees it otherwise) and forgets it as the window fonts are fitted for.
TEST(PglObjectsWindowClose, ReleasesSelectedObjectsAndTheFontWindow)
{
    auto *w = new PglWindow(16, 16);
    pgl_application.font_window = w->hwnd;
    pgltagGDIOBJ *brush = PGL_CreateSolidBrush(0x123456);
    pgltagGDIOBJ *pen = PGL_CreatePen(0, 1, 0x654321);
    PGL_SelectObject(w->hwnd, brush);
    PGL_SelectObject(w->hwnd, pen);
    PGL_DeleteObject(brush);  // held by the window alone from here on
    PGL_DeleteObject(pen);
    delete w;
    EXPECT_EQ(pgl_application.font_window, nullptr);
}

}  // namespace
