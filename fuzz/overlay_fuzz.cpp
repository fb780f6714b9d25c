// Overlay windows as a rewrite document makes them: sizes, places, flags,
// titles and texts all from the input. A redraw of the root and hit tests
// must end and stay inside every cell buffer, and the root's cells (what the
// screen shows) must be exactly the composite of its visible windows: each
// cell the one of the topmost visible window over it, and empty where no
// window is. A window that writes outside its rectangle breaks that.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "terminal/overlay.h"

namespace {

struct Placed {
    voWindow *window;
    int x, y, w, h;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t at = 0;
    auto byte = [&]() -> int { return at < size ? data[at++] : 0; };
    auto number = [&]() -> int { return static_cast<int8_t>(byte()) * 3; };
    auto text = [&]() {
        std::string out;
        while (at < size && data[at] != 0)
            out += static_cast<char>(data[at++]);
        if (at < size)
            ++at;
        return out;
    };
    // One root for every input (its cells cover the largest screen, which
    // cost more to allocate and clear than most inputs), emptied after each.
    static voWindow root;
    std::vector<voWindow *> all{&root};
    std::vector<Placed> topLevel;  // the root's own children, in order
    // The windows stop at a budget of cells: each cell is allocated,
    // cleared, drawn and composited, and inputs of a few dozen windows of
    // hundreds of cells a side cost tens of milliseconds (about 20 inputs a
    // second) without reaching more code than one such window. The first
    // window counts too: one of 381 by 381 cells is a block the address
    // checker maps, pages in and unmaps afresh for every input, which held
    // the harness near 200 inputs a second; a side of 381 is still reached
    // by a narrow window. 16,000 cells of 8 bytes stay below the 128 KB
    // past which the checker maps each block on its own.
    constexpr long kCellBudget = 16000;
    long cells = 0;
    while (at < size && all.size() < 64) {
        voWindow *parent = all[static_cast<size_t>(byte()) % all.size()];
        int x = number(), y = number(), w = number(), h = number();
        const long area = w > 0 && h > 0 ? long(w) * long(h) : 0;
        if (cells + area > kCellBudget)
            break;
        cells += area;
        auto *win = new voWindow(parent, x, y, w, h);
        int flags = byte();
        win->setBordered(flags & 1);
        win->setCentered(flags & 2);
        win->setWrapped(flags & 4);
        win->setVisible(!(flags & 8));
        win->setTitle(text());
        win->setText(text());
        all.push_back(win);
        if (parent == &root)
            topLevel.push_back({win, x, y, std::min(w, voWindow::kMaxSide), std::min(h, voWindow::kMaxSide)});
    }
    root.redraw();
    // Paint each visible top-level window's cells over the ones before it,
    // clipped to the screen: what the screen must show.
    int rootW = root.w(), rootH = root.h();
    static std::vector<chattr> expected;
    expected.assign(static_cast<size_t>(rootW) * static_cast<size_t>(rootH), 0);
    for (const Placed &p : topLevel) {
        if (!p.window->visible() || p.w <= 0 || p.h <= 0)
            continue;
        for (int ry = std::max(p.y, 0); ry < std::min(p.y + p.h, rootH); ++ry)
            for (int rx = std::max(p.x, 0); rx < std::min(p.x + p.w, rootW); ++rx)
                expected[static_cast<size_t>(ry) * static_cast<size_t>(rootW) + static_cast<size_t>(rx)] =
                    p.window->getVscreen(rx - p.x, ry - p.y);
    }
    for (int ry = 0; ry < rootH; ++ry) {
        for (int rx = 0; rx < rootW; ++rx) {
            if (root.getVscreen(rx, ry) !=
                expected[static_cast<size_t>(ry) * static_cast<size_t>(rootW) + static_cast<size_t>(rx)]) {
                std::fprintf(stderr, "overlay_fuzz: screen cell %d,%d is not the composite of its windows\n", rx, ry);
                std::abort();
            }
        }
    }
    for (int y = -2; y < 30; y += 3)
        for (int x = -2; x < 140; x += 7)
            root.hitTest(x, y);
    // A window takes its children with it.
    for (const Placed &p : topLevel)
        delete p.window;
    return 0;
}
