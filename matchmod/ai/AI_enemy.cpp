// hxAI's enemy: how it regards others, the sight search over the other team, setting and
// dropping the enemy, what it remembers of it each think, touches, activation and hit tests.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/mapents/Spawner.h"
#include "matchmod/ai/AASTacticalSensor.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AITether.h"
#include "matchmod/ai/SameBits.h"
#include "matchmod/anim/Animator.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

// What the AI keeps of where it and its enemy stand, its own eye point already taken.
void RecordEnemyPositionsFrom(wzAIEnemyState& enemy, const hxVec3& ownEye, hxEntity* enemyEntity) {
    // The AI's own eye point is stored even while the enemy's origin is locked; the lock freezes
    // just the three enemy positions below.
    enemy.lastOwnEyePosition = ownEye;
    if (enemy.fl.lockedOrigin) return;
    enemy.lastKnownPosition = enemyEntity->physics->OriginOf(0);
    if (enemyEntity->IsActor()) {
        enemy.lastEyePosition = enemyEntity->EyePoint();
        enemy.lastChestPosition = static_cast<hxActor*>(enemyEntity)->ChestPosition();
    } else {
        // A target that is not an actor has no eye or chest here, so its origin fills both and
        // readers need no type check.
        enemy.lastEyePosition = enemy.lastKnownPosition;
        enemy.lastChestPosition = enemy.lastKnownPosition;
    }
}

}  // namespace

// Answers with a bit mask, where 0 means the other is disregarded. Another team's actor is noticed
// and hostile, or merely noticed while it carries EF_NOTARGET. On the same team rank decides: an
// AI of rank 3 notices a teammate of rank 2 but not one of rank 3, and an AI of rank 0 notices no
// teammate.
int hxAI::ReactionTo(const hxEntity* other) const {
    if (other == nullptr || other->IsConcealed()) return 0;
    if (!other->IsActor() || combat.fl.ignoreEnemies) return 0;
    if (other->IsType(hxPlayer::Type) && static_cast<const hxPlayer*>(other)->noclip) return 0;
    const hxActor* actor = static_cast<const hxActor*>(other);
    if (actor->team != team) return other->HasFlag(EF_NOTARGET) ? REACTION_NOTICE : (REACTION_NOTICE | REACTION_HOSTILE);
    return rank != 0 && actor->rank < rank ? REACTION_NOTICE : 0;
}

float hxAI::ThreatOf(hxEntity* other) const {
    if (other == nullptr) return 0.0f;
    float base = 1.0f;
    if (other->IsType(hxAI::Type)) {
        const hxAI* ai = static_cast<const hxAI*>(other);
        base = ai->combat.threatCurrent;
        // An AI already in melee with this one counts double, which favours answering it over a
        // bystander at the same distance.
        if (ai->enemy.ent.GetEntity() == this && ai->combat.tacticalCurrent == AITACTICAL_MELEE) base *= 2.0f;
    } else if (other->IsType(hxPlayer::Type)) {
        base = 2.0f;
    }
    // The base weight is scaled by (r / distance) squared, with r the range of the current enemy
    // or, without one, attackRange.y. With an enemy at range 400, a player at 200 scores 400² /
    // 200² * 2 = 8, while one at 800 scores 0.5. A rival thus wins by being nearer or by a heavier
    // base.
    const float r = enemy.ent.GetEntity() != nullptr ? enemy.range : combat.attackRange.y;
    const float d2 = (other->physics->OriginOf(0) - physicsObj.OriginOf(0)).LengthSqr();
    // At zero distance the bare base is returned, which avoids the division by zero.
    return d2 > 0.0f ? r * r / d2 * base : base;
}

