// Entity state in two forms. Snapshots: one viewer's frame over 500 lights with a tenth of them
// changing each frame, each snapshot the base of the next, next to zlib's deflate of
// the same lights' full states each frame (the aim is at most half its bytes). Saves: writing
// and restoring the generated 2,000-entity map's entities, next to fwrite and fread of the same
// bytes through an in-memory stdio stream (the aim is at least half their speed).
#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "bench/support/DressedGame.h"
#include "bench/support/SaveLoop.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Light.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int NUM_BENCH_LIGHTS = 500;

std::vector<hxLight*> SpawnLights() {
    common = &TestCommon();
    hxClass::Init();
    gameLocal.ResetEntityRegistry();
    gameLocal.ResetNetworkState();
    std::vector<hxLight*> lights;
    char text[64];
    for (int i = 0; i < NUM_BENCH_LIGHTS; i++) {
        hxLight* light = new hxLight;
        std::snprintf(text, sizeof(text), "%d %d 64", (i % 25) * 128, (i / 25) * 128);
        light->spawnArgs.Set("origin", text);
        std::snprintf(text, sizeof(text), "%d", 200 + i % 100);
        light->spawnArgs.Set("light", text);
        std::snprintf(text, sizeof(text), "%g %g %g", 0.5f + float(i % 5) * 0.1f, 0.75f, 1.0f);
        light->spawnArgs.Set("_color", text);
        light->CallSpawn();
        light->SetFlag(EF_NETWORK_SYNC, true);
        lights.push_back(light);
    }
    return lights;
}

void RemoveLights(const std::vector<hxLight*>& lights) {
    for (hxLight* light : lights) delete light;
    gameLocal.FreeNetworkState();
    gameLocal.ResetEntityRegistry();
    hxClass::Shutdown();
    TestCommon().Clear();
}

// A tenth of the lights, a different tenth each frame, change their radius.
void ChangeTenth(const std::vector<hxLight*>& lights, int frame) {
    for (int i = frame % 10; i < NUM_BENCH_LIGHTS; i += 10) {
        lights[size_t(i)]->AssignRadius(float(200 + (frame * 7 + i) % 300));
    }
}

// Every light's whole snapshot state, one after another, as a full-state sender would send it.
size_t PackFullStates(const std::vector<hxLight*>& lights, std::vector<uint8_t>& out) {
    size_t at = 0;
    uint8_t scratchBytes[hxDeltaBitMsg::kMaxDataLength];
    for (const hxLight* light : lights) {
        hxBitMsg state;
        state.Init(out.data() + at, int32_t(out.size() - at));
        state.BeginWriting();
        // The writer wants a delta to write into as well; without a base it is the state again.
        hxBitMsg scratch;
        scratch.Init(scratchBytes, sizeof(scratchBytes));
        scratch.BeginWriting();
        hxDeltaBitMsg writer;
        writer.Init(nullptr, &state, &scratch, nullptr);
        light->PackSnapshot(writer);
        at += size_t(state.curSize);
    }
    return at;
}

size_t Deflate(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
    z_stream stream{};
    deflateInit(&stream, Z_DEFAULT_COMPRESSION);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(length);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    const size_t written = stream.total_out;
    deflateEnd(&stream);
    return written;
}

// The repeater's view holds every networked entity (no PVS to cull by here), and takes its
// previous snapshot as received.
int WriteRepeaterSnapshot(int sequence) {
    static uint8_t buffer[65536];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    gameLocal.ServerWriteRepeaterSnapshot(sequence, &msg, sequence - 1);
    return msg.curSize;
}

void BM_LightSnapshots500TenthChanging(benchmark::State& state) {
    std::vector<hxLight*> lights = SpawnLights();
    // The first snapshot has no base and carries every light whole; it is written before the
    // timing, so the figure is that of a tenth changing whatever the iteration count.
    WriteRepeaterSnapshot(1);
    int sequence = 2;
    int64_t bytes = 0;
    for (auto _ : state) {
        ChangeTenth(lights, sequence);
        bytes += WriteRepeaterSnapshot(sequence);
        sequence++;
    }
    state.SetItemsProcessed(state.iterations());
    const double frames = double(state.iterations());
    state.counters["bytes/frame"] = benchmark::Counter(double(bytes) / frames);
    state.counters["bytes/changed light"] =
        benchmark::Counter(double(bytes) / (frames * double(NUM_BENCH_LIGHTS / 10)));
    RemoveLights(lights);
}
BENCHMARK(BM_LightSnapshots500TenthChanging)->Unit(benchmark::kMicrosecond);

