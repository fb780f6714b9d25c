// The character terminal record `te_s` and its limits: one per session,
// everything a character-cell terminal needs (binding and parser state, cursor
// and margins, the screen of cell words with pages and scrollback, attribute
// and colour maps, code-page tables, the video layer's state, printing,
// capture and the auxiliary port), with its life and the dispatch to the
// emulation families. The record is one zero-filled block made by TEInit and
// released by TEDestroy; every function of the terminal takes it first.
// GUI thread only.
//
// The operations on the record live in the headers of their layer:
// te_screen.h (screen, buffer, attributes, cells), te_video.h (drawing),
// te_print.h (capture, printing, auxiliary port), te_geometry.h (the small
// bounds helpers), and one header per emulation family (vt.h, tty.h).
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
    TE_MAXROWS = 250,  // row pointers per screen, status line included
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
    TE_FONTCHOICES = 608,  // the TCS characters, whose font choices the video layer keeps
    TE_QSTATES = 512,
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
    // Holds only the blanks it was made with, in the colours of that time:
    // it takes the colours in force when it is first shown.
    uint8_t unshown;
};

// One print channel.
struct prchannel {
    int state;      // 0 closed, 1 idle, 4 printing, 6 printer controller, 8 stop pending
    int type;       // 1, 2 file, 3 pipe, 4 print job, 5 screen, 6 capture; 0 none
    int options;    // 0x20 printer device, 0x80 form feed on close
    int fileflags;  // 0x1 append, 0x2 replace, 0x8 close when printing stops, 0x10 binary
    uint8_t holdstop;
    int stopmode;
    char *name;
    int64_t pause;
    void *device;
    int lines;
    int columns;
    int stopbyte;
};

// The drawing state of the video layer that attribute and font changes
// set: what a queued change brings back when the queue is drawn.
struct vidqstate {
    uint64_t physattr;
    uint32_t fgrgb, bgrgb;
    int curfont, curbold;
    pgltagGDIOBJ *hcurfont;
    uint64_t attr;
};

// A TCS character's font choice as the video layer keeps it: the slot that
// draws it (plus one; 0: not chosen yet), the glyph it draws, and the TCS
// table's Unicode value the choice saw.
struct vidfontchoice {
    uint16_t unicode;
    uint16_t glyph;
    uint8_t slot;
};

// One font slot of the video layer.
struct vidfontslot {
    pgltagGDIOBJ *font[6];  // normal, bold, and their double-width and double-height forms
    char *face;
    char *cppath;
    char *tablename;
    void *glyphtable;       // TCS to glyph table of the font
    uint8_t tableborrowed;  // glyphtable belongs to another owner (the record's display table)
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

// A control sequence as the ANSI/VT parser hands it to its dispatch: the
// parameter text split at ";" and each field read once, after the final
// byte, into a saturated number (vt_sequence.h). Fields past the last slot are dropped.
enum : int {
    TE_SEQPARAMS = 32
};
struct vtsequence {
    int value[TE_SEQPARAMS];      // each field's number, read after the private marker
    uint8_t start[TE_SEQPARAMS];  // where each field's text begins in `params`
    uint8_t shape[TE_SEQPARAMS];  // digits only, digits then other bytes, or other bytes first
    int count;                    // fields kept: 1 + the ";" seen, at most TE_SEQPARAMS; 0 unread
    uint8_t marker;               // "<", "=", ">" or "?" before the first field, else 0
    uint8_t intermediate;         // the last byte 0x20-0x2F before the final, else 0
    uint8_t last;                 // the byte before the final, whatever it is
};

struct te_s {
    // Binding: the emulation, the window drawn into, and who runs the terminal.
    pgltagHWND *hwnd;
    const emproc *proc;
    int emulation;
    int emflag;
    const char *tname2;
    int tsub;
    int wantemul;
    app_s *session;  // opaque to the terminal: the session that runs it
    te_host host;    // where the terminal's calls upward go

