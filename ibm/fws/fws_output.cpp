// Text output of the text-cell window: every character either block-mode
// engine shows is stored here, with the attribute given to written text and
// the extended attributes in force around it. Nothing is drawn: the render
// step draws from the cells.
#include <algorithm>
#include <vector>

#include "ibm/fws.h"

namespace {

constexpr uint16_t kBel = 7, kBs = 8, kHt = 9, kLf = 10, kCr = 13, kShiftOut = 14, kShiftIn = 15;

int regionBottom(const te3270 *te)
{
    return te->scroll_region[2];
}

// The node the output holds while it writes, to be put back where the text
// ends (or freed when it cannot be).
struct HeldNode {
    te3270 *te;
    extattr_node *node = nullptr;
    bool owned = false;

    void take(extattr_node *taken)
    {
        if (!taken)
            return;
        drop();
        node = taken;
        owned = true;
    }
    void drop()
    {
        if (node && owned)
            free_extattr_node(te, node);
        node = nullptr;
        owned = false;
    }
    // Puts the node back at a cell that has none; a cell that has one keeps it.
    void restore(int row, int col)
    {
        if (!node)
            return;
        const uint8_t *attr = fws_cell_valid(te, row, col) ? fws_attr_cell(te, row, col) : nullptr;
        if (!attr || (*attr & FWS_ATTR_NODE)) {
            drop();
            return;
        }
        extattr_node *put = node;
        node = nullptr;
        owned = false;
        put->col = static_cast<int16_t>(col);
        add_extattr(te, row, put);
    }
};

// Takes the node starting at a cell away from its row for the text written
// there. The top row's column-0 node is the anchor every cell's attributes
// fall back to: when it goes, the default attributes take its place at once.
void takeNode(te3270 *te, HeldNode &held, int row, int col, int keep_default)
{
    extattr_node *node = remove_extattr(te, row, col, keep_default);
    if (!node)
        return;
    const extattr_node *first = te->extattr_rows[row].first;
    if (row == te->buf_rows - 1 && col == 0 && (!first || first->col != 0))
        add_extattr(te, row, dup_extattr(0, &te->default_attr));
    held.take(node);
}

void newLine(te3270 *te)
{
    if (te->caret_row == regionBottom(te))
        scrollcheck(te, 1);
    else
        caretset(te, te->caret_col, te->caret_row - 1, 0);
}

}  // namespace

void update_line(te3270 *te, const uint16_t *chars, int n, int flags)
{
    if (!te || !te->text_buf || !chars)
        return;
    if (n < 0)
        n = 0;
    const int room = te->last_col - te->caret_col + 1;
    if (room <= 0 || n == 0)
        return;
    uint16_t *cells = fws_text_cell(te, te->caret_row, te->caret_col);
    uint8_t *attrs = fws_attr_cell(te, te->caret_row, te->caret_col);
    if (!cells || !attrs)
        return;
    const int stored = std::min(n, room);
    std::copy(chars, chars + stored, cells);
    // A run longer than the row keeps its last character in the last column.
    if (n > room)
        cells[stored - 1] = chars[n - 1];
    std::fill(attrs, attrs + stored, te->out_attr & 0x7F);
    for (const extattr_node *node = te->extattr_rows[te->caret_row].first; node; node = node->next)
        if (node->col >= te->caret_col && node->col < te->caret_col + stored)
            *fws_attr_cell(te, te->caret_row, node->col) |= FWS_ATTR_NODE;
    fws_mark_changed(te, te->caret_row, te->caret_col, te->caret_row, te->caret_col + stored - 1);
    caretset(te, te->caret_col + n, te->caret_row, 0);
}

namespace {

// Characters waiting to be stored at the caret in one go.
struct PendingRun {
    te3270 *te;
    int flags;
    std::vector<uint16_t> chars;

