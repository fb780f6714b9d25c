// The character terminal record `te_s`: one per session, everything a
// character-cell terminal needs (binding and parser state, cursor and margins,
// the screen of cell words with pages and scrollback, attribute and colour maps,
// code-page tables, the video layer's state, printing, capture and the
// auxiliary port). The record is one zero-filled block made by TEInit and
// released by TEDestroy; every function of the terminal takes it first.
// GUI thread only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "support/ring_queue.h"
#include "terminal/chattr.h"
#include "terminal/te_host.h"

struct pgltagHWND;
struct pgltagGDIOBJ;
struct app_s;
struct UnicodeContext;
class voWindow;
struct te_s;

// Fixed limits of the record.
enum : int {
    TE_MAXROWS = 250,          // row pointers per screen, status line included
    TE_MAXCOLS = 132,
    TE_NPAGES = 6,
    TE_LATTRBYTES = 260,
    TE_PRGKEYS = 48,
    TE_FONTSLOTS = 21,
    TE_FALLBACKSLOT = 20,
    TE_MAPENTRIES = 16,
    TE_COLORSETTINGS = 17,
    TE_SBROWS = 10000,
    TE_SBCOLS = 80,
    TE_FIRSTBLOCKCELLS = 6600,
    TE_PARAMBYTES = 84,
    TE_PARAMCHARS = 80,
    TE_OUTQ = 1024,
    TE_PRCHANNELS = 6,
};

// Emulation ids (`emulation_id`).
enum : int {
    EM_NONE = 0,
    EM_VT320 = 1,
    EM_VT320_7 = 2,
    EM_VT220 = 3,
    EM_VT220_7 = 4,
    EM_VT100 = 5,
    EM_VT52 = 6,
    EM_ANSI = 7,
    EM_AT386 = 8,
    EM_SCOANSI = 9,
    EM_WYSE60 = 10,
    EM_WYSE60_25 = 11,
    EM_PCTERM = 12,
    EM_TVI950 = 13,
    EM_WYSE50 = 14,
    EM_TVI925 = 15,
    EM_TVI912 = 16,
    EM_ADM1 = 17,
    EM_IBM3101 = 18,
    EM_IBM3151 = 19,
    EM_IBM3151_25 = 20,
    EM_TTY = 21,
    EM_VT102 = 22,
    EM_IB3101 = 23,
    EM_VT420 = 31,
    EM_LINUX = 32,
    EM_WYCOL = 33,
    EM_ADDSVP = 34,
    EM_MAC = 35,
    EM_IDCOUNT = 36,
};

// Error numbers of the terminal, traced as "%s:%d error %d\n" under 0x40.
enum : int {
    TE_ERR_CELLBLOCK = 200,
    TE_ERR_PAGE = 202,
    TE_ERR_SCROLLBACK = 204,
    TE_ERR_FILEEXISTS = 1125,
    TE_ERR_FILEOPEN = 1126,
    TE_ERR_PIPESTART = 1129,
    TE_ERR_PIPECLOSE = 1130,
    TE_ERR_FILECLOSE = 1131,
    TE_ERR_CHARSET = 2087,
    TE_ERR_EMULATION = 2088,
};

// The four entries of an emulation family.
struct emproc {
    void (*emout)(te_s *te, int byte);
    const char *(*emkey)(te_s *te, int key);
    void (*emblk)(te_s *te, int type, int value);
    int (*eminit)(te_s *te, const char *name);
};

// One entry of a colour and attribute map.
struct camapentry {
    uint64_t attr;   // physical attribute word, PA_NOTSET defers to the user's map
    uint64_t color;  // colour byte in bits 24-31, 0xff000000 default
};

// What `selpage` swaps in and out of the record.
struct pagerec {
    chattr *rowp[TE_MAXROWS];
    chattr *cellbuf;
    chattr *cellend;
    uint8_t lattr[TE_MAXROWS];
    int bufcols;
    int bufbytes;
    int crow;
    int ccol;
    chattr attr;
    int hleft;
    int hright;
};

