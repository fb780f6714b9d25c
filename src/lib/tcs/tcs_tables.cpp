// Code-page tables: built-in defaults and the loader of code-page file sections.
#include "src/lib/tcs/tcs_tables.h"

#include "src/lib/tcs/tcs_unicode.h"
#include "support/byte_strings.h"
#include "support/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

using ByteTable = std::array<uint16_t, 256>;

constexpr ByteTable makeCpToTcs()
{
    ByteTable table{};
    for (int b = 0; b < 256; ++b)
        table[b] = static_cast<uint16_t>(512 + b);
    // Byte 0x15 and TCS 533 (the section sign) are paired with position 0xF5,
    // where code page 850 keeps the section sign; hosts and stored settings
    // made for this default expect the pair.
    table[0x15] = 757;
    return table;
}

constexpr std::array<uint8_t, kTcsCharacterCount> makeTcsToCp()
{
    std::array<uint8_t, kTcsCharacterCount> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = static_cast<uint8_t>(b);
    table[533 - 512] = 0xF5;  // the other half of the pair above
    return table;             // characters from 768 have no byte: 0
}

// Rows of 16 for the bytes 0x20 to 0x7F; the other bytes give 0.
constexpr ByteTable fromRows(const uint16_t (&rows)[96])
{
    ByteTable table{};
    for (int i = 0; i < 96; ++i)
        table[0x20 + i] = rows[i];
    return table;
}

// DEC special graphics (the VT220's set): ASCII except 0x5F to 0x7E, per the
// DEC standard character set. 0x5F is the blank; 0x60 the diamond (TCS 516,
// code page 437 position 4); 0x61 the checkerboard (medium shade, 689); 0x62
// to 0x65 and 0x68, 0x69 the control pictures HT, FF, CR, LF, NL, VT; 0x66,
// 0x67 degree and plus-minus; 0x6A to 0x6E and 0x71 to 0x78 the box-drawing
// lines and corners of code page 437; 0x6F, 0x70, 0x72, 0x73 the scan lines
// 1, 3, 7, 9 (0x71, scan line 5, is the horizontal line); 0x79 to 0x7E less
// or equal, greater or equal, pi, not equal, pound and centred dot. The
// centred dot is the middle dot U+00B7 (code page 437 position 0xFA, 762), as
// in the multinational set, not the larger bullet operator at 0xF9.
constexpr uint16_t kDecSpecialRows[96] = {
    544, 545, 546, 547, 548, 549, 550, 551, 552, 553, 554, 555, 556, 557, 558, 559,  // 0x20
    560, 561, 562, 563, 564, 565, 566, 567, 568, 569, 570, 571, 572, 573, 574, 575,  // 0x30
    576, 577, 578, 579, 580, 581, 582, 583, 584, 585, 586, 587, 588, 589, 590, 591,  // 0x40
    592, 593, 594, 595, 596, 597, 598, 599, 600, 601, 602, 603, 604, 605, 606, 544,  // 0x50
    516, 689, 811, 812, 813, 814, 760, 753, 815, 816, 729, 703, 730, 704, 709, 817,  // 0x60
    818, 708, 820, 821, 707, 692, 705, 706, 691, 755, 754, 739, 822, 668, 762, 544,  // 0x70
};

// DEC multinational (supplemental) set, bytes 0xA0 to 0xFF seen as 0x20 to
// 0x7F. Positions the DEC standard leaves reserved show the blank (544).
// Characters of code page 437 are its positions + 512; the others are the
// TCS characters from 768 on (see the repertoire of the code-page file).
constexpr uint16_t kDecMultinationalRows[96] = {
    544, 685, 667, 668, 544, 669, 544, 533, 804, 772, 678, 686, 544, 544, 544, 544,  // 0x20
    760, 753, 765, 774, 544, 742, 532, 762, 544, 777, 679, 687, 684, 683, 544, 680,  // 0x30
    768, 769, 770, 779, 654, 655, 658, 640, 780, 656, 781, 782, 783, 784, 785, 786,  // 0x40
    544, 677, 788, 789, 790, 791, 665, 805, 792, 793, 803, 794, 666, 806, 544, 737,  // 0x50
    645, 672, 643, 797, 644, 646, 657, 647, 650, 642, 648, 649, 653, 673, 652, 651,  // 0x60
    544, 676, 661, 674, 659, 798, 660, 807, 834, 663, 675, 662, 641, 664, 544, 544,  // 0x70
};

constexpr ByteTable makeVt100Special()
{
    // The VT100's graphics set covers 0x5F to 0x7F only: the same characters
    // as the DEC special graphics there, and the blank at 0x7F.
    ByteTable table{};
    for (int b = 0x5F; b <= 0x7F; ++b)
        table[b] = kDecSpecialRows[b - 0x20];
    return table;
}

}  // namespace