    // Parser and the emulation families' own state.
    int selerase;
    int cleartosb;
    int emstate, emstate2, emstate3;
    int ch;
    char params[TE_PARAMBYTES];
    char *pcur;
    int vtmode1;
    int vtlevel, c1out, udklock, dcsstate, nrcmode, vt4207mode, dcsfirst;
    uint8_t rqsbuf[8];
    int rqspending, curvis, dcsparam;
    int vtwork[10];
    vtsequence vtseq;  // the last control sequence, parsed at its final byte
    int emmode;
    int emwork1, pendkey, blkrow;
    int emwork2, kbdflags;
    int sendflag, markrow, markcol, blkcol;
    int kbdlock, emwork4, emwork5;
    int emwork6, emwork7;
    int statwords[4];
    int wyflag;
    uint8_t pcesc;        // PC TERM: an ESC was seen in printer-controller mode
    uint8_t ibmsend[16];  // IBM 3101/3151 key strings built from parts, NUL-ended
    uint8_t emopts[60];
    char *title;
    int titlelen, titlecap;
    char scltext[8];  // the conformance-level parameters of DECSCL, cut to 5 characters
    int wyprtesc;     // Wyse print controller: an ESC came while printing

    // Cursor, margins, tab stops and modes.
    uint8_t tabs[TE_MAXCOLS];
    int autowrap;
    int pagemode;
    int kpmode;
    int ckmode;
    int regionon;
    int top, bottom;
    int originmode;
    int left, right;
    int orgrow, orgcol;
    int savorgrow;
    int savcol, savrow;

    // Attributes, character sets and colour maps.
    chattr attr;
    chattr savattr;
    chattr fillattr;
    chattr protattr;
    chattr fillch;
    int protmode;
    int insmode;
    chattr sgrbits, savedcell;
    int gmode;
    int csstate[16];
    chattr (*getcharset)(te_s *te, chattr cell);
    int (*gettcschar)(te_s *te, chattr cell);
    camapentry camap[TE_MAPENTRIES];
    camapentry usermap[TE_MAPENTRIES];
    uint64_t sgrwork[2];
    camapentry savemap[TE_MAPENTRIES];
    camapentry savemap2[TE_MAPENTRIES];
    int colorset[45];
    uint8_t colorlock;
    uint32_t rgbmap[16];

    // Screen, pages and line attributes.
    chattr *rowp[TE_MAXROWS];
    chattr *cellbuf, *cellend;
    pagerec *pages[TE_NPAGES];
    int bufcols;
    int bufbytes;
    int mask7;
    int curpage;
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
    int npages;
    int mask7def;
    int vextend;
    int resizeok;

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
    // Each held row's text length: every cell of the row from there to the
    // stride is a blank, so a width change learns a row's length without
    // reading its cells.
    uint8_t *sbtext;
    int64_t sbbytes;
    chattr *sbbuf, *sbend;
    chattr *sbsavrowp[TE_MAXROWS];
    uint8_t sbsavlattr[256];
    chattr sbsavattr;
    chattr *sbviewbuf;  // the rows shown while the view is scrolled back (rows x cols)
    int sbviewcols;

