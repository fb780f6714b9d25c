// The 3270 engine's curses-like output layer over the text-cell window. Not
// built yet apart from the keyboard lock: every call answers 1 (0 where a
// call's answer is a state).
#include "ibm/tn3270.h"

int initscr(te3270 *te, int recompute) { return 1; }
int move(te3270 *te, int row, int col) { return 1; }
int addch(te3270 *te, int ch, int flush) { return 1; }
int refresh(te3270 *te) { return 1; }
int clear(te3270 *te) { return 1; }
int standout(te3270 *te) { return 1; }
int standend(te3270 *te) { return 1; }
int BeginOptimizedOutput(te3270 *te) { return 1; }
int EndOptimizedOutput(te3270 *te) { return 1; }
int SetRedraw(te3270 *te) { return 1; }
int UnsetRedraw(te3270 *te) { return 1; }
int StartField(te3270 *te, int kind, te3270_point *point) { return 0; }
int EndField(te3270 *te, te3270_point *point) { return 0; }
int ColorFieldRange(te3270 *te, int kind, te3270_point start, te3270_point end) { return 0; }
int ResetAllColorRanges(te3270 *te) { return 1; }

int OnLock(te3270 *te) {
    if (te) kybdlock_set(te);
    return 1;
}

int OnUnlock(te3270 *te) {
    if (te) kybdlock_clr(te);
    return 1;
}

int GetLocked(te3270 *te) { return te ? te->KeyboardLocked : 0; }

void FireEvents(te3270 *te, int indicator, bool on) {}