// One print channel.
struct prchannel {
    int state;       // 0 closed, 1 idle, 4 printing, 6 printer controller, 8 stop pending
    int type;        // 1, 2 file, 3 pipe, 4 print job, 5 screen, 6 capture; 0 none
    int options;     // 0x20 printer device, 0x80 form feed on close
    int fileflags;   // 0x1 append, 0x2 replace, 0x8 close when printing stops, 0x10 binary
    uint8_t holdstop;
    int stopmode;
    char *name;
    int64_t pause;
    void *device;
    int lines;
    int columns;
    int stopbyte;
};

// One font slot of the video layer.
struct vidfontslot {
    pgltagGDIOBJ *font[6];   // normal, bold, and their double-width and double-height forms
    char *face;
    char *cppath;
    char *tablename;
    void *glyphtable;        // TCS to glyph table of the font
    uint8_t tableborrowed;   // glyphtable belongs to another owner (the record's display table)
    int width;
    int height;
    int style;
    int keepshape;
    int loaded;
};

// Saved attribute state around redraws (`attroff`, `attron`).
struct attrsave {
    chattr attr;
    chattr fillattr;
    int protmode;
    int gmode;
    int insmode;
};

struct te_s {
    // Binding and parser state.
    pgltagHWND *hwnd;
    const emproc *proc;
    int emulation;
    int emflag;
    int selerase;
    int cleartosb;
    prchannel prch[TE_PRCHANNELS];
    int prcur;
    const char *tname2;
    int tsub;
    int emstate, emstate2, emstate3;
    int ch;
    char params[TE_PARAMBYTES];
    char *pcur;
    uint8_t tabs[TE_MAXCOLS];
    int autowrap;
    int pagemode;
    int kpmode;
    int ckmode;
    int regionon;
    int top, bottom;
    int vtmode1;
    int originmode;
    int left, right;
    int orgrow, orgcol;
    int savorgrow;
    int vtlevel, c1out, udklock, dcsstate, nrcmode, vt4207mode, dcsfirst;
    uint8_t rqsbuf[8];
    int rqspending, curvis, dcsparam;
    int savcol, savrow;
    chattr attr;
    chattr savattr;
    chattr fillattr;
    chattr protattr;
    chattr fillch;
    int protmode;
    int insmode;
    int vtwork[10];
    chattr sgrbits, savedcell;

    // Screen and pages.
    chattr *rowp[TE_MAXROWS];
    chattr *cellbuf, *cellend;
    pagerec *pages[TE_NPAGES];
    char *prgkeys[TE_PRGKEYS];
    int bufcols;
    int bufbytes;
    int mask7;
    int autoprint;
    int prextent;
    int prff;
    int emmode;
    int emwork1, pendkey, blkrow;
    int emwork2, kbdflags;
    int blinkon;
    int sendflag, markrow, markcol, blkcol;
    int kbdlock, emwork4, emwork5;
    int curpage;
    int emwork6, emwork7;
    int gmode;
    int csstate[16];
    chattr (*getcharset)(te_s *te, chattr cell);
    int (*gettcschar)(te_s *te, chattr cell);
    camapentry camap[TE_MAPENTRIES];
    camapentry usermap[TE_MAPENTRIES];
    uint64_t sgrwork[2];
    camapentry savemap[TE_MAPENTRIES];
    camapentry savemap2[TE_MAPENTRIES];

    // Scrollback.
    int sbview;
    int sbhead;
    int sbcount;
    int sbrows;
    int sbsavcol, sbsavrow;
    int sblast;
    int sbwidth;
    int sbstride;
    chattr **sbrowp;
    uint8_t *sblattr;
    int64_t sbbytes;
    chattr *sbbuf, *sbend;
    chattr *sbsavrowp[TE_MAXROWS];
    uint8_t sbsavlattr[256];
    chattr sbsavattr;

