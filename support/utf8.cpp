#include "support/utf8.h"

#include <iterator>

namespace {

struct CodePointRange {
    int32_t first;
    int32_t last;
};

// Characters that take no cell of their own: the Unicode 5.0 characters of
// general category Mn (non-spacing mark), Me (enclosing mark) or Cf (format)
// except U+00AD SOFT HYPHEN, which terminals show as a hyphen, plus the Hangul
// Jamo medial vowels and final consonants U+1160-U+11FF, which combine with the
// preceding initial consonant. One row per run of consecutive such characters
// in the Unicode 5.0 character database; sorted for the binary search.
constexpr CodePointRange kZeroWidthRanges[] = {
    {0x0300, 0x036F},   {0x0483, 0x0486},   {0x0488, 0x0489},   {0x0591, 0x05BD},   {0x05BF, 0x05BF},
    {0x05C1, 0x05C2},   {0x05C4, 0x05C5},   {0x05C7, 0x05C7},   {0x0600, 0x0603},   {0x0610, 0x0615},
    {0x064B, 0x065E},   {0x0670, 0x0670},   {0x06D6, 0x06E4},   {0x06E7, 0x06E8},   {0x06EA, 0x06ED},
    {0x070F, 0x070F},   {0x0711, 0x0711},   {0x0730, 0x074A},   {0x07A6, 0x07B0},   {0x07EB, 0x07F3},
    {0x0901, 0x0902},   {0x093C, 0x093C},   {0x0941, 0x0948},   {0x094D, 0x094D},   {0x0951, 0x0954},
    {0x0962, 0x0963},   {0x0981, 0x0981},   {0x09BC, 0x09BC},   {0x09C1, 0x09C4},   {0x09CD, 0x09CD},
    {0x09E2, 0x09E3},   {0x0A01, 0x0A02},   {0x0A3C, 0x0A3C},   {0x0A41, 0x0A42},   {0x0A47, 0x0A48},
    {0x0A4B, 0x0A4D},   {0x0A70, 0x0A71},   {0x0A81, 0x0A82},   {0x0ABC, 0x0ABC},   {0x0AC1, 0x0AC5},
    {0x0AC7, 0x0AC8},   {0x0ACD, 0x0ACD},   {0x0AE2, 0x0AE3},   {0x0B01, 0x0B01},   {0x0B3C, 0x0B3C},
    {0x0B3F, 0x0B3F},   {0x0B41, 0x0B43},   {0x0B4D, 0x0B4D},   {0x0B56, 0x0B56},   {0x0B82, 0x0B82},
    {0x0BC0, 0x0BC0},   {0x0BCD, 0x0BCD},   {0x0C3E, 0x0C40},   {0x0C46, 0x0C48},   {0x0C4A, 0x0C4D},
    {0x0C55, 0x0C56},   {0x0CBC, 0x0CBC},   {0x0CBF, 0x0CBF},   {0x0CC6, 0x0CC6},   {0x0CCC, 0x0CCD},
    {0x0CE2, 0x0CE3},   {0x0D41, 0x0D43},   {0x0D4D, 0x0D4D},   {0x0DCA, 0x0DCA},   {0x0DD2, 0x0DD4},
    {0x0DD6, 0x0DD6},   {0x0E31, 0x0E31},   {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},   {0x0EB1, 0x0EB1},
    {0x0EB4, 0x0EB9},   {0x0EBB, 0x0EBC},   {0x0EC8, 0x0ECD},   {0x0F18, 0x0F19},   {0x0F35, 0x0F35},
    {0x0F37, 0x0F37},   {0x0F39, 0x0F39},   {0x0F71, 0x0F7E},   {0x0F80, 0x0F84},   {0x0F86, 0x0F87},
    {0x0F90, 0x0F97},   {0x0F99, 0x0FBC},   {0x0FC6, 0x0FC6},   {0x102D, 0x1030},   {0x1032, 0x1032},
    {0x1036, 0x1037},   {0x1039, 0x1039},   {0x1058, 0x1059},   {0x1160, 0x11FF},   {0x135F, 0x135F},
    {0x1712, 0x1714},   {0x1732, 0x1734},   {0x1752, 0x1753},   {0x1772, 0x1773},   {0x17B4, 0x17B5},
    {0x17B7, 0x17BD},   {0x17C6, 0x17C6},   {0x17C9, 0x17D3},   {0x17DD, 0x17DD},   {0x180B, 0x180D},
    {0x18A9, 0x18A9},   {0x1920, 0x1922},   {0x1927, 0x1928},   {0x1932, 0x1932},   {0x1939, 0x193B},
    {0x1A17, 0x1A18},   {0x1B00, 0x1B03},   {0x1B34, 0x1B34},   {0x1B36, 0x1B3A},   {0x1B3C, 0x1B3C},
    {0x1B42, 0x1B42},   {0x1B6B, 0x1B73},   {0x1DC0, 0x1DCA},   {0x1DFE, 0x1DFF},   {0x200B, 0x200F},
    {0x202A, 0x202E},   {0x2060, 0x2063},   {0x206A, 0x206F},   {0x20D0, 0x20EF},   {0x302A, 0x302F},
    {0x3099, 0x309A},   {0xA806, 0xA806},   {0xA80B, 0xA80B},   {0xA825, 0xA826},   {0xFB1E, 0xFB1E},
    {0xFE00, 0xFE0F},   {0xFE20, 0xFE23},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x10A01, 0x10A03},
    {0x10A05, 0x10A06}, {0x10A0C, 0x10A0F}, {0x10A38, 0x10A3A}, {0x10A3F, 0x10A3F}, {0x1D167, 0x1D169},
    {0x1D173, 0x1D182}, {0x1D185, 0x1D18B}, {0x1D1AA, 0x1D1AD}, {0x1D242, 0x1D244}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
};

