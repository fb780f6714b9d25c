// The window layer: one context per session window owns that window's
// graphics-engine screen (a 32-bit frame buffer with its update region), a
// QImage over the frame memory (made through the Qt Gui hooks that wininit
// installs; a headless program opened with winheadless has none), and the
// window handle the terminal engines draw through. It needs no widget: the main window, the view and the dialogs
// are reached through the tables below, which the session core and the Qt
// half of this folder fill; a headless tool fills none. Each window's screen
// carries its own colours, background mode, clip and update region, so
// nothing is loaded or saved when another window is drawn into. Qt main
// thread only; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/device.h"
#include "graphics/font_types.h"
#include "src/lib/pgl/pgl_application.h"

struct app_s;
struct pgl_s;
struct pgltagGDIOBJ;
// Declared, not included: a Qt header in every engine file would tie every
// program to Qt Core (its version tag), headless ones too.
class QImage;
class QString;
class QWidget;
template <typename T> class QList;
using QStringList = QList<QString>;
class PglView;
class TavApplication;
struct pgl_services;
struct pgl_highlights;

// The window handle, which is at the same time the window's device context.
// The window layer only creates and frees it; the PGL calls fill the rest.
struct pgltagHWND {
    pgltagGDIOBJ *font;
    pgltagGDIOBJ *brush;
    pgltagGDIOBJ *pen;
    uint32_t text_color;
    uint32_t bk_color;
    int32_t current_x;
    int32_t current_y;
    pgl_s *dc_pgl;
    pgl_s *wnd_pgl;
};

struct pgl_s {
    app_s *app;
    uint32_t fg_color;
    uint32_t bg_color;
    uint32_t cur_color;  // 0x00BBGGRR
    int32_t repaint_requested;
    int32_t caret_height;
    int32_t caret_width;
    int32_t caret_x;
    int32_t caret_y;
    int32_t caret_count;
    int32_t caret_blink;  // 0xFFFF: steady
    int32_t caret_drawn;
    int32_t shown;
    ZQDEVICE *screen;
    ZQFONTREC *font;
    pgltagHWND *hwnd;
    QWidget *frame;  // the session's main window (TavTeFrame)
    TavApplication *application;
    QImage *image;
    PglView *view;
    const pgl_services *services;  // what this window asks of its session
    int32_t font_size_calc;
    const uint16_t *sample_text;
    int32_t sample_length;
    int32_t sample_flags;
    // The window's invalid area: what a paint request paints, gathered by
    // the invalidation calls and emptied at the end of a paint.
    ZQRECT invalid;
    int32_t invalid_set;
    int32_t paint_posted;
    // The frame's pixels under the highlights laid over it (win_highlight.cpp).
    pgl_highlights *highlights;
};

enum : int {
    PGL_CARET_STEADY = 0xFFFF
};

// Coordinates and sizes reach this layer from host-driven engines. Far beyond
// any frame (the largest is 16384 pixels a side) they mean nothing more; held
// within this bound no sum or negation of two of them can overflow.
enum : int {
    PGL_COORDINATE_LIMIT = 1 << 24
};
inline int pgl_clamp_coordinate(int value)
{
    return value < -PGL_COORDINATE_LIMIT ? -PGL_COORDINATE_LIMIT
                                         : (value > PGL_COORDINATE_LIMIT ? PGL_COORDINATE_LIMIT : value);
}

// What the window layer asks of the session core and the front end for one
// window: a main window, the view, size changes and the update tick. The
// session fills it at start-up (winsetservices); each context keeps the table
// it was made with. A null entry, or no table, does nothing.
struct pgl_services {
    QWidget *(*create_frame)(app_s *app, int width, int height);     // app_create_frame
    void (*use_frame)(app_s *app, QWidget *frame);                   // app_use_frame
    PglView *(*get_widget)(app_s *app);                              // app_get_widget
    void (*onresize)(app_s *app, int width, int height, int force);  // app_onresize
    void (*ontimer)(app_s *app);                                     // app_ontimer
    // Paints the window's invalid area (message 15): brackets its drawing
    // between PGL_BeginPaint and PGL_EndPaint.
    void (*onpaint)(app_s *app);  // app_onpaint
};
// The table contexts made from now on get.
void winsetservices(const pgl_services *services);

