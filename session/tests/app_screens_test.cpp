// The session's side of the rewrite engine: when screen processing runs a
// matching pass (on a clock the test sets), documents from the macros folder
// and "MatchingFile", a broken document, the engine kept while it is in use,
// a 3270 screen and caret as the engine reads them, and device-information
// tags.
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

#include "ibm/te3270.h"
#include "rewrite/tav_proc.h"
#include "rewrite/tav_screen.h"
#include "rewrite/tav_screens.h"
#include "session/app_device_info.h"
#include "session/app_engine.h"
#include "session/app_keys.h"
#include "session/app_neutral_calls.h"
#include "session/app_screens.h"
#include "session/tests/host_end.h"
#include "session/tests/session_test_support.h"
#include "terminal/te.h"

namespace {

using sessiontest::SessionTest;
using sessiontest::TraceCapture;
using sessiontest::writeFile;

// Time in milliseconds that the engine sees once useFakeClock() has run. It stands at namespace
// scope because the callback that reads it captures nothing, and it keeps its value from one test
// to the next, so a test that depends on the time has to set it before the call.
int64_t g_now = 0;

// The engine's clock becomes the test's.
void useFakeClock(app_s *app)
{
    // The host table is copied, one entry is changed and the whole is put back, so the session's
    // other callbacks stay in place. Only the engine's clock is replaced; code outside the engine
    // goes on reading the real time.
    tav_screen_host host = app->screens->host();
    host.now_ms = [](void *) { return g_now; };
    app->screens->setHost(host);
}

// Fixture for sessions with an engine. The engine is built while session() creates the session,
// from what lies in the macros folder at that moment, so documents have to be written before
// session() is called.
class ScreensSessionTest : public SessionTest {
protected:
    std::string macros()
    {
        makeConfigDir();
        // mkpath() also succeeds when the folder is already there, so a test may call macros() as
        // often as it likes.
        QDir().mkpath(QString::fromStdString(configDir() + "/macros"));
        return configDir() + "/macros";
    }
    // A session whose engine comes from one document in the macros folder.
    app_s *sessionWith(const std::string &document, int emulate = 12)
    {
        // The name is the same on each call, so a test that loops over documents replaces the
        // previous one and a new session finds just the current one.
        writeFile(macros() + "/matching.json", document);
        app_s *app = session(emulate);
        // A session without an engine is handed back as it is, so that the caller's own assertion
        // reports it instead of a crash here.
        if (app && app->screens)
            useFakeClock(app);
        return app;
    }
};

// One call of app_screen_process() with what comes before it. Steps of a case run on the same
// session and build on each other, which is why "passes" is a running total and not the result of
// one step.
struct ProcessStep {
    const char *what;
    int64_t now;
    // Any value from 0 up is written to the session before the call. The time-out is measured from
    // it: with 1000 here and a time-out of 500, the first moment that runs a pass is 1500.
    int64_t lastData;  // -1: leave it as it is
    int bytes;
    bool force;
    bool keyFirst;  // a key goes to the host before the call
    int passes;     // passes run so far
};

struct ProcessCase {
    const char *what;
    const char *document;
    int emulate;
    std::vector<ProcessStep> steps;
};

TEST_F(ScreensSessionTest, WhenAPassRuns)
{
    // The threshold has to be exceeded: with 10, ten bytes run nothing and eleven do. At -1 even
    // 100000 bytes run nothing, but time-out and force still work. A 3270 session ignores a
    // threshold of 1000 and needs just one byte. For the time-out, 1499 - 1000 = 499 is too early
    // and 1500 - 1000 = 500 is enough; at 3000 nothing runs, since the pass at 1500 used up the
    // data.
    const ProcessCase cases[] = {
        {"threshold 10",
         R"({"screens": [], "screenOptions": {"dataThreshold": 10}})",
         12,
         {{"10 bytes", 1000, -1, 10, false, false, 0}, {"11 bytes", 1000, -1, 11, false, false, 1}}},
        {"threshold -1",
         R"({"screens": [], "screenOptions": {"dataThreshold": -1, "dataTimeout": 500}})",
         12,
         {{"a large burst", 1000, 1000, 100000, false, false, 0},
          {"the time-out still runs", 1500, -1, 0, false, false, 1},
          {"the force argument still runs", 1600, -1, 0, true, false, 2}}},
        {"a 3270 record with threshold 1000",
         R"({"screens": [], "screenOptions": {"dataThreshold": 1000}})",
         24,
         {{"no bytes", 1000, -1, 0, false, false, 0}, {"one byte", 1000, -1, 1, false, false, 1}}},
        {"time-out 500 after silence",
         R"({"screens": [], "screenOptions": {"dataThreshold": 10, "dataTimeout": 500}})",
         12,
         {{"3 bytes", 1000, 1000, 3, false, false, 0},
          {"499 ms later", 1499, -1, 0, false, false, 0},
          {"500 ms later", 1500, -1, 0, false, false, 1},
          {"no new data", 3000, -1, 0, false, false, 1}}},
        {"time-out 500 with a key sent in between",
         R"({"screens": [], "screenOptions": {"dataThreshold": 10, "dataTimeout": 500}})",
         12,
         {{"3 bytes", 1000, 1000, 3, false, false, 0}, {"a key, then silence", 2000, -1, 0, false, true, 0}}},
    };
    for (const ProcessCase &c : cases) {
        // A new session for each case starts the pass counter at zero, which the running totals in
        // the steps rely on.
        app_s *app = sessionWith(c.document, c.emulate);
        ASSERT_NE(app->screens, nullptr) << c.what;
        ASSERT_TRUE(app->screens->isValid()) << c.what;
        for (const ProcessStep &step : c.steps) {
            g_now = step.now;
            if (step.lastData >= 0)
                app->last_host_data = step.lastData;
            // Sending to the host calls off the waiting time-out: in the last case 2000 - 1000 is
            // twice the time-out, and still no pass is expected.
            if (step.keyFirst)
                app_comout(app, 'x');
            // The result is true even for steps that run no pass, so it tells only that there is
            // an engine to ask. Whether a pass ran shows in passCount().
            EXPECT_TRUE(app_screen_process(app, step.bytes, step.force)) << c.what << ": " << step.what;
            EXPECT_EQ(app->screens->passCount(), step.passes) << c.what << ": " << step.what;
        }
    }
}

TEST_F(ScreensSessionTest, ThePassIsTracedAndForgetsTheData)
{
    app_s *app = sessionWith(R"({"screens": [], "screenOptions": {"dataThreshold": 2}})");
    TraceCapture trace(TRACE_MACROS);
    g_now = 50;
    // Any value other than 0 would do; the pass has to set it back to 0, which stands for "no data
    // waiting" and keeps the time-out from matching the same data again.
    app->last_host_data = 40;
    app_screen_process(app, 3);
    EXPECT_EQ(app->last_host_data, 0);
    // The flag is the only reason left for the second pass: no bytes are given, the force argument
    // is not passed and last_host_data is already 0. It is used up by that pass, so one request
    // gives one pass.
    app->force_screen_processing = true;
    app_screen_process(app, 0);
    EXPECT_FALSE(app->force_screen_processing);
    const std::string text = trace.text();
    EXPECT_NE(text.find("app_screen_process: Running due to data threshold\n"), std::string::npos) << text;
    EXPECT_NE(text.find("app_screen_process: Running due to process force\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   Begin match run        \n"), std::string::npos) << text;
    EXPECT_NE(text.find("   End match run "), std::string::npos) << text;
    // One pass for each of the two reasons traced above.
    EXPECT_EQ(app->screens->passCount(), 2);
}

TEST_F(ScreensSessionTest, WithoutAnEngineNothingRunsAndTheForceFlagClears)
{
    // No document has been written to the macros folder, so the session comes up without an
    // engine.
    app_s *app = session();
    ASSERT_EQ(app->screens, nullptr);
    // The flag is cleared although no pass can run. Left standing, it would force a pass on an
    // engine loaded later, long after the request.
    app->force_screen_processing = true;
    EXPECT_FALSE(app_screen_process(app, 100));
    EXPECT_FALSE(app->force_screen_processing);
    EXPECT_FALSE(app_screen_process(nullptr, 1));
    // With no engine there is nothing to free, and the call says so by returning false.
    EXPECT_FALSE(app_screen_free(app));
}

TEST_F(ScreensSessionTest, DocumentsMergeInNameOrder)
{
    const std::string folder = macros();
    // Written in the reverse order of their names.
    writeFile(folder + "/matching-b.json",
              R"({"screens": [{"description": "B", "regex": "b"}], "events": {"sessionConnected": {"proc": "B"}},
                  "screenOptions": {"dataThreshold": 2}})");
    writeFile(folder + "/matching-a.json",
              R"({"screens": [{"description": "A", "regex": "a"}], "events": {"sessionConnected": {"proc": "A"}},
                  "screenOptions": {"dataThreshold": 1}})");
    // Neither this name nor "extra.json" begins with "matching", and the count of two screens
    // below shows that neither is picked up from the folder by itself.
    writeFile(folder + "/other.json", R"({"screens": [{"description": "C", "regex": "c"}]})");
    writeFile(folder + "/extra.json", R"({"screens": [{"description": "D", "regex": "d"}]})");
    app_s *app = session();
    ASSERT_NE(app->screens, nullptr);
    ASSERT_EQ(app->screens->screens().size(), 2u);
    EXPECT_EQ(app->screens->screens()[0]->description(), "A");
    EXPECT_EQ(app->screens->screens()[1]->description(), "B");
    // Lists grow in load order, so the hook of document A stands in front.
    EXPECT_EQ(app->screens->eventHooks("sessionConnected")->front().procedureName(), "A");
    // A single value is overwritten by the document loaded later: A sets 1, then B sets 2.
    EXPECT_EQ(app->screens->dataThreshold(), 2);

    // "MatchingFile" names its document relative to the macros folder.
    auto *dict = new TavDict(app->dict);
    // The dictionary is a copy of the session's own with one entry added, so applying it changes
    // nothing else.
    dict->setStringForKey("MatchingFile", "extra.json");
    app_set_te_using_dictionary(app, dict);
    // A and B are counted once each, with D behind them. Had the matching documents been added a
    // second time, there would be five screens.
    ASSERT_EQ(app->screens->screens().size(), 3u);
    EXPECT_EQ(app->screens->screens()[2]->description(), "D");
}

