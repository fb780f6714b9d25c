// UTF-8 encoding and decoding of code points, and the number of terminal cells
// a code point occupies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The state of one byte-at-a-time UTF-8 decoder, owned by its caller.
struct UnicodeContext {
    int32_t code_point;       // value accumulated so far
    int32_t sequence_state;   // 0 while a lead byte is expected, 1 inside a sequence
    uint16_t expected_bytes;  // continuation bytes still expected
    int32_t result_state;     // 10 after initialisation, 1 after a 0xFF byte,
                              // 2 after a sequence broken by a byte below 0x80
    int32_t bytes_consumed;   // bytes of the current sequence read so far
    // Bounds of the next continuation byte; tighter than 0x80-0xBF after the
    // leads E0, ED, F0 and F4 so that overlong forms, surrogates and values
    // past U+10FFFF are refused at the first byte that shows them.
    uint8_t next_low;
    uint8_t next_high;
    // A byte that breaks a sequence yields two code points: U+FFFD for the
    // broken part and whatever the byte itself decodes to. The second waits
    // here until tavDecodeUTF8_Pending takes it; -1 when none waits.
    int32_t pending;
};

constexpr int32_t UNICODE_REPLACEMENT_CHARACTER = 0xFFFD;

// Terminal cells for one code point: 0, 1 or 2; -1 for control characters.
int cell_wcwidth(int32_t cp);

// Bytes of the UTF-8 form of cp: 1 below 0x80 and for negative values, 2 below
// 0x800, 3 up to 0xFFFF, 4 up to 0x10FFFF; 3 for values past U+10FFFF, which
// are written as U+FFFD.
int tavUTF8Size(int32_t cp);

// Writes the UTF-8 bytes of cp and a NUL into out (room for 5 bytes); returns
// the number of bytes, 0 when out is null or cp is -1 (nothing written).
// A negative cp other than -1 is written as its low 8 bits. Surrogates and
// values past U+10FFFF have no UTF-8 form and are written as U+FFFD.
int tavUnicodeToUTF8_Buffer(int32_t cp, char *out);

// The UTF-8 bytes of cp, terminated, in a buffer of the function's own that
// the next call overwrites (main thread only).
const char *tavUnicodeToUTF8(int32_t cp);

// The UTF-8 bytes of cp as a byte string (empty for 0 and -1).
std::string tavUnicodeToUTF8String(int32_t cp);

// Resets ctx and returns it; with a null ctx allocates (operator new) a
// context that the caller then owns and frees with delete.
UnicodeContext *tavInitializeUnicodeContext(UnicodeContext *ctx);

// Feeds one byte. Returns a completed code point, U+FFFD for malformed input,
// or 0 while a sequence is incomplete. When a byte breaks a sequence the call
// returns U+FFFD for the broken part and keeps what the byte itself decodes to
// for tavDecodeUTF8_Pending, which the caller asks after every call.
int32_t tavDecodeUTF8(UnicodeContext *ctx, unsigned char byte);

// The code point left waiting by the last tavDecodeUTF8, once; -1 when none.
int32_t tavDecodeUTF8_Pending(UnicodeContext *ctx);

// Decodes one code point from the start of buffer (length bytes) into *cp and
// returns the bytes used. Malformed or truncated input gives U+FFFD for its
// longest prefix that could still have begun a valid sequence (at least one
// byte), so the next call starts at the first byte not yet explained. A null
// buffer or length 0 gives 0 and *cp 0.
int tavDecodeUTF8_Buffer(const void *buffer, size_t length, int32_t *cp);

// The code points of all bytes of s (NUL bytes included), one element each.
std::wstring tavDecodeUTF8_String(const std::string &s);
