// Arbitrary bits into the snapshot readers of the rigid body, the vehicle monster's body and the
// parametric physics, each read against an empty base; what was read is then stepped and asked
// for its velocities and end times, which must stay defined whatever the values.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "fuzz/support/FuzzSnapshot.h"
#include "matchmod/physics/Physics_Parametric.h"
#include "matchmod/physics/Physics_RigidBody.h"
#include "matchmod/physics/Physics_VehicleMonster.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void ReadInto(hxPhysics& physics, const uint8_t* data, size_t size) {
    FuzzDeltaRead in(data, size);
    physics.UnpackSnapshot(in.reader);
    if (in.delta.GetNumBitsRead() > int(size) * 8 + 32 * 64) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size < 1 || size > 4096) return 0;
    const int kind = data[0] % 3;
    data++;
    size--;
    if (kind == 2) {
        hxPhysics_Parametric mover;
        ReadInto(mover, data, size);
        (void)mover.LinearMoveEndTime();
        (void)mover.AngularMoveEndTime();
        (void)mover.LinearVelocityOf(0);
        (void)mover.AngularVelocityOf(0);
        mover.SyncToTime(gameLocal.gameTime);
        mover.Simulate(16, mover.LastSimTime() + 16);
        (void)mover.MotionFinished();
        return 0;
    }
    hxPhysics_RigidBody plain;
    wzPhysics_VehicleMonster vehicle;
    hxPhysics_RigidBody& body = kind == 0 ? plain : vehicle;
    ReadInto(body, data, size);
    (void)body.LinearVelocityOf(0);
    (void)body.AngularVelocityOf(0);
    (void)body.CenterOfMassWorld();
    body.NotePushed(16);
    body.Simulate(16, 16);
    return 0;
}
