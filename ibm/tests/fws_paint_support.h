// A text-cell window that paints: a real frame the size of its cells and the
// status line, green on black, whose paint requests (message 15) reach
// stdiopaint through the window's paint handler as a session's do.
#pragma once

#include <cstring>
#include <vector>

#include "ibm/fws.h"
#include "ibm/tests/ibm_test_support.h"

namespace ibmtest {

constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kJunk = 0xFF7F3F1Fu;

struct PaintedWindow : FrameWindow {
    pgl_services table{};

    // `width_cols` columns of the frame are visible (all when 0).
    explicit PaintedWindow(int cols = 80, int rows = 24, int history = 0, int width_cols = 0) : FrameWindow(640, 480)
    {
        table.onpaint = [](app_s *app) {
            auto *self = reinterpret_cast<PaintedWindow *>(app);
            stdiopaint(self->te, nullptr, nullptr);
        };
        pgl->services = &table;
        pgl->app = reinterpret_cast<app_s *>(this);
        fws_setcolormode(te, 1);
        fws_newfgc(te, kGreen);
        fws_newbgc(te, kBlack);
        fws_newwc(te, kBlack);
        fws_newwpc(te, kGreen);
        te->FGColors[2] = kGreen;
        te->BGColors[4] = kBlack;
        if (rows > te->buf_rows)
            fws_set_scrollbacklines(te, rows - te->scr_rows);
        int size[2] = {cols, rows};
        winsetsize(pgl, (width_cols ? width_cols : cols) * te->cell_w, (rows + 2) * te->cell_h);
        fws_scrsize(te, size);
        if (history)
            fws_set_scrollbacklines(te, history);
        update_screen_now(te);
    }

    int width() const { return pgl->screen->xres; }
    int height() const { return pgl->screen->yres; }
    uint32_t pixel(int x, int y) const
    {
        uint32_t p;
        std::memcpy(&p, pgl->screen->addr + y * pgl->screen->pitch + 4 * x, 4);
        return p | 0xFF000000u;
    }
    std::vector<uint32_t> pixels() const
    {
        std::vector<uint32_t> all;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                all.push_back(pixel(x, y));
        return all;
    }
    void fill(uint32_t colour)
    {
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                std::memcpy(pgl->screen->addr + y * pgl->screen->pitch + 4 * x, &colour, 4);
    }
    // The pixels of one cell (row bottom-up), row by row.
    std::vector<uint32_t> cell(int row, int col) const
    {
        std::vector<uint32_t> out;
        const int x0 = cp_to_x(te, col), y0 = cp_to_y(te, row);
        for (int y = y0; y < y0 + te->cell_h; ++y)
            for (int x = x0; x < x0 + te->cell_w; ++x)
                out.push_back(pixel(x, y));
        return out;
    }
    // The pixel at the centre of a cell, rows counted from the top.
    pgltagPOINT centre(int col, int top_row) const
    {
        return pgltagPOINT{cp_to_x(te, col) + te->cell_w / 2, cp_to_y(te, te->scr_rows - 1 - top_row) + te->cell_h / 2};
    }
    // Puts cells straight into the buffers and marks them, as text output
    // does.
    void put(int row, int col, std::initializer_list<uint16_t> chars, uint8_t attr = 0)
    {
        int c = col;
        for (uint16_t ch : chars) {
            *fws_text_cell(te, row, c) = ch;
            uint8_t *a = fws_attr_cell(te, row, c);
            *a = static_cast<uint8_t>((*a & FWS_ATTR_NODE) | attr);
            ++c;
        }
        fws_mark_changed(te, row, col, row, c - 1);
    }
    // What a full paint of the same buffers shows, on a frame first filled
    // with junk so that a pixel no paint reaches shows too.
    std::vector<uint32_t> freshPaint()
    {
        const std::vector<uint32_t> before = pixels();
        const uint8_t caret_was_drawn = te->caret_drawn;
        fill(kJunk);
        update_screen_now(te);
        // A paint puts the caret back even in the off half of its blink;
        // the comparison wants it as its flag said.
        if (!caret_was_drawn)
            caret_hide(te);
        std::vector<uint32_t> fresh = pixels();
        for (int y = 0, i = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x, ++i)
                std::memcpy(pgl->screen->addr + y * pgl->screen->pitch + 4 * x, &before[i], 4);
        return fresh;
    }
};

// The first differing pixel as "x,y", or "" when the two are equal.
inline std::string firstDifference(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, int width)
{
    if (a.size() != b.size())
        return "sizes differ";
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return std::to_string(i % width) + "," + std::to_string(i / width);
    return "";
}

}  // namespace ibmtest