// Returns true when the wanted enemy is now held, including when it was held already, and false
// when it is refused. A refused candidate leaves the current enemy in place, but a dead AI drops
// whatever enemy it had.
bool hxAI::SetEnemy(hxEntity* newEnemy) {
    hxEntity* current = enemy.ent.GetEntity();
    if (newEnemy == current) return true;
    if (aifl.dead) {
        ClearEnemy(false);
        return false;
    }
    if (newEnemy != nullptr && (newEnemy->health <= 0 || newEnemy->HasFlag(EF_NOTARGET))) return false;
    hxEntity* previous = current;
    // The lock belongs to the old enemy. It has to be released before OnEnemyChanged runs, or the
    // new enemy's eye and chest positions would not be recorded.
    enemy.fl.lockedOrigin = false;
    enemy.fl.dead = false;
    if (newEnemy != nullptr) {
        enemy.ent.Set(newEnemy);
        // The enemy is held in two handles, this AI's state and the hxActor base. ClearEnemy
        // empties both, so a change to one must be matched in the other.
        hxActor::enemy.Set(newEnemy);
        if (newEnemy->IsActor()) {
            // The node is unlinked from its old list before AddEnemy registers this AI with the
            // new enemy.
            enemyNode.Remove();
            static_cast<hxActor*>(newEnemy)->AddEnemy(this);
        }
    } else {
        ClearEnemy(false);
    }
    // The handle is compared with the one saved on entry, so the change handling runs once per
    // real change, for a new enemy as well as for a dropped one.
    if (enemy.ent.GetEntity() != previous) OnEnemyChanged(previous);
    return true;
}

// Stops moves that depended on the enemy, then empties the links to it. The range and smoothed
// velocities are reset by OnEnemyChanged, which SetEnemy calls after this returns.
void hxAI::ClearEnemy(bool died) {
    if (enemy.ent.GetEntity() == nullptr) return;
    if (move.command == MOVE_TO_ENEMY) {
        HaltMove(MOVE_STATUS_DEST_NOT_FOUND);
    } else if (!aifl.scripted && move.command == MOVE_TO_COVER && !move.fl.done && aasSensor != nullptr &&
               aasSensor->HasReserved()) {
        // An unscripted run to cover that is still under way loses its purpose with the enemy: the
        // reserved spot is given back, its validity time zeroed and a new tactical choice forced.
        // A finished move keeps its reservation.
        aasSensor->Reserve(nullptr);
        combat.coverValidTime = 0;
        ForceTacticalUpdate();
        HaltMove(MOVE_STATUS_DONE);
    }
    enemyNode.Remove();
    enemy.ent = hxEntityHandle();
    hxActor::enemy = hxEntityHandle();
    enemy.fl.dead = died;
    combat.fl.seenEnemyDirectly = false;
    UpdateCombatHelpers();
}

void hxAI::OnEnemyChanged(hxEntity*) {
    // Zeroing the update time and mask and dropping the pending search discards tactical choices
    // made for the previous enemy.
    combat.tacticalUpdateTime = 0;
    combat.tacticalMaskUpdate = 0;
    pendingGoalSearch.reset();
    if (hxEntity* enemyEntity = enemy.ent.GetEntity()) {
        combat.fl.aware = true;
        combat.turnWaitTime = 0;
        // This stamp must come before UpdateEnemyVisibility, which compares lastVisibleTime with
        // it to tell a first sighting from a later one.
        enemy.changeTime = gameLocal.gameTime;
        enemy.lastKnownPosition = enemyEntity->physics->OriginOf(0);
        enemy.fl.visible = false;
        UpdateEnemyVisibility();
        // The position is forced because the sight test just above records it only when the enemy
        // is seen. UpdateEnemy then has a fresh position from which to work out range and field of
        // view.
        UpdateEnemyPosition(true);
        UpdateEnemy();
        // The flag is cleared again so that the next full think sees a change from unseen to seen.
        // That change is what starts the attack sight delay and the visibility callback in
        // UpdateEnemy.
        enemy.fl.visible = false;
    } else {
        enemy.range = 0.0f;
        enemy.ranged2d = 0.0f;
        enemy.changeTime = 0;
        enemy.smoothedVelocity.Zero();
        enemy.smoothedPushVelocity.Zero();
        enemy.fl.visible = false;
    }
}