    // Video layer: drawing, output queue, cursor, blink, fonts and selection.
    int blinkon;
    uint8_t vidflags[6];  // the third is pendwrap
    int vcols, vrows;
    uint8_t silencebel;
    pgltagHWND *hdc;
    pgltagGDIOBJ *bgbrush;
    pgltagGDIOBJ *fgpen;
    uint32_t fgrgb, bgrgb;
    int yinset, xinset, yorigin, xorigin;
    int vidactive;
    uint8_t vidhold;        // drawing held while the host sends at full speed (2: by the video layer)
    uint8_t plainseq;       // the parser's fast path took this sequence's ESC
    uint8_t heldbrush;      // a background brush was asked for while held
    uint32_t heldbrushrgb;  // its colour
    int vidcol, vidrow;
    int xpos, ypos;
    uint8_t posstale;
    uint8_t vidwrap;
    QUEUE vidq;  // output ring queue made by VidInit
    uint16_t outq[TE_OUTQ + 1];
    int outp;
    // Attribute and font changes queued with waiting line feeds: the state
    // the queue began in, then the state after each change, in order.
    vidqstate qstates[TE_QSTATES + 1];
    int nqstates;
    int jumplimit, jumpcount;
    int jumptop, jumpbottom;  // the band the waiting line feeds scroll
    uint8_t jumpmotion;
    // More line feeds in one burst than are worth scrolling: the frame is
    // given up (held by the video layer itself, vidhold 2) and the next flush
    // repaints it once from the cells. The counters let tests see how often
    // the frame moved.
    uint32_t vidscrolls, vidrepaints;
    uint32_t vidruns;  // text calls of runs of cells, for the same tests
    int burstlines;    // line feeds at a band's bottom since the last vidsync
    // The last burst gave up its frame: a host that sent a screen's worth of
    // lines in one burst most often sends the next alike, so that burst gives
    // the frame up at its first line feed instead of scrolling it line by
    // line first.
    uint8_t burstgaveup;
    uint8_t gaveupthisburst;
    uint32_t burstscrollsat;  // vidscrolls at the last vidsync
    // Host output of the ANSI/VT family draws nothing while it comes: the
    // cells it changed are marked here (a bit a column) and a scroll of a
    // full-width band waits as a count (jumpcount over jumptop..jumpbottom);
    // the next flush moves the frame once and draws the marked cells from
    // the cells, as runs of one attribute.
    uint64_t viddirty[TE_MAXROWS][(TE_MAXCOLS + 63) / 64];
    uint8_t vidburst;        // set by each host byte of the family, cleared by every flush
    uint8_t vidlazy;         // something waits in viddirty or as a band scroll
    uint8_t vidrendering;    // the flush is drawing what waited
    uint8_t vidoverlaysdue;  // the frame moved under the overlay windows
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
    uint8_t overlayshown;  // the screen showed overlay cells at the last overlayRedraw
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
    uint8_t fontuse;  // fonts are chosen per character from the slots
    uint8_t selactive;
    int selanchorrow, selanchorcol, selendrow, selendcol;
    int seldrawnrow, seldrawncol;  // moving corner of the highlight on screen
    // The cell widths the highlight was drawn with, each row over its own
    // cells.
    int seldrawnbase;
    uint8_t seldrawnwide[TE_MAXROWS];
    char *fontspec;
    int blinkphase;
    int blinkrun;
    chattr blinkmask;
    uint16_t curtype;
    int redrawbg;
    int mbmode;
    uint8_t dbcslead;
    int dbcsrange[8];
    // Font choice of the video layer: weight and line attribute the font in
    // use was made for, a forced new choice, the font size kept while the
    // buffer follows the window, which slots hold Unicode coverage, and the
    // choices already made per character (forgotten whenever a slot or the
    // display table changes).
    int curbold, curlattr, fontrefresh, fontsize;
    uint8_t fontunicode[TE_FONTSLOTS];
    vidfontchoice fontchoices[2][TE_FONTCHOICES];  // without and with the stroke-drawn line characters
    // The characters of the Basic Multilingual Plane whose search of the
    // installed fonts is done (one bit each, forgotten with the choices): a
    // character no face has is searched for once, not at every draw.
    uint8_t fontsearched[0x10000 / 8];

    // Keyboard and what keys send.
    char *prgkeys[TE_PRGKEYS];
    int kbdmode, kbdmode2;
    int localecho;
    int bsdel;
    int cursorset;
    char *answerback;
    int ansbtrig;
    int tabexpand;
    int rettch;
    int kbdflags2;
    uint8_t emkeys[64];

    // Code pages and character-set tables.
    int charset;
    int ibmflag;
    UnicodeContext *ucontext;
    uint16_t *incp;
    uint8_t *vidcp;
    uint16_t *kbdcp;
    uint8_t *outcp;
    uint16_t *uktab, *uktab2;
    uint16_t *decsg, *decmn, *vt100sg;

    // Printing, capture and the auxiliary port.
    prchannel prch[TE_PRCHANNELS];
    int prcur;
    int autoprint;
    int prextent;
    int prff;
    char *auxpath;
    int auxport, auxbaud, auxparity, auxbits, auxstop, auxdsrdtr, auxrtscts, auxxon;
    int auxfd;     // -1 while the port is closed
    long auxlost;  // bytes that could not be written to the port
    int auxroute;
    int auxstate;
    char *captname, *captfile;
    int camode, captflags;
    int64_t prtime;
    char *captcmd;
    int castat;
    void *prjob;
    // Set while this terminal's print job is being opened or is open: its
    // opening may run a dialog's event loop, in which host bytes can ask for
    // the job again.
    bool prjob_opening;
    FILE *captfp;
    FILE *prfile;
    char *prfilename;  // the path the print file was opened at, for messages
    bool prlost;       // a failed write let go of the print file: the host's stop closes the channel
    // The open print (capture) file is written beside its name and replaces
    // it when the job ends whole: a failed job leaves the old file.
    bool prreplaces, captreplaces;
    uint8_t prclose;
    int captbufk;
};

// The third video flag: the cursor stands past the last column awaiting a wrap.
inline uint8_t &te_pendwrap(te_s *te)
{
    return te->vidflags[2];
}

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
// A new host in a window an earlier host used: the terminal as a new window's.
int TEResetForNewHost(te_s *te);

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
