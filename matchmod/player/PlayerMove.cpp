// The player's move step: how it may move and what it collides with, the command through its
// physics, its eye height and movement flags, jump and ladder sounds, the squad direction, the
// view bob and the landing check; and what it does to the entities it runs into.
#include "matchmod/player/Player.h"

#include "baselib/math/Math.h"
#include "baselib/msg/BitMsg.h"
#include "framework/aas/AASFile.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameNetwork.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AI.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Contents and clip masks of the move kinds; the numbers are what other code tests for.
constexpr int CONTENTS_NONE = 0;
constexpr int CONTENTS_CORPSE_SET = 1040;
constexpr int CONTENTS_PLAYER_BODY = 256;
constexpr int CONTENTS_COMBAT_BOX = 1;
constexpr int CLIPMASK_GHOST = 9;
// The number is CLIPMASK_GHOST's 9 plus the 256 of CONTENTS_PLAYER_BODY, so the two masks differ
// only in whether player bodies stop the move.
constexpr int CLIPMASK_PLAYER = 265;

// The view acceleration a jump records.
constexpr float JUMP_VIEW_ACCEL = 200.0f;
constexpr int SOUND_CHANNEL_JUMP = 4;
// The jump as an entity event: the clients play "snd_jump" for it.
constexpr int PLAYER_EVENT_JUMP = 11;
// A ladder sound each time the origin crosses a multiple of this height.
constexpr float LADDER_STEP_HEIGHT = 32.0f;
// An AI underfoot: a moving player speeds up by this, a still one slides off.
constexpr float AI_RIDE_SCALE = 1.1f;
constexpr float AI_RIDE_MIN_SPEED_SQR = 0.1f;
// The squad direction never grows past this, and starts at this many units along the view.
constexpr float SQUAD_DIRECTION_MAX = 1024.0f;
constexpr float SQUAD_DIRECTION_START = 50.0f;
// The step-up offset fades over this many ms; the landing dip goes down and back up.
constexpr int STEP_SMOOTH_MSEC = 200;
constexpr int LANDING_DEFLECT_MSEC = 150;
constexpr int LANDING_RETURN_MSEC = 300;
// The bob's height never passes this.
constexpr float BOB_MAX_HEIGHT = 6.0f;
// Crouched bobs are this much stronger in pitch and roll.
constexpr float CROUCH_BOB_SCALE = 3.0f;
// The bob's angle grows with the speed from at least this.
constexpr float BOB_MIN_SPEED = 200.0f;

// The vector no longer than the length; zero stays zero.
hxVec3 ClampedLength(const hxVec3& v, float maxLength) {
    const float lengthSqr = v.LengthSqr();
    // Comparing squares avoids a root for short vectors and keeps zero away from InvSqrt. With a
    // limit of 1024, (2000, 0, 0) is scaled by 0.512, while (300, 0, 0) comes back untouched.
    if (lengthSqr <= maxLength * maxLength) return v;
    return v * (maxLength * hxMath::InvSqrt(lengthSqr));
}

}  // namespace

