// The IBM 3101/3151 emulation.
#include "terminal/te.h"

// Ignores host bytes, keys and block transmits; initialising stores a non-null name, and character
// lookups return the cell unchanged or its low byte.
void ib31emout(te_s *te, int byte) {}

const char *ib31emkey(te_s *te, int key)
{
    return nullptr;
}

void ib31emblk(te_s *te, int type, int value) {}

int ib31eminit(te_s *te, const char *name)
{
    if (name)
        te->tname2 = name;
    return 0;
}

chattr IbmGetCharSet(te_s *te, chattr cell)
{
    return cell;
}

int IbmGetTCSChar(te_s *te, chattr cell)
{
    return static_cast<int>(cell & 0xff);
}
