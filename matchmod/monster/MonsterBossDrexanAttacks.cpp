// wzMonsterBossDrexan's attack states: the one-shot attacks, the cannon volleys, the kill-player
// lightning, the two-beam and claw lightning sweeps with their beam traces, and the stomp ring
// that grows as a chain of posted events.
#include "matchmod/monster/MonsterBossDrexan.h"

#include "baselib/containers/Dict.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEffect.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
const hxVec4 WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const hxVec3 ZERO(0.0f, 0.0f, 0.0f);

// A handle whose entity is gone, or is some other kind of client entity, gives null, so callers
// can treat a stale handle as no effect at all.
wzClientEffect* EffectOf(const hxEntityHandle& handle) {
    wzClientEntity* client = gameLocal.ClientEntityFromHandle(handle);
    return client != nullptr && client->IsType(wzClientEffect::Type) ? static_cast<wzClientEffect*>(client) : nullptr;
}

// Clearing the handle matters as much as stopping: UpdateLightningBeam moves the effect a handle
// still resolves to and plays a new one when there is none, so a cleared handle makes the next
// beam start afresh.
void StopEffect(hxEntityHandle& handle) {
    if (wzClientEffect* effect = EffectOf(handle)) effect->Stop(false);
    handle = hxEntityHandle();
}

// Seconds as whole milliseconds, rounded to the nearest.
float RoundedMs(float seconds) { return static_cast<float>(AI_SecondsToMs(seconds)); }

// The middle of the entity's body. The character physics keep their pose apart from the body
// that answers CenterOfMassWorld, so for actors that answer lags behind; their box does not.
hxVec3 BodyCentre(hxEntity& entity) {
    if (entity.physics->ClipModelCount() > 0) return entity.physics->WorldBoundsOf(-1).GetCenter();
    return entity.physics->CenterOfMassWorld();
}

// A zero vector comes back as zero instead of being divided by its own length. That happens when a
// sweep's target lies on its origin or an actor stands exactly on the stomp's centre.
hxVec3 UnitOrZero(hxVec3 v) {
    if (v.LengthSqr() != 0.0f) v.Normalize();
    return v;
}

// The result isn't renormalised. Between two unit directions it is shorter than one, and
// UpdateLightningBeam restores the length before it traces.
hxVec3 Lerped(const hxVec3& from, const hxVec3& to, float t) {
    hxVec3 out;
    out.Lerp(from, to, t);
    return out;
}
}  // namespace

// ---- One-shot attacks -------------------------------------------------------------------------------------

