// The key-value target writing 16 "keyval" pairs into the spawn keys of 1,000 target entities,
// beside the same 16 splits and writes into 1,000 std::unordered_map<std::string, std::string>.
// Both run in one loop, so the ratio holds while the machine's load changes (the aim is at most
// 1.5 times the maps' time).
#include "bench/support/FloorWorld.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/TargetKeys.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int TARGETS = 1000;
constexpr int KEYS = 16;

template <typename T>
T* SpawnWith(const std::vector<std::pair<std::string, std::string>>& keys) {
    gameLocal.spawnArgs.Clear();
    for (const auto& [key, value] : keys) gameLocal.spawnArgs.Set(key.c_str(), value.c_str());
    T* entity = new T;
    entity->CallSpawn();
    gameLocal.spawnArgs.Clear();
    return entity;
}

void BM_SetKeyValBesideUnorderedMap(benchmark::State& state) {
    FloorWorld world;
    std::vector<std::pair<std::string, std::string>> setterKeys = {{"name", "setter"}};
    for (int i = 0; i < TARGETS; i++) {
        const std::string name = "victim_" + std::to_string(i);
        SpawnWith<hxEntity>({{"name", name}, {"origin", "0 0 64"}});
        setterKeys.emplace_back(i == 0 ? std::string("target") : "target" + std::to_string(i), name);
    }
    std::vector<std::string> pairs;
    for (int k = 0; k < KEYS; k++) {
        pairs.push_back("key_" + std::to_string(k) + ";value " + std::to_string(k));
        setterKeys.emplace_back("keyval" + std::to_string(k), pairs.back());
    }
    auto* setter = SpawnWith<hxTarget_SetKeyVal>(setterKeys);
    setter->ResolveTargets();
    std::vector<std::unordered_map<std::string, std::string>> maps(TARGETS);

    double ourSeconds = 0.0;
    double mapSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        setter->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
        const auto t1 = std::chrono::steady_clock::now();
        for (auto& map : maps) {
            for (const std::string& pair : pairs) {
                const size_t cut = pair.find(';');
                map[pair.substr(0, cut)] = pair.substr(cut + 1);
            }
        }
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(maps.back().size());
        ourSeconds += std::chrono::duration<double>(t1 - t0).count();
        mapSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["writes_per_s_ours"] = runs * TARGETS * KEYS / ourSeconds;
    state.counters["writes_per_s_map"] = runs * TARGETS * KEYS / mapSeconds;
    // Our time over the maps': the aim is at most 1.5.
    state.counters["ratio"] = ourSeconds / mapSeconds;
}
BENCHMARK(BM_SetKeyValBesideUnorderedMap)->Unit(benchmark::kMillisecond);

}  // namespace
