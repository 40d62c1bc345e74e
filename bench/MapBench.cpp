// Map reading over a generated 2 MB map of brushes, patches and entities, beside the plain
// lexer over the same text and the standard library's word splitter with strtof as the peer.
#include "baselib/map/MapFile.h"
#include "baselib/text/Lexer.h"
#include "framework/decl/DeclManager.h"
#include "tests/support/TestFileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

// The game-wide pointer that the module's entry fills; no materials are looked up here.
hxDeclManager* declManager = nullptr;

namespace {

// Builds the map text on the first call and keeps it in a function-local static. Each benchmark
// takes its reference before its timed loop, so generation stays out of the measured time. The
// first entity is filled with brushes and patches until the string reaches 2,097,152 bytes; 400
// small entities follow, so the finished text runs a little past that size.
const std::string& MapText() {
    static const std::string text = [] {
        std::string s = "Version 3\n// entity 0\n{\n\"classname\" \"worldspawn\"\n";
        char block[2048];
        int primitive = 0;
        while (s.size() < (2u << 20)) {
            // Keeps the brush's number for the patch below, which is written after the counter has
            // moved on: brush 15 is followed by a patch labelled 16 whose first row of points
            // still uses 15.
            const int i = primitive;
            // Three values vary with the brush. For i = 600 the first plane ends in 88 (600 % 512)
            // with texture floor_600, and the second ends in -18.5 (600 % 97 = 18).
            std::snprintf(block, sizeof(block),
                          "// primitive %d\n{\n brushDef3\n {\n"
                          "  ( 0 0 -1 %d ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/base/floor_%d\"\n"
                          "  ( 0 0 1 -%d.5 ) ( ( 0.0625 0 0.25 ) ( 0 0.0625 0.5 ) ) \"textures/base/ceil\"\n"
                          "  ( 0 -1 0 -64 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/base/wall\"\n"
                          "  ( 1 0 0 -128 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/base/wall\"\n"
                          "  ( 0 1 0 -64 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/base/wall\"\n"
                          "  ( -0.7071067691 0.7071067691 0 -90.5096664429 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) "
                          "\"textures/base/trim\"\n"
                          " }\n}\n",
                          primitive, i % 512, i, i % 97);
            s += block;
            ++primitive;
            // Tested after the increment, so the first patch comes after sixteen brushes. The
            // patch takes a number too, which leaves fifteen brushes before each later one.
            if (primitive % 16 == 0) {
                std::snprintf(block, sizeof(block),
                              "// primitive %d\n{\n patchDef2\n {\n  \"textures/base/pipe\"\n  ( 3 3 0 0 0 )\n  (\n"
                              "   (  ( %d 0 0 0 0 ) ( %d 64 0 0 0.5 ) ( %d 128 0 0 1 ) )\n"
                              "   (  ( 64 0 8.25 0.5 0 ) ( 64 64 8.25 0.5 0.5 ) ( 64 128 8.25 0.5 1 ) )\n"
                              "   (  ( 128 0 0 1 0 ) ( 128 64 0 1 0.5 ) ( 128 128 0 1 1 ) )\n"
                              "  )\n }\n}\n",
                              primitive, i, i, i);
                s += block;
                ++primitive;
            }
        }
        // Closes the worldspawn entity; the lights must stand after it as entities of their own.
        s += "}\n";
        for (int e = 1; e <= 400; ++e) {
            std::snprintf(block, sizeof(block),
                          "// entity %d\n{\n\"classname\" \"light\"\n\"name\" \"light_%d\"\n\"origin\" \"%d 16 96\"\n"
                          "\"light_radius\" \"300 300 300\"\n\"_color\" \"0.78 0.78 0.84\"\n}\n",
                          e, e, e * 8);
            s += block;
        }
        return s;
    }();
    return text;
}

void BM_MapRead(benchmark::State& state) {
    const std::string& text = MapText();
    TestFileSystem().Put("maps/bench.map", text);
    // Summed over the iterations and divided by their count at the end, so the counter is entities
    // per read: 401 when worldspawn and the 400 lights are all found.
    int64_t entities = 0;
    for (auto _ : state) {
        // A new map for each pass, so building and destroying its objects is part of the time.
        hxMapFile map;
        map.Parse("maps/bench", true);
        entities += map.GetNumEntities();
        benchmark::DoNotOptimize(map.GetGeometryCRC());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.counters["entities"] = static_cast<double>(entities) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MapRead)->Unit(benchmark::kMillisecond);

// The lexer alone over the same text: what the map objects add on top of tokenizing.
void BM_MapLexerOnly(benchmark::State& state) {
    const std::string& text = MapText();
    for (auto _ : state) {
        hxLexer lex(text.data(), static_cast<int32_t>(text.size()), "bench.map",
                    LEXF_NO_STRING_JOINING | LEXF_NO_ESCAPES | LEXF_PATH_NAMES);
        hxToken t;
        double sum = 0.0;
        while (lex.ReadToken(&t)) {
            // Converting the numbers puts text-to-float work in this pass as well, as in the peer
            // below.
            if (t.type == TOKEN_NUMBER) sum += t.GetFloatValue();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MapLexerOnly)->Unit(benchmark::kMillisecond);

void BM_MapPeerIstringstreamStrtof(benchmark::State& state) {
    const std::string& text = MapText();
    for (auto _ : state) {
        // The stream copies the whole text on construction, and that copy is inside the timed
        // loop.
        std::istringstream in(text);
        std::string word;
        float sum = 0.0f;
        while (in >> word) {
            const char c = word[0];
            // Only the first character decides. Of the quoted "0.78 0.78 0.84", the first word
            // starts with a quote and is skipped, while the last is converted because strtof stops
            // at the closing quote.
            if ((c >= '0' && c <= '9') || c == '-') sum += std::strtof(word.c_str(), nullptr);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MapPeerIstringstreamStrtof)->Unit(benchmark::kMillisecond);

}  // namespace
