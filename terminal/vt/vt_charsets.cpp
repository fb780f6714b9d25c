// Character sets of the ANSI/VT family: which set a written byte belongs to,
// the byte-to-TCS functions of the VT100 and VT200 levels, the designations
// and shifts, and the reverse national mapping of typed characters.
#include "terminal/vt/vt_charsets.h"

#include "terminal/chattr.h"
#include "terminal/vt.h"
#include "terminal/vt/vt52.h"

// The national replacement sets (DEC VT220/VT320 programmer references, the
// national replacement character sets), as code-page 437 positions. Where
// code page 437 has no such character an ASCII or nearby stand-in is kept,
// as stored screens and printouts have always shown it: Dutch % for 3/4, y
// with diaeresis for the ij ligature, " for the diaeresis and ' for the acute
// accent; Norwegian/Danish and set 13 phi for O with stroke; Portuguese A, O,
// a, o for the letters with tilde; French " for the diaeresis.
const NationalSet kNationalSets[13] = {
    //                         0x23 0x40 0x5B 0x5C 0x5D 0x5E 0x5F 0x60 0x7B 0x7C 0x7D 0x7E
    {1, "United Kingdom", {156, 64, 91, 92, 93, 94, 95, 96, 123, 124, 125, 126}},
    {2, "Dutch", {156, 37, 152, 171, 179, 94, 95, 96, 34, 159, 172, 39}},
    {3, "Finnish", {35, 64, 142, 153, 143, 154, 95, 130, 132, 148, 134, 129}},
    {4, "French", {156, 133, 248, 135, 21, 94, 95, 96, 130, 151, 138, 34}},
    {5, "French Canadian", {35, 133, 131, 135, 136, 140, 95, 147, 130, 151, 138, 150}},
    {6, "German", {35, 21, 142, 153, 154, 94, 95, 96, 132, 148, 129, 225}},
    {7, "Italian", {156, 21, 248, 135, 130, 94, 95, 151, 133, 149, 138, 141}},
    {8, "Norwegian/Danish", {35, 64, 146, 237, 143, 94, 95, 96, 145, 237, 134, 126}},
    {9, "Portuguese", {35, 64, 65, 128, 79, 94, 95, 96, 97, 135, 111, 126}},
    // Degree, n with tilde, c with cedilla, tilde: the standard Spanish set.
    {10, "Spanish", {156, 21, 173, 165, 168, 94, 95, 96, 248, 164, 135, 126}},
    {11, "Swedish", {35, 144, 142, 153, 143, 154, 95, 130, 132, 148, 134, 129}},
    {12, "Swiss", {151, 133, 130, 135, 136, 140, 138, 147, 132, 148, 129, 150}},
    {13, "Set 13", {35, 64, 146, 237, 143, 94, 95, 96, 34, 159, 172, 39}},
};

// Designation finals of the VT100 (DEC VT100 user guide, SCS).
const Designation kVt100Designations[5] = {
    {'0', VT100_SET_SPECIAL, false}, {'2', VT100_SET_SPECIAL, false}, {'1', VT100_SET_ASCII, false},
    {'<', VT100_SET_ASCII, false},   {'B', VT100_SET_ASCII, false},
};
// A is handled apart on the VT100 level only because it is the one national set
// the VT100 knows.
constexpr Designation kVt100UK = {'A', VT100_SET_UK, false};

// Designation finals of the VT200 level (DEC VT220/VT320 references, SCS).
const Designation kVt200Designations[22] = {
    {'0', VT_SET_SPECIAL, false},
    {'2', VT_SET_SPECIAL, false},
    {'>', VT_SET_SPECIAL, false},
    {'1', kDesignateNational, false},
    {'B', kDesignateNational, false},
    {'<', VT_SET_SUPPLEMENTAL, false},
    {'A', kDesignateUKOrSupplemental, false},
    {'4', VT_SET_DUTCH, true},
    {'5', VT_SET_FINNISH, true},
    {'C', VT_SET_FINNISH, true},
    {'R', VT_SET_FRENCH, true},
    {'9', VT_SET_FRENCHCANADIAN, true},
    {'Q', VT_SET_FRENCHCANADIAN, true},
    {'K', VT_SET_GERMAN, true},
    {'Y', VT_SET_ITALIAN, true},
    {'6', VT_SET_NORWEGIAN, true},
    {'E', VT_SET_NORWEGIAN, true},
    {'`', VT_SET_NORWEGIAN, true},
    {'Z', VT_SET_SPANISH, true},
    {'7', VT_SET_SWEDISH, true},
    {'H', VT_SET_SWEDISH, true},
    {'=', VT_SET_SWISS, true},
};

namespace {

constexpr int kReplacement = TCS_REPLACEMENT;
constexpr int kTcsAscii = 0x200;

int nationalSetIndex(te_s *te)
{
    return EmClamp(te->charset, 0, 13);
}

// The G set (0-3) a cell is written with, taking a pending single shift.
int chosenG(te_s *te, int byte, int *font)
{
    *font = 0;
    int shift = te->csstate[VT_CS_SINGLESHIFT];
    if (shift == 3 || shift == 4) {
        te->csstate[VT_CS_SINGLESHIFT] = 0;
        return shift == 3 ? 2 : 3;
    }
    if ((te->capab & 0x20) && byte >= 0x80)
        return EmClamp(te->csstate[VT_CS_GR], 0, 3);
    int gl = te->csstate[VT_CS_GL];
    if (gl == 4 || gl == 5) {
        *font = gl;
        return 0;
    }
    return EmClamp(gl, 0, 3);
}

int tableEntry(const uint16_t *table, int index)
{
    if (!table)
        return kReplacement;
    return table[index & 0xff];
}

}  // namespace