const ByteTable EMCPTOTCS = makeCpToTcs();
const std::array<uint8_t, kTcsCharacterCount> EMTCSTOCP = makeTcsToCp();
const ByteTable VT200DSG = fromRows(kDecSpecialRows);
const ByteTable VT200DMN = fromRows(kDecMultinationalRows);
const ByteTable VT100SG = makeVt100Special();

namespace {

constexpr int kNameLimit = 260;             // 259 characters and the terminator
constexpr int kSectionBufferSize = 527072;  // room for the largest CJK section

struct TypeInfo {
    int type;
    size_t size;
    const char *extension;
    int loadType;
};

constexpr TypeInfo kTypes[] = {
    {0, 512, "cpi", 0},    {1, kTcsCharacterCount, "cpo", 1},
    {2, 512, "cpi", 0},    {3, 512, "cpi", 0},
    {4, 512, "cpi", 0},    {8, 131072, "uni", 8},
    {16, 8192, "unf", 16},
};

const TypeInfo *typeInfo(int type)
{
    for (const TypeInfo &info : kTypes)
        if (info.type == type)
            return &info;
    return nullptr;
}

// Decimal digits, or hexadecimal after an 'x'; ends at the first other
// character. A hexadecimal letter before the 'x' makes the number 0. Large
// numbers saturate rather than overflow, so they stay out of every range.
long tableNumber(const char *text)
{
    long value = 0;
    bool hex = false;
    for (const char *p = text; *p; ++p) {
        int c = static_cast<unsigned char>(*p);
        int digit;
        if (c == 'x' || c == 'X') {
            if (hex)
                break;
            hex = true;
            continue;
        }
        if (ISdigit(c))
            digit = c - '0';
        else if (ISxdigit(c)) {
            if (!hex)
                return 0;
            digit = digitTOint(c);
        } else
            break;
        value = value * (hex ? 16 : 10) + digit;
        if (value > INT_MAX)
            value = INT_MAX;
    }
    return value;
}

// The value of a hexadecimal digit, or -1; inline, as a coverage map's
// 64 digits a line are most of what its loading costs.
inline int hexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<unsigned char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

struct LoadContext {
    int type;
    void *table;
    int entries;
};

// A number of one to nine decimal digits and nothing else, or -1: the
// Unicode tables' 65,536 entries are all of this form, and the general
// reading (signs, blanks, range checks) costs most of their loading.
long plainDecimal(const char *text)
{
    long value = 0;
    int digits = 0;
    for (; *text; ++text, ++digits) {
        if (*text < '0' || *text > '9' || digits == 9)
            return -1;
        value = value * 10 + (*text - '0');
    }
    return digits ? value : -1;
}

void applyEntry(const char *key, const char *value, void *context)
{
    auto *load = static_cast<LoadContext *>(context);
    ++load->entries;
    switch (load->type) {
    case 0: {
        long index = tableNumber(key);
        if (index >= 0 && index < 256)
            static_cast<uint16_t *>(load->table)[index] = static_cast<uint16_t>(tableNumber(value));
        break;
    }
    case 1: {
        long code = tableNumber(key);
        if (code >= kTcsFirstCharacter && code < kTcsFirstCharacter + kTcsCharacterCount)
            static_cast<uint8_t *>(load->table)[code - kTcsFirstCharacter] = static_cast<uint8_t>(tableNumber(value));
        break;
    }
    case 8: {
        if (!*key || !*value)
            break;
        long index = plainDecimal(key);
        if (index < 0)
            index = _tavatoi(key, "cpload", 8);
        long entry = plainDecimal(value);
        if (entry < 0)
            entry = _tavatoi(value, "cpload", 8);
        if (index >= 0 && index < 65536)
            static_cast<uint16_t *>(load->table)[index] = static_cast<uint16_t>(entry);
        break;
    }
    case 16: {
        errno = 0;
        char *end = nullptr;
        long block = std::strtol(key, &end, 16);
        if (end == key || errno == ERANGE || block < 0 || block > 255)
            break;
        uint8_t bytes[32] = {};
        int digits = 0;
        for (const char *p = value; *p && digits < 64; ++p) {
            int nibble = hexDigit(static_cast<unsigned char>(*p));
            if (nibble < 0)
                continue;
            bytes[digits / 2] = static_cast<uint8_t>(bytes[digits / 2] | (digits % 2 ? nibble : nibble << 4));
            ++digits;
        }
        if (digits % 2)  // a last odd digit is dropped
            bytes[digits / 2] = 0;
        // The file holds eight big-endian 32-bit words a block; the table
        // keeps each word in little-endian order, so that the bit of code
        // point c is bit c % 8 of byte c / 8.
        uint8_t *out = static_cast<uint8_t *>(load->table) + block * 32;
        for (int word = 0; word < 8; ++word)
            for (int k = 0; k < 4; ++k)
                out[word * 4 + k] = bytes[word * 4 + 3 - k];
        break;
    }
    default: break;
    }
}

// name with ".<extension>" appended when it has none. False when the result
// does not fit: a cut name could name another file or section.
bool withExtension(char *out, const char *name, const char *extension)
{
    const char *text = name ? name : "";
    if (std::strlen(text) >= kNameLimit)
        return false;
    lstrzcpy(out, text, kNameLimit);
    if (!*fext(out)) {
        tavstrlcat(out, ".", kNameLimit);
        if (tavstrlcat(out, extension, kNameLimit) >= kNameLimit)
            return false;
    }
    return true;
}

}  // namespace

