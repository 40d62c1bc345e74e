// Sorting 10,000 browser rows with the browser's quicksort next to std::sort under the same
// comparisons: server names (blind to case and colours) and pings with many equal values, then
// the browser's own entries by its name and player-count columns.
#include "baselib/text/Str.h"
#include "framework/async/ServerBrowser.h"
#include "framework/async/ServerBrowserLists.h"
#include "sys/Net.h"
#include "tests/support/SilentScanQueries.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ROWS = 10000;

// Two parallel arrays: row i has names[i] and pings[i], and the sorts move row numbers rather than
// the data. The fixed seed gives the same rows on each run of a built program.
struct Entries {
    std::vector<std::string> names;
    std::vector<int> pings;
    Entries() {
        std::mt19937 random(11);
        for (int i = 0; i < ROWS; i++) {
            char name[64];
            // The colour code stands in the middle of the name, such as "The ^3 Server 00421", so
            // the comparison has to step over it before it reaches the part that differs.
            std::snprintf(name, sizeof(name), "%s^%d Server %05u", (random() & 1) != 0 ? "The " : "", int(random() % 10),
                          unsigned(random() % 50000));
            names.emplace_back(name);
            // With 300 possible values over 10,000 rows, about 33 rows share each ping, which
            // gives the sorts long runs of equal keys.
            pings.push_back(int(random() % 300));
        }
    }
};

// The comparisons are plain function pointers and can carry no data of their own, so they reach
// the rows through this one shared object, built on the first call.
const Entries& TheEntries() {
    static const Entries entries;
    return entries;
}

int CompareNames(int a, int b) {
    return hxStr::CompareNoCaseIgnoringColors(TheEntries().names[size_t(a)].c_str(), TheEntries().names[size_t(b)].c_str());
}
// Pings lie between 0 and 299, so the difference cannot overflow. For 120 against 45 it is 75,
// which puts the row with 45 first.
int ComparePings(int a, int b) { return TheEntries().pings[size_t(a)] - TheEntries().pings[size_t(b)]; }

// The timed part of a sort benchmark: ROWS rows in one shuffled order, sorted afresh by `sort`
// each iteration.
template <typename Sort>
void TimeSorts(benchmark::State& state, Sort&& sort) {
    std::vector<int> start(ROWS);
    std::mt19937 random(5);
    for (int i = 0; i < ROWS; i++) start[size_t(i)] = i;
    // The seed is fixed, so both sorts of a pair begin from the same order of the row numbers 0 to
    // 9999.
    std::shuffle(start.begin(), start.end(), random);
    std::vector<int> rows;
    for (auto _ : state) {
        state.PauseTiming();
        // Without a fresh copy, each iteration after the first would sort rows that are already in
        // order; the copy is kept out of the measured time.
        rows = start;
        state.ResumeTiming();
        sort(rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}

template <int (*Compare)(int, int), bool Browser>
void BM_SortRows(benchmark::State& state) {
    TimeSorts(state, [](std::vector<int>& rows) {
        if constexpr (Browser) {
            BrowserSortRows(rows.data(), ROWS, Compare);
        } else {
            // std::sort needs a strict "comes before" test, so equal rows must give false; that is
            // why the three-way result is tested with < 0 and not <= 0.
            std::sort(rows.begin(), rows.end(), [](int a, int b) { return Compare(a, b) < 0; });
        }
    });
}

void BM_BrowserSortNames(benchmark::State& state) { BM_SortRows<CompareNames, true>(state); }
void BM_StdSortNames(benchmark::State& state) { BM_SortRows<CompareNames, false>(state); }
void BM_BrowserSortPings(benchmark::State& state) { BM_SortRows<ComparePings, true>(state); }
void BM_StdSortPings(benchmark::State& state) { BM_SortRows<ComparePings, false>(state); }
BENCHMARK(BM_BrowserSortNames);
BENCHMARK(BM_StdSortNames);
BENCHMARK(BM_BrowserSortPings);
BENCHMARK(BM_StdSortPings);

// ---- the browser's entries and its column comparisons ----

// A LAN scan's 10,000 answers, made once; the browser's comparisons read them.
void MakeScannedEntries() {
    // The benchmark library may call a benchmark function several times while it settles on an
    // iteration count, and four benchmarks share this scan; the flag keeps the rows from being
    // added again.
    static bool made = false;
    if (made) return;
    made = true;
    // Static because the scan keeps a pointer to it after this function returns.
    static hxSilentScanQueries silent;
    serverScan = new wzServerScan;
    serverScan->queries = &silent;
    serverScan->StartLANScan();
    const Entries& source = TheEntries();
    for (int i = 0; i < ROWS; i++) {
        wzServerEntry entry;
        char address[32];
        // Splitting i over two bytes gives each row its own address: 9999 becomes 10.39.15.1.
        std::snprintf(address, sizeof(address), "10.%d.%d.1:28004", i / 256, i % 256);
        Sys_TextToAddress(address, entry.address, false);
        entry.serverInfo.Set("si_name", source.names[size_t(i)].c_str());
        entry.serverInfo.Set("si_maxPlayers", "16");
        // The remainder is 0 to 16, never above the 16 player places set above; a ping of 299
        // gives 10 players.
        entry.numPlayers = source.pings[size_t(i)] % 17;
        entry.OSMask = 1;
        entry.challenge = serverScan->GetChallenge();
        serverScan->AddActiveServer(entry);
    }
}

// The first built-in record of a column with a comparison.
int (*ColumnCompare(int column))(int, int) {
    for (int i = 0; i < wzServerScanGUI::NumBuiltInFilters(); i++) {
        const hxServerFilter& f = wzServerScanGUI::BuiltInFilter(i);
        // Records of the same kind without a comparison are passed over; a column with none at all
        // gives null, so the column numbers used below must have one.
        if (f.kind == column && f.compare != nullptr) return f.compare;
    }
    return nullptr;
}

template <int Column, bool Browser>
void BM_SortEntries(benchmark::State& state) {
    MakeScannedEntries();
    // Looked up once, before the timing. Unlike in BM_SortRows the comparison is a run-time
    // pointer, which both sorts capture and call alike.
    int (*compare)(int, int) = ColumnCompare(Column);
    TimeSorts(state, [compare](std::vector<int>& rows) {
        if constexpr (Browser) {
            BrowserSortRows(rows.data(), ROWS, compare);
        } else {
            std::sort(rows.begin(), rows.end(), [compare](int a, int b) { return compare(a, b) < 0; });
        }
    });
}

void BM_BrowserSortEntriesByName(benchmark::State& state) { BM_SortEntries<4, true>(state); }
void BM_StdSortEntriesByName(benchmark::State& state) { BM_SortEntries<4, false>(state); }
void BM_BrowserSortEntriesByPlayers(benchmark::State& state) { BM_SortEntries<7, true>(state); }
void BM_StdSortEntriesByPlayers(benchmark::State& state) { BM_SortEntries<7, false>(state); }
BENCHMARK(BM_BrowserSortEntriesByName);
BENCHMARK(BM_StdSortEntriesByName);
BENCHMARK(BM_BrowserSortEntriesByPlayers);
BENCHMARK(BM_StdSortEntriesByPlayers);

}  // namespace
