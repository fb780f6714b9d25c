// The screen model of the character terminal: emulator support shared by the
// families, the cell buffer and its operations, screen size, scrollback,
// blink and bell, the terminal's code pages, attribute and colour maps, cell
// access and the overlay windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "terminal/te.h"

// Emulator support.
void EmNew(te_s *te, int id);
int EmReset(te_s *te, int id);
int eminit(te_s *te);
int crpages(te_s *te, int count);
void EmClose(te_s *te);
void *EmAlloc(size_t size);
void EmFree(void *block);
void selpage(te_s *te, int page, int redraw);
// The shown page's rows, cell block, cursor and attribute saved into a page
// record, and put back from one (page changes and screen resizes share them).
void saveLiveState(const te_s *te, pagerec *page);
void loadLiveState(te_s *te, const pagerec *page);
void selnext(te_s *te);
void selprev(te_s *te);
void cpos(te_s *te, int row, int col);
void cgoto(te_s *te);
int fvcols(te_s *te);
void dowrap(te_s *te, int fromlf);
void newline(te_s *te);
void EmOutChar(te_s *te, chattr cell);
const char *defkey(te_s *te, int key);
void fnkey(te_s *te, int key);
void skey(te_s *te, const char *text);
void prcurlin(te_s *te, int row);
int prscreen(te_s *te);

// Screen buffer operations.
void vclear(te_s *te);
// Clears the screen; with toScrollback its rows go into the scrollback first.
void vclear2(te_s *te, int toScrollback);
void vclreol(te_s *te, int row, int col);
void _vclreol(te_s *te, int row, int col, int resetlattr);
void vclrbol(te_s *te, int row, int col);
void _vclrbol(te_s *te, int row, int col, int resetlattr);
void vclreos(te_s *te, int row, int col);
void verasech(te_s *te, int row, int col, int n);
void vinsert(te_s *te, chattr cell, int advance);
void vdelete(te_s *te, int n);
void viline(te_s *te, int row);
void vdline(te_s *te, int row);
void vdscroll(te_s *te, int row);
void vuscroll(te_s *te, int row, int draw);
void vsline(te_s *te, int from, int to, int left, int right);
void vredraw(te_s *te);
void _vredraw(te_s *te, int r0, int c0, int r1, int c1, int skipblank, int clear);
void _vreline(te_s *te, const chattr *cells, int from, int to);
void testdisp(te_s *te, int ch);

// Screen size and 132-column mode.
void vsetsize(te_s *te, int rows, int cols, int force);
void _vsetsize(te_s *te, int rows, int cols, int force, int reflow);
void set132col(te_s *te, int mode);
void setvlines(te_s *te, int n);

// Scrollback ring.
int sbinit(te_s *te, int n);
// Rows the ring has cells for: it grows toward sbrows as rows arrive.
int sbcapacity(const te_s *te);
void sbrelease(te_s *te);
void sbaddline(te_s *te, int row);
// The blank of ring cells no host wrote: the default attribute of the
// session's own colours. In a terminal with a colour map the default
// attribute in force follows the host's colour renditions (they remap the
// map), and a row kept in the ring must not take the ground in force when
// it was placed there.
chattr sbblank(te_s *te);
// Screen row `row` no longer continues the line of the row above it (of the
// ring's newest row for row 0): the host erased it, or moved another row into
// its place.
void sbendlineinto(te_s *te, int row);
void sbdisplay(te_s *te, int n);
void sbnext(te_s *te, int n);
void sbprev(te_s *te, int n);
void sbreset(te_s *te);
void sbvsline(te_s *te, int from, int to);
// Puts the live rows back after a scrolled-back view (redrawn when draw is set).
void sbleaveview(te_s *te, int draw);
// Debug builds: no two live rows, and no live row and ring row, share cells.
void sbcheckrows(const te_s *te);

// Blink, bell, program keys and answerback.
void *TimerCB(te_s *te);
void EmBlink(te_s *te);
void EmDrawBlink(te_s *te, int r0, int c0, int r1, int c1, int phase);
chattr EmGetBlinkAttr(te_s *te, chattr cell, int phase);
void EmStartBlink(te_s *te);
void EmStopBlink(te_s *te);
void vblink(te_s *te, int on);
void vbell(te_s *te);
void setprgkey(te_s *te, int index, const char *text);
void clrprgkeys(te_s *te);
int sl_wru(te_s *te, const char *text);
// The bytes of an answerback text with its escapes resolved (0 bytes kept).
std::string sl_wru_bytes(const char *text);
int setscan(te_s *te, int mode);
void tesetlog(te_s *te, int rows, int cols);
void setbufout(te_s *te, int mode);

// Code pages of the terminal.
int TESetEmInCP(te_s *te, const char *path, const char *name);
int TESetVidCP(te_s *te, const char *path, const char *name);
int TESetKbdCP(te_s *te, const char *path, const char *name);
int TESetEmOutCP(te_s *te, const char *path, const char *name);
int TESetDECSGCP(te_s *te, const char *path, const char *name);
int TESetDECMNCP(te_s *te, const char *path, const char *name);
int TESetVT100SGCP(te_s *te, const char *path, const char *name);
int sl_charset(te_s *te, int n);

// Attribute and colour mapping.
extern const camapentry gstartupCAT[TE_MAPENTRIES];
extern const chattr numattr[TE_COLORSETTINGS];
extern const uint32_t default_RGBMap[16];
chattr EmSetAttr(te_s *te, chattr attr);
chattr EmSetColorAndAttr(te_s *te, chattr attr);
void EmMapColor(te_s *te, chattr combination, int colour, int dflt);
void _EmMapColor(te_s *te, chattr combination, int colour, int dflt);
chattr EmGetDefaultAttr(te_s *te);
chattr EmGetDefDefaultAttr(te_s *te);
chattr EmGetColorBits(te_s *te, chattr attr);
chattr EmGetDefColorBits(te_s *te, chattr attr);
uint64_t EmGetInuseColor(te_s *te, chattr attr);
uint64_t EmGetUserColor(te_s *te, chattr attr);
void EmResetColorMap(te_s *te);
void EmCopyColorMap(camapentry *dst, const camapentry *src);
void attroff(te_s *te, attrsave *save);
void attron(te_s *te, const attrsave *save);
void teRGBFillDefault(te_s *te);

// Cell access.
chattr get_vscreen(te_s *te, int column, int row);
uint16_t get_vscreen_unicode(te_s *te, int column, int row);
chattr get_vscreen_relative(te_s *te, int column, int row, int offset);
void set_vscreen(te_s *te, int column, int row, chattr cell);
void fill_vscreen(te_s *te, chattr cell);
chattr *get_vscreen_ptr(te_s *te, int row);
void set_vscreen_ptr(te_s *te, int row, chattr *pointer);
uint16_t chattr_to_tcs(te_s *te, chattr cell);
uint16_t chattr_to_unicode(te_s *te, chattr cell);

// Overlay windows.
void overlayInitialize(te_s *te);
void overlayDestroy(te_s *te);
te_s *overlayRedraw(te_s *te);
chattr overlayGetVscreen(te_s *te, int column, int row);
