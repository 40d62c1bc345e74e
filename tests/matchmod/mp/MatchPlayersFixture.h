// A match on a server with players in slots 0.. on a floor: each entered the game, is in play,
// has a name, a HUD and a multiplayer HUD of its own; slot 0 is the local player unless a test
// says otherwise. Kill lines and other reliable messages are recorded.
#pragma once

#include "matchmod/game/GameMessages.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/StateGui.h"

#include <memory>
#include <string>
#include <vector>

class MatchPlayersFixture : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        savedNetwork = networkSystem;
        networkSystem = &net;
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        gameLocal.gameType = 1;
        gameLocal.numClients = 8;
        gameLocal.localClientNum = 0;
        match().Clear();
        // A deathmatch state in warmup, as a map start leaves it.
        gameLocal.serverInfo.Set("si_gameType", "DM");
        gameLocal.serverInfo.Set("si_warmup", "1");
        match().SetGameType();
        gameLocal.gameType = 1;
    }
    void TearDown() override {
        for (hxPlayer* player : players) delete player;
        players.clear();
        match().Shutdown();
        gameLocal.serverInfo.Clear();
        for (hxDict& info : gameLocal.userInfo) info.Clear();
        gameLocal.gameType = 0;
        gameLocal.numClients = 0;
        gameLocal.localClientNum = 0;
        gameLocal.isListenServer = false;
        networkSystem = savedNetwork;
        PlayerFixture::TearDown();
    }

    static hxMultiplayerGame& match() { return gameLocal.multiplayerGame; }

    // Players named after the names given, in slots from 0, teams as given (-1 keeps team 0).
    void Players(const std::vector<std::string>& names, const std::vector<int>& teams = {}) {
        for (size_t i = 0; i < names.size(); i++) {
            const int slot = static_cast<int>(players.size());
            hxPlayer* player = SpawnPlayer(hxVec3(100.0f * float(slot), 0, 0.25f), slot);
            ASSERT_NE(player, nullptr);
            player->spectating = false;
            player->team = i < teams.size() ? teams[i] : 0;
            gameLocal.userInfo[slot].Set("ui_name", names[i].c_str());
            huds.push_back(std::make_unique<hxStateGui>());
            mpHuds.push_back(std::make_unique<hxStateGui>());
            player->hud = huds.back().get();
            player->mpHud = mpHuds.back().get();
            match().EnterGame(slot);
            players.push_back(player);
        }
    }
    // The frag counts of the players, in slot order.
    void Frags(const std::vector<int>& frags) {
        for (size_t i = 0; i < frags.size(); i++) match().playerState[i].fragCount = frags[i];
    }
    hxStateGui* Hud(int slot) { return huds[slot].get(); }
    hxStateGui* MpHud(int slot) { return mpHuds[slot].get(); }

    std::vector<hxPlayer*> players;
    std::vector<std::unique_ptr<hxStateGui>> huds;
    std::vector<std::unique_ptr<hxStateGui>> mpHuds;
    hxRecordingNetworkSystem net;

private:
    hxNetworkSystem* savedNetwork = nullptr;
};
