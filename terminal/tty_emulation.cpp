// The TTY emulation: a plain teletype.
#include "terminal/te.h"

void ttyemout(te_s *te, int byte) {}

const char *ttyemkey(te_s *te, int key)
{
    return nullptr;
}

void ttyemblk(te_s *te, int type, int value) {}

int ttyeminit(te_s *te, const char *name)
{
    if (name)
        te->tname2 = name;
    return 0;
}
