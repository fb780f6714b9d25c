// The ANSI/VT family: VT52 to VT420, ANSI, SCO, AT386, Linux and Mac forms.
#include "terminal/te.h"


const char *ansiemkey(te_s *te, int key)
{
    return nullptr;
}



void vt2control(te_s *te) {}
void vtqcontrol(te_s *te) {}
void dolattr(te_s *te, int row) {}
void vtlrmm(te_s *te, int on) {}
void vtracontrol(te_s *te) {}
void vtscmd(te_s *te, const char *text) {}
void sndcsi(te_s *te, const char *text) {}
void snddcs(te_s *te, const char *text) {}
void sndrep(te_s *te, int mode, int value) {}
void vt_ident(te_s *te, int secondary) {}
void dcstring(te_s *te, int byte) {}
void vt3reqsetting(te_s *te) {}
void vt3curinforep(te_s *te) {}
void vt3tabinforep(te_s *te) {}
void vt3savecurtabinfo(te_s *te, int n) {}
void vt3restcurinfo(te_s *te) {}
void vt3resttabinfo(te_s *te) {}
void vt3rstrcurtabinfo(te_s *te) {}
void vt3termstaterep(te_s *te) {}
void vt3resttermstate(te_s *te) {}

int vtpcontrol(te_s *te, int byte)
{
    return 0;
}

chattr AnsiGetCharSet(te_s *te, chattr cell)
{
    return cell;
}

int Vt100GetTCSChar(te_s *te, chattr cell)
{
    return static_cast<int>(cell & 0xff);
}

int Vt200GetTCSChar(te_s *te, chattr cell)
{
    return static_cast<int>(cell & 0xff);
}

int VTxxxNRCFromTCS(te_s *te, int code)
{
    return code;
}
