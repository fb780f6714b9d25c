// The Wyse 50 family and Wyse 60 emulations are not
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

const emproc wy50proc = {placeholderOut, placeholderKey, placeholderBlock, placeholderInit};
const emproc wy60proc = {placeholderOut, placeholderKey, placeholderBlock, placeholderInit};
