// Move prediction (a walk or fall simulated frame by frame against the navigation areas and the
// clip world) and ballistic trajectories (launch angles under gravity and their arcs' clearance).
#include "framework/aas/AASFile.h"
#include "matchmod/GameConstants.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/physics/ClipModel.h"
#include "renderer/world/RenderWorld.h"

#include <cmath>
#include <utility>

namespace {

// A prediction longer than this would only burn frames; 60 s of them is the cap.
constexpr int MAX_PREDICT_MSEC = 60000;
// Each slide clips the move against one surface. Running out ends the prediction only under
// MOVESTOP_BLOCKED; otherwise the next frame goes on from the position reached.
constexpr int MAX_SLIDES = 5;
constexpr int PREDICT_CLIP_MASK = 0x111;

// The defaults apply when there are no navigation areas or they carry no settings.
struct MoveSettings {
    hxVec3 gravity = DEFAULT_GRAVITY_VECTOR;
    hxVec3 gravityDir{0.0f, 0.0f, -1.0f};
    hxVec3 up{0.0f, 0.0f, 1.0f};
    float maxStepHeight = 14.0f;
    // Cosine of the steepest slope that counts as floor: 0.7 is about 45.6 degrees.
    float minFloorCos = 0.7f;
};

MoveSettings ReadSettings(const hxAAS* aas) {
    MoveSettings s;
    const hxAASSettings* settings = aas != nullptr ? aas->AreaSettings() : nullptr;
    if (settings != nullptr) {
        s.gravity = settings->gravity;
        s.gravityDir = settings->gravityDir;
        s.up = settings->invGravityDir;
        s.maxStepHeight = settings->maxStepHeight;
        s.minFloorCos = settings->minFloorCos;
    }
    return s;
}

// Clips the vector against the plane normal with the prediction's overbounce.
void ClipVelocity(hxVec3& v, const hxVec3& normal) {
    // Removes slightly more than the part going into the plane, and slightly less than a part
    // leaving it, so a little outward motion remains. With d = -100, 100.1 is added along the
    // normal, which leaves 0.1 away from the surface.
    float d = v * normal;
    d = d < 0.0f ? d * 1.001f : d / 1.001f;
    v -= normal * d;
}

const hxClipModel* MoverModel(const hxEntity* entity, hxMat3& axis) {
    axis = hxMat3::IDENTITY;
    if (entity == nullptr || entity->physics == nullptr) return nullptr;
    axis = entity->physics->AxisOf(0);
    return entity->physics->ClipModelAt(0);
}

hxEntity* TraceEntity(const hxTrace& trace) { return gameLocal.GetTraceEntity(trace); }

const hxVec4 COLOR_RED(1.0f, 0.0f, 0.0f, 1.0f);
const hxVec4 COLOR_GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 COLOR_YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 COLOR_CYAN(0.0f, 1.0f, 1.0f, 1.0f);

// Where a predicted move was stopped or slid, for one frame.
void DrawMoveStop(const hxVec3& from, const hxVec3& to) {
    if (!ai_debugMove.BoolValue() || gameLocal.renderWorld == nullptr) return;
    gameLocal.renderWorld->DrawDebugLine(COLOR_RED, from, to, gameLocal.frameMsec, false);
}

// Green marks a clear shot and yellow a blocked one. The box is the model's bounds plus one unit
// on each side, or a cube of 2 units without a model. A drawTime of 0 draws nothing.
void DrawShotEnd(const hxClipModel* clipModel, const hxVec3& at, bool clear, int drawTime) {
    if (drawTime == 0 || gameLocal.renderWorld == nullptr) return;
    const hxVec3 one(1.0f, 1.0f, 1.0f);
    const hxBounds box = clipModel != nullptr ? hxBounds(clipModel->bounds[0] - one, clipModel->bounds[1] + one)
                                              : hxBounds(-one, one);
    gameLocal.renderWorld->DrawDebugBounds(clear ? COLOR_GREEN : COLOR_YELLOW, box, at, drawTime, false);
}

}  // namespace

