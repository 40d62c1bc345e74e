// One player move: the physics step, the fixed order of checks and modes, the timers, and the
// friction, command scale and acceleration every mode shares.
#include "baselib/math/Math.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Physics_Player.h"
#include "renderer/Material.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// Runs one step for the player. A player bound to a master is simply carried along by it;
// otherwise RunMove resets the per-step state, probes the surroundings, runs one movement mode and
// probes again. Friction, command scale and acceleration are helpers for those modes and depend on
// frameTime, playerSpeed, walking and groundMaterial, so they give sensible results only inside a
// running step.
constexpr float STOP_SPEED = 100.0f;
constexpr float GROUND_FRICTION = 6.0f;
constexpr float SLIDE_FRICTION = 0.5f;
constexpr float SPECTATOR_FRICTION = 3.0f;
constexpr float WATER_FRICTION = 2.0f;
}  // namespace

float hxPhysics_Player::GroundAccelerationRate() const { return gameLocal.isMultiplayer ? 15.0f : 10.0f; }
float hxPhysics_Player::AirAccelerationRate() const { return gameLocal.isMultiplayer ? 1.18f : 1.0f; }

bool hxPhysics_Player::Simulate(int stepMsec, int) {
    // Reset here because RunMove measures water only in single player. In multiplayer the level
    // stays 0 and the water branches do not apply.
    waterLevel = 0;
    waterType = 0;
    const hxVec3 oldOrigin = current.origin;
    if (body.clipModel != nullptr) body.clipModel->UnlinkFromSectors();

    if (master != nullptr) {
        hxVec3 masterOrigin(0.0f, 0.0f, 0.0f);
        hxMat3 masterAxis = hxMat3::IDENTITY;
        if (owner != nullptr) owner->MasterFrame(masterOrigin, masterAxis);
        current.origin = masterOrigin + current.localOrigin * masterAxis;
        LinkAtOrigin();
        // A step of no length has no speed to give.
        if (stepMsec > 0) current.velocity = (current.origin - oldOrigin) / (float(stepMsec) * 0.001f);
        const float yaw = masterAxis[0].ToYaw();
        masterDeltaYaw = yaw - masterYaw;
        masterYaw = yaw;
        return true;
    }

    WakeContactEntities();
    RunMove(stepMsec);

    if (owner != nullptr) {
        LinkAtOrigin();
        if (body.clipModel != nullptr && LiesOutsideWorld()) {
            gameLocal.Warning("clip model outside world bounds for entity '%s' at (%s)", owner->NameText(),
                              current.origin.ToString(0));
        }
    }
    return true;
}

void hxPhysics_Player::RunMove(int msec) {
    walking = false;
    groundPlane = false;
    ladder = false;
    frameMsec = msec;
    frameTime = float(msec) * 0.001f;
    playerSpeed = walkSpeed;
    // These flags and stepRise describe a single step, so they are cleared before a mode can set
    // them.
    current.moveFlags &= ~(MOVE_FLAG_JUMPED | MOVE_FLAG_STEPPED_UP | MOVE_FLAG_STEPPED_DOWN);
    current.stepRise = 0.0f;
    // Done before the frozen check, so letting go of jump counts even while the player cannot
    // move.
    if (command.upmove < 10) current.moveFlags &= ~MOVE_FLAG_JUMP_HELD;

    if (current.moveType == PLAYER_MOVE_FROZEN) return;

    // The push is taken out before the mode runs and added back at the end of the normal path, so
    // friction, acceleration and collisions act on the player's own motion alone.
    current.velocity -= current.pushVelocity;

    viewForward = viewAngles.ToForward() * GravityAxis();
    // With gravity along (0, 0, -1) and a view along (1, 0, 0) this gives (0, -1, 0), the player's
    // right.
    viewRight = gravityNormal.Cross(viewForward);
    viewRight.Normalize();

    if (current.moveType == PLAYER_MOVE_SPECTATOR || pm_forcespectatormove.IntegerValue() != 0) {
        FlyingMove();
        CountDownTimers();
        ClearPushVelocities();
        return;
    }
    if (current.moveType == PLAYER_MOVE_NOCLIP) {
        PassThroughMove();
        CountDownTimers();
        ClearPushVelocities();
        return;
    }
    if (current.moveType == PLAYER_MOVE_DEAD) {
        // Clearing the command keeps a dead player's input out of the stance update and everything
        // else that follows.
        command.forwardmove = 0;
        command.rightmove = 0;
        command.upmove = 0;
    }

    const bool multiplayer = gameLocal.isMultiplayer;
    if (!multiplayer) MeasureWaterLevel();
    // The probes have to come before the choice of mode, which reads their results, and before
    // CountDownTimers, which drains the slide timer only if groundPlane is set.
    ProbeGround();
    if (!multiplayer) DetectLadder();
    UpdateStance();
    CountDownTimers();

    // The order is the priority: death beats a ladder, a ladder beats a running water jump, and a
    // water jump beats swimming.
    if (current.moveType == PLAYER_MOVE_DEAD) {
        CorpseMove();
    } else if (ladder) {
        ClimbMove();
    } else if (multiplayer) {
        if (walking) {
            GroundMove();
        } else {
            AirborneMove();
        }
    } else if ((current.moveFlags & MOVE_FLAG_WATERJUMP_TIMER) != 0) {
        WaterJumpStep();
    } else if (waterLevel > 1) {
        SwimMove();
    } else if (walking) {
        GroundMove();
    } else {
        AirborneMove();
    }

    if (!multiplayer) MeasureWaterLevel();
    // Probed again because the mode has moved the player; the ground state left behind then fits
    // the new origin.
    ProbeGround();

    current.velocity += current.pushVelocity;
    current.lastPushVelocity = current.pushVelocity;
    current.pushVelocity.Zero();
}