static_assert(std::size(kZeroWidthRanges) == 142, "zero-width table lost or gained a row");

// The binary search needs rows in order, each a proper range, none touching.
constexpr bool rangesSortedAndApart(const CodePointRange *ranges, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (ranges[i].first > ranges[i].last)
            return false;
        if (i > 0 && ranges[i].first <= ranges[i - 1].last + 1)
            return false;
    }
    return true;
}
static_assert(rangesSortedAndApart(kZeroWidthRanges, std::size(kZeroWidthRanges)), "zero-width table out of order");

bool isZeroWidth(int32_t cp)
{
    constexpr size_t count = std::size(kZeroWidthRanges);
    if (cp < kZeroWidthRanges[0].first || cp > kZeroWidthRanges[count - 1].last)
        return false;
    size_t low = 0;
    size_t high = count;  // one past the last candidate
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        if (cp > kZeroWidthRanges[middle].last)
            low = middle + 1;
        else if (cp < kZeroWidthRanges[middle].first)
            high = middle;
        else
            return true;
    }
    return false;
}

// East Asian wide and full-width blocks that take two cells.
constexpr CodePointRange kDoubleWidthRanges[] = {
    {0x1100, 0x115F},    // Hangul Jamo initial consonants
    {0x2329, 0x232A},    // angle brackets
    {0x2E80, 0x303E},    // CJK radicals .. CJK symbols and punctuation (U+303F is half-width)
    {0x3040, 0xA4CF},    // Hiragana .. Yi
    {0xAC00, 0xD7A3},    // Hangul syllables
    {0xF900, 0xFAFF},    // CJK compatibility ideographs
    {0xFE10, 0xFE19},    // vertical forms
    {0xFE30, 0xFE6F},    // CJK compatibility forms, small form variants
    {0xFF00, 0xFF60},    // full-width forms
    {0xFFE0, 0xFFE6},    // full-width signs
    {0x20000, 0x2FFFD},  // CJK extension B and the rest of plane 2
    {0x30000, 0x3FFFD},  // plane 3
};

// What a lead byte announces, and where the first continuation byte must lie.
// The narrow bounds after E0, ED, F0 and F4 are those of the Unicode table of
// well-formed byte sequences: they refuse overlong forms, surrogates and values
// past U+10FFFF.
struct LeadByte {
    uint8_t continuation_bytes;  // 0: the byte cannot begin a multi-byte sequence
    uint8_t value_mask;
    uint8_t first_low;
    uint8_t first_high;
};

