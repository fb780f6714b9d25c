// Attribute and colour mapping: cell attributes (BOLD, UNDERLINE, BLINK,
// REVERSE and two colour indexes) become a video attribute word and a colour
// pair through the map in use and the map of the user's settings.
#include <cstring>

#include "terminal/te.h"
#include "src/lib/pgl/pgl.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/vt.h"

// Start-up map: the video attribute of each combination (BOLD 1, UNDERLINE 2,
// BLINK 4, REVERSE 8), every colour the default.
const camapentry gstartupCAT[TE_MAPENTRIES] = {
    {0x000000, CA_DEFCOLOR}, {0x010000, CA_DEFCOLOR}, {0x040000, CA_DEFCOLOR}, {0x050000, CA_DEFCOLOR},
    {0x080000, CA_DEFCOLOR}, {0x090000, CA_DEFCOLOR}, {0x0c0000, CA_DEFCOLOR}, {0x0d0000, CA_DEFCOLOR},
    {0x200000, CA_DEFCOLOR}, {0x210000, CA_DEFCOLOR}, {0x240000, CA_DEFCOLOR}, {0x250000, CA_DEFCOLOR},
    {0x280000, CA_DEFCOLOR}, {0x290000, CA_DEFCOLOR}, {0x2c0000, CA_DEFCOLOR}, {0x2d0000, CA_DEFCOLOR},
};

// The cell attributes of the rows of the colour settings; BOLD has two rows.
const chattr numattr[TE_COLORSETTINGS] = {
    0x000000, 0x800000, 0x400000, 0x200000, 0x100000, 0x100000, 0xc00000, 0xa00000, 0x900000,
    0x600000, 0x500000, 0x300000, 0xe00000, 0xd00000, 0xb00000, 0x700000, 0xf00000,
};

// Physical colours by colour index, 0xAABBGGRR.
const uint32_t default_RGBMap[16] = {
    0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
    0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff,
};

namespace {

constexpr int kColorMapCapability = 0x400;
// Black text on a white ground, the colours a new session starts with: what a
// map whose every entry stands for "the map's colour" shows as normal text.
constexpr uint64_t kPlainTextColour = 0xF0000000ull;
constexpr chattr kMatchBits = CA_COMBINATION | CA_URL;

bool usesColorMap(const te_s *te)
{
    return (te->capab & kColorMapCapability) != 0;
}

uint64_t swapColorIndexes(uint64_t colour)
{
    uint64_t fg = (colour >> 24) & 0xf;
    uint64_t bg = (colour >> 28) & 0xf;
    return (fg << 28) | (bg << 24);
}

}  // namespace

chattr EmSetColorAndAttr(te_s *te, chattr attr)
{
    chattr bits = attr & 0xff0000;
    if (te->urlhilite && (attr & CA_URL))
        bits |= te->urlattr & 0xff0000;
    if (bits & CA_PROTECTED)
        bits |= te->protattr & 0xff0000;
    int index = chattr_combination(bits);

    uint64_t physical = te->camap[index].attr;
    if (physical == PA_NOTSET)
        physical = te->usermap[index].attr;

    // A colour byte of 0xFF stands for the map's colour; an entry that is
    // itself the default takes the colour of normal text, so that 0xFF never
    // reaches the video layer as light white on light white.
    uint64_t colour = attr & CA_COLOR;
    if (colour == CA_DEFCOLOR)
        colour = EmGetInuseColor(te, bits);

    if (physical & PA_HIBRITE) {
        colour |= 0x08000000;
        physical &= ~static_cast<uint64_t>(PA_HIBRITE);
    }
    if (physical & PA_LOBRITE) {
        colour &= ~static_cast<uint64_t>(0x08000000);
        physical &= ~static_cast<uint64_t>(PA_LOBRITE);
    }
    if (physical & PA_REVERSE) {
        colour = swapColorIndexes(colour);
        physical &= ~static_cast<uint64_t>(PA_REVERSE);
    }
    VidSetAttr(te, (physical & 0x00ffffffull & ~0x1fffull) | (colour & CA_COLOR));
    te->attr = attr & ~static_cast<chattr>(CA_CHARBITS);
    return te->attr;
}

namespace {

// The background plain text of the map is drawn on. It is taken from the map,
// not from the colours in force: those may be reversed by a protected or URL
// cell whose own attribute has no REVERSE, and clears painted in them would
// fill with the text colour.
uint32_t plainBackground(te_s *te)
{
    uint64_t physical = te->camap[0].attr;
    if (physical == PA_NOTSET)
        physical = te->usermap[0].attr;
    uint64_t colour = EmGetInuseColor(te, 0);
    int index = static_cast<int>((physical & PA_REVERSE) ? (colour >> 24) & 0xf : (colour >> 28) & 0xf);
    return te->rgbmap[index];
}

}  // namespace

chattr EmSetAttr(te_s *te, chattr attr)
{
    bool plain = (attr & CA_COMBINATION) == 0;
    if (!usesColorMap(te)) {
        if (plain)
            vidSetBackgroundBrush(te, plainBackground(te));
        attr = (attr & ~static_cast<chattr>(CA_COLOR)) | CA_DEFCOLOR;
    } else if (plain) {
        vidSetBackgroundBrush(te, te->rgbmap[(attr >> 28) & 0xf]);
    }
    return EmSetColorAndAttr(te, attr);
}