void hxPhysics_Player::CountDownTimers() {
    if (current.moveTimer != 0) {
        if (current.moveTimer > frameMsec) {
            current.moveTimer -= frameMsec;
        } else {
            current.moveTimer = 0;
            // All the timer flags share the one moveTimer, so they end together. A timer of 2000
            // at 16 ms per step runs out on step 125.
            current.moveFlags &= ~MOVE_FLAG_ALL_TIMERS;
        }
    }
    if (groundPlane && current.slideTimer != 0) {
        current.slideTimer = current.slideTimer > frameMsec ? current.slideTimer - frameMsec : 0;
    }
}

void hxPhysics_Player::ApplyFriction() {
    hxVec3& v = current.velocity;
    const hxVec3& n = gravityNormal;
    hxVec3 w = v;
    // The part along gravity counts twice while walking, as it always has.
    if (walking) w = v + (v * n) * n;
    const float speed = w.Length();
    // Stops a crawl completely and also keeps the division by speed below away from zero.
    if (speed < 1.0f) {
        v.Zero();
        return;
    }
    float drop = 0.0f;
    const float overrideValue = pm_frictionoverride.FloatValue();
    if (overrideValue > -1.0f) {
        drop = speed * overrideValue * frameTime;
    } else if (current.moveType == PLAYER_MOVE_SPECTATOR) {
        drop = speed * SPECTATOR_FRICTION * frameTime;
    } else if (walking && waterLevel <= 1) {
        const bool slick = groundMaterial != nullptr && (groundMaterial->GetSurfaceFlags() & hxMaterial::SURF_SLICK) != 0;
        if (!slick && (current.moveFlags & MOVE_FLAG_KNOCKBACK_TIMER) == 0) {
            // Below 100 the friction acts as if the speed were 100, so a slow walker stops
            // quickly. At speed 50 and 16 ms the drop is 100 * 6 * 0.016 = 9.6, leaving 40.4.
            const float control = std::max(STOP_SPEED, speed);
            drop = control * (current.slideTimer > 0 ? SLIDE_FRICTION : GROUND_FRICTION) * frameTime;
        }
    } else {
        // At water level 0 this is no drop at all, so flight through the air is not braked unless
        // the override is set.
        drop = speed * WATER_FRICTION * float(waterLevel) * frameTime;
    }
    v *= std::max(0.0f, speed - drop) / speed;
    for (int i = 0; i < 3; i++) {
        if (std::fabs(v[i]) < 1e-5f) v[i] = 0.0f;
    }
}

// Returns the factor that turns command units into speed, so that a diagonal is no faster than a
// straight line. Forward 127 alone and forward 127 with right 127 both yield a wish of
// playerSpeed, while forward 64 alone yields 64/127 of it.
float hxPhysics_Player::CommandScale() const {
    const int f = ForwardMove();
    const int r = RightMove();
    // While walking, upmove must not count, or holding it would lower the speed along the ground.
    const int u = walking ? 0 : UpMove();
    const int peak = std::max({std::abs(f), std::abs(r), std::abs(u)});
    if (peak == 0) return 0.0f;
    const float total = hxMath::Sqrt(float(f * f + r * r + u * u));
    return playerSpeed * float(peak) / (127.0f * total);
}

// Adds only the speed still missing along wishDir, which must be a unit vector, and never brakes.
// Wishing for 200 while moving at 150, with rate 10 and 16 ms, adds 32 of the missing 50; the next
// step adds the last 18.
void hxPhysics_Player::AccelerateToward(const hxVec3& wishDir, float wishSpeed, float rate) {
    const float add = wishSpeed - current.velocity * wishDir;
    if (add <= 0.0f) return;
    if (pm_acceloverride.FloatValue() > 0.0f) rate = pm_acceloverride.FloatValue();
    current.velocity += std::min(add, rate * frameTime * wishSpeed) * wishDir;
}
