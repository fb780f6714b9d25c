// The named procedures that lay overlay windows over the session's character
// terminal and that run a hook's rewrite items; the registry calls them by
// name (session/app_procs.h).
#pragma once

#include <string>

#include "support/tav_js_value.h"

struct app_s;
class voWindow;

// Overlay values are the call value's "args" when present, else the call
// value itself. Show: -1 without an overlay root, -2 without an "id", else 0
// (the window made when there is none). Hide and set: -3 when no window has
// that id, else 0.
int app_proc_show_overlay(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_hide_overlay(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_set_overlay(app_s *session, void *callerContext, const TavJSValue &callValue);
// The overlay window of that id in the session's tree; null without an
// overlay root or for the empty id.
voWindow *_app_overlay_by_id(app_s *session, const std::string &id);

// Writes the "rewrite" items of the call's "args" with its "itemGroups", for
// the screen whose hook calls it; called from anywhere else (a key, a
// hotspot, a barcode match, a timer) it does nothing. Always 0.
int app_proc_terminal_rewrite(app_s *session, void *callerContext, const TavJSValue &callValue);
