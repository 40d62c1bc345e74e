// wzMonsterVornakHover's flight: the think that keeps the dust under it and chooses between the
// circle strafe, the chase through its marker and the base AI's tactics, the dodge of passing
// shots, the headlight's sway, and the death spiral that ends at the first impact.
#include "matchmod/monster/MonsterVornakHover.h"

#include "framework/console/CVarSystem.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEffect.h"
#include "renderer/world/RenderWorld.h"
#include "matchmod/vehicle/Vehicle.h"
#include "sound/SoundEmitter.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
// FrameUpdate drives everything here, and two flags carry the flight mode between frames:
// circleStrafing, raised by a torso state, and inPursuit, raised by StartPursuit. While a flag is
// up, its mover steers and the matching state waits; when the mover drops the flag, control
// returns to State_Combat. The marker entity is the chase's goal, so it has to be placed before it
// is checked or moved to. ReceiveDamage switches to the spiral on the killing hit, and
// HandleImpact ends that spiral. Effects are held by handle and looked up anew at each use, since
// they may have ended on their own.
constexpr int GAME_SOUND_WORLD_INDEX = 1;
const hxVec3 NONE(0.0f, 0.0f, 0.0f);
const hxVec4 WHITE(1.0f, 1.0f, 1.0f, 1.0f);

// Null for a handle whose entity is gone or is no effect, so callers need one test for both.
wzClientEffect* EffectOf(const hxEntityHandle& handle) {
    wzClientEntity* client = gameLocal.ClientEntityFromHandle(handle);
    return client != nullptr && client->IsType(wzClientEffect::Type) ? static_cast<wzClientEffect*>(client) : nullptr;
}

// Stopped to die out, and forgotten.
void StopEffect(hxEntityHandle& handle) {
    if (wzClientEffect* effect = EffectOf(handle)) effect->Stop(false);
    // The handle is cleared even when the effect had already ended, which makes a second call
    // harmless.
    handle = hxEntityHandle();
}

// A time offset milliseconds from now. The sum is made in double and clamped, so a time near
// INT32_MAX stays there instead of wrapping to a negative one.
int32_t Later(double offset) {
    return static_cast<int32_t>(std::clamp(static_cast<double>(gameLocal.gameTime) + offset, static_cast<double>(INT32_MIN),
                                           static_cast<double>(INT32_MAX)));
}

float Draw() { return gameLocal.random.RandomFloat(); }

// A vector scaled to the length, left as it is when zero.
hxVec3 WithLength(hxVec3 v, float length) {
    // Normalize returns the former length; zero means there is no direction to scale.
    if (v.Normalize() != 0.0f) v *= length;
    return v;
}

bool SeatedIn(const hxEntity* actor, const hxEntity* vehicle) {
    return actor != nullptr && vehicle != nullptr && actor->IsType(hxActor::Type) &&
           static_cast<const hxActor*>(actor)->vehicleSeat.Vehicle() == vehicle;
}
}  // namespace

// ---- Think ------------------------------------------------------------------------------------------

