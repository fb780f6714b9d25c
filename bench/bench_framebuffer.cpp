// Frame-buffer fill and copy of a 1920x1080 screen, beside memset and memcpy of
// the same number of bytes measured in the same run.
#include "graphics/devblit.h"
#include "graphics/devopen.h"
#include "graphics/primitives.h"
#include "graphics/screen.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
// The cast comes first so that the whole product is worked out in size_t: 1920 * 1080 * 4 =
// 8,294,400 bytes, the four being the bytes of one pixel.
constexpr size_t kBytes = static_cast<size_t>(kWidth) * kHeight * 4;

// The size and pixel type are written into the global scrdev before GdOpenScreen is called. The
// caller owns the returned device and ends with GdCloseScreen.
ZQDEVICE *openFullHd()
{
    scrdev.xres = scrdev.fb_width = kWidth;
    scrdev.yres = scrdev.fb_height = kHeight;
    scrdev.pixel_type = ZQPF_TRUECOLOR8888;
    return GdOpenScreen();
}

void BM_GdFillRect(benchmark::State &state)
{
    ZQDEVICE *psd = openFullHd();
    uint32_t colour = 0xFF000000u;
    for (auto _ : state) {
        // A new colour for each fill, so no fill repeats the one before it. The unsigned counter
        // may overflow: after 16,777,216 fills it wraps from 0xFFFFFFFF to 0.
        GdSetForegroundColor(psd, colour++);
        GdFillRect(psd, 0, 0, kWidth, kHeight);
        // Makes the compiler treat the written memory as read, so the stores cannot be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
    GdCloseScreen(psd);
}
BENCHMARK(BM_GdFillRect);

void BM_memset(benchmark::State &state)
{
    void *frame = nullptr;
    if (posix_memalign(&frame, 64, kBytes) != 0)
        return;
    int value = 0;
    for (auto _ : state) {
        std::memset(frame, value++ & 0xFF, kBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
    std::free(frame);
}
BENCHMARK(BM_memset);

// A scroll by one row: the whole frame but one row copied onto itself.
void BM_GdBlitScroll(benchmark::State &state)
{
    ZQDEVICE *psd = openFullHd();
    for (auto _ : state) {
        // Rows 1 to 1079 land on rows 0 to 1078 of the same device, so source and destination
        // overlap.
        GdBlit(psd, 0, 0, kWidth, kHeight - 1, psd, 0, 1, 0);
        benchmark::ClobberMemory();
    }
    // One row of 7,680 bytes is not copied, which leaves 8,286,720 bytes per pass.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes - kWidth * 4));
    GdCloseScreen(psd);
}
BENCHMARK(BM_GdBlitScroll);

void BM_memcpy(benchmark::State &state)
{
    void *src = nullptr;
    void *dst = nullptr;
    if (posix_memalign(&src, 64, kBytes) != 0 || posix_memalign(&dst, 64, kBytes) != 0)
        return;
    // Touching src gives it pages of its own before the timing; untouched pages could all be read
    // from one shared zero page and flatter the copy.
    std::memset(src, 1, kBytes);
    const size_t bytes = kBytes - kWidth * 4;
    for (auto _ : state) {
        // Skipping one row matches the scroll's byte count and keeps the source on a 64-byte
        // boundary, as 7,680 = 120 * 64.
        std::memcpy(dst, static_cast<char *>(src) + kWidth * 4, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    std::free(src);
    std::free(dst);
}
BENCHMARK(BM_memcpy);

// The same scroll as one memmove over the frame: the closest peer of the copy.
void BM_memmoveScroll(benchmark::State &state)
{
    void *frame = nullptr;
    if (posix_memalign(&frame, 64, kBytes) != 0)
        return;
    std::memset(frame, 1, kBytes);
    const size_t bytes = kBytes - kWidth * 4;
    for (auto _ : state) {
        // Source and destination share all but one row, which memmove allows and memcpy does not.
        std::memmove(frame, static_cast<char *>(frame) + kWidth * 4, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    std::free(frame);
}
BENCHMARK(BM_memmoveScroll);

}  // namespace

BENCHMARK_MAIN();
