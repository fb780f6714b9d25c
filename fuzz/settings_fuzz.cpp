// A session's settings file as a user may have edited it, applied to a
// session: every key of the vocabulary with any value. Applying never reads
// or writes outside the terminals' buffers, and after every file the session
// stands within its limits: the character terminal's size, character set and
// cursor shape, and a family that matches its emulation number.
//
// Input: the file's text, as a ".tpx" file holds it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_settings.h"
#include "support/tav_dict.h"
#include "terminal/te.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

app_s *session()
{
    static app_s *app = [] {
        // Configuration and bookmarks in the harness's own folder.
        const std::string &folder = fuzz::scratchFolder();
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        setenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR, 1);
        app_window_startup();
        return app_create(nullptr, nullptr, 0, 0);
    }();
    return app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzz::MemoryFile input("settings_fuzz");
    app_s *app = session();
    auto *dict = new TavDict(input.fill(data, size));
    if (!dict->isValid()) {
        delete dict;
        return 0;
    }
    // A changed print-file key saves the file where "filename" points: never
    // anywhere the input chooses.
    dict->setStringForKey("filename", nullptr);
    app_set_te_using_dictionary(app, dict);

    te_s *te = app_te(app);
    check(te != nullptr);
    check(te->rows >= 1 && te->rows <= TE_MAXROWS);
    check(te->cols >= 1 && te->cols <= TE_MAXCOLS);
    check(te->charset >= 0 && te->charset <= 13);
    check(te->cursorset >= 0 && te->cursorset <= 3);
    const bool block = app->emulate >= 22 && app->emulate <= 27;
    check(block == (app->family != APP_FAMILY_CHARACTER));
    check(app->emulate >= -1 && app->emulate < terminal_count);
    return 0;
}