void _EmMapColor(te_s *te, chattr combination, int colour, int dflt)
{
    int index = chattr_combination(combination);
    uint64_t word;
    if (colour != -1)
        word = static_cast<uint64_t>(colour & 0xff) << 24;
    else
        word = dflt ? gstartupCAT[index].color : te->usermap[index].color;
    te->camap[index].color = word;
    if (dflt)
        te->usermap[index].color = word;
    if ((te->attr & kMatchBits) == (combination & kMatchBits)) {
        // With a colour map, cells keep the colour they were written in, so
        // the attribute in force takes the colour the entry stands for now.
        // Left as "the map's colour" (the start-up entries the session's
        // colours map back to), the host's text written next would be drawn
        // in whatever colours the host maps later, history and all.
        uint64_t colour = usesColorMap(te) ? EmGetInuseColor(te, te->attr) : (word & CA_COLOR);
        EmSetColorAndAttr(te, (te->attr & ~static_cast<chattr>(CA_COLOR)) | colour);
    }
}

namespace {

// Sets all sixteen colours of the map, entry by entry as _EmMapColor does
// (the current attribute takes its new colour when its entry is reached), in
// one pass: every colour rendition of the host does this.
void mapPalette(te_s *te, int normal, int bright, bool brightOnlyUnreversed, int keep)
{
    const uint64_t words[2] = {static_cast<uint64_t>(normal & 0xff) << 24, static_cast<uint64_t>(bright & 0xff) << 24};
    // The entries that take the bright colour, one bit per map index (index
    // bit 0 is BOLD, bit 3 REVERSE): every bold entry, or the bold entries
    // that are not reversed.
    const unsigned brightKeys = brightOnlyUnreversed ? 0x00aau : 0xaaaau;
    auto wordOf = [&](int key) { return words[(brightKeys >> key) & 1]; };
    auto fill = [&](int from, int to) {
        camapentry *map = te->camap;
        for (int key = from; key < to; ++key)
            map[key].color = wordOf(key);
        if (keep) {
            camapentry *user = te->usermap;
            for (int key = from; key < to; ++key)
                user[key].color = wordOf(key);
        }
    };
    // Entries carry no URL bit, so an attribute with one matches none.
    if (te->attr & CA_URL) {
        fill(0, TE_MAPENTRIES);
        return;
    }
    int match = chattr_combination(te->attr);
    fill(0, match + 1);
    EmSetColorAndAttr(te, (te->attr & ~static_cast<chattr>(CA_COLOR)) | (wordOf(match) & CA_COLOR));
    fill(match + 1, TE_MAPENTRIES);
}

}  // namespace

void EmSCOSetForegroundPalette(te_s *te, int normal, int bright, int keep)
{
    mapPalette(te, normal, bright, false, keep);
}

void EmSCOSetBackgroundPalette(te_s *te, int normal, int bright, int keep)
{
    mapPalette(te, normal, bright, true, keep);
}

void EmMapColor(te_s *te, chattr combination, int colour, int dflt)
{
    if (te->colorlock)
        return;
    _EmMapColor(te, combination, colour, dflt);
}

uint64_t EmGetInuseColor(te_s *te, chattr attr)
{
    uint64_t colour = te->camap[chattr_combination(attr)].color & CA_COLOR;
    if (colour == CA_DEFCOLOR)
        colour = te->camap[0].color & CA_COLOR;
    return colour == CA_DEFCOLOR ? kPlainTextColour : colour;
}

uint64_t EmGetUserColor(te_s *te, chattr attr)
{
    uint64_t colour = te->usermap[chattr_combination(attr)].color & CA_COLOR;
    if (colour == CA_DEFCOLOR)
        colour = te->usermap[0].color & CA_COLOR;
    return colour == CA_DEFCOLOR ? kPlainTextColour : colour;
}

chattr EmGetColorBits(te_s *te, chattr attr)
{
    chattr rest = attr & ~static_cast<chattr>(CA_COLOR);
    if (usesColorMap(te))
        return EmGetInuseColor(te, attr) | rest;
    return rest | CA_DEFCOLOR;
}

chattr EmGetDefColorBits(te_s *te, chattr attr)
{
    chattr rest = attr & ~static_cast<chattr>(CA_COLOR);
    if (usesColorMap(te))
        return EmGetUserColor(te, attr) | rest;
    return rest | CA_DEFCOLOR;
}

chattr EmGetDefaultAttr(te_s *te)
{
    chattr selective = ((te->capab & 0x800) && (te->attr & CA_SELERASE)) ? static_cast<chattr>(CA_SELERASE) : 0;
    return EmGetColorBits(te, selective);
}

chattr EmGetDefDefaultAttr(te_s *te)
{
    return EmGetDefColorBits(te, 0);
}

void EmResetColorMap(te_s *te)
{
    EmCopyColorMap(te->camap, te->usermap);
}

void EmCopyColorMap(camapentry *dst, const camapentry *src)
{
    // The maps are separate arrays: either the same one or apart.
    if (dst != src)
        std::memcpy(dst, src, sizeof(camapentry) * TE_MAPENTRIES);
}

void attroff(te_s *te, attrsave *save)
{
    save->attr = te->attr;
    save->fillattr = te->fillattr;
    save->protmode = te->protmode;
    save->gmode = te->gmode;
    save->insmode = te->insmode;
    te->gmode = te->protmode = te->insmode = 0;
    te->fillattr = 0;
    chattr plain = EmGetDefaultAttr(te);
    if (te->attr != plain)
        EmSetAttr(te, plain);
}

void attron(te_s *te, const attrsave *save)
{
    te->fillattr = save->fillattr;
    te->protmode = save->protmode;
    te->gmode = save->gmode;
    te->insmode = save->insmode;
    if (save->attr != te->attr)
        EmSetAttr(te, save->attr);
}

void teRGBFillDefault(te_s *te)
{
    std::memcpy(te->rgbmap, default_RGBMap, sizeof te->rgbmap);
}
