// VT52 mode of the ANSI/VT family.
#pragma once

#include "terminal/te.h"

// Work word with the row of an ESC Y address while its column is awaited.
constexpr int kVt52RowWord = 6;

// The byte after ESC, and the two bytes after ESC Y, in VT52 mode.
void vt52escape(te_s *te, int byte);
// HT in VT52 mode: to the next multiple of 8, at most the last column.
void vt52tab(te_s *te);
