// The mouse in a session: a press moves the block-mode cursor and starts a
// selection, drags extend it, the release ends it; the scroll bar shows older
// lines. The view's calls are declared in app_view_calls.h.
#pragma once

#include "session/app_session.h"

// The cell under a press, 0-based from the top-left cell. Mode -1 gives the
// cell itself (macro playback), any other mode pixels of the view. A
// character session holds a point beyond its grid at the nearest cell (the
// margins are no cells of their own); a block-mode session answers false for
// a point off its screen.
bool app_mouse_cell(app_s *app, int mode, int x, int y, int *column, int *row);