void hxAI::UpdateEnemyVisibility() {
    enemy.fl.visible = false;
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr) return;
    const hxVec3 eye = EyePoint();
    const bool visible = CanSeeFrom(eye, enemyEntity, false);
    enemy.fl.visible = visible;
    if (!visible) return;
    // The first sighting since this enemy was taken may be called out; the eye is taken again
    // after a call-out, which runs the chatter's code.
    const bool announce = enemy.lastVisibleTime < enemy.changeTime;
    if (announce) AnnounceEnemyPosition();
    combat.fl.seenEnemyDirectly = true;
    // Stamping the time ends the first-sighting state. With changeTime 5000 and lastVisibleTime
    // 3000 the enemy is called out; the stamp then reads 5000 or later, and the test fails until
    // the enemy changes.
    enemy.lastVisibleTime = gameLocal.gameTime;
    RecordEnemyPositionsFrom(enemy, announce ? EyePoint() : eye, enemyEntity);
}

void hxAI::RecordEnemyPositions(hxEntity* enemyEntity) { RecordEnemyPositionsFrom(enemy, EyePoint(), enemyEntity); }

void hxAI::UpdateEnemyPosition(bool force) {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || (!enemy.fl.visible && !force)) return;
    RecordEnemyPositions(enemyEntity);
}

// Keeps the last answer together with the inputs it was computed from. If PointInFieldOfView comes
// to depend on a further input, that input has to join the key here, or a stale answer will be
// returned.
bool hxAI::EnemyPositionInFieldOfView() {
    if (fovDot == 1.0f || physics == nullptr) return PointInFieldOfView(enemy.lastKnownPosition, -1.0f);
    const hxVec3 eye = EyePoint();
    const hxVec3& gravity = physics->GravityDirection();
    EnemyFovCache& cache = enemyFov;
    // The angle is compared by its bits rather than its value, so 0.0 and -0.0 count as different
    // and a repeated NaN still matches.
    if (cache.valid && std::bit_cast<uint32_t>(cache.fovDot) == std::bit_cast<uint32_t>(fovDot) &&
        SameBits(cache.point, enemy.lastKnownPosition) && SameBits(cache.eye, eye) && SameBits(cache.gravity, gravity) &&
        SameBits(cache.forward, viewAxis[0])) {
        return cache.inFov;
    }
    const bool inFov = PointInFieldOfView(enemy.lastKnownPosition, -1.0f);
    cache = EnemyFovCache{true, inFov, fovDot, enemy.lastKnownPosition, eye, gravity, viewAxis[0]};
    return inFov;
}

