// Creating a session from its settings, giving it a settings dictionary, and
// destroying it.
// Before Qt, whose "slots" keyword would otherwise rename a member of the keymap.
#include "src/lib/tcs/tcs_keymap.h"

#include <QWidget>
#include <string>

#include "ibm/ibm_host.h"
#include "ibm/te3270.h"
#include "ibm/tn5250_ctrl.h"
#include "net/tav_connection.h"
#include "session/app_connect.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_keys.h"
#include "session/app_mqtt.h"
#include "session/app_neutral_calls.h"
#include "session/app_procs.h"
#include "session/platform_paths.h"
#include "session/settings_vocabulary.h"
#include "session/tav_keymap.h"
#include "session/terminal_services.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/pgl/tavframe.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "support/file_utils.h"
#include "support/tav_dict.h"
#include "support/trace.h"
#include "terminal/te.h"

namespace {

// A new main window is placed here when the caller gives no position.
constexpr int kDefaultPosition = 100;
constexpr int kDefaultWidth = 768;
constexpr int kDefaultHeight = 600;
// The mirror window opens this far to the right of its source session.
constexpr int kMirrorGap = 20;

void app_codepage_init()
{
    TCS_UnicodeInit(app_codepage_path(0));
}

void releaseBookmark(char **slot)
{
    app_close_bookmark(*slot);
    *slot = nullptr;
}

}  // namespace

app_s *app_alloc(QWidget *frame, int x, int y, int width, int height)
{
    auto *app = new app_s();
    app->allocated = true;
    // Before the window opens: its main window comes from the front end.
    app->env = app_default_env();
    app_add(app);
    app->global_context = TavJSValueObject();

    app->window = wininit(app);
    if (x == 0 || y == 0)
        x = y = kDefaultPosition;
    if (width == -1 || height == -1) {
        width = kDefaultWidth;
        height = kDefaultHeight;
    }
    app->window_width = width;
    app->window_height = height;
    winopen(app->window, frame, width, height);

    // Each terminal makes its own screen for the window. The block-mode
    // terminals (their contexts, fonts and code pages) are made when the
    // session first switches to one: most sessions never do.
    app->engines[APP_FAMILY_CHARACTER] = app_engine_create_te(app);
    app_load_compatible_keymap(app);
    font_setFontSizeCalc(app->window, 1);
    app->engine = app_engine_make(app, app->family);

    wingetclientrect(app->window, nullptr, nullptr, &app->window_width, &app->window_height);
    if (!frame)
        app_move(app, x, y);

    app->screens = nullptr;
    app->keymap = nullptr;
    app_codepage_init();
    app_screen_load_config(app);
    app_load_keymap(app);

    releaseBookmark(&app->ssh_folder_bookmark);
    releaseBookmark(&app->debug_folder_bookmark);
    for (char *&slot : app->printer_bookmarks)
        releaseBookmark(&slot);
    app_open_bookmark("ssh_folder", &app->ssh_folder_bookmark, nullptr);
    app_open_bookmark("debug_folder", &app->debug_folder_bookmark, nullptr);
    return app;
}

namespace {

// `connect`: whether the new session connects once its settings are in.
void completeCreate(app_s *app, bool connect)
{
    if (!app)
        return;
    app_set_te_using_dictionary(app, app->dict);
    // After the settings: the display name the title carries follows the
    // connection type they give the session.
    app_set_title(app, "Quillon - Disconnected");
    if (connect && app->dict && app_dictionary_has_host_name(app->dict))
        app_connect_using_dictionary(app, app->dict);
    int width = 0, height = 0;
    app_get_window_size(app, &width, &height);
    winresize(app->window, width, height);
    int rows = 0, cols = 0;
    if (app->screens && app_screen_rewrite_enabled(app, &rows, &cols))
        app->mirror = app_create_mirror(app, nullptr, app->window_width + kMirrorGap, app->window_height, rows, cols);
    app_draw_banner(app);
}

}  // namespace

void app_complete_create(app_s *app)
{
    // A configured session without a host opens unconnected: connecting
    // would only fail at every start; Connect says what is missing.
    completeCreate(app, app && app->dict && settings_bool(app->dict, "configured"));
}

app_s *app_create(QWidget *frame, TavDict *dict, int x, int y)
{
    app_s *app = app_alloc(frame, x, y, -1, -1);
    if (!dict)
        dict = app_load_default_config();
    app_set_dict(app, dict);
    app_complete_create(app);
    return app;
}

