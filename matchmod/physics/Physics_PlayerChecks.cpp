// What a player stands on, how tall it is, how deep it is in water and whether a ladder is in
// front, refreshed around every move.
#include "baselib/geometry/TraceModel.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Physics_Player.h"
#include "renderer/Material.h"

#include <cstdlib>

namespace {
// Probes the space around the clip model and leaves the answers in fields that the move code and
// the other checks read. ProbeGround turns the contacts into groundTrace, groundPlane and walking;
// UpdateStance and DetectLadder depend on those, so they see the ground as last probed.
// UpdateStance also reads the ladder flag and may change the height of the clip model, from which
// MeasureWaterLevel takes its sample points. The gravity normal n points down, so subtracting a
// multiple of n moves a point up.
constexpr float WALKABLE_NORMAL = 0.7f;
// Compared with the speed along up, so it is negative: falling at 250 gives -250 and counts as
// hard, falling at 150 does not.
constexpr float HARD_LANDING_SPEED = -200.0f;
constexpr int LAND_TIMER_MSEC = 250;
constexpr float GROUND_IMPULSE_DIVISOR = 10.0f;
constexpr float LADDER_REACH = 48.0f;

bool IsLadder(const hxTrace& trace) {
    return trace.fraction < 1.0f && trace.contact.material != nullptr &&
           (trace.contact.material->GetSurfaceFlags() & hxMaterial::SURF_LADDER) != 0;
}
}  // namespace

void hxPhysics_Player::ProbeGround() {
    const hxVec3& n = gravityNormal;
    hxVec3& v = current.velocity;
    // Asked before the contacts are refreshed, so the landing test further down can tell a
    // touchdown from standing still.
    const bool hadGroundContacts = TouchesGround();

    if (body.clipModel != nullptr) body.clipModel->Place(current.origin, body.clipModel->axis);
    RefreshContacts();

    groundTrace = hxTrace{};
    groundTrace.endPosition = current.origin;
    groundTrace.endOrientation = body.clipModel != nullptr ? body.clipModel->axis : hxMat3::IDENTITY;
    if (contacts.Num() > 0) {
        groundTrace.fraction = 0.0f;
        groundTrace.contact = contacts[0];
        // The first contact supplies the entity, material and point, but the normal is the
        // direction of the sum of all. In a V of two steep faces, (0.866, 0, 0.5) and (-0.866, 0,
        // 0.5), the result is (0, 0, 1), so the player can stand there although neither face alone
        // is walkable.
        hxVec3 sum(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < contacts.Num(); i++) sum += contacts[i].normal;
        sum.Normalize();
        groundTrace.contact.normal = sum;
    } else {
        groundTrace.fraction = 1.0f;
    }

    if (groundTrace.fraction == 1.0f) {
        groundPlane = false;
        walking = false;
        groundEntity.SetSpawnId(0);
        return;
    }

    const hxContactInfo& contact = groundTrace.contact;
    groundMaterial = contact.material;
    // The number came from the collision code: only a slot of the entity table counts.
    const int num = contact.entityNumber;
    hxEntity* standingOn = (num >= 0 && num < MAX_GENTITIES) ? gameLocal.entities[num] : nullptr;
    if (standingOn != nullptr) {
        groundEntity.Set(standingOn);
    } else {
        groundEntity.SetSpawnId(0);
    }

    // Leaving the ground: moving up and away from it.
    if (-(v * n) > 0.0f && v * contact.normal > 1.0f) {
        // Both conditions are needed: running up a ramp also moves up, but along the surface, so
        // its speed off the contact normal stays near zero and the player remains grounded.
        groundPlane = false;
        walking = false;
        return;
    }
    // Too steep to stand on: one unit away from the slope.
    if (-(n * contact.normal) < WALKABLE_NORMAL) {
        // With gravity straight down the tested value is the normal's z, so 0.7 still counts as
        // ground and slopes beyond about 45 degrees do not. The early return also skips the
        // landing timer and the impact.
        current.origin += contact.normal;
        groundPlane = false;
        walking = false;
        return;
    }

    groundPlane = true;
    walking = true;

    if ((current.moveFlags & MOVE_FLAG_WATERJUMP_TIMER) != 0) {
        // Done before the landing test, which may start the shared timer again for this same
        // touchdown.
        current.moveFlags &= ~(MOVE_FLAG_WATERJUMP_TIMER | MOVE_FLAG_LAND_TIMER);
        current.moveTimer = 0;
    }
    if (!hadGroundContacts && -(v * n) < HARD_LANDING_SPEED) {
        current.moveFlags |= MOVE_FLAG_LAND_TIMER;
        current.moveTimer = LAND_TIMER_MSEC;
    }

    if (owner != nullptr) owner->HandleImpact(groundTrace, v);

    if (hxEntity* ground = groundEntity.GetEntity()) {
        hxImpactInfo info;
        ground->ImpactInfoAt(owner, contact.clipId, contact.point, &info);
        // Zero inverse mass means an immovable ground, and the check also avoids dividing by zero.
        // Otherwise the impulse is a tenth of mass times velocity: with inverse mass 0.02, a fall
        // of -300 pushes with -1500.
        if (info.inverseMass != 0.0f) {
            ground->ApplyImpulseAt(owner, contact.clipId, contact.point,
                                   v / (info.inverseMass * GROUND_IMPULSE_DIVISOR));
        }
    }
}

