// The IBM 3101/3151 emulation family: the four entries of its table, its two
// character functions and the block send.
#pragma once

#include "terminal/te.h"

void ib31emout(te_s *te, int byte);
const char *ib31emkey(te_s *te, int key);
void ib31emblk(te_s *te, int key, int value);
int ib31eminit(te_s *te, const char *name);
chattr IbmGetCharSet(te_s *te, chattr cell);
int IbmGetTCSChar(te_s *te, chattr cell);
void ibmblksend(te_s *te, int mode);

// Subtype bits of the three terminal names.
enum : int {
    IBM_SUB_3101 = 0x1,
    IBM_SUB_3151 = 0x2,
    IBM_SUB_3151_25 = 0x4,
};
