// The scrollback ring: rows that leave the top of the screen.
#include <cstdlib>

#include "terminal/te.h"
#include "terminal/te_screen.h"

int sbinit(te_s *te, int n)
{
    return 0;
}

void sbrelease(te_s *te)
{
    std::free(te->sbbuf);
    std::free(te->sbrowp);
    std::free(te->sblattr);
    te->sbbuf = te->sbend = nullptr;
    te->sbrowp = nullptr;
    te->sblattr = nullptr;
    te->sbbytes = 0;
    te->sbrows = te->sbcount = 0;
    te->sbhead = -1;
}

void sbaddline(te_s *te, int row) {}
void sbdisplay(te_s *te, int n) {}
void sbnext(te_s *te, int n) {}
void sbprev(te_s *te, int n) {}

void sbreset(te_s *te)
{
    sbdisplay(te, 0);
}

void sbvsline(te_s *te, int from, int to) {}