// Settles contents, move type and clip mask, steps the physics, then derives eye height, flags,
// sounds, squad direction, bob and landing from the result. The later parts read flags and
// velocity set by the earlier ones, so their order matters.
void hxPlayer::Move() {
    // Taken before the step overwrites them: the ladder sound compares heights across the move,
    // and CheckLanding needs the falling velocity that the ground contact ends.
    const hxVec3 oldOrigin = physicsObj.OriginOf();
    const hxVec3 oldVelocity = physicsObj.LinearVelocityOf();
    const hxVec3 pushVelocity = physicsObj.PushedLinearVelocity();

    physicsObj.AssignStepHeight(pm_stepsize.FloatValue());
    physicsObj.AssignJumpHeight(pm_jumpheight.FloatValue());

    // Only a client compares instances. There, a player in another instance than the local one
    // moves like a spectator, without contents, so it can't block anyone; elsewhere local stays
    // null and the test is false.
    const hxPlayer* local = gameLocal.isClient ? gameLocal.GetLocalPlayer() : nullptr;
    const bool elsewhere = local != nullptr && local->CurrentInstance() != CurrentInstance();
    const bool dead = health <= 0;
    const int bodyContents = CONTENTS_PLAYER_BODY | (combatBox ? CONTENTS_COMBAT_BOX : 0);
    int contents = bodyContents;
    int type = PLAYER_MOVE_NORMAL;
    // The first match wins: noclip, then spectating, then death, then the freezes. A frozen player
    // keeps its body contents, 256 or 257 with the combat box, and so stays solid while it can't
    // move.
    if (noclip) {
        contents = CONTENTS_NONE;
        type = PLAYER_MOVE_NOCLIP;
    } else if (spectating || elsewhere) {
        contents = CONTENTS_NONE;
        type = PLAYER_MOVE_SPECTATOR;
    } else if (dead) {
        contents = CONTENTS_CORPSE_SET;
        type = PLAYER_MOVE_DEAD;
    } else if (gameLocal.inCinematic || (thirdFlags & PLAYER_THIRD_OBJECTIVE_FAILED) != 0 ||
               gameLocal.GetCamera() != nullptr || cameraViewEntity.GetEntity() != nullptr || influenceLevel == 2) {
        type = PLAYER_MOVE_FROZEN;
    }
    physicsObj.AssignContents(contents);
    physicsObj.AssignMovementType(type);
    // Chosen from the states themselves rather than from the move type, so a living player in
    // noclip has no contents but still carries the player mask.
    physicsObj.AssignClipMask(spectating || elsewhere || dead ? CLIPMASK_GHOST : CLIPMASK_PLAYER);

    physicsObj.AssignDebugLevel(g_debugMove.BoolValue());
    // The step below works from this command and these view angles, so they must be handed over
    // before RunPhysicsStep.
    physicsObj.AcceptCommand(usercmd, viewAngles);
    EnableThinking(TH_PHYSICS);

    // A corpse moves once per game frame, not again on each repeated prediction frame, and takes
    // the push its death gave it first.
    if (!dead) {
        RunPhysicsStep();
    } else if (gameLocal.newFrame) {
        ApplyTimedPush();
        RunPhysicsStep();
    }

    // Where the AI finds the player on its navigation files.
    if (!gameLocal.isMultiplayer) UpdateNavigationLocations();

    // Read after the step, so eye height and the crouched flag follow the stance the physics ended
    // in, not the one the command asked for.
    const bool crouched = physicsObj.FlagZeroSetUnbound();
    float targetEye = pm_normalviewheight.FloatValue();
    if (spectating) {
        targetEye = 0.0f;
    } else if (dead) {
        targetEye = pm_deadviewheight.FloatValue();
    } else if (crouched) {
        targetEye = pm_crouchviewheight.FloatValue();
    } else if (vehicleSeat.Vehicle() != nullptr) {
        targetEye = 0.0f;
    }
    if (eyeHeight != targetEye) {
        const float rate = pm_crouchrate.FloatValue();
        // The rate is the share of the old height kept on each call: going from 68 to 32 at 0.87
        // gives 32 * 0.13 + 68 * 0.87 = 63.32. A rate of 0 jumps at once and 1 never moves.
        // Spectators skip the blend.
        eyeHeight = spectating ? targetEye : targetEye * (1.0f - rate) + eyeHeight * rate;
    }

    if (!noclip) {
        // Here the flags are forced instead of read from the physics. Both state bits are cleared,
        // then influence level 2 alone puts the player back on the ground. Clearing the jumped bit
        // also keeps the jump kick and sound below from running.
        if (gameLocal.inCinematic || influenceLevel == 2) {
            SetPlayerFlag(stateFlags, PLAYER_STATE_ON_GROUND | PLAYER_STATE_ON_LADDER, false);
            SetPlayerFlag(stateFlags, PLAYER_STATE_ON_GROUND, influenceLevel == 2);
            SetPlayerFlag(movementFlags, PLAYER_MOVEMENT_JUMPED | PLAYER_MOVEMENT_CROUCHED, false);
        } else {
            SetPlayerFlag(movementFlags, PLAYER_MOVEMENT_CROUCHED, crouched);
            SetPlayerFlag(stateFlags, PLAYER_STATE_ON_GROUND, physicsObj.IsWalking());
            SetPlayerFlag(stateFlags, PLAYER_STATE_ON_LADDER, OnLadder());
            SetPlayerFlag(movementFlags, PLAYER_MOVEMENT_JUMPED, physicsObj.JumpedThisFrame());
        }
    }

    if (const hxEntity* under = physicsObj.GroundEntity(); under != nullptr && under->IsType(hxAI::Type)) {
        const hxVec3 v = physicsObj.LinearVelocityOf();
        // Only horizontal speed decides, and the bound is squared, so about 0.32 units per second
        // counts as moving. The scaling takes in the vertical part too.
        if (v.x * v.x + v.y * v.y >= AI_RIDE_MIN_SPEED_SQR) {
            physicsObj.AssignLinearVelocity(v * AI_RIDE_SCALE);
        } else {
            // A still player is sent straight away from the middle of the AI's bounds at pm_speed.
            // Height is dropped before normalizing so that the whole speed goes sideways, and the
            // vertical velocity is kept.
            const hxVec3 centre = under->PhysicsWorldBounds().GetCenter();
            hxVec3 away = physicsObj.OriginOf() - centre;
            away.z = 0.0f;
            away.Normalize();
            const float speed = pm_speed.FloatValue();
            physicsObj.AssignLinearVelocity(hxVec3(away.x * speed, away.y * speed, v.z));
        }
    }

    if ((movementFlags & PLAYER_MOVEMENT_JUMPED) != 0) {
        RecordWeaponKick(hxVec3(0.0f, 0.0f, JUMP_VIEW_ACCEL));
        if (!dead) {
            // A client moving somebody else's player stays silent here, because the server's jump
            // event brings that sound.
            const bool ownView = entityNumber == gameLocal.localClientNum || entityNumber == MAX_GENTITIES - 1;
            if (gameLocal.isServer || ownView) StartSoundByKey("snd_jump", SOUND_CHANNEL_JUMP, 0, false, nullptr);
            if (gameLocal.isServer) {
                uint8_t buffer[16];
                hxBitMsg msg;
                msg.Init(buffer, sizeof(buffer));
                msg.BeginWriting();
                // The reader must take the fields in this order and with these widths. They add up
                // to 48 bits, 6 of the buffer's 16 bytes.
                msg.WriteBits(UNRELIABLE_EVENT, 8);
                msg.WriteBits(gameLocal.GetSpawnId(this), 32);
                msg.WriteBits(PLAYER_EVENT_JUMP, 8);
                const int area = gameLocal.renderWorld != nullptr ? gameLocal.renderWorld->PointInArea(physicsObj.OriginOf())
                                                                  : -1;
                gameLocal.SendUnreliableMessagePVS(msg, this, area, -1);
            }
        }
    }

    if ((stateFlags & PLAYER_STATE_ON_LADDER) != 0) {
        // Whole steps are compared, so climbing from 63 to 65 goes from 1 to 2 and sounds, while
        // moving from 65 to 90 stays at 2 and is silent. Several steps crossed in one move still
        // give one sound.
        const int before = int(oldOrigin.z / LADDER_STEP_HEIGHT);
        const int now = int(physicsObj.OriginOf().z / LADDER_STEP_HEIGHT);
        if (before != now) StartSoundByKey("snd_stepladder", SND_CHANNEL_ANY, 0, false, nullptr);
    }

    UpdateSquadDirection();
    // Runs before CheckLanding, which sets the landing time and offset, so a new landing's dip
    // first shows on the next move.
    UpdateViewBob(pushVelocity);
    if (!noclip) {
        // When a snapshot has moved the body past part of its fall, the fall noted by
        // NoteSkippedFall is judged instead, since the state before this step may no longer show
        // it.
        if (movingOnRemoteClock && remoteFallShown) CheckLanding(remoteFallOrigin, remoteFallVelocity);
        else CheckLanding(oldOrigin, oldVelocity);
    }
    // Cleared even in noclip, so that a noted fall serves one move at most and NoteSkippedFall can
    // take a new one.
    remoteFallShown = false;
}