    // Video state.
    uint8_t vidflags[6];   // the third is pendwrap
    int rows, cols;
    int crow, ccol;
    int statrows;
    int xrows, xcols;
    int capab;
    int hleft, hright;
    int col132save;
    int col132;
    int col132req;
    uint8_t lattr[TE_LATTRBYTES];
    int vcols, vrows;
    int kbdmode, kbdmode2;
    uint8_t silencebel;
    pgltagHWND *hdc;
    pgltagGDIOBJ *bgbrush;
    pgltagGDIOBJ *fgpen;
    uint32_t fgrgb, bgrgb;
    int yinset, xinset, yorigin, xorigin;
    int vidactive;
    uint8_t vidhold;       // drawing held while the host sends at full speed
    uint8_t plainseq;      // the parser's fast path took this sequence's ESC
    uint8_t heldbrush;     // a background brush was asked for while held
    uint32_t heldbrushrgb; // its colour
    int vidcol, vidrow;
    int xpos, ypos;
    uint8_t posstale;
    uint8_t vidwrap;
    QUEUE vidq;            // output ring queue made by VidInit
    uint16_t outq[TE_OUTQ + 1];
    int outp;
    int jumplimit, jumpcount;
    int jumptop, jumpbottom;  // the band the waiting line feeds scroll
    uint8_t jumpmotion;
    int advances[TE_MAXCOLS];
    int cellw, cellh, basecellw;
    int vidlattr;
    uint8_t linechars;
    uint8_t revscreen;
    int winsize;
    int textheight, textwidth, scrollheight;
    int hiddenrows, hiddencols;
    int fitfont;
    int statsavcol, statsavrow, statmode;
    chattr curattr;
    uint64_t physcolor;
    uint64_t physattr;
    uint64_t physcolors;
    voWindow *overlay;
    uint16_t curshape;
    uint16_t cursoron;
    int caretw, careth, caretblink;
    uint8_t caretshown;
    int caretpos[2];
    uint8_t urlhilite;
    chattr urlattr;
    int nFonts;
    int curfont;
    pgltagGDIOBJ *hcurfont;
    vidfontslot fonts[TE_FONTSLOTS];
    uint8_t fontuse;       // fonts are chosen per character from the slots
    uint8_t selactive;
    int selanchorrow, selanchorcol, selendrow, selendcol;

    // Settings, tables and devices.
    char *auxpath;
    int auxport, auxbaud, auxparity, auxbits, auxstop, auxdsrdtr, auxrtscts, auxxon;
    int auxfd;
    int auxroute;
    int auxstate;
    int wantemul;
    int localecho;
    int charset;
    int bsdel;
    int cursorset;
    int ibmflag;
    UnicodeContext *ucontext;
    char *answerback;
    int ansbtrig;
    int npages;
    int mask7def;
    int tabexpand;
    int rettch;
    int vextend;
    int resizeok;
    char *captname, *captfile;
    int camode, captflags;
    int64_t prtime;
    char *captcmd;
    int castat;
    int kbdflags2;
    int colorset[45];
    uint16_t *incp;
    uint8_t *vidcp;
    uint16_t *kbdcp;
    uint8_t *outcp;
    uint16_t *uktab, *uktab2;
    uint16_t *decsg, *decmn, *vt100sg;
    char *fontspec;
    uint8_t colorlock;
    void *prjob;
    int blinkphase;
    int blinkrun;
    chattr blinkmask;
    int statwords[4];
    uint16_t curtype;
    uint8_t emkeys[64];
    int wyflag;
    FILE *captfp;
    FILE *prfile;
    uint8_t prclose;
    int captbufk;
    uint8_t ibmsend[4];
    uint8_t emopts[60];
    int redrawbg;
    int mbmode;
    uint8_t dbcslead;
    int dbcsrange[8];
    uint32_t rgbmap[16];
    app_s *session;        // opaque to the terminal: the session that runs it
    te_host host;          // where the terminal's calls upward go
    char *title;
    int titlelen, titlecap;