// The per-think refresh: sight first, then position, field of view, velocities and range, since
// the later steps read what the earlier ones store.
void hxAI::UpdateEnemy() {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr) return;
    enemy.fl.inFov = false;
    if (aifl.simpleThink) {
        // A simple think makes no new sight test; the visible flag stands as it was last set.
        if (enemy.fl.visible) enemy.fl.inFov = EnemyPositionInFieldOfView();
    } else {
        // Must be read before UpdateEnemyVisibility, which overwrites the flag.
        const bool wasVisible = enemy.fl.visible;
        UpdateEnemyVisibility();
        const bool visible = enemy.fl.visible;
        const hxVec3 origin = physicsObj.OriginOf(0);
        // Within awareRange the AI keeps track of an enemy it cannot see. With a range of 300, an
        // unseen enemy at 250 is still followed, while one at 350 leaves the last known position
        // where it was.
        if (!visible && (enemyEntity->physics->OriginOf(0) - origin).Length() < combat.awareRange) {
            RecordEnemyPositions(enemyEntity);
        }
        enemy.fl.inFov = EnemyPositionInFieldOfView();
        if (visible != wasVisible) {
            if (visible && combat.attackSightDelay != 0) {
                float scale = 1.0f;
                if (enemy.visibilityChangeTime != 0) {
                    // The delay grows with the time since visibility last changed, so a brief loss
                    // of sight costs little. For a sight delay of 400, an enemy hidden for 2500 ms
                    // gives 200, and 5000 ms or more gives the full 400. A zero stamp also gives
                    // the full delay.
                    scale = std::clamp(static_cast<float>(gameLocal.gameTime - enemy.visibilityChangeTime) / 5000.0f, 0.0f, 1.0f);
                }
                const int32_t delay = static_cast<int32_t>(static_cast<float>(combat.attackSightDelay) * scale);
                for (wzAIRateTimer* timer : {&actionTimerRangedAttack, &actionTimerSpecialAttack}) {
                    // Only a timer that is already due is pushed back, starting from the present
                    // action time; one that is still waiting keeps its own later time.
                    if (actionTime >= timer->nextTime) {
                        timer->SetTime(actionTime);
                        timer->Extend(delay, 0.5f, gameLocal.random);
                    }
                }
            }
            enemy.visibilityChangeTime = gameLocal.gameTime;
            OnEnemyVisibilityChanged(wasVisible);
        }
    }
    // Both velocities close a fixed share of the gap per call. At rate 0.1 an enemy moving at 100
    // reads 10 after one call and 19 after two. Out of sight they decay towards zero in the same
    // way. Push is subtracted from the linear velocity so that the enemy's own motion is held
    // separately.
    const float rate = enemy.smoothVelocityRate;
    if (enemy.fl.visible) {
        const hxVec3 linear = enemyEntity->physics->LinearVelocityOf(0);
        const hxVec3 pushed = enemyEntity->physics->PushedLinearVelocity();
        enemy.smoothedVelocity += (linear - pushed - enemy.smoothedVelocity) * rate;
        enemy.smoothedPushVelocity += (pushed - enemy.smoothedPushVelocity) * rate;
    } else {
        enemy.smoothedVelocity -= enemy.smoothedVelocity * rate;
        enemy.smoothedPushVelocity -= enemy.smoothedPushVelocity * rate;
    }
    // Range is measured to the last known position, so it does not follow an enemy that slips away
    // unseen. ThreatOf, HearOrFindEnemy and EnemyMeleeThreat rely on this value.
    enemy.range = (enemy.lastKnownPosition - physicsObj.OriginOf(0)).Length();
    enemy.ranged2d = DistanceAcrossGravity(enemy.lastKnownPosition);
    if (combat.aggressiveRange > 0.0f) {
        // The scale rises as the enemy closes in. At skill 2 it is 1.5 at range zero, 1.25 at half
        // of aggressiveRange and 1 at or beyond it.
        const float closeness = 1.0f - std::clamp(enemy.range / combat.aggressiveRange, 0.0f, 1.0f);
        combat.aggressiveScale = 1.0f + 0.25f * g_skill.FloatValue() * closeness;
    }
}

bool hxAI::HoldsCover() const {
    if (!AI_IsCoverKind(combat.tacticalCurrent) || aasSensor == nullptr || !aasSensor->HasReserved() || !move.fl.done) {
        return false;
    }
    // While an action runs the distance is not tested, so an action that carries the AI off its
    // spot does not cost it the cover. Otherwise it must stand within 4 units, measured across
    // gravity.
    return aifl.action || DistanceAcrossGravity(aasSensor->ReservedOrigin()) < 4.0f;
}

