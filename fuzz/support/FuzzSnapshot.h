// Arbitrary bytes read as a client's run of snapshots of one entity, each followed by a game
// frame, for the snapshot fuzz targets.
#pragma once
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "fuzz/support/FuzzGame.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/script/Event.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Arbitrary bytes as one snapshot's delta bits against an empty base of the given size.
class FuzzDeltaRead {
public:
    FuzzDeltaRead(const uint8_t* data, size_t size, int baseSize = 4096)
        : bytes(data, data + size), baseBytes(size_t(baseSize)) {
        // One spare byte, so that an empty message still has storage to read from.
        bytes.push_back(0);
        delta.Init(bytes.data(), int(bytes.size()));
        delta.curSize = int(size);
        delta.BeginReading();
        base.Init(baseBytes.data(), int(baseBytes.size()));
        base.BeginWriting();
        reader.Init(nullptr, &base, nullptr, &delta);
    }
    FuzzDeltaRead(const FuzzDeltaRead&) = delete;
    FuzzDeltaRead& operator=(const FuzzDeltaRead&) = delete;

    std::vector<uint8_t> bytes;
    std::vector<uint8_t> baseBytes;
    hxBitMsg delta;
    hxBitMsg base;
    hxDeltaBitMsg reader;
};

// Up to `rounds` snapshots of the entity behind `handle` while the bytes last. `afterUnpack`
// runs on the rest of the message after each snapshot and may read more of it (a client event);
// false ends the run before that round's frame. The entity may remove itself at any step.
template <typename F>
void FuzzSnapshotRounds(const hxEntityHandle& handle, const uint8_t* data, size_t size, int rounds,
                        F&& afterUnpack) {
    constexpr int BASE_BYTES = 512;
    std::vector<uint8_t> bytes(size);
    hxBitMsg delta;
    delta.Init(bytes.data(), int32_t(bytes.size()));
    delta.WriteData(data, int32_t(bytes.size()));
    delta.BeginReading();
    std::vector<uint8_t> newBaseBytes(BASE_BYTES);
    hxBitMsg newBase;
    for (int round = 0; round < rounds && delta.GetRemainingReadBits() > 0; round++) {
        newBase.Init(newBaseBytes.data(), BASE_BYTES);
        newBase.BeginWriting();
        hxDeltaBitMsg reader;
        reader.Init(nullptr, &newBase, nullptr, &delta);
        hxEntity* e = handle.GetEntity();
        if (e == nullptr) break;
        FuzzStep([&] { e->UnpackSnapshot(reader); });
        if (!afterUnpack(delta)) break;
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += 16;
        FuzzStep([] { hxEvent::ServiceEvents(); });
        if (hxEntity* still = handle.GetEntity()) FuzzStep([&] { still->PredictOnClient(); });
    }
}
