// The 3270 screen read back as text: what an operator sees in each row, and
// where the fields start. Used by the test program zel-3270 and the tests to
// set the engine beside other 3270 clients.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct te3270;

// The screen rows from the top as UTF-8, trailing blanks removed: field
// attribute cells, nulls and the cells of non-display fields are blanks,
// every other cell its character in the context's locale (a graphic-escape
// character is shown as its code, unconverted).
std::vector<std::string> tn3270_screen_rows(te3270 *te);
// (address, attribute byte) of every field attribute, in address order.
std::vector<std::pair<int, int>> tn3270_screen_fields(te3270 *te);
