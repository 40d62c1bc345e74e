// hxAI's move control and navigation queries (move type, halt, navigation, areas, paths,
// arrival, travel distance) and its yaw and turning (facing, animated turns, fly tilt).
#include "framework/aas/AASFile.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "renderer/world/RenderWorld.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AIYaw.h"
#include "matchmod/anim/Anim.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/DeclModelDef.h"

#include <cmath>
#include <cstdio>

namespace {

// Sound channel of the flying loop.
constexpr int AI_SND_CHANNEL_FLY = 8;
// Both tolerances are in degrees. IsFacingIdealYaw accepts only this tiny gap, while Turn closes
// any gap under the wider TURN_SNAP by itself, so a turn ends exactly on the ideal yaw instead of
// creeping toward it.
constexpr float FACING_TOLERANCE = 0.01f;
constexpr float TURN_SNAP = 0.1f;

}  // namespace

// 270 comes back as -90, and -180 as 180, since the range leaves out its lower end.
float AI_NormalizeYaw180(float yaw) { return AI_WrapYaw180(yaw); }

// =============================================================================================
// Move control
// =============================================================================================

bool hxAI::CanMoveNow() const {
    if (move.fl.disabled || move.fl.blocked) return false;
    // Strict: at the very millisecond of blockTime the AI is still held.
    return move.blockTime < gameLocal.gameTime;
}

int hxAI::MoveAreaFlags() const {
    // A flyer may use areas reachable on foot as well as by air. The area lookups of
    // ReachableAreaAt and TravelDistance both filter by this.
    return move.moveType == MOVETYPE_FLY ? (AREA_REACHABLE_WALK | AREA_REACHABLE_FLY) : AREA_REACHABLE_WALK;
}

void hxAI::ChangeMoveType(int moveType) {
    // Setting the same type again must change nothing, or the flying loop would be cut and started
    // anew.
    if (moveType == move.moveType) return;
    HaltSoundChannel(AI_SND_CHANNEL_FLY, false);
    switch (moveType) {
        case MOVETYPE_ANIM: move.travelFlags = AI_TRAVELFLAGS_ANIM; break;
        case MOVETYPE_FLY:
            move.travelFlags = AI_TRAVELFLAGS_FLY;
            StartSoundByKey("snd_fly", AI_SND_CHANNEL_FLY, 0, false, nullptr);
            break;
        case MOVETYPE_STATIC: move.travelFlags = 0; break;
        case MOVETYPE_VEHICLE: move.travelFlags = AI_TRAVELFLAGS_VEHICLE; break;
        // An unlisted type keeps the travel flags of the type before it, yet is still stored
        // below.
        default: break;
    }
    move.moveType = moveType;
}

void hxAI::HaltMove(int status) {
    // Kept because the command is cleared below, while the height offset and OnStopMove still need
    // to know what was running.
    const int oldCommand = move.command;
    move.fl.done = true;
    move.fl.moving = false;
    move.fl.blocked = false;
    move.fl.obstacleInPath = false;
    move.fl.goalUnreachable = false;
    const hxVec3 origin = physics != nullptr ? physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
    float heightOffset = 0.0f;
    // A flyer stopped while after its enemy keeps the height it was heading for: at z 100 with a
    // destination at z 164, the new destination lies 64 above its own origin, not at the origin
    // itself.
    if (move.moveType == MOVETYPE_FLY && (oldCommand == MOVE_TO_ENEMY || oldCommand == MOVE_TO_ATTACK)) {
        heightOffset = move.moveDest.z - origin.z;
    }
    move.command = MOVE_NONE;
    move.status = status;
    move.toAreaNum = 0;
    move.goalEntity = hxEntityHandle();
    move.moveDest = origin + hxVec3(0.0f, 0.0f, heightOffset);
    move.startTime = gameLocal.gameTime;
    move.duration = 0;
    move.speed = 0.0f;
    move.range = 0.0f;
    move.reserved = 0;
    move.moveDir.Zero();
    move.lastMoveOrigin.Zero();
    move.lastMoveTime = gameLocal.gameTime;
    physicsObj.AssignDelta(hxVec3(0.0f, 0.0f, 0.0f));
    // Runs last, so the hook sees the move already cleared. Halting an AI that has no command does
    // not call it, so a second halt is quiet.
    if (oldCommand != MOVE_NONE) OnStopMove(oldCommand);
}

