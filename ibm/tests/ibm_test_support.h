// Headless block-mode contexts for the tests: a text-cell window without a
// window (its buffers, lists and fonts, drawing nothing) and a host table
// that records what an engine sends.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ibm/fws.h"
#include "ibm/ibm_host.h"
#include "ibm/te3270.h"
#include "src/lib/pgl/pgl_qt.h"
#include "src/lib/pgl/pgl_window.h"

namespace ibmtest {

// The window layer's application object, made by its first wininit: the
// beep and the fonts need it, windows or not. With the window layer's Qt half
// installed it is a widget application, which the tests with a view need.
inline void ensureApplication()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    pgl_qt_install();
    winfreepgl(wininit(nullptr));
}

// What an engine sent, in order; `connected` answers the engine's question.
struct RecordingHost {
    std::vector<uint8_t> data;
    std::vector<uint8_t> raw;
    bool connected = true;
    IbmHost table;

    RecordingHost()
    {
        table.send = [](void *owner, const uint8_t *bytes, int count) {
            auto *self = static_cast<RecordingHost *>(owner);
            self->data.insert(self->data.end(), bytes, bytes + count);
        };
        table.send_raw = [](void *owner, const uint8_t *bytes, int count) {
            auto *self = static_cast<RecordingHost *>(owner);
            self->raw.insert(self->raw.end(), bytes, bytes + count);
        };
        table.is_connected = [](void *owner) { return static_cast<RecordingHost *>(owner)->connected; };
        table.codepage_path = [](void *, int ibm) { return std::string(ibm ? "ibmcodepage.dat" : "codepage.dat"); };
    }
    // Links a context to this host, as the session links its own.
    void attach(te3270 *te)
    {
        te->owner = this;
        te->host = &table;
    }
    RecordingHost(const RecordingHost &) = delete;
    RecordingHost &operator=(const RecordingHost &) = delete;
};

// A font of the window's list with one reference held by the test, so that
// nodes may come and go without the entry going with its last node.
inline fontlist_node *heldFont(te3270 *te, const char *face, int height, int charset = 0)
{
    fontlist_node *font = newfont(te, face, height, charset, nullptr);
    fws_font_addref(font);
    return font;
}

// A text-cell window with `rows` screen rows and `history` rows above them.
struct HeadlessWindow {
    te3270 *te;

    HeadlessWindow(int rows = 24, int cols = 80, int history = 0) : te(new te3270())
    {
        ensureApplication();
        newstdio(te, rows, cols, history);
        InitStdio(te);
    }
    ~HeadlessWindow()
    {
        freestdio(te);
        delete te;
    }
    HeadlessWindow(const HeadlessWindow &) = delete;
    HeadlessWindow &operator=(const HeadlessWindow &) = delete;

    int top() const { return te->buf_rows - 1; }

    // A node the caller hands to add_extattr: a font (counted) with its
    // character set, or none (the font in force is taken).
    extattr_node *fontNode(int col, fontlist_node *font, int charset = 0) const
    {
        auto *node = static_cast<extattr_node *>(doalloc(sizeof(extattr_node)));
        node->col = static_cast<int16_t>(col);
        if (font) {
            node->font = font;
            node->flags = static_cast<uint32_t>(charset) | EXTATTR_HAS_FONT;
            fws_font_addref(font);
        }
        return node;
    }
    extattr_node *rangeNode(int col, int len, uint32_t fg, uint32_t bg) const
    {
        auto *node = fontNode(col, nullptr);
        node->flags |= EXTATTR_COLOR_RANGE;
        node->color_len = len;
        node->fg = fg;
        node->bg = bg;
        return node;
    }

    // "col:len" for each node of a row (len 0 without a colour range).
    std::string nodes(int row) const
    {
        std::string out;
        for (const extattr_node *n = te->extattr_rows[row].first; n; n = n->next) {
            if (!out.empty())
                out += ' ';
            out += std::to_string(n->col) + ':' + std::to_string((n->flags & EXTATTR_COLOR_RANGE) ? n->color_len : 0);
        }
        return out;
    }
};

// A text-cell window over a real window-layer frame of `width` by `height`
// pixels (no view, nothing shown), so fonts are made and measured.
struct FrameWindow {
    pgl_s *pgl = nullptr;
    pgltagHWND *hwnd = nullptr;
    te3270 *te = nullptr;

    FrameWindow(int width, int height)
    {
        ensureApplication();
        pgl = wininit(nullptr);
        hwnd = static_cast<pgltagHWND *>(std::calloc(1, sizeof(pgltagHWND)));
        hwnd->dc_pgl = pgl;
        hwnd->wnd_pgl = pgl;
        pgl->hwnd = hwnd;
        winsetsize(pgl, width, height);
        font_setFontSizeCalc(pgl, 1);
        te = new te3270();
        StdInit(te, hwnd);
    }
    ~FrameWindow()
    {
        freestdio(te);
        delete te;
        winfreepgl(pgl);
    }
    FrameWindow(const FrameWindow &) = delete;
    FrameWindow &operator=(const FrameWindow &) = delete;
};

}  // namespace ibmtest
