// Writing a character at the cursor for the ANSI/VT family: the character
// set, insert mode, wide characters and the deferred wrap at the row's end,
// and combining marks joined to the character before the cursor.
#include "support/utf8.h"
#include "terminal/compose.h"
#include "terminal/te_geometry.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/vt.h"

namespace {

// The video layer takes double-byte text apart itself only when the session
// leaves it to it (bits 4-7 of the encoding mode); else no byte is half of one.
bool videoDecodesDoubleBytes(const te_s *te)
{
    return (te->mbmode & 0xf0) != 0;
}

}  // namespace

void vtputucs(te_s *te, uint32_t codepoint)
{
    if (codepoint == 0 || codepoint == 0xfeff)
        return;
    if (codepoint > 0x10ffff)
        codepoint = UNICODE_REPLACEMENT_CHARACTER;
    vtputc(te, static_cast<chattr>(codepoint) << 32);
}

namespace {

// The status line is the row below the screen: text there stays on it.
bool onStatusLine(const te_s *te)
{
    return te->statrows && te->crow == te->rows;
}

// Moves past a character written in a row of the given width.
void advanceWithin(te_s *te, int width)
{
    te->ccol++;
    if (te->ccol < width)
        return;
    if (!(te->capab & VT_CAP_DEFERWRAP) && te->autowrap && !onStatusLine(te)) {
        dowrap(te, 0);
        return;
    }
    te->ccol = EmClamp(width - 1, 0, TE_MAXCOLS - 1);
    cgoto(te);
    if (te->autowrap && !onStatusLine(te))
        te_pendwrap(te) = 1;
}

}  // namespace

namespace {

// A character of width zero never moves the cursor: a combining mark joins
// the character in the cell before the cursor (the last column while a wrap
// is pending, the left half of a wide character) where a precomposed form
// exists; otherwise, and for zero-width spaces and joiners, it is dropped.
void joinZeroWidth(te_s *te, uint32_t mark)
{
    int row = te->crow;
    int col = te_pendwrap(te) ? te->ccol : te->ccol - 1;
    if (row < 0 || (row >= te->rows && !onStatusLine(te)) || col < 0 || col >= te->cols || !te->rowp[row])
        return;
    chattr base = get_vscreen(te, col, row);
    if (!base && col > 0) {
        chattr left = get_vscreen(te, col - 1, row);
        if (cell_wcwidth(static_cast<int32_t>(chattr_unicode(left))) > 1) {
            --col;
            base = left;
        }
    }
    if (!base || (base & CA_BLANK))
        return;
    uint32_t code = chattr_unicode(base);
    if (!code)
        code = chattr_to_unicode(te, base);
    uint32_t composed = code ? cell_compose(code, mark) : 0;
    if (!composed)
        return;
    chattr cell = (base & ~static_cast<chattr>(CA_CHARBITS | CA_UNICODE)) | (static_cast<chattr>(composed) << 32);
    set_vscreen(te, col, row, cell);
    if (vidDrawing(te)) {
        bool pending = te_pendwrap(te) != 0;
        _vredraw(te, row, col, row + 1, col + 1, 0, 0);
        te_pendwrap(te) = pending;
    }
}

}  // namespace

void vtputc(te_s *te, chattr c)
{
    if (te->rows <= 0 || te->cols <= 0)
        return;
    // The width is looked up once per character: CJK text spends much of
    // its time here.
    uint32_t given = chattr_unicode(c);
    int givenWidth = given ? cell_wcwidth(static_cast<int32_t>(given)) : 1;
    if (given && givenWidth == 0) {
        joinZeroWidth(te, given);
        return;
    }
    if (te_pendwrap(te)) {
        // A wrap the main screen left pending does not carry into the
        // status line.
        if (!onStatusLine(te))
            dowrap(te, 0);
        te_pendwrap(te) = 0;
    }
    bool halfOfDoubleByte = videoDecodesDoubleBytes(te) && vidIsDBCS(te, static_cast<int>(c & 0xff), 2);
    if (!halfOfDoubleByte && (c & 0x7ff) && te->getcharset)
        c = te->getcharset(te, c);
    int width = fvcols(te);
    uint32_t cp = chattr_unicode(c);
    bool wide = cp >= 0x1100 && width >= 2 && (cp == given ? givenWidth : cell_wcwidth(static_cast<int32_t>(cp))) > 1;
    if (te->insmode) {
        // A wide letter needs both its cells: inserting one would leave its
        // right half over the letter that follows.
        if (!wide || te->ccol + 1 >= width) {
            vinsert(te, c, 1);
            return;
        }
        vinsert(te, 0x20, 0);
        vinsert(te, 0x20, 0);
    }
    c |= te->attr & ~static_cast<chattr>(CA_CHARBITS | CA_UNICODE);
    if (wide && te->ccol + 1 >= width) {
        if (onStatusLine(te))
            return;
        dowrap(te, 0);
        width = fvcols(te);
    }
    // The status line, when shown, is the row after the screen's last.
    int rowsWritten = te->rows + (te->statrows ? 1 : 0);
    if (static_cast<unsigned>(te->crow) >= static_cast<unsigned>(rowsWritten))
        te->crow = EmClamp(te->crow, 0, rowsWritten - 1);
    if (static_cast<unsigned>(te->ccol) >= static_cast<unsigned>(te->cols))
        te->ccol = EmClamp(te->ccol, 0, te->cols - 1);
    EmOutChar(te, c);
    set_vscreen(te, te->ccol, te->crow, c);
    advanceWithin(te, width);
    if (wide) {
        set_vscreen(te, te->ccol, te->crow, 0);
        advanceWithin(te, width);
        // The right half is no character of its own; the video cursor
        // follows the terminal's.
        VidPos(te, te->crow, te->ccol);
    }
}

void vtadvance(te_s *te)
{
    advanceWithin(te, fvcols(te));
}
