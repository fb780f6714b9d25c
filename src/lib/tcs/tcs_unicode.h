// The process-wide Unicode and CJK tables shared by every session, and
// TCSConvert, which turns key and character notation text into TCS codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using TCSString = std::basic_string<unsigned short>;

constexpr int kTcsUnicodeCodes = 1280;  // TCS codes 0 to 1279 in the inverse table

extern uint16_t *TCS_unicode2tcs;
extern uint16_t *TCS_tcs2unicode;

// Loads the tables from the code-page file at path, or reloads them when the
// path or the file's modification time changed since the last load. 0 when
// loaded, -1 when the file does not exist or memory runs out.
int TCS_UnicodeInit(const char *path);
int TCS_IsUnicodeInitialized();
// Releases all eight tables.
void TCS_UnicodeFree();
// True for one of the eight shared tables (TCSFreeTbl refuses them).
bool TCS_IsSharedTable(const void *table);

uint16_t *TCS_Unicode2TCSTable();
uint16_t *TCS_TCS2UnicodeTable();
// The double-byte tables, loaded from the file of the last load on first use.
uint16_t *TCS_Unicode2GB2312Table();
uint16_t *TCS_GB23122UnicodeTable();
uint16_t *TCS_Unicode2SJISTable();
uint16_t *TCS_SJIS2UnicodeTable();
uint16_t *TCS_Unicode2Big5Table();
uint16_t *TCS_Big52UnicodeTable();

// Unicode value of a TCS code: the inverse table's entry when there is one,
// else the code itself up to 255 (a byte read as Latin-1), else 0.
unsigned TCSToUnicode(unsigned code);

// Buffer form: with direction 2, converts text into at most capacity - 1
// codes and an ending 0; returns the number of codes without the 0.
int TCSConvert(unsigned short *codes, size_t capacity, const char *text, int direction);
// String form: the codes of text (length 0: up to its NUL), no ending 0.
TCSString TCSConvert(const char *text, size_t length);
TCSString TCSConvert(const std::string &text);
