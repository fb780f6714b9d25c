// The IBM 3101/3151, PC TERM, Wyse 50 family and Wyse 60 emulations are not
// built yet. Until they are, each family's table holds this one no-op family:
// host bytes are dropped, keys translate to nothing, block transmit does
// nothing, and initialising records the terminal name.
#include "terminal/te.h"

namespace {

void placeholderOut(te_s *, int) {}

const char *placeholderKey(te_s *, int)
{
    return nullptr;
}

void placeholderBlock(te_s *, int, int) {}

int placeholderInit(te_s *te, const char *name)
{
    if (name)
        te->tname2 = name;
    return 0;
}

}  // namespace

const emproc ib31proc = {placeholderOut, placeholderKey, placeholderBlock, placeholderInit};
const emproc pcproc = {placeholderOut, placeholderKey, placeholderBlock, placeholderInit};