constexpr LeadByte classifyLead(unsigned char byte)
{
    if (byte >= 0xC2 && byte <= 0xDF)
        return {1, 0x1F, 0x80, 0xBF};
    if (byte == 0xE0)
        return {2, 0x0F, 0xA0, 0xBF};
    if (byte == 0xED)
        return {2, 0x0F, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF)
        return {2, 0x0F, 0x80, 0xBF};
    if (byte == 0xF0)
        return {3, 0x07, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3)
        return {3, 0x07, 0x80, 0xBF};
    if (byte == 0xF4)
        return {3, 0x07, 0x80, 0x8F};
    return {0, 0, 0, 0};
}

// Starts decoding at a byte where a lead byte is expected. Returns the code
// point the byte gives on its own, or 0 when it opened a sequence.
int32_t startSequence(UnicodeContext *ctx, unsigned char byte)
{
    ctx->expected_bytes = 0;
    ctx->code_point = 0;
    ctx->bytes_consumed = 1;
    ctx->sequence_state = 0;
    if (byte < 0x80) {
        ctx->code_point = byte;
        return byte;
    }
    if (byte == 0xFF)
        ctx->result_state = 1;
    LeadByte lead = classifyLead(byte);
    if (lead.continuation_bytes == 0)  // stray continuation byte or a byte no sequence uses
        return UNICODE_REPLACEMENT_CHARACTER;
    ctx->expected_bytes = lead.continuation_bytes;
    ctx->code_point = byte & lead.value_mask;
    ctx->next_low = lead.first_low;
    ctx->next_high = lead.first_high;
    ctx->sequence_state = 1;
    return 0;
}

}  // namespace

namespace {

int widthFromRanges(int32_t cp)
{
    if (cp == 0)
        return 0;
    if (cp < 32 || (cp >= 0x7F && cp < 0xA0))
        return -1;
    if (isZeroWidth(cp))
        return 0;
    if (cp < 0x1100)
        return 1;
    for (const CodePointRange &range : kDoubleWidthRanges) {
        if (cp >= range.first && cp <= range.last)
            return 2;
    }
    return 1;
}

// The widths of the Basic Multilingual Plane, made by the compiler from the
// ranges above: the drawing asks for the width of each character several
// times, and a CJK screen is almost all characters past U+1100.
struct BmpWidths {
    int8_t width[0x10000];
};

constexpr BmpWidths makeBmpWidths()
{
    BmpWidths table{};
    for (int32_t cp = 0; cp < 0x10000; ++cp)
        table.width[cp] = 1;
    table.width[0] = 0;
    for (int32_t cp = 1; cp < 32; ++cp)
        table.width[cp] = -1;
    for (int32_t cp = 0x7F; cp < 0xA0; ++cp)
        table.width[cp] = -1;
    for (const CodePointRange &range : kDoubleWidthRanges)
        for (int32_t cp = range.first; cp <= range.last && cp < 0x10000; ++cp)
            table.width[cp] = 2;
    // Zero width wins over the wide ranges (the Hangul medial vowels follow
    // the wide initial consonants).
    for (const CodePointRange &range : kZeroWidthRanges)
        for (int32_t cp = range.first; cp <= range.last && cp < 0x10000; ++cp)
            table.width[cp] = 0;
    return table;
}

constexpr BmpWidths kBmpWidths = makeBmpWidths();

}  // namespace

int cell_wcwidth(int32_t cp)
{
    if (cp >= 0 && cp < 0x10000)
        return kBmpWidths.width[cp];
    return widthFromRanges(cp);
}

int tavUTF8Size(int32_t cp)
{
    if (cp < 0x80)
        return 1;
    if (cp < 0x800)
        return 2;
    if (cp <= 0xFFFF || cp > 0x10FFFF)
        return 3;
    return 4;
}

int tavUnicodeToUTF8_Buffer(int32_t cp, char *out)
{
    if (!out || cp == -1)
        return 0;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp & 0xFF);
        out[1] = '\0';
        return 1;
    }
    // A surrogate or a value past U+10FFFF written as it stands would be bytes
    // no UTF-8 reader accepts (our own decoder included).
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = UNICODE_REPLACEMENT_CHARACTER;
    static constexpr unsigned char kLeadMarks[] = {0, 0, 0xC0, 0xE0, 0xF0};
    int size = tavUTF8Size(cp);
    uint32_t rest = static_cast<uint32_t>(cp);
    out[size] = '\0';
    for (int i = size - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80 | (rest & 0x3F));
        rest >>= 6;
    }
    out[0] = static_cast<char>(kLeadMarks[size] | rest);
    return size;
}