// Keeps two winners in one pass: best is the strongest threat that is near or in sight, top the
// strongest regardless of either. The latter is returned only with fallBack set and when no
// candidate qualified as best.
hxEntity* hxAI::FindEnemy(bool useFov, bool fallBack) {
    float r2 = combat.awareRange * combat.awareRange;
    const hxVec3 eye = EyePoint();
    const hxVec3 origin = physicsObj.OriginOf(0);
    hxActor* best = nullptr;
    float bestThreat = 0.0f;
    hxActor* top = nullptr;
    float topThreat = 0.0f;
    // Without a map's areas (a game with no PVS data) every candidate counts as potentially visible.
    hxPVS& pvs = gameLocal.gamePVS;
    const bool pvsKnown = pvs.AreaCount() > 0;
    // The handle is freed after the loop, so an early return added inside the loop would leak it.
    const hxPVSHandle current =
        pvsKnown ? pvs.AllocCurrentPVS(PvsAreaList(), PvsAreaCount(), PVS_DEFAULT) : hxPVSHandle{};
    for (hxActor* candidate = aiRegistry.FirstEnemyOfTeam(team); candidate != nullptr;
         candidate = candidate->teamNode.NextOwner()) {
        if (candidate->HasFlag(EF_NOTARGET) || candidate->HasFlag(EF_IS_DORMANT)) continue;
        // A concealed candidate still counts while it sits in a vehicle.
        if (candidate->IsConcealed() && candidate->vehicleSeat.Vehicle() == nullptr) continue;
        if (candidate->physics == nullptr) continue;
        const float d2 = (candidate->physics->OriginOf(0) - origin).LengthSqr();
        const float t = ThreatOf(candidate);
        if (t > topThreat) {
            topThreat = t;
            top = candidate;
        }
        // A weaker threat is dropped before the PVS lookup and the sight test, which are needed
        // only for a possible winner. Equal threats go on, so the later of two equals wins.
        if (t < bestThreat) continue;
        if (pvsKnown && !pvs.InCurrentPVS(current, candidate->PvsAreaList(), candidate->PvsAreaCount())) continue;
        // In 164 of 32768 draws the squared aware range grows fifteenfold, making the distance
        // about 3.87 times as long: 200 becomes roughly 775. The wider range lasts for the
        // remaining candidates of this search.
        if (static_cast<float>(gameLocal.random.RandomInt() & 32767) / 32768.0f < 0.005f) r2 *= 15.0f;
        // Inside the aware range neither sight nor facing matters; useFov takes effect only beyond
        // it.
        if (r2 > d2 || CanSeeFrom(eye, candidate, useFov)) {
            best = candidate;
            bestThreat = t;
        }
    }
    if (pvsKnown) pvs.FreeCurrentPVS(current);
    if (fallBack && best == nullptr) best = top;
    return best;
}

namespace {

// The actor that raised an alert this frame when the AI can hear it: hostile, the AI where a
// player may see it, and nearer than its ear range. Null otherwise; distance is then untouched.
hxActor* AudibleAlertActor(const hxAI& ai, float& distance) {
    hxEntity* alerter = gameLocal.GetAlertActor();
    if (alerter == nullptr || !alerter->IsActor() || alerter->physics == nullptr) return nullptr;
    if ((ai.ReactionTo(alerter) & hxAI::REACTION_HOSTILE) == 0 || !gameLocal.InPlayerPVS(&ai)) return nullptr;
    const float d = (alerter->physics->OriginOf(0) - ai.physicsObj.OriginOf(0)).Length();
    // Written as a negated comparison so that a NaN distance is turned away too.
    if (!(d < ai.combat.earRange)) return nullptr;
    distance = d;
    return static_cast<hxActor*>(alerter);
}

// An AI that has not yet taken an enemy hears the noise it cannot place and starts to move.
void StirAtNoise(hxAI& ai) {
    if (ai.combat.fl.aware || ai.Enemy() != nullptr || ai.GetTether() != nullptr) return;
    ai.StartWander();
    ai.move.fl.forceWalk = false;
    ai.move.fl.run = true;
}

}  // namespace

// Tries the AI's own search first, then a noise, then the enemy of an ally. An enemy already held
// ends the call with true unless a search is forced, and lastSearchTime is stamped only when a
// search begins.
bool hxAI::LookForEnemy(bool, bool force) {
    if (combat.fl.ignoreEnemies) return false;
    if (enemy.ent.GetEntity() != nullptr && !force) return true;
    enemy.lastSearchTime = gameLocal.gameTime;
    // At its cover spot the AI looks all round; on the way there it looks where it goes.
    if (hxEntity* found = FindEnemy(!AtCover(), false)) {
        SetEnemy(found);
        return true;
    }
    float distance = 0.0f;
    if (hxActor* alerter = AudibleAlertActor(*this, distance)) {
        // Close enough to place the noise by ear alone, or near enough and in sight.
        if (distance < 0.25f * combat.earRange ||
            (distance < 2.0f * combat.visRange && CanSeeEntity(alerter, false))) {
            SetEnemy(alerter);
            return true;
        }
        StirAtNoise(*this);
    }
    if (combat.fl.ignoreEnemies) return false;
    return TakeEnemyFromAllies();
}

