// Goal moves: toward the enemy, an entity or the tether, and those that pick their destination
// from the navigation: cover from the tactical sensor, a hiding spot out of the enemy's sight,
// and a given position with a route to it. A refused move leaves the running one as it was.
#include "matchmod/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AASGoals.h"
#include "matchmod/ai/AASTactical.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AIPredict.h"
#include "matchmod/ai/AITether.h"
#include "matchmod/physics/Physics.h"

#include <algorithm>
#include <cmath>

namespace {

// The shared start of a goal move: destination, command, timing and the feature reserved (or
// the reservation released when there is none).
void StartGoalMove(hxAI& ai, const hxVec3& goal, int goalArea, hxEntity* goalEntity, int command, float range,
                   hxAASFeature* feature) {
    hxAIMoveState& move = ai.move;
    move.lastMoveOrigin = ai.physicsObj.OriginOf(0);
    move.moveDest = goal;
    move.pathGoalPos = goal;
    move.seekPos.pos = goal;
    move.seekPos.reach = nullptr;
    move.toAreaNum = goalArea;
    move.goalEntity = hxEntityHandle();
    if (goalEntity != nullptr) move.goalEntity.Set(goalEntity);
    move.command = command;
    move.status = MOVE_STATUS_MOVING;
    move.speed = move.fly_speed;
    move.startTime = gameLocal.gameTime;
    move.range = range;
    move.fl.done = false;
    move.fl.goalUnreachable = false;
    move.fl.moving = true;
    if (ai.aasSensor != nullptr) ai.aasSensor->Reserve(feature);
    ai.aifl.simpleThink = false;
    ai.OnMoveBegin();
}

// The goal pushed into its area with a route from the AI's own area; goalArea 0 without
// navigation (then nothing is tested).
bool RoutedGoal(hxAI& ai, hxVec3& goal, int& goalArea) {
    goalArea = 0;
    if (ai.aas == nullptr) return true;
    goalArea = ai.ReachableAreaAt(goal, 2.0f);
    if (goalArea == 0) return false;
    ai.aas->PushPointIntoArea(goalArea, goal);
    const hxVec3 origin = ai.physicsObj.OriginOf(0);
    const int ownArea = ai.ReachableAreaAt(origin, 2.0f);
    if (ownArea == 0) return false;
    hxAASPath path;
    return ai.PathToGoal(path, ownArea, origin, goalArea, goal);
}

}  // namespace

bool hxAI::MoveToEnemy() {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || enemyEntity->physics == nullptr) return false;
    hxVec3 pos = enemyEntity->physics->OriginOf(0);
    const bool following = move.command == MOVE_TO_ENEMY && move.goalEntity.GetEntity() == enemyEntity;
    if (following && move.goalEntityOrigin == pos) return true;
    if (ReachedPos(pos, MOVE_TO_ENEMY, 8.0f)) {
        HaltMove(MOVE_STATUS_DONE);
        return true;
    }
    int goalArea = 0;
    if (!RoutedGoal(*this, pos, goalArea)) return false;
    move.goalEntityOrigin = pos;
    if (move.moveType == MOVETYPE_FLY && aas != nullptr && aas->HasFile() && move.fly_offset > 0) {
        const float lifted = std::min(aas->AreaCeiling(goalArea) - physicsObj.LocalBoundsOf(-1)[1].z,
                                      pos.z + static_cast<float>(move.fly_offset));
        pos.z = lifted;
        move.goalEntityOrigin.z = lifted;
    }
    if (following) {
        move.moveDest = pos;
        move.toAreaNum = goalArea;
        return true;
    }
    StartGoalMove(*this, pos, goalArea, enemyEntity, MOVE_TO_ENEMY, 8.0f, nullptr);
    return true;
}