TEST_F(ScreensSessionTest, ADocumentWithoutScreensIsKeptAndTraced)
{
    writeFile(macros() + "/matching.json", R"({"screenOptions": {"dataThreshold": 4}})");
    // The capture has to stand before session(), because the document is loaded, and the message
    // written, while the session is being created.
    TraceCapture trace(TRACE_MACROS);
    app_s *app = session();
    ASSERT_NE(app->screens, nullptr);
    // The engine is invalid for want of screens, yet the options of the document have taken
    // effect, as the threshold of 4 shows.
    EXPECT_FALSE(app->screens->isValid());
    EXPECT_EQ(app->screens->dataThreshold(), 4);
    EXPECT_NE(trace.text().find("app_screen_load_config_file: screens structure is invalid\n"), std::string::npos);
}

TEST_F(ScreensSessionTest, ABrokenDocumentSaysWhereAndTheOthersLoad)
{
    // The application (and with it the watch for the box) stands first.
    session();
    const std::string folder = macros();
    // The stray second comma is on the second line of the file, which is the line the error has to
    // name. This document comes first in name order, so the good one can load only if the loader
    // goes on after a failure.
    writeFile(folder + "/matching-1.json", "{\"screens\": [\n  {\"description\": \"x\",, }\n]}\n");
    writeFile(folder + "/matching-2.json", R"({"screens": [{"description": "good", "regex": "g"}]})");
    std::string shown;
    // Set up before session(), since the box appears while the session is being created and has to
    // be closed for the test to go on.
    sessiontest::whenShown<QMessageBox>([&shown](QMessageBox *box) {
        shown = box->windowTitle().toStdString() + ": " + box->text().toStdString();
        box->accept();
    });
    TraceCapture trace(TRACE_MACROS);
    app_s *app = session();
    ASSERT_NE(app->screens, nullptr);
    ASSERT_EQ(app->screens->screens().size(), 1u);
    EXPECT_EQ(app->screens->screens()[0]->description(), "good");
    // rfind() with position 0 can match only at the start, so this asks whether the text begins
    // with the title, the file name and an empty line.
    EXPECT_EQ(shown.rfind("Fatal error: Error loading " + folder + "/matching-1.json\n\n", 0), 0u) << shown;
    EXPECT_NE(shown.find("Syntax error [2:"), std::string::npos) << shown;
    EXPECT_NE(trace.text().find("app_screen_load_config_file: error loading [" + folder + "/matching-1.json]\n"),
              std::string::npos);

    // Loaded later, a broken document leaves the engine as it was.
    sessiontest::whenShown<QMessageBox>([](QMessageBox *box) { box->accept(); });
    // Loading by hand reports the failure in its result, and the one good screen from before is
    // still there.
    EXPECT_FALSE(app_screen_load_config_file(app, folder + "/matching-1.json"));
    EXPECT_EQ(app->screens->screens().size(), 1u);
}

