// String formatting and building, next to snprintf and std::string in the same run.
#include "baselib/text/Str.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

// Pairs of benchmarks put one string operation beside its standard-library counterpart: formatting
// a path, printing a float array, building a short key and growing a long string. Each pair does
// the same work on the same input, so a change to one must be made to the other. Results pass
// through DoNotOptimize, as the compiler could otherwise drop work whose output is not used.
static void BM_FormatTemp(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        char* text = FormatTemp("%s/%d.%s", "maps/game", i++, "map");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatTemp);

static void BM_SnprintfPeer(benchmark::State& state) {
    char buffer[16384];
    int i = 0;
    for (auto _ : state) {
        // The counter changes the number on each pass, as in BM_FormatTemp, so the text is not
        // constant.
        std::snprintf(buffer, sizeof(buffer), "%s/%d.%s", "maps/game", i++, "map");
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_SnprintfPeer);

static void BM_FormatFloatArray(benchmark::State& state) {
    const float values[3] = {1.0f, 0.5f, -2.25f};
    for (auto _ : state) {
        benchmark::DoNotOptimize(hxStr::FormatFloatArray(values, 3, 2));
    }
}
BENCHMARK(BM_FormatFloatArray);

// The peer: the same three values printed with snprintf into one buffer, trailing zeros and
// points stripped after each.
static void BM_SnprintfFloatArrayPeer(benchmark::State& state) {
    const float values[3] = {1.0f, 0.5f, -2.25f};
    char buffer[16384];
    for (auto _ : state) {
        int n = 0;
        for (int i = 0; i < 3; i++) {
            // Each value is written at n, and stripping moves n back so that the next one
            // overwrites what was removed: "1.00" becomes "1", then " 0.50" gives "1 0.5", and the
            // end result is "1 0.5 -2.25". Zeros before the point survive because the point stops
            // the first loop.
            n += std::snprintf(buffer + n, sizeof(buffer) - size_t(n), i == 0 ? "%.2f" : " %.2f", double(values[i]));
            while (n > 0 && buffer[n - 1] == '0') buffer[--n] = '\0';
            while (n > 0 && buffer[n - 1] == '.') buffer[--n] = '\0';
        }
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_SnprintfFloatArrayPeer);

static void BM_StrBuildKeys(benchmark::State& state) {
    for (auto _ : state) {
        hxStr s("key");
        s.AppendText("_name");
        s.AppendChar('2');
        // The copy is part of the measurement, as is the destruction of both strings.
        hxStr copy(s);
        benchmark::DoNotOptimize(copy.Text());
    }
}
BENCHMARK(BM_StrBuildKeys);

static void BM_StdStringBuildKeysPeer(benchmark::State& state) {
    for (auto _ : state) {
        std::string s("key");
        s += "_name";
        s += '2';
        std::string copy(s);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StdStringBuildKeysPeer);

// Starts from an empty string on each pass, so the cost of growing to 256 characters one at a time
// is included.
static void BM_StrAppendLong(benchmark::State& state) {
    for (auto _ : state) {
        hxStr s;
        for (int i = 0; i < 256; i++) {
            s.AppendChar('x');
        }
        benchmark::DoNotOptimize(s.Text());
    }
}
BENCHMARK(BM_StrAppendLong);

static void BM_StdStringAppendLongPeer(benchmark::State& state) {
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < 256; i++) {
            s += 'x';
        }
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_StdStringAppendLongPeer);