void wzMonsterVornakHover::FrameUpdate() {
    // The base think comes first, so the choices below are made on this frame's enemy and move
    // state.
    hxAI::FrameUpdate();
    if (!aifl.dead) {
        UpdateDust();
        hxEntity* target = enemy.ent.GetEntity();
        // A circle strafe outranks a pursuit, and a pursuit outranks starting one. A new chase
        // also needs a finished move and no action or script in charge.
        if (circleStrafing) {
            CircleStrafeMove();
        } else if (inPursuit) {
            FollowMarker();
        } else if (!aifl.action && !aifl.scripted && move.fl.done && target != nullptr && target->physics != nullptr) {
            const hxVec3 toEnemy = target->physics->OriginOf(0) - physicsObj.OriginOf(0);
            // The product of two vectors is a dot product, positive when the enemy moves away. An
            // enemy 500 units off that recedes at 3 units a second gives 1500 and starts a chase;
            // one closing in gives a negative value and is chased only beyond PURSUIT_RANGE.
            if (toEnemy.Length() > PURSUIT_RANGE || toEnemy * target->physics->LinearVelocityOf(0) > 1000.0f) {
                StartPursuit();
            }
        }
        // The circle strafe sets its own velocity, so no dodge is mixed into it.
        if (!circleStrafing) Evade();
        const int64_t t = gameLocal.gameTime;
        bool brokeOff = false;
        // A melee approach is broken off once the enemy is visible within PURSUIT_RANGE and the
        // next bomb time lies more than 3 seconds back. At time 10000 that means a
        // nextBombFireTime below 7000.
        if (combat.tacticalCurrent == AITACTICAL_MELEE && move.command == MOVE_TO_ENEMY && !move.fl.done &&
            nextBombFireTime < t - 3000 && enemy.fl.visible && target != nullptr && target->physics != nullptr &&
            (target->physics->OriginOf(0) - physicsObj.OriginOf(0)).Length() < PURSUIT_RANGE) {
            HaltMove(MOVE_STATUS_DONE);
            ForceTacticalUpdate();
            brokeOff = true;
        }
        // Idle with nothing pending: the tactical update time and mask are cleared. The frame that
        // broke off an approach is left out, as it has just forced an update itself.
        if (!brokeOff && !aifl.action && pendingGoalSearch == nullptr && move.fl.done && !inPursuit && !circleStrafing) {
            combat.tacticalUpdateTime = 0;
            combat.tacticalMaskUpdate = 0;
        }
    }
    // Outside the test for death on purpose: the light goes on following its joint through the
    // spiral, until HandleImpact releases it.
    UpdateHeadlight();
}

// Full at the joint and fading in a straight line to nothing at DUST_FADE: 63.5 units give 0.5,
// and 200 units are clamped to 0.
float wzMonsterVornakHover::DustIntensity(float distance) { return std::clamp(1.0f - distance / DUST_FADE, 0.0f, 1.0f); }

void wzMonsterVornakHover::UpdateDust() {
    if (IsConcealed() || HasFlag(EF_IS_DORMANT) || (thinkFlags & TH_THINK) == 0) {
        StopEffect(dustEffect);
        return;
    }
    hxVec3 origin;
    hxMat3 axis;
    // Without a dust joint there is no start for the probe: no dust this frame.
    if (jointDust < 0 || !JointWorldTransform(jointDust, gameLocal.gameTime, origin, axis)) return;
    // The first bounds corner is the lower one, so its z is normally negative and shortens the
    // probe: a z of -40 leaves 40 units along the joint's forward axis.
    const float probe = 80.0f + physicsObj.LocalBoundsOf(-1)[0].z;
    hxTrace trace;
    gameLocal.TracePoint(this, trace, origin, origin + axis[0] * probe, 1, this);
    const hxMat3 dustAxis = Monster_AxisAlong(trace.contact.normal);
    // One effect is kept and moved along with the trace; a new one is started only when the old
    // one has ended or was stopped.
    if (EffectOf(dustEffect) == nullptr) {
        dustEffect = hxEntityHandle();
        if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_dust", nullptr)) {
            dustEffect = gameLocal.ClientEntityHandle(
                gameLocal.PlayEffect(effect, trace.endPosition, dustAxis, true, NONE, false, false, 0, WHITE));
        }
    }
    // Looked up again because the start above may have yielded no effect.
    if (wzClientEffect* dust = EffectOf(dustEffect)) {
        dust->AssignIntensity(DustIntensity((trace.endPosition - origin).Length()));
        dust->PlaceOrigin(trace.endPosition);
        dust->PlaceAxis(dustAxis);
    }
}

