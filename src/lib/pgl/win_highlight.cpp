// Highlights laid over a window's frame and taken off again exactly: the
// block-mode caret and the mouse selections. Inverting pixels did that by
// itself, but a mid grey inverts to itself and text on olive, red or
// fuchsia grounds lost its contrast; so the pixels under a highlight are
// kept and put back, and the highlight is drawn by the caret's rule.
#include <algorithm>
#include <vector>

#include "graphics/device.h"
#include "src/lib/pgl/cell_highlight.h"
#include "src/lib/pgl/pgl_drawing.h"
#include "src/lib/pgl/pgl_window.h"

namespace {

// One rectangle of a highlight with the frame's pixels it covered.
struct Piece {
    ZQRECT area;
    std::vector<uint32_t> saved;
};

}  // namespace

struct pgl_highlights {
    std::vector<Piece> pieces[PGL_HIGHLIGHT_KINDS];
};

namespace {

bool overlap(const ZQRECT &a, const ZQRECT &b, ZQRECT *both)
{
    *both = ZQRECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
    return both->left < both->right && both->top < both->bottom;
}

bool inside(const ZQRECT &inner, const ZQRECT &outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
        inner.bottom <= outer.bottom;
}

uint32_t *frameAt(ZQDEVICE *psd, int x, int y)
{
    return reinterpret_cast<uint32_t *>(psd->addr + static_cast<long>(y) * psd->pitch) + x;
}

PglPixels framePixels(ZQDEVICE *psd, const ZQRECT &r)
{
    return PglPixels{frameAt(psd, r.left, r.top), psd->pitch / 4, r.right - r.left, r.bottom - r.top};
}

PglPixels savedPixels(Piece &piece, const ZQRECT &r)
{
    const int stride = piece.area.right - piece.area.left;
    return PglPixels{piece.saved.data() + static_cast<long>(r.top - piece.area.top) * stride +
                         (r.left - piece.area.left),
                     stride, r.right - r.left, r.bottom - r.top};
}

void copyPixels(const PglPixels &from, const PglPixels &to)
{
    for (int y = 0; y < from.height; ++y)
        std::copy_n(from.pixels + static_cast<long>(y) * from.stride, from.width,
                    to.pixels + static_cast<long>(y) * to.stride);
}

uint32_t opaqueOf(uint32_t bgr)
{
    return 0xFF000000u | (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

}  // namespace

void winhighlight(pgl_s *pgl, int kind, const ZQRECT *cells, int cell_width, int cell_height, const ZQRECT *part)
{
    if (!pgl || !pgl->screen || !pgl->screen->addr || !cells || kind < 0 || kind >= PGL_HIGHLIGHT_KINDS)
        return;
    ZQDEVICE *psd = pgl->screen;
    const ZQRECT frame{0, 0, psd->xres, psd->yres};
    ZQRECT area{};
    if (!overlap(*cells, part ? *part : *cells, &area) || !overlap(area, frame, &area))
        return;
    if (!pgl->highlights)
        pgl->highlights = new pgl_highlights;
    std::vector<Piece> &pieces = pgl->highlights->pieces[kind];
    // A caret is one rectangle: one laid anew leaves none of its own behind,
    // and an earlier one still listed was drawn over since (an engine gone
    // with its caret shown); putting its pixels back would bring back cells
    // no longer there.
    if (kind == PGL_HIGHLIGHT_CARET && !part)
        pieces.clear();
    // The pixels of `area` are the cells as drawn, without this highlight: a
    // piece that covered them keeps them as what it puts back.
    Piece *home = nullptr;
    for (Piece &piece : pieces) {
        ZQRECT both{};
        if (overlap(piece.area, area, &both))
            copyPixels(framePixels(psd, both), savedPixels(piece, both));
        if (!home && inside(area, piece.area))
            home = &piece;
    }
    if (!home) {
        // A piece inside the new one holds nothing the new one does not.
        pieces.erase(
            std::remove_if(pieces.begin(), pieces.end(), [&](const Piece &piece) { return inside(piece.area, area); }),
            pieces.end());
        pieces.push_back(Piece{area,
                               std::vector<uint32_t>(static_cast<size_t>(area.right - area.left) *
                                                     static_cast<size_t>(area.bottom - area.top))});
        home = &pieces.back();
        copyPixels(framePixels(psd, area), savedPixels(*home, area));
    }
    // Each cell by its own ground, measured over the whole cell as it is
    // without the highlight, also where only part of it is drawn again.
    const int w = std::max(1, cell_width), h = std::max(1, cell_height);
    const uint32_t caret = opaqueOf(pgl->cur_color);
    std::vector<uint32_t> over(static_cast<size_t>(w) * static_cast<size_t>(h));
    const int first_top = cells->top + (area.top - cells->top) / h * h;
    const int first_left = cells->left + (area.left - cells->left) / w * w;
    for (int top = first_top; top < area.bottom; top += h) {
        for (int left = first_left; left < area.right; left += w) {
            ZQRECT cell{}, drawn{};
            if (!overlap(ZQRECT{left, top, left + w, top + h}, home->area, &cell) || !overlap(cell, area, &drawn))
                continue;
            const PglPixels whole = savedPixels(*home, cell);
            const uint32_t ground = pglCellGround(whole);
            const uint32_t colour =
                kind == PGL_HIGHLIGHT_CARET ? pglStandingOut(caret, ground) : pglSelectionColour(ground);
            // Drawn whole into a scratch cell for the glyph's ink measure,
            // then only the part asked for reaches the frame.
            const PglPixels scratch{over.data(), whole.width, whole.width, whole.height};
            pglDrawOverCell(whole, scratch, ground, colour);
            const PglPixels piece{over.data() + static_cast<long>(drawn.top - cell.top) * whole.width +
                                      (drawn.left - cell.left),
                                  whole.width, drawn.right - drawn.left, drawn.bottom - drawn.top};
            copyPixels(piece, framePixels(psd, drawn));
        }
    }
    winsetrepaint(pgl, &area);
}

void winunhighlight(pgl_s *pgl, int kind)
{
    if (!pgl || !pgl->highlights || kind < 0 || kind >= PGL_HIGHLIGHT_KINDS)
        return;
    std::vector<Piece> &pieces = pgl->highlights->pieces[kind];
    ZQDEVICE *psd = pgl->screen;
    // Last laid first: where pieces overlap they hold the same pixels.
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        if (!psd || !psd->addr || piece->area.right > psd->xres || piece->area.bottom > psd->yres)
            continue;
        copyPixels(savedPixels(*piece, piece->area), framePixels(psd, piece->area));
        winsetrepaint(pgl, &piece->area);
    }
    pieces.clear();
}

void winforgethighlights(pgl_s *pgl)
{
    if (!pgl)
        return;
    delete pgl->highlights;
    pgl->highlights = nullptr;
}