// Every message box shown while it lives: "TITLE: TEXT" each, closed at once.
class BoxWatch : public QObject {
public:
    // A filter on the application object sees the events of every object in its thread, so boxes
    // are caught without knowing who opens them. The application has to exist by then.
    BoxWatch() { qApp->installEventFilter(this); }
    ~BoxWatch() override { qApp->removeEventFilter(this); }
    std::vector<std::string> shown;

protected:
    // Only watches: returning false lets the Show event go on to the box as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && event->type() == QEvent::Show) {
            shown.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
            // Closing waits for the event loop, because accepting inside the Show event would
            // close the box while it is still being shown. The guarded pointer turns null if the
            // box is deleted before the timer fires.
            QPointer<QMessageBox> guard = box;
            QTimer::singleShot(0, box, [guard] {
                if (guard)
                    guard->accept();
            });
        }
        return false;
    }
};

// Documents that parse but give the engine no screens, and files the parser
// used to misread, say so in the same box as a document that does not parse;
// the others load.
TEST_F(ScreensSessionTest, ADocumentThatGivesNoScreensOrCannotBeReadSaysWhy)
{
    // This session is made only so that the application exists before BoxWatch installs its filter
    // on it.
    session();
    const std::string folder = macros();
    const std::string good = R"({"screens": [{"description": "good", "regex": "g"}]})";
    const struct {
        const char *name;
        // A std::string, because one document holds a NUL byte. Its length of 39 is given
        // outright, as a plain literal would end at the NUL. That byte is at offset 34; the second
        // line starts at offset 14, so its column is 34 - 14 + 1 = 21. The oversized document is
        // two bytes past the bound, for its brackets.
        std::string bytes;
        const char *box;  // what the box says after the file's name, or null for none
        size_t screens;   // the engine's screens afterwards
    } cases[] = {
        {"a number", "12345", "The document is neither an object nor an array of screens", 0},
        {"screens not an array", R"({"screens": "x"})", "Its \"screens\" member is not an array", 0},
        {"nothing the engine reads", R"({"description": "only a name"})", "The document holds no \"screens\" array", 0},
        {"options alone", R"({"screenOptions": {"dataThreshold": 4}})", nullptr, 0},
        {"a byte-order mark", "\xEF\xBB\xBF" + good, nullptr, 1},
        {"a NUL byte", std::string("{\"screens\": [\n  {\"description\": \"n\0\"}]}", 39),
         "Syntax error [2:21]: Illegal byte 0x00 (NUL) at byte offset 34 of the file.", 0},
        {"past the bound", "[" + std::string(kAppUserDocumentMaxBytes, ' ') + "]",
         "Error: The file is larger than 4194304 bytes (4096 KiB), the most that is read.", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder + "/matching.json", c.bytes);
        // Stands before session() to see the boxes raised during loading, and goes at the end of
        // each round so that the next case starts with an empty list.
        BoxWatch boxes;
        app_s *app = session();
        const std::string expected = c.box ? "Fatal error: Error loading " + folder + "/matching.json\n\n" + c.box : "";
        if (c.box) {
            // Exactly one box for a failed document; the check also guards the index in the next
            // line.
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].rfind(expected, 0), 0u) << boxes.shown[0];
        } else {
            // The message after << is evaluated only when the expectation fails, and then the list
            // has a first entry.
            EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0];
        }
        // A session without an engine and one whose engine holds no screens both count as 0 here.
        EXPECT_EQ(app->screens ? app->screens->screens().size() : 0u, c.screens);
    }
}

