// The text-cell window's font list: one entry per face and height, each in
// eight variants, shared by reference count between the default attributes
// and the extended-attribute nodes.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ibm/fws.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/trace.h"

namespace {

// Makes, shares and frees the fonts the cells are drawn with, and moves the window from one base
// font to another. A change passes from fws_newfontIndirectBasicEx or fws_autosize to
// change_to_newfont, which fits the size, and on to fws_newfontIndirectBasic, where newfont finds
// or makes a list entry and do_newfont puts it in force. These steps share te: its font list,
// current font, default attributes, cell size and saved descriptions. A holder of an entry counts
// itself with fws_font_addref and leaves with deletefont, which frees the entry after the last
// one.
constexpr int kTraceFonts = 0x80;

// Cut to the field, always with its terminating zero: a face name may come
// from a font description, whose name is far longer than these fields.
void copyFace(char *to, size_t size, const char *from)
{
    // A null name is stored as an empty one. The size must be at least 1, because size - 1 is
    // unsigned and would wrap; a 32-byte field keeps at most 31 characters.
    if (!from)
        from = "";
    const size_t length = strnlen(from, size - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

// Compares addresses and never reads through `entry`, so deletefont can turn away a pointer whose
// entry has already left the list.
bool inList(const te3270 *te, const fontlist_node *entry)
{
    for (const fontlist_node *node = te->font_list; node; node = node->next)
        if (node == entry)
            return true;
    return false;
}

// The eight objects of an entry, each deleted once although a stand-in may
// fill several slots.
void deleteVariants(te3270 *te, fontlist_node *entry, pgltagHWND *dc)
{
    for (int i = 0; i < 8; ++i) {
        pgltagGDIOBJ *font = entry->variants[i].font;
        // te's fallback font is only lent to an entry by getfontIndirect and may stand in other
        // entries too, so it must outlive them all.
        if (!font || font == te->fallback_font)
            continue;
        // If variant 5 could not be made, slot 5 holds slot 0's font; at i = 5 the look back finds
        // it at j = 0 and no second delete follows.
        bool seen = false;
        for (int j = 0; j < i; ++j)
            seen = seen || entry->variants[j].font == font;
        if (seen)
            continue;
        // The dc must let go of the font before it is deleted. Clearing cur_font keeps later code,
        // which tests it for null, from selecting an object that is gone.
        if (font == te->cur_font) {
            if (dc)
                PGL_SelectObject(dc, PGL_GetStockObject(13));
            te->cur_font = nullptr;
        }
        PGL_DeleteObject(font);
    }
}

char *replaceName(char *&slot, const char *name)
{
    // The old string is freed before the new one is copied, so `name` must not point into the
    // slot's own string. The slot ends up null when `name` is null or memory runs out.
    std::free(slot);
    slot = nullptr;
    if (!name)
        return nullptr;
    const size_t length = std::strlen(name);
    slot = static_cast<char *>(std::malloc(length + 1));
    if (slot)
        std::memcpy(slot, name, length + 1);
    return slot;
}

}  // namespace

// A scalable font is made for a cell of the height asked (the window layer
// fits it so that its tallest and deepest glyphs, accents and descenders
// included, lie inside), and its text is drawn with its bottom on the
// cell's: that height is the row. The letters' own ink is shorter; a row cut
// to it lost the descenders and the underscore. A font that cannot be fitted
// and draws taller letters gets their height.
int fws_text_height(pgltagHWND *dc)
{
    pgltagTEXTMETRIC metrics{};
    if (!dc || !PGL_GetTextMetrics(dc, &metrics))
        return 0;
    // cell_height is read only when the selected object really is a font. With tmHeight 14 in a
    // font made for 16 the result is 16 plus the external leading; with tmHeight 18 it is 18 plus
    // the leading.
    const int made_for = dc->font && dc->font->kind == PGL_OBJECT_FONT ? dc->font->cell_height : 0;
    return std::max(metrics.tmHeight, made_for) + metrics.tmExternalLeading;
}

// newfont does not count its caller, so whoever stores the returned entry must call this, and
// later deletefont once for each call made here.
void fws_font_addref(fontlist_node *entry)
{
    if (entry)
        ++entry->refs;
}

int getfontIndirect(te3270 *te, fontlist_variant *variants, LOGFONT *desc)
{
    if (!te || !variants || !desc)
        return 0;
    pgltagHWND *dc = fws_prime(te);
    if (desc->lfHeight < 0)
        desc->lfHeight = -desc->lfHeight;
    if (te->font_smoothing >= 0 && te->font_smoothing <= 2)
        desc->lfQuality = 3;
    // Copied after the sign of the height is settled, so a request for -16 leaves the caller's
    // description at 16. The weight, italic and underline that the loop overwrites are put back
    // from here.
    const LOGFONT saved = *desc;
    PglFontWindow for_window(te->hwnd);
    bool made_first = false;
    for (int index = 0; index < 8; ++index) {
        // Indexes 4 to 7 are bold and odd ones italic, so index 5 is bold italic. Bit 1 of the
        // index changes nothing in the description: indexes 2 and 3 ask for the same fonts as 0
        // and 1.
        desc->lfWeight = index >= 4 ? 700 : 400;
        desc->lfItalic = (index & 1) ? 1 : 0;
        desc->lfUnderline = 0;
        pgltagGDIOBJ *font = PGL_CreateFontIndirect(desc);
        if (index == 0)
            made_first = font != nullptr;
        // A slot is filled even on failure: the first with te's fallback, later ones with whatever
        // slot 0 holds. One object may thus sit in several slots, which deleteVariants allows for.
        if (!font) {
            PGL_MessageBeep(0);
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
                // The maximum width can be far wider than a normal letter, so where this bit is
                // set the full advance of 'a' is used: space before, ink and space after. For 1 +
                // 7 + 1 the width is 9.
                if ((metrics.tmPitchAndFamily & 4) && PGL_GetCharABCWidths(dc, 'a', 'a', &abc))
                    width = abc.abcA + abc.abcB + abc.abcC;
                variants[index].width = width;
                variants[index].height = fws_text_height(dc);
            }
        }
    }
    if (dc && te->cur_font)
        PGL_SelectObject(dc, te->cur_font);
    desc->lfWeight = saved.lfWeight;
    desc->lfItalic = saved.lfItalic;
    desc->lfUnderline = saved.lfUnderline;
    desc->lfHeight = saved.lfHeight;
    desc->lfWidth = saved.lfWidth;
    fws_release(te);
    // Only the upright, normal-weight variant decides success, since the other seven can fall back
    // on it.
    return made_first ? 1 : 0;
}

int getfont(te3270 *te, fontlist_variant *variants, const char *face, int height, int charset)
{
    LOGFONT desc{};
    desc.lfHeight = height;
    desc.lfWeight = 400;
    desc.lfCharSet = static_cast<uint8_t>(charset);
    desc.lfQuality = 3;
    copyFace(desc.lfFaceName, sizeof desc.lfFaceName, face);
    return getfontIndirect(te, variants, &desc);
}

fontlist_node *newfont(te3270 *te, const char *face, int height, int charset, LOGFONT *desc)
{
    if (!te)
        return nullptr;
    TE_Trace(kTraceFonts, "newfont: [%s], height = %d\n", face ? face : "", height);
    // Entries are reused only for a caller that brings a description; without one a new entry is
    // made each time.
    if (desc) {
        const int wanted_height = height < 0 ? -height : height;
        for (fontlist_node *entry = te->font_list; entry; entry = entry->next) {
            // Stored names were cut by copyFace, so comparing one character less than the field
            // lets an overlong face name still match its own entry.
            if (std::strncmp(entry->name, face ? face : "", sizeof entry->name - 1) != 0)
                continue;
            if (entry->height != wanted_height)
                continue;
            // The entry's width is the one asked for, not the one measured. A request with width 0
            // accepts an entry of any width.
            if (desc->lfWidth > 0 && entry->width != desc->lfWidth)
                continue;
            // The style asked for picks which of the eight variants becomes current. If that slot
            // is empty the current font stays, but the entry is still returned.
            const uint8_t attr = (desc->lfWeight >= 700 ? FWS_ATTR_BOLD : 0) |
                (desc->lfUnderline ? FWS_ATTR_UNDERLINE : 0) | (desc->lfItalic ? FWS_ATTR_ITALIC : 0);
            const fontlist_variant &chosen = entry->variants[fws_font_variant(attr)];
            if (chosen.font) {
                te->cur_font = chosen.font;
                if (te->dc)
                    PGL_SelectObject(te->dc, chosen.font);
                te->font_w = chosen.width;
                te->font_h = chosen.height;
            }
            return entry;
        }
    }
    auto *entry = static_cast<fontlist_node *>(doalloc(sizeof(fontlist_node)));
    if (!entry)
        return nullptr;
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
    entry->height = height < 0 ? -height : height;
    // The entry joins the list only once its fonts exist, and at the tail, so the search above
    // meets older entries first.
    fontlist_node **tail = &te->font_list;
    while (*tail)
        tail = &(*tail)->next;
    *tail = entry;
    return entry;
}

void deletefont(te3270 *te, fontlist_node *entry)
{
    if (!te || !entry || !inList(te, entry))
        return;
    // With two holders the count falls to 1 and the entry stays; with one it falls to 0 and the
    // entry goes. An entry that was never counted goes at once.
    if (entry->refs > 0)
        --entry->refs;
    if (entry->refs > 0)
        return;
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

void free_fontlist(te3270 *te)
{
    if (!te)
        return;
    pgltagHWND *dc = fws_prime(te);
    // Reference counts are ignored here. Pointers to these entries still held elsewhere must not
    // be followed afterwards, though deletefont ignores them because the list no longer contains
    // them.
    while (fontlist_node *entry = te->font_list) {
        te->font_list = entry->next;
        deleteVariants(te, entry, dc);
        dofree(entry);
    }
    fws_release(te);
}

const char *set_system_font_name(te3270 *te, const char *name)
{
    return te ? replaceName(te->text_font_name, name) : nullptr;
}

const char *set_apl_font_name(te3270 *te, const char *name)
{
    return te ? replaceName(te->apl_font_name, name) : nullptr;
}

const char *set_asian_font_name(te3270 *te, const char *name)
{
    return te ? replaceName(te->asian_font_name, name) : nullptr;
}

// ---- The default font, font sets and fitting the size to the window ----

namespace {

const char kDefaultTextFace[] = "lucon";
const char kDefaultAplFace[] = "Apl385";
const char kDefaultAsianFace[] = "DroidSansFallback";

const char *faceOr(te3270 *te, char *&slot, const char *fallback)
{
    // An unset name is filled with the fallback, so te shows the face in use from then on. If the
    // copy fails, the constant itself is returned and the result is still usable.
    if (!slot)
        replaceName(slot, fallback);
    return slot ? slot : fallback;
}

void invalidateAll(te3270 *te)
{
    if (!te->hwnd)
        return;
    PGL_InvalidateRect(te->hwnd, nullptr, 1);
    PGL_SendMessage(te->hwnd, 15, 0, 0);
}

void replaceNodeFont(te3270 *te, extattr_node *node, fontlist_node *entry, int charset)
{
    if (node->font == entry)
        return;
    // Count the new entry before releasing the old, whose last reference may be this node's.
    fws_font_addref(entry);
    if ((node->flags & EXTATTR_HAS_FONT) && node->font)
        deletefont(te, node->font);
    node->font = entry;
    // Only the low eight flag bits are replaced, so a colour range on the node survives the change
    // of font.
    node->flags = (node->flags & ~0xFFu) | ((static_cast<uint32_t>(charset) | EXTATTR_HAS_FONT) & 0xFFu);
}

void insertDefaultAt(te3270 *te, int row)
{
    if (row < 0 || row >= te->buf_rows)
        return;
    // add_extattr takes ownership of the copy and merges it with a node already at column 0.
    if (extattr_node *copy = dup_extattr(0, &te->default_attr))
        add_extattr(te, row, copy);
}

// Width and height of one character in a font made from `desc`.
void measure(te3270 *te, pgltagHWND *dc, const LOGFONT &desc, char ch, int *width, int *height)
{
    *width = 0;
    *height = 0;
    PglFontWindow for_window(te->hwnd);
    pgltagGDIOBJ *font = PGL_CreateFontIndirect(&desc);
    // The size stays 0 by 0, which fws_fit_font_size counts as fitting, so a face that cannot be
    // made does not shrink the trial size.
    if (!font)
        return;
    if (dc) {
        PGL_SelectObject(dc, font);
        pgltagTEXTMETRIC metrics{};
        if (PGL_GetTextMetrics(dc, &metrics)) {
            *width = metrics.tmMaxCharWidth;
            pgltagABC abc{};
            const unsigned code = static_cast<unsigned char>(ch);
            if ((metrics.tmPitchAndFamily & 4) && PGL_GetCharABCWidths(dc, code, code, &abc))
                *width = abc.abcA + abc.abcB + abc.abcC;
            *height = fws_text_height(dc);
        }
        if (te->cur_font)
            PGL_SelectObject(dc, te->cur_font);
    }
    PGL_DeleteObject(font);
}

}  // namespace

int GetClientRectEx(te3270 *te, pgltagHWND *window, pgltagRECT *rect)
{
    if (!te || !rect || !PGL_GetClientRect(window, rect))
        return 0;
    // Takes the share of two extra rows off the bottom. With 24 rows and a height of 520, a share
    // is 520 / 26 = 20, which leaves 480 for the rows themselves.
    const int height = rect->bottom - rect->top;
    rect->bottom -= 2 * (height / (te->scr_rows + 2));
    return 1;
}

void fws_fit_font_size(te3270 *te, int width, int height, const char *face, int charset, int *fit_width,
                       int *fit_height)
{
    // The search starts at the largest cell that could fit: 480 high with 24 rows gives 20, and
    // 800 wide with 80 columns gives 10. Without a column count the trial width stays 1.
    const int target_h = te->scr_rows > 0 ? height / te->scr_rows : 0;
    int trial_h = target_h > 0 ? target_h : 1;
    int target_w = 1, trial_w = 1;
    if (te->autosize_cols != 0) {
        target_w = width / te->autosize_cols;
        trial_w = target_w > 0 ? target_w : 1;
    }
    LOGFONT desc{};
    desc.lfCharSet = static_cast<uint8_t>(charset);
    desc.lfQuality = 3;
    copyFace(desc.lfFaceName, sizeof desc.lfFaceName, face);
    pgltagHWND *dc = fws_prime(te);
    // Each round can only lower the trial sizes, and stops at 1.
    for (;;) {
        desc.lfHeight = trial_h;
        desc.lfWidth = trial_w;
        int w_bold, h_bold, w_plain, h_plain;
        // A size is accepted only if both a bold italic 'A' and a plain 'a' stay within the target
        // cell.
        desc.lfWeight = 700;
        desc.lfItalic = 1;
        measure(te, dc, desc, 'A', &w_bold, &h_bold);
        desc.lfWeight = 400;
        desc.lfItalic = 0;
        measure(te, dc, desc, 'a', &w_plain, &h_plain);
        bool lowered = false;
        // Width and height are lowered separately, by at most 1 a round. If the bold 'A' measures
        // 11 against a target of 10, the next round asks for 9 while the height may stay as it
        // was.
        if (target_w > 0 && trial_w >= 2 && (w_bold > target_w || w_plain > target_w)) {
            --trial_w;
            lowered = true;
        }
        if (target_h > 0 && trial_h >= 2 && (h_bold > target_h || h_plain > target_h)) {
            --trial_h;
            lowered = true;
        }
        if (!lowered)
            break;
    }
    fws_release(te);
    *fit_width = trial_w;
    *fit_height = trial_h;
}

void do_newfont(te3270 *te, fontlist_node *entry, int charset, int repaint)
{
    if (!te || !entry)
        return;
    caret_hide(te);
    pgltagHWND *dc = fws_prime(te);
    int widest = 0;
    for (const fontlist_variant &variant : entry->variants)
        widest = std::max(widest, variant.width);
    // The cell takes the widest of the eight variants, so switching to bold or italic does not
    // change the column pitch. The minimum of 1 matters because the view limits below divide by
    // it.
    te->cell_w = widest > 0 ? widest : 1;
    clearStatus(te);
    te->cell_h = entry->variants[0].height > 0 ? entry->variants[0].height : 1;
    int text_height = te->cell_h;
    if (dc && entry->variants[0].font) {
        PGL_SelectObject(dc, entry->variants[0].font);
        if (const int measured = fws_text_height(dc))
            text_height = measured;
    }
    te->gap = std::max(0, te->cell_h - text_height);

    fontlist_node *old = te->default_attr.font;
    // When the entry is already the default, its count goes from 1 to 2 here and back to 1 in
    // deletefont below. Releasing first would free the font being installed.
    fws_font_addref(entry);
    te->default_attr.font = entry;
    te->default_attr.flags = (static_cast<uint32_t>(charset) | EXTATTR_HAS_FONT) & 0xFFu;
    te->default_attr.col = 0;
    te->cur_font = entry->variants[0].font;
    if (dc && te->cur_font)
        PGL_SelectObject(dc, te->cur_font);
    te->font_w = entry->variants[0].width;
    te->font_h = entry->variants[0].height;
    if (old)
        deletefont(te, old);
    fws_release(te);

    if (te->extattr_rows) {
        const int top = te->buf_rows - 1;
        // get_posattr falls back on rows of higher index, so the last one must hold a column-0
        // node. An existing one is changed in place, keeping its colours.
        extattr_node *first = te->extattr_rows[top].first;
        if (first && first->col == 0)
            replaceNodeFont(te, first, entry, charset);
        else
            insertDefaultAt(te, top);
        if (te->scroll_region[0] != te->last_row)
            insertDefaultAt(te, te->scroll_region[0]);
        if (te->scroll_region[2] > 0)
            insertDefaultAt(te, te->scroll_region[2] - 1);
        // Nodes in the new face or in te->face_name follow the change; nodes in other faces keep
        // their fonts. At this point face_name must still hold the face being replaced.
        for (int row = top; row >= 0; --row)
            for (extattr_node *node = te->extattr_rows[row].first; node; node = node->next)
                if (node->font && node->font != entry &&
                    (std::strncmp(node->font->name, entry->name, sizeof entry->name) == 0 ||
                     std::strncmp(node->font->name, te->face_name, sizeof node->font->name) == 0))
                    replaceNodeFont(te, node, entry, charset);
    }
    const int screen_width = PGL_GetSystemMetrics(0), screen_height = PGL_GetSystemMetrics(1);
    // Rounded up so that a partly visible column counts: 1920 pixels at 9 per cell is 214 columns,
    // so the last index is 213, or last_col if that is smaller.
    te->max_view_col = std::min(te->last_col, (screen_width + te->cell_w - 1) / te->cell_w - 1);
    te->max_view_row = std::min(te->last_row, (screen_height + te->cell_h - 1) / te->cell_h - 1);
    sizewnd(te, 0, 0);
    if (repaint)
        invalidateAll(te);
    caret_show(te);
}

int fws_newfontIndirectBasic(te3270 *te, LOGFONT *desc, int charset, int repaint)
{
    if (!te || !desc)
        return 0;
    fontlist_node *entry = newfont(te, desc->lfFaceName, desc->lfHeight, charset, desc);
    if (!entry)
        return 0;
    te->font_points = desc->lfHeight;
    // do_newfont has to run before face_name is overwritten on the next line, since it uses the
    // old name to find the nodes to move.
    do_newfont(te, entry, charset, 0);
    copyFace(te->face_name, sizeof te->face_name, desc->lfFaceName);
    if (desc != &te->font_desc)
        te->font_desc = *desc;
    if (repaint)
        invalidateAll(te);
    return 1;
}

int change_to_newfont(te3270 *te, LOGFONT *desc, int charset, int repaint, int autosize, int *size_table, int cols,
                      void (*enum_proc)(), void (*size_proc)())
{
    if (!te || !desc)
        return 0;
    const uint8_t saved_autosize = te->autosize;
    int *const saved_table = te->size_table;
    const int saved_cols = te->autosize_cols;
    void (*const saved_enum)() = te->enum_proc;
    void (*const saved_size)() = te->size_proc;
    // Puts back the five autosize settings and gives the 0 to return. Changes already made to
    // *desc or to the other fonts are not undone.
    auto restore = [&]() {
        te->autosize = saved_autosize;
        te->size_table = saved_table;
        te->autosize_cols = saved_cols;
        te->enum_proc = saved_enum;
        te->size_proc = saved_size;
        return 0;
    };
    // Set before the fitting, because fws_fit_font_size reads autosize_cols from te.
    te->autosize = static_cast<uint8_t>(autosize != 0);
    te->size_table = size_table;
    te->autosize_cols = cols;
    te->enum_proc = enum_proc;
    te->size_proc = size_proc;

    pgltagRECT client{};
    const bool fitting = autosize && GetClientRectEx(te, te->hwnd, &client);
    if (autosize && !fitting)
        return restore();
    const int client_w = client.right - client.left, client_h = client.bottom - client.top;
    if (fitting) {
        int width, height;
        fws_fit_font_size(te, client_w, client_h, desc->lfFaceName, charset, &width, &height);
        // A fitted size equal to the present one ends the change here, so 0 can also mean that no
        // new font was needed.
        if (width == desc->lfWidth && height == desc->lfHeight)
            return restore();
        desc->lfWidth = width;
        desc->lfHeight = height;
    }

    LOGFONT apl = *desc;
    copyFace(apl.lfFaceName, sizeof apl.lfFaceName, faceOr(te, te->apl_font_name, kDefaultAplFace));
    apl.lfCharSet = 2;
    if (te->apl_font)
        PGL_DeleteObject(te->apl_font);
    // Only the description is renewed below; with the pointer null, GetAPLFont makes the font
    // itself at its next call.
    te->apl_font = nullptr;
    if (fitting) {
        int width, height;
        // Fitted separately, as the APL face may have other proportions than the text face at the
        // same size.
        fws_fit_font_size(te, client_w, client_h, apl.lfFaceName, 2, &width, &height);
        apl.lfWidth = width;
        apl.lfHeight = height;
    }
    te->apl_font_desc = apl;

    LOGFONT asian = *desc;
    copyFace(asian.lfFaceName, sizeof asian.lfFaceName, faceOr(te, te->asian_font_name, kDefaultAsianFace));
    asian.lfCharSet = 1;
    if (te->asian_font)
        PGL_DeleteObject(te->asian_font);
    te->asian_font_desc = asian;
    {
        // The cell's size: a font without a width draws nothing.
        LOGFONT desc = te->asian_font_desc;
        if (desc.lfWidth == 0)
            desc.lfWidth = te->cell_w;
        if (desc.lfHeight == 0)
            desc.lfHeight = te->cell_h;
        PglFontWindow for_window(te->hwnd);
        te->asian_font = PGL_CreateFontIndirect(&desc);
    }

    if (te->text_font)
        PGL_DeleteObject(te->text_font);
    set_system_font_name(te, desc->lfFaceName);
    LOGFONT text = *desc;
    text.lfCharSet = 0;
    {
        PglFontWindow for_window(te->hwnd);
        te->text_font = PGL_CreateFontIndirect(&text);
    }

    // Called with no repaint, so that the window is redrawn once, below, after everything has
    // succeeded.
    if (!fws_newfontIndirectBasic(te, desc, charset, 0))
        return restore();
    if (repaint)
        invalidateAll(te);
    return 1;
}

int fws_autosize(te3270 *te, int repaint, int on, int *size_table, int cols, void (*enum_proc)(), void (*size_proc)())
{
    if (!te)
        return 0;
    // When the state asked for is already in force the other arguments are ignored, including a
    // new size table or column count.
    if ((on != 0) == (te->autosize != 0))
        return 1;
    te->autosize = static_cast<uint8_t>(on != 0);
    // Switching off keeps the font at its last fitted size.
    if (!on)
        return 1;
    if (!change_to_newfont(te, &te->font_desc, te->font_desc.lfCharSet, repaint, on, size_table, cols, enum_proc,
                           size_proc))
        return 0;
    invalidateAll(te);
    return 1;
}

int fws_newfontIndirectBasicEx(te3270 *te, const LOGFONT *desc, int charset, int repaint, int autosize, int *size_table,
                               int cols, void (*enum_proc)(), void (*size_proc)())
{
    if (!te || !desc)
        return 0;
    const LOGFONT saved_desc = te->font_desc;
    char saved_face[sizeof te->face_name];
    std::memcpy(saved_face, te->face_name, sizeof saved_face);
    // Brings face_name in line with the outgoing description before that is overwritten, so
    // do_newfont can recognise the nodes drawn in the old base face.
    if (te->font_desc.lfFaceName[0])
        copyFace(te->face_name, sizeof te->face_name, te->font_desc.lfFaceName);
    // te's own copy is what change_to_newfont alters while fitting, so the caller's description is
    // left untouched.
    te->font_desc = *desc;
    if (te->font_smoothing >= 0 && te->font_smoothing <= 2)
        te->font_desc.lfQuality = 3;
    if (autosize) {
        // So that the fitted size always differs and the fonts are made.
        te->font_desc.lfHeight = -1;
        te->font_desc.lfWidth = -1;
    }
    if (!change_to_newfont(te, &te->font_desc, charset, repaint, autosize, size_table, cols, enum_proc, size_proc)) {
        // change_to_newfont leaves the description as it last altered it, so the old one and its
        // face name are put back here.
        te->font_desc = saved_desc;
        std::memcpy(te->face_name, saved_face, sizeof saved_face);
        return 0;
    }
    return 1;
}

namespace {

// The APL and double-byte fonts are made on first use from the base font's
// description, in the face the settings name, at the cell's size: a font
// without a width draws nothing. `drawCharset` is the character set the font
// is read through; -1 keeps the description's.
pgltagGDIOBJ *cellFont(te3270 *te, pgltagGDIOBJ *&font, LOGFONT &saved, int charset, char *&name, const char *fallback,
                       int drawCharset)
{
    // `font` and `saved` are te's own fields, so a font made here is kept for later calls. A
    // failed creation leaves null and is tried again next time.
    if (!font) {
        // An empty face name means no description has been stored yet. Once change_to_newfont has
        // stored one, that is used as it is, with its fitted size.
        if (!saved.lfFaceName[0]) {
            saved = te->font_desc;
            saved.lfCharSet = static_cast<decltype(saved.lfCharSet)>(charset);
            copyFace(saved.lfFaceName, sizeof saved.lfFaceName, faceOr(te, name, fallback));
        }
        // The drawing character set and the filled-in sizes go into a copy, so a stored size of 0
        // keeps following the cell size whenever the font is made again.
        LOGFONT desc = saved;
        if (drawCharset >= 0)
            desc.lfCharSet = static_cast<decltype(desc.lfCharSet)>(drawCharset);
        if (desc.lfWidth == 0)
            desc.lfWidth = te->cell_w;
        if (desc.lfHeight == 0)
            desc.lfHeight = te->cell_h;
        PglFontWindow for_window(te->hwnd);
        font = PGL_CreateFontIndirect(&desc);
    }
    return font;
}

}  // namespace

pgltagGDIOBJ *GetAPLFont(te3270 *te)
{
    // The cells are drawn in the Unicode forms of aplToUnicode, so the font
    // is read through its Unicode map, not as a symbol font.
    return te ? cellFont(te, te->apl_font, te->apl_font_desc, 2, te->apl_font_name, kDefaultAplFace, 0) : nullptr;
}

pgltagGDIOBJ *GetAsianFont(te3270 *te)
{
    return te ? cellFont(te, te->asian_font, te->asian_font_desc, 1, te->asian_font_name, kDefaultAsianFace, -1)
              : nullptr;
}