// Pushes the gunship sideways, away from a recent shot, through move.addVelocity. A shotAtTime of
// 0 stands for no shot, and shots a second old or more are ignored.
void wzMonsterVornakHover::Evade() {
    const float t = static_cast<float>(gameLocal.gameTime);
    if (combat.shotAtTime == 0.0f || t - combat.shotAtTime >= 1000.0f) return;
    if (static_cast<int64_t>(nextBombFireTime) >= static_cast<int64_t>(gameLocal.gameTime) - 3000) return;
    // A failed draw forgets the shot, so it is not drawn for again on the next frame. Without
    // this, repeated draws would make a dodge almost certain whatever evadeChance says.
    if (Draw() > evadeChance) {
        combat.shotAtTime = 0.0f;
        return;
    }
    if (evadeDebounce >= gameLocal.gameTime) return;
    // The push weakens with the shot's age, from full speed down towards a quarter. With
    // evadeSpeed 400 and a shot 500 ms old it is 400 * 0.625 = 250.
    const float speed = evadeSpeed * (1.0f - 0.75f * (t - combat.shotAtTime) / 1000.0f);
    // An angle of zero or more sends it to its right, a negative one to its left. The rise or drop
    // in the side vector is halved to keep the dodge mostly level.
    const float side = combat.shotAtAngle >= 0.0f ? -1.0f : 1.0f;
    const hxVec3& left = viewAxis[1];
    move.addVelocity += hxVec3(left.x, left.y, 0.5f * left.z) * (side * speed);
    // Rescaling the sum keeps repeated dodges from piling up beyond the speed of the latest one.
    move.addVelocity = WithLength(move.addVelocity, speed);
    if (evadeDebounceRate > 1) {
        const int r = gameLocal.random.RandomInt();
        // Half the rate, rounded up, plus a random part below the full rate: with a rate of 2000
        // and a draw of 2500 the wait is 500 + 1000 = 1500 ms. A rate of 1 or less sets no wait.
        evadeDebounce = Later(static_cast<double>(r % evadeDebounceRate) + std::ceil(0.5 * evadeDebounceRate));
    }
}

// ---- Pursuit ----------------------------------------------------------------------------------------

void wzMonsterVornakHover::StartPursuit() {
    // Cleared first, so that any failure below leaves the gunship out of pursuit.
    inPursuit = false;
    hxEntity* spot = marker.GetEntity();
    hxEntity* target = enemy.ent.GetEntity();
    if (spot == nullptr || spot->physics == nullptr || target == nullptr || target->physics == nullptr) return;
    markerOffset.y = (Draw() - 0.5f) * 1000.0f;
    markerOffset.x = (Draw() - 0.5f) * 1000.0f;
    markerOffset.z = 0.0f;
    // Measured while z is still 0, so the 150 units are a level distance: (60, 80) has length 100
    // and becomes (90, 120). This keeps the marker from sitting right above the enemy.
    if (markerOffset.Length() < 150.0f) markerOffset = WithLength(markerOffset, 150.0f);
    // Between 20 and 80 units above the enemy's origin, plus the flying height.
    markerOffset.z = (Draw() - 0.5f) * 60.0f + 50.0f + static_cast<float>(move.fly_offset);
    // The marker has to be in place before the next test, which reads its position.
    spot->physics->PlaceOrigin(target->physics->OriginOf(0) + markerOffset);
    if (MarkerPositionValid() && StartMoveToEntity(spot, 0.0f)) {
        inPursuit = true;
        holdPosTime = 0;
        ChangeState("State_Pursue");
    }
}

