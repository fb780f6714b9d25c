// Overlay windows laid over the screen.
#include "terminal/overlay.h"

#include <algorithm>

#include "src/lib/tcs/tcs_unicode.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"

namespace {

// UTF-8 to code points; a broken sequence becomes U+FFFD.
std::u32string decodeUtf8(const std::string &text)
{
    std::u32string out;
    size_t i = 0, n = text.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits tell how many bytes follow; a stray continuation byte or
        // anything from 0xf8 up gives -1.
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xe ? 2 : (b >> 3) == 0x1e ? 3 : -1;
        if (extra < 0) {
            out.push_back(0xfffd);
            ++i;
            continue;
        }
        // The mask is 0x1f, 0x0f or 0x07 for one, two or three following bytes. For e2 82 ac it
        // leaves 2, and the loop builds 0x20ac.
        char32_t cp = extra == 0 ? b : b & (0x3f >> extra);
        size_t j = 1;
        for (; j <= static_cast<size_t>(extra); ++j) {
            if (i + j >= n || (static_cast<unsigned char>(text[i + j]) & 0xc0) != 0x80)
                break;
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3f);
        }
        // A sequence cut short skips just the bytes that matched, so the byte that broke it is
        // read again as a lead byte.
        if (j <= static_cast<size_t>(extra) || cp > 0x10ffff) {
            out.push_back(0xfffd);
            i += j;
            continue;
        }
        out.push_back(cp);
        i += j;
    }
    return out;
}

