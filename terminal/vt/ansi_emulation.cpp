// The ANSI/VT family: VT52 to VT420, ANSI, SCO, AT386, Linux and Mac forms.
#include "terminal/te.h"
#include "terminal/vt.h"
#include "terminal/vt/vt_reports.h"

// Control sequences the main table leaves over: the requests that the host
// expects an answer to.
void vt2control(te_s *te)
{
    int ps = vtgetp1(te);
    int last = vtlastbyte(te);
    switch (te->ch) {
    case 'n': vtDeviceStatus(te, ps, false); break;
    case 'p':
        if (last == '$')
            vtModeRequest(te, ps, false);
        break;
    case 'u':
        if (last == '&')
            vtSupplementalRequest(te);
        break;
    default: break;
    }
}
