// Arbitrary bytes as the match-state message a client receives: any game type, state, next
// state and time, cut anywhere; with and without a local player, and from a first state of
// any value. The game's errors end only the input.
#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/script/Class.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static hxRecordingNetworkSystem* net = nullptr;
    if (net == nullptr) {
        common = &TestCommon();
        declManager = new hxEntityDefDeclManager;
        net = new hxRecordingNetworkSystem;
        networkSystem = net;
        hxClass::Init();
        gameLocal.ResetEntityRegistry();
        gameLocal.isMultiplayer = true;
        std::atexit([] { hxClipModel::ClearTraceModelCache(); });
    }
    if (size < 2 || size > 9000) return 0;
    try {
        if (gameLocal.entities[0] == nullptr) {
            gameLocal.spawnArgs.Set("spawn_entnum", "0");
            auto* player = new hxPlayer;
            player->CallSpawn();
        }
    } catch (const hxException&) {
        return 0;
    }
    net->Clear();
    TestCommon().Clear();
    // The first byte: the local game type, whether the local player exists, and the state the
    // previous copy holds; the second: the game time's low byte.
    static const char* const types[] = {"DM", "Tourney", "Team DM", "CTF", "One Flag CTF",
                                        "Arena CTF", "Arena One Flag CTF", "DeadZone"};
    gameLocal.serverInfo.Set("si_gameType", types[data[0] & 7]);
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    gameLocal.localClientNum = (data[0] & 8) != 0 ? 0 : -1;
    gameLocal.gameTime = 1000 + data[1];
    try {
        gameLocal.multiplayerGame.SetGameType();
        wzGameState* state = gameLocal.multiplayerGame.GameState();
        if (state == nullptr) {
            gameLocal.serverInfo.Clear();
            return 0;
        }
        if (state->previousState != nullptr) state->previousState->currentState = (data[0] >> 4) % 8;
        std::vector<uint8_t> bytes(data + 2, data + size);
        hxBitMsg msg;
        msg.Init(bytes.data(), int32_t(bytes.size()));
        msg.curSize = int32_t(bytes.size());
        msg.BeginReading();
        state->ReceiveState(msg);
        // The announcer queue and the copy stay bounded by what one message can add.
        if (gameLocal.multiplayerGame.announcerQueue.Num() > 64) std::abort();
        gameLocal.multiplayerGame.announcerQueue.Clear();
    } catch (const hxException&) {
    }
    gameLocal.serverInfo.Clear();   // pooled texts: nothing may be left at the leak check
    return 0;
}
