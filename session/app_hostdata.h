// Host data into a session and the session's periodic tick: the read path
// from the connection to the terminals, the tick that drives everything that
// waits (a connect, a held repaint, keep-alive, the end of a print job), the
// window layer's paint, sync and timer requests, border detection and the
// answer to a dialog script.
#pragma once

#include <cstdint>

#include "session/app_read_chunk.h"
#include "session/app_session.h"

// Host data is waiting on the session's connection. Reads a bounded amount
// (the notifier and the tick bring the rest), feeds it to the active terminal,
// paints and returns. Not re-entrant: a call made while one runs returns.
void app_oncom(app_s *app);
// The session's tick, every 10 ms while it connects or is connected.
void app_update_timer(app_s *app);

void app_onpaint(app_s *app);
void app_onsync(app_s *app);
// The terminal holds its repaint (a full chunk came in) until the next tick,
// or until the connection ends, which stops the tick.
bool app_is_holding_data(app_s *app);
void app_set_holding_data(app_s *app, bool hold);
// Lifts a held repaint and draws the screen; false when nothing was held.
bool app_release_held_screen(app_s *app);
// The session's connection was made and no longer says it is connected, with
// nothing on its socket to wake a read (an SSH channel that the library
// closed once a read had taken its last bytes): a read reports the end.
bool app_connection_ended_unseen(app_s *app);

// One host character to the session's dialog script: -1 without a script,
// else the script's result (1 consumed and the byte goes on to the screen,
// 2 timed out, -1 failed).
int app_dialog_run(app_s *app, int ch);
// What a script's result means for the session, from host data or from the
// script's time-out: 1 goes on (true); anything else stops playback, and 2
// and -1 show their warning.
bool app_dialog_handle_result(app_s *app, int result);

// Redraws '*' and single-line box characters as the line-drawing character
// their neighbours call for.
void app_process_borders(app_s *app);
// The character for the cell at (column, row) by its neighbours.
uint16_t app_border_shape(app_s *app, int column, int row);

// Upper bounds of one app_oncom call, after which it paints and returns even
// when the host has sent more.
constexpr long kAppReadBudgetBytes = 64 * 1024;
constexpr int64_t kAppReadBudgetMs = 10;
// A character session's chunk goes to the terminal in slices of at most this
// many bytes, the time budget looked at after each: a few bytes can cost
// milliseconds (a width change lays out the whole scrollback again), so a
// chunk is no bound on the time a call takes.
constexpr long kAppFeedSliceBytes = 64;

// Called at the start of every update tick of the session that runs (tests
// count them).
void app_set_tick_observer(app_s *app, app_tick_observer observer);
