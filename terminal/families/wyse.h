// The Wyse family: the Wyse 50 family (adm1, tvi912, tvi925, tvi950, wyse50,
// addsvp, wycol) and the Wyse 60 share one escape grammar, the protect
// machinery (write-protected cells the cursor skips), the clears, the status
// line's text entry and block transmission. What both use lives in
// wyse_common.cpp; wyse50.cpp and wyse60.cpp hold each family's own parser
// and wyse50_keys.cpp, wyse60_keys.cpp their keys and character sets.
#pragma once

#include "terminal/te.h"

// Personality bits of the Wyse 50 family (`tsub`).
enum : int {
    WY_ADM1 = 0x01,
    WY_TVI912 = 0x02,
    WY_TVI925 = 0x04,
    WY_TVI950 = 0x08,
    WY_WYSE50 = 0x10,
    WY_ADDSVP = 0x20,
    WY_WYCOL = 0x40,
};

// Personality bits of the Wyse 60 (`tsub`).
enum : int {
    WY60_WYSE60 = 0x01,
    WY60_WYSE60_25 = 0x02,
};

// Words of `vtwork` the Wyse parsers keep between the bytes of one sequence.
// One sequence runs at a time, so names of different sequences share words.
enum : int {
    WY_WORK_STEP = 0,    // bytes still to take, or taken so far
    WY_WORK_LETTER = 0,  // the ESC c box or fill letter
    WY_WORK_ARG1 = 1,    // collected arguments, in order
    WY_WORK_ARG2 = 2,
    WY_WORK_ARG3 = 3,
    WY_WORK_DISCARD = 4,      // -1 while status text is thrown away
    WY_WORK_ARGS_HELD = 5,    // box arguments collected
    WY_WORK_KEY_LENGTH = 7,   // program-key text stored so far
    WY_WORK_STATUS_LEFT = 8,  // status-line bytes still to come
    WY_WORK_ROW = 8,          // an address's row
    WY_WORK_SET_SLOT = 8,     // the character-set slot being loaded
    WY_WORK_COL = 9,          // an address's column
    WY_WORK_KEY = 9,          // the program key being defined
    WY_WORK_COMMAND = 9,      // the byte that chose a sub-command
};

// Parser states shared by both families (`emstate`).
enum : int {
    WY_GROUND = 0,
    WY_ESC = 1,
    WY_ADDR_ROW = 2,
    WY_ADDR_COL = 3,
    WY_ATTR = 4,
    WY_FILLCH = 5,
    WY_CURSHAPE = 6,
    WY_BACKQUOTE = 7,
    WY_A_KIND = 8,
    WY_A_CODE = 9,
    WY_BANG = 10,
    WY_IGNORE_TEXT = 11,
    WY_IGNORE_ONE = 12,
    WY_DEC_ROW = 13,
    WY_DEC_COL = 14,
    WY_Z = 15,
    WY_PRGKEY_TEXT = 16,
    WY_Z_WAIT = 17,
    WY_PRINT_TERM = 18,
    WY_H = 19,
    WY_D = 20,
    WY_MONITOR = 21,
    WY_MONITOR_ESC = 22,
    WY60_C = 23,
    WY60_C_TEXT = 24,
    WY60_TILDE = 25,
    WY60_E = 26,
    WY60_D = 27,
    WY_W = 28,
    WY_X = 29,
    WY_ADDSVP_IGNORE = 30,
    WY_WYCOL_ESCESC = 31,
    WY_TILDE = 32,
    WY_ADDSVP_COL = 33,
    WY_ADDSVP_ROW = 34,
    WY60_C_SET = 35,
    WY60_C_SET2 = 36,
    WY60_C_SKIP = 37,
    WY_PAGE_ADDR = 38,
    WY60_C_COLLECT = 39,
    WY60_Z = 40,
    WY60_Z_KEY = 41,
    WY60_F = 42,
};

// Personality masks of the escape and control tables: WY_ALL_BUT with bits
// means every personality but those; WY_ALL alone means every one.
constexpr int WY_ALL_BUT = 0x10000;
constexpr int WY_ALL = WY_ALL_BUT;

// Longest program-key text a host may load.
constexpr int WY_PRGKEY_MAX = 63;

// The two families' tables' entries.
void wy50emout(te_s *te, int byte);
const char *wy50emkey(te_s *te, int key);
void wy50emblk(te_s *te, int type, int value);
int wy50eminit(te_s *te, const char *name);
chattr Wyse50GetCharSet(te_s *te, chattr byte);
int Wyse50GetTCSChar(te_s *te, chattr cell);
void wy50SetKeyBytes(te_s *te);

void wy60emout(te_s *te, int byte);
const char *wy60emkey(te_s *te, int key);
void wy60emblk(te_s *te, int type, int value);
int wy60eminit(te_s *te, const char *name);
chattr Wyse60GetCharSet(te_s *te, chattr byte);
int Wyse60GetTCSChar(te_s *te, chattr cell);