// Tests whether the marker is in open space, has a line to the enemy's eyes and lies in a
// reachable area. The traces are costly, so they run at most once every half to one second; calls
// in between answer true untested.
bool wzMonsterVornakHover::MarkerPositionValid() {
    if (gameLocal.gameTime < markerCheckTime) return true;
    markerCheckTime = Later(500.0 + Draw() * 500.0);
    hxEntity* spot = marker.GetEntity();
    hxEntity* target = enemy.ent.GetEntity();
    if (spot == nullptr || spot->physics == nullptr || target == nullptr) return false;
    const hxVec3 at = spot->physics->OriginOf(0);
    const int clipMask = physicsObj.ClipMaskOf(-1);
    hxTrace inside;
    // A trace from a point to itself tells whether that point is already inside something solid.
    gameLocal.TracePoint(this, inside, at, at, clipMask, nullptr);
    if ((inside.contact.contents & clipMask) != 0 && inside.fraction < 1.0f) return false;
    hxTrace sight;
    gameLocal.TracePoint(this, sight, at, target->EyePoint(), 257, target);
    if (sight.fraction < 1.0f) {
        const int number = sight.contact.entityNumber;
        const hxEntity* hit = number >= 0 && number < MAX_GENTITIES ? gameLocal.entities[number] : nullptr;
        // Two hits do not count as blocked sight: the vehicle the enemy sits in, and the occupant
        // when the enemy is itself the vehicle.
        const bool enemysVehicle = target->IsType(hxActor::Type) && hit != nullptr &&
                                   static_cast<const hxActor*>(target)->vehicleSeat.Vehicle() == hit;
        const bool seatedInEnemy = target->IsType(wzVehicle::Type) && SeatedIn(hit, target);
        if (!enemysVehicle && !seatedInEnemy) return false;
    }
    return ReachableAreaAt(at, 2.0f) != 0;
}

void wzMonsterVornakHover::EndPursuit() {
    if (!move.fl.done) HaltMove(MOVE_STATUS_DONE);
    // The state is not changed here; State_Pursue sees the flag down and goes back to
    // State_Combat.
    inPursuit = false;
}

void wzMonsterVornakHover::FollowMarker() {
    hxEntity* spot = marker.GetEntity();
    hxEntity* target = enemy.ent.GetEntity();
    if (spot == nullptr || spot->physics == nullptr || target == nullptr || target->physics == nullptr) {
        EndPursuit();
        return;
    }
    // The offset drawn in StartPursuit is kept for the whole chase, so the marker travels with the
    // enemy.
    spot->physics->PlaceOrigin(target->physics->OriginOf(0) + markerOffset);
    if (DebugFilter(ai_debugMove) && gameLocal.renderWorld != nullptr) {
        gameLocal.renderWorld->DrawDebugAxis(spot->physics->OriginOf(0), spot->physics->AxisOf(0));
    }
    if (!MarkerPositionValid()) {
        EndPursuit();
        return;
    }
    if (!move.fl.done) return;
    // The first arrival sets a time 3 to 5 seconds ahead and moves on at once. Reaching the marker
    // again before that time ends the pursuit; reaching it later starts another move. With a first
    // arrival at 10000 and a time of 13500, arriving at 12000 ends the chase and arriving at 14000
    // prolongs it.
    if (holdPosTime == 0) {
        holdPosTime = Later(3000.0 + gameLocal.random.RandomInt() % 2000);
    } else if (holdPosTime > gameLocal.gameTime) {
        EndPursuit();
        return;
    }
    if (!StartMoveToEntity(spot, 0.0f)) EndPursuit();
}

void wzMonsterVornakHover::CircleStrafeMove() {
    hxEntity* target = enemy.ent.GetEntity();
    if (target == nullptr || target->physics == nullptr || (strafeTime != 0 && strafeTime < gameLocal.gameTime) ||
        !enemy.fl.visible || !enemy.fl.inFov) {
        circleStrafing = false;
        // Zero marks a strafe not yet begun, so the next one draws a fresh side and a full 8
        // seconds.
        strafeTime = 0;
        ChangeState("State_Combat");
        return;
    }
    if (strafeTime == 0) {
        strafeTime = Later(8000.0);
        strafeRight = Draw() > 0.5f;
    }
    const hxVec3& left = viewAxis[1];
    const float side = strafeRight ? -1.0f : 1.0f;
    // The sideways push is added to the present velocity and the sum brought back to
    // circleStrafeSpeed. At speed 200, flying straight ahead, (200, 200) is scaled to about (141,
    // 141). Turning to the enemy afterwards turns the side vector too, which bends the path into a
    // circle.
    const hxVec3 velocity = physicsObj.LinearVelocityOf(0) + hxVec3(left.x, left.y, 0.0f) * (side * circleStrafeSpeed);
    SetVelocity(WithLength(velocity, circleStrafeSpeed));
    FacePoint(target->physics->OriginOf(0));
}

