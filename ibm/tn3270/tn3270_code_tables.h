// The conversion tables of the 3270 engine, 256 entries each, indexed by the
// code converted from (tn3270_code_tables.cpp).
#pragma once

#include <cstdint>

// Supplies one table per direction and locale, so a conversion is a single indexed read. The
// callers mask the code to 8 bits, which keeps it within 256 entries; display code reaches ASCII
// in two reads, by way of EBCDIC.
extern const uint8_t kDisplayToEbcdicUs[256];
extern const uint8_t kDisplayToEbcdicGerman[256];
extern const uint8_t kDisplayToEbcdicFrench[256];
extern const uint8_t kDisplayToEbcdicUk[256];
extern const uint8_t kEbcdicToDisplayUs[256];
extern const uint8_t kEbcdicToDisplayGerman[256];
extern const uint8_t kEbcdicToDisplayFrench[256];
extern const uint8_t kEbcdicToDisplayUk[256];
extern const uint8_t kEbcdicToAsciiUs[256];
extern const uint8_t kEbcdicToAsciiGerman[256];
extern const uint8_t kEbcdicToAsciiFrench[256];
extern const uint8_t kEbcdicToAsciiUk[256];
extern const uint8_t kAsciiToEbcdicUs[256];
extern const uint8_t kAsciiToEbcdicGerman[256];
extern const uint8_t kAsciiToEbcdicFrench[256];
extern const uint8_t kAsciiToEbcdicUk[256];
