// Screen presentation of the 3270 engine: fields and character attributes
// to the window, the cursor, the alarm and the status indicators. Not built
// yet: nothing is presented.
#include "ibm/tn3270.h"

void InitTerminal(te3270 *te) {}
int DoTerminalOutput(te3270 *te) { return 1; }
void FastScreen(te3270 *te) {}
void StopScreen(te3270 *te) {}
void ConnectScreen(te3270 *te) {}
void LocalClearScreen(te3270 *te) {}
void InvalidateScreen(te3270 *te) {}
void RefreshScreen(te3270 *te) {}
void UpdateTerminalCursor(te3270 *te) {}
int _x_CorrectTerminalCursor(te3270 *te) { return te ? te->CursorAddress : 0; }
void RingBell(te3270 *te, const char *text) {}
void StatusLine(te3270 *te, int kind) {}
void ExitString(te3270 *te, const char *message, int code) {}
void DoCharAttribute(te3270 *te, int address, int charword, int fieldword) {}
void DoExtendedAttributes(te3270 *te, int address, int word, int intensified) {}
void SetFieldAttr(te3270 *te, int word) {}
void ResetFWSAttrs(te3270 *te) {}