bool hxAI::StartMoveToEntity(hxEntity* entity, float range) {
    if (entity == nullptr || entity->physics == nullptr) return false;
    const hxVec3 origin = entity->physics->OriginOf(0);
    const bool following = move.command == MOVE_TO_ENTITY && move.goalEntity.GetEntity() == entity;
    if (following && move.goalEntityOrigin == origin) return true;
    hxVec3 pos = origin;
    if (move.moveType != MOVETYPE_FLY) entity->GroundPointWithin(64.0f, pos);
    if (ReachedPos(pos, MOVE_TO_ENTITY, range)) {
        HaltMove(MOVE_STATUS_DONE);
        return true;
    }
    int goalArea = 0;
    if (!RoutedGoal(*this, pos, goalArea)) return false;
    move.goalEntityOrigin = entity->physics->OriginOf(0);
    if (range <= 0.0f) range = 8.0f;
    if (following) {
        move.moveDest = pos;
        move.range = range;
        move.toAreaNum = goalArea;
        return true;
    }
    StartGoalMove(*this, pos, goalArea, entity, MOVE_TO_ENTITY, range, nullptr);
    return true;
}

bool hxAI::MoveToTether(wzAITether* tetherEntity) {
    if (aas == nullptr || tetherEntity == nullptr || tetherEntity->physics == nullptr) return false;
    hxAASGoal goal;
    if (tetherEntity->FindGoal(this, goal)) {
        if (move.moveType == MOVETYPE_FLY) goal.origin.z = tetherEntity->physics->OriginOf(0).z;
        if (ReachedPos(goal.origin, MOVE_TO_TETHER, 0.0f)) {
            HaltMove(MOVE_STATUS_DONE);
            return true;
        }
        StartGoalMove(*this, goal.origin, goal.areaNum, nullptr, MOVE_TO_TETHER, 8.0f, nullptr);
        return true;
    }
    const float range = tetherEntity->GoalRange();
    hxVec3 pos = tetherEntity->physics->OriginOf(0);
    int goalArea = 0;
    if (!RoutedGoal(*this, pos, goalArea) || goalArea == 0) return false;
    if (ReachedPos(pos, MOVE_TO_POSITION, 0.0f)) {
        HaltMove(MOVE_STATUS_DONE);
        return true;
    }
    StartGoalMove(*this, pos, goalArea, nullptr, MOVE_TO_POSITION, range, nullptr);
    return true;
}

bool hxAI::MoveToCover(float, float, int kind) {
    if (aas == nullptr || aasSensor == nullptr) return false;
    switch (kind) {
        case AITACTICAL_COVER_FLANK: aasSensor->SearchFlank(); break;
        case AITACTICAL_COVER_ADVANCE: aasSensor->SearchAdvance(); break;
        case AITACTICAL_COVER_RETREAT: aasSensor->SearchRetreat(); break;
        case AITACTICAL_COVER_AMBUSH: aasSensor->SearchAmbush(); break;
        case AITACTICAL_HIDE: aasSensor->SearchHide(nullptr); break;
        default: aasSensor->SearchCover(0.0f, 1.0f); break;
    }
    if (aasSensor->NumFeatures() == 0) return false;
    hxAASFeature* feature = aasSensor->FeatureAt(0);
    hxVec3 goal = FeatureOrigin(*feature);
    const int goalArea = ReachableAreaAt(goal, 2.0f);
    if (goalArea == 0) return false;
    aas->PushPointIntoArea(goalArea, goal);
    combat.coverValidTime = gameLocal.gameTime;
    if (ReachedPos(goal, MOVE_TO_COVER, 0.0f)) {
        HaltMove(MOVE_STATUS_DONE);
        return true;
    }
    StartGoalMove(*this, goal, goalArea, enemy.ent.GetEntity(), MOVE_TO_COVER, 2.0f, feature);
    return true;
}

