// Overlay windows: rectangles of cells laid over a character terminal's
// screen (boxes with a border, a title and wrapped or centred text), in a
// tree under one root per terminal. Each window draws into its own cells; a
// redraw of the root composites every visible window into the root's cells,
// and the terminal shows the root's cell wherever it has one. The terminal's
// own cells are never changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/chattr.h"

class voWindow {
public:
    // The root: covers the largest screen and is never drawn itself.
    voWindow();
    // A window appended to the parent's children (owned by the parent).
    voWindow(voWindow *parent, int x, int y, int w, int h);
    // Destroys the children and leaves the parent's list of children.
    virtual ~voWindow();
    // Depth-first in child order, the window itself not compared; null when none.
    virtual voWindow *findByID(const std::string &id);

    // The topmost visible window under (x, y), in the parent's coordinates
    // (screen cells for the root); hidden windows hide their subtree. The
    // root is never returned.
    voWindow *hitTest(int x, int y);
    // New place and size, with new empty cells; a width or height of 0 or
    // less makes a window without cells.
    void setRect(int x, int y, int w, int h);
    void setID(const std::string &id) { _id = id; }
    void setTitle(const std::string &title) { _title = title; }
    void setText(const std::string &text) { _text = text; }
    void setFGColor(int c);
    void setBGColor(int c);
    void setBordered(bool on) { _bordered = on; }
    void setCentered(bool on) { _centered = on; }
    void setWrapped(bool on) { _wrapped = on; }
    void setVisible(bool on) { _visible = on; }
    void redraw() { _redraw(); }
    voWindow *parent() const { return _parent; }
    int w() const { return _w; }
    int h() const { return _h; }
    int visible() const { return _visible; }
    std::string id() const { return _id; }
    void setVscreen(int x, int y, chattr cell);
    chattr getVscreen(int x, int y) const;
    // Writes one line of text inside the border and returns what did not fit.
    std::string outputText(int line, int wrapped, int centered, const std::string &text);
    void _addChild(voWindow *child);
    // Cells of this window's own buffer that hold something.
    long filledCells() const { return _filled; }

    // Sides longer than this are cut: nothing beyond can ever be shown.
    static constexpr int kMaxSide = 1024;

private:
    void _create(voWindow *parent, int x, int y, int w, int h);
    void _updateBacking();
    void _clear();
    void _drawbox(int x, int y, int w, int h, int bordered, chattr cell);
    // One line of `text` from index `from` at (x, y); returns the index of the rest.
    size_t _outputText(int x, int y, int width, int wrap, int centre, int draw, const std::u32string &text,
                       size_t from);
    void _redraw();
    void _render();
    static chattr _makeCHATTR(int fg, int bg);

    int _x = 0, _y = 0;
    int _w = 0, _h = 0;
    int _fg = 7, _bg = 1;
    int _bordered = 0, _centered = 0, _wrapped = 0;
    int _visible = 1;
    std::string _text, _title, _id;
    voWindow *_parent = nullptr;
    std::vector<chattr> _cells;
    std::vector<voWindow *> _children;
    long _filled = 0;
};
