// A stand-in for the AI's navigation: the movement record's keys, turning toward the ideal yaw
// and straight-line moves over the monster physics on open floor. The navigation issue replaces it.
#include "baselib/containers/Dict.h"
#include "matchmod/GameLocal.h"
#include "matchmod/ai/AI.h"

#include "matchmod/physics/Clip.h"

#include <algorithm>
#include <cmath>

namespace {

// Into (-180, 180]: first into [0, 360), then down by 360 above 180.
float YawDelta(float yaw) {
    if (yaw >= 360.0f || yaw < 0.0f) yaw -= std::floor(yaw / 360.0f) * 360.0f;
    if (yaw > 180.0f) yaw -= 360.0f;
    return yaw;
}

// The walking speed of the stand-in, units a second.
constexpr float AI_STANDIN_SPEED = 120.0f;

}  // namespace

float AI_NormalizeYaw180(float yaw) { return YawDelta(yaw); }

void hxAIMoveState::Spawn(const hxDict& spawnArgs) {
    moveType = AI_MOVE_TYPE_WALK;
    turnRate = spawnArgs.GetFloat("turn_rate", "360");
    speed = spawnArgs.GetFloat("walk_speed", "120");
    if (!(speed >= 0.0f) || speed > 10000.0f) speed = AI_STANDIN_SPEED;
    hxVec2 follow;
    spawnArgs.GetVec2("followRange", "70 250", follow);
    followRangeMin = follow.x;
    followRangeMax = follow.y;
    walkRange = spawnArgs.GetFloat("walkRange", "0");
    walkTurn = spawnArgs.GetFloat("walkTurn", "0");
    flyOffset = spawnArgs.GetInt("fly_offset", "0");
    fl.afPush = spawnArgs.GetBool("af_push_moveables", "0");
    fl.noRangedInterrupt = spawnArgs.GetBool("noRangedInterrupt", "0");
    fl.done = true;
}

void hxAI::HaltMove(int status) {
    const int oldCommand = move.command;
    const bool wasMoving = move.fl.moving || oldCommand != MOVE_NONE;
    move.fl.done = true;
    move.fl.moving = false;
    move.fl.obstacleInPath = false;
    move.fl.changingDirection = false;
    move.command = MOVE_NONE;
    move.status = status;
    move.destination = physics != nullptr ? physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
    move.startTime = gameLocal.gameTime;
    move.startPosition.Zero();
    move.goalEntity = hxEntityHandle();
    physicsObj.AssignDelta(hxVec3(0.0f, 0.0f, 0.0f));
    if (wasMoving) OnStopMove(oldCommand);
}

void hxAI::SetIdealYaw(float yaw) { move.yaw_ideal = YawDelta(yaw); }

bool hxAI::IsFacingIdealYaw() {
    if (move.turnRate == 0.0f) return true;
    if (std::fabs(YawDelta(move.yaw_ideal - move.yaw_current)) < 0.01f) {
        move.yaw_current = move.yaw_ideal;
        return true;
    }
    return false;
}

bool hxAI::FacePoint(const hxVec3& point) {
    const hxVec3 origin = physicsObj.OriginOf(0);
    hxVec3 d = point - origin;
    d.z = 0.0f;
    const float limit = enemy.ent.GetEntity() != nullptr ? 2.0f : 0.1f;
    if (d.Length() > limit) SetIdealYaw(d.ToYaw());
    return IsFacingIdealYaw();
}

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
    move.destination = enemy.lastKnownPosition;
    move.goalEntity.Set(enemyEntity);
    move.range = combat.meleeRange;
    move.startTime = gameLocal.gameTime;
    move.startPosition = physicsObj.OriginOf(0);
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
        move.destination = goal;
        move.range = 8.0f;
        move.startTime = gameLocal.gameTime;
        move.startPosition = origin;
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
    const float delta = YawDelta(move.yaw_ideal - move.yaw_current);
    if (std::fabs(delta) <= step) {
        move.yaw_current = move.yaw_ideal;
    } else {
        move.yaw_current = YawDelta(move.yaw_current + (delta > 0.0f ? step : -step));
    }
}

void hxAI::RunMove() {
    if (move.moveType == AI_MOVE_TYPE_DEAD || move.moveType == AI_MOVE_TYPE_STATIC) {
        RunPhysicsStep();
        return;
    }
    if (move.command == MOVE_FACE_ENEMY && enemy.ent.GetEntity() != nullptr) FacePoint(enemy.lastKnownPosition);
    hxVec3 delta(0.0f, 0.0f, 0.0f);
    if (move.command >= MOVE_TO_ENEMY && !move.fl.done) {
        if (move.command == MOVE_TO_ENEMY && enemy.ent.GetEntity() != nullptr) move.destination = enemy.lastKnownPosition;
        const hxVec3 origin = physicsObj.OriginOf(0);
        hxVec3 toGoal = move.destination - origin;
        toGoal.z = 0.0f;
        const float distance = toGoal.Length();
        if (distance <= move.range || distance < 1.0f) {
            HaltMove(MOVE_STATUS_DONE);
        } else {
            FacePoint(move.destination);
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
