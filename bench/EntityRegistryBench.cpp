// Entity look-up by name through the game's name hash over 4,000 named entities, next to
// std::unordered_map<std::string, int> holding the names lower-cased (its queries come
// lower-cased too, so it folds nothing).
#include "matchmod/game/GameLocal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

// The module-wide pointers the engine, which this program links, does not define.
hxSys* sys = nullptr;
hxAASFileManager* AASFileManager = nullptr;
wzBSEManager* bse = nullptr;

namespace {

constexpr int NUM_NAMES = 4000;

std::vector<std::string> MakeNames() {
    static const char* stems[] = {"Light_", "func_door_", "Trigger_Multiple_", "info_player_deathmatch_",
                                  "Speaker_", "target_null_", "Item_Health_", "path_corner_"};
    std::vector<std::string> names;
    for (int i = 0; i < NUM_NAMES; i++) names.push_back(std::string(stems[i % 8]) + std::to_string(i));
    // Looked up in an order unrelated to registration.
    std::mt19937 shuffle(7);
    std::shuffle(names.begin(), names.end(), shuffle);
    return names;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void BM_GameFindEntity(benchmark::State& state) {
    const std::vector<std::string> names = MakeNames();
    hxClass::Init();
    gameLocal.ResetEntityRegistry();
    std::vector<hxEntity*> made;
    for (const std::string& name : names) {
        gameLocal.spawnArgs.Set("name", name.c_str());
        made.push_back(new hxEntity);
        made.back()->CallSpawn();
    }
    for (auto _ : state) {
        for (const std::string& name : names) benchmark::DoNotOptimize(gameLocal.FindEntity(name.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
    for (hxEntity* entity : made) delete entity;
    gameLocal.ResetEntityRegistry();
    hxClass::Shutdown();
}
BENCHMARK(BM_GameFindEntity);

void BM_UnorderedMapFindLowerCaseName(benchmark::State& state) {
    std::vector<std::string> names = MakeNames();
    std::unordered_map<std::string, int> numbers;
    for (std::string& name : names) {
        name = Lower(name);
        numbers.emplace(name, static_cast<int>(numbers.size()) + MAX_CLIENTS);
    }
    for (auto _ : state) {
        for (const std::string& name : names) benchmark::DoNotOptimize(numbers.find(name));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_UnorderedMapFindLowerCaseName);

}  // namespace