bool hxAI::MoveToHide() {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (aas == nullptr || enemyEntity == nullptr) return false;
    const hxVec3 hideFrom = enemy.lastKnownPosition;
    hxAASObstacle obstacle;
    obstacle.absBounds = enemyEntity->PhysicsWorldBounds();
    const hxVec3 origin = physicsObj.OriginOf(0);
    const int areaNum = ReachableAreaAt(origin, 2.0f);
    wzAASFindGoalForHide callback(hideFrom);
    hxAASGoal goal;
    if (!aas->FindNearestGoal(goal, areaNum, origin, hideFrom, move.travelFlags, 0.0f, 0.0f, &obstacle, 1, callback)) {
        return false;
    }
    if (ReachedPos(goal.origin, MOVE_TO_HIDE, 0.0f)) {
        HaltMove(MOVE_STATUS_DONE);
        return true;
    }
    StartGoalMove(*this, goal.origin, goal.areaNum, enemyEntity, MOVE_TO_HIDE, 0.0f, nullptr);
    return true;
}

bool hxAI::MoveToPosition(const hxVec3& pos, float range) {
    if (aas == nullptr) return false;
    const int goalArea = ReachableAreaAt(pos, 2.0f);
    if (goalArea == 0) return false;
    hxVec3 goal = pos;
    aas->PushPointIntoArea(goalArea, goal);
    const hxVec3 origin = physicsObj.OriginOf(0);
    const int areaNum = ReachableAreaAt(origin, 2.0f);
    if (areaNum == 0) return false;
    hxAASPath path;
    if (!PathToGoal(path, areaNum, origin, goalArea, goal)) return false;
    if (ReachedPos(goal, MOVE_TO_POSITION, 0.0f)) {
        HaltMove(MOVE_STATUS_DONE);
        return true;
    }
    StartGoalMove(*this, goal, goalArea, nullptr, MOVE_TO_POSITION, range, nullptr);
    return true;
}

namespace {

float NormalizeYaw360(float yaw) {
    if (yaw >= 360.0f || yaw < 0.0f) yaw -= std::floor(yaw / 360.0f) * 360.0f;
    return yaw;
}

// The prediction of one second along dir at 48 units a second; true when nothing stopped it.
bool PredictClear(const hxAI& ai, const hxVec3& from, const hxVec3& velocity, int stopOn,
                  hxMovePrediction& prediction) {
    return !hxAI::PredictMovePath(&ai, ai.aas, from, velocity, 1000, 1000, stopOn, prediction);
}

}  // namespace

bool hxAI::TryWanderYaw(float yaw) {
    move.wanderYaw = yaw;
    move.moveDir = hxAngles(0.0f, yaw, 0.0f).ToForward();
    const bool flier = move.moveType == MOVETYPE_FLY;
    const int stopOn = flier ? MOVESTOP_BLOCKED : (MOVESTOP_BLOCKED | MOVESTOP_LEDGE | MOVESTOP_OBSTACLE);
    const hxVec3 origin = physicsObj.OriginOf(0);
    hxMovePrediction prediction;
    const bool clear = PredictClear(*this, origin, move.moveDir * 48.0f, stopOn, prediction);
    if (!clear && prediction.stopEntity != nullptr &&
        (move.command == MOVE_TO_ENEMY || move.command == MOVE_TO_ENTITY) &&
        prediction.stopEntity == move.goalEntity.GetEntity()) {
        return true;
    }
    if (!flier || clear || prediction.stopReason != MOVESTOP_BLOCKED) return clear;

    // A blocked flier looks for a height at which the way is free: below, then climbing.
    move.moveDir = prediction.stopVelocity / 48.0f;
    hxMovePrediction probe;
    PredictClear(*this, origin, hxVec3(0.0f, 0.0f, -1024.0f), MOVESTOP_BLOCKED, probe);
    hxMovePrediction along;
    if (PredictClear(*this, probe.stopPos, move.moveDir * 48.0f, MOVESTOP_BLOCKED, along)) {
        move.moveDir.z = -1.0f;
        return true;
    }
    PredictClear(*this, origin, hxVec3(0.0f, 0.0f, 256.0f), MOVESTOP_BLOCKED, probe);
    const hxVec3 ceiling = probe.stopPos;
    const float limit = ceiling.z + 64.0f;
    if (origin.z > limit) return false;
    for (float h = origin.z; h <= limit; h += 64.0f) {
        const hxVec3 from = h <= ceiling.z ? hxVec3(origin.x, origin.y, h) : ceiling;
        if (PredictClear(*this, from, move.moveDir * 48.0f, MOVESTOP_BLOCKED, along)) {
            move.moveDir.z = 1.0f;
            return true;
        }
    }
    return false;
}