const char *tavUnicodeToUTF8(int32_t cp)
{
    static char buffer[6];
    for (char &c : buffer)
        c = '\0';
    tavUnicodeToUTF8_Buffer(cp, buffer);
    return buffer;
}

std::string tavUnicodeToUTF8String(int32_t cp)
{
    char buffer[6] = {};
    int size = tavUnicodeToUTF8_Buffer(cp, buffer);
    if (cp == 0)
        size = 0;
    return std::string(buffer, static_cast<size_t>(size));
}

UnicodeContext *tavInitializeUnicodeContext(UnicodeContext *ctx)
{
    if (!ctx)
        ctx = new UnicodeContext();
    ctx->code_point = 0;
    ctx->sequence_state = 0;
    ctx->expected_bytes = 0;
    ctx->result_state = 10;
    ctx->bytes_consumed = 0;
    ctx->next_low = 0x80;
    ctx->next_high = 0xBF;
    ctx->pending = -1;
    return ctx;
}

int32_t tavDecodeUTF8(UnicodeContext *ctx, unsigned char byte)
{
    if (!ctx)
        return 0;
    ctx->pending = -1;
    if (ctx->sequence_state == 0)
        return startSequence(ctx, byte);
    if (ctx->sequence_state != 1)  // a context its owner never initialised
        return byte;

    ctx->bytes_consumed++;
    if (byte >= ctx->next_low && byte <= ctx->next_high) {
        ctx->code_point = (ctx->code_point << 6) | (byte & 0x3F);
        ctx->next_low = 0x80;
        ctx->next_high = 0xBF;
        if (--ctx->expected_bytes > 0)
            return 0;
        ctx->sequence_state = 0;
        return ctx->code_point;
    }

    // The byte cannot continue the sequence: what came before it is one
    // malformed character, and the byte itself is decoded afresh so that an
    // ASCII control or a new lead byte after a truncated sequence is not lost.
    if (byte < 0x80)
        ctx->result_state = 2;
    int32_t own = startSequence(ctx, byte);
    if (ctx->sequence_state == 0)
        ctx->pending = own;
    return UNICODE_REPLACEMENT_CHARACTER;
}

int32_t tavDecodeUTF8_Pending(UnicodeContext *ctx)
{
    if (!ctx)
        return -1;
    int32_t waiting = ctx->pending;
    ctx->pending = -1;
    return waiting;
}

int tavDecodeUTF8_Buffer(const void *buffer, size_t length, int32_t *cp)
{
    int32_t ignored = 0;
    if (!cp)
        cp = &ignored;
    *cp = 0;
    if (!buffer || length == 0)
        return 0;
    const unsigned char *bytes = static_cast<const unsigned char *>(buffer);
    if (bytes[0] < 0x80) {
        *cp = bytes[0];
        return 1;
    }
    LeadByte lead = classifyLead(bytes[0]);
    *cp = UNICODE_REPLACEMENT_CHARACTER;
    if (lead.continuation_bytes == 0)
        return 1;
    int32_t value = bytes[0] & lead.value_mask;
    unsigned char low = lead.first_low;
    unsigned char high = lead.first_high;
    size_t used = 1;
    for (int i = 0; i < lead.continuation_bytes; ++i) {
        // A truncated or broken sequence ends before the byte that fails, so
        // that byte is decoded by the next call.
        if (used >= length || bytes[used] < low || bytes[used] > high)
            return static_cast<int>(used);
        value = (value << 6) | (bytes[used] & 0x3F);
        low = 0x80;
        high = 0xBF;
        ++used;
    }
    *cp = value;
    return static_cast<int>(used);
}

std::wstring tavDecodeUTF8_String(const std::string &s)
{
    std::wstring result;
    result.reserve(s.size());
    size_t position = 0;
    while (position < s.size()) {
        int32_t cp = 0;
        int used = tavDecodeUTF8_Buffer(s.data() + position, s.size() - position, &cp);
        result.push_back(static_cast<wchar_t>(cp));
        position += static_cast<size_t>(used);
    }
    return result;
}
