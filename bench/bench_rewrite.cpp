// A matching pass of a rewrite document of 200 screens, none of which
// matches, over an 80 x 24 screen of text (the cost a session pays after
// every burst of host data while no screen is recognised), beside its peer:
// the same 200 expressions compiled with Oniguruma directly and searched
// once each (onig_search) over the same text, which is the least any
// recogniser built on the library does.
#include "rewrite/screen_host.h"
#include "rewrite/tav_screens.h"

#include <benchmark/benchmark.h>
#include <oniguruma.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 24;
constexpr int kScreens = 200;

// A host screen of words, the same on every run.
const std::vector<std::string> &screenRows()
{
    static const std::vector<std::string> rows = [] {
        const char *const words[] = {"ACCOUNT", "balance", "Enter", "PF3=Exit",   "customer",
                                     "12345",   "Name:",   "--",    "Page",       "of",
                                     "STATUS",  "ok",      "Date",  "2024-05-01", "total"};
        std::mt19937 random(7);
        std::vector<std::string> made;
        for (int r = 0; r < kRows; ++r) {
            std::string row;
            while (row.size() < kColumns)
                row += std::string(words[random() % (sizeof words / sizeof words[0])]) + " ";
            made.push_back(row.substr(0, kColumns));
        }
        return made;
    }();
    return rows;
}

// Expressions like a document's: a title with a code, which the screen
// above never shows.
std::string expression(int screen)
{
    char text[64];
    std::snprintf(text, sizeof text, "SCREEN%03d +[A-Z]{4}\\d", screen);
    return text;
}

std::string document()
{
    std::string text = "{\"screens\": [";
    for (int s = 0; s < kScreens; ++s) {
        text += s ? "," : "";
        text += "{\"description\": \"s" + std::to_string(s) +
            "\", \"unmatchedContinue\": true, \"matches\": [{\"regex\": \"" + expression(s) +
            "\", \"location\": [1, 1, 80, 24]}], \"destinations\": [{\"proc\": \"Nothing\"}]}";
    }
    // JSON strings need the backslash doubled.
    std::string escaped;
    for (char c : text) {
        escaped += c;
        if (c == '\\')
            escaped += '\\';
    }
    return escaped + "]}";
}

tav_screen_host host()
{
    tav_screen_host table{};
    table.screen_size = [](void *, int *columns, int *rows) {
        *columns = kColumns;
        *rows = kRows;
    };
    table.cell_char = [](void *, int column, int row) -> uint32_t {
        return static_cast<unsigned char>(screenRows()[static_cast<size_t>(row)][static_cast<size_t>(column)]);
    };
    return table;
}

void BM_RewritePass200Screens(benchmark::State &state)
{
    TavJSValue value;
    if (!value.loadString(document())) {
        state.SkipWithError("document");
        return;
    }
    TavScreens engine(value, host());
    for (auto _ : state)
        engine.runMatches(nullptr);
    state.SetItemsProcessed(state.iterations() * kScreens);
}
BENCHMARK(BM_RewritePass200Screens);

// The peer: the snapshot's text (one UTF-16 unit per cell, a line feed per
// row) searched once per expression.
void BM_OnigSearch200Expressions(benchmark::State &state)
{
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF16_LE};
    onig_initialize(encodings, 1);
    std::u16string text;
    for (const std::string &row : screenRows()) {
        for (char c : row)
            text += static_cast<char16_t>(static_cast<unsigned char>(c));
        text += u'\n';
    }
    std::vector<regex_t *> compiled;
    for (int s = 0; s < kScreens; ++s) {
        std::u16string pattern;
        for (char c : expression(s))
            pattern += static_cast<char16_t>(c);
        regex_t *regex = nullptr;
        OnigErrorInfo error;
        const auto *start = reinterpret_cast<const OnigUChar *>(pattern.data());
        if (onig_new(&regex, start, start + pattern.size() * 2, ONIG_OPTION_NONE, ONIG_ENCODING_UTF16_LE,
                     ONIG_SYNTAX_DEFAULT, &error) != ONIG_NORMAL) {
            state.SkipWithError("compile");
            return;
        }
        compiled.push_back(regex);
    }
    const auto *start = reinterpret_cast<const OnigUChar *>(text.data());
    const OnigUChar *end = start + text.size() * 2;
    OnigRegion *region = onig_region_new();
    int found = 0;
    for (auto _ : state)
        for (regex_t *regex : compiled)
            found += onig_search(regex, start, end, start, end, region, ONIG_OPTION_NONE) >= 0;
    onig_region_free(region, 1);
    for (regex_t *regex : compiled)
        onig_free(regex);
    if (found)
        state.SkipWithError("an expression matched");
    state.SetItemsProcessed(state.iterations() * kScreens);
}
BENCHMARK(BM_OnigSearch200Expressions);

}  // namespace

BENCHMARK_MAIN();