// Builds the view's bob angles and offset from the speed, the step-up and the last landing. It
// also sets xySpeed, which UpdateMovementFlags uses to tell standing from moving.
void hxPlayer::UpdateViewBob(const hxVec3& pushedVelocity) {
    // The pushed part is taken out so that being carried along doesn't count as walking.
    hxVec3 v = noclip ? hxVec3(0.0f, 0.0f, 0.0f) : physicsObj.LinearVelocityOf() - pushedVelocity;
    const hxVec3& g = physicsObj.GravityDirection();
    // Removing the part along gravity leaves the speed across it: (300, 0, -200) under gravity (0,
    // 0, -1) gives 300.
    xySpeed = (v - (v * g) * g).Length();

    const bool crouched = physicsObj.FlagZeroSetUnbound();
    const bool bobs = physicsObj.TouchesGround() && influenceLevel != 2 && !(gameLocal.isMultiplayer && spectating) &&
                      (usercmd.forwardmove != 0 || usercmd.rightmove != 0) && xySpeed > 5.0f;
    if (bobs) {
        const float bobMove = crouched ? pm_crouchbob.FloatValue()
                                       : (1.0f - runFraction) * pm_walkbob.FloatValue() + runFraction * pm_runbob.FloatValue();
        // The low seven bits run through half a sine wave and the eighth picks the foot, so a full
        // cycle of 256 is two steps. At 200 the phase is 72 of 127, the sine about 0.98 and the
        // foot 1. The cast drops any fraction of the advance.
        const int n = int(float(bobCycle) + bobMove * float(gameLocal.frameMsec));
        bobCycle = n & 255;
        bobFoot = (n >> 7) & 1;
        bobFracSin = std::fabs(std::sin(float(n & 127) / 127.0f * hxMath::PI));
    } else {
        bobCycle = 0;
        bobFoot = 0;
        bobFracSin = 0.0f;
    }

    viewBobAngles.Zero();
    if (zoomed) {
        // Zeroing the sine also removes the bob's height further down; the step-up and landing
        // offsets still apply while zoomed.
        bobCycle = 0;
        bobFoot = 0;
        bobFracSin = 0.0f;
    } else {
        const hxMat3 axis = viewAngles.ToMat3() * physicsObj.GravityAxis();
        viewBobAngles.pitch += (v * axis[0]) * pm_runpitch.FloatValue();
        viewBobAngles.roll -= (v * axis[1]) * pm_runroll.FloatValue();
        // The floor gives slow walking a visible sway. It adds nothing at rest, where bobFracSin
        // is 0.
        const float speed = std::max(xySpeed, BOB_MIN_SPEED);
        const float crouchScale = crouched ? CROUCH_BOB_SCALE : 1.0f;
        viewBobAngles.pitch += bobFracSin * pm_bobpitch.FloatValue() * speed * crouchScale;
        float roll = bobFracSin * pm_bobroll.FloatValue() * speed * crouchScale;
        if (bobFoot == 1) roll = -roll;
        viewBobAngles.roll += roll;
    }

    viewBob.Zero();
    const int now = gameLocal.gameTime;
    if (physicsObj.SteppedThisFrame()) {
        const int dt = now - stepUpTime;
        if (dt < STEP_SMOOTH_MSEC) {
            // What is left of an earlier step is carried into the new one, so quick stairs don't
            // jerk the view. A rise of 16 followed 50 ms later by another gives 150 * 16 / 200 +
            // 16 = 28, before the cap of two step heights.
            stepUpDelta = float(STEP_SMOOTH_MSEC - dt) * stepUpDelta / float(STEP_SMOOTH_MSEC) + physicsObj.StepRiseOf();
        } else {
            stepUpDelta = physicsObj.StepRiseOf();
        }
        stepUpDelta = std::min(stepUpDelta, 2.0f * pm_stepsize.FloatValue());
        stepUpTime = now;
    }
    if (const int dt = now - stepUpTime; dt < STEP_SMOOTH_MSEC) {
        // Added along gravity, this holds the eye near its old height right after the step and
        // lets it rise evenly: a rise of 16 leaves 12 after 50 ms and nothing at 200.
        viewBob += g * (float(STEP_SMOOTH_MSEC - dt) * stepUpDelta / float(STEP_SMOOTH_MSEC));
    }

    const float height = std::min(BOB_MAX_HEIGHT, bobFracSin * xySpeed * pm_bobup.FloatValue());
    viewBob -= g * height;

    const int sinceLanding = now - landingTime;
    float dip = 0.0f;
    if (sinceLanding < LANDING_DEFLECT_MSEC) {
        // The offsets JudgeLanding gives are negative, so subtracting gravity times the dip lowers
        // the view. With -16 the dip is -8 at 75 ms, -16 at 150, -8 again at 300 and 0 from 450
        // on.
        dip = float(sinceLanding) / float(LANDING_DEFLECT_MSEC) * float(landingOffset);
    } else if (sinceLanding < LANDING_DEFLECT_MSEC + LANDING_RETURN_MSEC) {
        dip = (1.0f - float(sinceLanding - LANDING_DEFLECT_MSEC) / float(LANDING_RETURN_MSEC)) * float(landingOffset);
    }
    viewBob -= g * dip;
}