app_s *app_create_connect_dict(QWidget *frame, int x, int y, TavDict *dict)
{
    // A window or tab for a connection that cannot start would stand there
    // "Disconnected" without a word of why.
    if (!app_connection_can_start(nullptr, dict, "app_create_connect_dict"))
        return nullptr;
    app_s *app = app_alloc(frame, x, y, -1, -1);
    app_set_dict(app, new TavDict(dict));
    // The command asked to connect: "configured" says only whether a session
    // opened by a start or a new tab connects by itself.
    completeCreate(app, true);
    return app;
}

void app_set_dict(app_s *app, TavDict *dict)
{
    if (!app) {
        TE_Trace(TRACE_ERRORS, "%s: app pointer is NULL\n", "app_set_dict");
        return;
    }
    if (app->dict != dict)
        delete app->dict;
    app->dict = dict;
    if (!dict)
        return;
    // Before the dictionary is copied anywhere: its broker password goes
    // into the secret store.
    app_mqtt_adopt_dictionary(app, dict);
    // Rules read, dump and publish the context: its copy keeps no secret.
    TavJSValueObject tpx;
    for (const auto &entry : dict->getMap()) {
        if (!app_is_secret_setting(entry.first))
            tpx.add(entry.first, TavJSValue(entry.second));
    }
    app->global_context.add("tpx", tpx);
    if (app->screens && !settings_bool(dict, "screenMatching"))
        app_screen_free(app);
}

bool app_screen_load_config(app_s *app)
{
    if (!app)
        return false;
    if (app->dict && !settings_bool(app->dict, "screenMatching"))
        return false;
    std::string folder = app_get_macro_directory();
    if (folder.empty())
        return false;
    app_screen_free(app);
    bool loaded = false;
    for (const std::string &name : expand("matching*.json", folder.c_str())) {
        std::string path = folder + "/" + name;
        if (filexists(path.c_str()) && app_screen_load_config_file(app, path.c_str()))
            loaded = true;
    }
    return loaded;
}

bool app_load_keymap(app_s *app)
{
    if (!app)
        return false;
    std::string folder = app_get_macro_directory();
    if (!folder.empty() && app_load_keymap_file(app, (folder + "/keymap.json").c_str()))
        return true;
    delete app->keymap;
    app->keymap = new TavKeymap();
    return true;
}

void app_destroy(app_s *app)
{
    if (!app || app->destroying)
        return;
    app->destroying = true;
    // A view still showing the session goes first; its own destruction would
    // otherwise reach the session after it is freed.
    if (app->widget) {
        TavFrame *view = app->widget;
        app->widget = nullptr;
        if (app->window && app->window->view == view)
            app->window->view = nullptr;
        delete view;
    }
    app_macro_stop_playback(app);
    app_disconnect(app, -1);
    delete app->connection;
    app->connection = nullptr;
    delete app->previous_connection;
    app->previous_connection = nullptr;

    // The terminals go with their screens: character, 3270, then 5250.
    app->engine = nullptr;
    for (app_engine *&engine : app->engines) {
        delete engine;
        engine = nullptr;
    }

    delete app->dict;
    app->dict = nullptr;
    app_screen_free(app);
    delete app->keymap;
    app->keymap = nullptr;
    TCSFreeKeymap(app->key_keymap);
    app->key_keymap = nullptr;
    if (app->external_keymap) {
        // The external keyboard table is never loaded in this system.
        app->external_keymap = nullptr;
    }

    // What other parts leave open with the session goes with it.
    const app_release_hooks &release = app->env.release;
    if (release.dialog)
        release.dialog(app);
    if (release.macro)
        release.macro(app);
    if (release.print)
        release.print(app);
    if (release.mqtt)
        release.mqtt(app);

    // A mirror and its source session point at each other, neither owning the
    // other: whichever goes first leaves the other without a link.
    // The mirror shows only this session's rewritten screens and sends its
    // keys to this session's host: left open, it would be a window of no
    // session, so its tab (and a window it leaves empty) closes too.
    if (app->mirror && app->mirror->owner == app) {
        app->mirror->owner = nullptr;
        app_close(app->mirror);
    }
    if (app->owner && app->owner->mirror == app)
        app->owner->mirror = nullptr;

    releaseBookmark(&app->ssh_folder_bookmark);
    releaseBookmark(&app->debug_folder_bookmark);
    for (char *&slot : app->printer_bookmarks)
        releaseBookmark(&slot);

    winfreepgl(app->window);
    app->window = nullptr;
    // Out of the table before the record goes, so no lookup can find it freed.
    app_remove(app);
    if (app->allocated)
        delete app;
}
