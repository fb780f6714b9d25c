// Mouse, clipboard and scroll-bar steps of zel-session: presses, drags and
// releases sent to a session's view as the toolkit delivers them, the Copy and
// Paste commands, and the view's scroll bar.
#pragma once

#include <string>

struct app_s;

// Press at the centre of the first cell, move to the centre of the second and
// release there (columns and rows 0-based from the top-left cell); false
// without a view.
bool dragCells(app_s *app, int column0, int row0, int column1, int row1);
// Runs Copy and returns what the clipboard then holds.
std::string copyToClipboard(app_s *app);
// Puts the UTF-8 text on the clipboard and runs Paste.
void pasteFromClipboard(app_s *app, const std::string &utf8);
// Moves the view's scroll bar to the position; its value and maximum after
// the move, or false without a view.
bool moveScrollBar(app_s *app, int position, int *value, int *maximum);
// Bytes in C notation: \\, \n, \r, \t and \xNN for other controls; the
// rest (UTF-8 included) as they are.
std::string cEscaped(const std::string &bytes);
