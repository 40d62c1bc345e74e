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
    if (move.moveType == MOVETYPE_STATIC) {
        StaticMove();
        return;
    }
    if (move.moveType == MOVETYPE_DEAD) {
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
        // The enemy is reached at its bounds grown by the range, as the seek position does.
        const bool atEnemy = move.command == MOVE_TO_ENEMY && ReachedPos(move.moveDest, MOVE_TO_ENEMY, move.range);
        if (atEnemy || distance <= move.range || distance < 1.0f) {
            HaltMove(MOVE_STATUS_DONE);
        } else {
            FacePoint(move.moveDest);
            if (CanMoveNow()) {
                // Goal moves of walkers carry fly_speed (0): the stand-in walks them at its own pace.
                const float speed = move.speed > 0.0f ? move.speed : StandInSpeed(spawnArgs);
                const float step = std::min(speed * static_cast<float>(gameLocal.frameMsec) * 0.001f, distance - move.range);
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