// What the window layer asks of the widget toolkit: the application object,
// the main window's title, placement and lifetime, the bell, the dialogs and
// the clipboard. This folder's Qt half fills it (pgl_qt.h); without it a
// window is headless: no application, no dialogs (a question is answered no,
// an entry is not given), warnings still go to standard error.
struct pgl_toolkit {
    TavApplication *(*start)(int &argc, char **argv);
    int (*mainloop)();
    void (*beep)();
    void (*set_title)(QWidget *frame, const char *title);
    void (*show)(QWidget *frame, int width, int height);
    void (*position)(QWidget *frame, int *x, int *y);
    // Forgets the frame in the context when the frame is destroyed first.
    void (*watch)(pgl_s *pgl);
    void (*unwatch)(pgl_s *pgl);
    void (*fatal_error)(pgl_s *pgl, int code, const char *message);
    bool (*yes_no)(pgl_s *pgl, const char *title, const char *message);
    char *(*entry)(pgl_s *pgl, const char *title, int password, const char *message, const char *save_text, int *flags);
    char *(*copy_text)(pgl_s *pgl);
    // A box the user reads and closes: something went wrong and the session
    // goes on.
    void (*warning)(pgl_s *pgl, const char *title, const char *message);
    // The same box, shown without waiting for it to close: the caller may be
    // in the middle of host data, which a nested event loop must not reach.
    void (*warning_shown)(pgl_s *pgl, const char *title, const char *message);
};
void winsettoolkit(const pgl_toolkit *toolkit);

// What the window layer asks of Qt Gui: an image over a frame's memory (what
// views blit and tools save) and a paint request run from the event loop.
// wininit installs the Qt ones (gui_frames.cpp); a program that opens its
// windows with winheadless never loads Qt: no image, no posted paints.
struct pgl_gui_hooks {
    QImage *(*make_image)(unsigned char *memory, int width, int height, int pitch);
    void (*free_image)(QImage *image);
    // True when an event loop exists; then run() is called once from it.
    bool (*has_loop)();
    void (*post)(void (*run)());
};
void winsetguihooks(const pgl_gui_hooks *hooks);
const pgl_gui_hooks *winguihooks();

// Contexts, windows and repaint.
void winsetargs(int argc, char **argv);
// A context with Qt Gui behind it (images, posted paints): the product, its
// tests and the tools that save or show the frame.
pgl_s *wininit(app_s *app);
// A context over the frame memory alone: nothing of Qt is called or linked.
pgl_s *winheadless(app_s *app);
void winopen(pgl_s *pgl, QWidget *frame, int width, int height);
void winsetsize(pgl_s *pgl, int width, int height);
void winresize(pgl_s *pgl, int width, int height);
void winsettitle(pgl_s *pgl, const char *title);
pgltagHWND *wingethwnd(pgl_s *pgl);
void wingetclientrect(pgl_s *pgl, int *x, int *y, int *width, int *height);
void winfreepgl(pgl_s *pgl);
int winmainloop(pgl_s *pgl);
void winsetrepaint(pgl_s *pgl, const ZQRECT *rect);
void winsetupdate(pgl_s *pgl, int x, int y, int width, int height);
void winpaint(pgl_s *pgl, int whole);
void winbeginpaint(pgl_s *pgl);
void winendpaint(pgl_s *pgl);
void winontimer(pgl_s *pgl);
// Adds a rectangle (null: the whole frame) to the invalid area; delivers a
// paint request now (winsendpaint) or from the event loop (winpostpaint).
void wininvalidate(pgl_s *pgl, const ZQRECT *rect);
long winsendpaint(pgl_s *pgl);
int winpostpaint(pgl_s *pgl);
// Drops a context's waiting paint request (the context is going).
void winforgetposted(pgl_s *pgl);
uint32_t wingettickcount();
void winmessagebeep();
// Kept for callers; does nothing: every screen carries its own drawing state.
void pgl_contextswap(pgl_s *pgl);

// Caret colour, caret query and focus.
uint32_t winsetcurcolor(pgl_s *pgl, uint32_t color);
uint32_t wingetcurcolor(pgl_s *pgl);
int wincaretdrawn(pgl_s *pgl);
int wincaretinfo(pgl_s *pgl, int *x, int *y, int *width, int *height);
void windrawcaret(pgl_s *pgl);
void winsetfocushwnd(void *unused, pgltagHWND *hwnd);