int wzMonsterBossDrexan::OneShotAttack(const hxStateParms& parms, const char* anim) {
    // Stage 0 starts the anim and stage 1 waits for it, so a caller's name matters at stage 0
    // alone. Any other stage is an error.
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, anim, parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterBossDrexan::State_Torso_DMGAttack(const hxStateParms& parms) { return OneShotAttack(parms, "range_attack_dmg"); }

int wzMonsterBossDrexan::State_Torso_MeleeAttack(const hxStateParms& parms) { return OneShotAttack(parms, "melee_attack"); }

int wzMonsterBossDrexan::State_Torso_CannonSweepAttack(const hxStateParms& parms) {
    return OneShotAttack(parms, "range_attack_cannonsweep");
}

int wzMonsterBossDrexan::State_Torso_Charge(const hxStateParms& parms) { return OneShotAttack(parms, "run"); }

int wzMonsterBossDrexan::State_Torso_GrenadeAttack(const hxStateParms& parms) {
    // The flag buys one spawning throw and is cleared as it is spent. At stage 1 the call below
    // takes over with the other anim name, which does no harm because OneShotAttack reads the name
    // at stage 0 only.
    if (parms.stage == 0 && allowMoreSpawns) {
        allowMoreSpawns = false;
        return OneShotAttack(parms, "range_attack_grenade_spawn");
    }
    return OneShotAttack(parms, "range_attack_grenade_dm");
}

int wzMonsterBossDrexan::State_Torso_StompAttack(const hxStateParms& parms) {
    // Flying is checked only on entry: a stomp ordered in the air ends at once without an anim,
    // while one already begun plays to its end.
    if (parms.stage == 0 && flying) return SRESULT_DONE;
    return OneShotAttack(parms, "shockwave_stomp");
}

// It has no stages: the script hook is run and the state ends in the same call.
int wzMonsterBossDrexan::State_Torso_Recharge(const hxStateParms&) {
    RunScript(scriptRecharge);
    return SRESULT_DONE;
}

// ---- Cannon and kill-player loops -------------------------------------------------------------------------

int wzMonsterBossDrexan::State_Torso_CannonAttack(const hxStateParms& parms) {
    // A fast volley puts the same anim on torso and legs, any other turns the legs channel off.
    // Start, fire and end go through here, so the channels stay consistent for the whole volley.
    const auto play = [this](const char* anim, int blend) {
        if (cannonVolleyFast) {
            PlayChannelAnim(ANIMCHANNEL_TORSO, anim, blend);
            PlayChannelAnim(ANIMCHANNEL_LEGS, anim, blend);
        } else {
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, anim, blend);
        }
    };
    switch (parms.stage) {
        case 0: {
            // Decided once per volley. If the boss stops or starts moving halfway, the volley
            // keeps the anims and channels it began with.
            cannonVolleyFast = flying && move.fl.moving;
            play("range_cannon_start", parms.blendFrames);
            const int r = gameLocal.random.RandomInt();
            // The low three bits give 0 to 7, so the base is 4 to 11 shots before scaling. With
            // bits of 3 and a scale of 1.5, 7 * 1.5 = 10.5 is cut to 10. The clamp is done in
            // double, before the cast, because converting a value too large for an int32_t is
            // undefined.
            const double shots = static_cast<double>((r & 7) + 4) * static_cast<double>(combat.aggressiveScale);
            loopCount = static_cast<int32_t>(std::clamp(std::trunc(shots), 0.0, static_cast<double>(INT32_MAX)));
            return SRESULT_STAGE(1);
        }
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2:
            play(cannonVolleyFast ? "range_cannon_fire_fast" : "range_cannon_fire", 0);
            return SRESULT_STAGE(3);
        case 3: {
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            // The count drops after a shot has been played, so a count of 4 gives four shots, and
            // a count scaled down to 0 still gives one.
            loopCount--;
            // Only an enemy that is visible yet outside the field of view cuts the volley short.
            // With no enemy, or a hidden one, the remaining shots are still fired.
            const bool outOfView = enemy.ent.GetEntity() != nullptr && enemy.fl.visible && !enemy.fl.inFov;
            if (loopCount > 0 && !outOfView) return SRESULT_STAGE(2);
            play("range_cannon_end", 0);
            return SRESULT_STAGE(4);
        }
        case 4:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterBossDrexan::State_Torso_KillPlayer(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_blast_start", parms.blendFrames);
            // Stage 2 plays the first loop and stage 3 replays it after the first seven finishes.
            // The eighth brings the count to 0 and starts the end anim, so 8 means eight loops in
            // all.
            loopCount = 8;
            return SRESULT_STAGE(1);
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2:
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_blast_loop_killplayer", 0);
            return SRESULT_STAGE(3);
        case 3:
            // With passive set the anim is not waited for, so one loop is used up per call.
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) && !passive) return SRESULT_WAIT;
            loopCount--;
            if (loopCount <= 0) {
                PlayChannelAnim(ANIMCHANNEL_TORSO, "range_blast_end", 0);
                return SRESULT_STAGE(4);
            }
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_blast_loop_killplayer", 0);
            return SRESULT_WAIT;
        case 4:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

// ---- Lightning sweeps ---------------------------------------------------------------------------------------

void wzMonsterBossDrexan::SetupLightningSweep(const hxVec3& target) {
    // Resetting the stage makes UpdateLightningPattern begin from its first step. The directions
    // are fixed here, so the sweep doesn't follow the target afterwards.
    sweepElapsed = 0.0f;
    sweepDone = false;
    sweepStage = 0;
    hxVec3 origin;
    hxMat3 jointAxis;
    // Without a usable joint the beams start from the physics origin.
    if (lightningJoint < 0 || !JointWorldTransform(lightningJoint, gameLocal.gameTime, origin, jointAxis)) {
        origin = physicsObj.OriginOf(0);
    }
    const hxVec3 aim = UnitOrZero(target - origin);
    // This is the aim turned a quarter clockwise as seen from above, kept level: an aim of (1, 0,
    // 0) gives (0, -1, 0).
    const hxVec3 side(aim.y, -aim.x, 0.0f);
    const hxVec3 up(0.0f, 0.0f, 1.0f);
    sweepAxis = hxMat3(aim, side, up);
    // For a level aim the fan is a 3-4-5 triangle: 2400 ahead and 1800 out make a length of 3000.
    // An aim of (1, 0, 0) starts at (0.8, 0.6, 0) and ends at (0.8, -0.6, 0), about 37 degrees to
    // either side.
    sweepStartDir = UnitOrZero(SWEEP_FORWARD * aim - SWEEP_SIDE * side);
    sweepEndDir = UnitOrZero(SWEEP_FORWARD * aim + SWEEP_SIDE * side);
    sweepDirs[0] = sweepStartDir;
    sweepDirs[1] = sweepEndDir;
}

// Moves one beam for this update: trace from the joint, place the three effects, then hurt what
// was hit. Damage is dealt per call, so how often the caller runs sets how fast the beam burns.
void wzMonsterBossDrexan::UpdateLightningBeam(const hxVec3& direction, hxEntityHandle& beamEffect,
                                              hxEntityHandle& impactEffect) {
    hxVec3 origin;
    hxMat3 jointAxis;
    if (lightningJoint < 0 || !JointWorldTransform(lightningJoint, gameLocal.gameTime, origin, jointAxis)) {
        origin = physicsObj.OriginOf(0);
    }
    const hxVec3 d = UnitOrZero(direction);
    hxTrace trace;
    gameLocal.TracePoint(this, trace, origin, origin + SWEEP_TRACE_LENGTH * d, SWEEP_TRACE_CONTENTS, this);
    // A trace that hits nothing has no contact: its zero point would end the beam at the world's
    // origin, so the beam ends where the trace does, its impact facing back along it.
    const bool hit = trace.fraction < 1.0f;
    const hxVec3 point = hit ? trace.contact.point : trace.endPosition;
    const hxVec3 normal = hit ? trace.contact.normal : -d;
    const hxMat3 beamAxis = d.ToMat3();
    const hxMat3 impactAxis = normal.ToMat3();

    const auto place = [this](hxEntityHandle& handle, const char* key, const hxVec3& at, const hxMat3& axis,
                              const hxVec3& end) {
        // A living effect is moved in place; otherwise a new one is played and its handle stored.
        // If the key names no effect, the handle stays empty and the rest of the beam still works.
        if (wzClientEffect* effect = EffectOf(handle)) {
            effect->PlaceOrigin(at);
            effect->PlaceAxis(axis);
            effect->renderEffect.endOrigin = end;
            effect->renderEffect.hasEndOrigin = !(end.x == 0.0f && end.y == 0.0f && end.z == 0.0f);
        } else if (const wzDeclEffect* decl = gameLocal.GetEffect(spawnArgs, key, nullptr)) {
            handle = gameLocal.ClientEntityHandle(gameLocal.PlayEffect(decl, at, axis, true, end, false, false, 0, WHITE));
        }
    };
    place(beamEffect, "fx_sweep_fly", origin, beamAxis, point);
    place(impactEffect, "fx_sweep_impact", point, impactAxis, point);
    // The two beams share one muzzle effect, so when both are updated it is left facing along the
    // one updated last.
    place(sweepMuzzleEffect, "fx_sweep_muzzle", origin, beamAxis, origin);

    if (!hit) return;
    const int number = trace.contact.entityNumber;
    // The number is checked against the table's bounds before it is used as an index, and the slot
    // itself may be empty.
    hxEntity* victim = number >= 0 && number < MAX_GENTITIES ? gameLocal.entities[number] : nullptr;
    if (victim == nullptr) return;
    // Without its damage definition the beam burns nothing: the victim's damage code would end
    // the map over an empty name.
    if (const char* defName = DamageDefKey("def_drexan_sweep_damage")) {
        victim->ReceiveDamage(this, this, d, defName, 1.0f, 0);
    }
}

void wzMonsterBossDrexan::StopSweepEffects() {
    for (hxEntityHandle& effect : sweepBeamEffects) StopEffect(effect);
    for (hxEntityHandle& effect : sweepImpactEffects) StopEffect(effect);
    StopEffect(sweepMuzzleEffect);
}

// Runs one step per call: hold the beams at the fan's edges, cross them, hold again, cross back,
// stop. With a wait of 1 and a sweep of 3 seconds that is about 1 + 3 + 1 + 3 = 8 seconds. The
// caller must keep calling until sweepDone is set.
void wzMonsterBossDrexan::UpdateLightningPattern() {
    const float now = static_cast<float>(gameLocal.gameTime);
    const float wait = RoundedMs(sweepWaitTime);
    const float sweep = RoundedMs(sweepTime);
    // Taken before the switch, so it tests the deadline set by an earlier call. A stage that sets
    // a new deadline below is not judged by it until the next call.
    const bool due = now > sweepNextStageTime;
    const auto beams = [this] {
        UpdateLightningBeam(sweepDirs[0], sweepBeamEffects[0], sweepImpactEffects[0]);
        UpdateLightningBeam(sweepDirs[1], sweepBeamEffects[1], sweepImpactEffects[1]);
    };
    const auto startSweep = [&] {
        sweepNextStageTime = now + sweep;
        sweepElapsed = 0.0f;
        sweepStartTime = now;
    };
    // The beams mirror each other: one goes from a0 to a1 while the other goes back. Halfway
    // through, both point along the aim. A sweep time of 0 gives t = 1, which avoids the division
    // and goes straight to the far side.
    const auto move = [&](const hxVec3& a0, const hxVec3& a1) {
        sweepElapsed = now - sweepStartTime;
        const float t = sweep > 0.0f ? sweepElapsed / sweep : 1.0f;
        sweepDirs[0] = Lerped(a0, a1, t);
        sweepDirs[1] = Lerped(a1, a0, t);
        beams();
    };
    switch (sweepStage) {
        case 0:
            sweepDone = false;
            sweepNextStageTime = now + wait;
            StopSweepEffects();
            sweepStage = 1;
            break;
        case 1:
            beams();
            if (due) {
                sweepStage = 2;
                startSweep();
            }
            break;
        case 2:
            // The beams move before the deadline is looked at, so the directions left behind are
            // the crossed ones. Stage 3 holds those, and stage 4 starts from the same edges.
            move(sweepStartDir, sweepEndDir);
            if (due) {
                sweepStage = 3;
                sweepNextStageTime = now + wait;
            }
            break;
        case 3:
            beams();
            if (due) {
                sweepStage = 4;
                startSweep();
            }
            break;
        case 4:
            move(sweepEndDir, sweepStartDir);
            if (due) {
                sweepStage = 5;
                sweepNextStageTime = 0.0f;
                StopSweepEffects();
            }
            break;
        case 5:
            // Set one call after the effects were stopped. The attack state then ends its loop
            // anim at that anim's next finish.
            sweepDone = true;
            break;
    }
}

int wzMonsterBossDrexan::State_Torso_Lightning1Attack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_blast_start", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2:
            // Aimed once the start anim has finished, at the enemy's last known chest position
            // lowered by 24, not at where it was when the attack was chosen.
            SetupLightningSweep(enemy.lastChestPosition - hxVec3(0.0f, 0.0f, 24.0f));
            return SRESULT_STAGE(3);
        case 3:
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_blast_loop", 0);
            return SRESULT_STAGE(4);
        case 4:
            // Runs ahead of the anim check, so the beams are updated on calls that return
            // SRESULT_WAIT as well.
            UpdateLightningPattern();
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) && !passive) return SRESULT_WAIT;
            if (sweepDone) {
                PlayChannelAnim(ANIMCHANNEL_TORSO, "range_blast_end", 0);
                return SRESULT_STAGE(5);
            }
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_blast_loop", 0);
            return SRESULT_WAIT;
        case 5:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterBossDrexan::State_Torso_Lightning2Attack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            StopSweepEffects();
            sweepStage = 0;
            sweepDone = false;
            SetupLightningSweep(enemy.lastEyePosition + hxVec3(0.0f, 0.0f, 8.0f));
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "claw_sweep", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            if (IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4)) return SRESULT_DONE;
            // Here sweepStage has its own meaning, as UpdateLightningPattern isn't called: 0 is
            // idle, 1 sweeping, 2 asked to stop. The two frame functions below set 1 and 2. Just
            // the first beam is used, and it runs from the end direction back to the start.
            if (sweepStage == 1) {
                sweepElapsed = static_cast<float>(gameLocal.gameTime) - sweepStartTime;
                const float sweep = RoundedMs(sweepTime);
                sweepDirs[0] = Lerped(sweepEndDir, sweepStartDir, sweep > 0.0f ? sweepElapsed / sweep : 1.0f);
                UpdateLightningBeam(sweepDirs[0], sweepBeamEffects[0], sweepImpactEffects[0]);
            } else if (sweepStage == 2) {
                StopSweepEffects();
                // Back to idle, so another begin within the same anim can start a new sweep.
                sweepStage = 0;
            }
            return SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

