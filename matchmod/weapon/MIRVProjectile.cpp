// wzMIRVProjectile: a carrier that, a set time after it is spawned, releases its warheads fanned
// out evenly round its flight direction and then explodes.
#include "matchmod/weapon/DriftingProjectile.h"
#include "matchmod/game/GameLocal.h"

#include <cmath>

// Spawn only arms a delayed event, and LaunchWarheadsEvent does the work when it fires, taking the
// warhead definition and count from the spawn arguments. Each warhead is spawned, prepared and
// launched in that order, from the carrier's origin and at right angles to its flight. The
// carrier's explosion is queued last, after the launch loop.
HX_CLASS_DECLARATION_EVENTS(hxProjectile, wzMIRVProjectile)
HX_EVENT(EV_LaunchWarheads, wzMIRVProjectile::LaunchWarheadsEvent)
HX_END_CLASS

int wzMIRVProjectile::WarheadCount(float value) {
    // Written as a negated test so that NaN gives 0 too; with the cap checked before the cast, the
    // value always fits an int. 3.9 gives 3.
    if (!(value > 0.0f)) return 0;
    if (value >= float(MAX_WARHEADS)) return MAX_WARHEADS;
    return int(value);
}

void wzMIRVProjectile::Spawn() { PostEventAfterSec(&EV_LaunchWarheads, spawnArgs.GetFloat("warhead_fuse", "0")); }

void wzMIRVProjectile::LaunchWarheadsEvent() {
    const hxStr warheadDef = spawnArgs.GetString("def_warhead", "");
    if (warheadDef.Length() == 0) return;
    const int count = WarheadCount(spawnArgs.GetFloat("warhead_count", "0"));

    const hxVec3 origin = flightPhysics.OriginOf(0);
    const hxMat3 axis = flightPhysics.AxisOf(0);
    hxVec3 forward = axis[0];
    if (forward.x != 0.0f || forward.y != 0.0f || forward.z != 0.0f) forward.Normalize();
    const hxMat3 side = axis[1].ToMat3();
    hxEntity* ownerEntity = OwnerEntity();

    for (int i = 0; i < count; i++) {
        hxMat3 turned = side;
        // Turns the sideways axis about the flight direction: 4 warheads get 0, 90, 180 and 270
        // degrees.
        turned.RotateAboutVector(forward, float(i) * (360.0f / float(count)));
        const hxVec3 dir = turned[0];
        hxEntity* spawned = gameLocal.SpawnEntityByDefName(warheadDef.Text());
        // A warhead must fly as a projectile; a definition of anything else releases none.
        if (spawned == nullptr || !spawned->IsType(hxProjectile::Type)) {
            if (spawned != nullptr) spawned->PostEventAfterMs(&EV_Remove, 0);
            gameLocal.Warning("def_warhead '%s' of '%s' is no projectile", warheadDef.Text(), name.Text());
            break;
        }
        auto* warhead = static_cast<hxProjectile*>(spawned);
        // The carrier is passed as launcher so that a warhead starting at its origin does not
        // collide with it.
        warhead->PrepareToLaunch(ownerEntity, origin, dir, this, nullptr);
        warhead->Launch(origin, dir, dir, 0.0f, 1.0f);
    }

    gameLocal.PlayEffect(gameLocal.GetEffect(spawnArgs, "fx_impact", nullptr), origin, axis, false,
                         hxVec3(0.0f, 0.0f, 0.0f), false, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    PostEventAfterMs(&EV_Explode, 0);
}
