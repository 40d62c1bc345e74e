// hxAI's main-thread states of the tactical kinds: each keeps the AI facing, stops its move at the
// right moment, starts combat actions and re-evaluates the tactic at the kind's own rate.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AASTactical.h"
#include "matchmod/ai/AASTacticalSensor.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AITether.h"

// Re-evaluates and leaves the state when a new kind was queued or the sight reaction began.
#define AI_REEVALUATE(interval)                                                                     \
    do {                                                                                            \
        if (UpdateTactical(interval)) return SRESULT_DONE_WAIT;                                     \
    } while (false)

namespace {

// Row 0 of the tether's axis serves as its facing. Callers scale it by 64 and add their own
// origin, since FacePoint() wants a point and not a direction.
hxVec3 TetherFacing(const hxEntity* tetherEntity) { return tetherEntity->physics->AxisOf(0)[0]; }

bool HasEnemy(const hxAI& ai) { return ai.enemy.ent.GetEntity() != nullptr; }

}  // namespace

// Used by the turret and passive states. Having an enemy or being scripted takes priority over the
// leader. An aware AI that heeds enemies stays near and looks along the leader's view; any other
// merely faces the leader, and only when its focus is the leader.
void hxAI::KeepLeader() {
    hxEntity* leaderEntity = leader.GetEntity();
    if (leaderEntity == nullptr || aifl.scripted || HasEnemy(*this)) return;
    if (combat.fl.aware && !combat.fl.ignoreEnemies) {
        KeepNearLeader(focusType == AIFOCUS_LEADER);
        LookAlongLeaderView(focusType == AIFOCUS_LEADER);
    } else if (focusType == AIFOCUS_LEADER) {
        FacePoint(leaderEntity->physics->OriginOf(0));
    }
}

