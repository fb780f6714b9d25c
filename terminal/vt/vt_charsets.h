// Character sets of the ANSI/VT family: the national replacement sets, the
// designation finals of both levels, and the state slots they use.
#pragma once

#include <cstdint>

#include "terminal/te.h"
#include "terminal/vt.h"

// Work word that holds the "%" of a two-byte designation (ESC ( % 5).
constexpr int kVtPercentWord = 8;

// Set numbers of the VT200 level.
enum : int {
    VT_SET_ASCII = 0,
    VT_SET_UK = 1,
    VT_SET_DUTCH = 2,
    VT_SET_FINNISH = 3,
    VT_SET_FRENCH = 4,
    VT_SET_FRENCHCANADIAN = 5,
    VT_SET_GERMAN = 6,
    VT_SET_ITALIAN = 7,
    VT_SET_NORWEGIAN = 8,
    VT_SET_PORTUGUESE = 9,
    VT_SET_SPANISH = 10,
    VT_SET_SWEDISH = 11,
    VT_SET_SWISS = 12,
    VT_SET_13 = 13,
    VT_SET_SUPPLEMENTAL = 14,
    VT_SET_SPECIAL = 15,
};

// Sets of the VT100 level.
enum : int {
    VT100_SET_ASCII = 0,
    VT100_SET_UK = 1,
    VT100_SET_SPECIAL = 2,
};

// The code positions a national set replaces, in column order.
constexpr uint8_t kNationalPositions[12] = {0x23, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};

// One national replacement set: code-page 437 positions for the 12 code
// positions above; the TCS code of a value is 0x200 + value.
struct NationalSet {
    int set;
    const char *name;
    uint8_t values[12];
};

extern const NationalSet kNationalSets[13];

// The national set row of a set number, or null.
const NationalSet *vtNationalSet(int set);

// One designation final and the set it selects.
struct Designation {
    char final;
    int set;
    bool nationalOnly;  // accepted only while national replacement mode is on
};

// Sets that depend on the terminal's state rather than the final alone.
constexpr int kDesignateNational = -1;          // the terminal's national set `charset`
constexpr int kDesignateUKOrSupplemental = -2;  // UK with national mode on, else supplemental

extern const Designation kVt100Designations[5];
extern const Designation kVt200Designations[22];

// Designation of G0-G3 (parser states 3-6); returns the next parser state.
int vtDesignate(te_s *te, int state, int byte);

// Locking and single shifts.
void vtLockShiftGL(te_s *te, int g);
void vtLockShiftGR(te_s *te, int g);
void vtSingleShift(te_s *te, int g);
