// The 5250 control over a real window: size changes and the scroll bars,
// drawing held while minimised, and settings it refuses.
#include <gtest/gtest.h>

#include "ibm/te3270.h"
#include "ibm/tests/ibm_test_support.h"
#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"

namespace {

struct Control {
    ibmtest::FrameWindow frame{640, 520};
    CTe5250Ctrl *ctrl = static_cast<CTe5250Ctrl *>(TE5250Init(nullptr, frame.hwnd)->owner);
    ~Control() { delete static_cast<CIteControl *>(ctrl); }
    te3270 *te() { return ctrl->GetTE(); }
};

TEST(Tn5250Ctrl, SizeChangesAndScrollBars) {
    struct Case {
        const char *what;
        int type;
        int history;
        bool vertical_after, horizontal_after;
    } cases[] = {
        {"an ordinary size change keeps both bars", 0, 0, true, true},
        {"maximised with the text fitting hides both", 2, 0, false, false},
        {"the other maximise type too", -3, 0, false, false},
        {"history rows keep the vertical bar", 2, 50, true, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Control c;
        te3270 *te = c.te();
        te->vscroll_on = te->hscroll_on = 1;
        te->sb_lines = k.history;
        c.ctrl->OnSize(k.type, 4000, 3000);
        EXPECT_EQ(te->vscroll_on != 0, k.vertical_after);
        EXPECT_EQ(te->hscroll_on != 0, k.horizontal_after);
        EXPECT_EQ(te->suspended, 0);
    }
    Control c;
    c.te()->vscroll_on = 1;
    c.ctrl->OnSize(2, 10, 10);  // too small: the bar stays
    EXPECT_EQ(c.te()->vscroll_on, 1);
}

TEST(Tn5250Ctrl, MinimisedHoldsDrawingUntilAnotherSizeChange) {
    Control c;
    c.te()->suspend_when_iconic = 1;
    c.ctrl->OnSize(1, 0, 0);
    EXPECT_EQ(c.te()->suspended, 1);
    c.ctrl->OnSize(1, 0, 0);
    EXPECT_EQ(c.te()->suspended, 1);
    c.ctrl->OnSize(0, 640, 520);
    EXPECT_EQ(c.te()->suspended, 0);
    EXPECT_EQ(c.te()->size_events, 0);
}

TEST(Tn5250Ctrl, RefusedSettings) {
    Control c;
    c.ctrl->SetConnectionType(4);
    for (int bad : {1, 5, -1, 16}) c.ctrl->SetConnectionType(bad);
    EXPECT_EQ(c.ctrl->GetConnectionType(), 4);
    EXPECT_FALSE(c.ctrl->GetIsConnected());
    EXPECT_EQ(c.ctrl->Connect(), -1);
    EXPECT_EQ(c.ctrl->Disconnect(), -1);
    // Created for a window: 24x80, then the model's size in the session.
    EXPECT_EQ(c.te()->scr_rows, 24);
    EXPECT_EQ(c.te()->scr_cols, 80);
    EXPECT_EQ(c.ctrl->Session()->m_CurSize.rows, 24);
    EXPECT_EQ(c.ctrl->Session()->m_KeyboardState, 0);
}

}  // namespace
