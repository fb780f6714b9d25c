// The text-cell window ("fws"): the drawing surface of both block-mode
// engines, held in the window group of `te3270`.
//
// Rows are numbered from the bottom (row 0 is the bottom screen row; rows
// `scr_rows` to `buf_rows` - 1 are history above it; see row_numbering.h).
// Every row of `text_buf` and `attr_buf` is 160 cells wide. Each row has a
// sorted list of extended-attribute nodes (a font, and optionally colours for
// a number of cells, in force from a column on); the top buffer row always
// has one at column 0 with the default font.
//
// The buffers and lists are the model; nothing here draws: the render step
// draws from them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ibm/te3270.h"

// Checked cell access: a row below `buf_rows` and a column below 160 give
// the cell, anything else is a caller's fault: debug builds stop there,
// release builds refuse it with null.
uint16_t *fws_text_cell(te3270 *te, int row, int col);
uint8_t *fws_attr_cell(te3270 *te, int row, int col);
bool fws_cell_valid(const te3270 *te, int row, int col);

// The changed span the render step draws from: marking widens it to take in
// the cells (rows bottom-up, top >= bottom); taking hands it over and
// empties it, false when nothing changed.
void fws_mark_changed(te3270 *te, int top_row, int left_col, int bottom_row, int right_col);
// A node change at a cell: the rest of its row and the rows below that take
// their attributes from it.
void fws_mark_changed_from(te3270 *te, int row, int col);
bool fws_take_changed(te3270 *te, int rect[4]);
// The same with the changed columns of each row of the span: first[i] and
// last[i] for row rect[2] + i (first > last when none changed), for the rows
// up to rect[0] or kFwsTrackedRows, whichever is fewer.
bool fws_take_changed_rows(te3270 *te, int rect[4], int16_t first[kFwsTrackedRows], int16_t last[kFwsTrackedRows]);

// Storage for the window's heap records; null on failure.
void *doalloc(size_t len);
void dofree(void *p);
void *dogalloc(size_t len);
void dogfree(void *p);

// The attribute given to written text, and the colours that follow it.
void fws_setattr(te3270 *te, uint8_t attr);
void fws_addattr(te3270 *te, uint8_t bits);
void fws_subattr(te3270 *te, uint8_t bits);
void swap_colors(te3270 *te, uint8_t attr);
void setup_attr(te3270 *te, pgltagHWND *dc);
void setattr(te3270 *te, pgltagHWND *dc, int row, uint8_t attr, const extattr_node *node, const extattr_node *range);

// Extended attributes (fws_extattr.cpp).
extattr_node *dup_extattr(int col, const extattr_node *node);
extattr_node *get_posattr(te3270 *te, int row, int col);
bool check_change_in_extattr(te3270 *te, const extattr_node *node);
extattr_node *remove_extattr(te3270 *te, int row, int col, int keep_default);
void add_extattr(te3270 *te, int row, extattr_node *node);
void free_extattr(te3270 *te, int row, extattr_node *node);
void free_extattr_node(te3270 *te, extattr_node *node);
void delete_extattr_line(te3270 *te, int row, int all);
void free_screen_extattrs(te3270 *te, int last_row, int all);
// The list invariants, checked after each change in debug builds; true when
// every row list is sorted with one node per column, bit 7 marks exactly the
// node columns, the top buffer row has its column-0 node and no colour range
// passes its row.
bool fws_extattr_consistent(const te3270 *te);

// Fonts (fws_fonts.cpp).
fontlist_node *newfont(te3270 *te, const char *face, int height, int charset, LOGFONT *desc);
int getfont(te3270 *te, fontlist_variant *variants, const char *face, int height, int charset);
int getfontIndirect(te3270 *te, fontlist_variant *variants, LOGFONT *desc);
void deletefont(te3270 *te, fontlist_node *entry);
void free_fontlist(te3270 *te);
// A counted reference for a node or `default_attr`.
void fws_font_addref(fontlist_node *entry);
const char *set_system_font_name(te3270 *te, const char *name);
const char *set_apl_font_name(te3270 *te, const char *name);
const char *set_asian_font_name(te3270 *te, const char *name);

// The default font, font sets and auto-sizing (fws_fonts.cpp). The size
// fitting gives the largest trial sizes, never raised, at least 1, whose
// "A" (bold italic) and "a" fit the cell that the client area gives each of
// the screen rows and `autosize_cols` columns.
void do_newfont(te3270 *te, fontlist_node *entry, int charset, int repaint);
int fws_newfontIndirectBasic(te3270 *te, LOGFONT *desc, int charset, int repaint);
int change_to_newfont(te3270 *te, LOGFONT *desc, int charset, int repaint, int autosize, int *size_table, int cols,
                      void (*enum_proc)(), void (*size_proc)());