std::string encodeUtf8(const std::u32string &text, size_t from)
{
    std::string out;
    for (size_t i = from; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xe0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

chattr withCodePoint(chattr cell, char32_t cp)
{
    // The 31-bit mask keeps the shifted code point within bits 32 to 62, so it cannot reach bit
    // 63.
    return (cell & ~static_cast<chattr>(CA_UNICODE)) | (static_cast<chattr>(cp & 0x7fffffff) << 32);
}

}  // namespace

voWindow::voWindow()
{
    _create(nullptr, 0, 0, TE_MAXCOLS, TE_MAXROWS);
}

voWindow::voWindow(voWindow *parent, int x, int y, int w, int h)
{
    _create(parent, x, y, w, h);
}

voWindow::~voWindow()
{
    // Each child is cut off from this window before it is deleted; otherwise its destructor would
    // erase itself from the list being walked.
    std::vector<voWindow *> children;
    children.swap(_children);
    for (voWindow *child : children) {
        child->_parent = nullptr;
        delete child;
    }
    if (_parent) {
        auto &siblings = _parent->_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

voWindow *voWindow::findByID(const std::string &id)
{
    for (voWindow *child : _children) {
        if (child->_id == id)
            return child;
        if (voWindow *found = child->findByID(id))
            return found;
    }
    return nullptr;
}

voWindow *voWindow::hitTest(int x, int y)
{
    if (!_visible)
        return nullptr;
    // Wide arithmetic, since the difference of two ints can overflow. Children are asked last to
    // first, because later ones are composited over earlier ones.
    long long cx = static_cast<long long>(x) - _x, cy = static_cast<long long>(y) - _y;
    if (cx >= INT32_MIN && cx <= INT32_MAX && cy >= INT32_MIN && cy <= INT32_MAX)
        for (auto it = _children.rbegin(); it != _children.rend(); ++it)
            if (voWindow *hit = (*it)->hitTest(static_cast<int>(cx), static_cast<int>(cy)))
                return hit;
    if (_parent && cx >= 0 && cx < _w && cy >= 0 && cy < _h)
        return this;
    return nullptr;
}

void voWindow::setRect(int x, int y, int w, int h)
{
    _x = x;
    _y = y;
    _w = std::min(w, kMaxSide);
    _h = std::min(h, kMaxSide);
    _updateBacking();
}

// Redraws the window and its descendants at once, which wipes text written through outputText. The
// parent's copy stays as it was until the parent is redrawn.
void voWindow::setFGColor(int c)
{
    _fg = c & 0xf;
    _redraw();
}

void voWindow::setBGColor(int c)
{
    _bg = c & 0xf;
    _redraw();
}

void voWindow::setVscreen(int x, int y, chattr cell)
{
    if (x < 0 || y < 0 || x >= _w || y >= _h || _cells.empty())
        return;
    uint32_t u = chattr_unicode(cell);
    if (u > 0 && u < 65536 && TCS_unicode2tcs)
        if (uint16_t t = TCS_unicode2tcs[u])
            cell = (cell & ~static_cast<chattr>(0x7ff)) | t | CA_TCS;
    chattr &slot = _cells[static_cast<size_t>(y) * static_cast<size_t>(_w) + static_cast<size_t>(x)];
    // Keeps the count of nonzero cells without a scan: filling an empty cell adds 1, emptying a
    // filled one subtracts 1. overlayRedraw and overlayGetVscreen rely on it.
    _filled += (cell != 0) - (slot != 0);
    slot = cell;
}

chattr voWindow::getVscreen(int x, int y) const
{
    if (x < 0 || y < 0 || x >= _w || y >= _h || _cells.empty())
        return 0;
    return _cells[static_cast<size_t>(y) * static_cast<size_t>(_w) + static_cast<size_t>(x)];
}

std::string voWindow::outputText(int line, int wrapped, int centered, const std::string &text)
{
    int b = _bordered ? 1 : 0;
    std::u32string points = decodeUtf8(text);
    size_t rest = _outputText(b, line, _w - 2 * b, wrapped, centered, 1, points, 0);
    return encodeUtf8(points, rest);
}

// Takes the window from its former parent first, since one listed under two parents would be
// deleted twice. A window already listed here keeps its place in the drawing order.
void voWindow::_addChild(voWindow *child)
{
    if (!child || child == this)
        return;
    if (child->_parent && child->_parent != this) {
        auto &siblings = child->_parent->_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    }
    child->_parent = this;
    if (std::find(_children.begin(), _children.end(), child) == _children.end())
        _children.push_back(child);
}

void voWindow::_create(voWindow *parent, int x, int y, int w, int h)
{
    _visible = 1;
    _parent = nullptr;
    _x = x;
    _y = y;
    _w = std::min(w, kMaxSide);
    _h = std::min(h, kMaxSide);
    _bordered = _centered = _wrapped = 0;
    _fg = 7;
    _bg = 1;
    _updateBacking();
    if (parent)
        parent->_addChild(this);
}

// Drops the old cells, so whatever was drawn is lost. A side of zero or less leaves the vector
// empty, which setVscreen and getVscreen test before they index it.
void voWindow::_updateBacking()
{
    _cells.clear();
    _cells.shrink_to_fit();
    _filled = 0;
    if (_w > 0 && _h > 0)
        _cells.assign(static_cast<size_t>(_w) * static_cast<size_t>(_h), 0);
}

void voWindow::_clear()
{
    std::fill(_cells.begin(), _cells.end(), 0);
    _filled = 0;
}

void voWindow::_drawbox(int x0, int y0, int w, int h, int bordered, chattr cell)
{
    cell &= CA_OVERLAY | 0xffffffffull;
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            char32_t cp = U' ';
            if (bordered) {
                // Corners are tested before edges, and left before right, so a box one column wide
                // and three rows high gets 0x250c, 0x2502 and 0x2514.
                bool top = r == 0, bottom = r == h - 1, left = c == 0, right = c == w - 1;
                if (top && left)
                    cp = 0x250c;
                else if (top && right)
                    cp = 0x2510;
                else if (bottom && left)
                    cp = 0x2514;
                else if (bottom && right)
                    cp = 0x2518;
                else if (top || bottom)
                    cp = 0x2500;
                else if (left || right)
                    cp = 0x2502;
            }
            setVscreen(x0 + c, y0 + r, withCodePoint(cell, cp));
        }
    }
}

size_t voWindow::_outputText(int x, int y, int width, int wrap, int centre, int draw, const std::u32string &text,
                             size_t from)
{
    // Cuts the line at the window's right edge: in a window 10 wide, a start at 1 with width 12
    // leaves 9.
    if (static_cast<long long>(x) + width > _w)
        width = _w - x;
    size_t n = text.size() - std::min(from, text.size());
    if (n == 0)
        return text.size();
    // The first character is always taken, so every call moves on.
    size_t count = 0;
    long brk = -1;
    do {
        char32_t c = text[from + count];
        if (wrap && c == U' ')
            brk = static_cast<long>(count);
        if (c == U'\n') {
            brk = static_cast<long>(count);
            ++count;
            break;
        }
        ++count;
    } while (static_cast<long long>(count) < width && count < n);
    size_t lineLength, rest;
    // Breaks at the remembered space or newline and swallows it: "hello world" wrapped at 8 finds
    // the space at 5, draws "hello" and resumes at 6. When all the remaining text was read, or the
    // break is at index 0, everything read is consumed instead.
    if (brk > 0 && count < n) {
        lineLength = static_cast<size_t>(brk);
        rest = from + lineLength + 1;
    } else {
        lineLength = count;
        rest = from + count;
    }
    // A newline at index 0 or at the very end is still inside the line here; it ends the visible
    // part and is not drawn.
    size_t shown = 0;
    while (shown < lineLength && text[from + shown] != U'\n')
        ++shown;
    long long left = x;
    // Five characters in a width of 8 move right by 1, as the half column is dropped.
    if (centre)
        left += (static_cast<long long>(width) - static_cast<long long>(shown)) / 2;
    if (draw && y >= 0 && y < _h) {
        chattr cell = _makeCHATTR(_fg, _bg);
        for (size_t i = 0; i < shown; ++i) {
            long long col = left + static_cast<long long>(i);
            if (col >= _w)
                break;
            if (col >= 0)
                setVscreen(static_cast<int>(col), y, withCodePoint(cell, text[from + i]));
        }
    }
    return rest;
}

// Clears first, so a hidden window ends up with no filled cells. The root has no parent, so it
// skips its own box and text and just gathers its children.
void voWindow::_redraw()
{
    _clear();
    if (!_visible)
        return;
    if (_parent && !_cells.empty()) {
        int b = _bordered ? 1 : 0;
        _drawbox(0, 0, _w, _h, _bordered, _makeCHATTR(_fg, _bg));
        std::u32string text = decodeUtf8(_text);
        size_t at = 0;
        // Lines below the window would be consumed without being drawn.
        for (int line = b; at < text.size() && line < _h; ++line)
            at = _outputText(b, line, _w - 2 * b, _wrapped, _centered, 1, text, at);
        if (!_title.empty())
            _outputText(b, 0, _w - 2 * b, 0, 1, 1, decodeUtf8(_title), 0);
    }
    // Each child finishes its own subtree before it is copied here, so grandchildren are clipped
    // to the child.
    for (voWindow *child : _children) {
        child->_redraw();
        child->_render();
    }
}

// Copies blanks too, so a window hides what lies under it; parts beyond the parent's edges are
// skipped.
void voWindow::_render()
{
    if (!_visible || !_parent || _cells.empty())
        return;
    for (int r = 0; r < _h; ++r) {
        long long py = static_cast<long long>(_y) + r;
        if (py < 0 || py >= _parent->_h)
            continue;
        for (int c = 0; c < _w; ++c) {
            long long px = static_cast<long long>(_x) + c;
            if (px < 0 || px >= _parent->_w)
                continue;
            _parent->setVscreen(static_cast<int>(px), static_cast<int>(py), getVscreen(c, r));
        }
    }
}

chattr voWindow::_makeCHATTR(int fg, int bg)
{
    // Foreground sits in bits 24 to 27 and background in 28 to 31, so 7 on 1 gives 0x17000000 plus
    // the flag.
    return CA_OVERLAY | (static_cast<chattr>(fg & 0xf) << 24) | (static_cast<chattr>(bg & 0xf) << 28);
}

void overlayInitialize(te_s *te)
{
    if (!te)
        return;
    // Deletes the whole former tree, so pointers to its windows are invalid after this call.
    delete te->overlay;
    te->overlay = new voWindow();
    te->overlay->redraw();
    te->overlayshown = 0;
}

void overlayDestroy(te_s *te)
{
    if (!te)
        return;
    delete te->overlay;
    te->overlay = nullptr;
    te->overlayshown = 0;
}

te_s *overlayRedraw(te_s *te)
{
    if (!te || !te->overlay)
        return te;
    // Without overlay cells now or at the last redraw the screen already
    // shows only its own cells: nothing to repaint.
    bool shows = te->overlay->filledCells() > 0;
    // The remembered flag forces one more repaint after the last overlay cell is gone, to wipe it
    // from the screen. The root's cells are used as they stand, so its redraw has to come first.
    if (shows || te->overlayshown)
        vredraw(te);
    te->overlayshown = shows ? 1 : 0;
    return te;
}

chattr overlayGetVscreen(te_s *te, int column, int row)
{
    // Asked for every cell drawn; the root is nearly always empty.
    if (!te || !te->overlay || te->overlay->filledCells() == 0)
        return 0;
    return te->overlay->getVscreen(column, row);
}
