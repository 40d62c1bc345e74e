// hxAI's combat actions: the gates an action passes before it starts, putting the AI into an
// action, the per-think choice among its actions and their condition checks.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AASTacticalSensor.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AIPredict.h"
#include "renderer/world/RenderWorld.h"

#include <cmath>

// Decides which combat action the AI starts on a think, and starts it. CheckCombatActions tries
// candidates in priority order, and PerformCombatAction puts each through its gates: flags,
// timers, enemy, ranges, anim, chance, and last the condition check passed in as a member pointer.
// An action that passes goes to BeginActionState, which sets up the animation channels and the
// waiting state, and its timers are then reset. Pain skips these gates and calls BeginActionState
// directly. The condition checks read the shared enemy and combat state and predict the anim's
// movement or line of fire, so that state must be current before the choice is made.
bool hxAI::PerformCombatAction(wzAICombatAction& action, ActionCheck check, wzAIRateTimer* sharedTimer) {
    auto fail = [&action](int code) {
        action.status = code;
        return false;
    };
    // This exit leaves action.status alone, so the debug values go on showing the result of an
    // earlier attempt.
    if (!action.fl.noSimpleThink && aifl.simpleThink) return false;
    if (action.fl.disabled) return fail(AIACTIONSTATUS_DISABLED);
    if (actionTime < action.timer.nextTime) return fail(AIACTIONSTATUS_FAILED_TIMER);
    if (sharedTimer != nullptr && actionTime < sharedTimer->nextTime) return fail(AIACTIONSTATUS_FAILED_EXTERNALTIMER);
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (action.fl.isAttack) {
        if (ai_disableAttacks.BoolValue()) return fail(AIACTIONSTATUS_DISABLED);
        if (enemyEntity == nullptr || enemyEntity->health <= 0) return fail(AIACTIONSTATUS_FAILED_NOENEMY);
    }
    // A minRange of 0 turns the gate off, while an enemy.range of 0 counts as no usable distance
    // and fails. With minRange 100, a range of 80 is refused and exactly 100 passes.
    if (action.minRange != 0.0f && (enemyEntity == nullptr || enemy.range == 0.0f || action.minRange > enemy.range)) {
        return fail(AIACTIONSTATUS_FAILED_MINRANGE);
    }
    if (action.minRange2d != 0.0f &&
        (enemyEntity == nullptr || enemy.ranged2d == 0.0f || action.minRange2d > enemy.ranged2d)) {
        return fail(AIACTIONSTATUS_FAILED_MINRANGE);
    }
    if (action.maxRange != 0.0f) {
        // A maxRange of -1 borrows the AI's own attackRange.y as the limit; other nonzero values
        // are used as they are.
        const float limit = action.maxRange == -1.0f ? combat.attackRange.y : action.maxRange;
        bool within = enemyEntity != nullptr && enemy.range != 0.0f && enemy.range <= limit;
        // A melee action that fails the distance test gets a second chance by box overlap. The box
        // reaches meleeRange to each side of the origin, and the AI's own bounds set only its
        // height, stretched by 4 at both ends. With meleeRange 64 and the origin at x 0, an enemy
        // box spanning x 59 to 91 still touches on that axis.
        if (!within && action.fl.isMelee && enemyEntity != nullptr && enemyEntity->physics != nullptr) {
            const hxVec3 origin = physicsObj.OriginOf(0);
            const hxBounds& local = physicsObj.LocalBoundsOf(-1);
            const hxBounds mine(hxVec3(origin.x - combat.meleeRange, origin.y - combat.meleeRange, origin.z + local[0].z - 4.0f),
                                hxVec3(origin.x + combat.meleeRange, origin.y + combat.meleeRange, origin.z + local[1].z + 4.0f));
            const hxVec3 theirOrigin = enemyEntity->physics->OriginOf(0);
            const hxBounds& theirLocal = enemyEntity->physics->LocalBoundsOf(-1);
            const hxBounds theirs(theirLocal[0] + theirOrigin, theirLocal[1] + theirOrigin);
            within = mine.IntersectsBounds(theirs);
        }
        if (!within) return fail(AIACTIONSTATUS_FAILED_MAXRANGE);
    }
    if (action.maxRange2d != 0.0f &&
        (enemyEntity == nullptr || enemy.ranged2d == 0.0f || enemy.ranged2d > action.maxRange2d)) {
        return fail(AIACTIONSTATUS_FAILED_MAXRANGE);
    }
    // -1 means the action lists no anims, which is different from the 0 that a failed lookup
    // gives. The evade and visibility checks skip their anim test on -1.
    int anim = -1;
    if (action.anims.Num() > 0) {
        const int pick = gameLocal.random.RandomInt() % action.anims.Num();
        anim = LookupChannelAnim(ANIMCHANNEL_TORSO, action.anims[pick].Text());
        if (anim == 0) return fail(AIACTIONSTATUS_FAILED_ANIM);
    }
    if (action.chance < 1.0f) {
        const float roll = static_cast<float>(gameLocal.random.RandomInt()) / 32768.0f;
        // Only a roll above the chance fails: with chance 0.25, a random 8192 gives 0.25 and
        // passes, while 16384 gives 0.5 and fails. The delay of 100 keeps the next thinks from
        // rolling again at once, which would make the action far likelier than its chance says.
        if (roll > action.chance) {
            action.timer.nextTime = actionTime + 100;
            return fail(AIACTIONSTATUS_FAILED_CHANCE);
        }
    }
    // A failed check delays this action by its failRate but leaves the shared timer alone, so a
    // sibling on the same timer can still be tried in this think.
    if (check != nullptr && !(this->*check)(action, anim)) {
        action.timer.nextTime = actionTime + action.failRate;
        return fail(AIACTIONSTATUS_FAILED_CONDITION);
    }
    if (action.fl.noTurn) SetFlagOverride(AIFLAGOVERRIDE_NOTURN, true);
    BeginActionState(action.state.Text(), action.blendFrames, action.fl.noPain);
    // This must follow BeginActionState, which sends disabled legs to Legs_Idle; disabling them
    // earlier would trigger that change.
    if (action.fl.overrideLegs) DisableAnimChannel(ANIMCHANNEL_LEGS);
    // A higher aggressiveScale gives attacks a smaller timer scale: 1.25 gives 0.75, and the
    // neutral 1 gives 1.
    const float scale = action.fl.isAttack ? 2.0f - combat.aggressiveScale : 1.0f;
    action.timer.Reset(actionTime, action.diversity, scale, gameLocal.random);
    // Halfway between now and the action's new nextTime, so it has to come after the reset: 1000
    // and 3000 give 2000. The sum is taken in 64 bits because two large times could overflow an
    // int.
    actionSkipTime = static_cast<int32_t>((static_cast<int64_t>(action.timer.nextTime) + actionTime) / 2);
    // Holds back the other actions on this timer too: one started evade delays the left, right and
    // jump-back moves together.
    if (sharedTimer != nullptr) sharedTimer->Reset(actionTime, action.diversity, scale, gameLocal.random);
    action.status = AIACTIONSTATUS_OK;
    actionAnim = anim;
    return true;
}