// Stamps the start time so that progress counts from this moment and not from the anim's start.
// With a sweep time of 1 second, 250 ms later the beam is a quarter of the way across.
int wzMonsterBossDrexan::Frame_BeginLightningSweep2(const hxStateParms&) {
    sweepStage = 1;
    sweepStartTime = static_cast<float>(gameLocal.gameTime);
    sweepTime = 1.0f;
    return 0;
}

// Only raises the request; the attack state stops the effects when it next runs.
int wzMonsterBossDrexan::Frame_EndLightningSweep2(const hxStateParms&) {
    sweepStage = 2;
    return 0;
}

// ---- Stomp ring ---------------------------------------------------------------------------------------------

int wzMonsterBossDrexan::Frame_StompAttack(const hxStateParms&) {
    stompRadius = spawnArgs.GetFloat("stomp_start_size", "64");
    // Taken once and handed along with each posted step, so the ring stays centred where the stomp
    // landed even if the boss moves on. The radius, in contrast, is kept in the member.
    const hxVec3 origin = physicsObj.OriginOf(0);
    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_stomp_wave", nullptr)) {
        gameLocal.PlayEffect(effect, origin, hxVec3(0.0f, 0.0f, 1.0f).ToMat3(), false, origin, false, false, 0, WHITE);
    }
    PostStompWave(origin, 0.0f);
    return 0;
}