bool hxAI::PickWanderDirection(const hxVec3& dest) {
    move.nextWanderTime = gameLocal.gameTime + static_cast<int>(500.0f * gameLocal.random.RandomFloat() + 500.0f);
    const float olddir = NormalizeYaw360(std::trunc(move.yaw_current / 45.0f) * 45.0f);
    const float turnaround = NormalizeYaw360(olddir - 180.0f);
    const hxVec3 origin = physicsObj.OriginOf(0);
    const float dx = dest.x - origin.x;
    const float dy = dest.y - origin.y;
    float d1 = dx > 10.0f ? 0.0f : (dx < -10.0f ? 180.0f : -1.0f);
    float d2 = dy < -10.0f ? 270.0f : (dy > 10.0f ? 90.0f : -1.0f);
    if (d1 >= 0.0f && d2 >= 0.0f) {
        const float diagonal = d1 == 0.0f ? (d2 == 90.0f ? 45.0f : 315.0f) : (d2 == 90.0f ? 135.0f : 225.0f);
        if (diagonal != turnaround && TryWanderYaw(diagonal)) return true;
    }
    if ((gameLocal.random.RandomInt() & 1) != 0 || std::fabs(std::trunc(dy)) > std::fabs(std::trunc(dx))) {
        std::swap(d1, d2);
    }
    if (d1 >= 0.0f && d1 != turnaround && TryWanderYaw(d1)) return true;
    if (d2 >= 0.0f && d2 != turnaround && TryWanderYaw(d2)) return true;
    if (TryWanderYaw(olddir)) return true;
    const bool rising = (gameLocal.random.RandomInt() & 1) != 0;
    for (int i = 0; i < 8; i++) {
        const float yaw = 45.0f * static_cast<float>(rising ? i : 7 - i);
        if (yaw != turnaround && TryWanderYaw(yaw)) return true;
    }
    if (TryWanderYaw(turnaround)) return true;
    HaltMove(MOVE_STATUS_DEST_UNREACHABLE);
    return false;
}

bool hxAI::StartWander() {
    HaltMove(MOVE_STATUS_DONE);
    const hxVec3 origin = physicsObj.OriginOf(0);
    const hxVec3 forward = viewAxis[0] * physicsObj.GravityAxis();
    const hxVec3 dest = origin + forward * 256.0f;
    if (!PickWanderDirection(dest)) {
        move.fl.goalUnreachable = true;
        return false;
    }
    if (ReachedPos(dest, MOVE_WANDER, 0.0f)) {
        HaltMove(MOVE_STATUS_DONE);
        return true;
    }
    StartGoalMove(*this, dest, 0, nullptr, MOVE_WANDER, 0.0f, nullptr);
    return true;
}

bool hxAI::SlideToPosition(const hxVec3& pos, float seconds) {
    HaltMove(MOVE_STATUS_DONE);
    move.moveDest = pos;
    move.goalEntity = hxEntityHandle();
    move.command = MOVE_SLIDE_TO_POSITION;
    move.status = MOVE_STATUS_MOVING;
    move.startTime = gameLocal.gameTime;
    const float ms = std::isfinite(seconds) ? std::clamp(seconds * 1000.0f, -1.0e8f, 1.0e8f) : 0.0f;
    move.duration = hxPhysics::RoundUpToFrameTime(static_cast<int>(std::lround(ms)));
    move.fl.done = false;
    move.fl.moving = false;
    move.fl.goalUnreachable = false;
    move.fl.animMove = false;
    aifl.simpleThink = false;
    if (move.duration > 0) {
        move.moveDir = (pos - physicsObj.OriginOf(0)) / (static_cast<float>(move.duration) * 0.001f);
        if (move.moveType != MOVETYPE_FLY) move.moveDir.z = 0.0f;
        move.speed = move.moveDir.Length();
    }
    return true;
}
