// The system's own bounded formatter. It is not C's printf: its directive set
// is small and fixed, and one directive prints the name of a terminal key, so
// texts come out the same on every platform and in every locale.
//
// After '%' come, each optional and in this order: '-' (left-justify), '0'
// (pad with zeros, placed before any sign), a width (digits or '*'), '.' and a
// precision (digits or '*'). Then the directive:
//   d int, signed decimal        u x o  32-bit unsigned: decimal, hex, octal
//   lo lu lx  64-bit octal, unsigned decimal, hex;  l<other> 64-bit signed
//   s text ("(null)" for null)   F<any> skips one format character, then as s
//   c int, exactly one byte (width, flags and precision ignored)
//   k<mode> int code: chname(code, mode) with c=4, d=2, m=3, v=mode taken from
//           an int argument before the code, any other letter 5
// A precision cuts every field, numbers included (precision 2 prints 12345 as
// 12); a precision of 0 counts as none. Any other directive, '%' included,
// prints nothing and takes no argument. A carriage return in the format is
// never output.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Formats into buf, which holds size bytes including the terminator; returns
// the number of characters stored. With size 0 nothing at all is written.
int csprintf(char *buf, size_t size, const char *format, ...);
int cvsprintf(char *buf, size_t size, const char *format, va_list args);

// Room convradix needs at most: 64 binary digits, a sign and the terminator.
enum {
    CONVRADIX_MAX = 66
};

// Digits of value in radix (2 to 16; anything else is read as 10) into out,
// terminated; with isSigned and a negative value read as int64_t, '-' and the
// digits of its magnitude. Returns the number of characters written.
int convradix(uint64_t value, char *out, int radix, int isSigned);

// A trace text for debugging under TRACE_ZZDPRINTF, formatted by the trace
// layer (C's rules), not by this engine.
void zzdprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
