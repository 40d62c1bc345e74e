// Arbitrary bytes as one client's reliable game message on the server: chat, events for any
// handle and time, client numbers and voice indexes of every value, admin requests with and
// without the remote-console right, voice data. The game's errors end only the input.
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
#include <string>
#include <vector>

namespace {

void SpawnPlayers() {
    for (int i = 0; i < 4; i++) {
        if (gameLocal.entities[i] != nullptr) continue;
        gameLocal.spawnArgs.Set("spawn_entnum", std::to_string(i).c_str());
        auto* player = new hxPlayer;
        player->CallSpawn();
    }
    gameLocal.numClients = 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static hxRecordingNetworkSystem* net = nullptr;
    if (net == nullptr) {
        common = &TestCommon();
        auto* decls = new hxEntityDefDeclManager;
        decls->DefineEntity("player_marine", {{"snd_voc_one", "voc_one"}, {"txt_voc_one", "one"}});
        declManager = decls;
        net = new hxRecordingNetworkSystem;
        networkSystem = net;
        hxClass::Init();
        gameLocal.ResetEntityRegistry();
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        gameLocal.banList.Append({hxStr("name"), hxStr("GUID")});
        // The players' cached shapes go before the leak check looks.
        std::atexit([] { hxClipModel::ClearTraceModelCache(); });
    }
    if (size < 2 || size > 20000) return 0;
    try {
        SpawnPlayers();
    } catch (const hxException&) {
        return 0;
    }
    // The first byte picks the sender and whether its address passed the password check.
    const int sender = data[0] & 0x3F;
    for (bool& passed : net->rconPassed) passed = false;
    if (sender < MAX_CLIENTS) net->rconPassed[sender] = (data[0] & 0x40) != 0;
    gameLocal.gameTime = data[1] * 100;

    std::vector<uint8_t> bytes(data + 2, data + size);
    hxBitMsg in;
    in.Init(bytes.data(), int(bytes.size()));
    in.curSize = int(bytes.size());
    in.BeginReading();
    try {
        gameLocal.ServerProcessClientReliableMessage(sender, &in);
        gameLocal.ServerProcessEntityNetworkEventQueue();
    } catch (const hxException&) {
    }
    if (gameLocal.eventQueue.Num() > 1000) gameLocal.ClearEventQueue();
    if (gameLocal.banList.Num() == 0) gameLocal.banList.Append({hxStr("name"), hxStr("GUID")});
    net->sent.clear();
    TestCommon().Clear();
    return 0;
}
