// Copy and paste of a session: the selected cells to the system clipboard as
// UTF-8, and clipboard text to the host as keys.
#pragma once

#include "session/app_session.h"

// The selection's text, rows joined by line feeds, onto the clipboard; with
// nothing selected the clipboard keeps what it holds.
void app_copy(app_s *app);
// The clipboard's text, pasted as app_paste_utf8 pastes it.
void app_paste(app_s *app);
// Each code point of the UTF-8 text as one key. A run of carriage returns and
// line feeds is one line break, sent as the "PasteLineEnding" setting's bytes
// (escaped notation, a carriage return by default) before the next
// character; a break at the end is not sent.
void app_paste_utf8(app_s *app, const char *text);
