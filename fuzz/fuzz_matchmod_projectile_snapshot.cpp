// Arbitrary bits as a client's projectile snapshots: the first byte picks predicted or plain, the
// flight physics' own state or not, and the copy's state before the first snapshot; the rest is
// read as up to three snapshots (one against the last as its base), each followed by a predicted
// frame. Any state, time, origin, direction or owner is taken or ignored; nothing crashes.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzPlayerRoom.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
constexpr int MAX_BYTES = 512;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    hxPlayer* player = FuzzRoomPlayer();
    if (size < 2 || size > MAX_BYTES) return 0;
    TestCommon().Clear();
    gameLocal.gameState = GAMESTATE_ACTIVE;
    gameLocal.newFrame = true;
    const uint8_t flags = data[0];
    gameLocal.isClient = true;
    g_predictedProjectiles.SetInteger((flags & 1) != 0 ? 1 : 0);

    gameLocal.spawnArgs.Clear();
    gameLocal.spawnArgs.Set("mins", "-2 -2 -2");
    gameLocal.spawnArgs.Set("maxs", "2 2 2");
    gameLocal.spawnArgs.Set("speed", "400");
    if ((flags & 2) != 0) gameLocal.spawnArgs.Set("net_syncPhysics", "1");
    auto* projectile = new hxProjectile;
    const bool spawned = FuzzStep([&] { projectile->CallSpawn(); });
    gameLocal.spawnArgs.Clear();
    if (!spawned) {
        delete projectile;
        gameLocal.isClient = false;
        return 0;
    }
    const hxEntityHandle handle(projectile);
    if ((flags & 4) != 0) {
        FuzzStep([&] { projectile->PrepareToLaunch(player, hxVec3(0, 0, 32), hxVec3(1, 0, 0), nullptr, nullptr); });
    }

    std::vector<uint8_t> bytes(size - 1);
    hxBitMsg delta;
    delta.Init(bytes.data(), int32_t(bytes.size()));
    // The reader sees the input as written bits.
    delta.WriteData(data + 1, int32_t(bytes.size()));
    delta.BeginReading();
    std::vector<uint8_t> baseBytes(MAX_BYTES), newBaseBytes(MAX_BYTES);
    hxBitMsg base;
    hxBitMsg newBase;
    for (int snapshot = 0; snapshot < 3 && delta.GetRemainingReadBits() > 0; snapshot++) {
        const bool againstLast = snapshot > 0 && (flags & (8 << snapshot)) != 0;
        if (againstLast) {
            base.Init(baseBytes.data(), MAX_BYTES);
            base.BeginWriting();
            base.WriteData(newBaseBytes.data(), MAX_BYTES);
            base.BeginReading();
        }
        newBase.Init(newBaseBytes.data(), MAX_BYTES);
        newBase.BeginWriting();
        hxDeltaBitMsg reader;
        reader.Init(againstLast ? &base : nullptr, &newBase, nullptr, &delta);
        hxEntity* e = handle.GetEntity();
        if (e == nullptr) break;
        FuzzStep([&] { static_cast<hxProjectile*>(e)->UnpackSnapshot(reader); });
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += 16;
        FuzzStep([] { hxEvent::ServiceEvents(); });
        if (hxEntity* still = handle.GetEntity()) FuzzStep([&] { still->PredictOnClient(); });
    }
    if (hxEntity* e = handle.GetEntity()) {
        FuzzStep([&] { e->OnSnapshotStale(); });
        FuzzStep([&] { delete e; });
    }
    hxEvent::ClearEventList();
    gameLocal.isClient = false;
    return 0;
}
