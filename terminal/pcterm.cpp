// The PC TERM emulation.
#include "terminal/te.h"

// Drops host bytes, keys and block transmits; initialising stores a non-null name, and character
// lookups yield the unchanged cell or its low byte.
void pcemout(te_s *te, int byte) {}

const char *pcemkey(te_s *te, int key)
{
    return nullptr;
}

void pcemblk(te_s *te, int type, int value) {}

int pceminit(te_s *te, const char *name)
{
    if (name)
        te->tname2 = name;
    return 0;
}

chattr PCGetCharSet(te_s *te, chattr cell)
{
    return cell;
}

int PCGetTCSChar(te_s *te, chattr cell)
{
    return static_cast<int>(cell & 0xff);
}
