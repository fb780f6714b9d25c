// Extended attributes of the text-cell window: per row, a list of nodes
// sorted by column, each putting a font (and optionally colours for a number
// of cells) in force from its column on. Bit 7 of a cell's attribute byte
// marks a node's column, so a cell finds its own node without a walk.
#include <cassert>
#include <cstring>

#include "ibm/fws.h"

namespace {

bool hasRange(const extattr_node *node)
{
    return node && (node->flags & EXTATTR_COLOR_RANGE);
}

int rangeEnd(const extattr_node *node)
{
    return node->col + node->color_len;
}

void clearRange(extattr_node *node)
{
    node->flags &= ~EXTATTR_COLOR_RANGE;
    node->color_len = 0;
    node->fg = 0;
    node->bg = 0;
}

void markCell(te3270 *te, int row, int col, bool on)
{
    if (!fws_cell_valid(te, row, col))
        return;
    uint8_t *attr = fws_attr_cell(te, row, col);
    *attr = on ? (*attr | FWS_ATTR_NODE) : (*attr & ~FWS_ATTR_NODE);
}

void releaseFont(te3270 *te, extattr_node *node)
{
    if ((node->flags & EXTATTR_HAS_FONT) && node->font)
        deletefont(te, node->font);
    node->flags &= ~EXTATTR_HAS_FONT;
    node->font = nullptr;
}

void takeFont(extattr_node *node, fontlist_node *font, uint32_t low_flags)
{
    node->font = font;
    node->flags = (node->flags & ~0xFFu) | (low_flags & 0xFFu);
    if (font) {
        node->flags |= EXTATTR_HAS_FONT;
        fws_font_addref(font);
    } else {
        node->flags &= ~EXTATTR_HAS_FONT;
    }
}

// A node carrying colours for cells [col, col + len), whose font is left for
// add_extattr to take from the attributes in force at `col`.
extattr_node *newRangeNode(int col, int len, uint32_t fg, uint32_t bg)
{
    auto *node = static_cast<extattr_node *>(doalloc(sizeof(extattr_node)));
    if (!node)
        return nullptr;
    node->col = static_cast<int16_t>(col);
    node->flags = EXTATTR_COLOR_RANGE;
    node->color_len = len;
    node->fg = fg;
    node->bg = bg;
    return node;
}

void checkLists(const te3270 *te)
{
    (void)te;
    assert(fws_extattr_consistent(te) && "extended-attribute lists broken");
}

}  // namespace

extattr_node *dup_extattr(int col, const extattr_node *node)
{
    if (!node)
        return nullptr;
    auto *copy = static_cast<extattr_node *>(doalloc(sizeof(extattr_node)));
    if (!copy)
        return nullptr;
    *copy = *node;
    copy->col = static_cast<int16_t>(col);
    copy->next = nullptr;
    copy->bitmap_len = 0;
    copy->flags &= 0xFFu;
    if (copy->font && (copy->flags & EXTATTR_HAS_FONT))
        fws_font_addref(copy->font);
    return copy;
}

extattr_node *get_posattr(te3270 *te, int row, int col)
{
    if (!te || !te->extattr_rows || row < 0 || row >= te->buf_rows || col < 0 || col >= kFwsRowCells)
        return te ? &te->default_attr : nullptr;
    extattr_row &list = te->extattr_rows[row];
    uint8_t *attr = fws_attr_cell(te, row, col);
    if (attr && (*attr & FWS_ATTR_NODE)) {
        for (extattr_node *node = list.first; node; node = node->next)
            if (node->col == col)
                return node;
        *attr &= ~FWS_ATTR_NODE;
    }
    if (list.first && list.first->col <= col) {
        extattr_node *found = list.first;
        for (extattr_node *node = list.first; node && node->col <= col; node = node->next)
            found = node;
        return found;
    }
    for (int above = row + 1; above < te->buf_rows; ++above)
        if (te->extattr_rows[above].last)
            return te->extattr_rows[above].last;
    // The top row always has its column-0 node once the window exists; before
    // that the default attributes stand in.
    return &te->default_attr;
}

bool check_change_in_extattr(te3270 *te, const extattr_node *node)
{
    return te && node && node->font != te->default_attr.font;
}

