// Start-up: the build-time feature switches, the trace options kept in the Qt
// settings, the first session, and the end of the program.
#include <QCoreApplication>
#include <QWidget>
#include <set>
#include <vector>

#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_neutral_calls.h"
#include "session/app_procs.h"
#include "session/platform_paths.h"
#include "rewrite/tav_session_calls.h"
#include "session/qt_settings_file.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/trace.h"

namespace {

// Organisation and application name of the Qt settings store; the
// configuration folder carries the same name.
const char kSettingsName[] = "Quillon-ZEL";

enum : int {
    kFeaturePrintScreen = 1,
    kFeaturePrintJobs = 2,
    kFeaturePreventDisconnect = 5,
};

}  // namespace

void app_set_default_features()
{
    g_TavFeatureList[kFeaturePrintScreen] = 1;
    g_TavFeatureList[kFeaturePrintJobs] = 1;
    g_TavFeatureList[kFeaturePreventDisconnect] = 1;
}

void app_set_debug_options(app_s *)
{
    QByteArray path = app_setting(QStringLiteral("debug/trace_output")).toString().toUtf8();
    int mask = app_setting(QStringLiteral("debug/mask"), 0).toInt();
    int route = app_setting(QStringLiteral("debug/route"), 0).toInt();
    TE_Trace_SetFileRefusedHandler(
        [](const char *title, const char *message) { app_show_warning_later(title, message); });
    TE_Trace_SetShowTraceTime(1);
    if (!path.isEmpty())
        TE_Trace_SetOutputFile(path.constData());
    else
        route &= ~TRACE_ROUTE_FILE;  // no file to write: the Debug menu shows the route off
    // Start-up lines are traced under this bit and pass whatever was saved.
    TE_Trace_SetMask(mask | TRACE_NOT_IMPLEMENTED);
    TE_Trace_SetRoute(route);
}

app_s *app_main_initialize()
{
    app_set_debug_options(nullptr);
    app_s *first = app_create(nullptr, nullptr, 0, 0);
    app_set_debug_options(nullptr);
    return first;
}

// Templates and hooks reach a session's global context and rewrite engine
// through these, also for a session whose engine was dropped.
void app_fill_rewrite_calls()
{
    TavSessionCalls calls;
    calls.globalContext = [](app_s *app) { return app ? app->global_context : TavJSValue(); };
    calls.screens = [](app_s *app) { return app ? app->screens : nullptr; };
    calls.terminal = [](app_s *app) { return app ? app_te(app) : nullptr; };
    calls.mirrorTerminal = [](app_s *app) { return app && app->mirror ? app_te(app->mirror) : nullptr; };
    calls.emulatorSize = [](app_s *app, int *columns, int *rows) { app_get_emu_size(app, columns, rows); };
    tavSetSessionCalls(calls);
}

app_s *app_start(int argc, char **argv)
{
    // Before any settings are read: the store is named by these.
    QCoreApplication::setOrganizationName(kSettingsName);
    QCoreApplication::setApplicationName(kSettingsName);
    app_set_default_features();
    app_fill_rewrite_calls();
    winsetargs(argc, argv);
    app_window_startup();
    // The application object before anything reads the settings: a box the
    // start raises (a settings or trace file refused) waits in its event
    // queue and shows once the main window stands. Without it the box went
    // to standard error, which a desktop user never sees.
    winfreepgl(wininit(nullptr));
    app_use_build_resources();
    // Before the first session: a configured one connects while it is made,
    // and the hooks of that connect call procedures by name.
    app_register_procs();
    return app_main_initialize();
}

void app_shutdown()
{
    // Closing a main window destroys its views, and each view its session.
    std::vector<QWidget *> frames;
    std::set<QWidget *> seen;
    for (int i = 0; i < app_list_size; ++i) {
        QWidget *frame = app_list[i] ? app_list[i]->frame : nullptr;
        if (frame && seen.insert(frame).second)
            frames.push_back(frame);
    }
    for (QWidget *frame : frames)
        delete frame;
    for (int i = 0; i < app_list_size; ++i) {
        if (app_list[i])
            app_destroy(app_list[i]);
    }
}
