// The Wyse 50 family emulation.
#include "terminal/te.h"

void wy50emout(te_s *te, int byte) {}

const char *wy50emkey(te_s *te, int key)
{
    return nullptr;
}

void wy50emblk(te_s *te, int type, int value) {}

int wy50eminit(te_s *te, const char *name)
{
    if (name)
        te->tname2 = name;
    return 0;
}

chattr Wyse50GetCharSet(te_s *te, chattr cell)
{
    return cell;
}

int Wyse50GetTCSChar(te_s *te, chattr cell)
{
    return static_cast<int>(cell & 0xff);
}
