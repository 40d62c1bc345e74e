// Arbitrary bits as a client's snapshots of a mover and of a binary mover: the first byte picks
// which, the rest is read as up to three snapshots, each followed by a frame. Any stage, state,
// bind state or physics record is taken or ignored; nothing crashes.
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "fuzz/support/FuzzSnapshot.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mover/Mover.h"
#include "matchmod/mover/MoverBinary.h"

#include <cstddef>
#include <cstdint>

namespace {
constexpr int MAX_BYTES = 512;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size < 2 || size > MAX_BYTES) return 0;
    TestCommon().Clear();
    gameLocal.gameState = GAMESTATE_ACTIVE;
    gameLocal.isClient = true;
    gameLocal.spawnArgs.Clear();
    gameLocal.spawnArgs.Set("mins", "-8 -8 -8");
    gameLocal.spawnArgs.Set("maxs", "8 8 8");
    hxEntity* entity = (data[0] & 1) != 0 ? static_cast<hxEntity*>(new hxMover_Binary) : new hxMover;
    const bool spawned = FuzzStep([&] { entity->CallSpawn(); });
    gameLocal.spawnArgs.Clear();
    if (!spawned) {
        delete entity;
        gameLocal.isClient = false;
        return 0;
    }
    const hxEntityHandle handle(entity);

    FuzzSnapshotRounds(handle, data + 1, size - 1, 3, [](hxBitMsg&) { return true; });
    if (hxEntity* still = handle.GetEntity()) delete still;
    gameLocal.isClient = false;
    return 0;
}
