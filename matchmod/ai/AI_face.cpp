// Which way the AI faces: the face-enemy and face-entity commands, the directional rule that
// lets a moving AI face its focus while it walks sideways or backwards, and the fly move's
// per-frame facing step. None of them turns the body; the turn is hxAI::Turn.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/mover/Door.h"
#include "matchmod/player/Player.h"

#include <cmath>

namespace {

// Degrees added to the yaw of the movement to face along each walking direction.
constexpr float MOVEDIR_OFFSET[NUM_MOVEDIRS] = {0.0f, 180.0f, -90.0f, 90.0f};

// Expects an offset already normalised to -180..180: 350 would come out as backward, not forward.
// Both 45 and 135 fall to the sides, so 44 is forward, 45 is right, -90 is left and 136 is
// backward.
int DirectionForOffset(float offset) {
    if (offset > -45.0f && offset < 45.0f) return MOVEDIR_FORWARD;
    if (offset < -135.0f || offset > 135.0f) return MOVEDIR_BACKWARD;
    return offset < 0.0f ? MOVEDIR_LEFT : MOVEDIR_RIGHT;
}

}  // namespace

// Gives other source files the quadrant rule, which itself stays private to this one.
int AI_DirectionForOffset(float offset) { return DirectionForOffset(offset); }

bool hxAI::FaceEnemy() { return FaceEnemyPosition(); }

// Sets up a facing command that goes nowhere: the destination is the AI's own origin and the speed
// is zero. The yaw set here is only the first aim, because UpdateFacing aims again at the last
// known position on each call while the command stands.
bool hxAI::FaceEnemyPosition() {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr) {
        HaltMove(MOVE_STATUS_DEST_NOT_FOUND);
        return false;
    }
    FacePoint(enemy.lastKnownPosition);
    move.goalEntity = enemy.ent;
    move.moveDest = physicsObj.OriginOf(0);
    move.command = MOVE_FACE_ENEMY;
    move.status = MOVE_STATUS_WAITING;
    move.startTime = gameLocal.gameTime;
    move.speed = 0.0f;
    // Done is set at once, unlike in FaceEntity. AtCover requires a done move, so an AI in cover
    // can face its enemy and still count as being there.
    move.fl.done = true;
    move.fl.moving = false;
    move.fl.goalUnreachable = false;
    aifl.simpleThink = false;
    return true;
}

bool hxAI::FaceEntity(hxEntity* entity) {
    if (entity == nullptr || entity->physics == nullptr) {
        HaltMove(MOVE_STATUS_DEST_NOT_FOUND);
        return false;
    }
    FacePoint(entity->physics->OriginOf(0));
    // The goal is kept as a handle and looked up again by UpdateFacing. If the entity is gone by
    // then, facing falls through to the velocity and focus rules.
    move.goalEntity.Set(entity);
    move.moveDest = physicsObj.OriginOf(0);
    move.command = MOVE_FACE_ENTITY;
    move.status = MOVE_STATUS_WAITING;
    move.startTime = gameLocal.gameTime;
    move.speed = 0.0f;
    move.fl.done = false;
    move.fl.moving = false;
    move.fl.goalUnreachable = false;
    aifl.simpleThink = false;
    return true;
}

// Picks one of four walking directions so the body stays square to the path while turning roughly
// toward the focus. With the path at yaw 0 and the focus at yaw 100, the offset of 100 picks right
// and the ideal yaw becomes 90, not 100.
bool hxAI::FacePointDirectional(const hxVec3& point) {
    // A player push applies by itself, while the other case needs all its conditions. The focus
    // test relies on enumerator order, so inserting a focus kind before AIFOCUS_PLAYER excludes it
    // here.
    const bool applies = combat.tacticalCurrent == AITACTICAL_MOVE_PLAYERPUSH ||
                         (combat.fl.aware && focusType > AIFOCUS_PLAYER && move.fl.moving &&
                          move.command != MOVE_TO_ENEMY && move.fl.allowDirectional);
    if (!applies) {
        move.direction_ideal = MOVEDIR_FORWARD;
        return FacePoint(point);
    }
    FacePoint(point);
    // Must be read before the second FacePoint call, which overwrites the ideal yaw with the yaw
    // to the focus.
    const float moveYaw = move.yaw_ideal;
    FacePoint(focusPosition);
    int dir = move.direction_ideal;
    hxVec3 delta = point - physicsObj.OriginOf(0);
    // Close to the point its bearing swings with every small step, so the previous direction is
    // kept.
    if (delta.Length() > 8.0f && move.turnRate != 0.0f) {
        if (std::fabs(AI_NormalizeYaw180(move.yaw_current - move.yaw_ideal)) < 0.01f) {
            move.yaw_current = move.yaw_ideal;
        } else {
            const float pending = AI_NormalizeYaw180(move.yaw_ideal - move.yaw_current);
            bool keep = false;
            // The old direction survives if the remaining turn is within the head's yaw limit and
            // the body is within 80 degrees of that direction's yaw. That is wider than the
            // 45-degree quadrants, so a focus near a boundary does not flip the walk back and
            // forth.
            if (std::fabs(pending) < std::fabs(lookMax.yaw)) {
                const float along = AI_NormalizeYaw180(AI_NormalizeYaw180(moveYaw) + MOVEDIR_OFFSET[dir]);
                keep = std::fabs(AI_NormalizeYaw180(along - move.yaw_current)) < 80.0f;
            }
            if (!keep) {
                dir = DirectionForOffset(AI_NormalizeYaw180(move.yaw_ideal - moveYaw));
                move.direction_ideal = dir;
            }
        }
    }
    move.yaw_ideal = AI_NormalizeYaw180(moveYaw + MOVEDIR_OFFSET[dir]);
    return IsFacingIdealYaw();
}

