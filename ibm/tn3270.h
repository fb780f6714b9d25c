// The 3270 engine's own calls: data stream, structured fields, inbound
// replies, keystrokes, screen presentation, status, code conversion, the
// keyboard map, the screen output layer and the send path. Every one takes
// the context first. Bodies that are not built yet answer neutrally (0, or
// nothing done) and are marked so in their files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ibm/te3270.h"

// Data stream from the host (tn3270_datastream.cpp).
int FieldInc(te3270 *te, int address);
int FieldDec(te3270 *te, int address);
int ModifyMdt(te3270 *te, int address, int on);
void AddHost(te3270 *te, int address, int character);
void HandleWCC(te3270 *te, int command, int wcc);
int OptOrder(te3270 *te, const uint8_t *data, int count, int control);
const uint8_t *memNSchr(te3270 *te, const uint8_t *cells, int value, int count, int mask, int step);
void DumpDataBuffer(te3270 *te, const uint8_t *cells, int count, const uint8_t *table);
void DumpAttrBuffer(te3270 *te, const uint32_t *words, int count);

// Structured fields and inbound replies (tn3270_inbound.cpp).
int DoWriteStructuredField(te3270 *te, const uint8_t *data, int count);
void DoWSFQueryList(te3270 *te, int selection);
void DoReadBuffer(te3270 *te);
void DoReadModified(te3270 *te, int command);
void init_inbound(te3270 *te);
int DataToNetwork(te3270 *te, const uint8_t *bytes, size_t count, int done);
void SendToIBM(te3270 *te);
void tx_send(te3270 *te);

// Keystrokes and the keyboard map (tn3270_keyboard.cpp).
int AcceptKeystroke(te3270 *te, int scancode, int shiftstate);
int TerminalIn(te3270 *te);
int DataFromTerminal(te3270 *te, const uint8_t *bytes, int count);
void OneCharacter(te3270 *te, int code, int insert);
void InitMapping(te3270 *te);
void CleanUpMapping(te3270 *te);
void DoInterruptProcess(te3270 *te);
// Keyboard functions on the screen buffers.
void Tab(te3270 *te);
void BackTab(te3270 *te);
void Home(te3270 *te);
void PullFieldLeft(te3270 *te, int to, int from);
void EraseEndOfField(te3270 *te);

// Screen presentation and status (tn3270_screen.cpp).
void InitTerminal(te3270 *te);
int DoTerminalOutput(te3270 *te);
void FastScreen(te3270 *te);
void StopScreen(te3270 *te);
void ConnectScreen(te3270 *te);
void LocalClearScreen(te3270 *te);
void Clear3270(te3270 *te);
void InvalidateScreen(te3270 *te);
void RefreshScreen(te3270 *te);
// The render step, unless painting is held or a host record is being taken.
void tn3270_render(te3270 *te);
void UpdateTerminalCursor(te3270 *te);
int _x_CorrectTerminalCursor(te3270 *te);
void RingBell(te3270 *te, const char *text);
void StatusLine(te3270 *te, int kind);
void ExitString(te3270 *te, const char *message, int code);
void DoCharAttribute(te3270 *te, int address, int charword, int fieldword);
void DoExtendedAttributes(te3270 *te, int address, int word, int intensified);
void SetFieldAttr(te3270 *te, int word);
void ResetFWSAttrs(te3270 *te);
// The next field attribute after `address`, and the first cell after the run
// of cells sharing `address`'s attribute word; {0, 0} at the buffer's end.
te3270_point FindEndCoord(te3270 *te, int address);
te3270_point FindEndCharAttrCoord(te3270 *te, int address);

// The curses-like screen output layer (tn3270_output.cpp).
int initscr(te3270 *te, int recompute);
int move(te3270 *te, int row, int col);
int addch(te3270 *te, int ch, int flush);
int refresh(te3270 *te);
int clear(te3270 *te);
int standout(te3270 *te);
int standend(te3270 *te);
int BeginOptimizedOutput(te3270 *te);
int EndOptimizedOutput(te3270 *te);
int SetRedraw(te3270 *te);
int UnsetRedraw(te3270 *te);
int StartField(te3270 *te, int kind, te3270_point *point);
int EndField(te3270 *te, te3270_point *point);
int ColorFieldRange(te3270 *te, int kind, te3270_point start, te3270_point end);
int ResetAllColorRanges(te3270 *te);
int OnLock(te3270 *te);
int OnUnlock(te3270 *te);
int GetLocked(te3270 *te);
void FireEvents(te3270 *te, int indicator, bool on);
int endwin();
int ProcessTransferData(te3270 *te, const uint8_t *data, int count);
// The colour slot of a colour number (its low 4 bits); 4 is the default.
int GetAttributeColor(uint32_t word);
// fws_setcolor, skipped when every cell already has the pair.
void tn3270_setcolor(te3270 *te, int windowRow, int col, int count, uint32_t fg, uint32_t bg);

// EBCDIC, ASCII and display code in the context's locale (`IBMLocale`)
// (tn3270_convert.cpp).
int EbcdicToAscii(const te3270 *te, int code);
int AsciiToEbcdic(const te3270 *te, int code);
int EbcdicToDisplay(const te3270 *te, int code);
int DisplayToEbcdic(const te3270 *te, int code);
int DisplayToAscii(const te3270 *te, int code);
// Class bits of a display code: 0x01 capital, 0x02 small letter, 0x04 digit,
// 0x08 blank, 0x10 and 0x20 punctuation (0x20 also on letters and digits),
// 0x40 the codes from 0xC0 on.
int DC_Type(int code);
// Display code to the text the buffer dump shows (256 entries).
const uint8_t *GetDispToAscTable();

// The 3270 keyboard map (tn3270_keyboard.cpp): a tree of key sequences
// parsed from a key-definition text, owned by the context (`KeyMapRoot`).
struct KeyMapNode;
KeyMapNode *InitKeyTermCapControl(const char *data, int size, int value, int (*lookup)(char *name));
void FreeKeyMap(KeyMapNode *root);
int ascii_to_index(const char *name);
