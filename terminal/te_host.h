// What a character terminal asks of whoever runs it: bytes for the host, the
// window title, cursor and size reports, print jobs and the code-page file.
// Each terminal holds its own table, so two sessions' replies never meet; the
// session core fills it with its own services, a tool or a test with a
// headless host. An entry left null does nothing (bytes are dropped, no
// print job opens) and the code-page file is searched where the resources
// are (te_default_codepage_path).
#pragma once

#include <cstdint>

struct te_s;
struct printjob;
struct pgltagHWND;

struct te_host {
    void *context;  // the session, tool or test behind this terminal
    void (*send)(te_s *te, const unsigned char *bytes, int count);
    void (*set_title)(te_s *te, const char *text);
    void (*cursor_moved)(te_s *te, int column, int row);
    void (*size_changed)(te_s *te, int columns, int rows);
    const char *(*codepage_path)(te_s *te, int ibm);
    printjob *(*print_open)(te_s *te);
    bool (*print_write)(te_s *te, printjob *job, int byte);
    void (*print_close)(te_s *te, printjob *job);
    // The folder relative capture and print file names are taken in; null
    // or "": the user's home folder.
    const char *(*files_folder)(te_s *te);
    // Tells the user, once the host's print request has come to nothing,
    // why a print or capture file was not written (which file, why, what to
    // do); null: the trace alone says it.
    void (*report)(te_s *te, const char *title, const char *message);
    // Milliseconds of a steady clock (the pause of a pending print channel);
    // null: the window layer's tick count.
    int64_t (*now_ms)(te_s *te);
};

// A new terminal that reports to `host` (copied; null: no host), made and
// bound as TESimpleInit makes one. Null when it cannot be made.
te_s *TECreate(const te_host *host, pgltagHWND *window);

// The calls the emulations make upward, by the names the session core knows
// them by; each goes through the terminal's own table.
void comout(te_s *te, int byte);
void bcomout(te_s *te, const void *bytes, int count);
void app_screen_update_cursor(te_s *te, int column, int row);
void windowSizeChanged(te_s *te, int columns, int rows);
printjob *pmopen(te_s *te);
bool te_print_write(te_s *te, printjob *job, int byte);
void te_print_close(te_s *te, printjob *job);
void te_set_title(te_s *te, const char *text);
void te_report(te_s *te, const char *title, const char *message);
const char *te_codepage_path(te_s *te, int ibm);

// Path of the code-page file ("codepage.dat", or "ibmcodepage.dat" when ibm
// is non-zero) under $ZEL_RESOURCE_DIR, then $RDROOT (each searched at its
// top and in its data/ folder); the empty text when there is none. The text
// stays valid until the next call.
const char *te_default_codepage_path(int ibm);