// Unlike LookForEnemy, this weighs the noise before the search, and the search takes no account of
// where the AI faces.
bool hxAI::HearOrFindEnemy() {
    if (combat.fl.ignoreEnemies) return false;
    float distance = 0.0f;
    if (hxActor* alerter = AudibleAlertActor(*this, distance)) {
        // Only a noise nearer than the current enemy draws the AI away from it.
        if (alerter != enemy.ent.GetEntity() && distance < enemy.range) {
            SetEnemy(alerter);
            return true;
        }
        StirAtNoise(*this);
    }
    if (hxEntity* found = FindEnemy(false, false)) {
        SetEnemy(found);
        return true;
    }
    return false;
}

bool hxAI::TakeEnemyFromAllies() {
    if (combat.fl.ignoreEnemies) return false;
    hxActor* ally = nullptr;
    hxEntity* allyEnemy = aiRegistry.FindAllyEnemy(this, 1000.0f, false, false, ally);
    if (allyEnemy == nullptr || allyEnemy == enemy.ent.GetEntity()) return false;
    // SetEnemy has to come first: it records positions and velocities through OnEnemyChanged, and
    // the ally's knowledge copied below would otherwise be overwritten.
    if (!SetEnemy(allyEnemy)) return false;
    if (ally != nullptr && ally->IsType(hxAI::Type)) {
        const wzAIEnemyState& theirs = static_cast<hxAI*>(ally)->enemy;
        enemy.smoothedVelocity = theirs.smoothedVelocity;
        enemy.smoothedPushVelocity = theirs.smoothedPushVelocity;
        enemy.lastKnownPosition = theirs.lastKnownPosition;
        enemy.lastEyePosition = theirs.lastEyePosition;
        enemy.lastChestPosition = theirs.lastChestPosition;
        enemy.lastOwnEyePosition = theirs.lastEyePosition;
        // Marks the enemy as not yet seen by this AI itself, so its next own sighting passes the
        // first-sighting test in UpdateEnemyVisibility.
        enemy.lastVisibleTime = 0;
    }
    return true;
}

void hxAI::ConsiderEnemy(hxActor* toucher) {
    if (toucher != nullptr && !toucher->HasFlag(EF_NOTARGET) && (ReactionTo(toucher) & REACTION_HOSTILE) != 0) {
        // An enemy is kept for more than a second before a touch can replace it, which stops the
        // AI flipping between two touchers. With a change at 4000, a touch at 5000 is ignored and
        // one at 5001 is taken.
        if (enemy.ent.GetEntity() == nullptr || gameLocal.gameTime - enemy.changeTime > 1000) SetEnemy(toucher);
    }
    aifl.pushed = true;
    pushedBy = hxEntityHandle();
    if (toucher != nullptr) pushedBy.Set(toucher);
    // A player's push forces a fresh tactical choice, provided this AI has the player-push tactic
    // available.
    if (toucher != nullptr && toucher->IsType(hxPlayer::Type) &&
        (combat.tacticalMaskAvailable & (1 << AITACTICAL_MOVE_PLAYERPUSH)) != 0) {
        combat.tacticalUpdateTime = 0;
        combat.tacticalMaskUpdate = 0;
        pendingGoalSearch.reset();
    }
}

void hxAI::Activate(hxEntity* activator) {
    // The tether is taken before the dead check, so even a dead AI accepts one.
    if (activator != nullptr && activator->IsType(wzAITether::Type)) SetTether(static_cast<wzAITether*>(activator));
    if (aifl.dead) return;
    dormantStart = 0;
    aifl.activated = true;
    if (activator != nullptr && activator->IsType(wzSpawner::Type)) {
        // The link is made in both directions; Event_RemoveUpdateSpawner undoes both.
        static_cast<wzSpawner*>(activator)->AddActiveEntity(this);
        spawner.Set(activator);
    }
}

void hxAI::ActivateFromFlashlight(hxEntity* activator) {
    if (aifl.ignoreFlashlight) return;
    Activate(activator);
}

