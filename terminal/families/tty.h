// The TTY emulation family: the four entries of its table.
#pragma once

#include "terminal/te.h"

void ttyemout(te_s *te, int byte);
const char *ttyemkey(te_s *te, int key);
void ttyemblk(te_s *te, int type, int value);
int ttyeminit(te_s *te, const char *name);
