// Goal moves: toward the enemy, an entity or the tether, and those that pick their destination
// from the navigation: cover from the tactical sensor, a hiding spot out of the enemy's sight,
// and a given position with a route to it. A refused move leaves the running one as it was.
// Also where a running move steers each frame, and the restart of a move parked for an action.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AASGoals.h"
#include "matchmod/ai/AASTactical.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AIPredict.h"
#include "matchmod/ai/AITether.h"
#include "matchmod/physics/Physics.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The shared start of a goal move: destination, command, timing and the feature reserved (or
// the reservation released when there is none).
void StartGoalMove(hxAI& ai, const hxVec3& goal, int goalArea, hxEntity* goalEntity, int command, float range,
                   hxAASFeature* feature) {
    // Callers reach this only once their checks have passed, since the running move's state is
    // overwritten from here on. Command, range, destination and area are set together because
    // ComputeSeekPos reads them as one set every time it steers.
    hxAIMoveState& move = ai.move;
    move.lastMoveOrigin = ai.physicsObj.OriginOf(0);
    move.moveDest = goal;
    move.pathGoalPos = goal;
    move.seekPos.pos = goal;
    move.seekPos.reach = nullptr;
    move.toAreaNum = goalArea;
    // The handle is emptied first, so a move to a bare place does not keep the entity of the move
    // before it.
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
    // The call is made for a null feature too: a move that takes no cover thereby gives up the
    // cover held by the previous one.
    if (ai.aasSensor != nullptr) ai.aasSensor->Reserve(feature);
    ai.aifl.simpleThink = false;
    ai.OnMoveBegin();
}

// The goal pushed into its area with a route from the AI's own area; goalArea 0 without
// navigation (then nothing is tested).
bool RoutedGoal(hxAI& ai, hxVec3& goal, int& goalArea) {
    goalArea = 0;
    if (ai.aas == nullptr) return true;
    // The order matters: the area is looked up from the raw goal, and only then is the goal pushed
    // into that area. The caller's vector is changed even when the route test below fails, so
    // callers hand in a local copy.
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

// Serves both as the start of a chase and as its refresh, since ComputeSeekPos calls it again
// while the command is MOVE_TO_ENEMY. False means there is no enemy with physics or no route to
// it, and the move state has not been touched by then.
bool hxAI::MoveToEnemy() {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || enemyEntity->physics == nullptr) return false;
    hxVec3 pos = enemyEntity->physics->OriginOf(0);
    const bool following = move.command == MOVE_TO_ENEMY && move.goalEntity.GetEntity() == enemyEntity;
    if (following && move.goalEntityOrigin == pos) return true;
    // Arrival is tested before the route, so an AI already within 8 units finishes even where no
    // route could be found.
    if (ReachedPos(pos, MOVE_TO_ENEMY, 8.0f)) {
        HaltMove(MOVE_STATUS_DONE);
        return true;
    }
    int goalArea = 0;
    if (!RoutedGoal(*this, pos, goalArea)) return false;
    move.goalEntityOrigin = pos;
    // A flier aims above the enemy by fly_offset, but no higher than lets the top of its own
    // bounds stay under the area's ceiling. With a ceiling at 200, a bounds top of 74, an enemy at
    // 100 and an offset of 60, the height is min(126, 160) = 126.
    if (move.moveType == MOVETYPE_FLY && aas != nullptr && aas->HasFile() && move.fly_offset > 0) {
        const float lifted = std::min(aas->AreaCeiling(goalArea) - physicsObj.LocalBoundsOf(-1)[1].z,
                                      pos.z + static_cast<float>(move.fly_offset));
        pos.z = lifted;
        move.goalEntityOrigin.z = lifted;
    }
    // A chase already under way only gets its new destination and area. Going through
    // StartGoalMove instead would reset the start time and run OnMoveBegin each time the enemy
    // takes a step.
    if (following) {
        move.moveDest = pos;
        move.toAreaNum = goalArea;
        return true;
    }
    StartGoalMove(*this, pos, goalArea, enemyEntity, MOVE_TO_ENEMY, 8.0f, nullptr);
    return true;
}

