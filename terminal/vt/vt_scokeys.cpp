// The SCO function-key definition (ESC Q k d text d): the key number, the
// delimiter, and the text up to the delimiter again, "^" giving a control.
#include "terminal/te_geometry.h"
#include "terminal/te_screen.h"
#include "terminal/vt.h"
#include "terminal/vt/vt_sequence.h"

// Takes one byte per call, with emstate holding the place between calls: number, delimiter, then
// text with caret detours until the delimiter returns and setprgkey stores it.
void ansidnfkey(te_s *te, int b)
{
    switch (te->emstate) {
    case VT_KEYDEF_NUMBER:
        // One character is the whole key number: "0" is 0, ":" is 10 and 0x5f is 47.
        if (b >= '0' && b <= 0x5f) {
            te->vtwork[VT_WORK_KEYDEF_KEY] = b - '0';
            te->emstate = VT_KEYDEF_DELIM;
        } else {
            te->emstate = VT_GROUND;
        }
        return;
    case VT_KEYDEF_DELIM:
        te->vtwork[VT_WORK_KEYDEF_DELIMITER] = b;
        vtClearParams(te);
        te->emstate = VT_KEYDEF_TEXT;
        return;
    case VT_KEYDEF_TEXT:
        // Tested before "^", so a caret can itself be the delimiter.
        if (b == te->vtwork[VT_WORK_KEYDEF_DELIMITER]) {
            vtTerminateParams(te);
            int key = te->vtwork[VT_WORK_KEYDEF_KEY];
            if (key >= 0 && key < TE_PRGKEYS)
                setprgkey(te, key, te->params);
            te->vtwork[VT_WORK_KEYDEF_KEY] = -1;
            te->emstate = VT_GROUND;
        } else if (b == '^') {
            te->emstate = VT_KEYDEF_CARET;
        } else if (vtParamLength(te) < TE_PARAMCHARS - 1) {
            vtAppendParam(te, b);
        }
        return;
    case VT_KEYDEF_CARET:
        // "^!" stores 0x21 - 0x20 = 0x01. A delimiter after "^" counts as text. Bytes beyond the
        // buffer are dropped, leaving room for the terminator.
        if (vtParamLength(te) < TE_PARAMCHARS - 1)
            vtAppendParam(te, (b - 0x20) & 0xff);
        te->emstate = VT_KEYDEF_TEXT;
        return;
    default: te->emstate = VT_GROUND; return;
    }
}
