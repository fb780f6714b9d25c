// Keystrokes of the 3270 keyboard and the keyboard map that turns typed
// bytes into key-table entries. Not built yet: keys are taken and dropped.
#include "ibm/tn3270.h"

int tn3270_input(te3270 *te, int key) { return 0; }
int AcceptKeystroke(te3270 *te, int scancode, int shiftstate) { return 0; }
int TerminalIn(te3270 *te) { return 0; }
int DataFromTerminal(te3270 *te, const uint8_t *bytes, int count) { return count > 0 ? count : 0; }
void OneCharacter(te3270 *te, int code, int insert) {}
void InitMapping(te3270 *te) {}
void CleanUpMapping(te3270 *te) {}
void DoInterruptProcess(te3270 *te) {}
KeyMapNode *InitKeyTermCapControl(const char *data, int size, int value, int (*lookup)(char *name)) { return nullptr; }
void FreeKeyMap(KeyMapNode *root) {}
int ascii_to_index(const char *name) { return -1; }
