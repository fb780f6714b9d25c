// The 3270 key table and scan-code table: constant data the keystroke code
// reads. Every typed byte, and every name of the keyboard map, becomes a
// key-table entry; the entry's scan code and shift state select a slot of
// the scan-code table, which holds the keyboard function and its code.
#pragma once

#include <cstdint>

// Keyboard function numbers of the scan-code table; any other number (and
// an empty slot, 0) sounds the alarm.
enum : uint8_t {
    kFnNone = 0,
    kFnReset = 2,
    kFnCharacter = 13,  // code: the ASCII character, shown in the context's locale
    kFnSpace = 16,      // code: display code 0x10
    kFnDup = 17,
    kFnFieldMark = 18,
    kFnAttention = 19,  // code: the AID
    kFnHome = 20,       // reached only by the home key itself, never from the table
    kFnEraseInput = 23,
    kFnEraseEof = 24,
    kFnDelete = 25,
    kFnInsert = 26,
    kFnTab = 27,
    kFnBackTab = 28,
    kFnNewLine = 29,
    kFnUp = 31,
    kFnDown = 32,
    kFnRight = 33,
    kFnLeft = 34,
    kFnErase = 46,
};

struct KeyTableEntry {
    uint8_t scancode;
    uint8_t shiftstate;
    uint8_t function;  // the function class, that of the scan-code slot
    const char *name;  // null for the entries without a name
};

struct HitSlot {
    uint8_t function;
    uint8_t code;
};

constexpr int kKeyTableEntries = 325;
constexpr int kScanCodes = 218;
// Entry of the byte 0x80 in the alternate plane (0x7F, b stands for 195 + b).
constexpr int kAlternateBase = 195;

extern const KeyTableEntry astosc[kKeyTableEntries];
extern const HitSlot hits[kScanCodes][4];
