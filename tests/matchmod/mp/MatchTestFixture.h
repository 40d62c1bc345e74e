// A server game with players in client slots and a recording network, for the match's tests.
#pragma once

#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <string>
#include <vector>

// Puts the shared game state into a multiplayer server's shape for one test at a time. SetUp
// routes the global networkSystem to the recording net, resets the network state and then sets the
// flags and server info that the match code reads. A test fills slots with Players, calls match
// code, and decodes what net recorded through Reader or looks for a warning with Warned. TearDown
// frees the network state before the base fixture goes.
class MatchNetFixture : public GameFixture {
public:
    static hxBitMsg Reader(const std::vector<uint8_t>& bytes) {
        hxBitMsg msg;
        // The cast serves Init's writable pointer; the bytes are just read. The filled size is set
        // separately, since Init is told the buffer's size.
        msg.Init(const_cast<uint8_t*>(bytes.data()), int(bytes.size()));
        msg.curSize = int(bytes.size());
        msg.BeginReading();
        return msg;
    }

protected:
    void SetUp() override {
        GameFixture::SetUp();
        networkSystem = &net;
        gameLocal.ResetNetworkState();
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        // A deathmatch in warmup.
        gameLocal.serverInfo.Set("si_gameType", "DM");
        gameLocal.serverInfo.Set("si_warmup", "1");
        gameLocal.multiplayerGame.SetGameType();
        gameLocal.gameType = 1;
        developer.SetInteger(1);
    }
    void TearDown() override {
        developer.SetInteger(0);
        g_spectatorChat.SetInteger(0);
        gameLocal.FreeNetworkState();
        GameFixture::TearDown();
    }
    // Players in slots 0..count-1, in play on team 0, named by their user info.
    void Players(int count) {
        for (int i = 0; i < count; i++) {
            players[i] = Spawn<hxPlayer>({{"spawn_entnum", std::to_string(i).c_str()}});
            // A fatal assertion in a helper leaves the helper alone: the calling test goes on,
            // with numClients not yet set.
            ASSERT_NE(players[i], nullptr);
            players[i]->spectating = false;
            players[i]->team = 0;
            gameLocal.userInfo[i].Set("ui_name", ("p" + std::to_string(i)).c_str());
        }
        gameLocal.numClients = count;
    }
    bool Warned(const std::string& text) const {
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }

    hxRecordingNetworkSystem net;
    hxPlayer* players[MAX_CLIENTS] = {};
};