bool hxAI::LookAlongLeaderView(bool focusIsLeader) {
    hxEntity* leaderEntity = leader.GetEntity();
    if (leaderEntity == nullptr || leaderEntity->physics == nullptr) return false;
    const hxVec3 leaderOrigin = leaderEntity->physics->OriginOf(0);
    hxPlayer* player = leaderEntity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(leaderEntity) : nullptr;
    const hxVec3 leaderForward = leaderEntity->IsType(hxActor::Type) ? static_cast<hxActor*>(leaderEntity)->viewAxis[0]
                                                                      : leaderEntity->physics->AxisOf(0)[0];
    const hxVec3 look = player != nullptr ? player->viewAngles.ToForward() : leaderForward;
    const hxVec3 origin = physicsObj.OriginOf(0);
    // Aims at a spot 300 units along the leader's look, not parallel to it. With the leader at the
    // origin looking along x and the AI at (0, 100, 0), the direction is about (0.95, -0.32, 0).
    hxVec3 dir = leaderOrigin + look * 300.0f - origin;
    dir.Normalize();
    hxVec3 eye = origin;
    eye.z += EyeHeight();
    const hxVec3 end = eye + hxVec3(dir.x, dir.y, 0.0f) * 128.0f;
    const bool hasEnemy = enemy.ent.GetEntity() != nullptr;
    hxVec3 forward = viewAxis[0];
    forward.Normalize();
    // A dot product above 0.666 means the AI already looks within about 48 degrees of that spot.
    if (!hasEnemy && forward * dir > 0.666f && (player == nullptr || !player->weaponSelectFlag)) return true;
    // A door counts as open space if it is hit in the second half of the trace.
    const auto open = [this, &eye](const hxVec3& to) {
        hxTrace tr;
        gameLocal.TracePoint(this, tr, eye, to, 0x10002, this);
        if (tr.fraction >= 1.0f) return true;
        const hxEntity* hit = tr.fraction >= 0.5f ? gameLocal.GetTraceEntity(tr) : nullptr;
        return hit != nullptr && hit->IsType(hxDoor::Type);
    };
    if (open(end)) {
        move.yaw_ideal = AI_NormalizeYaw180(dir.ToYaw());
        if (move.turnRate == 0.0f) return true;
    } else if (!focusIsLeader && leaderForward.ToYaw() != move.yaw_ideal) {
        if (move.turnRate != 0.0f) {
            // A turn already under way is left to finish before another yaw is chosen.
            if (std::fabs(AI_NormalizeYaw180(move.yaw_current - move.yaw_ideal)) >= 0.01f) return true;
            move.yaw_current = move.yaw_ideal;
        }
        const hxVec3 ahead = viewAxis[0];
        if (open(eye + hxVec3(ahead.x, ahead.y, 0.0f) * 128.0f)) return true;
        FacePoint(leaderOrigin);
        if (move.turnRate == 0.0f) return true;
    } else {
        FacePoint(leaderOrigin);
        if (move.turnRate == 0.0f) return true;
    }
    if (std::fabs(AI_NormalizeYaw180(move.yaw_current - move.yaw_ideal)) < 0.01f) {
        move.yaw_current = move.yaw_ideal;
        return true;
    }
    return false;
}

void hxAI::UpdateFacing() {
    hxEntity* goal = move.goalEntity.GetEntity();
    if (move.command == MOVE_FACE_ENEMY || move.command == MOVE_TO_ENEMY) {
        FacePoint(enemy.lastKnownPosition);
    } else if (move.command == MOVE_FACE_ENTITY && goal != nullptr && goal->physics != nullptr) {
        FacePoint(goal->physics->OriginOf(0));
    } else if (focusType == AIFOCUS_NONE || !move.fl.allowDirectional) {
        // Faces along the horizontal velocity. Below a squared speed of 0.1 the ideal yaw is left
        // alone, so tiny drifts do not spin a standing AI.
        const hxVec3& v = physicsObj.LinearVelocityOf(0);
        if (move.speed > 0.0f && v.x * v.x + v.y * v.y > 0.1f) {
            move.yaw_ideal = AI_NormalizeYaw180(v.ToYaw());
            IsFacingIdealYaw();
        }
    } else {
        // Point and focus are the same here, so both yaws agree and a newly picked direction is
        // forward.
        FacePointDirectional(focusPosition);
    }
    Turn();
}