void wzMonsterBossDrexan::StompWave(const hxVec3& origin) {
    // Also ends a ring whose sizes are no numbers.
    if (!(stompRadius <= stompMaxRange)) return;
    // The buffer is kept between calls to save an allocation per step. Only the first count
    // entries belong to the current search.
    static std::vector<hxEntity*> found(MAX_GENTITIES);
    const int count = std::min(gameLocal.EntitiesWithinRadius(origin, stompRadius, found.data()), STOMP_MAX_ENTITIES);
    const char* defName = DamageDefKey("def_drexan_stomp_damage");
    for (int i = 0; i < count; i++) {
        hxEntity* e = found[i];
        if (e == nullptr || e == this || !e->AcceptsDamage() || !e->IsType(hxActor::Type)) continue;
        const hxVec3 p = e->physics->OriginOf(0);
        // The height difference is cut to a whole number before the test, so 16.9 still counts as
        // 16 and is hit, while 17 is out.
        if (std::trunc(std::fabs(p.z - origin.z)) > STOMP_HEIGHT_LIMIT) continue;
        const float distance = (p - origin).Length();
        // Only a band at the ring's edge hurts: radius 64 and width 32 strike distances from 32 to
        // 64. The next step, at speed 32, covers 64 to 96. A speed above the width would leave
        // gaps between the bands.
        if (distance < stompRadius - stompWidth || distance > stompRadius) continue;
        // The line runs to the middle of the body, not to the origin used for the distance. With
        // no render world the test is skipped and the actor can be hit.
        if (gameLocal.renderWorld != nullptr && gameLocal.renderWorld->TraceWorldAreas(origin, BodyCentre(*e))) continue;
        if (defName != nullptr) e->ReceiveDamage(this, this, UnitOrZero(p - origin), defName, 1.0f, 0);
    }
    stompRadius += stompSpeed;
    // Because the delay scales with the step, the ring is timed to grow by stompMaxRange per
    // second whatever stompSpeed is. With 32 and 1600 a step waits 0.02 seconds, and from 64 the
    // ring takes 49 steps to reach 1600. A larger stompSpeed makes coarser steps, not a faster
    // ring.
    const float delay = stompMaxRange != 0.0f ? stompSpeed / stompMaxRange : 0.0f;
    PostStompWave(origin, std::isfinite(delay) ? delay : 0.0f);
}