// An expression that does not compile is traced with its document and screen.
TEST_F(ScreensSessionTest, ABrokenExpressionNamesItsDocumentAndScreen)
{
    writeFile(macros() + "/matching.json", R"({"screens": [{"description": "fine", "regex": "ok"},
        {"description": "Sign-on", "matches": [{"regex": "ok"}, {"regex": "(unclosed", "location": "all"}]},
        {"description": "groups", "itemGroups": {"acct": {"regex": "[z-a]"}}}]})");
    // In place before the session is created, as the expressions are compiled and traced during
    // loading.
    TraceCapture trace(TRACE_ERRORS);
    app_s *app = session();
    ASSERT_NE(app->screens, nullptr);
    // A screen is kept even when one of its expressions does not compile.
    EXPECT_EQ(app->screens->screens().size(), 3u);
    const std::string text = trace.text();
    const std::string prefix = "app_screen_load_config_file: [" + macros() + "/matching.json] screen ";
    // The check stops at the opening bracket; what follows is the reason, whose wording is not
    // fixed here. The screen's other expression, "ok", does not hide the broken one.
    EXPECT_NE(text.find(prefix + "[Sign-on]: the regular expression [(unclosed] does not compile ("), std::string::npos)
        << text;
    EXPECT_NE(text.find(prefix + "[groups]: the regular expression [[z-a]] does not compile ("), std::string::npos)
        << text;
    EXPECT_EQ(text.find("[fine]"), std::string::npos) << text;
}