// What a family adds to the grammar both share: a table of the escape finals
// and control bytes it treats differently, and the steps that differ.
struct wyModel;
using wyAction = void (*)(te_s *te, int byte, const wyModel &model);
// A row whose personality matches runs its action. A row without an action is
// a gate: the shared meaning of the byte holds for those personalities only,
// the others ignore the byte.
struct wyRow {
    int byte;
    int personalities;
    wyAction action;
};
struct wyModel {
    const wyRow *escapes;
    int escapeCount;
    const wyRow *controls;
    int controlCount;
    // Host bytes written as characters rather than taken as controls.
    bool (*isText)(te_s *te, int byte);
    void (*writeChar)(te_s *te, int byte);
    // The `gmode` that shows one character from the graphics set.
    int oneShotGraphics;
    void (*leaveStatus)(te_s *te);
    // ESC G a and ESC A 0 a; ESC A 1 a.
    void (*attribute)(te_s *te, int code);
    void (*statusAttribute)(te_s *te, int code);
    // The byte after ESC z.
    void (*label)(te_s *te, int byte);
    // States only this family has (everything else is dropped there).
    void (*state)(te_s *te, int state, int byte);
    // The end of an ignored ESC z sequence puts back the attribute saved for
    // the status line.
    bool restoresAttribute;
};
// Host bytes after the status-line text step: 7-bit masking, the print
// controller, the escape grammar, characters and control bytes.
void wyHostByte(te_s *te, int byte, const wyModel &model);
// A character of the graphics set, whatever the shift.
void wyWriteGraphic(te_s *te, int byte, const wyModel &model);
// The character-set code of a byte; `oneShot` is the shift that lasts one character.
chattr wyCharSet(te_s *te, chattr byte, int oneShot);
// ESC ) and ESC (: characters written from now on are protected, or not.
void wyProtectWrites(te_s *te, bool on);
// ESC , : the screen cleared to protected spaces, the cursor home.
void wyClearToProtected(te_s *te, bool protectModeOff);
// Auxiliary-port bytes of ESC d c: false for a byte that names none.
bool wyAuxPort(te_s *te, int byte);

// The rows of a table, for a wyModel.
template <typename Row, int N> constexpr int wyRowCount(const Row (&)[N])
{
    return N;
}
// What choosing either family sets: its character functions, the print
// controller and the insert-wrap flag cleared.
void wyStartFamily(te_s *te, chattr (*charset)(te_s *, chattr), int (*tcs)(te_s *, chattr));

// Shared machinery (wyse_common.cpp).
bool wyIsWy60(const te_s *te);
bool wyOnStatus(const te_s *te);
void wyLeaveStatus(te_s *te);
// Turns the status line on (cleared) keeping the screen and the cursor.
void wyStatusOn(te_s *te);
// Page -1 previous, -2 next, else that page.
void wyPage(te_s *te, int which);
chattr wyCell(const te_s *te, int row, int col);
void wySetCell(te_s *te, int row, int col, chattr cell);
bool wyProtected(const te_s *te, int row, int col);
// Examines cells from the cursor on (or back) until one whose protected bit
// is `protectedWanted`; the cursor goes there, or home when none is found.
void wySkip(te_s *te, bool forward, bool protectedWanted);
void wyProtectSkip(te_s *te);
// A terminal name a family answers to, and what choosing it sets.
struct wyNameRow {
    const char *name;
    const char *name2;
    int personality;
    int capab;
};
// Sets the personality named `name` (any case) from `rows`; a null name keeps
// the current one. -1 when the name is unknown and no personality is set yet.
int wyChooseName(te_s *te, const wyNameRow *rows, int count, const char *name);
// Attribute bits of a monochrome ESC G / ESC A code byte.
chattr wyAttributeBits(int code);
// Completes a cursor move after a character: past the last column the
// status line is left (by `leaveStatus`, which each family does its own
// way), or the cursor wraps, or stays on the last column.
void wyAdvance(te_s *te, void (*leaveStatus)(te_s *te));
void wyUp(te_s *te);
void wyDown(te_s *te);
void wyRight(te_s *te);
void wyLeft(te_s *te);
void wyHome(te_s *te);
void wyCarriageReturn(te_s *te);
void wyLineFeed(te_s *te);
void wyReverseLineFeed(te_s *te);
void wyTab50(te_s *te);
// The output state a clear or an erase runs without.
struct wyOutState {
    int insmode, gmode, autowrap;
};
wyOutState wySaveOut(te_s *te);
void wyRestoreOut(te_s *te, const wyOutState &saved);
void wyClearAll(te_s *te, bool resetModes);
void wyClearUnprotected(te_s *te, chattr fill);
// Print controller: true when the byte was taken by the printer.
bool wyPrintController(te_s *te, int byte);
void wyStartPrint(te_s *te, int kind, int mode);
// Block transmission: what = 0 line, 1 page, 2 message.
void wySend(te_s *te, int what, bool allCells);
void wyBlock(te_s *te, int type, void (*emout)(te_s *, int));
void wyReportCursor(te_s *te, bool withPage);
void wyReportCell(te_s *te);
void wySendText(te_s *te, const char *text);
// Collected page, row and column of ESC - and ESC w @.
void wyPageAddress(te_s *te);
// Decimal cursor address of ESC a: true while the sequence goes on.
bool wyDecimalAddress(te_s *te, int byte);
void wyProgramKeyByte(te_s *te, int byte, int key);
int wyProgramKeyNumber(int byte, bool wy60);
void wy50EraseField(te_s *te);
// Spaces written by `write` from the cursor to the end of the row (or of the
// field in protect mode), the cursor and the output state kept; `placeFirst`
// puts the video cursor on the cursor before the first one.
void wyEraseField(te_s *te, void (*write)(te_s *te, int byte), bool placeFirst);
// Insert mode: `cell` inserted at the cursor and the cursor moved on; false
// (nothing done) outside insert mode or on the status line.
bool wyInsertChar(te_s *te, chattr cell, void (*leaveStatus)(te_s *te));
// A program key's text, or null when the slot is empty.
const char *wyKeySlot(te_s *te, int index);
extern const int kWyse50Graphics[16];