    // Font choice of the video layer: weight and line attribute the font in
    // use was made for, a forced new choice, the font size kept while the
    // buffer follows the window, and which slots hold Unicode coverage.
    int curbold, curlattr, fontrefresh, fontsize;
    uint8_t fontunicode[TE_FONTSLOTS];
    char scltext[8];   // the conformance-level parameters of DECSCL, cut to 5 characters
};

// The third video flag: the cursor stands past the last column awaiting a wrap.
inline uint8_t &te_pendwrap(te_s *te) { return te->vidflags[2]; }

// Every number a host chooses goes through this before it indexes or loops.
inline int EmClamp(long long value, int low, int high)
{
    if (high < low)
        return low;
    if (value < low)
        return low;
    if (value > high)
        return high;
    return static_cast<int>(value);
}

// Traces one error of the terminal under mask 0x40.
void TeError(const char *function, int line, int error);

// The record and its life.
te_s *TESimpleInit(te_s *te, pgltagHWND *window);
te_s *TEInit(te_s *te, const char *cppath, pgltagHWND *window);
void TEDestroy(te_s *te);
int TESetEmulation(te_s *te, int id);

// Dispatch.
extern const emproc ansiproc, ib31proc, pcproc, ttyproc, wy50proc, wy60proc;
struct telistrow {
    int id;
    const emproc *proc;
};
extern const telistrow telist[];
extern const char *const tl_emulate[EM_IDCOUNT];
extern const int terminals[];
extern const int terminal_count;
int TeNew(te_s *te);
void FixMyEmulator(te_s *te);
void TEemout(te_s *te, int byte);
const char *TEemkey(te_s *te, int key);
int TEeminit(te_s *te, const char *name);
void ttyout(te_s *te, int byte);
void dispcapt(te_s *te, int byte);
void svcmd(te_s *te, const char *text);
void dcomout(te_s *te, int byte);
int lsetstr(char **slot, const char *text);
const char *lgetstr(const char *text);
int lfreestr(char **slot);
int tezmprot();

// Emulator support.
void EmNew(te_s *te, int id);
int EmReset(te_s *te, int id);
int eminit(te_s *te);
int crpages(te_s *te, int count);
void EmClose(te_s *te);
void *EmAlloc(size_t size);
void EmFree(void *block);
void selpage(te_s *te, int page, int redraw);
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
void vclear2(te_s *te, int ignored);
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
void sbrelease(te_s *te);
void sbaddline(te_s *te, int row);
void sbdisplay(te_s *te, int n);
void sbnext(te_s *te, int n);
void sbprev(te_s *te, int n);
void sbreset(te_s *te);
void sbvsline(te_s *te, int from, int to);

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

// Capture, printing and the auxiliary port.
int setprint(te_s *te, int kind);
int chprint(te_s *te, int n);
void tprint(te_s *te, int byte);
int setcapt(te_s *te, int mode);
void capture(te_s *te, int byte);
FILE *cpopen(te_s *te, const char *name, int type, int isprint);
int cpclose(te_s *te, FILE *file, int type, int isprint);
int setaux(te_s *te, int bits);
bool useAuxPort(te_s *te);
int te_aux_send_char(te_s *te, int byte);
int te_aux_open_port(te_s *te);
void te_aux_close_port(te_s *te);
int te_aux_write_char(te_s *te, int byte);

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
void VidLoadFont(te_s *te, const char *face, const char *cppath, const char *table, int slot, int style,
                 int keepshape);
void vidDeleteFont(te_s *te, int slot);
void vidUnloadFonts(te_s *te);
void vidResizeFonts(te_s *te, int width, int height);
pgltagGDIOBJ *vidDetermineFont(te_s *te, int slot);
uint16_t vidSetInuseFont(te_s *te, chattr cell);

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

