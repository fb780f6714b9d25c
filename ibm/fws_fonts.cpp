// The text-cell window's font list: one entry per face and height, each in
// eight variants, shared by reference count between the default attributes
// and the extended-attribute nodes.
#include <cstdlib>
#include <cstring>

#include "ibm/fws.h"
#include "support/trace.h"

namespace {

// Creates, finds and releases the fonts of the text window. newfont either finds an entry in
// te->font_list or has getfontIndirect create eight variants and appends a new entry. Holders of
// an entry count themselves with fws_font_addref and give it back through deletefont, which
// destroys the fonts with the last reference. Device context work is bracketed by fws_prime and
// fws_release, and te->cur_font must not outlive the entry that owns it.
constexpr int kTraceFonts = 0x80;

void copyFace(char *to, size_t size, const char *from) {
    std::strncpy(to, from ? from : "", size - 1);
    to[size - 1] = '\0';
}

// Compares addresses only, so deletefont can ignore an entry that has already gone without reading
// it.
bool inList(const te3270 *te, const fontlist_node *entry) {
    for (const fontlist_node *node = te->font_list; node; node = node->next)
        if (node == entry) return true;
    return false;
}

// The eight objects of an entry, each deleted once although a stand-in may
// fill several slots.
void deleteVariants(te3270 *te, fontlist_node *entry, pgltagHWND *dc) {
    for (int i = 0; i < 8; ++i) {
        pgltagGDIOBJ *font = entry->variants[i].font;
        // The fallback font belongs to the context and may stand in for variants of several
        // entries, so it is not deleted with one of them.
        if (!font || font == te->fallback_font) continue;
        bool seen = false;
        for (int j = 0; j < i; ++j) seen = seen || entry->variants[j].font == font;
        if (seen) continue;
        if (font == te->cur_font) {
            // GDI does not delete a font properly while it is selected into a device context, so a
            // stock object takes its place first.
            if (dc) PGL_SelectObject(dc, PGL_GetStockObject(13));
            te->cur_font = nullptr;
        }
        PGL_DeleteObject(font);
    }
}

char *replaceName(char *&slot, const char *name) {
    // The old string goes first, so name must not point into it. The slot keeps ownership of the
    // new copy, and a null name just empties it.
    std::free(slot);
    slot = nullptr;
    if (!name) return nullptr;
    const size_t length = std::strlen(name);
    slot = static_cast<char *>(std::malloc(length + 1));
    if (slot) std::memcpy(slot, name, length + 1);
    return slot;
}

}  // namespace

void fws_font_addref(fontlist_node *entry) {
    if (entry) ++entry->refs;
}

int getfontIndirect(te3270 *te, fontlist_variant *variants, LOGFONT *desc) {
    if (!te || !variants || !desc) return 0;
    pgltagHWND *dc = fws_prime(te);
    if (desc->lfHeight < 0) desc->lfHeight = -desc->lfHeight;
    if (te->font_smoothing >= 0 && te->font_smoothing <= 2) desc->lfQuality = 3;
    // Taken after the height was made positive, so a caller passing -16 gets 16 back.
    const LOGFONT saved = *desc;
    PglFontWindow for_window(te->hwnd);
    bool made_first = false;
    for (int index = 0; index < 8; ++index) {
        // Index 4 and up is bold and an odd index italic, so 5 is both. Bit 1 changes nothing
        // here: index 2 asks for the same font as 0.
        desc->lfWeight = index >= 4 ? 700 : 400;
        desc->lfItalic = (index & 1) ? 1 : 0;
        desc->lfUnderline = 0;
        pgltagGDIOBJ *font = PGL_CreateFontIndirect(desc);
        if (index == 0) made_first = font != nullptr;
        if (!font) {
            PGL_MessageBeep(0);
            // A failed variant borrows the first one, so only a failure at index 0 makes the whole
            // call report failure.
            font = index == 0 ? te->fallback_font : variants[0].font;
        }
        variants[index].font = font;
        variants[index].width = 0;
        variants[index].height = 0;
        if (font && dc) {
            PGL_SelectObject(dc, font);
            pgltagTEXTMETRIC metrics{};
            if (PGL_GetTextMetrics(dc, &metrics)) {
                int width = metrics.tmMaxCharWidth;
                pgltagABC abc{};
                // For these fonts the advance of one letter replaces the maximum width, which a
                // few wide glyphs can inflate.
                if ((metrics.tmPitchAndFamily & 4) && PGL_GetCharABCWidths(dc, 'a', 'a', &abc))
                    width = abc.abcA + abc.abcB + abc.abcC;
                variants[index].width = width;
                variants[index].height = metrics.tmHeight + metrics.tmExternalLeading;
            }
        }
    }
    // Takes the last variant out of the device context again and restores the font in use.
    if (dc && te->cur_font) PGL_SelectObject(dc, te->cur_font);
    desc->lfWeight = saved.lfWeight;
    desc->lfItalic = saved.lfItalic;
    desc->lfUnderline = saved.lfUnderline;
    desc->lfHeight = saved.lfHeight;
    desc->lfWidth = saved.lfWidth;
    fws_release(te);
    return made_first ? 1 : 0;
}

