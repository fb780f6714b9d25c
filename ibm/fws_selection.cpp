// Mouse selection over the text-cell window. Not built yet: there is never a
// selection.
#include "ibm/fws.h"

void fws_startselection(te3270 *te, pgltagPOINT point, int flag) {}
void fws_updateselection(te3270 *te, pgltagPOINT point) {}
void fws_endselection(te3270 *te, pgltagPOINT point) {}
void TN3270_ClearSelection(te3270 *te) {}
void TN3270_PaintSelection(te3270 *te, pgltagHWND *dc, const pgltagRECT *rect) {}

void TN3270_GetNormalizedSelection(te3270 *te, int out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = 0;
}

int clear_tracking(te3270 *te) {
    if (te) te->tracking = 0;
    return 0;
}
