// A save of a 2,000-entity game: the writer's pass (object list, entity tables and every
// object's class chain, as the game's save writes them) and the reader's (creating the objects,
// resolving the tables and reading the chains back), next to fwrite and fread of the same bytes
// through an in-memory stdio stream.
#include "bench/support/SaveLoop.h"
#include "framework/files/File.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/game/SaveGame.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int NUM_SAVED_ENTITIES = 2000;

struct SavedGame {
    std::vector<hxEntity*> made;
    std::vector<char> bytes;
};

SavedGame& Game() {
    static SavedGame game = [] {
        SavedGame made;
        common = &TestCommon();
        hxClass::Init();
        gameLocal.ResetEntityRegistry();
        for (int i = 0; i < NUM_SAVED_ENTITIES; i++) {
            made.made.push_back(new hxStaticEntity);
            made.made.back()->CallSpawn();
        }
        hxFile_Memory file;
        WriteGame(&file);
        made.bytes.assign(file.GetDataPtr(), file.GetDataPtr() + file.Length());
        return made;
    }();
    return game;
}

void BM_SaveGameWriteRead(benchmark::State& state) {
    SavedGame& game = Game();
    hxFile_Memory file;
    for (auto _ : state) {
        file.Clear(false);
        WriteGame(&file);
        hxFile_Memory reader("save");
        reader.SetData(file.GetDataPtr(), file.Length());
        ReadGame(&reader);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(game.bytes.size()) * 2);
}
BENCHMARK(BM_SaveGameWriteRead);

// The same bytes written four at a time, as the typed writes go, and read back.
void BM_StdioWriteReadSameBytes(benchmark::State& state) {
    SavedGame& game = Game();
    std::vector<char> buffer(game.bytes.size() + 16);
    std::vector<char> back(game.bytes.size());
    for (auto _ : state) {
        FILE* out = fmemopen(buffer.data(), buffer.size(), "w");
        for (size_t at = 0; at + 4 <= game.bytes.size(); at += 4) fwrite(game.bytes.data() + at, 1, 4, out);
        fclose(out);
        FILE* in = fmemopen(buffer.data(), game.bytes.size(), "r");
        for (size_t at = 0; at + 4 <= back.size(); at += 4) benchmark::DoNotOptimize(fread(back.data() + at, 1, 4, in));
        fclose(in);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(game.bytes.size()) * 2);
}
BENCHMARK(BM_StdioWriteReadSameBytes);

}  // namespace
