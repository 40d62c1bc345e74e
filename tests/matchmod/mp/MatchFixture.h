// A server match in this process: a small loaded map (so that the match may restart it), the
// recorded network sends, a game type from "si_gameType", players in client slots and a clock
// the test moves.
#pragma once

#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/StatManager.h"
#include "tests/matchmod/LoadedMapFixture.h"

#include <string>
#include <vector>

class MatchFixture : public LoadedMapFixture {
protected:
    void SetUp() override {
        LoadedMapFixture::SetUp();
        gameLocal.serverInfo.Set("si_gameType", "DM");
        // A spot for each player, far apart, so that nobody spawns on another.
        PutMap("match", {{{"classname", "worldspawn"}},
                         {{"classname", "info_player_deathmatch"}, {"name", "s1"}, {"origin", "-512 -512 1"}},
                         {{"classname", "info_player_deathmatch"}, {"name", "s2"}, {"origin", "512 -512 1"}},
                         {{"classname", "info_player_deathmatch"}, {"name", "s3"}, {"origin", "-512 512 1"}},
                         {{"classname", "info_player_deathmatch"}, {"name", "s4"}, {"origin", "512 512 1"}}});
        ASSERT_EQ(Load("maps/match"), "");
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        gameLocal.isClient = false;
        gameLocal.localClientNum = -1;
        gameLocal.gameTime = 1000;
        developer.SetInteger(1);
        statManagerLocal.Shutdown();
    }
    void TearDown() override {
        developer.SetInteger(0);
        Match().Shutdown();
        gameLocal.serverInfo.Clear();
        gameLocal.gameType = 0;
        gameLocal.numClients = 0;
        LoadedMapFixture::TearDown();
    }
    static hxMultiplayerGame& Match() { return gameLocal.multiplayerGame; }
    wzGameState* State() { return Match().GameState(); }
    void SetGameType(const char* name) {
        gameLocal.serverInfo.Set("si_gameType", name);
        Match().SetGameType();
    }
    // Players in slots 0..count-1 that entered the game, in play, on alternating teams.
    void Players(int count) {
        for (int i = 0; i < count; i++) {
            players[i] = Spawn<hxPlayer>({{"spawn_entnum", std::to_string(i).c_str()}});
            ASSERT_NE(players[i], nullptr);
            players[i]->spectating = false;
            players[i]->team = i % 2;
            Match().EnterGame(i);
        }
        gameLocal.numClients = count;
    }
    // The ranking the frag counts give, best first (stable among equals).
    void Score(std::initializer_list<int> frags) {
        Match().rankedPlayers.Clear();
        int i = 0;
        for (int frag : frags) Match().playerState[i++].fragCount = frag;
        std::vector<int> order;
        for (int k = 0; k < i; k++) order.push_back(k);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return Match().playerState[a].fragCount > Match().playerState[b].fragCount; });
        for (int k : order) Match().rankedPlayers.Append({players[k], Match().playerState[k].fragCount});
    }
    void Advance(int ms) { gameLocal.gameTime += ms; }
    void RunFor(int ms, int step = 16) {
        for (int t = 0; t < ms; t += step) {
            Advance(step);
            State()->Run();
        }
    }
    // The match-state messages sent so far.
    std::vector<hxRecordingNetworkSystem::Sent> MatchMessages() const {
        std::vector<hxRecordingNetworkSystem::Sent> out;
        for (const auto& sent : net.sent) {
            if (!sent.bytes.empty() && sent.bytes[0] == GAMEMSG_MATCH_STATE) out.push_back(sent);
        }
        return out;
    }
    // Messages 23 (all statistics) sent so far.
    int AllStatsMessages() const {
        int count = 0;
        for (const auto& sent : net.sent) count += !sent.bytes.empty() && sent.bytes[0] == GAMEMSG_ALL_STATS;
        return count;
    }
    int CountPrinted(const std::string& text) const {
        int count = 0;
        for (size_t at = TestCommon().printed.find(text); at != std::string::npos;
             at = TestCommon().printed.find(text, at + 1)) {
            count++;
        }
        return count;
    }
    bool Warned(const std::string& text) const {
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }

    hxPlayer* players[MAX_CLIENTS] = {};
};