void BM_ZlibDeflateLightFullStates500(benchmark::State& state) {
    std::vector<hxLight*> lights = SpawnLights();
    std::vector<uint8_t> full(65536);
    std::vector<uint8_t> packed(65536 + 1024);
    int sequence = 1;
    int64_t bytes = 0;
    int64_t rawBytes = 0;
    for (auto _ : state) {
        ChangeTenth(lights, sequence);
        const size_t length = PackFullStates(lights, full);
        bytes += int64_t(Deflate(full.data(), length, packed));
        rawBytes += int64_t(length);
        benchmark::DoNotOptimize(packed.data());
        sequence++;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes/frame"] = benchmark::Counter(double(bytes) / double(state.iterations()));
    state.counters["raw bytes/frame"] = benchmark::Counter(double(rawBytes) / double(state.iterations()));
    RemoveLights(lights);
}
BENCHMARK(BM_ZlibDeflateLightFullStates500)->Unit(benchmark::kMicrosecond);

// The dressed map loaded once, and the bytes its entities save to.
class SavedDressedMap {
public:
    SavedDressedMap() {
        TestFileSystem().Put("maps/dressed2000.map", DressedMapText());
        game.renderWorld.InitFromMap("maps/dressed2000");
        gameLocal.serverInfo.Set("si_gameType", "singleplayer");   // a map without a match
        gameLocal.InitMap("maps/dressed2000", &game.renderWorld, true, false, 0);
        hxFile_Memory file;
        WriteGame(&file);
        bytes.assign(file.GetDataPtr(), file.GetDataPtr() + file.Length());
    }

    DressedGame game;
    std::vector<char> bytes;
};

void BM_SaveRestoreDressedMap2000(benchmark::State& state) {
    SavedDressedMap saved;
    hxFile_Memory file;
    try {
        for (auto _ : state) {
            file.Clear(false);
            WriteGame(&file);
            // Freeing the last pass's objects must leave the map as it was.
            if (size_t(file.Length()) != saved.bytes.size()) {
                state.SkipWithError("the map saved to other bytes than on the first pass");
                break;
            }
            hxFile_Memory reader("save");
            reader.SetData(file.GetDataPtr(), file.Length());
            std::vector<hxClass*> made = ReadGame(&reader);
            // A real load replaces the map's entities; the restored ones go before the next pass,
            // outside the figure, which is that of a save and a restore.
            state.PauseTiming();
            DeleteRestored(made);
            state.ResumeTiming();
        }
    } catch (const hxException& e) {
        state.SkipWithError(e.GetError());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(saved.bytes.size()) * 2);
    state.counters["save bytes"] = benchmark::Counter(double(saved.bytes.size()));
}
BENCHMARK(BM_SaveRestoreDressedMap2000)->Unit(benchmark::kMillisecond);

// The same bytes written four at a time, as the typed writes go, and read back.
void BM_StdioWriteReadDressedMapBytes(benchmark::State& state) {
    SavedDressedMap saved;
    std::vector<char> buffer(saved.bytes.size() + 16);
    std::vector<char> back(saved.bytes.size());
    for (auto _ : state) {
        FILE* out = fmemopen(buffer.data(), buffer.size(), "w");
        for (size_t at = 0; at + 4 <= saved.bytes.size(); at += 4) fwrite(saved.bytes.data() + at, 1, 4, out);
        fclose(out);
        FILE* in = fmemopen(buffer.data(), saved.bytes.size(), "r");
        for (size_t at = 0; at + 4 <= back.size(); at += 4) benchmark::DoNotOptimize(fread(back.data() + at, 1, 4, in));
        fclose(in);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(saved.bytes.size()) * 2);
}
BENCHMARK(BM_StdioWriteReadDressedMapBytes)->Unit(benchmark::kMillisecond);

}  // namespace
