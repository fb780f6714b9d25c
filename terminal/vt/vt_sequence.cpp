// The collected sequence read once into numbers at its final byte, and the
// parameter accessors over those numbers.
#include "terminal/vt/vt_sequence.h"

#include <cstring>

#include "support/byte_strings.h"
#include "terminal/vt.h"
#include "terminal/vt/vt_reports.h"

namespace {

bool isDigit(int byte)
{
    return byte >= '0' && byte <= '9';
}

}  // namespace

int vtReadNumber(const char *text)
{
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long value = 0;
    for (; isDigit(*text); ++text)
        if (value <= VT_PARAM_MAX)
            value = value * 10 + (*text - '0');
    return negative ? 0 : vtClamp(value, 0, VT_PARAM_MAX);
}

namespace {

// A field that is more than digits: a sub-parameter, an intermediate, a
// blank or a sign. Returns where the field ends (";" or the NUL).
const char *oddField(const char *begin, const char *p, unsigned *value, uint8_t *shape)
{
    *shape = p == begin ? VT_FIELD_OTHER : VT_FIELD_NUMBER;
    if (*shape == VT_FIELD_OTHER)
        *value = static_cast<unsigned>(vtReadNumber(begin));
    while (*p && *p != ';')
        ++p;
    return p;
}

}  // namespace

void vtParseSequence(te_s *te)
{
    vtsequence &seq = te->vtseq;
    char *text = te->params;
    // The parser ends the text within its bound; this keeps a record filled
    // some other way from being read past the buffer.
    text[TE_PARAMCHARS] = 0;
    unsigned first = static_cast<unsigned char>(text[0]);
    unsigned marker = first - 0x3c < 4 ? first : 0;  // "<", "=", ">" or "?"
    seq.marker = static_cast<uint8_t>(marker);
    const char *p = text + (marker ? 1 : 0);
    int field = 0;
    seq.start[0] = 0;  // the first field's text is the whole text, marker and all
    for (;;) {
        const char *begin = p;
        unsigned value = 0;
        for (unsigned digit; (digit = static_cast<unsigned>(*p) - '0') < 10; ++p)
            if (value <= VT_PARAM_MAX)
                value = value * 10 + digit;
        uint8_t shape = VT_FIELD_DIGITS;
        if (*p && *p != ';') {
            p = oddField(begin, p, &value, &shape);
        }
        seq.value[field] = value > VT_PARAM_MAX ? VT_PARAM_MAX : static_cast<int>(value);
        seq.shape[field] = shape;
        ++field;
        if (*p != ';')
            break;
        ++p;
        if (field == TE_SEQPARAMS) {
            // Fields past the last slot are dropped; the text still ends
            // where it ends for the byte before the final.
            p += std::strlen(p);
            break;
        }
        seq.start[field] = static_cast<uint8_t>(p - text);
    }
    seq.count = field;
    unsigned last = p > text ? static_cast<unsigned char>(p[-1]) : 0;
    seq.last = static_cast<uint8_t>(last);
    seq.intermediate = static_cast<uint8_t>(last - 0x20 < 0x10 ? last : 0);
}

int vtParameterList(te_s *te, int *out, int max)
{
    const vtsequence &seq = vtSequence(te);
    if (max <= 0)
        return 0;
    // More bytes before the first number than one marker: read as DEC does,
    // skipping all of them.
    if (seq.shape[0] == VT_FIELD_OTHER)
        return vtReadParameters(te->params, out, max);
    int count = 0;
    bool empty = seq.count == 1 && te->params[seq.marker ? 1 : 0] == 0;
    for (int i = 0; i < seq.count && !empty; ++i) {
        if (count < max)
            out[count++] = seq.shape[i] == VT_FIELD_OTHER ? 0 : seq.value[i];
        if (seq.shape[i] != VT_FIELD_DIGITS)
            break;
    }
    for (int i = count; i < max; ++i)
        out[i] = 0;
    return count;
}

int vtgetp1(te_s *te)
{
    const vtsequence &seq = vtSequence(te);
    // A private marker is no digit: the first number is then 0.
    return seq.marker ? 0 : seq.value[0];
}

int vtdefp1(te_s *te)
{
    int n = vtgetp1(te);
    return n ? n : 1;
}

int vtqgetp1(te_s *te)
{
    const vtsequence &seq = vtSequence(te);
    if (seq.marker)
        return seq.value[0];
    // No marker to skip: the first byte is skipped all the same.
    return te->params[0] ? vtReadNumber(te->params + 1) : 0;
}

const char *parse(te_s *te, int n)
{
    const vtsequence &seq = vtSequence(te);
    if (n < 1 || n > seq.count)
        return nullptr;
    return te->params + seq.start[n - 1];
}

int vtgetpn(te_s *te, int n)
{
    if (n == 1)
        return vtgetp1(te);
    const vtsequence &seq = vtSequence(te);
    return n > 1 && n <= seq.count ? seq.value[n - 1] : 0;
}

int vtgetpc(te_s *te, int n)
{
    const char *text = parse(te, n);
    return text ? static_cast<unsigned char>(*text) : 0;
}

void vtgetps(te_s *te, int n, char *out, int size)
{
    if (!out || size <= 0)
        return;
    const char *text = parse(te, n);
    lstrzcpy(out, text ? text : "", static_cast<unsigned long>(size));
}

int vtnparams(te_s *te)
{
    return vtSequence(te).count;
}

int vtlastbyte(te_s *te)
{
    return vtSequence(te).last;
}
