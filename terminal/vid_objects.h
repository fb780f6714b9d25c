// Brushes and pens of the terminal's window. The terminal makes them through
// these few calls only, so the window layer's object calls are named in one
// place.
#pragma once

#include <cstdint>

struct pgltagGDIOBJ;
struct te_s;

pgltagGDIOBJ *vidMakeBrush(uint32_t rgb);
pgltagGDIOBJ *vidMakePen(uint32_t rgb);
void vidDeleteObject(pgltagGDIOBJ *object);
void vidSetClassBrush(te_s *te, pgltagGDIOBJ *brush);