int fws_autosize(te3270 *te, int repaint, int on, int *size_table, int cols, void (*enum_proc)(), void (*size_proc)());
int fws_newfontIndirectBasicEx(te3270 *te, const LOGFONT *desc, int charset, int repaint, int autosize, int *size_table,
                               int cols, void (*enum_proc)(), void (*size_proc)());
void fws_fit_font_size(te3270 *te, int width, int height, const char *face, int charset, int *fit_width,
                       int *fit_height);
// The height of a text row for the font selected in `dc`, in pixels: its
// glyphs lie whole inside it (0 without a font).
int fws_text_height(pgltagHWND *dc);
pgltagGDIOBJ *GetAPLFont(te3270 *te);
pgltagGDIOBJ *GetAsianFont(te3270 *te);
// The client rectangle less the status line's two row heights at its bottom.
int GetClientRectEx(te3270 *te, pgltagHWND *window, pgltagRECT *rect);

// Creation and release (fws_stdio.cpp).
void StdInit(te3270 *te, pgltagHWND *window);
int newstdio(te3270 *te, int rows, int cols, int history);
void InitStdio(te3270 *te);
void SetupStdioDC(te3270 *te, pgltagHWND *dc);
void freestdio(te3270 *te);
void memset_w(void *buffer, uint16_t value, size_t bytes);
// The window size that shows the largest visible area (for zooming).
int stdio_maxwidth(te3270 *te);
int stdio_maxheight(te3270 *te);
int OnEraseBackGround(te3270 *te);
int GetWindowRectEx(te3270 *te, pgltagHWND *window, pgltagRECT *rect);

// Device-context requests: nested, released in reverse order. Null when the
// window has none (a headless context).
pgltagHWND *fws_prime(te3270 *te);
void fws_release(te3270 *te);

// Text output (fws_output.cpp). putStdio writes bytes / 2 characters at the
// caret and returns the number of automatic wraps; flags bit 0 brings the
// view to the caret, bit 1 stores without drawing. fws_puts (8-bit text) and
// fws_puts_uc16 (16-bit, `bytes` counting bytes) return 1 for no text, else
// putStdio's result + 1.
int putStdio(te3270 *te, int bytes, const uint16_t *chars, int flags);
void update_line(te3270 *te, const uint16_t *chars, int n, int flags);
int fws_puts(te3270 *te, const char *text, int count, int flags);
int fws_puts_uc16(te3270 *te, const uint16_t *text, int bytes, int flags);

// The Unicode form of each APL code by the low byte of a character, 0 when it
// has none (fws_apl.cpp).
extern const uint16_t aplToUnicode[256];

// Line-drawing characters (fws_linedraw.cpp): the program for the low byte
// of a character, null when it has none, and drawing one into a cell
// (filled with the background colour first).
const uint8_t *aplToGraphics(int code);
void lineDrawCharacter(te3270 *te, pgltagHWND *dc, int x, int y, int w, int h, int code);

// Clearing and caret position (fws_clear.cpp).
int fws_getx(te3270 *te);
int fws_gety(te3270 *te);
void fws_clearscreen(te3270 *te);

// Caret (fws_caret.cpp).
void caret_show(te3270 *te);
void caret_hide(te3270 *te);
void caret_new(te3270 *te);
void caret_visible(te3270 *te, int on);
void caret_blink(te3270 *te);
void caretset(te3270 *te, int col, int row, int scroll);
void fws_caretpos(te3270 *te, int col, int row, int scroll);
int fws_showcaret(te3270 *te, int on);
int fws_blockcaret(te3270 *te, int block, int no_blink);
int fws_cbaselock(te3270 *te, int on);
void _paintStatus(te3270 *te);
void fws_do_focus(te3270 *te);
void fws_undo_focus(te3270 *te);

// Colours and colour ranges (fws_colors.cpp).
void fws_newfgc(te3270 *te, uint32_t color);
void fws_newbgc(te3270 *te, uint32_t color);
void fws_newwc(te3270 *te, uint32_t color);
void fws_newwpc(te3270 *te, uint32_t color);
void fws_newwpattern(te3270 *te, int pattern);
void fws_setcolormode(te3270 *te, int mode);
int fws_setcolor(te3270 *te, int row, int col, int count, uint32_t fg, uint32_t bg);
// fws_setcolor unless every cell already has the pair (nothing is marked
// for drawing then); 1 when it set the range.
int fws_setcolor_changed(te3270 *te, int row, int col, int count, uint32_t fg, uint32_t bg);
int fws_resetcolor(te3270 *te, int row, int col, int len);