bool hxAI::CanHitEnemy() {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || !enemy.fl.visible) return false;
    // One trace serves a whole frame. CanHitEnemyFromJoint shares this time and result, so
    // whichever of the two traces first in a frame also answers for the other.
    if (lastHitCheckTime == gameLocal.gameTime) return lastHitCheckResult;
    lastHitCheckTime = gameLocal.gameTime;
    if (g_perfTest_aiNoVisTrace.BoolValue()) {
        lastHitCheckResult = true;
        return true;
    }
    lastHitCheckResult = TraceHitsEnemy(EyePoint(), enemyEntity, true);
    return lastHitCheckResult;
}

bool hxAI::CanHitEnemyFromJoint(const char* jointName) {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || !enemy.fl.visible) return false;
    if (lastHitCheckTime == gameLocal.gameTime) return lastHitCheckResult;
    if (g_perfTest_aiNoVisTrace.BoolValue()) {
        lastHitCheckTime = gameLocal.gameTime;
        lastHitCheckResult = true;
        return true;
    }
    const int joint = animator.FindJoint(jointName != nullptr ? jointName : "");
    if (joint < 0) {
        // Tracing from joint -1 would aim from nowhere: the fault is reported and the answer is no.
        gameLocal.Error("Unknown joint '%s' on %s", jointName != nullptr ? jointName : "", spawnArgs.GetString("classname", ""));
        return false;
    }
    // Stamped only after the joint is found, so a failed lookup leaves no result behind for the
    // rest of the frame.
    lastHitCheckTime = gameLocal.gameTime;
    hxVec3 offset;
    hxMat3 axis;
    animator.JointTransformAt(joint, gameLocal.gameTime, offset, axis);
    // Takes the joint from model space to the world: model offset, then the view axis, then the
    // gravity axis, then the AI's origin.
    const hxVec3 start = physicsObj.OriginOf(0) + ((offset + modelOffset) * viewAxis) * physicsObj.GravityAxis();
    lastHitCheckResult = TraceHitsEnemy(start, enemyEntity);
    return lastHitCheckResult;
}

// Follows a line from start through the enemy's eye and far beyond it, and asks what it strikes
// first. Striking nothing counts as a hit, since nothing stands in the way. If start and eye
// coincide, the line has no length.
bool hxAI::TraceHitsEnemy(const hxVec3& start, hxEntity* enemyEntity, bool otherSideCounts) {
    hxVec3 dir = enemyEntity->EyePoint() - start;
    hxVec3 end = start;
    if (dir.Normalize() > 0.0f) end = start + dir * 262144.0f;
    hxTrace trace;
    gameLocal.TracePoint(this, trace, start, end, 0x101, this);
    if (trace.fraction >= 1.0f) return true;
    hxEntity* hit = gameLocal.GetTraceEntity(trace);
    // An AI of another side in the way is as good a target, where the caller says so.
    return hit == enemyEntity || (otherSideCounts && hit != nullptr && hit->IsType(hxAI::Type) &&
                                  static_cast<const hxAI*>(hit)->team != team);
}

bool hxAI::EnemyMeleeThreat() const {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || !enemyEntity->IsType(hxAI::Type)) return false;
    // The limit is this AI's own melee range, compared with the distance to the enemy's last known
    // position.
    return static_cast<const hxAI*>(enemyEntity)->combat.tacticalCurrent == AITACTICAL_MELEE && combat.meleeRange > enemy.range;
}

void hxAI::NoteDamageDealt(hxEntity* victim, hxEntity* inflictor, int& damage) {
    if (victim == this && inflictor != nullptr && inflictor->IsType(hxProjectile::Type)) {
        // A projectile that hurts this AI itself does half damage, rounded up: 5 becomes 3 and 1
        // stays 1. The sum is made in 64 bits so that the largest int does not overflow. The
        // result goes back through the reference.
        damage = static_cast<int>((static_cast<int64_t>(damage) + 1) / 2);
        return;
    }
    if (victim != nullptr && victim == enemy.ent.GetEntity()) aifl.hitEnemy = true;
}
