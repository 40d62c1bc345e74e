// The player's move modes: ground (with jumping), air, swimming (with the jump out of water),
// the water jump, ladders, the corpse, spectators and noclip.
#include "baselib/math/Math.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Physics_Player.h"
#include "matchmod/physics/PushSolver.h"
#include "renderer/Material.h"

#include <algorithm>
#include <cstdint>

namespace {
// Turns the player's command into a velocity for one step and moves the player by it. The usual
// path is ApplyFriction, CommandScale, a wish direction built from viewForward and viewRight,
// AccelerateToward, then SlideAlongSurfaces, which handles collisions and writes the new origin. A
// corpse only loses speed here, and noclip adds the velocity to the origin itself. The modes share
// current.velocity and read frameTime, the view vectors, walking, groundPlane and waterLevel, so
// RunMove has to set these before it picks a mode.
constexpr int JUMP_THRESHOLD = 10;
constexpr float FLY_RATE = 8.0f;
constexpr float WATER_RATE = 4.0f;
constexpr float SINK_SPEED = 60.0f;
constexpr int WATER_JUMP_MSEC = 2000;
constexpr int SLIDE_TIMER_MAX = 2000;
constexpr float CORPSE_SLOWDOWN = 20.0f;
constexpr float LADDER_SPEED = 100.0f;
constexpr float NOCLIP_FRICTION = 12.0f;
constexpr float NOCLIP_STOP_SPEED = 20.0f;

// Takes out the part of v along n, which must have unit length: (3, 0, -4) across (0, 0, -1) gives
// (3, 0, 0).
hxVec3 Across(const hxVec3& v, const hxVec3& n) { return v - (v * n) * n; }
}  // namespace

bool hxPhysics_Player::TryJump() {
    if (UpMove() < JUMP_THRESHOLD) return false;
    // MOVE_FLAG_JUMP_HELD is set by a jump and cleared in RunMove once upmove drops below 10, so
    // holding the key down gives one jump and not a series.
    if ((current.moveFlags & (MOVE_FLAG_JUMP_HELD | MOVE_FLAG_CROUCHED)) != 0) return false;
    // The length of this vector is 2 * gravity * height, and its square root is the take-off speed
    // that just reaches the height. Gravity 800 and height 49 give 78400, so a speed of 280.
    const hxVec3 j = -gravityVector * 2.0f * jumpHeight;
    const float size = j.Length();
    // Without gravity or height there is no jump to make.
    if (size == 0.0f) return false;
    hxVec3& v = current.velocity;
    const hxVec3& groundNormal = groundTrace.contact.normal;
    // Motion into the ground is first turned along it, so that the jump speed adds to a motion
    // along the plane.
    if (v * groundNormal < 0.0f) v = SlideDirection(groundNormal, v, 0);
    v += (j / size) * hxMath::Sqrt(size);
    // From here on the step counts as airborne: ApplyFriction leaves out ground friction and
    // CommandScale takes upmove into account.
    groundPlane = false;
    walking = false;
    groundEntity.SetSpawnId(0);
    current.moveFlags |= MOVE_FLAG_JUMPED | MOVE_FLAG_JUMP_HELD;
    current.slideTimer = 0;
    return true;
}

