// The Wyse 60 emulation.
#include "terminal/te.h"

void wy60emout(te_s *te, int byte) {}

const char *wy60emkey(te_s *te, int key)
{
    return nullptr;
}

void wy60emblk(te_s *te, int type, int value) {}

int wy60eminit(te_s *te, const char *name)
{
    if (name)
        te->tname2 = name;
    return 0;
}

chattr Wyse60GetCharSet(te_s *te, chattr cell)
{
    return cell;
}

int Wyse60GetTCSChar(te_s *te, chattr cell)
{
    return static_cast<int>(cell & 0xff);
}