// Like MoveToEnemy, this both starts and refreshes the move. While the entity has not moved since
// the last accepted call, it returns at once and keeps the stored destination and range.
bool hxAI::StartMoveToEntity(hxEntity* entity, float range) {
    if (entity == nullptr || entity->physics == nullptr) return false;
    const hxVec3 origin = entity->physics->OriginOf(0);
    const bool following = move.command == MOVE_TO_ENTITY && move.goalEntity.GetEntity() == entity;
    if (following && move.goalEntityOrigin == origin) return true;
    hxVec3 pos = origin;
    // Walkers head for the ground point under the entity, looked for within 64 units, while fliers
    // keep its real origin.
    if (move.moveType != MOVETYPE_FLY) entity->GroundPointWithin(64.0f, pos);
    if (ReachedPos(pos, MOVE_TO_ENTITY, range)) {
        HaltMove(MOVE_STATUS_DONE);
        return true;
    }
    int goalArea = 0;
    if (!RoutedGoal(*this, pos, goalArea)) return false;
    // The entity's own origin is stored, not the grounded and pushed pos, because the early return
    // above compares it with the raw origin on the next call.
    move.goalEntityOrigin = entity->physics->OriginOf(0);
    // The default of 8 comes after the arrival test, which therefore sees the range as the caller
    // gave it.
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

// Asks the tether for a goal first and falls back to a plain position move, so the running command
// ends up as MOVE_TO_TETHER or MOVE_TO_POSITION depending on which branch was taken.
bool hxAI::MoveToTether(wzAITether* tetherEntity) {
    if (aas == nullptr || tetherEntity == nullptr || tetherEntity->physics == nullptr) return false;
    hxAASGoal goal;
    if (tetherEntity->FindGoal(this, goal)) {
        // Fliers take the tether's height in place of the goal's, and this has to happen before
        // the arrival test so that both compare the same point.
        if (move.moveType == MOVETYPE_FLY) goal.origin.z = tetherEntity->physics->OriginOf(0).z;
        if (ReachedPos(goal.origin, MOVE_TO_TETHER, 0.0f)) {
            HaltMove(MOVE_STATUS_DONE);
            return true;
        }
        StartGoalMove(*this, goal.origin, goal.areaNum, nullptr, MOVE_TO_TETHER, 8.0f, nullptr);
        return true;
    }
    // No goal inside the leash: walk to the tether itself.
    return MoveToPosition(tetherEntity->physics->OriginOf(0), tetherEntity->GoalRange());
}

// The two distances are not used; only kind chooses the search. A kind without a case of its own
// gets the general cover search. The searches leave their results in the sensor, and the first
// feature is the one taken.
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
    // Only an area for the cover point is required here. No route is tested, so an unreachable
    // spot shows up later, when ComputeSeekPos fails to find a path.
    if (goalArea == 0) return false;
    aas->PushPointIntoArea(goalArea, goal);
    // The time is stamped on both outcomes, whether the AI already stands in the cover or still
    // has to walk there.
    combat.coverValidTime = gameLocal.gameTime;
    if (ReachedPos(goal, MOVE_TO_COVER, 0.0f)) {
        HaltMove(MOVE_STATUS_DONE);
        return true;
    }
    // The enemy becomes the goal entity although the destination is the cover point. Passing the
    // feature reserves it in the sensor for as long as no later move replaces it.
    StartGoalMove(*this, goal, goalArea, enemy.ent.GetEntity(), MOVE_TO_COVER, 2.0f, feature);
    return true;
}

bool hxAI::MoveToHide() {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (aas == nullptr || enemyEntity == nullptr) return false;
    // The spot is judged against where the enemy was last known to be, while the obstacle handed
    // to the search is built from the bounds the enemy has now.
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

// The position must have a route even when the AI is standing on it, because the path is tested
// before arrival. The given range does not take part in the arrival test here; it is stored for
// the later ones in ComputeSeekPos.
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
    // Brings the yaw into 0 up to but not including 360: -90 gives floor(-0.25) = -1 and so 270,
    // and 360 gives 0. PickWanderDirection compares headings with ==, which works only if equal
    // directions have equal numbers.
    if (yaw >= 360.0f || yaw < 0.0f) yaw -= std::floor(yaw / 360.0f) * 360.0f;
    return yaw;
}

