// Text the session shows on a 3270 screen (the banner) and the EBCDIC
// locale it picks from a code-page name; the session's calls are thin
// wrappers over these.
#pragma once

#include <string>

#include "ibm/te3270.h"

// Feeds prefix + text, the text converted to EBCDIC, to the engine as one
// complete host record; returns what the data stream returns.
int tn3270_put_to_emulator(te3270 *te, const std::string &prefix, const std::string &text);
// Shows text at the 1-based row and col of the screen in colour 0-12 as two
// locally made Write records; a position outside the screen is ignored.
void tn3270_write_to_emulator(te3270 *te, int colour, int row, int col, const char *text);
// The EBCDIC locale of a code-page name: 0 US English (and any name not
// known), 7 UK English, 3 German, 2 French; the IBM code-page file's host
// pages 037, 285, 273 and 297 by their names as well.
int tn3270_locale_for_codepage(const std::string &name);