// Keeps a slow running average of where the player looks or walks. The weight is the old
// direction's share against one part of the target, counted per call and not per millisecond.
void hxPlayer::UpdateSquadDirection() {
    const hxVec3 viewForward = hxAngles(0.0f, viewAngles.yaw, 0.0f).ToForward();
    hxVec3 d(viewForward.x, viewForward.y, 0.0f);
    d.Normalize();

    const bool none = squadDirection == hxVec3(0.0f, 0.0f, 0.0f);
    hxVec3 target;
    float weight = 199.0f;
    if (none) {
        target = d * SQUAD_DIRECTION_START;
    } else {
        // Giving the target the present length makes looking around turn the direction without
        // lengthening it. The lit flashlight makes it follow ten times as fast, one part in 20
        // instead of 200.
        target = d * squadDirection.Length();
        if (flashlightOn) weight = 19.0f;
    }
    const hxVec3& velocity = physicsObj.LinearVelocityOf();
    // Walking overrides both the view and the flashlight's weight. From (100, 0, 0) at a velocity
    // of (300, 0, 0) the result is (3900 + 300) / 40 = 105 along x.
    if ((stateFlags & PLAYER_STATE_ON_GROUND) != 0 && (velocity.x != 0.0f || velocity.y != 0.0f)) {
        target = hxVec3(velocity.x, velocity.y, 0.0f);
        weight = 39.0f;
    }
    if (target != hxVec3(0.0f, 0.0f, 0.0f)) {
        if (none) {
            squadDirection = target;
        } else {
            squadDirection = ClampedLength((squadDirection * weight + target) / (weight + 1.0f), SQUAD_DIRECTION_MAX);
        }
    }

    if (ai_debugSquad.BoolValue() && gameLocal.renderWorld != nullptr) {
        const hxVec4 colour = (movementFlags & PLAYER_MOVEMENT_WEAPON_FIRED) != 0 ? hxVec4(1.0f, 0.0f, 0.0f, 1.0f)
                                                                                  : hxVec4(0.0f, 1.0f, 1.0f, 1.0f);
        const hxVec3& origin = physicsObj.OriginOf();
        gameLocal.renderWorld->DrawDebugArrow(colour, origin, origin + squadDirection * 4.0f, 8, 0);
    }
}

