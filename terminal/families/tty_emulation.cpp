// The TTY emulation: a glass teletype. Printable bytes are shown, BS, TAB, LF
// and CR move the cursor, every other control byte is shown as a glyph, and
// no escape sequence is interpreted. The buffer and the window move together:
// a row that fills up wraps the cells and the pixels at the same moment.
#include <strings.h>

#include "terminal/te.h"
#include "terminal/te_geometry.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/families/tty.h"

namespace {

struct TtyName {
    const char *name;
    const char *second;
    int subtype;
    int capability;
};

const TtyName kNames[] = {
    {"tty", "vt100", 1, 0},
    {nullptr, nullptr, 0, 0},
};

// The TTY works on the whole screen; never past what the video layer shows.
int ttyRows(const te_s *te)
{
    int rows = te->vrows < te->rows ? te->vrows : te->rows;
    return EmClamp(rows, 1, TE_MAXROWS);
}

int ttyCols(const te_s *te)
{
    int cols = te->vcols < te->cols ? te->vcols : te->cols;
    int stride = te->bufcols > 0 ? te->bufcols : cols;
    return EmClamp(cols, 1, EmClamp(stride, 1, TE_MAXCOLS));
}

// The cursor a host byte may index with.
void clampCursor(te_s *te)
{
    te->crow = EmClamp(te->crow, 0, ttyRows(te) - 1);
    te->ccol = EmClamp(te->ccol, 0, ttyCols(te) - 1);
}

// Moves the buffer's cursor and the window's to the next row, scrolling both
// at the bottom (the window collects the line feeds into one scroll).
void nextRow(te_s *te, bool carriageReturn)
{
    if (carriageReturn)
        te->ccol = 0;
    te->crow++;
    if (te->crow < ttyRows(te)) {
        if (carriageReturn)
            VidOutChar(te, 13);
        VidOutChar(te, 10);
        return;
    }
    if (te->pagemode) {
        te->crow = 0;
        cgoto(te);
        return;
    }
    te->crow = ttyRows(te) - 1;
    vuscroll(te, 0, 0);
    if (carriageReturn)
        VidOutChar(te, 13);
    VidOutChar(te, 10);
}

// A control byte shown as a glyph: stored as the character it stands for, so
// a redraw shows the same glyph and never acts on the byte (no bell).
chattr controlCell(te_s *te, int byte)
{
    unsigned tcs = te->incp ? te->incp[byte] : 0;
    if (tcs < 512 || tcs > 1119)
        tcs = TCS_REPLACEMENT;
    return (te->attr & ~static_cast<chattr>(CA_CHARBITS)) | CA_TCS | tcs;
}

void putCell(te_s *te, chattr cell)
{
    int last = ttyRows(te) - 1;
    int lastCol = ttyCols(te) - 1;
    if (!(te->pagemode && te->crow == last && te->ccol == lastCol)) {
        if (te->vidrow != te->crow || te->vidcol != te->ccol || te->vidwrap)
            cgoto(te);
        EmOutChar(te, cell);
        set_vscreen(te, te->ccol, te->crow, cell);
    }
    te->ccol++;
    if (te->ccol < ttyCols(te))
        return;
    nextRow(te, true);
}

}  // namespace

void ttyemout(te_s *te, int byte)
{
    byte &= 0xff;
    clampCursor(te);
    switch (byte) {
    case 0:
        // The fill a host pads with (a Telnet host's CR NUL among them) has
        // no glyph to show and no place in the row: it changes nothing.
        return;
    case 8:
        if (te->ccol > 0)
            te->ccol--;
        VidOutChar(te, 8);
        return;
    case 9: {
        // Never past the last column, also on screens whose width is not a
        // multiple of 8.
        int next = EmClamp((te->ccol / 8 + 1) * 8, te->ccol, ttyCols(te) - 1);
        chattr blank = (te->attr & ~static_cast<chattr>(CA_CHARBITS)) | 0x20;
        if (te->vidrow != te->crow || te->vidcol != te->ccol || te->vidwrap)
            cgoto(te);
        for (int c = te->ccol; c < next; ++c) {
            set_vscreen(te, c, te->crow, blank);
            if (te->tabexpand)
                EmOutChar(te, blank);
        }
        te->ccol = next;
        if (!te->tabexpand || te->vidcol != te->ccol)
            cgoto(te);
        return;
    }
    case 10: nextRow(te, false); return;
    case 13:
        te->ccol = 0;
        VidOutChar(te, 13);
        return;
    default: break;
    }
    if (byte < 32 || byte == 127) {
        putCell(te, controlCell(te, byte));
        return;
    }
    putCell(te, (te->attr & ~static_cast<chattr>(CA_CHARBITS)) | static_cast<chattr>(byte));
}

const char *ttyemkey(te_s *te, int key)
{
    switch (key) {
    case 319: return "\b";
    case 308: return "\x7f";
    case 316: return "/";
    default: return defkey(te, key);
    }
}

int ttyeminit(te_s *te, const char *name)
{
    if (name) {
        for (const TtyName *row = kNames; row->name; ++row) {
            if (strcasecmp(row->name, name) == 0) {
                te->tsub = row->subtype;
                te->tname2 = row->second;
                te->capab = row->capability;
                break;
            }
        }
    }
    te->prff = 0;
    te->getcharset = nullptr;
    te->gettcschar = nullptr;
    return te->tsub ? 0 : -1;
}