// A destination that loads a document and frees the engine while the pass
// that called it is running.
app_s *g_changing = nullptr;
// Path of the document that changeEngine() loads. It is set before the pass, as the destination
// reads it from inside the pass.
std::string g_laterDocument;
// Runs as a destination, so the loader is called while the engine is still walking through its
// list of screens.
int changeEngine(app_s *, void *, const TavJSValue &)
{
    app_screen_load_config_file(g_changing, g_laterDocument);
    return 0;
}
int freeEngine(app_s *, void *, const TavJSValue &)
{
    app_screen_free(g_changing);
    return 0;
}

TEST_F(ScreensSessionTest, TheEngineStaysAsItIsUnderARunningPass)
{
    // The names have to be registered before the passes run, and they are the ones the documents
    // give under "proc".
    TavProc::registerProc("SCREENS_TEST_CHANGE", changeEngine);
    TavProc::registerProc("SCREENS_TEST_FREE", freeEngine);
    // The name does not begin with "matching", so the session leaves the file alone until the
    // destination loads it.
    g_laterDocument = macros() + "/later.json";
    writeFile(g_laterDocument, R"({"screens": [{"description": "later", "matchCondition": "none",
        "matches": [{"regex": "QQQZZZ", "location": "all"}]}]})");
    // The text QQQZZZ is not on the screen, so "none" makes the screen match at once.
    // "matchedContinue" sends the pass on to the following screens. The later document would match
    // in the same way, so if it were merged too early, this very pass would reach it and mark it
    // as matched.
    g_changing = sessionWith(
        R"({"screens": [{"description": "first", "matches": [{"regex": "QQQZZZ", "location": "all"}],
            "matchCondition": "none", "matchedContinue": true,
            "destinations": [{"proc": "SCREENS_TEST_CHANGE"}]}]})");
    ASSERT_NE(g_changing->screens, nullptr);
    app_screen_process(g_changing, 0, true);
    // Merged once the pass had ended, not matched by it.
    ASSERT_EQ(g_changing->screens->screens().size(), 2u);
    EXPECT_EQ(g_changing->screens->screens()[1]->isMatched(), false);

    // Outside a pass the engine goes at once. The next load therefore starts a new one that holds
    // only the screen "going".
    app_screen_free(g_changing);
    writeFile(macros() + "/matching.json",
              R"({"screens": [{"description": "going", "matchCondition": "none",
                  "matches": [{"regex": "QQQZZZ", "location": "all"}],
                  "destinations": [{"proc": "SCREENS_TEST_FREE"}]}]})");
    ASSERT_TRUE(app_screen_load_config_file(g_changing, macros() + "/matching.json"));
    // The destination asks for the engine to be freed in the middle of this call; by the time the
    // call returns, it has to be gone.
    app_screen_process(g_changing, 0, true);
    EXPECT_EQ(g_changing->screens, nullptr);
    // The session belongs to the fixture, so no pointer to it is left behind for later tests.
    g_changing = nullptr;
}

