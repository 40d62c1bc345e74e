// Arbitrary bits into the snapshot readers of the monster, particle and static-multi physics. The
// first byte picks the reader and, for the static-multi one, how many bodies it holds; the rest
// is the snapshot. Whatever the bits say, the static-multi physics keeps its own body count, and
// each reader's result packs again.
#include "baselib/Exception.h"
#include "fuzz/support/FuzzPhysicsSnapshot.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics_Monster.h"
#include "matchmod/physics/Physics_Particle.h"
#include "matchmod/physics/Physics_StaticMulti.h"
#include "matchmod/script/Event.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int MAX_SNAPSHOT_BYTES = FUZZ_PHYSICS_SNAPSHOT_BYTES;
constexpr int MAX_BODIES = 300;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static bool started = false;
    if (!started) {
        common = &TestCommon();
        collisionModelManager = nullptr;
        hxEvent::Init();
        hxClass::Init();
        started = true;
    }
    if (size < 1 || size > MAX_SNAPSHOT_BYTES) return 0;
    const int pick = data[0];
    std::vector<uint8_t> bits(data + 1, data + size);
    try {
        switch (pick % 3) {
            case 0: {
                hxPhysics_Monster monster;
                FuzzUnpackPhysics(monster, bits);
                FuzzRepackPhysics(monster);
                break;
            }
            case 1: {
                wzPhysics_Particle particle;
                FuzzUnpackPhysics(particle, bits);
                FuzzRepackPhysics(particle);
                break;
            }
            default: {
                hxPhysics_StaticMulti glass;
                const int bodies = (pick / 3) * MAX_BODIES / 85;
                // Render-model clip models need no trace-model cache.
                for (int i = 1; i < bodies; i++) glass.SetClipModel(new hxClipModel(i), 1.0f, i);
                const int held = glass.NumBodies();
                FuzzUnpackPhysics(glass, bits);
                if (glass.NumBodies() != held) std::abort();
                FuzzRepackPhysics(glass);
                break;
            }
        }
    } catch (const hxException&) {
    }
    return 0;
}
