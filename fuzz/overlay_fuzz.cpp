// Overlay windows as a rewrite document makes them: sizes, places, flags,
// titles and texts all from the input. A redraw of the root and hit tests
// must end, stay inside every cell buffer and never crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/overlay.h"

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
    voWindow root;
    std::vector<voWindow *> all{&root};
    while (at < size && all.size() < 64) {
        voWindow *parent = all[static_cast<size_t>(byte()) % all.size()];
        auto *win = new voWindow(parent, number(), number(), number(), number());
        int flags = byte();
        win->setBordered(flags & 1);
        win->setCentered(flags & 2);
        win->setWrapped(flags & 4);
        win->setVisible(!(flags & 8));
        win->setTitle(text());
        win->setText(text());
        all.push_back(win);
    }
    root.redraw();
    for (int y = -2; y < 30; y += 3)
        for (int x = -2; x < 140; x += 7)
            root.hitTest(x, y);
    return 0;
}
