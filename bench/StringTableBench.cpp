// Localized-string look-ups over 50,000 "#str_" keys next to std::unordered_map.
#include "baselib/containers/StringTable.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Fills a table and a hash map with the same keys, then times looking up each key once per
// iteration, in insertion order. Filling is not timed, and every look-up is a hit.
constexpr int KEY_COUNT = 50000;

std::vector<std::string> MakeKeys() {
    std::vector<std::string> keys;
    // The step of 7 keeps the keys distinct, from #str_100000 to #str_449993, and all are 11
    // characters long.
    for (int i = 0; i < KEY_COUNT; i++) keys.push_back("#str_" + std::to_string(100000 + i * 7));
    return keys;
}

void BM_StringTableGetString(benchmark::State& state) {
    const std::vector<std::string> keys = MakeKeys();
    hxStringTable table;
    for (const std::string& k : keys) table.Add(k.c_str(), "some localized text");
    for (auto _ : state) {
        for (const std::string& k : keys) benchmark::DoNotOptimize(table.GetString(k.c_str()));
    }
    // Counts single look-ups, so the report gives look-ups per second.
    state.SetItemsProcessed(state.iterations() * KEY_COUNT);
}
BENCHMARK(BM_StringTableGetString);

// The peer gets std::string keys, so it never measures a length.
void BM_UnorderedMapGetString(benchmark::State& state) {
    const std::vector<std::string> keys = MakeKeys();
    std::unordered_map<std::string, std::string> m;
    for (const std::string& k : keys) m[k] = "some localized text";
    for (auto _ : state) {
        // The result of find is used unchecked because each key was inserted above.
        for (const std::string& k : keys) benchmark::DoNotOptimize(m.find(k)->second.c_str());
    }
    state.SetItemsProcessed(state.iterations() * KEY_COUNT);
}
BENCHMARK(BM_UnorderedMapGetString);

}  // namespace