void hxAI::SetAAS() {
    // Cleared first, so each early return below leaves the AI without navigation, a state the
    // queries of this file test for.
    aas = nullptr;
    const char* name = spawnArgs.GetString("use_aas", "");
    // No key is a valid choice and stays silent; a key whose navigation data can't be found gets
    // the warning below.
    if (name[0] == '\0') return;
    hxAAS* found = gameLocal.FindAASByName(name);
    const hxAASSettings* settings = found != nullptr ? found->AreaSettings() : nullptr;
    if (settings == nullptr) {
        gameLocal.Printf("WARNING: %s has no AAS file\n", this->name.Text());
        return;
    }
    aas = found;
    const hxBounds& agent = settings->boundingBoxes[0];
    const hxBounds& own = physicsObj.LocalBoundsOf(-1);
    for (int axis = 0; axis < 3; axis++) {
        // The AI's own box must lie within the agent box the areas were built for, on every axis.
        // An own minimum of -20 against an agent minimum of -16 is an error; the first axis that
        // fails is enough to report.
        if (agent[0][axis] > own[0][axis] || own[1][axis] > agent[1][axis]) {
            gameLocal.Error("%s cannot use use_aas %s\n", this->name.Text(), name);
            break;
        }
    }
    // The step height comes from the navigation settings, so that physics and the areas agree on
    // what can be stepped over.
    physicsObj.AssignMaxStepHeight(settings->maxStepHeight);
}

// =============================================================================================
// Navigation queries
// =============================================================================================

