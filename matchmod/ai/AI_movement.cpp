// A stand-in for the AI's goal moves: facing its enemy or an entity, turning toward the ideal yaw
// and straight-line moves over the monster physics on open floor.
#include "baselib/containers/Dict.h"
#include "matchmod/GameLocal.h"
#include "matchmod/ai/AI.h"

#include "matchmod/physics/Clip.h"

float AI_NormalizeYaw180(float yaw);

#include <algorithm>
#include <cmath>

namespace {

// The walking speed of the stand-in moves, units a second.
constexpr float AI_STANDIN_SPEED = 120.0f;

float StandInSpeed(const hxDict& spawnArgs) {
    const float speed = spawnArgs.GetFloat("walk_speed", "120");
    return speed >= 0.0f && speed <= 10000.0f ? speed : AI_STANDIN_SPEED;
}

}  // namespace

bool hxAI::FaceEnemy() {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr) return false;
    move.command = MOVE_FACE_ENEMY;
    return FacePoint(enemy.lastKnownPosition);
}

bool hxAI::FaceEntity(hxEntity* entity) {
    if (entity == nullptr) {
        const int old = move.command;
        move.command = MOVE_NONE;
        OnStopMove(old);
        return false;
    }
    move.command = MOVE_FACE_ENTITY;
    move.goalEntity.Set(entity);
    return FacePoint(entity->physics->OriginOf(0));
}

bool hxAI::MoveToEnemy() {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || !CanMoveNow()) return false;
    move.command = MOVE_TO_ENEMY;
    move.status = MOVE_STATUS_MOVING;
    move.moveDest = enemy.lastKnownPosition;
    move.goalEntity.Set(enemyEntity);
    move.range = combat.meleeRange;
    move.speed = StandInSpeed(spawnArgs);
    move.startTime = gameLocal.gameTime;
    move.lastMoveOrigin = physicsObj.OriginOf(0);
    move.fl.done = false;
    move.fl.moving = true;
    OnMoveBegin();
    return true;
}

bool hxAI::StartWander() {
    HaltMove(MOVE_STATUS_DONE);
    const int first = gameLocal.random.RandomInt() % 8;
    const hxVec3 origin = physicsObj.OriginOf(0);
    for (int i = 0; i < 8; i++) {
        const float yaw = static_cast<float>((first + i) % 8) * 45.0f;
        const hxVec3 dir = hxAngles(0.0f, yaw, 0.0f).ToForward();
        const hxVec3 goal = origin + dir * 256.0f;
        hxTrace trace;
        gameLocal.Translation(this, trace, origin, goal, physicsObj.ClipModelAt(0), hxMat3::IDENTITY,
                              physicsObj.ClipMaskOf(0), this);
        if (trace.fraction < 1.0f) continue;
        move.command = MOVE_WANDER;
        move.status = MOVE_STATUS_MOVING;
        move.moveDest = goal;
        move.range = 8.0f;
        move.speed = StandInSpeed(spawnArgs);
        move.startTime = gameLocal.gameTime;
        move.lastMoveOrigin = origin;
        move.fl.done = false;
        move.fl.moving = true;
        OnMoveBegin();
        return true;
    }
    move.status = MOVE_STATUS_DEST_UNREACHABLE;
    return false;
}

void hxAI::TurnTowardIdeal() {
    if (!CanTurnNow() || move.turnRate == 0.0f) return;
    const float step = move.turnRate * static_cast<float>(gameLocal.frameMsec) * 0.001f;
    const float delta = AI_NormalizeYaw180(move.yaw_ideal - move.yaw_current);
    if (std::fabs(delta) <= step) {
        move.yaw_current = move.yaw_ideal;
    } else {
        move.yaw_current = AI_NormalizeYaw180(move.yaw_current + (delta > 0.0f ? step : -step));
    }
}

void hxAI::RunMove() {
    if (move.moveType == MOVETYPE_DEAD || move.moveType == MOVETYPE_STATIC) {
        RunPhysicsStep();
        return;
    }
    if (move.moveType == MOVETYPE_VEHICLE) {
        MoveCustom();
        RunPhysicsStep();
        return;
    }
    if (move.command == MOVE_FACE_ENEMY && enemy.ent.GetEntity() != nullptr) FacePoint(enemy.lastKnownPosition);
    hxVec3 delta(0.0f, 0.0f, 0.0f);
    if (move.command >= MOVE_TO_ENEMY && !move.fl.done) {
        if (move.command == MOVE_TO_ENEMY && enemy.ent.GetEntity() != nullptr) move.moveDest = enemy.lastKnownPosition;
        const hxVec3 origin = physicsObj.OriginOf(0);
        hxVec3 toGoal = move.moveDest - origin;
        toGoal.z = 0.0f;
        const float distance = toGoal.Length();
        if (distance <= move.range || distance < 1.0f) {
            HaltMove(MOVE_STATUS_DONE);
        } else {
            FacePoint(move.moveDest);
            if (CanMoveNow()) {
                const float step = std::min(move.speed * static_cast<float>(gameLocal.frameMsec) * 0.001f, distance - move.range);
                delta = toGoal * (step / distance);
            }
        }
    }
    TurnTowardIdeal();
    viewAxis = hxAngles(0.0f, move.yaw_current, 0.0f).ToMat3();
    physicsObj.AssignDelta(delta);
    RunPhysicsStep();
    move.fl.onGround = physicsObj.OnGround();
}
