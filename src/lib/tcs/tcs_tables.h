// Character tables between host bytes, terminal character codes (TCS) and
// Unicode, loaded from sections of an INI-format code-page file, with the
// built-in defaults that stand in when the file or a section is missing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Table types (the `type` argument); other values are refused.
enum TCSTableType {
    TCS_CP_TO_TCS = 0,          // 256 16-bit TCS codes, index = byte (".cpi")
    TCS_TCS_TO_CP = 1,          // 608 bytes, index = TCS code - 512 (".cpo")
    TCS_DEC_SPECIAL = 2,        // as type 0, DEC special graphics default
    TCS_DEC_MULTINATIONAL = 3,  // as type 0, DEC multinational default
    TCS_VT100_SPECIAL = 4,      // as type 0, VT100 special graphics default
    TCS_UNICODE_TABLE = 8,      // 65,536 16-bit values, index = UTF-16 unit (".uni")
    TCS_FONT_COVERAGE = 16,     // 8,192 bytes, one bit per BMP code point (".unf")
};

constexpr int kTcsFirstCharacter = 512;
constexpr int kTcsCharacterCount = 608;  // TCS characters 512 to 1119

// Built-in defaults, one row per byte; exposed so tests check them directly.
extern const std::array<uint16_t, 256> EMCPTOTCS;
extern const std::array<uint8_t, kTcsCharacterCount> EMTCSTOCP;
extern const std::array<uint16_t, 256> VT200DSG;
extern const std::array<uint16_t, 256> VT200DMN;
extern const std::array<uint16_t, 256> VT100SG;

// A new table of the type's size from section of file (the type's extension
// added to a section name without one, ".dat" to a file name without one),
// or the type's default when file is empty or the section cannot be read.
// Null for an unknown type or when memory runs out. Free with TCSFreeTbl.
void *TCSLoadTbl(int type, const char *file, const char *section);
// Loads section into an existing table of type 0, 1, 8 or 16: 0 when the
// section had entries, 3 when the file or a non-empty section is missing,
// 4 for another type.
int cpload(int type, const char *file, const char *section, void *table);
void FillDefaultTable(int type, void *table, int size);
// -1 (nothing freed) for the shared Unicode and CJK tables, else 0.
int TCSFreeTbl(void *table);

// The file a code-page file name stands for: ".dat" added to a name without
// extension. False when it does not fit in 259 characters or in out.
bool TCSCodePagePath(char *out, size_t size, const char *file);

// Size in bytes of a table of the type, 0 for an unknown type.
size_t TCSTableSize(int type);