const NationalSet *vtNationalSet(int set)
{
    for (const NationalSet &row : kNationalSets)
        if (row.set == set)
            return &row;
    return nullptr;
}

chattr AnsiGetCharSet(te_s *te, chattr cell)
{
    if (cell & CA_TCS)
        return cell;
    int byte = static_cast<int>(cell & CA_BYTE);
    if (int graphic = vt52GraphicsChar(te, byte))
        return (cell & ~static_cast<chattr>(CA_CHARBITS)) | CA_TCS | static_cast<chattr>(graphic);
    int font = 0;
    int g = chosenG(te, byte, &font);
    int set = font ? font : EmClamp(te->csstate[VT_CS_G0 + g], 0, 15);
    return (cell & ~static_cast<chattr>(CA_CHARSET)) | (static_cast<chattr>(set) << 8);
}

int Vt100GetTCSChar(te_s *te, chattr cell)
{
    int byte = static_cast<int>(cell & CA_BYTE);
    int set = static_cast<int>((cell & CA_CHARSET) >> 8);
    switch (set) {
    case VT100_SET_UK:
        if (byte == '#')
            return te->vt100sg ? te->vt100sg[125] : kReplacement;
        break;
    case VT100_SET_SPECIAL:
        if (byte >= 0x5F && byte <= 0x7F)
            return tableEntry(te->vt100sg, byte);
        break;
    case 4:
        if (te->uktab)
            return te->uktab[byte];
        break;
    case 5:
        byte ^= 0x80;
        if (te->uktab2)
            return te->uktab2[byte];
        break;
    default: break;
    }
    if (te->incp)
        return te->incp[byte];
    return kTcsAscii + byte;
}

int Vt200GetTCSChar(te_s *te, chattr cell)
{
    int byte = static_cast<int>(cell & 0x7F);
    int set = static_cast<int>((cell & CA_CHARSET) >> 8);
    if (byte < 0x20)
        return kReplacement;
    switch (set) {
    case VT_SET_ASCII: return kTcsAscii + byte;
    case VT_SET_SUPPLEMENTAL: return tableEntry(te->decmn, byte);
    case VT_SET_SPECIAL: return tableEntry(te->decsg, byte);
    default: break;
    }
    if (const NationalSet *row = vtNationalSet(set))
        for (int i = 0; i < 12; ++i)
            if (kNationalPositions[i] == byte)
                return kTcsAscii + row->values[i];
    return kTcsAscii + byte;
}

int VTxxxNRCFromTCS(te_s *te, int code)
{
    if (!te->nrcmode)
        return code;
    const NationalSet *row = vtNationalSet(te->csstate[VT_CS_G0]);
    if (!row)
        return code;
    for (int i = 0; i < 12; ++i) {
        int value = row->values[i];
        // A printable ASCII value is a stand-in for a character the code page
        // lacks (Portuguese A for A with tilde): the user who types that
        // ASCII character means it, not the national position.
        if (value >= 0x20 && value <= 0x7E)
            continue;
        if (code == kTcsAscii + value)
            return kNationalPositions[i];
    }
    return code;
}

int vtDesignate(te_s *te, int state, int byte)
{
    int slot = VT_CS_G0 + EmClamp(state - 3, 0, 3);
    int &percent = te->vtwork[kVtPercentWord];
    if (!(te->capab & 0x20)) {
        percent = 0;
        if (byte == kVt100UK.final) {
            te->csstate[slot] = kVt100UK.set;
            return 0;
        }
        for (const Designation &row : kVt100Designations)
            if (row.final == byte) {
                te->csstate[slot] = row.set;
                break;
            }
        return 0;
    }
    if (percent) {
        percent = 0;
        if (byte == '5' && !te->nrcmode)
            te->csstate[slot] = VT_SET_SUPPLEMENTAL;
        else if (byte == '6' && te->nrcmode)
            te->csstate[slot] = VT_SET_PORTUGUESE;
        return 0;
    }
    if (byte == '%') {
        percent = 1;
        return state;
    }
    for (const Designation &row : kVt200Designations) {
        if (row.final != byte)
            continue;
        if (row.nationalOnly && !te->nrcmode)
            return 0;
        int set = row.set;
        if (set == kDesignateNational)
            set = nationalSetIndex(te);
        else if (set == kDesignateUKOrSupplemental)
            set = te->nrcmode ? VT_SET_UK : VT_SET_SUPPLEMENTAL;
        te->csstate[slot] = set;
        return 0;
    }
    return 0;
}

void vtLockShiftGL(te_s *te, int g)
{
    te->csstate[VT_CS_GL] = EmClamp(g, 0, 3);
}

void vtLockShiftGR(te_s *te, int g)
{
    te->csstate[VT_CS_GR] = EmClamp(g, 0, 3);
}

void vtSingleShift(te_s *te, int g)
{
    te->csstate[VT_CS_SINGLESHIFT] = g == 3 ? 4 : 3;
}