namespace {

// The query box of an area lookup: the agent box scaled in x, y and down, its top at 32.
hxBounds AreaQueryBox(const hxAASSettings& settings, float boxScale) {
    // Only the upper corner of the agent box is used, and the lower one is mirrored from it. With
    // a corner of (16, 16, 72) and scale 2 the query runs from (-32, -32, -144) to (32, 32, 32),
    // so it reaches far down but little up.
    const hxVec3& m = settings.boundingBoxes[0][1];
    return hxBounds(hxVec3(-boxScale * m.x, -boxScale * m.y, -boxScale * m.z), hxVec3(boxScale * m.x, boxScale * m.y, 32.0f));
}

float HorizontalDistance(const hxVec3& a, const hxVec3& b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

int hxAI::ReachableAreaAt(const hxVec3& point, float boxScale) const {
    // Area 0 means no area, and missing navigation data gives the same answer.
    if (aas == nullptr) return 0;
    const hxAASSettings* settings = aas->AreaSettings();
    if (settings == nullptr) return 0;
    return aas->ReachableAreaAtPoint(point, AreaQueryBox(*settings, boxScale), MoveAreaFlags());
}

bool hxAI::PathToGoal(hxAASPath& path, int areaNum, const hxVec3& origin, int goalAreaNum, const hxVec3& goalOrigin) {
    if (aas == nullptr) return false;
    // The points are moved on copies, so the caller's vectors keep their values.
    hxVec3 start = origin;
    hxVec3 goal = goalOrigin;
    aas->PushPointIntoArea(areaNum, start);
    if (areaNum == 0) return false;
    aas->PushPointIntoArea(goalAreaNum, goal);
    if (goalAreaNum == 0) return false;
    if (move.moveType != MOVETYPE_FLY) {
        return aas->WalkPathToGoal(path, areaNum, start, goalAreaNum, goal, move.travelFlags);
    }
    // Within one area a flyer may aim higher than the point pushed into the area. The height is
    // capped so the top of its box stays under the ceiling: with a ceiling of 256, a box top of 72
    // and a goal at 300, it flies to 184.
    if (areaNum == goalAreaNum && goalOrigin.z > goal.z) {
        const float ceiling = aas->AreaCeiling(areaNum) - physicsObj.LocalBoundsOf(-1)[1].z;
        goal.z = std::fmin(goalOrigin.z, ceiling);
    }
    return aas->FlyPathToGoal(path, areaNum, start, goalAreaNum, goal, move.travelFlags);
}

bool hxAI::ReachedPos(const hxVec3& pos, int command, float range) const {
    const hxVec3 origin = physicsObj.OriginOf(0);
    if (command == MOVE_TO_ENEMY) {
        const hxEntity* enemyEntity = enemy.ent.GetEntity();
        // With no enemy left there is nothing to reach, so the move counts as finished.
        if (enemyEntity == nullptr || enemyEntity->physics == nullptr) return true;
        const hxBounds& eb = enemyEntity->physics->WorldBoundsOf(-1);
        // For an enemy, pos is ignored: the move has arrived when the AI's box touches the enemy's
        // box grown by range on all sides, so large bodies are reached at their edge, not their
        // centre.
        const hxBounds grown(eb[0] - hxVec3(range, range, range), eb[1] + hxVec3(range, range, range));
        return grown.IntersectsBounds(physicsObj.WorldBoundsOf(-1));
    }
    if (move.moveType == MOVETYPE_FLY) {
        // A flyer may also arrive from below: with range 10 and fly_offset 50, pos may be up to 60
        // above its origin but only 10 below. Moving to an entity gets no such allowance.
        const float h = command == MOVE_TO_ENTITY ? 0.0f : static_cast<float>(move.fly_offset);
        const hxVec3 d = pos - origin;
        return d.x >= -range && d.x <= range && d.y >= -range && d.y <= range && d.z >= -range && d.z <= range + h;
    }
    // Being inside the tether is an extra condition; the position test below must pass too.
    if (command == MOVE_TO_TETHER && !IsWithinTether()) return false;
    const hxVec3 d = pos - origin;
    // Standing in the goal's own area makes height almost irrelevant, so a slope or a goal set
    // above the floor does not keep the move from ending. Outside that area the goal may be at
    // most 16 below or 64 above the origin.
    if (move.toAreaNum > 0 && aas != nullptr && ReachableAreaAt(origin, 2.0f) == move.toAreaNum) {
        return d.x >= -range && d.x <= range && d.y >= -range && d.y <= range && d.z >= -4096.0f && d.z <= 4096.0f;
    }
    return d.x >= -range && d.x <= range && d.y >= -range && d.y <= range && d.z >= -16.0f && d.z <= 64.0f;
}

// The answer has two scales: the horizontal distance when the line is straight, and the router's
// travel time when the ends lie in different areas. A negative value means no route, so test for
// it before comparing for the nearest.
float hxAI::TravelDistance(const hxVec3& start, const hxVec3& end) const {
    const bool debug = DebugFilter(ai_debugMove) && gameLocal.renderWorld != nullptr;
    // The straight cases show their line and the distance along it.
    const auto straight = [&]() {
        const float distance = HorizontalDistance(start, end);
        if (debug) {
            gameLocal.renderWorld->DrawDebugLine(blueColor, start, end, gameLocal.frameMsec, false);
            const hxPlayer* player = gameLocal.GetLocalPlayer();
            const hxMat3 facing = player != nullptr ? player->viewAxis : hxMat3::IDENTITY;
            char text[32];
            std::snprintf(text, sizeof(text), "%d", static_cast<int>(distance));
            gameLocal.renderWorld->DrawDebugText(text, (start + end) * 0.5f, 0.1f, whiteColor, facing, 1, 0, false);
        }
        return distance;
    };
    // Without navigation data the straight distance is given, not -1.
    if (aas == nullptr || aas->AreaSettings() == nullptr) return straight();
    const hxBounds box = AreaQueryBox(*aas->AreaSettings(), 2.0f);
    const int fromArea = aas->ReachableAreaAtPoint(start, box, MoveAreaFlags());
    const int toArea = aas->ReachableAreaAtPoint(end, box, MoveAreaFlags());
    // An end outside every usable area has no route, however near the other end is.
    if (fromArea == 0 || toArea == 0) return -1.0f;
    if (fromArea == toArea) return straight();
    int travelTime = 0;
    const hxAASReachability* reach = nullptr;
    if (!aas->RouteToGoalArea(fromArea, start, toArea, move.travelFlags, travelTime, &reach)) return -1.0f;
    if (debug) {
        if (move.moveType == MOVETYPE_FLY) {
            aas->DebugShowFlyPath(start, toArea, end);
        } else {
            aas->DebugShowWalkPath(start, toArea, end);
        }
    }
    return static_cast<float>(travelTime);
}

float hxAI::TravelDistance(const hxVec3& end) const { return TravelDistance(physicsObj.OriginOf(0), end); }

float hxAI::TravelDistance(const hxEntity* entity) const {
    // A missing entity or body reads like a goal without a route.
    if (entity == nullptr || entity->physics == nullptr) return -1.0f;
    return TravelDistance(physicsObj.OriginOf(0), entity->physics->OriginOf(0));
}

float hxAI::TravelDistance(const hxEntity* from, const hxEntity* to) const {
    if (from == nullptr || to == nullptr || from->physics == nullptr || to->physics == nullptr) return -1.0f;
    return TravelDistance(from->physics->OriginOf(0), to->physics->OriginOf(0));
}

// =============================================================================================
// Yaw and turning
// =============================================================================================

bool hxAI::IsFacingIdealYaw() {
    // An AI that can't turn counts as facing any yaw; otherwise a wait for it to face something
    // would never end.
    if (move.turnRate == 0.0f) return true;
    // The difference must be wrapped: 179 and -179 are 2 degrees apart, not 358.
    const float d = AI_NormalizeYaw180(move.yaw_current - move.yaw_ideal);
    if (std::fabs(d) < FACING_TOLERANCE) {
        // This query also writes: the last trace of error is removed, so later comparisons start
        // from equal yaws.
        move.yaw_current = move.yaw_ideal;
        return true;
    }
    return false;
}

bool hxAI::SetIdealYaw(float yaw) {
    // A NaN from a script would spread into the current yaw and the view axis: keep the old one.
    if (std::isfinite(yaw)) move.yaw_ideal = AI_NormalizeYaw180(yaw);
    // After a refused yaw the answer is about the ideal yaw that was kept.
    return IsFacingIdealYaw();
}

bool hxAI::FacePoint(const hxVec3& point) {
    const hxVec3 delta = point - physicsObj.OriginOf(0);
    const hxMat3& axis = physicsObj.GravityAxis();
    // The offset is measured along the gravity axes, so yaw is right for an AI whose down is not
    // the world's.
    const float dx = delta * axis[0];
    const float dy = delta * axis[1];
    const float s = dx * dx + dy * dy;
    // 0.010000001 rather than 0.01: a point 0.1 units off must not pass once squared.
    if (s > 4.0f || (s > 0.010000001f && enemy.ent.GetEntity() == nullptr)) {
        // The limits are squared distances. Beyond 2 units the point always sets the yaw; between
        // 0.1 and 2 units only when there is no enemy. Nearer points keep the old ideal yaw, since
        // a tiny offset would swing it wildly.
        move.yaw_ideal = AI_NormalizeYaw180(hxVec3(dx, dy, 0.0f).ToYaw());
    }
    return IsFacingIdealYaw();
}

namespace {

// Blends the two animations of a turn on legs and torso. The weights add up to 1, and a channel
// without a current animation is skipped.
void SetTurnWeights(hxAnimator& animator, float second) {
    for (const int channel : {ANIMCHANNEL_LEGS, ANIMCHANNEL_TORSO}) {
        hxAnimBlend* blend = animator.CurrentAnim(channel);
        if (blend == nullptr) continue;
        blend->SetAnimWeight(0, 1.0f - second);
        blend->SetAnimWeight(1, second);
    }
}

}  // namespace

void hxAI::BeginTurn(float angle, bool fullAngle) {
    move.turnVel = 0.0f;
    move.animTurnAngle = angle;
    // Angle 0 ends the animated turn: Turn tests animTurnAngle before dividing by it and goes back
    // to turning by rate.
    if (angle == 0.0f) {
        move.animTurnAmount = 0.0f;
        SetTurnWeights(animator, 0.0f);
        return;
    }
    // Turn adds the animation's rotation to this fixed start, not to the current yaw, so the
    // rotation isn't counted again each frame.
    move.animTurnStartYaw = move.yaw_current;
    if (fullAngle) {
        move.animTurnAmount = angle;
    } else {
        // A turn smaller than the animation's is scaled down: with a 90 degree animation and the
        // ideal yaw 30 away, the amount is 30 and Turn gives the second animation a weight of one
        // third. The cap keeps that weight at 1 or less.
        move.animTurnAmount = std::fabs(AI_NormalizeYaw180(move.yaw_current - move.yaw_ideal));
        if (move.animTurnAmount > angle) move.animTurnAmount = angle;
    }
}

void hxAI::Turn() {
    if (!CanTurnNow()) return;
    hxChannelAnimState& legs = GetAnimState(ANIMCHANNEL_LEGS);
    // The legs decide whether turning is allowed while they play something; once idle or done, the
    // torso's flags count instead.
    const bool useLegs = !legs.IsIdle() && !legs.AnimDone(0);
    const int animFlags = (useLegs ? legs : GetAnimState(ANIMCHANNEL_TORSO)).CurrentAnimFlags();
    if ((animFlags & ANIMFLAG_AI_NO_TURN) != 0) return;
    // A yaw that isn't finite would spread into the view axis, so the AI holds its present yaw.
    if (!std::isfinite(move.yaw_ideal)) move.yaw_ideal = move.yaw_current;

    if (move.animTurnAngle != 0.0f && (animFlags & ANIMFLAG_ANIM_TURN) != 0) {
        SetTurnWeights(animator, move.animTurnAmount / move.animTurnAngle);
        hxMat3 rotation = hxMat3::IDENTITY;
        animator.TurnDelta(0, gameLocal.gameTime, rotation);
        move.yaw_current = AI_NormalizeYaw180(move.animTurnStartYaw + rotation[0].ToYaw());
    } else {
        const float dt = static_cast<float>(gameLocal.frameMsec) * 0.001f;
        const float d = AI_NormalizeYaw180(move.yaw_ideal - move.yaw_current);
        float a;
        if (move.direction_current == move.direction_ideal) {
            // The turn speeds up in proportion to the angle left, and faster when running.
            // Standing, 90 degrees off and with a 16 ms frame, it gains 5400 * 0.016 = 86.4
            // degrees per second, which makes a first step of about 1.4 degrees.
            a = move.fl.running ? d * 180.0f : (move.fl.moving ? d * 90.0f : d * 60.0f);
        } else {
            a = d * 120.0f;
        }
        move.turnVel += a * dt;
        // The velocity carries over between frames, so it is limited in both directions.
        if (move.turnVel > move.turnRate) move.turnVel = move.turnRate;
        if (move.turnVel < -move.turnRate) move.turnVel = -move.turnRate;
        float step = move.turnVel * dt;
        // A step that would reach or pass the ideal yaw is cut to land on it, which prevents
        // swinging back and forth. In a frame of zero length only d = 0 gets here, and the test on
        // dt avoids 0 / 0.
        if ((d >= 0.0f && d <= step) || (d <= 0.0f && d >= step)) {
            move.turnVel = dt > 0.0f ? d / dt : 0.0f;
            step = d;
        }
        move.yaw_current = AI_NormalizeYaw180(move.yaw_current + step);
        if (std::fabs(AI_NormalizeYaw180(move.yaw_ideal - move.yaw_current)) < TURN_SNAP) move.yaw_current = move.yaw_ideal;
    }
    // Both ways of turning end here, so the view axis always follows the yaw just set.
    viewAxis = ViewAxisOfYaw(move.yaw_current);
}

void hxAI::UpdateFlyTilt() {
    const hxVec3& v = physicsObj.LinearVelocityOf(0);
    float rollStep = 0.0f;
    float pitchStep = 0.0f;
    // Below 5 units per second, or with no fly_speed to divide by, the steps stay zero and the
    // tilt fades: a roll of 20 becomes 19, then 18.05.
    if (v.Length() >= 5.0f && move.fly_speed != 0.0f) {
        const auto clampTo = [](float x, float limit) { return x < -limit ? -limit : (x > limit ? limit : x); };
        // The tilt goes against the sideways and forward speed. Each frame adds a twentieth of the
        // limited target and keeps 0.95 of the old tilt, so a steady speed settles on that target
        // and never beyond the maximum.
        rollStep = clampTo(-(v * viewAxis[1]) * move.fly_roll_scale / move.fly_speed, move.fly_roll_max) * 0.05f;
        pitchStep = clampTo(-(v * viewAxis[0]) * move.fly_pitch_scale / move.fly_speed, move.fly_pitch_max) * 0.05f;
    }
    move.fly_roll = move.fly_roll * 0.95f + rollStep;
    move.fly_pitch = move.fly_pitch * 0.95f + pitchStep;
    // Without a tilt joint the whole view axis tilts, rebuilt from the yaw so the tilt doesn't
    // pile up. A joint gets pitch and roll only, as the body already carries the yaw.
    if (move.flyTiltJoint == -1) {
        viewAxis = hxAngles(move.fly_pitch, move.yaw_current, move.fly_roll).ToMat3();
    } else {
        animator.SetJointRotation(move.flyTiltJoint, 3, hxAngles(move.fly_pitch, 0.0f, move.fly_roll).ToMat3());
    }
}
