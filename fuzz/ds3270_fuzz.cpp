// The 3270 data stream from the host under any records: TN3270E headers or
// none, every command and order, addresses up to 0x3FFF, orders cut short.
// Nothing is read or written outside the screen buffers, and after every
// record the cursor, the buffer address, the changed range and the row
// flags lie on the screen.
//
// Input: one byte of set-up (bits 0-1 the model 1-4, bit 2 extended
// attributes, bits 3-4 the locale US, French, German, UK, bit 5 underlined
// input fields), then the records, each ended by IAC EOR (0xFF 0xEF) as the
// host frames them; 0xFF 0xFF is a data byte 0xFF.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ibm/te3270.h"
#include "ibm/tn3270.h"
#include "src/lib/pgl/pgl_window.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkScreen(const te3270 *te)
{
    check(te->BufferSize > 0 && te->BufferSize <= kTe3270Capacity);
    check(te->BufferSize == te->ScreenRows * te->ScreenCols);
    check(te->CursorAddress >= 0 && te->CursorAddress < te->BufferSize);
    check(te->BufferAddress >= 0 && te->BufferAddress < te->BufferSize);
    if (te->LowestChanged <= te->HighestChanged)
        check(te->LowestChanged >= 0 && te->HighestChanged < te->BufferSize);
    for (int row = te->ScreenRows; row < kTe3270MaxScreenRows; ++row)
        check(te->RowChanged[row] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The window layer's application object, which the alarm needs.
    static bool ready = (winfreepgl(wininit(nullptr)), true);
    (void)ready;
    if (size < 1)
        return 0;
    static const int kLocales[4] = {0, 2, 3, 7};
    te3270 *te = TE3270Init(nullptr, nullptr);
    te->ModelNumber = 1 + (data[0] & 3);
    te->ExtendedAttributes = (data[0] >> 2) & 1;
    te->IBMLocale = kLocales[(data[0] >> 3) & 3];
    te->UnderlineFields = (data[0] >> 5) & 1;
    init_screen(te);

    std::vector<uint8_t> record;
    auto feed = [&]() {
        if (!record.empty()) {
            const int consumed = DataFromNetwork(te, record.data(), static_cast<int>(record.size()), 1);
            check(consumed >= 0 && consumed <= static_cast<int>(record.size()));
            checkScreen(te);
        }
        record.clear();
    };
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0xFF && i + 1 < size) {
            ++i;
            if (data[i] == 0xEF) {
                feed();
                continue;
            }
        }
        record.push_back(data[i]);
    }
    feed();
    TE3270Destroy(te);
    return 0;
}
