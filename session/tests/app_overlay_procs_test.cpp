// The overlay procedures on a real session's character terminal, presses
// reaching the engine's overlay windows and hotspots, and scans reaching its
// barcode matches.
#include <gtest/gtest.h>

#include <string>

#include "rewrite/tav_proc.h"
#include "rewrite/tav_screens.h"
#include "rewrite/tav_vo_window.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_view_calls.h"
#include "session/app_neutral_calls.h"
#include "session/app_overlay_procs.h"
#include "session/tests/session_test_support.h"
#include "terminal/cell_text.h"
#include "terminal/overlay.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"

namespace {

using sessiontest::SessionTest;

// Log of the values handed to spy, one JSON text per line. It is a global because spy is
// registered as a plain function and has no fixture to write to.
std::string g_calls;

int spy(app_s *, void *, const TavJSValue &value)
{
    // The JSON form keeps the quotes of a string, so the value hot is logged as "hot" in quotes
    // plus a line break.
    g_calls += value.jsonString() + "\n";
    return 0;
}

class AppOverlayProcsTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        app_fill_rewrite_calls();
        // Hooks in the tests' JSON give this name as their "proc", which is how a press or scan
        // ends up in g_calls.
        TavProc::registerProc("SessionSpy", spy);
        g_calls.clear();
    }
    TavJSValue json(const char *text)
    {
        TavJSValue value;
        // EXPECT rather than ASSERT, since ASSERT needs a function returning void; text that does
        // not parse fails the test, yet a value is still returned.
        EXPECT_TRUE(value.loadString(text)) << text;
        return value;
    }
};

TEST_F(AppOverlayProcsTest, ShowHideAndSetAnswerAsTheProceduresDo)
{
    app_s *app = session();
    ASSERT_NE(app_te(app), nullptr);
    // The cases share one session and depend on their order: "w" is unknown (-3) until the fourth
    // case shows it, and the last two succeed only because it then exists.
    struct Case {
        const char *name;
        int (*procedure)(app_s *, void *, const TavJSValue &);
        const char *call;
        int result;
    } cases[] = {
        {"show without an id", app_proc_show_overlay, R"({"args": {"rect": {"x": 1, "y": 1, "w": 5, "h": 1}}})", -2},
        {"hide of an unknown id", app_proc_hide_overlay, R"({"args": {"id": "w"}})", -3},
        {"set of an unknown id", app_proc_set_overlay, R"({"id": "w"})", -3},
        {"show from args", app_proc_show_overlay,
         R"({"args": {"id": "w", "rect": {"x": 1, "y": 1, "w": 4, "h": 1}, "text": "ovl"}})", 0},
        {"set from the call value itself", app_proc_set_overlay, R"({"id": "w", "text": "new"})", 0},
        {"hide", app_proc_hide_overlay, R"({"id": "w"})", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.procedure(app, nullptr, json(c.call)), c.result) << c.name;
    // Hiding keeps the window: it is still found by its id and is merely not visible.
    voWindow *window = _app_overlay_by_id(app, "w");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->visible());
    EXPECT_EQ(_app_overlay_by_id(app, ""), nullptr);
    EXPECT_EQ(app_proc_show_overlay(nullptr, nullptr, json(R"({"id": "w"})")), -1);
}

TEST_F(AppOverlayProcsTest, OverlaysChangeWhatTheScreenShowsNotItsCells)
{
    app_s *app = session();
    ASSERT_EQ(app_proc_show_overlay(app, nullptr,
                                    json(R"({"id": "w", "rect": {"x": 1, "y": 1, "w": 3, "h": 1}, "text": "ovl"})")),
              0);
    // The rect counts from 1, so x 1, y 1 is row 0, column 0 here. rowText gives the row with the
    // overlay on it, while get_vscreen below reads the cell underneath.
    EXPECT_EQ(rowText(app_te(app), 0), "ovl");
    EXPECT_EQ(chattr_unicode(get_vscreen(app_te(app), 0, 0)) == 'o', false);
    ASSERT_EQ(app_proc_hide_overlay(app, nullptr, json(R"({"id": "w"})")), 0);
    EXPECT_EQ(rowText(app_te(app), 0), "");
    // Shown again by id: the same window, not a second one.
    ASSERT_EQ(app_proc_show_overlay(app, nullptr, json(R"({"id": "w"})")), 0);
    EXPECT_EQ(rowText(app_te(app), 0), "ovl");
    EXPECT_EQ(app_te(app)->overlay->findByID("w"), _app_overlay_by_id(app, "w"));
}

TEST_F(AppOverlayProcsTest, PressesReachOverlayWindowsAndHotspotsOfTheEngine)
{
    app_s *app = session();
    app->screens = new TavScreens(json(R"({"screens": []})"), app_screen_host(app));
    app->screens->runMatches(app);
    // Locations count from 1 and presses from 0: column 10, row 5, width 6 covers columns 9 to 14
    // of row 4. The cases press both edges and column 15 just past them; the overlay's x of 20 is
    // column 19.
    app->screens->addHotspot(
        TavHotspot(TavHook(json(R"({"proc": "SessionSpy", "args": "hot"})")), TavLocation(10, 5, 6, 1, false)));
    ASSERT_EQ(
        app_proc_show_overlay(
            app, nullptr,
            json(
                R"({"id": "o", "rect": {"x": 20, "y": 5, "w": 3, "h": 1}, "onTouch": {"proc": "SessionSpy", "args": "touched"}})")),
        0);
    struct Case {
        int column, row;  // 0-based, as macro playback gives cells
        const char *calls;
    } cases[] = {{9, 4, "\"hot\"\n"}, {15, 4, ""}, {19, 4, "\"touched\"\n"}, {14, 4, "\"hot\"\n"}};
    for (const Case &c : cases) {
        g_calls.clear();
        // Press and release together must log exactly one call.
        app_mouse_press(app, -1, c.column, c.row);
        app_mouse_release(app, -1, c.column, c.row);
        EXPECT_EQ(g_calls, c.calls) << c.column << "," << c.row;
    }
}

TEST_F(AppOverlayProcsTest, ScansReachTheArmedBarcodeMatches)
{
    app_s *app = session();
    EXPECT_FALSE(app_process_barcode(app, "EAN13", "1"));
    app->screens = new TavScreens(json(R"({"screens": [{"matchCondition": "none",
        "barcodeMatches": [{"regex": "^\\d+$", "type": "EAN13", "destinations": [{"proc": "SessionSpy", "args": "SCAN $&"}]}]}]})"),
                                  app_screen_host(app));
    // Having screens is not enough: the barcode matches take scans only after runMatches.
    EXPECT_FALSE(app_process_barcode(app, "EAN13", "1"));
    app->screens->runMatches(app);
    EXPECT_TRUE(app_process_barcode(app, "EAN13", "12345"));
    // $& stands for the whole matched text, here 12345. The logged value is an object holding
    // "args", hence the search for a part of it.
    EXPECT_NE(g_calls.find("\"args\":\"SCAN 12345\""), std::string::npos) << g_calls;
    g_calls.clear();
    // The digits would satisfy the regex, so it is the type alone that turns this scan down.
    EXPECT_FALSE(app_process_barcode(app, "QR", "999"));
    EXPECT_EQ(g_calls, "");
}

}  // namespace