// Emulation families: the four entries of each and their character functions.
void ttyemout(te_s *te, int byte);
const char *ttyemkey(te_s *te, int key);
void ttyemblk(te_s *te, int type, int value);
int ttyeminit(te_s *te, const char *name);

void pcemout(te_s *te, int byte);
const char *pcemkey(te_s *te, int key);
void pcemblk(te_s *te, int type, int value);
int pceminit(te_s *te, const char *name);
chattr PCGetCharSet(te_s *te, chattr cell);
int PCGetTCSChar(te_s *te, chattr cell);

void ansiemout(te_s *te, int byte);
const char *ansiemkey(te_s *te, int key);
void ansiemblk(te_s *te, int type, int value);
int ansieminit(te_s *te, const char *name);
void vtparse(te_s *te, int byte);
void vtputucs(te_s *te, uint32_t codepoint);
void vtputc(te_s *te, chattr cell);
void vtadvance(te_s *te);
void vtcontrol(te_s *te);
void vt2control(te_s *te);
void erasedisplay(te_s *te, int selective);
void eraseline(te_s *te, int selective);
void insline(te_s *te, int n);
void delline(te_s *te, int n);
void savestat(te_s *te);
void restorestat(te_s *te);
void vt_ri(te_s *te);
void vt_hts(te_s *te);
void vt_backtab(te_s *te);
void vt_reset(te_s *te);
void ansicolor(te_s *te, int n);
void isofg(te_s *te, int n, int keep);
void isobg(te_s *te, int n, int keep);
void EmSCOSetForegroundPalette(te_s *te, int normal, int bright, int keep);
void EmSCOSetBackgroundPalette(te_s *te, int normal, int bright, int keep);
void vthome(te_s *te);
void vtqcontrol(te_s *te);
int vtpcontrol(te_s *te, int byte);
void dolattr(te_s *te, int row);
void vtlrmm(te_s *te, int on);
void vtracontrol(te_s *te);
void vtscmd(te_s *te, const char *text);
void sndcsi(te_s *te, const char *text);
void snddcs(te_s *te, const char *text);
void sndrep(te_s *te, int mode, int value);
void vt_ident(te_s *te, int secondary);
void dcstring(te_s *te, int byte);
void vt3reqsetting(te_s *te);
void vt3curinforep(te_s *te);
void vt3tabinforep(te_s *te);
void vt3savecurtabinfo(te_s *te, int n);
void vt3restcurinfo(te_s *te);
void vt3resttabinfo(te_s *te);
void vt3rstrcurtabinfo(te_s *te);
void vt3termstaterep(te_s *te);
void vt3resttermstate(te_s *te);
chattr AnsiGetCharSet(te_s *te, chattr cell);
int Vt100GetTCSChar(te_s *te, chattr cell);
int Vt200GetTCSChar(te_s *te, chattr cell);
int VTxxxNRCFromTCS(te_s *te, int code);

void ib31emout(te_s *te, int byte);
const char *ib31emkey(te_s *te, int key);
void ib31emblk(te_s *te, int type, int value);
int ib31eminit(te_s *te, const char *name);
chattr IbmGetCharSet(te_s *te, chattr cell);
int IbmGetTCSChar(te_s *te, chattr cell);

void wy50emout(te_s *te, int byte);
const char *wy50emkey(te_s *te, int key);
void wy50emblk(te_s *te, int type, int value);
int wy50eminit(te_s *te, const char *name);
chattr Wyse50GetCharSet(te_s *te, chattr cell);
int Wyse50GetTCSChar(te_s *te, chattr cell);

void wy60emout(te_s *te, int byte);
const char *wy60emkey(te_s *te, int key);
void wy60emblk(te_s *te, int type, int value);
int wy60eminit(te_s *te, const char *name);
chattr Wyse60GetCharSet(te_s *te, chattr cell);
int Wyse60GetTCSChar(te_s *te, chattr cell);
