// Parsing and writing a 1 MB JSON document of objects and arrays, shaped like
// the session and screen documents the system loads. Reports MB/s of document
// text and the heap the parsed document holds, per byte of text.
//
//   bench_json                          the benchmarks
//   bench_json --write-document FILE    the document, for bench/json_peer.py
#include "support/js_value.h"
#include "support/json_text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <random>
#include <string>

namespace {

// The fixed seed gives the same document on every run of one build. The next() calls are arguments
// of a single snprintf, and C++ leaves their order of evaluation open, so another compiler may put
// the values in different fields.
std::string makeDocument(size_t targetSize)
{
    std::mt19937 random(2024);
    auto next = [&random](unsigned bound) { return static_cast<unsigned>(random() % bound); };
    std::string text = "{\"version\":3,\"sessions\":[";
    // The size is tested only between sessions, so the text is never cut inside a record: it ends
    // at or a little above targetSize.
    for (int i = 0; text.size() < targetSize; ++i) {
        char record[512];
        std::snprintf(record, sizeof record,
                      "%s{\"name\":\"host %d\",\"address\":\"10.%u.%u.%u\",\"port\":%u,"
                      "\"enabled\":%s,\"ratio\":%u.%02u,\"emulation\":\"IBM-3278-2-E\","
                      "\"keys\":{\"F1\":\"\\u001b[11~\",\"F2\":\"\\u001b[12~\",\"PA1\":\"clear\"},"
                      "\"screens\":[",
                      i ? "," : "", i, next(256), next(256), next(256), 1 + next(65535), next(2) ? "true" : "false",
                      next(100), next(100));
        text += record;
        int screens = 1 + static_cast<int>(next(4));
        for (int s = 0; s < screens; ++s) {
            std::snprintf(record, sizeof record,
                          "%s{\"row\":%u,\"col\":%u,\"text\":\"Ready; T=0.%02u/0.%02u "
                          "%02u:%02u:%02u\",\"match\":[%u,%u,null]}",
                          s ? "," : "", next(24), next(80), next(100), next(100), next(24), next(60), next(60),
                          next(1000), next(1000));
            text += record;
        }
        text += "]}";
    }
    text += "]}";
    return text;
}

const std::string &document()
{
    // Built on the first call and kept, 1 << 20 = 1,048,576 bytes or slightly more. The benchmarks
    // call this ahead of their timed loops, so building it is not measured.
    static const std::string text = makeDocument(1 << 20);
    return text;
}

void BM_JsonParse(benchmark::State &state)
{
    const std::string &text = document();
    for (auto _ : state) {
        js_value_s *value = parse_json(text.c_str());
        if (!value) {
            state.SkipWithError(get_json_error());
            return;
        }
        benchmark::DoNotOptimize(value);
        // Releasing the tree stays outside the measured time here; BM_JsonParseAndRelease is the
        // one that counts both.
        state.PauseTiming();
        js_value_release(value);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));

    // heap held by the parsed document, as a multiple of its text
    size_t before = mallinfo2().uordblks;
    js_value_s *value = parse_json(text.c_str());
    // uordblks counts the bytes malloc has handed out from its arenas, so it has to be read while
    // value is still alive. The difference covers this one tree, as the trees of the loop are
    // already released.
    size_t after = mallinfo2().uordblks;
    js_value_release(value);
    state.counters["doc_bytes"] = static_cast<double>(text.size());
    // A tree holding 3 MB for 1 MB of text would show as 3.
    state.counters["heap_per_doc_byte"] = double(after - before) / double(text.size());
}
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond);

void BM_JsonWrite(benchmark::State &state)
{
    js_value_s *value = parse_json(document().c_str());
    size_t written = 0;
    for (auto _ : state) {
        // Each call returns a new malloc'd string that the caller frees; the strlen and the free
        // are part of the measured time.
        char *text = to_json(value);
        written = std::strlen(text);
        benchmark::DoNotOptimize(text);
        std::free(text);
    }
    // The rate is based on the text produced, whose length may differ from that of the parsed
    // document. The last length stands for every pass because value does not change.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
    js_value_release(value);
}
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);

// Times the whole life of a document, with no timer pauses inside the loop to add their own cost.
void BM_JsonParseAndRelease(benchmark::State &state)
{
    const std::string &text = document();
    for (auto _ : state)
        js_value_release(parse_json(text.c_str()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParseAndRelease)->Unit(benchmark::kMillisecond);

// One object of a few thousand members, as a large keymap has: the heap it
// holds per member and per byte of its text.
void BM_JsonWideObject(benchmark::State &state)
{
    std::string text = "{";
    // 7919 shares no factor with 100000, so the 5000 keys are all different, and they come
    // unsorted: key.0, key.7919, and at i = 13 key.2947. The largest product, 39,587,081, fits an
    // int.
    for (int i = 0; i < 5000; ++i)
        text += (i ? ",\"key." : "\"key.") + std::to_string(i * 7919 % 100000) + "\":" + std::to_string(i);
    text += "}";
    for (auto _ : state)
        js_value_release(parse_json(text.c_str()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    size_t before = mallinfo2().uordblks;
    js_value_s *value = parse_json(text.c_str());
    size_t after = mallinfo2().uordblks;
    js_value_release(value);
    // The total for all 5000 members; divide by 5000 for the share of one, so 500,000 bytes would
    // mean 100 each.
    state.counters["heap_bytes"] = double(after - before);
    state.counters["heap_per_doc_byte"] = double(after - before) / double(text.size());
}
BENCHMARK(BM_JsonWideObject)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    // Handled before benchmark::Initialize, so the library never sees this option and no benchmark
    // runs. With any other argument count, the arguments go on to the library.
    if (argc == 3 && !std::strcmp(argv[1], "--write-document")) {
        std::FILE *file = std::fopen(argv[2], "wb");
        if (!file)
            return 1;
        std::fwrite(document().data(), 1, document().size(), file);
        // fclose writes out what is still buffered, so an error that shows only there also ends in
        // exit code 1.
        return std::fclose(file) ? 1 : 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