    void store()
    {
        update_line(te, chars.data(), static_cast<int>(chars.size()), flags);
        chars.clear();
    }
    // The column the next character lands in.
    int col() const { return std::min(te->caret_col + static_cast<int>(chars.size()), te->last_col); }
};

// Carriage returns and line feeds in front of the text move the caret
// without touching any cell. Returns the index of the first other character.
int skipLeadingLineEnds(te3270 *te, const uint16_t *chars, int count)
{
    int next = 0;
    while (te->interpret && next < count && (chars[next] == kCr || chars[next] == kLf)) {
        if (chars[next] == kCr) {
            caretset(te, 0, te->caret_row, 0);
        } else {
            te->wrap_pending = 0;
            newLine(te);
        }
        ++next;
    }
    return next;
}

// Holds the attributes in force at the caret, to be put back where the text
// ends, and makes the written text start in the default font.
void holdAttributesAtCaret(te3270 *te, HeldNode &held)
{
    fontlist_node *default_font = te->default_attr.font;
    if (!te->wrap_pending && (*fws_attr_cell(te, te->caret_row, te->caret_col) & FWS_ATTR_NODE))
        takeNode(te, held, te->caret_row, te->caret_col, 1);
    if (!held.node) {
        // A copy, not the node itself: scrolling may free the node's row
        // before the text ends.
        const extattr_node *in_force = get_posattr(te, te->caret_row, te->caret_col);
        if (in_force && in_force->font != default_font)
            held.take(dup_extattr(te->caret_col, in_force));
    }
    const extattr_node *in_force = get_posattr(te, te->caret_row, te->caret_col);
    if (in_force && in_force->font != default_font)
        add_extattr(te, te->caret_row, dup_extattr(te->caret_col, &te->default_attr));
}

// Double-byte state: a shift-in ends it only at the first byte of a pair.
// Inside it, control characters are text.
void trackShift(te3270 *te, uint16_t c, int &state, uint8_t &saved_interpret)
{
    if (state == 0 && c == kShiftOut) {
        saved_interpret = te->interpret;
        te->interpret = 0;
        state = 1;
    } else if (state == 1) {
        if (c == kShiftIn) {
            te->interpret = saved_interpret;
            state = 0;
        } else {
            state = 2;
        }
    } else if (state == 2) {
        state = 1;
    }
}

bool isControl(uint16_t c)
{
    return c == kBel || c == kBs || c == kHt || c == kLf || c == kCr;
}

void controlCharacter(te3270 *te, PendingRun &run, uint16_t c)
{
    // The character that filled the last column is written before the
    // control acts, never dropped.
    run.store();
    switch (c) {
    case kBel: PGL_MessageBeep(0); break;
    case kBs: caretset(te, std::max(0, te->caret_col - 1), te->caret_row, 0); break;
    case kHt: {
        const std::vector<uint16_t> spaces(static_cast<size_t>(8 - te->caret_col % 8), ' ');
        update_line(te, spaces.data(), static_cast<int>(spaces.size()), run.flags);
        break;
    }
    case kLf:
        te->wrap_pending = 0;
        newLine(te);
        break;
    default: caretset(te, 0, te->caret_row, 0); break;
    }
}

// A character after the last column goes to the next line when the window
// wraps. Returns 1 for a wrap.
int wrapBeforeCharacter(te3270 *te, PendingRun &run)
{
    if (!te->wrap_pending)
        return 0;
    te->wrap_pending = 0;
    const bool past_end = te->caret_col + static_cast<int>(run.chars.size()) > te->last_col ||
        (te->caret_col == te->last_col && run.chars.empty());
    if (!past_end || !te->wrap)
        return 0;
    run.store();
    caretset(te, 0, te->caret_row, 0);
    newLine(te);
    return 1;
}

// The attributes that were in force go on where the text ends.
void restoreHeldAtEnd(te3270 *te, HeldNode &held)
{
    int row = te->caret_row, col = te->caret_col;
    if (te->wrap_pending && te->wrap) {
        col = 0;
        if (row != regionBottom(te))
            row -= 1;
    }
    if (held.node && col == te->last_col) {
        if (row == 0 || row == regionBottom(te) || (*fws_attr_cell(te, row - 1, 0) & FWS_ATTR_NODE)) {
            held.drop();
        } else {
            row -= 1;
            col = 0;
        }
    }
    held.restore(row, col);
}

}  // namespace

int putStdio(te3270 *te, int bytes, const uint16_t *chars, int flags)
{
    if (!te || !te->text_buf || !chars || bytes < 2)
        return 0;
    const int count = bytes / 2;
    clear_tracking(te);
    TN3270_ClearSelection(te);
    caret_hide(te);
    if (te->caret_moved) {
        te->caret_moved = 0;
        te->wrap_pending = 0;
    }

    const int first = skipLeadingLineEnds(te, chars, count);
    if (first == count) {
        caretset(te, te->caret_col, te->caret_row, flags & 1);
        caret_show(te);
        return 0;
    }

    HeldNode held{te};
    holdAttributesAtCaret(te, held);

    PendingRun run{te, flags, {}};
    run.chars.reserve(static_cast<size_t>(count));
    int wraps = 0;
    int dbcs_state = 0;
    uint8_t saved_interpret = te->interpret;
    for (int k = first; k < count; ++k) {
        const uint16_t c = chars[k];
        trackShift(te, c, dbcs_state, saved_interpret);
        if (k != first && !te->wrap_pending && c != kLf && c != kCr)
            takeNode(te, held, te->caret_row, run.col(), 0);
        if (te->interpret && isControl(c)) {
            controlCharacter(te, run, c);
            continue;
        }
        wraps += wrapBeforeCharacter(te, run);
        takeNode(te, held, te->caret_row, run.col(), k == first ? 1 : 0);
        run.chars.push_back(c);
        if (te->caret_col + static_cast<int>(run.chars.size()) > te->last_col) {
            te->wrap_pending = 1;
            if (te->caret_row == regionBottom(te))
                held.drop();
        }
    }
    run.store();
    // A text that ends inside a double-byte run gives the window its mode
    // back: the shift state lives only for one call, and a later shift-in
    // could never restore it.
    if (dbcs_state != 0)
        te->interpret = saved_interpret;
    caretset(te, te->caret_col, te->caret_row, flags & 1);
    restoreHeldAtEnd(te, held);
    caret_show(te);
    return wraps;
}

int fws_puts(te3270 *te, const char *text, int count, int flags)
{
    if (!text || count <= 0)
        return 1;
    std::vector<uint16_t> wide(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        wide[static_cast<size_t>(i)] = static_cast<unsigned char>(text[i]);
    fws_prime(te);
    const int wraps = putStdio(te, count * 2, wide.data(), flags);
    fws_release(te);
    return wraps + 1;
}

int fws_puts_uc16(te3270 *te, const uint16_t *text, int bytes, int flags)
{
    if (!text || bytes <= 0)
        return 1;
    fws_prime(te);
    const int wraps = putStdio(te, bytes, text, flags);
    fws_release(te);
    return wraps + 1;
}
