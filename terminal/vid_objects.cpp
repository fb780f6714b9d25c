#include "terminal/vid_objects.h"

#include "terminal/te.h"

// The window layer does not make brush and pen objects yet: the window is
// painted in the colours the terminal sets as text and background colours,
// so no object is made and none needs deleting.
pgltagGDIOBJ *vidMakeBrush(uint32_t)
{
    return nullptr;
}

pgltagGDIOBJ *vidMakePen(uint32_t)
{
    return nullptr;
}

void vidDeleteObject(pgltagGDIOBJ *) {}

void vidSetClassBrush(te_s *, pgltagGDIOBJ *) {}