// Drawing.
uint32_t winsetfgcolor(pgl_s *pgl, uint32_t color);
uint32_t winsetbgcolor(pgl_s *pgl, uint32_t color);
void windrawline(pgl_s *pgl, int x1, int y1, int x2, int y2);
void winfillrect(pgl_s *pgl, int x, int y, int width, int height);
// The part of the frame a fill of (x, y, width, height) covers and marks for
// repaint: held to the coordinate range and cut at the left and top edges.
// False when nothing is left of it.
bool winfillarea(int *x, int *y, int *width, int *height);
void winpatblt(pgl_s *pgl, int x, int y, int width, int height);
// Highlights over the frame, each taken off whole: the pixels it covered come
// back as they were. Drawing goes cell by cell (`cells` gives the grid, from
// its top-left corner): the ground takes a colour that stands out from it by
// the legible contrast (the caret colour for the caret, the ground inverted
// for a selection, else black or white) and the glyph the ground's colour.
// With `part`, only that part of the cells is drawn: its pixels are cells
// drawn again since, which the highlight is laid over anew. `kind` is one
// of PGL_HIGHLIGHT_CARET, PGL_HIGHLIGHT_SELECTION (pgl_drawing.h).
void winhighlight(pgl_s *pgl, int kind, const ZQRECT *cells, int cell_width, int cell_height, const ZQRECT *part);
void winunhighlight(pgl_s *pgl, int kind);
// Forgets every highlight without touching the frame (a new frame, a closing window).
void winforgethighlights(pgl_s *pgl);
void winscroll(pgl_s *pgl, int dx, int dy, int x, int y, int width, int height);
void winsetcliprect(pgl_s *pgl, int top, int left, int bottom, int right);
void winclearcliprect(pgl_s *pgl);
ZQFONTREC *wincreatefont(pgl_s *pgl, const char *face, int height, int width, int flags);
ZQFONTREC *winsetfont(pgl_s *pgl, ZQFONTREC *font);
void windrawtext(pgl_s *pgl, int x, int y, const void *text, int count, const int *advances, int flags);
void wingettextsize(pgl_s *pgl, const void *text, int count, int flags, int *width, int *height, int *baseline);

// Carets.
void winsetcaretsize(pgl_s *pgl, int width, int height);
void winsetcaretpos(pgl_s *pgl, int x, int y);
int winhidecaret(pgl_s *pgl);
int winshowcaret(pgl_s *pgl);
int winsetcaretblink(pgl_s *pgl, int time);
int wingetcaretblinktime(pgl_s *pgl);
int wingetcaretcount(pgl_s *pgl);
void handle_blink(pgl_s *pgl);
void handle_caret(pgl_s *pgl);

// Window fonts.
void font_setFontSizeCalc(pgl_s *pgl, int flag);
ZQFONTREC *font_createfont(pgl_s *pgl, const char *face, int height, int width, int flags);
void font_gettextsize(pgl_s *pgl, const void *text, int count, int flags, int *width, int *height, int *baseline);
void font_drawtext(pgl_s *pgl, int x, int y, const void *text, int count, const int *advances, int flags);
int font_unloadfont(pgl_s *pgl, ZQFONTREC *font);
char *font_findfont(const char *face, int height, int width, int *out_height);
// The name of the face's own bold face ("<face>-Bold") when its file is
// found; "" when the face has none.
std::string pglBoldFace(const char *face);
// The file of a face PGL_FindFaceForChar handed out; "" for any other face.
std::string pglInstalledFaceFile(const char *face);
// The folders searched for our own resources, in order: $ZEL_RESOURCE_DIR,
// <prefix>/share/quillon-zel, the window layer's source folder (fonts).
QStringList pglResourceFolders();
std::vector<std::string> pglResourceFolderList();
// Every window font is made through this pointer (GdCreateFont); tests put a
// counting stand-in here to pin the fitting steps.
extern ZQFONTREC *(*pgl_create_engine_font)(ZQDEVICE *psd, const char *name, int32_t height, int32_t width,
                                            const void *request);

// Message boxes, text entry, warnings and the clipboard. A box shows its
// text with control characters as visible escapes (the message's line
// breaks kept) and at most kBoxTextLimit characters of it, cut with "...".
constexpr int kBoxTextLimit = 4096;
void winshowfatalerror(pgl_s *pgl, int code, const char *message);
bool winshowyesno(pgl_s *pgl, const char *title, const char *message);
// Without a toolkit the message goes to standard error.
void winshowwarning(pgl_s *pgl, const char *title, const char *message);
char *wingetentry(pgl_s *pgl, const char *title, int password, const char *message, const char *save_text, int *flags);
// A failure the user caused and must see (a log-in macro that stopped): the
// message and a newline go to standard error, and a window's warning box
// titled "Warning" shows it without waiting for it to close. Returns what
// the write to standard error returns.
int winwarn(pgl_s *pgl, const char *message);
constexpr const char kWinWarnTitle[] = "Warning";
char *wingetcopytext(pgl_s *pgl);
