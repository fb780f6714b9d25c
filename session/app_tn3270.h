// A 3270 session's calls into its engine: sending what the engine has left
// for the host, the end-of-record mark, text the session shows on the 3270
// screen (the banner) and the EBCDIC locale of the session's code page.
#pragma once

#include <string>

struct app_s;

// Sends what the session's 3270 engine holds for the host (its framing is
// the engine's); nothing unless the session is connected and in 3270 mode.
void app_TN3270_tx_send_attempt(app_s *app, int unused);
// IAC EOR as a Telnet command, when the session has a connection that is up.
void app_sendeor(app_s *app);
void _app_sendeor(void *app);
// prefix + text (the text converted to EBCDIC) to the session's 3270 engine
// as one complete host record; the data stream's answer.
int TN3270_PutToEmulator(app_s *app, const std::string &prefix, const std::string &text);
// Text at the 1-based row and col of the 3270 screen in colour 0-12; a
// position off the screen is ignored.
void app_TN3270_WriteToEmulator(app_s *app, int colour, int row, int col, const char *text);
// The 3270 session's EBCDIC locale from its code-page name; other sessions
// are left as they are. `path` is not used.
void app_setemoutcp_ibm(app_s *app, const std::string &path, const std::string &name);
