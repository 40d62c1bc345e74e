// What the player keeps and shows, for 32 players in the movement room: the HUD statistics of
// each player pushed into its HUD (health changing every frame, so the changed values are written)
// beside writing the same keys and values into a std::unordered_map<std::string, std::string> (aim:
// at most 1.5 times as long), and saving and restoring the 32 players with their weapon entities
// beside fwrite and fread of the same bytes through an in-memory stdio stream (aim: at least half
// its speed).
#include "bench/support/MovementRoom.h"
#include "bench/support/SaveLoop.h"
#include "matchmod/player/Player.h"
#include "gui/UserInterface.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using namespace movement_room;

struct PlayersInRoom {
    PlayerDecls decls;
    Room room;
    std::vector<hxPlayer*> players;
    // The engine's own GUIs, one private copy a player; the manager keeps them.
    std::vector<hxUserInterface*> huds;

    PlayersInRoom() {
        gameLocal.gameTime = 1000;
        gameLocal.previousTime = 1000 - FRAME_MSEC;
        for (int i = 0; i < PLAYERS; i++) {
            gameLocal.spawnArgs.Clear();
            gameLocal.spawnArgs.Set("spawn_entnum", std::to_string(i).c_str());
            gameLocal.spawnArgs.Set("def_weapon0", "weapon_bench");
            auto* player = new hxPlayer;
            player->CallSpawn();
            player->spectating = false;
            player->SetupWeaponEntity();
            player->physicsObj.PlaceOrigin(StartOf(i));
            players.push_back(player);
            huds.push_back(uiManager->LookupGui("guis/hud.gui", true, true, false));
        }
        gameLocal.spawnArgs.Clear();
    }
    // The health of the frame: every player's changes, so its HUD values change.
    void SetHealth(int frame) {
        for (int i = 0; i < PLAYERS; i++) players[size_t(i)]->health = 1 + (frame + i) % 100;
    }
};

void BM_UpdateHudStats32Players(benchmark::State& state) {
    PlayersInRoom game;
    int frame = 0;
    int64_t keys = 0;
    for (auto _ : state) {
        game.SetHealth(frame++);
        for (int i = 0; i < PLAYERS; i++) game.players[size_t(i)]->UpdateHudStats(game.huds[size_t(i)]);
        keys += game.huds[0]->State().Count();
    }
    state.SetItemsProcessed(keys * PLAYERS);
}
BENCHMARK(BM_UpdateHudStats32Players);

// The keys and values the HUD statistics wrote, each value formatted again as a number where it
// is one, written into a hash map per player.
void BM_UnorderedMapSameHudKeys32Players(benchmark::State& state) {
    std::vector<std::pair<std::string, std::string>> pairs;
    {
        PlayersInRoom game;
        game.SetHealth(0);
        game.players[0]->UpdateHudStats(game.huds[0]);
        const hxDict& written = game.huds[0]->State();
        for (int i = 0; i < written.Count(); i++) {
            pairs.emplace_back(written.PairAt(i)->Key().Text(), written.PairAt(i)->Value().Text());
        }
    }
    std::vector<std::unordered_map<std::string, std::string>> maps(PLAYERS);
    int frame = 0;
    int64_t keys = 0;
    char text[32];
    for (auto _ : state) {
        frame++;
        for (int i = 0; i < PLAYERS; i++) {
            std::unordered_map<std::string, std::string>& map = maps[size_t(i)];
            for (const auto& [key, value] : pairs) {
                if (key == "player_health") {
                    std::snprintf(text, sizeof(text), "%d", 1 + (frame + i) % 100);
                    map[key] = text;
                } else {
                    map[key] = value;
                }
            }
        }
        keys += int64_t(pairs.size());
    }
    benchmark::DoNotOptimize(maps.data());
    state.SetItemsProcessed(keys * PLAYERS);
}
BENCHMARK(BM_UnorderedMapSameHudKeys32Players);

void BM_SaveRestore32Players(benchmark::State& state) {
    PlayersInRoom game;
    hxFile_Memory file;
    int64_t bytes = 0;
    for (auto _ : state) {
        file.Clear(false);
        WriteGame(&file);
        hxFile_Memory reader("save");
        reader.SetData(file.GetDataPtr(), file.Length());
        ReadGame(&reader);
        bytes += 2 * int64_t(file.Length());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SaveRestore32Players)->Unit(benchmark::kMillisecond);

// The same bytes written four at a time, as the typed writes go, and read back.
void BM_StdioWriteReadSame32PlayerBytes(benchmark::State& state) {
    std::vector<char> bytes;
    {
        PlayersInRoom game;
        hxFile_Memory file;
        WriteGame(&file);
        bytes.assign(file.GetDataPtr(), file.GetDataPtr() + file.Length());
    }
    std::vector<char> buffer(bytes.size() + 16);
    std::vector<char> back(bytes.size());
    for (auto _ : state) {
        FILE* out = fmemopen(buffer.data(), buffer.size(), "w");
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4) fwrite(bytes.data() + at, 1, 4, out);
        fclose(out);
        FILE* in = fmemopen(buffer.data(), bytes.size(), "r");
        for (size_t at = 0; at + 4 <= back.size(); at += 4) benchmark::DoNotOptimize(fread(back.data() + at, 1, 4, in));
        fclose(in);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()) * 2);
}
BENCHMARK(BM_StdioWriteReadSame32PlayerBytes)->Unit(benchmark::kMillisecond);

}  // namespace