int wzMonsterVornakHover::State_Torso_CircleStrafe(const hxStateParms&) {
    // Raising the flag is all it takes: CircleStrafeMove does the flying from the next think on.
    circleStrafing = true;
    return SRESULT_DONE;
}

int wzMonsterVornakHover::State_CircleStrafe(const hxStateParms&) {
    // The state steers nothing itself; it keeps offering attacks while FrameUpdate flies, and
    // leaves once the flag is down.
    if (circleStrafing) {
        TryCombatActions();
        return SRESULT_WAIT;
    }
    ChangeState("State_Combat");
    return SRESULT_DONE;
}

int wzMonsterVornakHover::State_Pursue(const hxStateParms&) {
    if (inPursuit) {
        TryCombatActions();
        return SRESULT_WAIT;
    }
    ChangeState("State_Combat");
    return SRESULT_DONE;
}

// ---- Hooks ------------------------------------------------------------------------------------------

void wzMonsterVornakHover::Conceal() {
    // The light is given back before the base hides the entity, and Reveal builds it anew after
    // the base has shown it.
    ReleaseHeadlight();
    hxAI::Conceal();
}

void wzMonsterVornakHover::Reveal() {
    hxAI::Reveal();
    SetupHeadlight();
}

bool wzMonsterVornakHover::AbsorbsImpulseFrom(hxEntity* entity, int) {
    return entity == this || move.command == MOVE_PLAYBACK;
}

void wzMonsterVornakHover::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                                         const char* damageDefName, float damageScale, int location) {
    // Its own bombs fall past it: nothing of the hit counts, not even pain.
    if (attacker == this) return;
    // Noted before the base applies the damage, so the spiral starts on the hit that kills and
    // later hits do not restart it.
    const bool wasDead = aifl.dead;
    hxAI::ReceiveDamage(inflictor, attacker, direction, damageDefName, damageScale, location);
    if (!wasDead && aifl.dead) ChangeState("State_DeathSpiral");
}

void wzMonsterVornakHover::RunMovePhysics() {
    ApplyTimedPush();
    physicsObj.AssignUseVelocityMove(true);
    RunPhysicsStep();
}

void wzMonsterVornakHover::OnDeathCleanup() {
    StopEffect(dustEffect);
    for (int i = 0; i < numHoverJoints; i++) StopEffect(hoverEffects[i]);
    hxAI::OnDeathCleanup();
}

void wzMonsterVornakHover::OnMoveBegin() {
    hxAI::OnMoveBegin();
    // It closes in on its enemy to melee distance.
    if (move.command == MOVE_TO_ENEMY) move.range = combat.meleeRange;
}

// ---- Headlight --------------------------------------------------------------------------------------

