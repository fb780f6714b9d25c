// The ANSI/VT family: VT52 to VT420, ANSI, SCO, AT386, Linux and Mac forms.
#include "terminal/te.h"

void ansiemout(te_s *te, int byte) {}

void ansiemblk(te_s *te, int type, int value) {}

int ansieminit(te_s *te, const char *name)
{
    if (name)
        te->tname2 = name;
    return 0;
}

void vtparse(te_s *te, int byte) {}
void vtputucs(te_s *te, uint32_t codepoint) {}
void vtputc(te_s *te, chattr cell) {}
void vtadvance(te_s *te) {}
void vtcontrol(te_s *te) {}
void vt2control(te_s *te) {}
void erasedisplay(te_s *te, int selective) {}
void eraseline(te_s *te, int selective) {}
void insline(te_s *te, int n) {}
void delline(te_s *te, int n) {}
void savestat(te_s *te) {}
void restorestat(te_s *te) {}
void vt_ri(te_s *te) {}
void vt_hts(te_s *te) {}
void vt_backtab(te_s *te) {}
void vt_reset(te_s *te) {}
void ansicolor(te_s *te, int n) {}
void isofg(te_s *te, int n, int keep) {}
void isobg(te_s *te, int n, int keep) {}
void EmSCOSetForegroundPalette(te_s *te, int normal, int bright, int keep) {}
void EmSCOSetBackgroundPalette(te_s *te, int normal, int bright, int keep) {}
void vthome(te_s *te) {}

