// Capture, printing and the auxiliary port of the character terminal.
#pragma once

#include <cstdio>

#include "terminal/te.h"

// Capture, printing and the auxiliary port.
int setprint(te_s *te, int kind);
int chprint(te_s *te, int n);
void tprint(te_s *te, int byte);
int setcapt(te_s *te, int mode);
void capture(te_s *te, int byte);
FILE *cpopen(te_s *te, const char *name, int type, int isprint);
int cpclose(te_s *te, FILE *file, int type, int isprint);
int setaux(te_s *te, int bits);
bool useAuxPort(te_s *te);
int te_aux_send_char(te_s *te, int byte);
int te_aux_open_port(te_s *te);
void te_aux_close_port(te_s *te);
int te_aux_write_char(te_s *te, int byte);
// "Capture" (0) or "Printer" (1), the names the trace gives the two users of
// cpopen; "Invalid" for anything else.
const char *getCaptureName(int pr);
// Called by the session's timer: a stop-pending channel with stop mode 0x2
// is stopped once its pause has passed since the last printed byte.
void prcheckpause(te_s *te);
// The connection has ended: nothing more can come for a print, so every
// printer mode the host left on ends (a job it would end with its own
// sequence, or after its pause, is completed now) and the next connection's
// output goes to the screen.
void prendconnection(te_s *te);
