// The titles a session shows for its connection state, and the names they are
// made of.
#pragma once

#include <string>

#include "session/app_session.h"

class TavDict;

// "Quillon - Disconnected", "Quillon - Connected to " and the display name,
// or "Quillon - " and the title the host set.
void app_update_title(app_s *app);
// "None" without a session or dictionary, "Local Shell" for connection type
// 7, otherwise the dictionary's host name.
std::string app_get_display_name(app_s *app);
// "node" with its device-information tags expanded; "" without a dictionary.
std::string app_get_dictionary_hostname(TavDict *dict);
