// A session's print job: the "Print Setup" dialog, a fixed-pitch font fitted
// so that the job's rows and columns fill the page, then characters or screen
// rows drawn one after the other, and the end that completes the job. The
// screen print and the character terminal's print channels (through
// `pmopen`, `WritePrintJob` and `ClosePrintJob`) are its two users. Qt main
// thread only.
#pragma once

#include <QPageSize>

#include <cstdint>
#include <functional>
#include <string>

#include "session/app_session.h"

struct printjob;

// Starts a job of `rows` by `columns` (below 1: the character terminal's
// screen). A job already running is ended first. Returns the session once the
// dialog was accepted, null when it was cancelled or the printer could not be
// opened. The dialog's event loop runs inside host-data handling: the
// session's host data and tick wait until it closes.
app_s *app_print_start(app_s *app, int rows, int columns);
// One character at the print position; false (nothing drawn) without a
// running job. Codes below 32 and from 127 to 159 take their cell but draw
// nothing.
bool app_print_add_unichar(app_s *app, int character);
// One screen row of cell words, as far as the row and the job's columns go;
// false without a running job.
bool app_print_addline_chattr(app_s *app, uint64_t *cells, int count);
void app_print_newpage(app_s *app);
// Ends painting, which completes the job, and releases it.
void app_print_end(app_s *app);
// The line height of the running job's font in printer pixels; 0 without one.
double app_print_get_font_height(app_s *app);
// The character a cell word stands for: a block-mode cell's low 16 bits, a
// character cell's character.
uint16_t print_chattr_to_unicode(app_s *app, uint64_t cell);
// The screen as a picture: prints nothing on this system.
void app_print_screen_image(app_s *app);
// The Print Screen command of the session core: every row of the screen, top
// down.
void app_print_screen(app_s *app);

// The print stream of a character terminal's print channel, one byte at a
// time: tab, line feed, form feed and carriage return move the position,
// every other byte is a character. False without a running job.
bool WritePrintJob(app_s *app, int byte);
// Ends the running job; false without one.
bool ClosePrintJob(app_s *app);
// The character terminal's side (`pmopen`): a job sized to its screen, unless
// both printing feature switches are off or the user cancelled a job of this
// connection's host; null when none started.
printjob *app_print_open_for_terminal(app_s *app);
// Whether `job` is still the session's running job: one that a later start
// ended is not, and gets nothing more.
bool app_print_is_current(app_s *app, const printjob *job);

// The seam through which tests and test tools answer the "Print Setup"
// dialog: the dialog opens and runs its event loop as for a user, then the
// answerer's answer closes it. Accepted, the printer writes a PDF file
// (`page_size` when valid, else the printer's own). No answerer: the user
// answers.
struct app_print_answer {
    bool accept = false;
    std::string pdf_file;
    QPageSize page_size;
};
// On one session (its app_env); app_default_env() for every session made
// later.
void app_print_set_answerer(app_s *app, app_print_answerer answerer);