void hxPhysics_Player::GroundMove() {
    const hxVec3& n = gravityNormal;
    const hxVec3& groundNormal = groundTrace.contact.normal;
    if (waterLevel > 2 && viewForward * groundNormal > 0.0f) {
        SwimMove();
        return;
    }
    // Tried before ApplyFriction, so the step that takes off loses no speed to ground friction.
    if (TryJump()) {
        if (waterLevel > 1) {
            SwimMove();
        } else {
            AirborneMove();
        }
        return;
    }

    ApplyFriction();
    const float scale = CommandScale();

    // Both view vectors are laid into the ground plane, so walking on a slope asks for motion
    // along the slope and not into or off it.
    viewForward = SlideDirection(groundNormal, Across(viewForward, n), 0);
    viewForward.Normalize();
    viewRight = SlideDirection(groundNormal, Across(viewRight, n), 0);
    viewRight.Normalize();

    hxVec3 wishDir = viewForward * float(ForwardMove()) + viewRight * float(RightMove());
    float wishSpeed = wishDir.Normalize() * scale;
    if (waterLevel != 0) {
        // Wading lowers the top speed: at water level 1 the factor is 1 - 1/3 * 0.5, so a
        // playerSpeed of 240 is capped at 200.
        wishSpeed = std::min(wishSpeed, playerSpeed * (1.0f - float(waterLevel) / 3.0f * 0.5f));
    }

    const bool slick =
        groundMaterial != nullptr && (groundMaterial->GetSurfaceFlags() & hxMaterial::SURF_SLICK) != 0;
    // On slick ground or during knockback the player gets only air acceleration. Gravity is then
    // added too, which makes the player slide downhill; ApplyFriction skips ground friction in the
    // same two cases.
    const bool airRate = (current.moveFlags & MOVE_FLAG_KNOCKBACK_TIMER) != 0 || slick;
    AccelerateToward(wishDir, wishSpeed, airRate ? AirAccelerationRate() : GroundAccelerationRate());
    hxVec3& v = current.velocity;
    if (airRate) v += gravityVector * frameTime;
    // Mode 1 turns the velocity along the ground but keeps its length, so slopes neither slow the
    // player down nor speed the player up.
    v = SlideDirection(groundNormal, v, 1);

    const hxVec3 across = Across(v, n);
    // With no motion across gravity the slide is skipped and the origin stays put. The exact
    // compare can succeed because ApplyFriction sets slow velocities and tiny components to zero.
    if (across.x == 0.0f && across.y == 0.0f && across.z == 0.0f) return;

    gameLocal.push.ClearSavedPositions();
    SlideAlongSurfaces(false, true, true, !gameLocal.isMultiplayer);
}

void hxPhysics_Player::AirborneMove() {
    const hxVec3& n = gravityNormal;
    hxVec3& v = current.velocity;
    // Falling without crouching fills slideTimer at twice the frame time: 500 ms of falling gives
    // 1000 ms of low SLIDE_FRICTION after landing. CountDownTimers drains it again while there is
    // ground contact.
    if (UpMove() >= 0 && v * n > 0.0f) {
        // Summed wide: a timer read from a snapshot may stand anywhere in its 32 bits.
        const int64_t grown = int64_t(current.slideTimer) + 2 * int64_t(frameMsec);
        current.slideTimer = int32_t(std::clamp<int64_t>(grown, 0, SLIDE_TIMER_MAX));
    }
    ApplyFriction();
    const float scale = CommandScale();

    viewForward = Across(viewForward, n);
    viewForward.Normalize();
    viewRight = Across(viewRight, n);
    viewRight.Normalize();

    hxVec3 wishDir = Across(viewForward * float(ForwardMove()) + viewRight * float(RightMove()), n);
    const float wishSpeed = wishDir.Normalize() * scale;
    AccelerateToward(wishDir, wishSpeed, AirAccelerationRate());

    // A ground plane can be present here without walking. The velocity is taken off that plane
    // before the slide starts.
    if (groundPlane) v = ProjectOffPlane(v, groundTrace.contact.normal);
    // Gravity is applied inside the slide, not in this function. Steps are climbed from the air
    // only in multiplayer.
    SlideAlongSurfaces(true, gameLocal.isMultiplayer, false, false);
}