// The torso runs the action's state first, with the finish and idle states posted behind it. The
// noPain flag only selects which wait state the AI is interrupted with.
void hxAI::BeginActionState(const char* stateName, int blendFrames, bool noPain) {
    move.fl.animMove = true;
    if (GetAnimState(ANIMCHANNEL_LEGS).disabled) ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 0);
    ChangeChannelState(ANIMCHANNEL_TORSO, stateName, blendFrames);
    aifl.action = true;
    PostChannelState(ANIMCHANNEL_TORSO, "Torso_FinishAction", 0, 0, SFLAG_ONCLEAR);
    PostChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", blendFrames);
    InterruptWithState(noPain ? "Wait_ActionNoPain" : "Wait_Action");
    OnActionStarted();
}

bool hxAI::CheckCombatActions() {
    if (CheckPainAction()) return true;
    // In reached cover the ranged attack is the only choice, and its result is returned even when
    // false, so evades, leaps and melee are not tried. A running action counts as being in place
    // even if it has carried the AI 4 units or more from the reserved spot.
    if (AI_IsCoverKind(combat.tacticalCurrent) && aasSensor != nullptr && aasSensor->HasReserved() && move.fl.done &&
        (aifl.action || DistanceAcrossGravity(aasSensor->ReservedOrigin()) < 4.0f)) {
        return PerformCombatAction(actionRangedAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack);
    }
    if (PerformCombatAction(actionEvadeLeft, &hxAI::CheckEvadeLeftAction, &actionTimerEvade)) return true;
    if (PerformCombatAction(actionEvadeRight, &hxAI::CheckEvadeRightAction, &actionTimerEvade)) return true;
    if (PerformCombatAction(actionJumpBack, &hxAI::CheckAnimMoveAction, &actionTimerEvade)) return true;
    if (PerformCombatAction(actionLeapAttack, &hxAI::CheckLeapAction, nullptr)) return true;
    if (PerformCombatAction(actionRangedAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack)) return true;
    return PerformCombatAction(actionMeleeAttack, &hxAI::CheckFovAction, nullptr);
}

