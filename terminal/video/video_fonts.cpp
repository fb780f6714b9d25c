// Video fonts: up to 21 slots, each a face, a cell size, a style and a table
// of the characters it can show. For every character the first slot that has
// it is taken; its font object is made on first use for the line size and
// weight the character needs.
#include <cstdlib>
#include <cstring>

#include "src/lib/pgl/pgl.h"
#include "src/lib/tcs/tcs_tables.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "support/byte_strings.h"
#include "support/trace.h"
#include "terminal/te.h"
#include "terminal/video/video.h"
#include "terminal/te_video.h"

namespace {

constexpr int kFaceChars = 32;

bool endsWith(const char *text, const char *tail)
{
    size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

bool slotFree(const vidfontslot &slot)
{
    return !slot.face || !slot.face[0];
}

void freeTable(vidfontslot &slot)
{
    if (slot.glyphtable && !slot.tableborrowed)
        TCSFreeTbl(slot.glyphtable);
    slot.glyphtable = nullptr;
    slot.tableborrowed = 0;
}

void clearSlot(te_s *te, int s)
{
    vidfontslot &slot = te->fonts[s];
    vidDeleteFont(te, s);
    freeTable(slot);
    std::free(slot.face);
    std::free(slot.cppath);
    std::free(slot.tablename);
    slot = vidfontslot{};
    te->fontunicode[s] = 0;
    vidForgetFontChoices(te);
}

// A Unicode slot whose coverage failed to load holds no bitmap and covers
// nothing, so a probe never reads past a smaller table.
bool covers(const te_s *te, int s, unsigned code)
{
    const vidfontslot &slot = te->fonts[s];
    if (!te->fontunicode[s] || !slot.glyphtable || slot.tableborrowed || code > 0xffff)
        return false;
    const uint8_t *bits = static_cast<const uint8_t *>(slot.glyphtable);
    return (bits[code >> 3] >> (code & 7)) & 1;
}

unsigned tableCode(const te_s *te, int s, int c)
{
    const vidfontslot &slot = te->fonts[s];
    if (!slot.glyphtable || c < 0 || c >= kTcsCharacterCount)
        return 0;
    return static_cast<const uint8_t *>(slot.glyphtable)[c];
}

int rowLattr(const te_s *te)
{
    return te->lattr[EmClamp(te->vidrow, 0, TE_MAXROWS - 1)];
}

void traceRequest(const LOGFONT &lf)
{
    TE_Trace(0x80, "%s: LOGFONT contents:\n", "vidDetermineFont");
    TE_Trace(0x80, "   lfHeight         = %d\n", lf.lfHeight);
    TE_Trace(0x80, "   lfWidth          = %d\n", lf.lfWidth);
    TE_Trace(0x80, "   lfWeight         = %d\n", lf.lfWeight);
    TE_Trace(0x80, "   lfItalic         = %d\n", lf.lfItalic);
    TE_Trace(0x80, "   lfCharSet        = %d\n", lf.lfCharSet);
    TE_Trace(0x80, "   lfQuality        = %d\n", lf.lfQuality);
    TE_Trace(0x80, "   lfPitchAndFamily = %d\n", lf.lfPitchAndFamily);
    TE_Trace(0x80, "   lfFaceName       = %s\n", lf.lfFaceName);
}

// The fallback face's glyphs are ideographs and kana a full em wide, drawn
// across the two cells of a wide character: its font is asked for at twice
// the cell width. The start-up slot names the face as the font files do,
// the installed-face search as fontconfig does; either way the face is the
// same, and a narrow request squeezed every ideograph into one cell.
bool isFallbackFace(const char *face)
{
    return face && (std::strcmp(face, "Droid Sans Fallback") == 0 || std::strcmp(face, "DroidSansFallback") == 0);
}

pgltagGDIOBJ *makeFont(te_s *te, int s, int kind, int bold)
{
    const vidfontslot &slot = te->fonts[s];
    LOGFONT lf{};
    int height = slot.height * (kind >= 2 ? 2 : 1);
    int width = slot.width * (kind != 0 ? 2 : 1);
    if (height == 0 && width == 0)
        return nullptr;
    if (width >= height && !slot.keepshape)
        height = width + 1;
    if (height < 3 || width <= 2)
        height = width = 4;
    if (isFallbackFace(slot.face))
        width *= 2;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfWeight = bold ? 700 : 400;
    lf.lfCharSet = te->fontunicode[s] ? 1 : 2;
    lf.lfQuality = kind ? 2 : 1;
    lf.lfPitchAndFamily = 4;
    if (slot.style & 1)
        lf.lfItalic = 1;
    if (slot.style & 2)
        lf.lfWeight = 700;
    lstrzcpy(lf.lfFaceName, slot.face ? slot.face : "", sizeof lf.lfFaceName);
    traceRequest(lf);
    PglFontWindow guard(te->hwnd);
    return PGL_CreateFontIndirect(&lf);
}

void setCellWidth(te_s *te, int cellw)
{
    if (cellw == te->cellw)
        return;
    te->cellw = cellw;
    for (int &advance : te->advances)
        advance = cellw;
    vidcurtype(te, te->curshape, 0);
}

// Whether the slot's font draws cells of the size in use, so that a change
// to it can wait in the queue (the queue's positions assume one cell width).
bool sameCells(const te_s *te, int s)
{
    if (s == kStrokeSlot)
        return true;
    if (s < 0 || s >= TE_FONTSLOTS || (s >= te->nFonts && s != TE_FALLBACKSLOT) || slotFree(te->fonts[s]))
        return false;
    const vidfontslot &slot = te->fonts[s];
    return !(te->curlattr & 0xf) && te->cellw == te->basecellw && slot.width == te->basecellw &&
        slot.height == te->cellh;
}

// A slot for an installed face that has a character none of the loaded
// slots has (PGL_FindFaceForChar): the next free slot, sized as the first,
// its coverage the face's own. The search runs once per character; a face it
// finds covers the characters after it through its slot. -1 when no face has
// the character or no slot is free.
int installedFaceSlot(te_s *te, uint32_t code)
{
    if (code == 0 || code > 0xffff || (te->fontsearched[code >> 3] >> (code & 7)) & 1)
        return -1;
    // The default face comes first, as it does for drawing: the installed
    // faces stand in only for what it lacks.
    if (te->nFonts == 0)
        VidLoadFont(te, "Term", "", "1251", 0, 0, 0);
    int s = te->nFonts;
    char face[kFaceChars + 1];
    uint8_t *coverage = static_cast<uint8_t *>(std::malloc(kPglCoverageBytes));
    bool found = s < TE_FALLBACKSLOT && slotFree(te->fonts[s]) && !slotFree(te->fonts[0]) && coverage &&
        PGL_FindFaceForChar(code, face, sizeof face, coverage);
    if (found) {
        te->nFonts = s + 1;
        // Characters that fell to the '?' may be this face's too. The font in
        // use stays: text queued with it is still to be drawn.
        vidForgetFontChoices(te);
        const vidfontslot &first = te->fonts[0];
        vidfontslot &slot = te->fonts[s];
        slot.width = first.width;
        slot.height = first.height;
        slot.keepshape = first.keepshape;
        slot.face = strdup(face);
        slot.cppath = strdup("");
        slot.tablename = strdup("");
        slot.glyphtable = coverage;
        slot.loaded = 1;
        te->fontunicode[s] = 1;
        if (!slot.face || !slot.cppath || !slot.tablename) {
            std::free(slot.face);
            std::free(slot.cppath);
            std::free(slot.tablename);
            std::free(coverage);
            slot = vidfontslot{};
            te->fontunicode[s] = 0;
            te->nFonts = s;
            found = false;
        }
    } else {
        std::free(coverage);
    }
    te->fontsearched[code >> 3] |= static_cast<uint8_t>(1u << (code & 7));
    return found ? s : -1;
}

}  // namespace

void VidLoadFont(te_s *te, const char *face, const char *cppath, const char *table, int slot, int style, int keepshape)
{
    if (slot > TE_FALLBACKSLOT || !table)
        return;
    if (slot < 0) {
        slot = te->nFonts;
        if (slot >= TE_FALLBACKSLOT)
            return;
        te->nFonts++;
    } else if (slot >= te->nFonts && slot != TE_FALLBACKSLOT) {
        te->nFonts = slot + 1;
    }
    // The names may be the slot's own (a slot loaded again as it stands),
    // which clearing the slot frees: they are copied first.
    char name[kFaceChars + 1];
    lstrzcpy(name, face ? face : "", sizeof name);
    char *path = strdup(cppath ? cppath : "");
    char *tablename = strdup(table);
    clearSlot(te, slot);
    if (!name[0] || !path || !tablename) {
        std::free(path);
        std::free(tablename);
        if (te->curfont == slot)
            te->curfont = -1;
        return;
    }
    vidfontslot &s = te->fonts[slot];
    s.keepshape = keepshape;
    if (te->vextend && te->fontsize > 0) {
        s.width = te->fontsize;
        s.height = te->fontsize + te->fontsize / 2;
    } else {
        s.width = 7;
        s.height = 13;
    }
    s.style = style;
    s.face = strdup(name);
    s.cppath = path;
    s.tablename = tablename;
    bool unicode = std::strcmp(tablename, "Unicode Font.cpo") == 0 || endsWith(tablename, ".unf");
    int kind = endsWith(tablename, ".unf") ? 16 : 1;
    s.glyphtable = TCSLoadTbl(kind, path, tablename);
    te->fontunicode[slot] = unicode && kind == 16 ? 1 : 0;
    if (!s.glyphtable) {
        s.glyphtable = te->vidcp;
        s.tableborrowed = 1;
    }
    s.loaded = 1;
}

void vidDeleteFont(te_s *te, int slot)
{
    if (slot < 0 || slot >= TE_FONTSLOTS)
        return;
    for (pgltagGDIOBJ *&font : te->fonts[slot].font) {
        if (font && font == te->hcurfont)
            te->hcurfont = nullptr;
        PGL_DeleteObject(font);
        font = nullptr;
    }
    te->hcurfont = nullptr;
    te->curfont = -1;
}

void vidUnloadFonts(te_s *te)
{
    te->hcurfont = nullptr;
    te->curfont = -1;
    for (int s = 0; s < TE_FONTSLOTS; ++s)
        if (s < te->nFonts || s == TE_FALLBACKSLOT)
            clearSlot(te, s);
    te->nFonts = 0;
}

void vidResizeFonts(te_s *te, int width, int height)
{
    te->hcurfont = nullptr;
    te->curfont = -1;
    for (int s = 0; s < te->nFonts && s < TE_FONTSLOTS; ++s) {
        vidfontslot &slot = te->fonts[s];
        if (slotFree(slot) || (slot.width == width && slot.height == height))
            continue;
        vidDeleteFont(te, s);
        slot.width = width;
        slot.height = height;
        vidDetermineFont(te, s);
    }
}

pgltagGDIOBJ *vidDetermineFont(te_s *te, int s)
{
    if (s == kStrokeSlot) {
        te->curfont = kStrokeSlot;
        te->hcurfont = nullptr;
        te->fontrefresh = 0;
        te->curbold = (te->physattr & PA_BOLDFONT) ? 1 : 0;
        te->curlattr = rowLattr(te);
        return nullptr;
    }
    TE_Trace(0x80, "%s: lpvid->nFonts = %d, font index = %d\n", "vidDetermineFont", te->nFonts, s);
    if (te->nFonts == 0)
        VidLoadFont(te, "Term", "", "1251", 0, 0, 0);
    if (s < 0 || (s >= te->nFonts && s != TE_FALLBACKSLOT) || s >= TE_FONTSLOTS)
        s = 0;
    // The fall-back slot is used without being loaded: it takes the first
    // slot's face and table so that its '?' can be drawn. It is no slot the
    // resize remakes, and its cells are the terminal's: it follows the
    // first slot's size, or its '?' would set the old cell size and stand
    // at the old pixels.
    if (s == TE_FALLBACKSLOT && slotFree(te->fonts[s]) && !slotFree(te->fonts[0])) {
        const vidfontslot &first = te->fonts[0];
        VidLoadFont(te, first.face, first.cppath, first.tablename, TE_FALLBACKSLOT, first.style, first.keepshape);
        te->fonts[s].width = first.width;
        te->fonts[s].height = first.height;
    }
    if (s == TE_FALLBACKSLOT && !slotFree(te->fonts[0]) &&
        (te->fonts[s].width != te->fonts[0].width || te->fonts[s].height != te->fonts[0].height)) {
        vidDeleteFont(te, s);
        te->fonts[s].width = te->fonts[0].width;
        te->fonts[s].height = te->fonts[0].height;
    }
    te->curfont = s;
    te->fontrefresh = 0;
    te->curbold = (te->physattr & PA_BOLDFONT) ? 1 : 0;
    te->curlattr = rowLattr(te);
    int kind = EmClamp(te->curlattr & 0xf, 0, 2);
    vidfontslot &slot = te->fonts[s];
    pgltagGDIOBJ *&font = slot.font[kind * 2 + te->curbold];
    if (!font)
        font = makeFont(te, s, kind, te->curbold);
    te->hcurfont = font;
    if (font) {
        // The slot's size is a normal cell's, on any row: a font fitted to
        // the window while the video cursor stands on a double-width row
        // still gives every row its new size.
        te->basecellw = slot.width;
        te->cellh = slot.height;
        setCellWidth(te, (te->curlattr & 0xf) ? 2 * slot.width : slot.width);
    } else {
        TE_Trace(0x80, "%s: Returning NULL hFont for index %d\n", "vidDetermineFont", s);
    }
    te->posstale = 1;
    return font;
}

namespace {

struct FontChoice {
    int slot;
    unsigned glyph;
};

// The first slot that has the character, and its glyph there.
FontChoice chooseFont(te_s *te, chattr w)
{
    bool unicodeOnly = (w & 0x7ff) == 0 && chattr_unicode(w) != 0;
    int c = 0;
    if (!unicodeOnly) {
        int code = static_cast<int>(w & 0x7ff);
        if (code < kTcsFirstCharacter || code >= kTcsFirstCharacter + kTcsCharacterCount)
            code = TCS_REPLACEMENT;
        c = code - kTcsFirstCharacter;
    }
    int slot = -1;
    unsigned glyph = 0;
    if (!unicodeOnly && te->linechars && strokeProgram(c + kTcsFirstCharacter)) {
        slot = kStrokeSlot;
        glyph = static_cast<unsigned>(c + kTcsFirstCharacter);
    }
    if (slot < 0 && (unicodeOnly || vidIsDBCS(te, static_cast<int>(w & 0xff), 1))) {
        uint32_t code = unicodeOnly ? chattr_unicode(w) : static_cast<uint32_t>(w & 0xff);
        // Past U+FFFF there is no 16-bit glyph: the fall-back stands in
        // rather than whatever character the low bits would name.
        if (code <= 0xffff)
            for (int s = 0; s < te->nFonts && s < TE_FONTSLOTS && slot < 0; ++s)
                if (covers(te, s, code)) {
                    slot = s;
                    glyph = code;
                }
        if (slot < 0 && code > 0xffff)
            slot = TE_FALLBACKSLOT, glyph = '?';
    }
    if (slot < 0) {
        if (unicodeOnly) {
            int low = static_cast<int>(w & 0x7ff);
            c = low >= kTcsFirstCharacter ? low - kTcsFirstCharacter : low;
        }
        unsigned u = 0;
        if (TCS_tcs2unicode && c + kTcsFirstCharacter < kTcsUnicodeCodes)
            u = TCS_tcs2unicode[c + kTcsFirstCharacter];
        for (int s = 0; s < te->nFonts && s < TE_FONTSLOTS && slot < 0; ++s) {
            if (slotFree(te->fonts[s]))
                continue;
            if (te->fontunicode[s] && u) {
                if (covers(te, s, u)) {
                    slot = s;
                    glyph = u;
                }
            } else if (!te->fontunicode[s]) {
                unsigned code = tableCode(te, s, c);
                if (code) {
                    slot = s;
                    glyph = code;
                }
            }
        }
    }
    if (slot < 0) {
        // No loaded face has the character: an installed one may.
        uint32_t want = unicodeOnly ? chattr_unicode(w) : 0;
        if (!unicodeOnly && TCS_tcs2unicode && c + kTcsFirstCharacter < kTcsUnicodeCodes)
            want = TCS_tcs2unicode[c + kTcsFirstCharacter];
        // A double-byte half is no character of its own.
        if (!unicodeOnly && vidDoubleByteMode(te))
            want = 0;
        int found = installedFaceSlot(te, want);
        if (found >= 0 && covers(te, found, want)) {
            slot = found;
            glyph = want;
        }
    }
    if (slot < 0) {
        slot = TE_FALLBACKSLOT;
        glyph = '?';
    }
    if (glyph == 0x2591)
        glyph = 0x2592;
    return FontChoice{slot, glyph};
}

// A TCS character's choice is a function of its code, the line-drawing
// switch, the slots and their tables, and the Unicode value of the code (a
// table the process may load again): the first two index the kept choices,
// the slots' changes forget them all, and the Unicode value is compared on
// each use. A character outside TCS is chosen by its Unicode coverage, a
// probe of a bitmap per slot that costs about what keeping it would; a
// double-byte mode's halves depend on the bytes before them. Neither is
// kept.
FontChoice keptFontChoice(te_s *te, chattr w)
{
    static_assert(TE_FONTCHOICES == kTcsCharacterCount, "a choice is kept per TCS character");
    if ((w & 0x7ff) == 0 || vidDoubleByteMode(te))
        return chooseFont(te, w);
    int code = static_cast<int>(w & 0x7ff);
    if (code < kTcsFirstCharacter || code >= kTcsFirstCharacter + kTcsCharacterCount)
        code = TCS_REPLACEMENT;
    uint16_t unicode = TCS_tcs2unicode && code < kTcsUnicodeCodes ? TCS_tcs2unicode[code] : 0;
    vidfontchoice &kept = te->fontchoices[te->linechars ? 1 : 0][code - kTcsFirstCharacter];
    if (kept.slot && kept.unicode == unicode)
        return FontChoice{kept.slot - 1, kept.glyph};
    FontChoice choice = chooseFont(te, w);
    kept.unicode = unicode;
    kept.glyph = static_cast<uint16_t>(choice.glyph);
    kept.slot = static_cast<uint8_t>(choice.slot + 1);
    return choice;
}

}  // namespace

void vidForgetFontChoices(te_s *te)
{
    std::memset(te->fontchoices, 0, sizeof te->fontchoices);
    std::memset(te->fontsearched, 0, sizeof te->fontsearched);
}

uint16_t vidSetInuseFont(te_s *te, chattr w)
{
    FontChoice choice = keptFontChoice(te, w);
    int slot = choice.slot;
    int bold = (te->physattr & PA_BOLDFONT) ? 1 : 0;
    if (slot != te->curfont || bold != te->curbold || rowLattr(te) != te->curlattr || te->fontrefresh) {
        if (rowLattr(te) == te->curlattr && !te->fontrefresh && sameCells(te, slot) && vidCanQueueChange(te)) {
            vidQueueChangeBegin(te);
            vidDetermineFont(te, slot);
            // The queue goes on from where it stands.
            te->posstale = 0;
            vidQueueChangeEnd(te);
        } else {
            ttflush(te);
            vidDetermineFont(te, slot);
        }
    }
    return static_cast<uint16_t>(choice.glyph);
}

void vidFillReady(te_s *te, pgltagHWND *dc)
{
    if (!dc)
        return;
    // Any font of the terminal will do; none is made here, so that a clear
    // before the start-up slots are loaded does not take a slot of theirs.
    pgltagGDIOBJ *font = te->hcurfont;
    for (int s = 0; !font && s < te->nFonts && s < TE_FONTSLOTS; ++s)
        for (int k = 0; !font && k < 6; ++k)
            font = te->fonts[s].font[k];
    if (!font && te->nFonts > 0 && !slotFree(te->fonts[0])) {
        int slot = te->curfont;
        font = vidDetermineFont(te, 0);
        if (slot == kStrokeSlot)
            vidDetermineFont(te, kStrokeSlot);
    }
    if (font)
        PGL_SelectObject(dc, font);
}
