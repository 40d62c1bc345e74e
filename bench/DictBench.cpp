// Dictionary and hash-index look-ups next to std::unordered_map, and string-pool allocation and
// release of many strings (release of all of them must stay linear).
#include "baselib/containers/Dict.h"
#include "baselib/containers/HashIndex.h"
#include "baselib/containers/List.h"
#include "baselib/containers/StrPool.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

std::vector<std::string> MakeKeys(int n) {
    static const char* stems[] = {"classname", "origin", "model", "target", "angle", "name", "spawnflags", "light"};
    std::vector<std::string> keys;
    for (int i = 0; i < n; i++) keys.push_back(std::string(stems[i % 8]) + "_" + std::to_string(i));
    return keys;
}

void BM_DictFindKey(benchmark::State& state) {
    const std::vector<std::string> keys = MakeKeys(static_cast<int>(state.range(0)));
    hxDict d;
    for (const std::string& k : keys) d.Set(k.c_str(), "1 2 3");
    for (auto _ : state) {
        for (const std::string& k : keys) benchmark::DoNotOptimize(d.FindKey(k.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_DictFindKey)->Arg(16)->Arg(128)->Arg(1024);

// Keys the dictionary lacks (half of them pooled by another dictionary, half nowhere).
void BM_DictFindMissingKey(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<std::string> keys = MakeKeys(2 * n);
    hxDict d, other;
    for (int i = 0; i < n; i++) d.Set(keys[size_t(i)].c_str(), "1 2 3");
    for (int i = n; i < 2 * n; i += 2) other.Set(keys[size_t(i)].c_str(), "1");
    for (auto _ : state) {
        for (int i = n; i < 2 * n; i++) benchmark::DoNotOptimize(d.FindKey(keys[size_t(i)].c_str()));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DictFindMissingKey)->Arg(16)->Arg(128)->Arg(1024);

void BM_UnorderedMapFindMissingKey(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<std::string> keys = MakeKeys(2 * n);
    std::unordered_map<std::string, std::string> m;
    for (int i = 0; i < n; i++) m[keys[size_t(i)]] = "1 2 3";
    for (auto _ : state) {
        for (int i = n; i < 2 * n; i++) benchmark::DoNotOptimize(m.find(keys[size_t(i)]));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UnorderedMapFindMissingKey)->Arg(16)->Arg(128)->Arg(1024);

// The peer: keys already in one case, so it does no folding at all.
void BM_UnorderedMapFindKey(benchmark::State& state) {
    const std::vector<std::string> keys = MakeKeys(static_cast<int>(state.range(0)));
    std::unordered_map<std::string, std::string> m;
    for (const std::string& k : keys) m[k] = "1 2 3";
    for (auto _ : state) {
        for (const std::string& k : keys) benchmark::DoNotOptimize(m.find(k));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_UnorderedMapFindKey)->Arg(16)->Arg(128)->Arg(1024);

void BM_HashIndexLookup(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    hxList<int> values;
    values.Resize(n);
    hxHashIndex index(1024, n);
    for (int i = 0; i < n; i++) index.Add(i * 7919, values.Append(i * 7919));
    for (auto _ : state) {
        for (int k = 0; k < n; k++) {
            const int key = k * 7919;
            int found = -1;
            for (int i = index.First(key); i != -1; i = index.Next(i)) {
                if (values[i] == key) {
                    found = i;
                    break;
                }
            }
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// 4096 keys in 1024 buckets is the game's entity-name table when every entity slot is taken.
BENCHMARK(BM_HashIndexLookup)->Arg(1024)->Arg(4096)->Arg(16384);

// The same lookups with the bucket count a caller holding that many keys gives its index (the
// next power of two): the table never grows by itself, so with 1024 buckets 16,384 keys make
// chains of 16 that every lookup walks.
void BM_HashIndexLookupSized(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    int buckets = 1;
    while (buckets < n) buckets <<= 1;
    hxList<int> values;
    values.Resize(n);
    hxHashIndex index(buckets, n);
    for (int i = 0; i < n; i++) index.Add(i * 7919, values.Append(i * 7919));
    for (auto _ : state) {
        for (int k = 0; k < n; k++) {
            const int key = k * 7919;
            int found = -1;
            for (int i = index.First(key); i != -1; i = index.Next(i)) {
                if (values[i] == key) {
                    found = i;
                    break;
                }
            }
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HashIndexLookupSized)->Arg(1024)->Arg(16384);

void BM_UnorderedMapIntLookup(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::unordered_map<int, int> m;
    for (int i = 0; i < n; i++) m[i * 7919] = i;
    for (auto _ : state) {
        for (int k = 0; k < n; k++) benchmark::DoNotOptimize(m.find(k * 7919));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UnorderedMapIntLookup)->Arg(1024)->Arg(4096)->Arg(16384);

std::vector<std::string> PoolTexts(int n) {
    std::vector<std::string> texts;
    for (int i = 0; i < n; i++) texts.push_back("pooled string " + std::to_string(i));
    return texts;
}

// Adding n names to a new pool, which grows its list and bucket table under them.
void BM_StrPoolAdd(benchmark::State& state) {
    const std::vector<std::string> texts = PoolTexts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        hxStrPool pool;
        for (const std::string& t : texts) benchmark::DoNotOptimize(pool.AddString(t.c_str()));
        state.PauseTiming();
        pool.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_StrPoolAdd)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Releases all strings in creation order: the worst case for a pool that shifts its list and
// renumbers its hash on every release. Items per second must not fall as n grows.
void BM_StrPoolFreeAll(benchmark::State& state) {
    const std::vector<std::string> texts = PoolTexts(static_cast<int>(state.range(0)));
    std::vector<const hxPoolStr*> held(texts.size());
    for (auto _ : state) {
        state.PauseTiming();
        hxStrPool pool;
        for (size_t i = 0; i < texts.size(); i++) held[i] = pool.AddString(texts[i].c_str());
        state.ResumeTiming();
        for (const hxPoolStr* s : held) pool.FreeString(s);
        benchmark::DoNotOptimize(pool.Num());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_StrPoolFreeAll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The peer: a reference-counted map from text to count.
void BM_UnorderedMapAdd(benchmark::State& state) {
    const std::vector<std::string> texts = PoolTexts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<std::string, int> pool;
        for (const std::string& t : texts) pool[t]++;
        benchmark::DoNotOptimize(pool.size());
        state.PauseTiming();
        pool.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_UnorderedMapAdd)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapFreeAll(benchmark::State& state) {
    const std::vector<std::string> texts = PoolTexts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::unordered_map<std::string, int> pool;
        for (const std::string& t : texts) pool[t]++;
        state.ResumeTiming();
        for (const std::string& t : texts) {
            auto it = pool.find(t);
            if (--it->second == 0) pool.erase(it);
        }
        benchmark::DoNotOptimize(pool.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_UnorderedMapFreeAll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Generated entity names as dictionary keys, each set once with a short value: a dictionary's
// bucket table stays at 128, so its chains grow with the pairs.
void BM_DictSetNames(benchmark::State& state) {
    const std::vector<std::string> names = MakeKeys(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        hxDict d;
        for (const std::string& k : names) d.Set(k.c_str(), "1");
        benchmark::DoNotOptimize(d.Count());
        state.PauseTiming();
        d.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_DictSetNames)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The peer: the same names into a map from text to text.
void BM_UnorderedMapSetNames(benchmark::State& state) {
    const std::vector<std::string> names = MakeKeys(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<std::string, std::string> m;
        for (const std::string& k : names) m[k] = "1";
        benchmark::DoNotOptimize(m.size());
        state.PauseTiming();
        m.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_UnorderedMapSetNames)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
