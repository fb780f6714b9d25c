// Text blink, the bell, program keys, the answerback and scan-code mode.
#include <algorithm>
#include <cstring>
#include <string>

#include "src/lib/pgl/pgl.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

void *TimerCB(te_s *te)
{
    // A selection being dragged stops the blink (blinkrun clear).
    if (te && te->blinkrun)
        EmBlink(te);
    return nullptr;
}

void EmBlink(te_s *te)
{
    if (!te || !te->blinkon)
        return;
    te->blinkphase++;
    EmDrawBlink(te, 0, 0, te->rows + te->statrows, te->cols, te->blinkphase);
}

namespace {

bool cellBlinks(const te_s *te, chattr cell)
{
    if (!cell || (cell & CA_ATTRSTART))
        return false;
    int index = chattr_combination(cell);
    uint64_t physical = te->camap[index].attr;
    if (physical == PA_NOTSET)
        physical = te->usermap[index].attr;
    return (physical & PA_BLINK) != 0;
}

}  // namespace

// Blinking cells are drawn as text is, through the glyph queue, so what the
// window shows in either phase is what a redraw of those cells shows.
void EmDrawBlink(te_s *te, int r0, int c0, int r1, int c1, int phase)
{
    if (!te || te->vidhold)
        return;
    // Host output still waiting for its flush is drawn first and ends the
    // burst: drawn within it, the blink's glyphs would only mark their cells,
    // and the flush would draw the cells' own text over the off phase.
    ttflush(te);
    r0 = EmClamp(r0, 0, TE_MAXROWS);
    r1 = EmClamp(r1, 0, EmClamp(te->rows + te->statrows, 0, TE_MAXROWS));
    int saveRow = te->vidrow, saveCol = te->vidcol;
    bool drawn = false;
    attrsave saved;
    attroff(te, &saved);
    for (int r = r0; r < r1; ++r) {
        const chattr *row = te->rowp[r];
        if (!row)
            continue;
        int last = EmClamp(c1, 0, std::min(te->cols, te->bufcols));
        if (te->lattr[r] & 0x3f)
            last = std::min(last, te->cols / 2);
        for (int c = r == r0 ? EmClamp(c0, 0, TE_MAXCOLS) : 0; c < last; ++c) {
            chattr cell = row[c];
            if (!cellBlinks(te, cell))
                continue;
            chattr shown = EmGetBlinkAttr(te, cell, phase);
            VidPos(te, r, c);
            EmSetColorAndAttr(te, shown & ~static_cast<chattr>(CA_CHARBITS));
            EmOutChar(te, shown);
            drawn = true;
        }
    }
    attron(te, &saved);
    if (drawn) {
        ttflush(te);
        VidPos(te, saveRow, saveCol);
    }
}

chattr EmGetBlinkAttr(te_s *te, chattr cell, int phase)
{
    if (phase % 2 == 0)
        return cell;
    if (te->blinkmask & CA_BLINK)
        cell = (cell & CA_ATTRPART) | 0x20;
    cell ^= te->blinkmask & 0xb00000;
    return cell;
}

void EmStartBlink(te_s *te)
{
    if (!te || te->blinkrun)
        return;
    te->blinkphase = 0;
    te->blinkrun = 1;
    WinStartTimedCallbackProc(te, nullptr, nullptr);
}

void EmStopBlink(te_s *te)
{
    if (!te || !te->blinkrun)
        return;
    te->blinkphase = -1;
    EmBlink(te);
    te->blinkrun = 0;
    WinStopTimedCallbackProc();
}

void vblink(te_s *te, int on)
{
    if (!te)
        return;
    if (on) {
        EmStartBlink(te);
    } else if (te->blinkrun) {
        EmStopBlink(te);
    } else if (te->blinkon && te->blinkphase % 2) {
        // Stopped by a drag while blank: the text comes back now.
        te->blinkphase = -1;
        EmBlink(te);
    }
    te->blinkon = on ? 1 : 0;
}

void vbell(te_s *te)
{
    if (te)
        VidBell(te);
}

void setprgkey(te_s *te, int index, const char *text)
{
    // The index comes from host text (DECUDK selectors): out of range is ignored.
    if (!te || index < 0 || index >= TE_PRGKEYS)
        return;
    lfreestr(&te->prgkeys[index]);
    if (text && *text)
        lsetstr(&te->prgkeys[index], text);
}

void clrprgkeys(te_s *te)
{
    for (char *&key : te->prgkeys)
        lfreestr(&key);
}

namespace {

// The byte of a one-letter escape (\r, \e, \$ ...), or -1.
int letterEscape(char e)
{
    static const char letters[][2] = {{'r', '\r'},   {'n', '\n'}, {'t', '\t'}, {'v', '\v'}, {'f', '\f'},  {'b', '\b'},
                                      {'e', '\x1b'}, {'$', '$'},  {'^', '^'},  {'"', '"'},  {'\'', '\''}, {'-', '-'}};
    for (const auto &l : letters)
        if (l[0] == e)
            return static_cast<unsigned char>(l[1]);
    return -1;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// Decodes the escape that starts with the backslash at text[i]; returns the
// index after it.
size_t decodeEscape(const char *text, size_t n, size_t i, std::string &out)
{
    char e = text[i + 1];
    int letter = letterEscape(e);
    if (letter >= 0) {
        out += static_cast<char>(letter);
        return i + 2;
    }
    if (e == '\\') {
        bool at = i + 2 < n && text[i + 2] == '@';
        out += at ? '@' : '\\';
        return i + (at ? 3 : 2);
    }
    if (e == 'x' || e == 'X') {
        int value = 0;
        size_t j = i + 2;
        for (; j < i + 4 && j < n; ++j)
            value = value * 16 + hexValue(text[j]);
        out += static_cast<char>(value);
        return j;
    }
    if (e >= '0' && e <= '9') {
        int value = 0;
        bool good = true;
        size_t j = i + 1;
        for (; j < i + 4 && j < n; ++j) {
            good = good && text[j] >= '0' && text[j] <= '7';
            value = value * 8 + (text[j] - '0');
        }
        out += static_cast<char>(good && value < 256 ? value : 0);
        return j;
    }
    out += '\\';
    out += e;
    return i + 2;
}

}  // namespace

std::string sl_wru_bytes(const char *text)
{
    std::string out;
    if (!text)
        return out;
    size_t n = std::strlen(text);
    size_t i = 0;
    while (i < n) {
        if (text[i] != '\\' || i + 1 >= n) {
            out += text[i];
            ++i;
            continue;
        }
        i = decodeEscape(text, n, i, out);
    }
    return out;
}

int sl_wru(te_s *te, const char *text)
{
    if (!te)
        return 0;
    // The answerback is a C string: a 0 byte ends what is sent.
    std::string bytes = sl_wru_bytes(text);
    lsetstr(&te->answerback, bytes.c_str());
    return 0;
}

int setscan(te_s *te, int mode)
{
    if (mode != -1) {
        if (mode)
            te->kbdflags2 |= 0x80;
        else
            te->kbdflags2 &= ~0x80;
    }
    int kbd = (te->kbdflags2 & 0x80) ? 4 : te->kbdflags2;
    vidset_kbd(te, kbd);
    return kbd;
}

void tesetlog(te_s *te, int rows, int cols)
{
    vidsetlog(te, rows, cols, te->statrows);
}
