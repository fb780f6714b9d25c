// The video layer of the character terminal: it draws the cells through the
// PGL calls into the session window (set-up and geometry, fonts, character
// output and flush, cursor and caret, scrolling and clearing, colours and the
// selection).
#pragma once

#include <cstdint>

#include "terminal/te.h"

// Video layer set-up and geometry.
te_s *VidInit(te_s *te, pgltagHWND *window);
te_s *vidcalc(te_s *te, int size);
int WMSize(te_s *te, int height, int width);
void vidsetlog(te_s *te, int rows, int cols, int statrows);
int vidstatline(te_s *te, int request, int column);
void vidAdjustRect(te_s *te, int *rect, int extendx, int extendy);
int vidAdjustY(te_s *te, int y);
void vidget_cols(te_s *te, int *out);
void vidset_kbd(te_s *te, int mode);

// Video fonts.
void VidLoadFont(te_s *te, const char *face, const char *cppath, const char *table, int slot, int style, int keepshape);
void vidDeleteFont(te_s *te, int slot);
void vidUnloadFonts(te_s *te);
void vidResizeFonts(te_s *te, int width, int height);
pgltagGDIOBJ *vidDetermineFont(te_s *te, int slot);
uint16_t vidSetInuseFont(te_s *te, chattr cell);
// Each TCS character's font choice is kept until a slot or the display table
// changes; whoever changes them outside the font calls above forgets them.
void vidForgetFontChoices(te_s *te);

// Character output and flush.
void VidOutChar(te_s *te, chattr cell);
te_s *ttflush(te_s *te);
// While the session core drains a fast host it holds the terminal's drawing:
// cells keep changing but nothing reaches the window. Releasing the hold
// leaves the screen to be repainted once (vredraw, then vidsync).
void vidsethold(te_s *te, int on);
// The window's background brush becomes one of the given colour; while
// drawing is held the last colour asked for is made at the release.
void vidSetBackgroundBrush(te_s *te, uint32_t rgb);
inline bool vidDrawing(const te_s *te)
{
    return te->vidactive && !te->vidhold;
}
int VidLineAttr(te_s *te, int lineattr);
// The pixel width of a cell on a shown row, by that row's own line attribute:
// `cellw` is the width of the row being drawn (the video cursor's), not of
// the row a pointer or a cell place is on.
int vidRowCellWidth(const te_s *te, int row);
pgltagHWND *vidGetDC(te_s *te);
void vidReleaseDC(te_s *te, pgltagHWND *dc);
int vidIsDBCS(te_s *te, int byte, int stream);
int vidQueueMove(te_s *te, int row, int column);
int vidRegionLineFeed(te_s *te, int top, int bottom);

// Cursor and caret.
void VidPos(te_s *te, int row, int column);
void vidsync(te_s *te);
void cursoroff(te_s *te);
void vidcurtype(te_s *te, int shape, int unused);
void VidBell(te_s *te);

// Video scrolling and clearing.
void VidClear(te_s *te);
void VidClearEx(te_s *te);
void VidClearEol(te_s *te, int row, int column);
void VidClearEos(te_s *te, int row, int column);
void VidInsLine(te_s *te, int row);
void VidDelLine(te_s *te, int row);
void VidScrollRegion(te_s *te, int from, int to);
void VidScrollComplexRegion(te_s *te, int from, int to, int firstcol, int lastcol);

// Colours of the video layer.
void VidSetAttr(te_s *te, uint64_t word);
te_s *PhysSetColor(te_s *te, uint64_t colour);
void PhysSetAttr(te_s *te, uint64_t word);
void *vidset_blink(te_s *te, int on);

// Selection.
void StartSelection(te_s *te, const int *point, int extend);
int UpdateSelection(te_s *te, const int *point);
void EndSelection(te_s *te, const int *point);
te_s *ClearSelection(te_s *te);
void VidGetSelectionCharRect(te_s *te, int *rect);
