#include "session/app_screens.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "rewrite/tav_barcode_match.h"
#include "rewrite/tav_hook.h"
#include "rewrite/tav_screen.h"
#include "rewrite/tav_screens.h"
#include "rewrite/tav_variable_match.h"
#include "session/app_engine.h"
#include "session/app_process.h"
#include "session/platform_paths.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/file_utils.h"
#include "support/trace.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

// Engines detached by app_screen_free while a pass or hook still used them;
// they wait until no pass or hook uses them (the next screen processing of
// any session after it). Process-wide, not the session's: an engine can
// outlive the session that dropped it, whose end may come while one of the
// engine's hooks still runs.
std::vector<std::unique_ptr<TavScreens>> &retiredEngines()
{
    return app_process_state().retired_engines;
}

bool engineBusy(app_s *app)
{
    return app->screens && (app->screens->inUse() || TavHook::isRunning(app));
}

// An expression that does not compile makes its match find nothing; the
// trace names the document and the screen, so the user can find it.
void traceBadExpression(const std::string &path, const TavScreen &screen, const TavMatch &match)
{
    if (match.TavMatch::isValid())
        return;
    TE_Trace(TRACE_MACROS | TRACE_ERRORS,
             "%s: [%s] screen [%s]: the regular expression [%s] does not compile (%s); it finds nothing\n",
             "app_screen_load_config_file", path.c_str(), screen.description().c_str(), match.regexText().c_str(),
             match.errorText().c_str());
}

void traceBadExpressions(const std::string &path, const TavScreen &screen)
{
    auto check = [&](const TavMatch &match) {
        traceBadExpression(path, screen, match);
        for (const auto &variable : match.variableMatches())
            traceBadExpression(path, screen, *variable);
    };
    for (const auto &match : screen.matches())
        check(*match);
    for (const auto &match : screen.itemGroupMatches())
        check(*match);
    for (const auto &match : screen.barcodeMatchList())
        check(*match);
}

void mergeDocument(app_s *app, const std::string &path, const TavJSValue &document)
{
    const size_t before = app->screens ? app->screens->screens().size() : 0;
    if (app->screens)
        app->screens->loadScreens(document);
    else
        app->screens = new TavScreens(document, app_screen_host(app));
    if (!app->screens->isValid())
        TE_Trace(TRACE_MACROS, "%s: screens structure is invalid\n", "app_screen_load_config_file");
    const auto &screens = app->screens->screens();
    for (size_t i = before; i < screens.size(); ++i)
        traceBadExpressions(path, *screens[i]);
}

// Why a document that parsed gives the engine no screens, or empty when it
// does. A document of options or events alone is merged as it is: it adds
// to the screens of another.
std::string whyNoScreens(const TavJSValue &document)
{
    if (document.isArray())
        return std::string();
    if (!document.isObject())
        return "The document is neither an object nor an array of screens; nothing in it is used.";
    const TavJSValue screens = document["screens"];
    if (!screens.isNull() && !screens.isArray())
        return "Its \"screens\" member is not an array; the document's screens are not used.";
    if (screens.isNull() && !document["rewriteOptions"].isObject() && !document["screenOptions"].isObject() &&
        !document["events"].isObject() && !document["cursorTypeMatched"].isString() &&
        !document["cursorTypeUnmatched"].isString())
        return "The document holds no \"screens\" array (nor options or events); nothing in it is used.";
    return std::string();
}

// What waited for a pass or hook to end: retired engines go (unless one is
// still inside its own pass), waiting documents of a session whose engine is
// free again are merged in the order they came.
void settleEngines(app_s *app)
{
    auto &retired = retiredEngines();
    retired.erase(std::remove_if(retired.begin(), retired.end(),
                                 [](const std::unique_ptr<TavScreens> &engine) {
                                     return !engine->inUse() && !TavHook::isRunning(engine->host().session);
                                 }),
                  retired.end());
    if (app->waiting_screen_documents.empty() || engineBusy(app))
        return;
    std::vector<std::pair<std::string, TavJSValue>> documents = std::move(app->waiting_screen_documents);
    app->waiting_screen_documents.clear();
    for (const auto &document : documents)
        mergeDocument(app, document.first, document.second);
}