// A threshold of 0 turns pain actions off, and damage equal to the threshold is enough. The next
// pain action waits a fixed rate: started at 5000 with rate 1000, it is held until 6000.
bool hxAI::CheckPainAction() {
    if (pain.taken == 0.0f || actionTime < actionTimerPain.nextTime || pain.threshold == 0.0f || pain.taken < pain.threshold) {
        return false;
    }
    BeginActionState("Torso_Pain", 2, true);
    actionTimerPain.nextTime = actionTime + actionTimerPain.rate;
    return true;
}

bool hxAI::AnimMoveIsClear(int anim, const hxEntity* ignore, hxVec3* outDelta) const {
    const int length = animator.AnimAt(anim) != nullptr ? animator.AnimDuration(anim) : 0;
    // An animation of no length moves nothing: there is no velocity to predict with.
    const hxVec3 delta = length > 0 ? (animator.AnimTotalDelta(anim) * hxAngles(0.0f, move.yaw_current, 0.0f).ToMat3()) *
                                          physicsObj.GravityAxis()
                                    : hxVec3(0.0f, 0.0f, 0.0f);
    const hxVec3 origin = physicsObj.OriginOf(0);
    bool stopped = false;
    if (delta.LengthSqr() != 0.0f) {
        // Spreads the movement evenly over the anim, with length in milliseconds: 96 units in 800
        // give 120 per second. The nonzero delta guarantees a length above 0 here.
        const hxVec3 velocity = delta * (1.0f / (static_cast<float>(length) * 0.001f));
        hxMovePrediction prediction;
        stopped = PredictMovePath(this, aas, origin, velocity, length, 200, MOVESTOP_BLOCKED | MOVESTOP_LEDGE, prediction,
                                  ignore);
    }
    // A move that stands still is drawn too: its box shows where the animation was tried.
    if (DebugFilter(ai_debugMove) && gameLocal.renderWorld != nullptr) {
        const hxVec4& colour = stopped ? redColor : yellowColor;
        gameLocal.renderWorld->DrawDebugLine(greenColor, origin, origin + delta, length, false);
        gameLocal.renderWorld->DrawDebugBounds(colour, physicsObj.LocalBoundsOf(-1), origin + delta, length, false);
    }
    // Filled in even when the path is blocked, so the return value has to be checked separately.
    if (outDelta != nullptr) *outDelta = delta;
    return !stopped;
}

// Left takes negative angles and right takes zero and above, so one shot never qualifies both. The
// shot counts for 100 on the game clock.
bool hxAI::CheckEvadeLeftAction(const wzAICombatAction&, int anim) {
    return combat.shotAtAngle < 0.0f && static_cast<float>(gameLocal.gameTime) - combat.shotAtTime <= 100.0f &&
           (anim == -1 || AnimMoveIsClear(anim));
}