bool TCSCodePagePath(char *out, size_t size, const char *file)
{
    char path[kNameLimit];
    if (!withExtension(path, file, "dat") || std::strlen(path) >= size)
        return false;
    lstrzcpy(out, path, size);
    return true;
}

size_t TCSTableSize(int type)
{
    const TypeInfo *info = typeInfo(type);
    return info ? info->size : 0;
}

void FillDefaultTable(int type, void *table, int size)
{
    if (!table || size <= 0)
        return;
    const void *source = nullptr;
    size_t available = 0;
    switch (type) {
    case 0:
        source = EMCPTOTCS.data();
        available = sizeof EMCPTOTCS;
        break;
    case 1:
        source = EMTCSTOCP.data();
        available = sizeof EMTCSTOCP;
        break;
    case 2:
        source = VT200DSG.data();
        available = sizeof VT200DSG;
        break;
    case 3:
        source = VT200DMN.data();
        available = sizeof VT200DMN;
        break;
    case 4:
        source = VT100SG.data();
        available = sizeof VT100SG;
        break;
    default: break;
    }
    size_t count = static_cast<size_t>(size);
    size_t copied = source ? std::min(count, available) : 0;
    if (copied)
        std::memcpy(table, source, copied);
    if (count > copied)
        std::memset(static_cast<char *>(table) + copied, 0, count - copied);
}

int cpload(int type, const char *file, const char *section, void *table)
{
    if (type != 0 && type != 1 && type != 8 && type != 16)
        return 4;
    if (!table)
        return 3;
    char path[kNameLimit];
    struct stat info;
    if (!withExtension(path, file, "dat") || stat(path, &info) != 0)
        return 3;

    // A section's list is never longer than twice the bytes it is read from
    // (a line cut at the reader's segment length gains a NUL per piece) plus
    // the list's end: a table from a small file does not take the half
    // megabyte the largest CJK section needs. The size is the cached copy's,
    // which the list is read from, not the file's on disk now.
    int room = kSectionBufferSize;
    if (RAMFILE *held = RAMfopen(path, "r")) {
        if (held->file && held->file->size < unsigned(kSectionBufferSize / 2))
            room = int(held->file->size) * 2 + 2;
        RAMfclose(held);
    }
    std::unique_ptr<char[]> list(new (std::nothrow) char[size_t(room)]);
    if (!list)
        return 3;
    list[0] = 0;
    int length = IniGetString(section ? section : "", nullptr, "", list.get(), room, path);

    switch (type) {
    case 0: {
        auto *codes = static_cast<uint16_t *>(table);
        std::fill(codes, codes + 256, 0xFFFF);
        break;
    }
    case 1: std::memset(table, 0xFF, kTcsCharacterCount); break;
    case 8: std::memset(table, 0, 131072); break;
    case 16: std::memset(table, 0, 8192); break;
    }
    if (length <= 1 && !list[0])
        return 3;
    LoadContext context{type, table, 0};
    IniEnumKeyValues(list.get(), applyEntry, &context);
    // A section of '#' comments only is as empty as one of ';' lines: its
    // table would otherwise hold nothing but the preset values.
    return context.entries ? 0 : 3;
}

void *TCSLoadTbl(int type, const char *file, const char *section)
{
    const TypeInfo *info = typeInfo(type);
    if (!info)
        return nullptr;
    char name[kNameLimit];
    bool named = withExtension(name, section, info->extension);
    // Not zeroed: the default or the section's preset writes every byte.
    void *table = std::malloc(info->size);
    if (!table)
        return nullptr;
    if (!file || !*file || !named) {
        FillDefaultTable(type, table, static_cast<int>(info->size));
        return table;
    }
    if (cpload(info->loadType, file, name, table) != 0)
        FillDefaultTable(type, table, static_cast<int>(info->size));
    return table;
}

int TCSFreeTbl(void *table)
{
    if (!table)
        return 0;
    if (TCS_IsSharedTable(table))
        return -1;
    std::free(table);
    return 0;
}
