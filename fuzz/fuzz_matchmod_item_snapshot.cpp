// Arbitrary bits as a client's snapshots and item events of the item classes: the first byte
// picks the class (item, powerup, flag, dead-zone artefact, moveable item) and whether its
// physics is synchronised, the rest is read as up to four rounds of a snapshot, then a pickup or
// respawn-effect event over what is left. Any bit pattern is taken or ignored; nothing is read
// past the message and nothing crashes.
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "fuzz/support/FuzzSnapshot.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/DeadZonePowerup.h"
#include "matchmod/mapents/Item.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr int MAX_BYTES = 512;
constexpr int CLASS_COUNT = 5;

hxItem* NewItem(int kind) {
    switch (kind % CLASS_COUNT) {
        case 0: return new hxItem;
        case 1: return new hxItemPowerup;
        case 2: return new wzItemCTFFlag;
        case 3: return new whDeadZonePowerup;
        default: return new hxMoveableItem;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size < 2 || size > MAX_BYTES) return 0;
    TestCommon().Clear();
    gameLocal.gameState = GAMESTATE_ACTIVE;
    gameLocal.isMultiplayer = true;
    gameLocal.isClient = true;
    gameLocal.spawnArgs.Clear();
    gameLocal.spawnArgs.Set("origin", "0 0 32");
    gameLocal.spawnArgs.Set("net_syncPhysics", (data[0] & 0x80) != 0 ? "1" : "0");
    gameLocal.spawnArgs.Set("team", "1");
    hxItem* item = NewItem(data[0] & 0x7f);
    const bool spawned = FuzzStep([&] { item->CallSpawn(); });
    gameLocal.spawnArgs.Clear();
    if (!spawned) {
        delete item;
        gameLocal.isClient = false;
        gameLocal.isMultiplayer = false;
        return 0;
    }
    const hxEntityHandle handle(item);

    FuzzSnapshotRounds(handle, data + 1, size - 1, 4, [&](hxBitMsg& delta) {
        if (delta.GetRemainingReadBits() < 8) return false;
        const int event = (delta.ReadBits(8) & 1) != 0 ? ITEM_EVENT_PICKUP : ITEM_EVENT_RESPAWN_FX;
        if (hxEntity* still = handle.GetEntity()) {
            FuzzStep([&] { still->HandleClientEvent(event, gameLocal.gameTime, delta); });
        }
        return true;
    });
    if (hxEntity* still = handle.GetEntity()) delete still;
    gameLocal.isClient = false;
    gameLocal.isMultiplayer = false;
    return 0;
}
