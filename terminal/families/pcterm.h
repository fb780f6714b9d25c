// The PC TERM emulation family: the four entries of its table and its two
// character functions.
#pragma once

#include "terminal/te.h"

void pcemout(te_s *te, int byte);
const char *pcemkey(te_s *te, int key);
void pcemblk(te_s *te, int type, int value);
int pceminit(te_s *te, const char *name);
chattr PCGetCharSet(te_s *te, chattr cell);
int PCGetTCSChar(te_s *te, chattr cell);

// Message marks a host paints for a marked block send (cell bits 0-12).
enum : int {
    PC_MARK_START = 303,
    PC_MARK_END = 304,
};
