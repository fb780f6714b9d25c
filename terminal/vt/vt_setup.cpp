// The ANSI/VT family's terminal names: which subtype and capabilities each
// name stands for, and the character-set and C1 defaults every reset applies.
#include <strings.h>

#include "terminal/vt.h"

namespace {

struct VtNameRow {
    const char *name;
    const char *name2;  // the name the session announces to the host
    int subtype;
    int capability;
};

// One row per terminal name, searched in this order; ended by a null name.
constexpr VtNameRow kVtNames[] = {
    {"linux", "linux", VT_SUB_LINUX, 0x436},
    {"vt420", "vt420", VT_SUB_VT420, 0xC36},
    {"vt320", "vt320", VT_SUB_VT320, 0x436},
    {"vt320-7", "vt320", VT_SUB_VT320_7, 0x436},
    {"vt220", "vt220", VT_SUB_VT220, 0x436},
    {"vt220-7", "vt220", VT_SUB_VT220_7, 0x436},
    {"vt100", "vt100", VT_SUB_VT100, 0x412},
    {"vt52", "vt52", VT_SUB_VT52, 0x412},
    {"ansi", "ansi", VT_SUB_ANSI, 0x402},
    {"scoansi", "ansi", VT_SUB_SCOANSI, 0x445},
    {"at386", "AT386", VT_SUB_AT386, 0x445},
    // MAC carries the VT420 bit so that every VT420 behaviour holds for it.
    {"mac", "xterm-color", VT_SUB_VT420 | VT_SUB_MAC, 0xC36},
    {nullptr, nullptr, 0, 0},
};

const VtNameRow *findName(const char *name)
{
    for (const VtNameRow *row = kVtNames; row->name; ++row)
        if (strcasecmp(row->name, name) == 0)
            return row;
    return nullptr;
}

// Character-set numbers of the two numberings the byte-to-TCS functions use.
constexpr int kVt100SpecialGraphics = 2;
constexpr int kVt200Supplemental = 14;

}  // namespace

int ansieminit(te_s *te, const char *name)
{
    if (name) {
        if (const VtNameRow *row = findName(name)) {
            te->tsub = row->subtype;
            te->tname2 = row->name2;
            te->capab = row->capability;
        } else if (te->tsub == 0) {
            return -1;
        }
    }

    te->prff = 1;
    te->csstate[VT_CS_GL] = 0;
    te->csstate[VT_CS_GR] = 1;
    te->csstate[VT_CS_SINGLESHIFT] = 0;
    te->csstate[VT_CS_SAVEDGL] = 0;
    te->csstate[VT_CS_SAVEDSS] = 0;
    te->getcharset = AnsiGetCharSet;
    te->gettcschar = Vt100GetTCSChar;
    te->csstate[VT_CS_G0] = 0;
    for (int g = 1; g <= 3; ++g)
        te->csstate[VT_CS_G0 + g] = kVt100SpecialGraphics;

    if (vtIs(te, VT_SUB_7BIT))
        te->vtlevel = 1;
    // VT220 and VT320 read 8-bit controls from the host, but answer with
    // 7-bit ones until the host asks otherwise (ESC SP G, DECSCL): a host
    // that never asked cannot be assumed to parse a lone 0x9B.
    if (vtIs(te, VT_SUB_8BIT))
        te->vtlevel = 2;
    if (vtIs(te, VT_SUB_VT200LEVEL)) {
        te->mask7 = 0;
        te->nrcmode = te->charset != 0;
        te->gettcschar = Vt200GetTCSChar;
        te->csstate[VT_CS_G0] = EmClamp(te->charset, 0, 13);
        for (int g = 1; g <= 3; ++g)
            te->csstate[VT_CS_G0 + g] = kVt200Supplemental;
        te->left = 0;
        te->right = te->cols - 1;
        te->top = 0;
        te->bottom = te->rows - 1;
    }
    if (vtIs(te, VT_SUB_LINUXSCO)) {
        te->vtlevel = 2;
        te->mask7 = 0;
    }
    if (vtIs(te, VT_SUB_AT386))
        te->mask7 = 0;
    return 0;
}
