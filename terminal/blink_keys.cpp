// Text blink, the bell, program keys, the answerback and scan-code mode.
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

void *TimerCB(te_s *te)
{
    return nullptr;
}

void EmBlink(te_s *te) {}
void EmDrawBlink(te_s *te, int, int, int, int, int) {}

chattr EmGetBlinkAttr(te_s *te, chattr cell, int)
{
    return cell;
}

void EmStartBlink(te_s *te) {}
void EmStopBlink(te_s *te) {}

void vblink(te_s *te, int on)
{
    te->blinkon = on ? 1 : 0;
}

void vbell(te_s *te) {}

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

int sl_wru(te_s *te, const char *text)
{
    return 0;
}

int setscan(te_s *te, int mode)
{
    if (mode == 1)
        te->kbdflags2 |= 0x80;
    else if (mode == 0)
        te->kbdflags2 &= ~0x80;
    return (te->kbdflags2 & 0x80) ? 1 : 0;
}

void tesetlog(te_s *te, int rows, int cols)
{
    vidsetlog(te, rows, cols, te->statrows);
}

void setbufout(te_s *, int) {}
