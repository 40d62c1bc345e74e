// hxAI's frame update: the think-turn rotation, enemy upkeep, the action clock, yaw bookkeeping,
// the three kinds of think, chatter and the push of what touches the figure.
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/ai/AASTacticalSensor.h"
#include "matchmod/ai/AI.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/vehicle/Vehicle.h"

#include <algorithm>
#include <cmath>

// Runs one frame: enemy upkeep, yaw bookkeeping, one kind of think, then pushing, sensor,
// animation and visuals, which also run when the AI does not think. A dormant AI skips all of it.
void hxAI::FrameUpdate() {
    if (UpdateDormancy()) return;
    aifl.simpleThink = aiRegistry.IsSimpleThink(this);
    aiRegistry.thinkCount++;
    // Read once, so Start and Stop stay paired even if the setting changes during the think.
    const bool timing = ai_speeds.BoolValue();
    if (timing) aiRegistry.thinkTimer.Start();

    if ((thinkFlags & TH_THINK) != 0) {
        // Enemy upkeep.
        if (hxEntity* enemyEntity = enemy.ent.GetEntity()) {
            // An enemy sitting in a vehicle is replaced by the vehicle. The tests are one chain,
            // so the death and team checks are skipped in that frame.
            hxEntity* vehicle = enemyEntity->IsActor() ? static_cast<hxActor*>(enemyEntity)->vehicleSeat.Vehicle() : nullptr;
            if (vehicle != nullptr) {
                SetEnemy(vehicle);
            } else if (enemyEntity->AcceptsDamage() && enemyEntity->health <= 0) {
                ClearEnemy(true);
            } else if (enemyEntity->HasFlag(EF_NOTARGET) || enemyEntity->IsConcealed() ||
                       (enemyEntity->IsActor() && static_cast<hxActor*>(enemyEntity)->team == team)) {
                ClearEnemy(false);
            }
        }
        if (!aifl.action) actionTime += gameLocal.frameMsec;
        // Called for its side effects: it refreshes the cover time or forces a new tactical
        // choice.
        if (AI_IsCoverKind(combat.tacticalCurrent)) CheckCoverValid();

        // Pushers turned the view this frame: both yaws follow.
        const float pushedYaw = ViewAngleDelta().yaw;
        // Shifting both yaws keeps the remaining turn the same: 10 and 40 pushed by 15 become 25
        // and 55, still 30 apart.
        move.yaw_current += pushedYaw;
        move.yaw_ideal = AI_NormalizeYaw180(move.yaw_ideal + pushedYaw);
        // Cleared once used, or the same push would be added again next frame.
        SetViewAngleDelta(hxAngles(0.0f, 0.0f, 0.0f));
        if (move.moveType != MOVETYPE_PLAYBACK) viewAxis = ViewAxisOfYaw(move.yaw_current);

        if (!move.allowHiddenMovement && IsConcealed()) {
            RunStateStep();
        } else if (ai_freeze.BoolValue()) {
            DrawDebugInfo();
        } else {
            UpdateHelperAndTether();
            walkIK.ResetJointMods();
            if (!aifl.dead) UpdateEnemy();
            // Runs after the enemy update and before Move, so states decide on current enemy data
            // and the move fields they set are in place for this frame's step.
            RunStateStep();
            Move();
            if (move.moveType != MOVETYPE_DEAD) {
                UpdateChatter();
                UpdateEyelidBlink();
            }
            PostThink();
        }
        // Cleared only after the state step, so states get one chance to react to these events.
        aifl.damage = false;
        aifl.pain = false;
        aifl.pushed = false;
        pushedBy = hxEntityHandle();
    } else if ((thinkFlags & TH_PHYSICS) != 0) {
        RunPhysicsStep();
    }

    if (move.fl.allowPushMovables) PushTouchingEntities();
    if (IsConcealed() && move.allowHiddenMovement) animator.RunFrameCommands(gameLocal.previousTime, gameLocal.gameTime);
    if (aasSensor != nullptr) aasSensor->Update();
    StepAnimation();
    SubmitVisuals();
    LinkCombatModel();

    if (timing) aiRegistry.thinkTimer.Stop();
}

// The tactical update runs only when nothing else claims the AI: it is alive, unscripted, in no
// action, its thread is idle and resumeTactical is set. Otherwise the state thread runs.
void hxAI::RunStateStep() {
    if (aifl.dead || aifl.scripted || aifl.action || !stateThread.IsIdle() || !aifl.resumeTactical) {
        RunStateThread();
    } else {
        UpdateTactical(0);
    }
    aifl.hitEnemy = false;
    if (move.allowHiddenMovement || !IsConcealed()) UpdateAnimStates();
}