bool hxAI::CheckEvadeRightAction(const wzAICombatAction&, int anim) {
    return combat.shotAtAngle >= 0.0f && static_cast<float>(gameLocal.gameTime) - combat.shotAtTime <= 100.0f &&
           (anim == -1 || AnimMoveIsClear(anim));
}

bool hxAI::CheckAnimMoveAction(const wzAICombatAction&, int anim) { return aifl.damage && AnimMoveIsClear(anim); }

bool hxAI::CheckEnemyVisibleAction(const wzAICombatAction&, int anim) {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || !enemy.fl.inFov || !combat.fl.seenEnemyDirectly) return false;
    // A lastVisibleTime of 0 means never seen. With maxLostVisTime 2000 and a sighting at 10000,
    // the check holds through 11999 and fails at 12000.
    if (enemy.lastVisibleTime == 0 || gameLocal.gameTime - enemy.lastVisibleTime >= combat.maxLostVisTime) return false;
    if ((enemyEntity->physics->OriginOf(0) - enemy.lastKnownPosition).Length() > 128.0f) return false;
    return anim == -1 || CanHitEnemyFromOffset(anim, hxVec3(0.0f, 0.0f, 0.0f));
}

bool hxAI::CheckFovAction(const wzAICombatAction&, int) {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    return enemyEntity != nullptr && enemy.fl.inFov && PointInFieldOfView(enemyEntity->physics->OriginOf(0), 10.0f);
}

bool hxAI::CheckLeapAction(const wzAICombatAction&, int anim) {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || !enemy.fl.inFov) return false;
    // Within 64 units the leap is allowed without predicting its path.
    if (!(enemy.range <= 64.0f || AnimMoveIsClear(anim))) return false;
    return PointInFieldOfView(enemyEntity->physics->OriginOf(0), 4.0f);
}

bool hxAI::CanHitEnemyFromOffset(int anim, const hxVec3& offset) {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || enemyEntity->physics == nullptr) return false;
    const hxBounds& mine = physicsObj.WorldBoundsOf(-1);
    const hxVec3 margin(16.0f, 16.0f, 16.0f);
    if (hxBounds(mine[0] - margin, mine[1] + margin).IntersectsBounds(enemyEntity->physics->WorldBoundsOf(-1))) {
        // Up close the line of fire is the eye-to-eye trace, asked once per game time.
        return CanHitEnemy();
    }
    // Far off: where the anim's attack joint would be with the AI turned toward the enemy.
    const hxVec3 start = physicsObj.OriginOf(0) + offset;
    const hxMat3& gravityAxis = physicsObj.GravityAxis();
    const hxVec3 toward = enemy.lastChestPosition - start;
    // Dropping the part along gravity leaves a turn about the up axis only, so the joint offsets
    // are not pitched toward a higher or lower enemy.
    hxVec3 flat(toward * gravityAxis[0], toward * gravityAxis[1], 0.0f);
    flat.Normalize();
    const hxMat3 facing = flat.ToMat3();
    const wzAIAttackOffset none;
    // An anim without an entry, -1 included, falls back to a default-constructed offset instead of
    // indexing outside the list.
    const wzAIAttackOffset& entry = anim >= 0 && anim < attackOffsets.Num() ? attackOffsets[anim] : none;
    const hxVec3 attackPoint = start + entry.attackJoint * facing;
    const bool inside = attackPoint.x >= mine[0].x && attackPoint.x <= mine[1].x && attackPoint.y >= mine[0].y &&
                        attackPoint.y <= mine[1].y && attackPoint.z >= mine[0].z && attackPoint.z <= mine[1].z;
    // An attack point outside the AI's own box may lie beyond a wall, so the way from the chest to
    // it must be clear before sight from that point means anything.
    if (!inside && !g_perfTest_aiNoVisTrace.BoolValue()) {
        const hxVec3 chestPoint = start + entry.chestJoint * facing;
        hxTrace trace;
        gameLocal.TracePoint(this, trace, chestPoint, attackPoint, 0x101, this);
        if (trace.fraction < 1.0f) return false;
    }
    return PointVisibleFrom(attackPoint, enemy.lastEyePosition, true);
}
