#include "session/app_titles.h"

#include "session/app_connect.h"
#include "session/app_device_info.h"
#include "support/tav_dict.h"

namespace {

// The connection type of a new default configuration, shown by its name until
// a connect turns it into plain Telnet.
constexpr int kLocalShellType = 7;

}  // namespace

std::string app_get_dictionary_hostname(TavDict *dict)
{
    if (!dict)
        return std::string();
    return app_preprocess_device_info(dict->stringValueForKey("node"));
}

std::string app_get_display_name(app_s *app)
{
    if (!app || !app->dict)
        return "None";
    if (app->commtype == kLocalShellType)
        return "Local Shell";
    return app_get_dictionary_hostname(app->dict);
}

void app_update_title(app_s *app)
{
    if (!app)
        return;
    std::string title;
    if (!app_is_connected(app))
        title = "Quillon - Disconnected";
    else if (app->host_title.empty())
        title = "Quillon - Connected to " + app_get_display_name(app);
    else
        title = "Quillon - " + app->host_title;
    app_set_title(app, title.c_str());
}
