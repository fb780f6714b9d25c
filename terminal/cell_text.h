// A shown screen's cells as text, for the tools and tests that print what a
// terminal shows.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/chattr.h"

struct te_s;

// The character a cell shows, as a Unicode code point: through the
// emulation's own character-set lookup, so that line-drawing and national
// sets give the characters the screen shows.
uint32_t cellCodePoint(te_s *te, chattr cell);

// COUNT cells as UTF-8, trailing blanks trimmed (a scrollback row, say).
std::string cellsText(te_s *te, const chattr *cells, int count);

// One row of the shown screen as UTF-8 (overlay windows laid over the host's
// cells), trailing blanks trimmed; "" for a row outside the screen.
std::string rowText(te_s *te, int row);
