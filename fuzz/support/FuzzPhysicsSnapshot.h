// A physics object's snapshot reader over arbitrary bits, and its writer over what it read, for
// the physics snapshot fuzz targets.
#pragma once
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/physics/Physics.h"

#include <cstdint>
#include <vector>

constexpr int FUZZ_PHYSICS_SNAPSHOT_BYTES = 1 << 14;

inline void FuzzUnpackPhysics(hxPhysics& physics, std::vector<uint8_t>& bits) {
    std::vector<uint8_t> baseBytes(FUZZ_PHYSICS_SNAPSHOT_BYTES);
    hxBitMsg delta;
    hxBitMsg base;
    delta.Init(bits.data(), static_cast<int32_t>(bits.size()));
    // The reader sees the input as written bits.
    delta.WriteData(bits.data(), static_cast<int32_t>(bits.size()));
    base.Init(baseBytes.data(), static_cast<int32_t>(baseBytes.size()));
    hxDeltaBitMsg reader;
    reader.Init(nullptr, &base, nullptr, &delta);
    physics.UnpackSnapshot(reader);
}

inline void FuzzRepackPhysics(const hxPhysics& physics) {
    std::vector<uint8_t> out(FUZZ_PHYSICS_SNAPSHOT_BYTES);
    std::vector<uint8_t> base(FUZZ_PHYSICS_SNAPSHOT_BYTES);
    hxBitMsg delta;
    hxBitMsg newBase;
    delta.Init(out.data(), static_cast<int32_t>(out.size()));
    newBase.Init(base.data(), static_cast<int32_t>(base.size()));
    hxDeltaBitMsg writer;
    writer.Init(nullptr, &newBase, &delta, nullptr);
    physics.PackSnapshot(writer);
}
