// Arbitrary bits into the articulated figure's snapshot reader, read against an empty base into
// the test ragdoll: a body count other than the figure's drops the snapshot, and whatever was
// taken is then stepped and asked for its velocities and bounds, which must stay defined.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "fuzz/support/FuzzSnapshot.h"
#include "matchmod/physics/Physics_AF.h"
#include "tests/support/AFFigures.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size > 8192) return 0;
    // Room for the largest count a snapshot can name (255 bodies of 12 full values each).
    FuzzDeltaRead in(data, size, 128 * 1024);

    hxPhysics_AF figure;
    testragdoll::Build(figure);
    figure.UnpackSnapshot(in.reader);
    if (figure.BodyCount() != testragdoll::BODY_COUNT) std::abort();
    (void)figure.LinearVelocityOf(0);
    (void)figure.AngularVelocityOf(testragdoll::BODY_COUNT - 1);
    (void)figure.WorldBoundsOf(-1);
    (void)figure.PushedLinearVelocity();
    figure.WakeUp();
    figure.Simulate(16, 16);
    figure.Simulate(16, 32);
    return 0;
}
