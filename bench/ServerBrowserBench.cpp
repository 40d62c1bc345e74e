// Sorting 10,000 browser rows with the browser's quicksort next to std::sort under the same
// comparisons: server names (blind to case and colours) and pings with many equal values.
#include "baselib/text/Str.h"
#include "framework/async/ServerBrowserLists.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ROWS = 10000;

struct Entries {
    std::vector<std::string> names;
    std::vector<int> pings;
    Entries() {
        std::mt19937 random(11);
        for (int i = 0; i < ROWS; i++) {
            char name[64];
            std::snprintf(name, sizeof(name), "%s^%d Server %05u", (random() & 1) != 0 ? "The " : "", int(random() % 10),
                          unsigned(random() % 50000));
            names.emplace_back(name);
            pings.push_back(int(random() % 300));
        }
    }
};

const Entries& TheEntries() {
    static const Entries entries;
    return entries;
}

int CompareNames(int a, int b) {
    return hxStr::CompareNoCaseIgnoringColors(TheEntries().names[size_t(a)].c_str(), TheEntries().names[size_t(b)].c_str());
}
int ComparePings(int a, int b) { return TheEntries().pings[size_t(a)] - TheEntries().pings[size_t(b)]; }

template <int (*Compare)(int, int), bool Browser>
void BM_SortRows(benchmark::State& state) {
    std::vector<int> start(ROWS);
    std::mt19937 random(5);
    for (int i = 0; i < ROWS; i++) start[size_t(i)] = i;
    std::shuffle(start.begin(), start.end(), random);
    std::vector<int> rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows = start;
        state.ResumeTiming();
        if constexpr (Browser) {
            BrowserSortRows(rows.data(), ROWS, Compare);
        } else {
            std::sort(rows.begin(), rows.end(), [](int a, int b) { return Compare(a, b) < 0; });
        }
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}

void BM_BrowserSortNames(benchmark::State& state) { BM_SortRows<CompareNames, true>(state); }
void BM_StdSortNames(benchmark::State& state) { BM_SortRows<CompareNames, false>(state); }
void BM_BrowserSortPings(benchmark::State& state) { BM_SortRows<ComparePings, true>(state); }
void BM_StdSortPings(benchmark::State& state) { BM_SortRows<ComparePings, false>(state); }
BENCHMARK(BM_BrowserSortNames);
BENCHMARK(BM_StdSortNames);
BENCHMARK(BM_BrowserSortPings);
BENCHMARK(BM_StdSortPings);

}  // namespace
