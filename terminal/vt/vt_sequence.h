// The sequence the ANSI/VT parser collects and hands over: the bytes between
// the introducer and the final (`params`, `pcur`), read once at the final
// into the record `vtseq`, and the accessors every dispatch file reads that
// record with. The dispatch files use this header, never the parser.
#pragma once

#include "terminal/te.h"

// What a field of the parameter text holds (`vtsequence::shape`).
enum : uint8_t {
    VT_FIELD_DIGITS = 0,  // digits only, or nothing
    VT_FIELD_NUMBER = 1,  // digits, then another byte (a sub-parameter or an intermediate)
    VT_FIELD_OTHER = 2,   // another byte first (a blank, a sign, a second marker)
};

// Reads the collected text into `vtseq`.
void vtParseSequence(te_s *te);

// The sequence as numbers. The parser marks a finished sequence unread
// (`count` 0) and the first dispatch that asks reads it, once: a rendition
// (CSI m), by far the commonest sequence, reads its text itself for the
// sub-parameters the numbers cannot hold and never pays for both.
inline const vtsequence &vtSequence(te_s *te)
{
    if (te->vtseq.count == 0)
        vtParseSequence(te);
    return te->vtseq;
}

// The numbers of the parameter list as DEC terminals read it: after the
// private marker, up to the first byte that is neither a digit nor ";".
// Fills `out` (zeros after the last) and returns how many were read.
int vtParameterList(te_s *te, int *out, int max);

// Decimal text as the host wrote it (leading blanks and a sign accepted),
// saturated so that no host number can overflow or reach past a screen.
int vtReadNumber(const char *text);

inline void vtClearParams(te_s *te)
{
    te->params[0] = 0;
    te->pcur = te->params;
}

inline size_t vtParamLength(const te_s *te)
{
    if (!te->pcur || te->pcur < te->params || te->pcur > te->params + TE_PARAMCHARS)
        return TE_PARAMCHARS;
    return static_cast<size_t>(te->pcur - te->params);
}

// The buffer keeps the first 79 bytes of a sequence: past 80 each byte takes
// the 80th place, which the terminating NUL then overwrites.
// Every parameter byte of every sequence comes through here.
__attribute__((always_inline)) inline void vtAppendParam(te_s *te, int byte)
{
    char *p = te->pcur;
    if (p >= te->params && p < te->params + TE_PARAMCHARS - 1) {
        *p = static_cast<char>(byte);
        te->pcur = p + 1;
        return;
    }
    size_t at = vtParamLength(te);
    if (at >= TE_PARAMCHARS)
        at = TE_PARAMCHARS - 1;
    te->params[at] = static_cast<char>(byte);
    te->pcur = te->params + at + 1;
}

inline void vtTerminateParams(te_s *te)
{
    size_t at = vtParamLength(te);
    if (at >= TE_PARAMCHARS)
        at = TE_PARAMCHARS - 1;
    te->params[at] = 0;
    te->pcur = te->params + at;
}

// A new sequence: the buffer emptied and the parser in the given state.
inline void vtBeginSequence(te_s *te, int state)
{
    vtClearParams(te);
    te->emstate = state;
}