// =============================================================================================
// Move prediction
// =============================================================================================

bool hxAI::TraceMoveSegment(const hxEntity* entity, const hxAAS* aas, const hxVec3& start, const hxVec3& end,
                            int stopOn, hxMoveTrace& trace, hxMovePrediction& prediction, const hxEntity* ignoreEntity) {
    // True means a stop the caller asked for, a ledge or a disabled area, and only then is
    // prediction written. An ordinary hit returns false and is described by trace alone, so that
    // PredictMovePath can step or slide.
    trace = hxMoveTrace();
    hxMat3 axis;
    const hxClipModel* model = MoverModel(entity, axis);
    if (aas != nullptr && aas->AreaSettings() != nullptr) {
        hxAASTrace areaTrace;
        areaTrace.getOutOfSolid = 1;
        // The area trace is told to halt at ledges or disabled areas only when the caller wants
        // those stops; otherwise the move carries on through them.
        if ((stopOn & MOVESTOP_LEDGE) != 0) areaTrace.flags |= AREA_LEDGE;
        if ((stopOn & MOVESTOP_OBSTACLE) != 0) areaTrace.travelFlags |= TFL_DISABLED;
        aas->TraceAreas(areaTrace, start, end);
        hxTrace clipTrace{};
        // Entities are tested only up to where the areas ended the move, so a hit here comes
        // before the area stop and takes precedence over it.
        gameLocal.TranslationEntities(entity, clipTrace, start, areaTrace.endpos, model, axis, PREDICT_CLIP_MASK, entity,
                                      ignoreEntity);
        if (clipTrace.fraction >= 1.0f) {
            trace.fraction = areaTrace.fraction;
            trace.end = areaTrace.endpos;
            trace.normal = aas->PlaneOf(areaTrace.planeNum).Normal();
            trace.entity = gameLocal.world;
            if (areaTrace.fraction < 1.0f) {
                // Finds out why the area trace halted. A ledge wins when the area is both a ledge
                // and disabled, and a plain wall leaves 0 and is handled as an ordinary hit.
                int reason = 0;
                if ((stopOn & MOVESTOP_LEDGE) != 0 && (aas->AreaFlagsOf(areaTrace.blockingAreaNum) & AREA_LEDGE) != 0) {
                    reason = MOVESTOP_LEDGE;
                } else if ((stopOn & MOVESTOP_OBSTACLE) != 0 &&
                           (aas->AreaTravelFlagsOf(areaTrace.blockingAreaNum) & TFL_DISABLED) != 0) {
                    reason = MOVESTOP_OBSTACLE;
                }
                if (reason != 0) {
                    DrawMoveStop(start, areaTrace.endpos);
                    prediction.stopPos = trace.end;
                    prediction.stopNormal = trace.normal;
                    prediction.stopReason = reason;
                    prediction.stopEntity = trace.entity;
                    return true;
                }
            }
        } else {
            trace.fraction = clipTrace.fraction;
            trace.end = clipTrace.endPosition;
            trace.normal = clipTrace.contact.normal;
            trace.entity = TraceEntity(clipTrace);
        }
    } else {
        // Without areas one trace covers the whole move, and ledge or disabled-area stops cannot
        // be reported.
        hxTrace clipTrace{};
        gameLocal.Translation(entity, clipTrace, start, end, model, axis, PREDICT_CLIP_MASK, entity, ignoreEntity);
        trace.fraction = clipTrace.fraction;
        trace.end = clipTrace.endPosition;
        trace.normal = clipTrace.contact.normal;
        trace.entity = clipTrace.fraction < 1.0f ? TraceEntity(clipTrace) : nullptr;
    }
    // The area path names the world even when nothing was hit, so the entity is cleared for a
    // completed move.
    if (trace.fraction >= 1.0f) trace.entity = nullptr;
    return false;
}

