// Host bytes through the Wyse 50 family's and the Wyse 60's output entries:
// the first byte picks the terminal (adm1, tvi912, tvi925, tvi950, wyse50,
// addsvp, wycol, wyse60, wyse60-25), the rest is the host's stream. The
// cursor must stay on the screen (or the status line) after every byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "terminal/te.h"
#include "terminal/te_screen.h"

namespace {

constexpr int kTerminals[] = {EM_ADM1,   EM_TVI912, EM_TVI925, EM_TVI950,   EM_WYSE50,
                              EM_ADDSVP, EM_WYCOL,  EM_WYSE60, EM_WYSE60_25};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static te_s *te = [] {
        te_host host{};
        return TECreate(&host, nullptr);
    }();
    if (!te || size == 0)
        return 0;
    TESetEmulation(te, kTerminals[data[0] % (sizeof kTerminals / sizeof kTerminals[0])]);
    for (size_t i = 1; i < size; ++i) {
        ttyout(te, data[i]);
        if (te->crow < 0 || te->crow > te->rows || te->ccol < 0 || te->ccol >= te->cols || !te->rowp[te->crow])
            std::abort();
    }
    return 0;
}