TEST_F(ScreensSessionTest, RewriteSizesStayWithinTheTerminal)
{
    app_s *app = sessionWith(R"({"screens": [], "rewriteOptions": {"w": 100000, "h": 100000, "enabled": false}})");
    int rows = -1, cols = -1;
    EXPECT_FALSE(app_screen_rewrite_enabled(app, &rows, &cols));
    // With rewriting switched off the rows are set to 0, so the -1 from above does not survive.
    EXPECT_EQ(rows, 0);
    // Loading an empty value first drops what the first document set. The next document says
    // nothing about "enabled", and rewriting then counts as on.
    app->screens->loadScreens(TavJSValue());
    TavJSValue document;
    ASSERT_TRUE(document.loadString(R"({"rewriteOptions": {"w": 100000, "h": 100000}})"));
    app->screens->loadScreens(document);
    EXPECT_TRUE(app_screen_rewrite_enabled(app, &rows, &cols));
    // The document asks for 100000 each way; both are brought down to the largest terminal.
    EXPECT_EQ(rows, static_cast<int>(TE_MAXROWS));
    EXPECT_EQ(cols, static_cast<int>(TE_MAXCOLS));
}

// How often the destination has run, and so how often the caret rule of the screen was met.
int g_cursorSeen = 0;
int cursorSeen(app_s *, void *, const TavJSValue &)
{
    ++g_cursorSeen;
    return 0;
}

TEST_F(ScreensSessionTest, A3270ScreenAndCaretCountRowsFromTheTop)
{
    TavProc::registerProc("SCREENS_TEST_CURSOR", cursorSeen);
    // The rectangle takes in the whole top row of an 80-column screen. A caret in column 5 of row
    // 0 lies inside it and one in row 23 does not.
    app_s *app = sessionWith(R"({"screens": [{"description": "top", "matches": [{"cursor": [1, 1, 80, 1]}],
        "destinations": [{"proc": "SCREENS_TEST_CURSOR"}]}]})",
                             24);
    ASSERT_EQ(app->family, APP_FAMILY_3270);
    // Erase/Write: "ABC" at buffer address 0.
    const uint8_t record[] = {0xf5, 0xc3, 0x11, 0x40, 0x40, 0xc1, 0xc2, 0xc3};
    app_block(app)->RecordComplete = 1;
    int sent = 0;
    emu_output(app_block(app), app_block(app)->EngineModel, record, static_cast<int>(sizeof record), nullptr, &sent);
    int columns = 0, rows = 0;
    app_get_emu_size(app, &columns, &rows);
    // The checks below count on 24 rows of 80 columns, so the test stops here if the model has
    // another size.
    ASSERT_EQ(columns, 80);
    ASSERT_EQ(rows, 24);
    EXPECT_EQ(app_get_screen_unicode(app, 0, 0), 'A');
    EXPECT_EQ(app_get_screen_unicode(app, 2, 0), 'C');
    // Column 80 is one past the end of the row. It gives 0 and does not run on into the next row.
    EXPECT_EQ(app_get_screen_unicode(app, 80, 0), 0);

    // The window stores its caret row from the bottom.
    te3270 *block = app_block(app);
    block->caret_col = 5;
    // Counted from the bottom, 23 is the top row: 24 - 1 - 23 = 0. The stored value 0 further down
    // is turned into row 23 in the same way.
    block->caret_row = rows - 1;
    int column = -1, row = -1;
    app_get_cursor_location(app, &column, &row);
    EXPECT_EQ(column, 5);
    EXPECT_EQ(row, 0);
    g_cursorSeen = 0;
    app_screen_process(app, 0, true);
    EXPECT_EQ(g_cursorSeen, 1);
    block->caret_row = 0;
    app_get_cursor_location(app, &column, &row);
    EXPECT_EQ(row, 23);
    app_screen_process(app, 0, true);
    // The second pass ran with the caret in the bottom row, so the destination was not called
    // again.
    EXPECT_EQ(g_cursorSeen, 1);
}

// Counts the calls of the destination, as distinct from passCount(), which also counts passes that
// match nothing.
int g_loginSeen = 0;
int loginSeen(app_s *, void *, const TavJSValue &)
{
    ++g_loginSeen;
    return 0;
}