extattr_node *remove_extattr(te3270 *te, int row, int col, int keep_default)
{
    if (!te || !te->extattr_rows || row < 0 || row >= te->buf_rows)
        return nullptr;
    extattr_row &list = te->extattr_rows[row];
    extattr_node *previous = nullptr;
    extattr_node *node = list.first;
    while (node && node->col != col) {
        previous = node;
        node = node->next;
    }
    if (!node)
        return nullptr;
    fontlist_node *default_font = te->default_attr.font;
    if (hasRange(node)) {
        // The colours stay in the row; only the font leaves with the caller.
        if (node->font == default_font)
            return nullptr;
        extattr_node *copy = dup_extattr(col, node);
        if (!copy)
            return nullptr;
        releaseFont(te, node);
        takeFont(node, default_font, te->default_attr.flags);
        fws_mark_changed_from(te, row, col);
        return copy;
    }
    if (keep_default && node->font == default_font)
        return nullptr;
    markCell(te, row, col, false);
    fws_mark_changed_from(te, row, col);
    if (previous)
        previous->next = node->next;
    else
        list.first = node->next;
    if (list.last == node)
        list.last = previous;
    node->next = nullptr;
    return node;
}

void free_extattr_node(te3270 *te, extattr_node *node)
{
    if (!node)
        return;
    releaseFont(te, node);
    dofree(node);
}

void free_extattr(te3270 *te, int row, extattr_node *node)
{
    if (!node)
        return;
    markCell(te, row, node->col, false);
    free_extattr_node(te, node);
}

namespace {

// A colour range never passes the end of its row, and a node without a font
// takes the one in force at its column.
void prepareNode(te3270 *te, int row, extattr_node *q)
{
    q->next = nullptr;
    if (hasRange(q)) {
        if (q->color_len < 0)
            q->color_len = 0;
        if (q->color_len > kFwsRowCells - q->col)
            q->color_len = kFwsRowCells - q->col;
    }
    if (!(q->flags & EXTATTR_HAS_FONT) || !q->font) {
        const extattr_node *in_force = get_posattr(te, row, q->col);
        uint32_t range_bit = q->flags & EXTATTR_COLOR_RANGE;
        takeFont(q, in_force ? in_force->font : nullptr, in_force ? in_force->flags : 0);
        q->flags |= range_bit;
    }
}

// Links q into a non-empty row in column order; returns the node before it.
extattr_node *linkNode(extattr_row &list, extattr_node *q)
{
    extattr_node *before_q = nullptr;
    if (q->col < list.first->col) {
        q->next = list.first;
        list.first = q;
    } else if (q->col > list.last->col) {
        before_q = list.last;
        list.last->next = q;
        list.last = q;
    } else {
        extattr_node *node = list.first;
        while (node && node->col < q->col) {
            before_q = node;
            node = node->next;
        }
        q->next = node;
        if (before_q)
            before_q->next = q;
        else
            list.first = q;
    }
    return before_q;
}

// Earlier colour range: it ends where q's begins, and what it covered
// beyond q's range comes back as a node of its own.
void cutEarlierRanges(extattr_row &list, extattr_node *q, extattr_node **remainder)
{
    const int q_end = rangeEnd(q);
    for (extattr_node *p = list.first; p != q; p = p->next) {
        if (!hasRange(p) || rangeEnd(p) <= q->col)
            continue;
        const int p_end = rangeEnd(p);
        p->color_len = q->col - p->col;
        if (p_end > q_end && !*remainder)
            *remainder = newRangeNode(q_end, p_end - q_end, p->fg, p->bg);
    }
}

// A node at q's column gives way to q: q's font and range replace its own,
// except the part of its range that reached past q's. Returns g, which
// stands for q from here on; q is freed.
extattr_node *mergeIntoSameColumn(te3270 *te, extattr_row &list, extattr_node *q, extattr_node *g,
                                  extattr_node *before_q, extattr_node **remainder)
{
    const int q_end = rangeEnd(q);
    if (hasRange(q) && hasRange(g)) {
        if (rangeEnd(g) > q_end && !*remainder)
            *remainder = newRangeNode(q_end, rangeEnd(g) - q_end, g->fg, g->bg);
        clearRange(g);
    }
    releaseFont(te, g);
    g->font = q->font;  // q's reference moves to g
    g->flags = (g->flags & ~0xFFu) | (q->flags & 0xFFu) | (q->font ? uint32_t{EXTATTR_HAS_FONT} : 0u);
    q->flags &= ~EXTATTR_HAS_FONT;
    q->font = nullptr;
    if (hasRange(q)) {
        g->flags |= EXTATTR_COLOR_RANGE;
        g->color_len = q->color_len;
        g->fg = q->fg;
        g->bg = q->bg;
    }
    if (before_q)
        before_q->next = g;
    else
        list.first = g;
    free_extattr_node(te, q);
    return g;
}

// The nodes after q: q's range cuts theirs, and one that ends up saying what
// is in force anyway (`eff`) leaves the row.
void mergeLaterNodes(te3270 *te, int row, extattr_row &list, extattr_node *q, extattr_node *before_q, extattr_node *eff,
                     extattr_node **remainder)
{
    bool range_done = false;
    extattr_node *previous = q;
    extattr_node *g = q->next;
    while (g) {
        extattr_node *next = g->next;
        const int q_end = rangeEnd(q);
        if (g->col == q->col) {
            q = mergeIntoSameColumn(te, list, q, g, before_q, remainder);
            previous = g;
            g = next;
            continue;
        }

        bool redundant = false;
        if (hasRange(q) && hasRange(g) && !range_done && g->col < q_end) {
            const int g_end = rangeEnd(g);
            const uint32_t fg = g->fg, bg = g->bg;
            clearRange(g);
            if (g_end > q_end) {
                range_done = true;
                if (!*remainder)
                    *remainder = newRangeNode(q_end, g_end - q_end, fg, bg);
                // Judged against what is in force before g, not after it.
                redundant = eff && g->font == eff->font && g->flags == eff->flags;
            }
        }
        if (redundant) {
            previous->next = next;
            if (list.last == g)
                list.last = previous;
            g->next = nullptr;
            free_extattr(te, row, g);
        } else {
            if ((g->flags & EXTATTR_HAS_FONT) && eff &&
                (g->font != eff->font || (g->flags & EXTATTR_CHARSET_BITS) != (eff->flags & EXTATTR_CHARSET_BITS))) {
                releaseFont(te, eff);
                takeFont(eff, g->font, g->flags);
            }
            previous = g;
        }
        g = next;
    }
}

}  // namespace