// Geometry and row drawing (fws_geometry.cpp).
void lineoutDC(te3270 *te, pgltagHWND *dc, int row, int col, int len, int hide, int validate);
void sizewnd(te3270 *te, int unused1, int unused2);
void dispcalc(te3270 *te, int caret, int *view_out);
int fws_scrsize(te3270 *te, int *size);
int fws_set_scrollbacklines(te3270 *te, int lines);
int fws_setredraw(te3270 *te, int on);
int fws_setwrapline(te3270 *te, int on);
void notify_status_changed();

// Painting and the status line (fws_paint.cpp). Drawing happens only here
// and in lineoutDC: at a flush point (a paint, update_screen_now,
// just_update_screen_now, update_workspace_now) the render step draws the
// changed span the buffers marked (fws_render).
pgltagHWND *setuphdc(te3270 *te);
int releasehdc(te3270 *te);
pgltagHWND *setup_memory_hdc(te3270 *te);
void release_memory_hdc(te3270 *te);
void fws_render(te3270 *te);
// The status line's two texts as painted: the position field (row from the
// top, column, both from 1: "001/001") and the status text cut to 35
// characters; false when there is no status text.
void fws_status_position(const te3270 *te, char out[8]);
bool fws_status_text(const te3270 *te, char out[36]);
// The colours the status line is painted in: its ink (text, separator line)
// and its background.
uint32_t fws_status_foreground(const te3270 *te);
uint32_t fws_status_background(const te3270 *te);
void stdiopaint(te3270 *te, pgltagHWND *dc, const pgltagRECT *rect);
void stdiopaintEx(te3270 *te, pgltagHWND *dc, const pgltagRECT *rect, int flags, int selection);
void paintStatus(te3270 *te, pgltagHWND *dc);
void clearStatus(te3270 *te);
void update_screen_now(te3270 *te);
long just_update_screen_now(te3270 *te);
void update_workspace_now(te3270 *te);

// Coordinates, view and scrolling (fws_view.cpp).
// Pixel to cell: outside the window a column is -32766 (left) or 32766
// (right of the view), a row 32766 (above) or -32766 (below the view); never
// an index.
int fws_x_to_cp(te3270 *te, int x);
int x_to_cp(te3270 *te, int x);
int y_to_cp(te3270 *te, int y);
// As cp_to_x and cp_to_y for a cell of the view, else 32766.
int cp_to_x_np(te3270 *te, int column);
int cp_to_y_np(te3270 *te, int row);
void Get_FWS_TextRectEx(te3270 *te, pgltagRECT *rect);
void _dispcalc(te3270 *te, int caret, int *view);
int fws_y_to_cp(te3270 *te, int y);
int cp_to_x(te3270 *te, int column);
int cp_to_y(te3270 *te, int row);
void Get_FWS_ClientRect(te3270 *te, pgltagRECT *rect);
void Get_FWS_TextRect(te3270 *te, pgltagRECT *rect);
int newscroll(te3270 *te, int rows, int columns, int history);
int fws_setscrl(te3270 *te, const int *region);
void update_scroll(te3270 *te, const int *view, int redraw);
void scrollcheck(te3270 *te, int direction);
void MoveZoomedWindow(te3270 *te, int repaint);

// Mouse selection (fws_selection.cpp).
void fws_startselection(te3270 *te, pgltagPOINT point, int flag);
void fws_updateselection(te3270 *te, pgltagPOINT point);
void fws_endselection(te3270 *te, pgltagPOINT point);
void TN3270_StartSelection(te3270 *te, pgltagPOINT point, int flag);
void TN3270_UpdateSelection(te3270 *te, pgltagPOINT point);
void TN3270_EndSelection(te3270 *te, pgltagPOINT point);
// 1 when a shown selection was taken off the screen, 0 when none was shown.
int TN3270_ClearSelection(te3270 *te);
void TN3270_PaintSelection(te3270 *te, pgltagHWND *dc, const pgltagRECT *rect);
// Top row, left column, bottom row, right column, inclusive, rows from the top;
// the cells of the screen the selection covers in view.
void TN3270_GetNormalizedSelection(te3270 *te, int out[4]);
int clear_tracking(te3270 *te);