// Returns true when the move ended early, with the cause in stopReason, and false when the whole
// time was simulated. Each frame moves, steps up or slides as needed, and then adds gravity to the
// velocity.
bool hxAI::PredictMovePath(const hxEntity* entity, const hxAAS* aas, const hxVec3& start, const hxVec3& velocity,
                           int totalTime, int frameTime, int stopOn, hxMovePrediction& prediction,
                           const hxEntity* ignoreEntity) {
    const MoveSettings settings = ReadSettings(aas);
    prediction = hxMovePrediction();
    prediction.stopPos = start;
    prediction.stopVelocity = velocity;

    // A zero or negative frame would never end the loop: one game frame takes its place.
    if (frameTime <= 0) frameTime = gameLocal.frameMsec > 0 ? gameLocal.frameMsec : 16;
    if (totalTime > MAX_PREDICT_MSEC) totalTime = MAX_PREDICT_MSEC;

    hxVec3 pos = start;
    hxVec3 vel = velocity;
    // Rounds up so that the last frame takes the remainder: 100 ms in frames of 16 gives 7 frames,
    // the last lasting 100 - 96 = 4 ms. A total of zero or less runs no frame and leaves the
    // position at start.
    const int numFrames = totalTime > 0 ? (totalTime + frameTime - 1) / frameTime : 0;
    const hxVec3 gravityStep = settings.gravity * (static_cast<float>(frameTime) * 0.001f);
    const hxVec3 stepUp = settings.up * settings.maxStepHeight;
    const bool stopBlocked = (stopOn & MOVESTOP_BLOCKED) != 0;
    // Drops the part along gravity, which relies on gravityDir having unit length.
    const auto horizontal = [&](const hxVec3& v) { return v - settings.gravityDir * (v * settings.gravityDir); };

    hxMoveTrace trace;
    for (int i = 0; i < numFrames; i++) {
        const int frameMsec = i == numFrames - 1 ? totalTime - i * frameTime : frameTime;
        hxVec3 delta = vel * (static_cast<float>(frameMsec) * 0.001f);
        // Recorded before any trace, because TraceMoveSegment can end the prediction from inside
        // the frame. An early stop therefore reports the frame's starting time and velocity.
        prediction.stopVelocity = vel;
        prediction.stopTime = i * frameTime;

        int slide = 0;
        for (; slide < MAX_SLIDES; slide++) {
            const hxVec3 slideStart = pos;
            hxVec3 blockedPos = pos;
            hxVec3 scaledStepUp(0.0f, 0.0f, 0.0f);
            // The first attempt moves directly. If a steep surface blocks it, the next one repeats
            // the move from a raised position and then comes back down, which climbs steps up to
            // maxStepHeight.
            for (int attempt = 0; attempt < 3; attempt++) {
                if (TraceMoveSegment(entity, aas, pos, pos + delta, stopOn, trace, prediction, ignoreEntity)) return true;
                if (attempt > 0) {
                    hxMoveTrace down;
                    if (TraceMoveSegment(entity, aas, trace.end, trace.end - scaledStepUp, stopOn, down, prediction, ignoreEntity)) {
                        return true;
                    }
                    // Progress is measured from the start of the whole prediction, not of this
                    // slide, and in squared units.
                    const float blockedDist = (blockedPos - start).LengthSqr();
                    const float downDist = (down.end - start).LengthSqr();
                    // The step is refused when it gains too little or does not land on floor.
                    // Blocked 10 units out and landing on floor at 12, 100 > 143.9 is false, so
                    // the step is taken; landing at a squared distance of 100.05 is refused.
                    if (blockedDist > downDist - 0.1f || (settings.up * down.normal) < settings.minFloorCos) {
                        if (stopBlocked) {
                            // The move ends where the direct attempt was stopped, and stopNormal
                            // and stopEntity still describe that first obstacle rather than the
                            // step-down.
                            prediction.stopPos = blockedPos;
                            prediction.stopReason = MOVESTOP_BLOCKED;
                            DrawMoveStop(slideStart, blockedPos);
                            return true;
                        }
                        // The step-down is the last trace: the slide clips against its normal.
                        pos = blockedPos;
                        trace = down;
                        break;
                    }
                    trace = down;
                }
                prediction.stopNormal = trace.normal;
                prediction.stopEntity = trace.entity;
                // An unhindered move or a landing on floor settles the position; anything steeper
                // goes on to the step below.
                if (trace.fraction >= 1.0f || (settings.up * trace.normal) > settings.minFloorCos) {
                    pos = trace.end;
                    break;
                }
                // Kept so that a refused step can return to the point of contact, since pos is
                // about to be raised.
                blockedPos = trace.end;
                hxMoveTrace upTrace;
                if (TraceMoveSegment(entity, aas, pos, pos + stepUp, stopOn, upTrace, prediction, ignoreEntity)) return true;
                // The later descent matches the height really gained: a fraction of 0.5 with a
                // step of 14 comes down by 7.
                scaledStepUp = stepUp * upTrace.fraction;
                pos = upTrace.end;
            }
            DrawMoveStop(slideStart, pos);
            // Nothing was hit on the last trace, so the frame's move is complete and no further
            // slide is needed.
            if (trace.fraction >= 1.0f) break;
            // The displacement is clipped for the slides left in this frame, and the velocity for
            // the frames that follow.
            ClipVelocity(delta, trace.normal);
            ClipVelocity(vel, trace.normal);
            // Sliding has turned the mover back against its original heading. Starting at
            // (100,0,0) and now at (-5,20,0), the product is -500, which counts as blocked.
            if (stopBlocked && horizontal(vel) * horizontal(velocity) < 0.0f) {
                prediction.stopPos = pos;
                prediction.stopReason = MOVESTOP_BLOCKED;
                return true;
            }
        }
        // The loop reaches this count only when no slide finished freely, as in a tight corner.
        if (slide >= MAX_SLIDES && stopBlocked) {
            prediction.stopPos = pos;
            prediction.stopReason = MOVESTOP_BLOCKED;
            return true;
        }
        // Gravity is added after the move, so the first frame travels with exactly the velocity
        // passed in.
        vel += gravityStep;
    }
    // The full time has passed. stopNormal and stopEntity keep what the last recorded trace left
    // there, so stopReason 0 is what marks a free run.
    prediction.stopTime = totalTime;
    prediction.stopVelocity = vel;
    prediction.stopPos = pos;
    prediction.stopReason = 0;
    return false;
}

