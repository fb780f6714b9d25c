// The services of the session core that the character terminal calls: bytes
// to the host, the code-page file, the window title, the cursor and size
// reports, and the session's print job. The session core plugs its connection
// in through te_host_sender; until it does, replies go nowhere.
#pragma once

struct te_s;
struct app_s;

// Where bytes for the host go: the session core points this at its connection
// (a test or a replay tool at a recorder). Null drops the bytes.
using te_host_sender_fn = void (*)(te_s *te, const unsigned char *bytes, int count);
extern te_host_sender_fn te_host_sender;

void comout(te_s *te, int byte);
void bcomout(te_s *te, const void *bytes, int count);

// Path of the code-page file ("codepage.dat", or "ibmcodepage.dat" when ibm is
// non-zero); the empty text when there is none. The text stays valid until the
// next call.
const char *app_codepage_path(int ibm);

void app_set_te_title(app_s *session, const char *text);
void app_screen_update_cursor(te_s *te, int column, int row);
void windowSizeChanged(te_s *te, int columns, int rows);

// Print jobs of the session printer.
struct printjob;
printjob *pmopen(te_s *te);
bool WritePrintJob(printjob *job, int byte);
void ClosePrintJob(printjob *job);
