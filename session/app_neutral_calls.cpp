// The answers of a session that has not yet the part behind each call: see
// app_neutral_calls.h. Grouped by the part that will replace them.
#include "session/app_neutral_calls.h"

#include <QWidget>

#include <cstring>

#include "net/tav_connection.h"
#include "session/app_core.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "support/tav_dict.h"
#include "support/trace.h"
#include "support/utf8.h"
#include "terminal/te.h"

// Without a front end (headless tools and tests) the editor answers as a
// user who cancels it.
int app_run_settings_editor(app_s *app, TavDict **selected)
{
    if (selected)
        *selected = nullptr;
    const app_frontend *frontend = app_get_frontend(app);
    if (!frontend || !frontend->run_settings_editor)
        return 0;
    return frontend->run_settings_editor(app, selected);
}