void add_extattr(te3270 *te, int row, extattr_node *q)
{
    if (!q)
        return;
    if (!te || !te->extattr_rows || row < 0 || row >= te->buf_rows || q->col < 0 || q->col >= kFwsRowCells) {
        free_extattr_node(te, q);
        return;
    }
    extattr_row &list = te->extattr_rows[row];
    prepareNode(te, row, q);

    // The attributes in force after q while the rest of the row is walked.
    extattr_node *eff = dup_extattr(0, q);
    if (!eff)
        eff = dup_extattr(0, q);

    markCell(te, row, q->col, true);
    fws_mark_changed_from(te, row, q->col);
    if (!list.first) {
        list.first = list.last = q;
        free_extattr_node(te, eff);
        checkLists(te);
        return;
    }

    extattr_node *before_q = linkNode(list, q);
    extattr_node *remainders[2] = {nullptr, nullptr};
    if (hasRange(q) && before_q)
        cutEarlierRanges(list, q, &remainders[0]);
    mergeLaterNodes(te, row, list, q, before_q, eff, &remainders[1]);

    free_extattr_node(te, eff);
    checkLists(te);
    for (extattr_node *remainder : remainders)
        if (remainder)
            add_extattr(te, row, remainder);
}

void delete_extattr_line(te3270 *te, int row, int all)
{
    if (!te || !te->extattr_rows || row < 0 || row >= te->buf_rows)
        return;
    extattr_row &list = te->extattr_rows[row];
    if (list.first)
        fws_mark_changed_from(te, row, 0);
    extattr_node *kept_first = nullptr, *kept_last = nullptr;
    for (extattr_node *node = list.first; node;) {
        extattr_node *next = node->next;
        if (!all && (node->flags & EXTATTR_KEEP_ON_LINE_CLEAR)) {
            node->next = nullptr;
            if (kept_last)
                kept_last->next = node;
            else
                kept_first = node;
            kept_last = node;
        } else {
            free_extattr(te, row, node);
        }
        node = next;
    }
    list.first = kept_first;
    list.last = kept_last;
}

void free_screen_extattrs(te3270 *te, int last_row, int all)
{
    if (!te || last_row < 0)
        return;
    for (int row = 0; row <= last_row && row < te->buf_rows; ++row)
        delete_extattr_line(te, row, all);
}

bool fws_extattr_consistent(const te3270 *te)
{
    if (!te || !te->extattr_rows || !te->attr_buf)
        return true;
    for (int row = 0; row < te->buf_rows; ++row) {
        const extattr_row &list = te->extattr_rows[row];
        bool node_at[kFwsRowCells] = {};
        const extattr_node *last = nullptr;
        for (const extattr_node *node = list.first; node; node = node->next) {
            if (node->col < 0 || node->col >= kFwsRowCells)
                return false;
            if (last && last->col >= node->col)
                return false;
            if (hasRange(node) && (node->color_len < 0 || rangeEnd(node) > kFwsRowCells))
                return false;
            node_at[node->col] = true;
            last = node;
        }
        if (list.last != last)
            return false;
        const uint8_t *attrs = te->attr_buf + static_cast<size_t>(row) * kFwsRowCells;
        for (int col = 0; col < kFwsRowCells; ++col)
            if (((attrs[col] & FWS_ATTR_NODE) != 0) != node_at[col])
                return false;
    }
    if (te->state & 1) {
        const extattr_row &top = te->extattr_rows[te->buf_rows - 1];
        if (!top.first || top.first->col != 0)
            return false;
    }
    return true;
}