// Relative names are the macros folder's, where session creation finds the
// other documents.
std::string documentPath(const std::string &path)
{
    if (path.empty() || path[0] == '/')
        return path;
    const std::string folder = app_get_macro_directory();
    return folder.empty() ? path : folder + "/" + path;
}

}  // namespace

void app_get_emu_size(app_s *app, int *columns, int *rows)
{
    *columns = *rows = 0;
    if (app)
        app_engine_of(app).screen_size(columns, rows);
}

void app_get_emu_char_size(app_s *app, int *width, int *height)
{
    *width = *height = 0;
    if (app)
        app_engine_of(app).cell_size(width, height);
}

uint16_t app_get_screen_unicode(app_s *app, int column, int row)
{
    if (!app)
        return 0;
    int columns = 0, rows = 0;
    app_get_emu_size(app, &columns, &rows);
    if (column < 0 || row < 0 || column >= columns || row >= rows)
        return 0;
    return static_cast<uint16_t>(app_engine_of(app).cell_char(column, row));
}

void app_get_cursor_location(app_s *app, int *column, int *row)
{
    *column = *row = 0;
    if (app)
        app_engine_of(app).cursor(column, row);
}

TavJSValue app_get_global_context(app_s *app)
{
    return app ? app->global_context : TavJSValue();
}

tav_screen_host app_screen_host(app_s *app)
{
    tav_screen_host host{};
    host.context = app;
    host.session = app;
    host.screen_size = [](void *context, int *columns, int *rows) {
        app_get_emu_size(static_cast<app_s *>(context), columns, rows);
    };
    host.cell_size = [](void *context, int *width, int *height) {
        app_get_emu_char_size(static_cast<app_s *>(context), width, height);
    };
    host.cell_char = [](void *context, int column, int row) -> uint32_t {
        return app_get_screen_unicode(static_cast<app_s *>(context), column, row);
    };
    host.cell_attr = [](void *context, int column, int row) -> uint64_t {
        return app_engine_of(static_cast<app_s *>(context)).cell_attr(column, row);
    };
    host.cursor = [](void *context, int *column, int *row) {
        auto *app = static_cast<app_s *>(context);
        int columns = 0, rows = 0;
        app_get_emu_size(app, &columns, &rows);
        app_get_cursor_location(app, column, row);
        if (*column < 0 || *row < 0 || *column >= columns || *row >= rows)
            *column = *row = -1;
    };
    host.global_context = [](void *context) { return app_get_global_context(static_cast<app_s *>(context)); };
    host.now_ms = [](void *) { return tavClockMono(); };
    host.mirror_cursor = [](void *context, int column, int row) {
        app_s *mirror = static_cast<app_s *>(context)->mirror;
        te_s *te = mirror ? app_te(mirror) : nullptr;
        if (!te)
            return;
        te->ccol = std::clamp(column, 0, std::max(te->cols - 1, 0));
        te->crow = std::clamp(row, 0, std::max(te->rows - 1, 0));
        vidsync(te);
    };
    return host;
}

bool app_screen_load_config_file(app_s *app, const std::string &name)
{
    if (!app)
        return false;
    const std::string path = documentPath(name);
    TavJSValue document;
    if (!document.loadFile(path, kAppUserDocumentMaxBytes)) {
        const std::string error = document.errorString();
        TE_Trace(TRACE_MACROS, "%s: error loading [%s]\n", "app_screen_load_config_file", path.c_str());
        TE_Trace(TRACE_MACROS, "%s: %s\n", "app_screen_load_config_file", error.c_str());
        const std::string message = "Error loading " + path + "\n\n" + error;
        winshowfatalerror(app->window, 0, message.c_str());
        return false;
    }
    const std::string noScreens = whyNoScreens(document);
    if (!noScreens.empty()) {
        TE_Trace(TRACE_MACROS, "%s: [%s]: %s\n", "app_screen_load_config_file", path.c_str(), noScreens.c_str());
        const std::string message = "Error loading " + path + "\n\n" + noScreens;
        winshowfatalerror(app->window, 0, message.c_str());
        // Nothing of a document that is no object or array is used.
        if (!document.isObject())
            return false;
    }
    if (engineBusy(app)) {
        // Screens appended now would be matched on the running pass's
        // snapshot; the document waits until the pass or hook has ended.
        TE_Trace(TRACE_MACROS, "%s: [%s] is merged after the running pass\n", "app_screen_load_config_file",
                 path.c_str());
        app->waiting_screen_documents.emplace_back(path, document);
        return true;
    }
    settleEngines(app);
    mergeDocument(app, path, document);
    return true;
}