int getfont(te3270 *te, fontlist_variant *variants, const char *face, int height, int charset) {
    LOGFONT desc{};
    desc.lfHeight = height;
    desc.lfWeight = 400;
    desc.lfCharSet = static_cast<uint8_t>(charset);
    desc.lfQuality = 3;
    copyFace(desc.lfFaceName, sizeof desc.lfFaceName, face);
    return getfontIndirect(te, variants, &desc);
}

fontlist_node *newfont(te3270 *te, const char *face, int height, int charset, LOGFONT *desc) {
    if (!te) return nullptr;
    TE_Trace(kTraceFonts, "newfont: [%s], height = %d\n", face ? face : "", height);
    // Only a call with a description looks for an existing entry and makes the matching variant
    // current. Without one a new entry is always built, and a new entry leaves cur_font as it was.
    if (desc) {
        const int wanted_height = height < 0 ? -height : height;
        for (fontlist_node *entry = te->font_list; entry; entry = entry->next) {
            // Stored names are cut to this length by copyFace, so a longer face name still finds
            // its entry.
            if (std::strncmp(entry->name, face ? face : "", sizeof entry->name - 1) != 0) continue;
            if (entry->height != wanted_height) continue;
            if (desc->lfWidth > 0 && entry->width != desc->lfWidth) continue;
            const uint8_t attr = (desc->lfWeight >= 700 ? FWS_ATTR_BOLD : 0) |
                                 (desc->lfUnderline ? FWS_ATTR_UNDERLINE : 0) | (desc->lfItalic ? FWS_ATTR_ITALIC : 0);
            const fontlist_variant &chosen = entry->variants[fws_font_variant(attr)];
            if (chosen.font) {
                te->cur_font = chosen.font;
                if (te->dc) PGL_SelectObject(te->dc, chosen.font);
                te->font_w = chosen.width;
                te->font_h = chosen.height;
            }
            return entry;
        }
    }
    auto *entry = static_cast<fontlist_node *>(doalloc(sizeof(fontlist_node)));
    if (!entry) return nullptr;
    int made;
    if (desc) {
        made = getfontIndirect(te, entry->variants, desc);
        entry->width = desc->lfWidth;
    } else {
        made = getfont(te, entry->variants, face, height, charset);
    }
    if (!made) {
        dofree(entry);
        return nullptr;
    }
    copyFace(entry->name, sizeof entry->name, face);
    // Stored without its sign, as the search compares it: -16 and 16 find the same entry.
    entry->height = height < 0 ? -height : height;
    fontlist_node **tail = &te->font_list;
    while (*tail) tail = &(*tail)->next;
    *tail = entry;
    return entry;
}

void deletefont(te3270 *te, fontlist_node *entry) {
    if (!te || !entry || !inList(te, entry)) return;
    // With two references the entry stays; with one, or none counted yet, it is destroyed.
    if (entry->refs > 0) --entry->refs;
    if (entry->refs > 0) return;
    for (fontlist_node **link = &te->font_list; *link; link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            break;
        }
    }
    pgltagHWND *dc = fws_prime(te);
    deleteVariants(te, entry, dc);
    fws_release(te);
    dofree(entry);
}

// Ignores the reference counts, so nothing may use an entry afterwards.
void free_fontlist(te3270 *te) {
    if (!te) return;
    pgltagHWND *dc = fws_prime(te);
    while (fontlist_node *entry = te->font_list) {
        te->font_list = entry->next;
        deleteVariants(te, entry, dc);
        dofree(entry);
    }
    fws_release(te);
}

const char *set_system_font_name(te3270 *te, const char *name) {
    return te ? replaceName(te->text_font_name, name) : nullptr;
}

const char *set_apl_font_name(te3270 *te, const char *name) { return te ? replaceName(te->apl_font_name, name) : nullptr; }

const char *set_asian_font_name(te3270 *te, const char *name) {
    return te ? replaceName(te->asian_font_name, name) : nullptr;
}
