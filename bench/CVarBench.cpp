// Console-variable lookup by name, the path of every getter and set by name: the registry's
// case-insensitive hash index next to std::unordered_map on lower-cased names.
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Names as the engine's are: a prefix and a word, looked up in mixed case as typed.
std::vector<std::string> Names(int n) {
    static const char* prefixes[] = {"com_", "net_", "fs_", "r_", "s_", "g_", "si_", "ui_"};
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) names.push_back(std::string(prefixes[i % 8]) + "settingNumber" + std::to_string(i));
    return names;
}

void BM_CVarSystemGetInteger(benchmark::State& state) {
    const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
    if (!cvarSystem->IsInitialized()) cvarSystem->Init();
    for (const std::string& name : names) cvarSystem->SetCVarString(name.c_str(), "7", 0);
    int sum = 0;
    for (auto _ : state) {
        for (const std::string& name : names) sum += cvarSystem->GetCVarInteger(name.c_str());
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
    cvarSystem->Shutdown();
}
BENCHMARK(BM_CVarSystemGetInteger)->Arg(64)->Arg(1500);

// The peer: the name lower-cased into a reused key, then found in a hash table.
void BM_UnorderedMapGetInteger(benchmark::State& state) {
    const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
    std::unordered_map<std::string, int> table;
    std::string key;
    for (const std::string& name : names) {
        key = name;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        table[key] = 7;
    }
    int sum = 0;
    for (auto _ : state) {
        for (const std::string& name : names) {
            key.assign(name);
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
            auto it = table.find(key);
            sum += it != table.end() ? it->second : 0;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_UnorderedMapGetInteger)->Arg(64)->Arg(1500);

}  // namespace