void wzMonsterVornakHover::ReleaseHeadlight() {
    if (lightHandle != -1 && gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeLightDef(lightHandle);
    lightHandle = -1;
    renderLight = hxRenderLightParms();
    renderLight.axis = hxMat3(NONE, NONE, NONE);
}

// Expects the former light to be released already: the handle is reset here without freeing it.
void wzMonsterVornakHover::SetupHeadlight() {
    if (jointLight < 0) return;
    lightHandle = -1;
    // Below a machine spec of 2 no light is made and the handle stays -1, yet the joint still
    // sways.
    const int spec = cvarSystem != nullptr ? cvarSystem->GetCVarInteger("com_machineSpec") : 0;
    const hxMaterial* material =
        spec >= 2 && declManager != nullptr
            ? declManager->FindMaterial(spawnArgs.GetString("mtr_light", "lights/muzzleflash"), false)
            : nullptr;
    if (material != nullptr && gameLocal.renderWorld != nullptr) {
        renderLight.material = material;
        renderLight.pointLight = spawnArgs.GetInt("light_pointlight", "1") != 0;
        renderLight.detailLevel = 10.0f;
        hxVec3 color;
        spawnArgs.GetVector("light_color", "0 0 0", color);
        renderLight.shaderParms[0] = color.x;
        renderLight.shaderParms[1] = color.y;
        renderLight.shaderParms[2] = color.z;
        renderLight.shaderParms[3] = 1.0f;
        const float radius = static_cast<float>(Monster_IntKey(spawnArgs, "light_radius", "0"));
        renderLight.lightRadius = hxVec3(radius, radius, radius);
        // A light that is not a point light needs its projection vectors, and it ends at its
        // target.
        if (!renderLight.pointLight) {
            spawnArgs.GetVector("light_target", "0 0 0", renderLight.target);
            spawnArgs.GetVector("light_up", "0 0 0", renderLight.up);
            spawnArgs.GetVector("light_right", "0 0 0", renderLight.right);
            renderLight.end = renderLight.target;
        }
        lightHandle = gameLocal.renderWorld->CreateLightDef(renderLight);
    }
    UpdateHeadlight();
}

void wzMonsterVornakHover::UpdateHeadlight() {
    if (jointLight < 0) return;
    const int32_t t = gameLocal.gameTime;
    if (jointLightControl >= 0) {
        const float pi = 3.14159265358979f;
        // Pitch swings 7.5 degrees either way over 4 seconds, yaw 10 degrees over 2. At t = 1000
        // the pitch is 7.5 * sin(-pi / 2) = -7.5 and the yaw is 0. Taking the remainder first
        // keeps the float exact late in a long game.
        const float pitch = 7.5f * std::sin(pi * (static_cast<float>(t % 4000) - 2000.0f) / 2000.0f);
        const float yaw = 10.0f * std::sin(pi * (static_cast<float>(t % 2000) - 1000.0f) / 1000.0f);
        animator.SetJointRotation(jointLightControl, JOINTMOD_WORLD, hxAngles(pitch, yaw, 0.0f).ToMat3());
    }
    hxVec3 origin;
    hxMat3 axis;
    if (!JointWorldTransform(jointLight, t, origin, axis)) return;
    if (lightHandle != -1 && gameLocal.renderWorld != nullptr) {
        renderLight.origin = origin;
        renderLight.axis = axis;
        gameLocal.renderWorld->UpdateLightDef(lightHandle, renderLight);
    }
}

// ---- Death spiral and crash --------------------------------------------------------------------------

float wzMonsterVornakHover::MixerShift(float shift) {
    if (!std::isfinite(shift)) return SHIFT_MAX;
    return std::clamp(shift, SHIFT_MIN, SHIFT_MAX);
}

// Stage 0 silences the other channels and draws the spiral's rates; stage 1 then flies it frame by
// frame, without an end of its own, until HandleImpact changes the state.
int wzMonsterVornakHover::State_DeathSpiral(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            painDisabled = true;
            ClearChannelState(ANIMCHANNEL_TORSO);
            ClearChannelState(ANIMCHANNEL_LEGS);
            const wzDeclEffect* hurt = gameLocal.GetEffect(spawnArgs, "fx_hurt", nullptr);
            const wzDeclEffect* crash = gameLocal.GetEffect(spawnArgs, "fx_crash", nullptr);
            for (int i = 0; i < numHoverJoints; i++) {
                if (jointHover[i] < 0) continue;
                if (hurt != nullptr) {
                    PlayEffectOnJoint(hurt, jointHover[i], NONE, hxMat3::IDENTITY, false, NONE, false, false, 0, WHITE);
                }
                // The slot now tracks the crash effect, which HandleImpact stops later; the hurt
                // effect is left to run by itself.
                hoverEffects[i] = hxEntityHandle();
                if (crash != nullptr) {
                    hoverEffects[i] = gameLocal.ClientEntityHandle(PlayEffectOnJoint(
                        crash, jointHover[i], NONE, hxMat3::IDENTITY, true, NONE, false, false, 0, WHITE));
                }
            }
            const hxAngles angles = viewAxis.ToAngles();
            deathPitch = angles.pitch;
            deathRoll = angles.roll;
            // The three rates are degrees added per frame, not per second. The gravity value is a
            // divisor, so a larger draw gives a slower fall.
            deathPitchRate = 0.1f + 0.3f * Draw();
            deathYawRate = 1.5f + 2.0f * Draw();
            deathRollRate = 1.0f + 3.0f * Draw();
            deathSpeed = 500.0f + 300.0f * Draw();
            deathGrav = 6.0f + 6.0f * Draw();
            strafeRight = Draw() > 0.5f;
            HaltSoundChannel(CRASH_CHANNEL, false);
            StartSoundByKey("snd_crash", CRASH_CHANNEL, 0, false, nullptr);
            return SRESULT_STAGE(1);
        }
        case 1: {
            move.yaw_current += strafeRight ? -deathYawRate : deathYawRate;
            deathPitch = std::clamp(deathPitch + deathPitchRate, -90.0f, 90.0f);
            deathRoll += strafeRight ? deathRollRate : -deathRollRate;
            viewAxis = hxAngles(deathPitch, move.yaw_current, deathRoll).ToMat3();
            const hxVec3& forward = viewAxis[0];
            hxVec3 velocity = physicsObj.LinearVelocityOf(0) + hxVec3(forward.x, forward.y, 0.0f) * deathSpeed;
            // Gravity is added after the rescaling, so this frame's pull is not scaled away. With
            // gravity 1000 and a divisor of 8, that is 125 units a second more downwards each
            // frame.
            velocity = WithLength(velocity, deathSpeed);
            if (deathGrav != 0.0f) velocity += physicsObj.GravityVector() / deathGrav;
            SetVelocity(velocity);
            hxSoundEmitter* emitter =
                soundSystem != nullptr ? soundSystem->EmitterForIndex(GAME_SOUND_WORLD_INDEX, refSound.emitterHandle) : nullptr;
            if (emitter != nullptr) {
                // The factor stops growing at the mixer's bound, and only a bounded copy reaches it.
                refSound.parms.frequencyShift = std::min(refSound.parms.frequencyShift + CRASH_SHIFT_STEP, SHIFT_MAX);
                // The change is made to a copy, so the stored factor keeps its own count. Starting
                // from 1, it reaches 4 after 120 frames.
                hxSoundParms parms = refSound.parms;
                parms.frequencyShift = MixerShift(parms.frequencyShift);
                emitter->ModifySound(CRASH_CHANNEL, &parms);
            }
            return SRESULT_WAIT;
        }
    }
    return SRESULT_ERROR;
}

bool wzMonsterVornakHover::HandleImpact(const hxTrace& trace, const hxVec3& velocity) {
    // Alive, it collides as the base does. Once dead, the first impact ends the spiral: light and
    // joint effects are stopped before the death effect plays and the entity moves on to its
    // removal state.
    if (!aifl.dead) return hxAI::HandleImpact(trace, velocity);
    ReleaseHeadlight();
    StopEffect(headlightEffect);
    for (hxEntityHandle& effect : hoverEffects) StopEffect(effect);
    if (const wzDeclEffect* death = gameLocal.GetEffect(spawnArgs, "fx_death", nullptr)) {
        gameLocal.PlayEffect(death, physicsObj.OriginOf(0), physicsObj.AxisOf(0), false, NONE, false, false, 0, WHITE);
    }
    ChangeState("State_Remove");
    return false;
}
