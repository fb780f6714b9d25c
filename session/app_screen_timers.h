// The kill-timer procedure of the rewrite engine's screen timers.
#pragma once

#include "support/tav_js_value.h"

struct app_s;

// Deletes every waiting screen timer named by the call value (a string, or
// an object whose "args" is one) without running it. Returns 0.
int app_proc_kill_timer(app_s *session, void *callerContext, const TavJSValue &callValue);
