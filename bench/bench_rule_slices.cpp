// How long slow screen rules hold the window. A session runs its matching
// pass in slices from the update tick (TavScreens::kPassBudgetMs each), and
// the window is updated between two slices; the longest gap between two
// updates is what a user feels as a frozen window. The document is one
// screen of 20 matches, each of which searches a screen built for it until
// the scan limit ends the search (onig_limits.h), the case of 20 slow matches
// that held the window 2-6 s. Measured: every slice of passes started one
// after the other, as while the host keeps writing, for a few seconds; the
// figures are the longest and the median gap in ms and the updates a second
// ("longest_gap_ms", "median_gap_ms", "updates_per_s"). The peer is the same
// document matched as whole passes, as a pass without slices would hold the
// window.
#include "rewrite/onig_limits.h"
#include "rewrite/screen_host.h"
#include "rewrite/tav_screens.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 24;
constexpr int kMatches = 20;

// Every cell an "a": at each one the first alternative backtracks until the
// library's retry limit gives up, and "." then matches; a scan over the
// screen reaches the scan limit long before its end.
std::string document()
{
    std::string matches;
    for (int m = 0; m < kMatches; ++m)
        matches += std::string(m ? "," : "") + R"({"regex": "\\w*\\w*\\w*b|.", "location": [1, 1, 80, 24]})";
    return R"({"screens": [{"description": "slow", "matches": [)" + matches + "]}]}";
}

tav_screen_host host()
{
    tav_screen_host table{};
    table.screen_size = [](void *, int *columns, int *rows) {
        *columns = kColumns;
        *rows = kRows;
    };
    table.cell_char = [](void *, int, int) -> uint32_t { return 'a'; };
    return table;
}

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Gaps {
    std::vector<double> ms;
    double seconds = 0;
};

void report(benchmark::State &state, Gaps &gaps)
{
    if (gaps.ms.empty())
        return;
    std::sort(gaps.ms.begin(), gaps.ms.end());
    state.counters["longest_gap_ms"] = gaps.ms.back();
    state.counters["median_gap_ms"] = gaps.ms[gaps.ms.size() / 2];
    state.counters["updates_per_s"] = gaps.seconds > 0 ? double(gaps.ms.size()) / gaps.seconds : 0;
    state.counters["scan_limit_ms"] = kTavRegexScanTimeLimitMs;
}

// Each iteration calls step for two seconds against one engine on the slow
// document, and the time between calls (each one a window update) is what
// the counters report.
template <typename Step> void measureGaps(benchmark::State &state, Step step)
{
    TavJSValue value;
    if (!value.loadString(document())) {
        state.SkipWithError("document");
        return;
    }
    TavScreens engine(value, host());
    Gaps gaps;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        auto last = began;
        while (std::chrono::steady_clock::now() - began < std::chrono::seconds(2)) {
            step(engine);
            const auto now = std::chrono::steady_clock::now();
            gaps.ms.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
        gaps.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    report(state, gaps);
}

// Slices, a new pass begun as soon as one ends.
void BM_SlowRulesInSlices(benchmark::State &state)
{
    bool start = true;
    measureGaps(state, [&start](TavScreens &engine) {
        start = engine.runMatchesUntil(nullptr, start, nowMs() + TavScreens::kPassBudgetMs);
    });
}
BENCHMARK(BM_SlowRulesInSlices)->Iterations(1)->Unit(benchmark::kMillisecond);

// The peer: whole passes, the window updated after each.
void BM_SlowRulesWholePasses(benchmark::State &state)
{
    measureGaps(state, [](TavScreens &engine) { engine.runMatches(nullptr); });
}
BENCHMARK(BM_SlowRulesWholePasses)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
