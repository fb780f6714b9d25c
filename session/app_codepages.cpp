// The session's code pages and keyboard tables: which tables its terminals
// convert with, loaded from the code-page file of its kind, and loaded again
// only when a setting names another table.
#include <string>

#include "ibm/te3270.h"
#include "ibm/tn5250_ctrl.h"
#include "session/app_engine.h"
#include "session/app_hooks.h"
#include "session/app_settings.h"
#include "session/app_tn3270.h"
#include "session/platform_paths.h"
#include "session/settings_vocabulary.h"
#include "src/lib/tcs/tcs_keymap.h"
#include "src/lib/tcs/tcs_tables.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "support/tav_dict.h"
#include "support/trace.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"

namespace {

// Slot 0 of app_s::codepage_loaded; the DEC tables take slots 1 to 3.
enum : int {
    kHostTable = 0,  // "cptrxin"
};

// The DEC tables, in the order of app_s::codepage_dec_applied.
struct DecTable {
    const char *key;
    void (*apply)(app_s *app, const char *path, const char *name);
};
// A row's position ties it to its saved state: "cpdecsg" is row 1, so its name is in
// codepage_dec_applied[1] and its flag in codepage_loaded[2]. Reordering the rows would compare a
// setting with another table's name, and a new row also needs the loop bound in app_load_codepages
// raised.
const DecTable kDecTables[] = {
    {"cpdecmn", app_setdecmncp},
    {"cpdecsg", app_setdecsgcp},
    {"cpdecvt", app_setvt100sgcp},
};

const char *orEmpty(const char *text)
{
    return text ? text : "";
}

}  // namespace

// Compares each table name in the settings with the one applied last and loads just those that
// differ, so it can be called again after a settings change at little cost.
void app_load_codepages(app_s *app, TavDict *dict)
{
    if (!app || !dict)
        return;
    if (!TCS_IsUnicodeInitialized())
        TCS_UnicodeInit(app_codepage_path(0));
    app_engine &engine = app_engine_of(app);
    const char *path = orEmpty(app_codepage_path(engine.codepage_file()));

    // The host table goes to another place per terminal, so a switch of
    // terminal loads it again under the same name.
    std::string host = settings_string(dict, "cptrxin");
    // The loaded flag forces the first load even when the setting already equals the recorded
    // name.
    if (!app->codepage_loaded[kHostTable] || host != app->codepage_applied || app->codepage_engine != &engine) {
        engine.set_host_codepage(path, host.c_str());
        engine.set_screen_codepages(path, host.c_str());
        app->codepage_applied = host;
        app->codepage_engine = &engine;
        app->codepage_loaded[kHostTable] = true;
    }
    // Unlike the host table, these are compared by name alone: a switch of engine does not load
    // them again.
    for (int i = 0; i < 3; ++i) {
        std::string name = settings_string(dict, kDecTables[i].key);
        if (app->codepage_loaded[i + 1] && name == app->codepage_dec_applied[i])
            continue;
        kDecTables[i].apply(app, path, name.c_str());
        app->codepage_dec_applied[i] = name;
        app->codepage_loaded[i + 1] = true;
    }
}

// Sets the host conversion only, not the screen's tables, and leaves codepage_applied as it was,
// so app_load_codepages does not notice the change.
void app_setemoutcp(app_s *app, const char *path, const char *name)
{
    if (!app)
        return;
    // Each terminal converts host text with its own table.
    app_engine_of(app).set_host_codepage(path, name);
}

void app_setemincp(app_s *app, const char *path, const char *name)
{
    if (app && app_te(app))
        TESetEmInCP(app_te(app), path, name);
}

void app_setvidcp(app_s *app, const char *path, const char *name)
{
    if (app && app_te(app))
        TESetVidCP(app_te(app), path, name);
}

// This setter and the next two are called through kDecTables, so their signatures must stay those
// of DecTable::apply.
void app_setdecmncp(app_s *app, const char *path, const char *name)
{
    if (app && app_te(app))
        TESetDECMNCP(app_te(app), path, name);
}

void app_setdecsgcp(app_s *app, const char *path, const char *name)
{
    if (app && app_te(app))
        TESetDECSGCP(app_te(app), path, name);
}

void app_setvt100sgcp(app_s *app, const char *path, const char *name)
{
    if (app && app_te(app))
        TESetVT100SGCP(app_te(app), path, name);
}

// Kind 1 replaces uktab and kind 2 uktab2; another kind changes nothing. An empty or null path or
// name just removes the table.
void app_setaltcp(app_s *app, const char *path, const char *name, int kind)
{
    if (!app || !app_te(app) || (kind != 1 && kind != 2))
        return;
    // A reference to the pointer itself, so the assignments below change the terminal's own field.
    uint16_t *&table = kind == 1 ? app_te(app)->uktab : app_te(app)->uktab2;
    if (table)
        TCSFreeTbl(table);
    // Cleared before the test, so the field does not keep the freed table when no new one is
    // loaded.
    table = nullptr;
    if (path && *path && name && *name)
        table = static_cast<uint16_t *>(TCSLoadTbl(TCS_CP_TO_TCS, path, name));
}

void app_load_compatible_keymap(app_s *app)
{
    if (!app)
        return;
    // The old keymap goes before the new one is read, so a failed load does not bring it back.
    TCSFreeKeymap(app->key_keymap);
    std::string file = app_get_config_directory() + "/keyboard.dat";
    app->key_keymap = TCSKeyLoad(file.c_str(), "default.keyboard");
}

void app_load_external_keymap(app_s *app)
{
    if (!app)
        return;
    std::string path = app_external_keyboard_path();
    // With no keyboard file the keymap in use stays; past this point it is freed and replaced.
    if (path.empty())
        return;
    if (app->external_keymap)
        TCSFreeTbl(app->external_keymap);
    std::string name = app->external_keymap_name.empty() ? "US English" : app->external_keymap_name;
    app->external_keymap = TCSLoadTbl(TCS_UNICODE_TABLE, path.c_str(), name.c_str());
}
