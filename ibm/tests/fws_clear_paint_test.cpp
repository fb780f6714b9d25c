// Clearing a window asks its view for a repaint only while drawing is on and
// not suspended; the cells change either way.
#include <gtest/gtest.h>

#include <memory>

#include "graphics/regions.h"
#include "graphics/screen.h"
#include "ibm/fws.h"
#include "ibm/tests/ibm_test_support.h"
#include "src/lib/pgl/tavframe.h"

namespace {

// A frame window with a view linked to its context, so that a repaint request shows up in the
// update region of the context's screen, where repaintAsked can read it.
struct ViewedWindow : ibmtest::FrameWindow {
    std::unique_ptr<TavFrame> view = std::make_unique<TavFrame>();
    ViewedWindow() : FrameWindow(320, 260)
    {
        view->context = pgl;
        pgl->view = view.get();
    }
    // Members are destroyed before the base, so the view goes while FrameWindow still has its
    // context. Cutting both links first keeps either side from holding a dangling pointer.
    ~ViewedWindow()
    {
        pgl->view = nullptr;
        view->context = nullptr;
    }
    // Empties the update region so that only requests made after this call count. Making the
    // window and setting its state may have left some behind.
    void forgetRepaints()
    {
        pgl_contextswap(pgl);
        GdSetRectRegion(GdUpdateRegion(pgl->screen), 0, 0, 0, 0);
    }
    bool repaintAsked()
    {
        pgl_contextswap(pgl);
        return GdUpdateRegion(pgl->screen)->kind != ZQREGION_EMPTY;
    }
};

TEST(FwsClearPaint, ASuspendedWindowChangesItsCellsWithoutAskingForPaint)
{
    struct Case {
        const char *name;
        uint8_t suspended, state;
        bool repaint;
    } cases[] = {
        {"drawing on", 0, 3, true},
        {"suspended", 1, 3, false},
        {"drawing disabled", 0, 1, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ViewedWindow w;
        te3270 *te = w.te;
        *fws_text_cell(te, 5, 5) = 'X';
        te->suspended = k.suspended;
        te->state = k.state;
        // Comes after the state is set and directly before the clear, so the final check sees the
        // clear's own request.
        w.forgetRepaints();
        ASSERT_FALSE(w.repaintAsked());
        fws_clearscreen(te);
        EXPECT_EQ(*fws_text_cell(te, 5, 5), ' ');
        EXPECT_EQ(w.repaintAsked(), k.repaint);
    }
}

}  // namespace