// =============================================================================================
// Ballistic trajectories
// =============================================================================================

float hxAI::TrajectoryApexHeight(const hxVec3& start, float zVel, float gravity) {
    // Gravity is the signed z acceleration, negative for down. A zVel of 100 under -1000 gives t =
    // -0.1 and an apex 5 above the start. A downward launch gives the same height, as the peak of
    // the arc extended backwards.
    if (gravity == 0.0f) return start.z;
    const float t = zVel / gravity;
    return start.z - 0.5f * gravity * t * t;
}

namespace {

// Returns true when the way is free or the thing hit is the target; blocked tells the two apart,
// so the caller knows whether to trace further.
bool TraceHitsOnlyTarget(const hxVec3& from, const hxVec3& to, const hxClipModel* clipModel, int clipMask,
                         const hxEntity* ignoreEntity, const hxEntity* targetEntity, hxTrace& trace, bool& blocked) {
    gameLocal.Translation(nullptr, trace, from, to, clipModel, hxMat3::IDENTITY, clipMask, ignoreEntity);
    blocked = trace.fraction < 1.0f;
    return !blocked || gameLocal.GetTraceEntity(trace) == targetEntity;
}

}  // namespace

bool hxAI::IsTrajectoryClear(const hxVec3& start, const hxVec3& end, float zVel, float gravity, float time,
                             float maxHeight, const hxClipModel* clipModel, int clipMask, const hxEntity* ignoreEntity,
                             const hxEntity* targetEntity, int drawTime) {
    // The arc's corner points; the apex joins them when it lies inside the flight.
    const auto pointAt = [&](float u) {
        const float f = time != 0.0f ? u / time : 0.0f;
        hxVec3 p = start + (end - start) * f;
        // Height follows the arc while x and y move evenly. Here u is seconds since launch.
        p.z = start.z + u * zVel + 0.5f * gravity * u * u;
        return p;
    };
    hxVec3 points[5];
    int count = 0;
    points[count++] = start;
    const float apex = TrajectoryApexHeight(start, zVel, gravity);
    // The time needed to drop from the apex to the end height: 20 units under -1000 gives 20 / 500
    // = 0.04, whose root is 0.2 s. Without gravity, or with the end above the apex, it becomes -1.
    const float fallArg = gravity != 0.0f ? (apex - end.z) / (-0.5f * gravity) : -1.0f;
    const float fall = fallArg >= 0.0f ? std::sqrt(fallArg) : -1.0f;
    // The apex lies within the flight when the fall is shorter than the whole. For 0.5 s with a
    // fall of 0.2 s, the points are taken at 0.15, 0.3 and 0.4 s, which with both ends fills the
    // array of five.
    if (fall >= 0.0f && fall < time) {
        points[count++] = pointAt((time - fall) * 0.5f);
        points[count++] = pointAt(time - fall);
        points[count++] = pointAt(time - 0.5f * fall);
    } else {
        hxVec3 mid = pointAt(time * 0.5f);
        // Set directly because pointAt stays at the start's x and y when time is 0.
        mid.x = (start.x + end.x) * 0.5f;
        mid.y = (start.y + end.y) * 0.5f;
        points[count++] = mid;
    }
    points[count++] = end;
    if (drawTime != 0 && gameLocal.renderWorld != nullptr) {
        for (int i = 0; i < count - 1; i++) {
            gameLocal.renderWorld->DrawDebugLine(COLOR_RED, points[i], points[i + 1], drawTime, false);
        }
    }
    // The limit is an absolute height and is checked before any tracing. The end point is exempt,
    // so a target above the limit does not by itself rule out the arc.
    for (int i = 0; i < count - 1; i++) {
        if (points[i].z > maxHeight) return false;
    }
    bool result = true;
    hxVec3 lastEnd = start;
    for (int i = 0; i < count - 1; i++) {
        hxTrace trace{};
        bool blocked = false;
        const bool clear = TraceHitsOnlyTarget(points[i], points[i + 1], clipModel, clipMask, ignoreEntity, targetEntity, trace, blocked);
        lastEnd = trace.endPosition;
        // The first hit decides: reaching the target early counts as clear and the remaining
        // segments are skipped.
        if (blocked) {
            result = clear;
            break;
        }
    }
    DrawShotEnd(clipModel, lastEnd, result, drawTime);
    return result;
}