// The prediction of one second along dir at 48 units a second; true when nothing stopped it.
bool PredictClear(const hxAI& ai, const hxVec3& from, const hxVec3& velocity, int stopOn,
                  hxMovePrediction& prediction) {
    // PredictMovePath reports whether something stopped the move, so its result is negated. The
    // prediction is filled in either way and is read by TryWanderYaw after a failure.
    return !hxAI::PredictMovePath(&ai, ai.aas, from, velocity, 1000, 1000, stopOn, prediction);
}

}  // namespace

// Tests one heading by predicting a short move along it. wanderYaw and moveDir are written before
// the test, so after a success they hold the direction to steer by, and after a failure they still
// hold the rejected attempt until the next call.
bool hxAI::TryWanderYaw(float yaw) {
    move.wanderYaw = yaw;
    move.moveDir = hxAngles(0.0f, yaw, 0.0f).ToForward();
    const bool flier = move.moveType == MOVETYPE_FLY;
    // Walkers must also refuse ledges and obstacles, while for a flier only a real block counts.
    const int stopOn = flier ? MOVESTOP_BLOCKED : (MOVESTOP_BLOCKED | MOVESTOP_LEDGE | MOVESTOP_OBSTACLE);
    const hxVec3 origin = physicsObj.OriginOf(0);
    hxMovePrediction prediction;
    const bool clear = PredictClear(*this, origin, move.moveDir * 48.0f, stopOn, prediction);
    // Running into the very entity being chased is no obstruction but the purpose of the move, so
    // the heading is accepted.
    if (!clear && prediction.stopEntity != nullptr &&
        (move.command == MOVE_TO_ENEMY || move.command == MOVE_TO_ENTITY) &&
        prediction.stopEntity == move.goalEntity.GetEntity()) {
        return true;
    }
    if (!flier || clear || prediction.stopReason != MOVESTOP_BLOCKED) return clear;

    // A blocked flier looks for a height at which the way is free: below, then climbing.
    move.moveDir = prediction.stopVelocity / 48.0f;
    hxMovePrediction probe;
    // Only the end point of this probe matters, not whether it was stopped: it is the lowest place
    // reached within 1024 units straight down.
    PredictClear(*this, origin, hxVec3(0.0f, 0.0f, -1024.0f), MOVESTOP_BLOCKED, probe);
    hxMovePrediction along;
    if (PredictClear(*this, probe.stopPos, move.moveDir * 48.0f, MOVESTOP_BLOCKED, along)) {
        // The sideways direction is kept and a downward part added, so the flier sinks while it
        // moves along.
        move.moveDir.z = -1.0f;
        return true;
    }
    PredictClear(*this, origin, hxVec3(0.0f, 0.0f, 256.0f), MOVESTOP_BLOCKED, probe);
    const hxVec3 ceiling = probe.stopPos;
    // The limit lies one step above the ceiling so that the ceiling itself is tried as well. From
    // height 0 with the ceiling at 100 the limit is 164, and the loop tests 0, 64 and then, for
    // 128, the ceiling point at 100.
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

// Tries headings in steps of 45 degrees, best first: the diagonal toward dest, its two axis
// directions, the current heading, a sweep of all eight, and last the way back. The first one
// TryWanderYaw accepts stays in move.moveDir.
bool hxAI::PickWanderDirection(const hxVec3& dest) {
    // The chosen heading is good for 500 to 1000 milliseconds; ComputeSeekPos picks a new one
    // after that.
    move.nextWanderTime = gameLocal.gameTime + static_cast<int>(500.0f * gameLocal.random.RandomFloat() + 500.0f);
    // Truncation snaps the current yaw toward zero to a multiple of 45: 100 becomes 90, and -100
    // becomes -90, which is then 270. For 90 the turnaround is 270.
    const float olddir = NormalizeYaw360(std::trunc(move.yaw_current / 45.0f) * 45.0f);
    const float turnaround = NormalizeYaw360(olddir - 180.0f);
    const hxVec3 origin = physicsObj.OriginOf(0);
    const float dx = dest.x - origin.x;
    const float dy = dest.y - origin.y;
    // A value of -1 means the destination is within 10 units on that axis and gives no direction.
    // With dx = 100 and dy = -50, d1 is 0 and d2 is 270, which makes the diagonal 315.
    float d1 = dx > 10.0f ? 0.0f : (dx < -10.0f ? 180.0f : -1.0f);
    float d2 = dy < -10.0f ? 270.0f : (dy > 10.0f ? 90.0f : -1.0f);
    if (d1 >= 0.0f && d2 >= 0.0f) {
        const float diagonal = d1 == 0.0f ? (d2 == 90.0f ? 45.0f : 315.0f) : (d2 == 90.0f ? 135.0f : 225.0f);
        if (diagonal != turnaround && TryWanderYaw(diagonal)) return true;
    }
    // The axis with the longer way to go should be tried first. A larger dy always swaps;
    // otherwise a random half of the calls swap too, which varies the path.
    if ((gameLocal.random.RandomInt() & 1) != 0 || std::fabs(std::trunc(dy)) > std::fabs(std::trunc(dx))) {
        std::swap(d1, d2);
    }
    if (d1 >= 0.0f && d1 != turnaround && TryWanderYaw(d1)) return true;
    if (d2 >= 0.0f && d2 != turnaround && TryWanderYaw(d2)) return true;
    if (TryWanderYaw(olddir)) return true;
    // The sweep runs up or down at random, so an AI in a tight place does not favour the same side
    // each time.
    const bool rising = (gameLocal.random.RandomInt() & 1) != 0;
    for (int i = 0; i < 8; i++) {
        const float yaw = 45.0f * static_cast<float>(rising ? i : 7 - i);
        if (yaw != turnaround && TryWanderYaw(yaw)) return true;
    }
    // Turning back is left until everything else has failed, which keeps the AI from pacing to and
    // fro.
    if (TryWanderYaw(turnaround)) return true;
    // The move is halted here already, so a caller that gets false must not go on steering by it.
    HaltMove(MOVE_STATUS_DEST_UNREACHABLE);
    return false;
}

bool hxAI::StartWander() {
    // The running move ends before a direction is looked for, so a failed wander leaves the AI
    // halted.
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
    // Area 0 marks a move without a route: ComputeSeekPos then skips the path search and steers by
    // the direction picked above.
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
    // A non-finite time counts as 0, and the clamp keeps the rounded milliseconds within the range
    // of an int.
    const float ms = std::isfinite(seconds) ? std::clamp(seconds * 1000.0f, -1.0e8f, 1.0e8f) : 0.0f;
    move.duration = hxPhysics::RoundUpToFrameTime(static_cast<int>(std::lround(ms)));
    move.fl.done = false;
    move.fl.moving = false;
    move.fl.goalUnreachable = false;
    move.fl.animMove = false;
    aifl.simpleThink = false;
    // A duration of zero or less has no velocity to compute, and the test keeps it out of the
    // division.
    if (move.duration > 0) {
        // moveDir holds a velocity here, not a unit direction: 100 units in a duration of 500 ms
        // give 200 units a second. For walkers the height is dropped before the speed is taken
        // from its length.
        move.moveDir = (pos - physicsObj.OriginOf(0)) / (static_cast<float>(move.duration) * 0.001f);
        if (move.moveType != MOVETYPE_FLY) move.moveDir.z = 0.0f;
        move.speed = move.moveDir.Length();
    }
    return true;
}

// =============================================================================================
// Searched goal moves
// =============================================================================================

namespace {

// Where the AI believes the entity stands: its enemy's last known position, else its origin.
hxVec3 KnownOrigin(const hxAI& ai, const hxEntity* entity) {
    if (entity == ai.Enemy()) return ai.enemy.lastKnownPosition;
    return entity->physics != nullptr ? entity->physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
}

hxAASObstacle ObstacleOf(const hxEntity* entity) {
    hxAASObstacle obstacle;
    obstacle.absBounds = entity->PhysicsWorldBounds();
    return obstacle;
}

}  // namespace

// The maximum comes before the minimum in this signature, but FindNearestGoal takes the minimum
// first.
bool hxAI::SeekPositionOutOfRange(hxEntity* from, float maxDistance, float minDistance) {
    if (aas == nullptr || from == nullptr) return false;
    hxAASObstacle obstacle;
    int numObstacles = 0;
    // An AI moving away from its own position must not be entered as an obstacle to itself.
    if (from != this) {
        obstacle = ObstacleOf(from);
        numObstacles = 1;
    }
    const hxVec3 target = KnownOrigin(*this, from);
    wzAASFindGoalOutOfRange callback(this);
    const hxVec3 origin = physicsObj.OriginOf(0);
    const int ownArea = ReachableAreaAt(origin, 2.0f);
    hxAASGoal goal;
    if (!aas->FindNearestGoal(goal, ownArea, origin, target, move.travelFlags, minDistance, maxDistance,
                              numObstacles > 0 ? &obstacle : nullptr, numObstacles, callback)) {
        return false;
    }
    if (ReachedPos(goal.origin, MOVE_OUT_OF_RANGE, 0.0f)) {
        HaltMove(MOVE_STATUS_DONE);
        return true;
    }
    StartGoalMove(*this, goal.origin, goal.areaNum, from, MOVE_OUT_OF_RANGE, 8.0f, nullptr);
    return true;
}

// The search is spread over several calls. The first one collects candidates in pendingGoalSearch,
// and each call tests a few of them. False can therefore mean that nothing was found or that
// candidates are still waiting; the slot is emptied only in the first case.
bool hxAI::MoveToAttackPosition(hxEntity* target, int) {
    if (aas == nullptr || target == nullptr) return false;
    hxAASObstacle obstacle = ObstacleOf(target);
    const hxVec3 targetPos = KnownOrigin(*this, target);
    auto* search = dynamic_cast<wzAASFindGoalForAttack*>(pendingGoalSearch.get());
    if (search == nullptr) {
        // A search of another kind in the slot is dropped for the attack search.
        pendingGoalSearch = std::make_unique<wzAASFindGoalForAttack>(this);
        search = static_cast<wzAASFindGoalForAttack*>(pendingGoalSearch.get());
        const hxVec3 origin = physicsObj.OriginOf(0);
        const int ownArea = ReachableAreaAt(origin, 2.0f);
        // A tethered AI gives up its minimum distance, which leaves more candidates to choose
        // from.
        const float minDistance = IsTethered() ? 0.0f : move.searchRange.x;
        hxAASGoal unused;
        // The goal returned here is ignored: the call is made for the candidates it leaves in the
        // search object, which TestCachedGoals then works through.
        aas->FindNearestGoal(unused, ownArea, origin, targetPos, move.travelFlags, minDistance, move.searchRange.y,
                             &obstacle, 1, *search);
    }
    hxAASGoal goal;
    // An AI in simple thinking tests one candidate a call, others four, which limits the cost per
    // frame.
    const bool more = search->TestCachedGoals(aifl.simpleThink ? 1 : 4, goal);
    if (!more) {
        pendingGoalSearch.reset();
        return false;
    }
    // Candidates remain but none has passed yet, so the search stays in its slot for the next
    // call.
    if (goal.areaNum == 0) return false;
    pendingGoalSearch.reset();
    // A flier's height follows the target. With a ceiling of 300 and a goal at 100, a target at
    // 180 gives 180 and one at 400 gives 300. A target at 90 is not above the goal, so an offset
    // of 60 applies and gives 160.
    if (move.moveType == MOVETYPE_FLY && aas->HasFile()) {
        const float ceiling = aas->AreaCeiling(goal.areaNum) - physicsObj.LocalBoundsOf(-1)[1].z;
        const float tz = targetPos.z;
        if (tz > ceiling) {
            goal.origin.z = ceiling;
        } else if (tz > goal.origin.z + 1.0f) {
            goal.origin.z = tz;
        } else if (move.fly_offset > 0) {
            goal.origin.z = std::min(ceiling, goal.origin.z + static_cast<float>(move.fly_offset));
        }
    }
    const float range = move.attackPositionRange == 0.0f ? 8.0f : move.attackPositionRange;
    if (ReachedPos(goal.origin, MOVE_TO_ATTACK, 0.0f)) {
        HaltMove(MOVE_STATUS_DONE);
    } else {
        StartGoalMove(*this, goal.origin, goal.areaNum, target, MOVE_TO_ATTACK, range, nullptr);
    }
    return true;
}

// =============================================================================================
// Seek position of the current move
// =============================================================================================

namespace {

// Translations toward a flier's destination use the move prediction's contents.
constexpr int SEEK_TRACE_MASK = 0x111;
// Fliers closer than this to their destination try the straight line before the route.
constexpr float DIRECT_FLIGHT_RANGE = 1024.0f;

}  // namespace

// Refreshes the running move and yields the point to steer at. True means the point came from a
// route or a wander heading. False is not always a failure: it also covers arrival, standing
// still, slides and a straight flight to the destination.
bool hxAI::ComputeSeekPos(hxVec3& seekPos, const hxAASReachability** reach) {
    const hxVec3 origin = physicsObj.OriginOf(0);
    seekPos = origin;
    if (reach != nullptr) *reach = nullptr;

    switch (move.command) {
        case MOVE_NONE:
        case MOVE_FACE_ENEMY:
        case MOVE_FACE_ENTITY: seekPos = move.moveDest; return false;
        case MOVE_TO_ENEMY:
            // A chase that can't be refreshed goes on toward its last destination, except in
            // melee, where it ends as unreachable.
            if (!MoveToEnemy() && combat.tacticalCurrent == AITACTICAL_MELEE) {
                HaltMove(MOVE_STATUS_DEST_UNREACHABLE);
                return false;
            }
            break;
        case MOVE_TO_ENTITY:
            // When the entity is gone, the AI keeps walking to the last place stored for it.
            if (hxEntity* goal = move.goalEntity.GetEntity()) StartMoveToEntity(goal, move.range);
            break;
        case MOVE_STRAIGHT_TO_POSITION:
            seekPos = move.moveDest;
            if (ReachedPos(move.moveDest, MOVE_STRAIGHT_TO_POSITION, 0.0f)) HaltMove(MOVE_STATUS_DONE);
            return false;
        case MOVE_SLIDE_TO_POSITION: return false;
        default: break;
    }

    // The comparison relies on the order of the command values: those up to MOVE_FACE_ENTITY do
    // not travel.
    if (move.moveType == MOVETYPE_FLY && move.command > MOVE_FACE_ENTITY &&
        (move.moveDest - origin).Length() < DIRECT_FLIGHT_RANGE) {
        hxTrace trace{};
        gameLocal.Translation(this, trace, origin, move.moveDest, physicsObj.ClipModelAt(0), hxMat3::IDENTITY,
                              SEEK_TRACE_MASK, this, move.goalEntity.GetEntity());
        // A fraction of 1 means the whole way was free, so no route is needed.
        if (trace.fraction >= 1.0f) {
            seekPos = move.moveDest;
            return false;
        }
    }

    move.status = MOVE_STATUS_MOVING;
    if (move.command == MOVE_WANDER) {
        // The destination is moved ahead on each call, so wandering has no point of arrival.
        move.moveDest = origin + (viewAxis[0] * physicsObj.GravityAxis()) * 256.0f;
    } else if (ReachedPos(move.moveDest, move.command, move.range)) {
        HaltMove(MOVE_STATUS_DONE);
        seekPos = origin;
        return false;
    }

    bool routed = false;
    if (aas != nullptr && move.toAreaNum != 0) {
        const int ownArea = ReachableAreaAt(origin, 2.0f);
        hxAASPath path;
        if (ownArea != 0 && PathToGoal(path, ownArea, origin, move.toAreaNum, move.moveDest)) {
            seekPos = path.moveGoal;
            // Only points along the way are raised, under the ceiling of their own area. Near the
            // destination, at about 3.2 units or less, the height stays as it is, since the move
            // may already have set it with the offset included.
            if (aas->HasFile() && move.fly_offset > 0 && (seekPos - move.moveDest).LengthSqr() > 10.0f) {
                seekPos.z = std::min(aas->AreaCeiling(path.moveAreaNum) - physicsObj.LocalBoundsOf(-1)[1].z,
                                     seekPos.z + static_cast<float>(move.fly_offset));
            }
            if (reach != nullptr) *reach = path.reachability;
            // With the time at 0, the first call after the route is lost picks a fresh heading
            // instead of reusing an old one.
            move.nextWanderTime = 0;
            move.fl.goalUnreachable = false;
            routed = true;
        } else {
            // The failure is only flagged. The move goes on below by wandering toward the
            // destination, and the flag is cleared once a route is found again.
            move.fl.goalUnreachable = true;
        }
    }
    if (!routed) {
        // The current heading is kept while its time lasts and it still tests free. That test also
        // sets moveDir again, which is used just below.
        if (move.nextWanderTime < gameLocal.gameTime || !TryWanderYaw(move.wanderYaw)) {
            if (!PickWanderDirection(move.moveDest)) {
                move.fl.goalUnreachable = true;
                seekPos = origin;
                return false;
            }
        }
        // The point lies far beyond what the AI covers in a frame, so it acts as a direction and
        // is not reached.
        seekPos = origin + move.moveDir * 2048.0f;
    }
    if (DebugFilter(ai_debugMove) && gameLocal.renderWorld != nullptr) {
        gameLocal.renderWorld->DrawDebugLine(hxVec4(1.0f, 1.0f, 0.0f, 1.0f), origin, seekPos, 0, false);
    }
    return true;
}

// =============================================================================================
// Re-issuing the saved move
// =============================================================================================

void hxAI::ReissueSavedMove() {
    const hxAIMoveState& saved = savedMove;
    hxEntity* savedGoal = saved.goalEntity.GetEntity();
    const hxVec3 origin = physicsObj.OriginOf(0);
    switch (saved.command) {
        // The saved status is put back, so a move that had ended as unreachable still reads that
        // way.
        case MOVE_NONE: HaltMove(saved.status); break;
        case MOVE_FACE_ENEMY: FaceEnemyPosition(); break;
        case MOVE_FACE_ENTITY: FaceEntity(savedGoal); break;
        case MOVE_TO_ENEMY: MoveToEnemy(); break;
        case MOVE_TO_ENTITY:
            if (savedGoal != nullptr) StartMoveToEntity(savedGoal, saved.range);
            break;
        case MOVE_TO_ATTACK: MoveToAttackPosition(savedGoal, -1); break;
        // The old cover point is not reused: the sensor searches again with the general cover
        // search, whichever kind the move began with.
        case MOVE_TO_COVER: {
            if (aas == nullptr || aasSensor == nullptr) break;
            aasSensor->SearchCover(0.0f, 1.0f);
            if (aasSensor->NumFeatures() == 0) break;
            hxAASFeature* feature = aasSensor->FeatureAt(0);
            hxVec3 goal = FeatureOrigin(*feature);
            const int goalArea = ReachableAreaAt(goal, 2.0f);
            if (goalArea == 0) break;
            aas->PushPointIntoArea(goalArea, goal);
            combat.coverValidTime = gameLocal.gameTime;
            if (ReachedPos(goal, MOVE_TO_COVER, 0.0f)) {
                HaltMove(MOVE_STATUS_DONE);
            } else {
                StartGoalMove(*this, goal, goalArea, enemy.ent.GetEntity(), MOVE_TO_COVER, 2.0f, feature);
            }
            break;
        }
        // The same steps as MoveToPosition, with the saved destination and range. Every failed
        // check leaves the switch without starting a move.
        case MOVE_TO_POSITION: {
            if (aas == nullptr) break;
            hxVec3 pos = saved.moveDest;
            const int goalArea = ReachableAreaAt(pos, 2.0f);
            if (goalArea == 0) break;
            aas->PushPointIntoArea(goalArea, pos);
            const int ownArea = ReachableAreaAt(origin, 2.0f);
            if (ownArea == 0) break;
            hxAASPath path;
            if (!PathToGoal(path, ownArea, origin, goalArea, pos)) break;
            if (ReachedPos(pos, MOVE_TO_POSITION, 0.0f)) {
                HaltMove(MOVE_STATUS_DONE);
            } else {
                StartGoalMove(*this, pos, goalArea, nullptr, MOVE_TO_POSITION, saved.range, nullptr);
            }
            break;
        }
        case MOVE_OUT_OF_RANGE:
            if (aas != nullptr && savedGoal != nullptr) SeekPositionOutOfRange(savedGoal, saved.range, 0.0f);
            break;
        case MOVE_SLIDE_TO_POSITION: {
            const hxVec3 dest = saved.moveDest;
            const float seconds = static_cast<float>(saved.duration) * 0.001f;
            HaltMove(MOVE_STATUS_DONE);
            SlideToPosition(dest, seconds);
            break;
        }
        case MOVE_WANDER: StartWander(); break;
        default: break;
    }
    // The seek point is worked out at once for whatever move is now current, so that steering does
    // not start from a stale point.
    if (ComputeSeekPos(move.seekPos.pos, nullptr)) {
        hxVec3 steer;
        CheckObstacleAvoidance(move.seekPos.pos, steer, nullptr);
    }
}