bool hxPhysics_Player::TryWaterJump() {
    if (current.moveTimer != 0 || waterLevel != 2) return false;
    const hxVec3& n = gravityNormal;
    hxVec3 flatForward = Across(viewForward, n);
    flatForward.Normalize();
    // Looks for a ledge: 30 units ahead and 4 up must be solid, and 16 higher, 20 up in all, must
    // be empty. The second test takes contents of any kind as blocked, not just solid ones.
    hxVec3 spot = current.origin + 30.0f * flatForward - 4.0f * n;
    if ((gameLocal.Contents(owner, spot, nullptr, hxMat3::IDENTITY, -1, owner) & CONTENTS_SOLID) == 0) return false;
    spot -= 16.0f * n;
    if (gameLocal.Contents(owner, spot, nullptr, hxMat3::IDENTITY, -1, owner) != 0) return false;
    // Replaces the old velocity outright. The flag and timer below make RunMove choose
    // WaterJumpStep in the following steps as well.
    current.velocity = 200.0f * viewForward - 350.0f * n;
    current.moveFlags |= MOVE_FLAG_WATERJUMP_TIMER;
    current.moveTimer = WATER_JUMP_MSEC;
    return true;
}

void hxPhysics_Player::SwimMove() {
    if (TryWaterJump()) {
        WaterJumpStep();
        return;
    }
    const hxVec3& n = gravityNormal;
    hxVec3& v = current.velocity;
    ApplyFriction();
    const float scale = CommandScale();
    hxVec3 wish;
    if (scale != 0.0f) {
        wish = scale * (viewForward * float(ForwardMove()) + viewRight * float(RightMove())) -
               scale * float(UpMove()) * n;
    } else {
        // With no input the player sinks slowly. This wish stands in for gravity, which the slide
        // below is told not to apply.
        wish = SINK_SPEED * n;
    }
    hxVec3 wishDir = wish;
    // Swimming reaches at most half of playerSpeed: a full forward command at 240 wishes for 240
    // and is cut to 120.
    const float wishSpeed = std::min(wishDir.Normalize(), 0.5f * playerSpeed);
    AccelerateToward(wishDir, wishSpeed, WATER_RATE);

    const hxVec3& groundNormal = groundTrace.contact.normal;
    // Swimming against the ground turns the motion along it and then restores the old speed, so a
    // dive to the bottom goes on as a glide.
    if (groundPlane && v * groundNormal < 0.0f) {
        const float speed = v.Length();
        v = ProjectOffPlane(v, groundNormal);
        v.Normalize();
        v *= speed;
    }
    SlideAlongSurfaces(false, true, false, false);
}

// Reads no command and applies no friction: the launch velocity and gravity alone carry the
// player.
void hxPhysics_Player::WaterJumpStep() {
    SlideAlongSurfaces(true, true, false, false);
    const hxVec3& n = gravityNormal;
    current.velocity += n * frameTime;
    // As soon as the velocity points along gravity the jump is over, even with time left on the
    // timer, and the next step chooses its mode afresh.
    if (current.velocity * n > 0.0f) {
        current.moveFlags &= ~MOVE_FLAG_ALL_TIMERS;
        current.moveTimer = 0;
    }
}

