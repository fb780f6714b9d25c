// Key strings of the ANSI/VT family: one row per terminal key, one column per
// terminal family, driving `ansiemkey` and its tests alike.
#pragma once

#include <cstdint>

#include "terminal/te.h"

// The terminal families whose keys differ, in column order of the key table.
enum VtKeyFamily : int {
    VTKEY_VT52,
    VTKEY_VT100,
    VTKEY_VT220,  // VT220, VT220-7, VT320, VT320-7
    VTKEY_VT420,
    VTKEY_MAC,
    VTKEY_LINUX,
    VTKEY_ANSI,
    VTKEY_SCOANSI,
    VTKEY_AT386,
    VTKEY_FAMILIES,
    VTKEY_NONE = -1,
};

// What one key sends on one family. No text: the key has no string there.
struct VtKeyString {
    const char *text;
    const char *app;   // in cursor-key or keypad application mode; null: as text
    uint8_t eightBit;  // ESC F becomes the C1 byte while 8-bit replies are on
    int8_t program;    // program key sent instead while it is defined; -1 none
};

struct VtKeyRow {
    int code;
    const char *name;
    VtKeyString family[VTKEY_FAMILIES];
};

extern const VtKeyRow kVtKeys[];
extern const int kVtKeyCount;

// The family whose key strings a terminal sends, from its subtype bits.
VtKeyFamily vtKeyFamily(int subtype);
// The key table's row of a key code, or null.
const VtKeyRow *vtKeyRow(int code);
// The string the ANSI/VT family sends for a key, or null when it has none
// (then `ansiemkey` falls back to `defkey`).
const char *vtKeyString(te_s *te, int key);