bool app_screen_free(app_s *app)
{
    if (!app)
        return false;
    // Documents still waiting belong to the engine that goes.
    app->waiting_screen_documents.clear();
    if (!app->screens)
        return false;
    if (engineBusy(app))
        retiredEngines().emplace_back(app->screens);
    else
        delete app->screens;
    app->screens = nullptr;
    return true;
}

bool app_screen_rewrite_enabled(app_s *app, int *rows, int *cols)
{
    if (rows)
        *rows = 0;
    if (cols)
        *cols = 0;
    if (!app || !app->screens || !app->screens->rewriteEnabled())
        return false;
    // The mirror is a character terminal: a document cannot ask for more.
    if (rows)
        *rows = std::clamp(app->screens->rewriteHeight(), 1, static_cast<int>(TE_MAXROWS));
    if (cols)
        *cols = std::clamp(app->screens->rewriteWidth(), 1, static_cast<int>(TE_MAXCOLS));
    return true;
}

bool app_screen_process(app_s *app, int bytes, bool force)
{
    if (!app)
        return false;
    force = force || app->force_screen_processing;
    app->force_screen_processing = false;
    settleEngines(app);
    TavScreens *screens = app->screens;
    if (!screens)
        return false;

    const int threshold = screens->dataThreshold();
    const int timeout = screens->dataTimeout();
    const int64_t now = screens->nowMs();
    const bool blocked = screens->runTimers();
    // A timer's hooks may have freed the engine or loaded a document.
    settleEngines(app);
    screens = app->screens;
    if (!screens)
        return true;

    bool run = false;
    if (force) {
        TE_Trace(TRACE_MACROS, "%s: Running due to process force\n", "app_screen_process");
        run = true;
    }
    // A negative time-out would run a pass on every tick.
    if (!blocked && !run && timeout > 0 && app->last_host_data != 0 && now - app->last_host_data >= timeout) {
        TE_Trace(TRACE_MACROS, "%s: Running due to data timeout\n", "app_screen_process");
        run = true;
    }
    if (!blocked && !run && threshold != -1) {
        // A block-mode record is a whole screen: any bytes make a pass due.
        const bool due = app_engine_of(app).takes_records() ? bytes > 0 : bytes > threshold;
        if (due) {
            TE_Trace(TRACE_MACROS, "%s: Running due to data threshold\n", "app_screen_process");
            run = true;
        }
    }
    if (blocked && run)
        TE_Trace(TRACE_MACROS, "%s: blocked by timer, but forced to run\n", "app_screen_process");
    // A pass that stopped at its budget goes on whatever holds new passes
    // off: it is the rest of a pass that was decided already.
    const bool unfinished = screens->passUnfinished();
    if (!run && !unfinished)
        return true;

    if (run && !unfinished) {
        TE_Trace(TRACE_MACROS, "**************************\n");
        TE_Trace(TRACE_MACROS, "   Begin match run        \n");
        TE_Trace(TRACE_MACROS, "**************************\n");
    } else if (run) {
        TE_Trace(TRACE_MACROS, "%s: the match run waits for the unfinished one\n", "app_screen_process");
    }
    const int64_t started = tavClockMono();
    const bool finished = screens->runMatchesUntil(app, run, screens->nowMs() + TavScreens::kPassBudgetMs);
    if (run)
        app->last_host_data = 0;
    const int64_t took = std::min<int64_t>(tavClockMono() - started, INT_MAX);
    if (finished) {
        TE_Trace(TRACE_MACROS, "**************************\n");
        TE_Trace(TRACE_MACROS, "   End match run %3d ms\n", static_cast<int>(took));
        TE_Trace(TRACE_MACROS, "**************************\n");
    } else {
        TE_Trace(TRACE_MACROS, "%s: match run paused after %d ms, goes on at the next tick\n", "app_screen_process",
                 static_cast<int>(took));
    }
    // A document loaded or a free asked for by the pass's hooks.
    settleEngines(app);
    return true;
}

bool app_process_barcode(app_s *app, const std::string &type, const std::string &value)
{
    if (!app || !app->screens)
        return false;
    return app->screens->runBarcodeMatches(app, type, value);
}