void hxPhysics_Player::ClimbMove() {
    const hxVec3& n = gravityNormal;
    hxVec3& v = current.velocity;
    // Sideways speed from the last step is dropped and replaced by a pull of 100 against
    // ladderNormal; only the motion along gravity carries over.
    v = (v * n) * n - LADDER_SPEED * ladderNormal;

    // The view pitch sets the climb direction. Looking level gives 0.5 * 2.5 = 1.25, clamped to 1,
    // full climb; looking 30 degrees down gives 0; from a dot product of 0.9 on, forward climbs
    // down at full rate.
    const float upScale = std::clamp((-(n * viewForward) + 0.5f) * 2.5f, -1.0f, 1.0f);
    const float scale = CommandScale();
    hxVec3 wish = -0.9f * n * upScale * scale * float(ForwardMove());
    if (RightMove() != 0) {
        hxVec3 right = Across(viewRight, n);
        // Sideways motion is kept in the ladder's face, so strafing neither leaves the ladder nor
        // presses into it.
        right -= (right * ladderNormal) * ladderNormal;
        right.Normalize();
        // With the player's back to the ladder the side is flipped, so the right key moves the
        // same way along it as when facing it.
        if (ladderNormal * viewForward > 0.0f) right = -right;
        wish += 2.0f * right * scale * float(RightMove());
    }
    if (UpMove() != 0) wish += -0.5f * n * scale * float(UpMove());

    ApplyFriction();
    hxVec3 wishDir = wish;
    const float wishSpeed = wishDir.Normalize();
    AccelerateToward(wishDir, wishSpeed, GroundAccelerationRate());

    // Limits climbing and sliding to 100 either way. Falling at 150 makes up -150, and adding n *
    // -50 brings the fall back to 100.
    const float up = -(v * n);
    if (up < -LADDER_SPEED) {
        v += n * (up + LADDER_SPEED);
    } else if (up > LADDER_SPEED) {
        v += n * (up - LADDER_SPEED);
    }

    // With no wish to climb, one gravity step per frame works against the vertical motion,
    // whichever way it goes. Once the sign flips the vertical part is removed, so the player comes
    // to rest and does not swing around zero.
    if (wishDir * n == 0.0f) {
        if (v * n < 0.0f) {
            v += gravityVector * frameTime;
            if (v * n > 0.0f) v = Across(v, n);
        } else {
            v -= gravityVector * frameTime;
            if (v * n < 0.0f) v = Across(v, n);
        }
    }
    SlideAlongSurfaces(false, ForwardMove() > 0, false, false);
}

// Takes a fixed 20 off the speed per step, whatever the frame length: 50, 30, 10, then 0.
void hxPhysics_Player::CorpseMove() {
    if (!walking) return;
    hxVec3& v = current.velocity;
    const float speed = v.Length();
    if (speed - CORPSE_SLOWDOWN > 0.0f) {
        v.Normalize();
        v *= speed - CORPSE_SLOWDOWN;
    } else {
        v.Zero();
    }
}

void hxPhysics_Player::FlyingMove() {
    ApplyFriction();
    const hxVec3& n = gravityNormal;
    const float scale = CommandScale();
    hxVec3 wish(0.0f, 0.0f, 0.0f);
    // Without input the wish stays zero and AccelerateToward adds nothing, so a spectator glides
    // to a stop by friction alone.
    if (scale != 0.0f) {
        wish = scale * (viewForward * float(ForwardMove()) + viewRight * float(RightMove())) -
               scale * float(UpMove()) * n;
    }
    hxVec3 wishDir = wish;
    const float wishSpeed = wishDir.Normalize();
    AccelerateToward(wishDir, wishSpeed, FLY_RATE);
    SlideAlongSurfaces(false, false, false, false);
}

void hxPhysics_Player::PassThroughMove() {
    hxVec3& v = current.velocity;
    if (pm_frictionoverride.FloatValue() > -1.0f) {
        ApplyFriction();
    } else {
        const float speed = v.Length();
        if (speed < NOCLIP_STOP_SPEED) {
            v.Zero();
        } else {
            const float control = std::max(0.3f * playerSpeed, speed);
            // The factor works out as 1 - 12 * frameTime: a step of 16 ms keeps 0.808 of the
            // speed, and the max stops a long step from reversing it.
            v *= std::max(0.0f, control - control * NOCLIP_FRICTION * frameTime) / control;
        }
    }
    const hxVec3& n = gravityNormal;
    const float scale = CommandScale();
    const hxVec3 wish = scale * (viewForward * float(ForwardMove()) + viewRight * float(RightMove())) -
                        scale * float(UpMove()) * n;
    hxVec3 wishDir = wish;
    const float wishSpeed = scale * wishDir.Normalize();
    AccelerateToward(wishDir, wishSpeed, GroundAccelerationRate());
    // No sweep is made here, which is what lets this mode pass through walls.
    current.origin += frameTime * v;
}