// Host data through the read path: a burst past the threshold runs the
// recognised screen's destinations once; the time-out does not run them
// again on the same screen, only on data no pass has seen.
TEST_F(ScreensSessionTest, TheTimeOutPassIsOnlyForDataNoPassHasSeen)
{
    TavProc::registerProc("SCREENS_TEST_LOGIN", loginSeen);
    app_s *app = sessionWith(R"({"screens": [{"description": "login",
        "matches": [{"regex": "login:", "location": "all"}],
        "destinations": [{"proc": "SCREENS_TEST_LOGIN"}]}],
        "screenOptions": {"dataThreshold": 10, "dataTimeout": 800}})");
    ASSERT_NE(app->screens, nullptr);
    sessiontest::HostEnd *host = sessiontest::attachHost(app);
    g_loginSeen = 0;
    // Here the clock starts from the real monotonic time and not from a small number, because
    // app_oncom() does a real read and only the engine's clock has been replaced.
    g_now = tavClockMono();
    // These are 23 bytes, more than the threshold of 10, so the read itself runs the pass.
    host->hostSends("\x1b[H\x1b[2JWelcome\r\nlogin: ");
    app_oncom(app);
    EXPECT_EQ(g_loginSeen, 1);
    EXPECT_EQ(app->screens->passCount(), 1);

    // Long after the time-out: the screen was matched already.
    g_now = tavClockMono() + 5000;
    // 5000 ms is far past the time-out of 800, but the first pass has already used up the data, so
    // neither count moves.
    app_screen_process(app, 0);
    EXPECT_EQ(g_loginSeen, 1);
    EXPECT_EQ(app->screens->passCount(), 1);

    // A few bytes below the threshold: the time-out matches them.
    g_now = tavClockMono();
    // One byte does not exceed the threshold, so it stays waiting until the time-out.
    host->hostSends("x");
    app_oncom(app);
    EXPECT_EQ(app->screens->passCount(), 1);
    g_now = tavClockMono() + 5000;
    app_screen_process(app, 0);
    EXPECT_EQ(app->screens->passCount(), 2);
    // The text "login:" is still on the screen, so the pass for the new byte recognises it and
    // calls the destination a second time.
    EXPECT_EQ(g_loginSeen, 2);
}

TEST(DeviceInfo, TagsAreReplaced)
{
    // A tag runs from "<" to the next ">" and is replaced as a whole, arguments included; none of
    // the tags here yields any text. A tag that is never closed takes the rest of the text with
    // it, while a ">" without "<" before it is plain text.
    const struct {
        const char *text, *expected;
    } cases[] = {
        {"host.example.com", "host.example.com"},
        {"host<serial>.example.com", "host.example.com"},
        {"a<serial:1,2>b<x>c", "abc"},
        {"host<serial:1,2,3,4,5,6,7>.lan", "host.lan"},
        {"cut <serial:1", "cut "},
        {"cut <", "cut "},
        {"<>", ""},
        {"a>b", "a>b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(app_preprocess_device_info(c.text), c.expected) << c.text;
}

TEST(DeviceInfo, AProvidersTextIsCutByTheArguments)
{
    // The arguments are the first and last index, counted from 0 with the last included, so 2 and
    // 4 give CDE. Negative ones count from the end: 1 and -2 mean 1 to 8 - 2 = 6, BCDEFG. Indexes
    // outside the text, even those too large for an integer, go to its nearest end. A first index
    // behind the last is brought down to it, so 6 and 2 give just C. Three or more arguments cut
    // nothing.
    const struct {
        std::vector<std::string> arguments;
        const char *expected;
    } cases[] = {
        {{}, "ABCDEFGH"},
        {{"2"}, "CDEFGH"},
        {{"2", "4"}, "CDE"},
        {{"2", ""}, "CDEFGH"},
        {{"-3"}, "FGH"},
        {{"-100"}, "ABCDEFGH"},
        {{"1", "-2"}, "BCDEFG"},
        {{"6", "2"}, "C"},
        {{"1", "100"}, "BCDEFGH"},
        {{"99999999999999999999"}, "H"},
        {{"-99999999999999999999", "0"}, "A"},
        {{"1", "2", "3"}, "ABCDEFGH"},
        {{"1", "2", "3", "4", "5", "6"}, "ABCDEFGH"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(app_device_info_cut("ABCDEFGH", c.arguments), c.expected) << c.arguments.size();
    // Nothing to cut: every index stands on nothing.
    EXPECT_EQ(app_device_info_cut("", {"-1"}), "");
    EXPECT_EQ(app_device_info_cut("", {"0", "5"}), "");
}

}  // namespace
