// Text output of the block-mode text-cell window under any text: characters
// and controls from the hosts' screens, caret moves, attributes and font
// nodes between them, on any screen size. The caret stays on the screen and
// the node lists stay whole; nothing is read or written outside the buffers.
//
// Input: rows, columns and history rows (one byte each), then 16-bit
// characters, little-endian, written at the caret in runs. Between runs,
// 0xFFFE COL ROW places the caret, 0xFFFD ATTR sets the output attribute and
// 0xFFFC ROW COL adds a font node (each argument one byte).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ibm/fws.h"
#include "src/lib/pgl/pgl_window.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The window layer's application object, which the bell needs.
    static bool ready = (winfreepgl(wininit(nullptr)), true);
    (void)ready;
    if (size < 3)
        return 0;
    te3270 *te = new te3270();
    newstdio(te, 1 + data[0] % 40, 1 + data[1] % 160, data[2] % 8);
    InitStdio(te);
    fontlist_node *font = newfont(te, "FaceA", 10, 0, nullptr);
    fws_font_addref(font);
    std::vector<uint16_t> run;
    auto flush = [&]() {
        if (!run.empty())
            fws_puts_uc16(te, run.data(), static_cast<int>(run.size() * 2), 0);
        run.clear();
        check(te->caret_col >= 0 && te->caret_col <= te->last_col);
        check(te->caret_row >= 0 && te->caret_row <= te->last_row);
        check(fws_extattr_consistent(te));
    };
    size_t i = 3;
    auto byte = [&]() { return i < size ? data[i++] : 0; };
    while (i + 1 < size) {
        const uint16_t c = static_cast<uint16_t>(data[i] | data[i + 1] << 8);
        i += 2;
        if (c == 0xFFFE) {
            flush();
            const int col = byte(), row = byte();
            fws_caretpos(te, col, row, 0);
        } else if (c == 0xFFFD) {
            flush();
            fws_setattr(te, byte());
        } else if (c == 0xFFFC) {
            flush();
            const int row = byte(), col = byte();
            if (row < te->buf_rows && col < kFwsRowCells) {
                auto *node = static_cast<extattr_node *>(doalloc(sizeof(extattr_node)));
                if (node) {
                    node->col = static_cast<int16_t>(col);
                    node->font = font;
                    node->flags = EXTATTR_HAS_FONT;
                    fws_font_addref(font);
                    add_extattr(te, row, node);
                }
            }
        } else {
            run.push_back(c);
        }
    }
    flush();
    freestdio(te);
    delete te;
    return 0;
}