void hxPhysics_Player::UpdateStance() {
    const hxVec3& n = gravityNormal;
    float target = 0.0f;
    if (current.moveType == PLAYER_MOVE_DEAD) {
        target = pm_deadheight.FloatValue();
    } else {
        if (UpMove() < 0 && !ladder) {
            current.moveFlags |= MOVE_FLAG_CROUCHED;
        } else if ((current.moveFlags & MOVE_FLAG_CROUCHED) != 0) {
            hxTrace up;
            // Standing up needs free room for the whole height difference. With heights of 74 and
            // 38 the model is swept up 36 units, and any hit keeps the player crouched until a
            // later call finds the way clear.
            const float rise = pm_normalheight.FloatValue() - pm_crouchheight.FloatValue();
            Sweep(up, current.origin, current.origin - rise * n);
            if (up.fraction >= 1.0f) current.moveFlags &= ~MOVE_FLAG_CROUCHED;
        }
        if ((current.moveFlags & MOVE_FLAG_CROUCHED) != 0) {
            // A running crouch slide keeps its speed; the crouch speed applies once the slide
            // timer has run out.
            if (current.slideTimer == 0) playerSpeed = crouchSpeed;
            target = pm_crouchheight.FloatValue();
        } else {
            target = pm_normalheight.FloatValue();
            if (groundPlane && current.slideTimer != 0) current.slideTimer = 0;
        }
    }

    if (body.clipModel == nullptr) return;
    hxBounds bounds = body.clipModel->bounds;
    // Building a trace model is needed only when the height changes.
    if (bounds[1].z == target) return;
    bounds[1].z = target;
    hxTraceModel trm;
    const int sides = pm_usecylinder.IntegerValue();
    if (sides != 0) {
        // Zero selects a box. Otherwise the magnitude is the number of sides, and 1 or 2, too few
        // for a prism, become 8; the sign is passed on as a separate switch.
        const int magnitude = std::abs(sides);
        trm.SetupCylinder(bounds, magnitude <= 2 ? 8 : magnitude, sides > 0);
    } else {
        trm.SetupBox(bounds);
    }
    body.clipModel->UseTraceModel(trm);
}

// Samples upward from the feet and stops at the first dry point, so a level of 2 or 3 implies that
// the lower points were wet too. For bounds from 0 to 74 the points lie 1, 37 and 73 units above
// the origin.
void hxPhysics_Player::MeasureWaterLevel() {
    waterLevel = 0;
    waterType = 0;
    if (body.clipModel == nullptr) return;
    const hxVec3& n = gravityNormal;
    const hxBounds& bounds = body.clipModel->bounds;
    const float minZ = bounds[0].z;
    const float maxZ = bounds[1].z;
    auto contentsAt = [&](const hxVec3& point) {
        return gameLocal.Contents(owner, point, nullptr, hxMat3::IDENTITY, -1, owner);
    };

    const int feet = contentsAt(current.origin - (minZ + 1.0f) * n);
    if ((feet & CONTENTS_WATER) == 0) return;
    waterType = feet;
    waterLevel = 1;
    if ((contentsAt(current.origin - ((maxZ - minZ) * 0.5f) * n) & CONTENTS_WATER) == 0) return;
    waterLevel = 2;
    if ((contentsAt(current.origin - (maxZ - 1.0f) * n) & CONTENTS_WATER) != 0) waterLevel = 3;
}

// Sets the ladder flag but does not clear it, so the caller has to reset it beforehand.
// viewForward must be up to date as well.
void hxPhysics_Player::DetectLadder() {
    if (current.moveTimer != 0) return;
    if (walking && ForwardMove() <= 0) return;
    const hxVec3& n = gravityNormal;
    hxVec3 flatForward = viewForward - (viewForward * n) * n;
    flatForward.Normalize();
    // On the ground the ladder must be practically touching; in the air it is found from up to 48
    // units away.
    const float reach = walking ? 1.0f : LADDER_REACH;

    hxTrace feet;
    Sweep(feet, current.origin, current.origin + flatForward * reach);
    if (!IsLadder(feet)) return;

    hxTrace rise;
    // The second look starts higher, 12 units for a step height of 16, or less under a low
    // ceiling. A ladder surface that does not reach that height is ignored.
    Sweep(rise, current.origin, current.origin - (0.75f * stepHeight) * n);
    hxTrace higher;
    Sweep(higher, rise.endPosition, rise.endPosition + flatForward * reach);
    if (!IsLadder(higher)) return;
    ladder = true;
    ladderNormal = higher.contact.normal;
}