// aimDir is written on every path, also when the result is false, so the caller still has a
// direction to use. True means that the way to the target was found clear or that the two already
// overlap.
bool hxAI::AimBallistic(const hxVec3& firePos, const hxVec3& target, float speed, const hxVec3& gravity,
                        const hxClipModel* clipModel, int clipMask, float maxHeight, const hxEntity* ignoreEntity,
                        const hxEntity* targetEntity, int drawTime, hxVec3& aimDir) {
    const hxVec3 toTarget = target - firePos;
    const auto straight = [&]() {
        aimDir = toTarget;
        // A target exactly at firePos leaves a zero vector, which is not normalized.
        if (aimDir.LengthSqr() > 0.0f) aimDir.Normalize();
    };
    // With the projectile's box already touching the target's bounds there is no flight to test,
    // so the straight aim is accepted at once.
    if (targetEntity != nullptr && targetEntity->physics != nullptr && clipModel != nullptr) {
        const hxBounds placed = clipModel->bounds + firePos;
        if (targetEntity->physics->WorldBoundsOf(-1).IntersectsBounds(placed)) {
            straight();
            return true;
        }
    }
    // Without speed or gravity there is no arc to solve, and a single straight trace decides.
    if (speed <= 0.0f || (gravity.x == 0.0f && gravity.y == 0.0f && gravity.z == 0.0f)) {
        straight();
        hxTrace trace{};
        bool blocked = false;
        const bool clear = TraceHitsOnlyTarget(firePos, target, clipModel, clipMask, ignoreEntity, targetEntity, trace, blocked);
        if (drawTime != 0 && gameLocal.renderWorld != nullptr) {
            gameLocal.renderWorld->DrawDebugLine(COLOR_RED, firePos, target, drawTime, false);
            DrawShotEnd(nullptr, trace.endPosition, clear, drawTime);
        }
        return clear;
    }

    // The launch angles: x the horizontal distance, y the rise, solved as a quadratic in r.
    const float x = std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y);
    const float y = toTarget.z;
    const float g = gravity.z;
    const float v = speed;
    // Here r is 1 over the flight time squared, which comes from setting the squared launch speed
    // components equal to v squared. With x 125, y 0, g -1000 and v 500, the roots are about 14.93
    // and 1.07, giving flights of 0.259 and 0.966 s at 15 and 75 degrees.
    const float P = 4.0f * y * y + 4.0f * x * x;
    const float Q = -4.0f * v * v - 4.0f * y * g;
    const float R = g * g;
    // Negative when the target is out of range: at speed 500 under -1000, level range ends at 250,
    // so x 300 has no solution. Exactly 0 is also treated as none.
    const float D = Q * Q - 4.0f * P * R;
    float angles[2];
    float times[2];
    int numSolutions = 0;
    // Straight above or below (x 0) has no arc to solve; the straight aim answers it.
    if (D > 0.0f && P != 0.0f && x > 0.0f) {
        const float root = std::sqrt(D);
        for (const float sign : {1.0f, -1.0f}) {
            const float r = (-Q + sign * root) * 0.5f / P;
            if (!(r > 0.0f)) continue;
            const float d = std::sqrt(r);
            // The arguments are the vertical and horizontal parts of the launch velocity, both
            // obtained from d, the inverse of the flight time.
            const float angle = std::atan2(0.5f * (2.0f * y * r - g) / d, d * x);
            const float c = std::cos(angle);
            if (!(c > 0.0f)) continue;
            times[numSolutions] = x / (c * v);
            angles[numSolutions] = AI_NormalizeYaw180(angle * (180.0f / hxMath::PI));
            numSolutions++;
        }
    }
    // No angle reaches the target; false tells the caller that the straight aim is only a
    // fallback.
    if (numSolutions == 0) {
        straight();
        return false;
    }
    // Puts the flatter arc first so that it is tried first, and swaps the times along with the
    // angles to keep each pair together.
    if (numSolutions == 2 && angles[1] < angles[0]) {
        std::swap(angles[0], angles[1]);
        std::swap(times[0], times[1]);
    }
    hxVec3 firstDir(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < numSolutions; i++) {
        const float radians = angles[i] * (hxMath::PI / 180.0f);
        hxVec3 dir(toTarget.x, toTarget.y, 0.0f);
        // Dividing by x makes the horizontal part as long as the cosine, so dir has unit length. x
        // is above 0 here because solutions are only stored in that case.
        dir *= std::cos(radians) / x;
        dir.z = std::sin(radians);
        if (i == 0) firstDir = dir;
        if (ai_debugTrajectory.BoolValue() && gameLocal.renderWorld != nullptr) {
            // The flight itself, stepped as the projectile would move.
            const float step = times[i] / 100.0f;
            hxVec3 pos = firePos;
            hxVec3 vel = dir * v;
            for (int j = 0; j < 99; j++) {
                const hxVec3 last = pos;
                pos += vel * step;
                vel += gravity * step;
                gameLocal.renderWorld->DrawDebugLine(COLOR_CYAN, last, pos, drawTime, false);
            }
        }
        // maxHeight is relative to the muzzle here but absolute in IsTrajectoryClear, hence the
        // added firePos.z.
        if (IsTrajectoryClear(firePos, target, v * dir.z, g, times[i], firePos.z + maxHeight, clipModel, clipMask,
                              ignoreEntity, targetEntity, drawTime)) {
            aimDir = dir;
            return true;
        }
    }
    // Each arc was obstructed, so the flattest one is handed back along with false.
    aimDir = firstDir;
    return false;
}