// Bad cover is tolerated for a while. With cover last valid at 10000 and a limit of 2000, it still
// returns true at 11000. At 12000 it zeroes the time, forces a tactical update and returns false;
// the zero keeps this from repeating until cover is valid again.
bool hxAI::CheckCoverValid() {
    if (!AI_IsCoverKind(combat.tacticalCurrent) || aasSensor == nullptr || !aasSensor->HasReserved()) return false;
    bool valid = aasSensor->TestValid();
    // An enemy within the aware range spoils the cover. Written as a negation, so a NaN range
    // spoils it too.
    if (enemy.ent.GetEntity() != nullptr && !(enemy.range > combat.awareRange)) valid = false;
    if (valid) {
        combat.coverValidTime = gameLocal.gameTime;
    } else if (combat.coverValidTime != 0 && gameLocal.gameTime - combat.coverValidTime >= combat.maxInvalidCoverTime) {
        combat.coverValidTime = 0;
        ForceTacticalUpdate();
    }
    return combat.coverValidTime != 0 && gameLocal.gameTime - combat.coverValidTime < combat.maxInvalidCoverTime;
}

void hxAI::UpdateChatter() {
    if (chatterRateCombat == 0 && chatterRateIdle == 0) return;
    if (IsConcealed() || !aifl.initialized || aifl.dead || chatterTime > gameLocal.gameTime) return;
    const bool hasEnemy = enemy.ent.GetEntity() != nullptr;
    const int32_t rate = hasEnemy ? chatterRateCombat : chatterRateIdle;
    const char* prefix = hasEnemy ? "lipsync_chatter_combat" : "lipsync_chatter_idle";
    if (rate == 0) return;
    // With chatterTime still zero the first pass only schedules, so the AI does not speak as soon
    // as it starts. A pass that finds it already talking also just picks a new time.
    if (chatterTime > 0 && (speakTime == 0 || speakTime <= gameLocal.gameTime) && spawnArgs.MatchPrefix(prefix) != nullptr) {
        const char* line = spawnArgs.RandomPrefixValue(prefix, gameLocal.random, "");
        if (line != nullptr && line[0] != '\0') SpeakLine(line);
    }
    const float r = static_cast<float>(gameLocal.random.RandomInt()) / 32768.0f;
    const float frate = static_cast<float>(rate);
    // Spreads the delay around the rate: at 4000, an r of 0 gives 3000 ms and 0.5 gives 4000.
    const double next = static_cast<double>(static_cast<float>(gameLocal.gameTime) + frate + r * frate * 0.5f - frate * 0.25f);
    // Clamped as a double before the cast, because converting an out-of-range value to an integer
    // is undefined.
    chatterTime = static_cast<int32_t>(std::clamp(std::trunc(next), static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

void hxAI::PostThink() {
    // A simple think leaves the pain total to build up until the next full one.
    if (!aifl.simpleThink) pain.taken = 0.0f;
    DrawDebugInfo();
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    // An AI in a vehicle steers through a made-up user command aimed at its enemy.
    if (vehicleSeat.Vehicle() != nullptr && enemyEntity != nullptr) {
        hxUserCmd cmd{};
        hxVec3 dir = enemyEntity->physics->OriginOf(0) - physicsObj.OriginOf(0);
        dir.Normalize();
        const hxAngles angles = dir.ToAngles();
        // Packs a full turn into 16 bits, so 90 becomes 16384 and 180 wraps to -32768.
        auto toShort = [](float angle) {
            const double v = std::round(static_cast<double>(angle) * 65536.0 / 360.0);
            return static_cast<int16_t>(static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)) & 0xFFFF);
        };
        cmd.angles[0] = toShort(angles.pitch);
        cmd.angles[1] = toShort(angles.yaw);
        cmd.buttons = 1;
        SendVehicleInput(cmd, angles);
    }
    UpdateThreat();
}

void hxAI::PushTouchingEntities() {
    // Game thread only and never re-entered: the lists need not live on the stack.
    static hxAFTouch touches[AF_MAX_TOUCHES];
    static hxEntity* pushed[AF_MAX_TOUCHES];
    // The bodies must be posed for this frame before their touches are gathered.
    af.PoseBodiesWithVelocity(this, gameLocal.gameTime);
    const int numTouches = af.TouchingEntities(touches);
    int numPushed = 0;
    for (int i = 0; i < numTouches; i++) {
        hxEntity* ent = touches[i].entity;
        if (ent == nullptr || ent->physics == nullptr || ent->IsType(hxProjectile::Type)) continue;
        // Several bodies can touch one entity; only the first touch pushes it, so it gets one
        // velocity per frame.
        if (std::find(pushed, pushed + numPushed, ent) != pushed + numPushed) continue;
        pushed[numPushed++] = ent;
        const hxVec3 from = touches[i].body->current->worldOrigin;
        // Pushes away from the touching body toward the centre of the entity's bounds, at a speed
        // of 100 whatever the distance.
        hxVec3 dir = ent->physics->WorldBoundsOf(-1).GetCenter() - from;
        dir.Normalize();
        ent->physics->AssignLinearVelocity(dir * 100.0f, touches[i].clipModel->clipId);
    }
}