int hxAI::State_Combat(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            combat.tacticalCurrent = AITACTICAL_NONE;
            ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 4);
            ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 4);
            // The head channel is only given a state when a head entity exists.
            if (head.GetEntity() != nullptr) ChangeChannelState(ANIMCHANNEL_HEAD, "Head_Idle", 4);
            return SRESULT_STAGE(1);
        case 1:
            if (HasEnemy(*this)) FacePoint(enemy.lastKnownPosition);
            // Reset on every run, so each evaluation starts from no tactic at all.
            combat.tacticalCurrent = AITACTICAL_NONE;
            // The macro may return from the state right here; the combat actions below are tried
            // only when no new tactic was taken.
            AI_REEVALUATE(0);
            TryCombatActions();
            return SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int hxAI::State_CombatCover(const hxStateParms& parms) {
    // Includes the null test of aasSensor, so the uses of the sensor below are allowed only where
    // reserved is true.
    const bool reserved = aasSensor != nullptr && aasSensor->HasReserved();
    switch (parms.stage) {
        case 0:
            // Arriving counts only while the cover is still reserved. A finished move without a
            // reservation stays in this stage and waits for a new tactic.
            if (move.fl.done && reserved) {
                HaltMove(MOVE_STATUS_DONE);
                FacePoint(physicsObj.OriginOf(0) + FeatureNormal(*aasSensor->ReservedFeature()) * 64.0f);
                return SRESULT_STAGE(1);
            }
            AI_REEVALUATE(5000);
            TryCombatActions();
            return SRESULT_WAIT;
        case 1:
            // The cover was lost while standing in it: force a new choice and leave, whatever
            // UpdateTactical() returns.
            if (!reserved) {
                ForceTacticalUpdate();
                UpdateTactical(0);
                return SRESULT_DONE_WAIT;
            }
            AI_REEVALUATE(5000);
            // Still reserved but more than 8 units away from the spot, so the choice is
            // reconsidered now instead of at the 5000 rate.
            if ((physicsObj.OriginOf(0) - aasSensor->ReservedOrigin()).Length() > 8.0f) AI_REEVALUATE(0);
            if (IsFacingIdealYaw()) TryCombatActions();
            return SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int hxAI::State_CombatMelee(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            // Tested before the done flag, so that a failed move isn't taken for an arrival.
            if (move.status == MOVE_STATUS_DEST_UNREACHABLE) {
                ForceTacticalUpdate();
                UpdateTactical(0);
                return SRESULT_DONE_WAIT;
            }
            if (move.fl.done) {
                HaltMove(MOVE_STATUS_DONE);
                return SRESULT_STAGE(1);
            }
            // Here the attack comes before the evaluation: once an action starts, the tactic isn't
            // reconsidered on this run.
            if (TryCombatActions()) return SRESULT_WAIT;
            AI_REEVALUATE(500);
            return SRESULT_WAIT;
        case 1:
            // At the end of the move the AI stays in melee only while it sees its enemy; otherwise
            // it forces a new tactic and leaves.
            if (HasEnemy(*this) && enemy.fl.visible) {
                FacePoint(enemy.lastKnownPosition);
                if (TryCombatActions()) return SRESULT_WAIT;
                AI_REEVALUATE(500);
                return SRESULT_WAIT;
            }
            ForceTacticalUpdate();
            UpdateTactical(0);
            return SRESULT_DONE_WAIT;
    }
    return SRESULT_ERROR;
}

int hxAI::State_CombatRanged(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            // Without an enemy this state has no target, so a new tactic is forced; if none is
            // taken it waits and asks again on the next run.
            if (!HasEnemy(*this)) {
                ForceTacticalUpdate();
                AI_REEVALUATE(0);
                return SRESULT_WAIT;
            }
            if (move.fl.done) {
                HaltMove(MOVE_STATUS_DONE);
                return SRESULT_STAGE(1);
            }
            const hxVec3 origin = physicsObj.OriginOf(0);
            const wzAITether* t = static_cast<const wzAITether*>(tether.GetEntity());
            // Stops short of the destination once the present spot will do: the enemy has been
            // visible for over 500 ms and is within attack range, the spot is free and inside any
            // tether, and more than half the way is behind. With straight distances, 210 units
            // from the start and 190 to go passes; 190 and 210 doesn't.
            const bool earlyStop = !move.fl.noRangedInterrupt && !aifl.simpleThink && enemy.fl.visible &&
                                   gameLocal.gameTime - enemy.visibilityChangeTime > 500 &&
                                   enemy.range >= combat.attackRange[0] && enemy.range <= combat.attackRange[1] &&
                                   (origin - move.lastMoveOrigin).Length() > (origin - move.moveDest).Length() &&
                                   (t == nullptr || t->IsInside(this, origin)) &&
                                   aiRegistry.CheckDestinationFree(this, origin, false, nullptr);
            if (earlyStop) {
                HaltMove(MOVE_STATUS_DONE);
                return SRESULT_STAGE(1);
            }
            AI_REEVALUATE(2000);
            TryCombatActions();
            return SRESULT_WAIT;
        }
        case 1:
            // Turns only when the enemy has left the field of view, not on every run.
            if (HasEnemy(*this) && !enemy.fl.inFov) FacePoint(enemy.lastKnownPosition);
            AI_REEVALUATE(2000);
            TryCombatActions();
            return SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int hxAI::State_CombatTurret(const hxStateParms&) {
    hxEntity* tetherEntity = tether.GetEntity();
    // An enemy in view but outside the field of view is faced first; with no enemy the tether's
    // facing is taken. KeepLeader() in the last branch does nothing while there is an enemy.
    if (HasEnemy(*this) && enemy.fl.visible && !enemy.fl.inFov) {
        FacePoint(enemy.lastKnownPosition);
    } else if (!HasEnemy(*this) && tetherEntity != nullptr) {
        FacePoint(physicsObj.OriginOf(0) + TetherFacing(tetherEntity) * 64.0f);
    } else {
        KeepLeader();
    }
    if (TryCombatActions()) return SRESULT_WAIT;
    // Masks out the turret's own bit. If nothing else is available the result is 0 and the
    // evaluation is skipped, since there is no other kind to change to.
    if ((combat.tacticalMaskAvailable & ~(1 << AITACTICAL_TURRET)) != 0) AI_REEVALUATE(250);
    return SRESULT_WAIT;
}

int hxAI::State_CombatHide(const hxStateParms&) {
    // While moving, the AI isn't turned towards the enemy.
    if (HasEnemy(*this) && enemy.fl.visible && !move.fl.moving) FacePoint(enemy.lastKnownPosition);
    AI_REEVALUATE(5000);
    TryCombatActions();
    return SRESULT_WAIT;
}

int hxAI::State_MoveTether(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            hxEntity* tetherEntity = tether.GetEntity();
            if (tetherEntity == nullptr) {
                AI_REEVALUATE(0);
                return SRESULT_WAIT;
            }
            if (move.fl.done) {
                HaltMove(MOVE_STATUS_DONE);
                const hxVec3 origin = physicsObj.OriginOf(0);
                const hxVec3 facing = origin + TetherFacing(tetherEntity) * 64.0f;
                FacePoint(facing);
                // Away from cover, a trace runs from 32 units above the origin to the point being
                // faced. A fraction of 1 means it hit nothing, and the result is kept in
                // tetherFacingClear.
                if (!AtCover()) {
                    hxTrace trace;
                    gameLocal.TracePoint(this, trace, origin + hxVec3(0.0f, 0.0f, 32.0f), facing, 257, this);
                    if (trace.fraction >= 1.0f) combat.fl.tetherFacingClear = true;
                }
                ForceTacticalUpdate();
                return SRESULT_STAGE(1);
            }
            // Evaluated twice on purpose of order: first at the 1000 rate, then, only if no combat
            // action started, with no interval.
            AI_REEVALUATE(1000);
            if (TryCombatActions()) return SRESULT_WAIT;
            AI_REEVALUATE(0);
            return SRESULT_WAIT;
        }
        case 1:
            AI_REEVALUATE(0);
            return SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int hxAI::State_MoveFollow(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            hxEntity* leaderEntity = leader.GetEntity();
            const hxVec3 origin = physicsObj.OriginOf(0);
            // A lost leader ends the follow as if the AI had arrived.
            if (leaderEntity == nullptr) {
                move.fl.done = true;
            } else if ((leaderEntity->physics->OriginOf(0) - origin).Length() <
                           (move.followRange.x + move.followRange.y) / 2.0f &&
                       aiRegistry.CheckDestinationFree(this, origin, false, static_cast<hxActor*>(leaderEntity->IsActor() ? leaderEntity : nullptr))) {
                move.fl.done = true;
            }
            if (move.fl.done) {
                HaltMove(MOVE_STATUS_DONE);
                if (leaderEntity != nullptr) FacePoint(leaderEntity->physics->OriginOf(0));
                ForceTacticalUpdate();
                return SRESULT_STAGE(1);
            }
            AI_REEVALUATE(500);
            TryCombatActions();
            return SRESULT_WAIT;
        }
        case 1:
            AI_REEVALUATE(0);
            return SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int hxAI::State_MovePlayerPush(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            if (move.fl.done) {
                HaltMove(MOVE_STATUS_DONE);
                ForceTacticalUpdate();
                return SRESULT_STAGE(1);
            }
            // For the first 2000 ms of the move nothing else is considered, neither a new tactic
            // nor combat actions, so the AI gets out of the way first.
            if (gameLocal.gameTime - move.startTime <= 2000) return SRESULT_WAIT;
            AI_REEVALUATE(0);
            return SRESULT_WAIT;
        case 1:
            AI_REEVALUATE(0);
            return SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int hxAI::State_Passive(const hxStateParms&) {
    // Runs before the actions and the evaluation, as either may return before the end of the
    // function.
    KeepLeader();
    if (TryCombatActions()) return SRESULT_WAIT;
    AI_REEVALUATE(500);
    return SRESULT_WAIT;
}
