// The TCS code space (control codes, code-page bytes, terminal keys, virtual
// keys, terminal characters, block-mode keys), one code to a code-page byte,
// and keymaps: what string of codes each key sends, loaded from a keyboard
// scheme (a section of an INI-format scheme file).
#pragma once

#include "src/lib/tcs/tcs_unicode.h"

constexpr int kTcsKeymapSlots = 1120;  // key codes 0 to 1119; block-mode keys cannot be mapped

// Range tests; only the low 16 bits of the code count.
int isCK(unsigned code);   // 1 to 31: control codes
int isHW(unsigned code);   // 32 to 255: code-page bytes
int isVK(unsigned code);   // 455 to 486: virtual keys
int isTCS(unsigned code);  // 512 to 1119: terminal characters

// One code to a code-page byte: 1 with the table's byte for a terminal
// character when a table is given; else the low byte, and 2 for a
// code-page byte, 0 for anything else.
int TCStoCP(unsigned code, char *out, const char *table);

struct TCSKeymap {
    short *slots[kTcsKeymapSlots];
};

// Stores a copy of tcs (0-ended) in *slot, releasing what it held; 1 when the
// slot holds a string afterwards.
int setTCS(short **slot, const short *tcs);
void freeTCS(short **slot);
// 0 when the key was unmapped, 1 for a code that cannot be mapped.
int unmapkey(TCSKeymap *keymap, unsigned code);
// 1 when the converted text is stored, -1 for an unmappable code or no memory.
int mapkeyCP(TCSKeymap *keymap, unsigned code, const char *text);
int TCSMapKey(TCSKeymap *keymap, unsigned code, const char *text);

// Entry types reported by getkeyTCSString.
enum TCSKeyStatus {
    TCS_KEY_NOT_MAPPABLE = 1,
    TCS_KEY_UNMAPPED = 2,
    TCS_KEY_VIRTUAL = 4,
    TCS_KEY_MAPPED = 8,
};
TCSString getkeyTCSString(const TCSKeymap *keymap, unsigned code, int *status);

TCSKeymap *TCSAllocateKeymap();
void TCSFreeKeymap(TCSKeymap *keymap);
// A new keymap from the section scheme of file (".dat" added to a name
// without extension); null when the file does not exist.
TCSKeymap *TCSKeyLoad(const char *file, const char *scheme);
void TCSReadKeyboardsScheme(const char *key, const char *value, TCSKeymap *keymap);