// Marks the shot for this player's flags and pulls the squad direction towards the aim far faster
// than UpdateSquadDirection does. Null arguments skip only the recoil.
void hxPlayer::WeaponFireFeedback(const hxDict* weaponArgs) {
    blinkTime = 0;
    SetPlayerFlag(movementFlags, PLAYER_MOVEMENT_WEAPON_FIRED, true);
    const hxVec3 t = hxAngles(0.0f, viewAngles.yaw, 0.0f).ToForward() * 100.0f;
    if (t != hxVec3(0.0f, 0.0f, 0.0f)) {
        if (squadDirection == hxVec3(0.0f, 0.0f, 0.0f)) {
            squadDirection = t;
        } else {
            // An even average with 100 units along the view: (300, 0, 0) and a shot along y give
            // (150, 50, 0).
            squadDirection = ClampedLength((t + squadDirection) * 0.5f, SQUAD_DIRECTION_MAX);
        }
    }
    if (weaponArgs != nullptr) playerView.StartRecoil(*weaponArgs);
}

// Tells the entity that was run into about the touch, by signal and then by event. It returns
// false on every path, whether or not anything was touched.
bool hxPlayer::HandleImpact(const hxTrace& trace, const hxVec3&) {
    const int number = trace.contact.entityNumber;
    hxEntity* other = (number >= 0 && number < MAX_GENTITIES) ? gameLocal.entities[number] : nullptr;
    if (other == nullptr) return false;
    // Clients pass on touches of items only; all other touches are left to the server.
    if (gameLocal.isClient && !other->IsType(hxItem::Type)) return false;

    // Taken before the signal, because the raw pointer can't show afterwards whether the entity
    // still exists.
    const hxEntityHandle handle(other);
    other->RaiseSignal(SIG_TOUCH);
    // The signal's script may have removed it.
    other = handle.GetEntity();
    if (other == nullptr) return false;
    // Spectators raise their own event, so an entity that answers only EV_Touch doesn't react to
    // them beyond the signal.
    if (spectating) {
        if (other->RespondsTo(EV_SpectatorTouch)) other->ProcessEvent(&EV_SpectatorTouch, static_cast<hxEntity*>(this), &trace);
    } else if (other->RespondsTo(EV_Touch)) {
        other->ProcessEvent(&EV_Touch, static_cast<hxEntity*>(this), &trace);
    }
    return false;
}
