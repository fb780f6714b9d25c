// VT52 mode of the ANSI/VT family.
#pragma once

#include "terminal/te.h"
#include "terminal/vt.h"

// Work word with the row of an ESC Y address while its column is awaited.
constexpr int kVt52RowWord = 6;

// Enters VT52 mode (DECANM reset): VT52 subtype, 7-bit controls and replies.
void vt52enter(te_s *te);
// HT in VT52 mode: spaces to the next multiple of 8, at most the last column.
void vt52tab(te_s *te);
// The TCS code byte shows while the VT52 graphics flag (ESC F) is on, or 0
// when the byte shows as itself.
int vt52GraphicsChar(te_s *te, int byte);
