// The parametric physics: the step that evaluates the motion functions and pushes, time
// synchronisation after a block, placing and binding, the snapshot and the save record.
#include "matchmod/physics/Physics_Parametric.h"

#include "baselib/math/Rotation.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/PushSolver.h"

#include <bit>
#include <memory>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

// Moves a body along functions of time instead of by forces: a step evaluates them at its end
// time, which gives a local pose, and carries that pose into world space through the master when
// bound. The calls that assign a motion store it and wake the body; the world pose follows in the
// next Simulate, which also puts the body to rest once its motions are over. When a push is
// blocked, Simulate puts the old pose back and leaves current.time alone, so that SyncToTime can
// delay the functions by the time lost. The saved state is a plain copy of current, and the curve
// is owned through current alone.
HX_CLASS_DECLARATION(hxPhysics_Base, hxPhysics_Parametric)

namespace {

const hxVec3 kZeroVec(0.0f, 0.0f, 0.0f);
const hxAngles kZeroAngles(0.0f, 0.0f, 0.0f);
// The distance along a spline is found to within this many units.
constexpr float SPLINE_LENGTH_TOLERANCE = 0.01f;
// Points of the quadrature over each key interval.
constexpr int SPLINE_LENGTH_ORDER = 5;

// Floats travel in snapshots as their raw bit patterns, so Float gives back exactly the value that
// went in, with no rounding.
int32_t Bits(float value) { return std::bit_cast<int32_t>(value); }

// End times arrive from snapshots and saves unchecked: out of the int range (or not a number)
// they are clamped, as the conversion would be undefined.
int TimeToInt(float time) {
    // The comparison is negated so that a NaN, which fails every ordering test, also lands here
    // and becomes 0. The limit 2147483520 is the largest float below 2^31, as floats of that size
    // lie 128 apart. An end time of 3e9 therefore gives INT32_MAX.
    if (!(time > -2147483520.0f)) return time != time ? 0 : INT32_MIN;
    if (time >= 2147483520.0f) return INT32_MAX;
    return static_cast<int>(time);
}
float Float(int32_t bits) { return std::bit_cast<float>(bits); }

// Without an owner the frame is the identity at the origin, so callers can apply the result
// without a test of their own. The frame comes from the owner's binding, not from a master passed
// in.
bool MasterFrameOf(const hxEntity* owner, hxVec3& origin, hxMat3& axis) {
    if (owner == nullptr) {
        origin.Zero();
        axis = hxMat3::IDENTITY;
        return false;
    }
    return owner->MasterFrame(origin, axis);
}

}  // namespace

// Starts with no motion at all: base-only extrapolations at zero and interpolations without a
// curve, which MotionFinished counts as finished.
hxPhysics_Parametric::hxPhysics_Parametric() {
    current.time = gameLocal.gameTime;
    current.linearExtrapolation.Assign(0, 0, kZeroVec, kZeroVec, kZeroVec, EXTRAP_BASE_ONLY);
    current.angularExtrapolation.Assign(0, 0, kZeroAngles, kZeroAngles, kZeroAngles, EXTRAP_BASE_ONLY);
    current.linearInterpolation.extrapolate.Assign(0, 0, kZeroVec, kZeroVec, kZeroVec, EXTRAP_BASE_ONLY);
    current.angularInterpolation.extrapolate.Assign(0, 0, kZeroAngles, kZeroAngles, kZeroAngles, EXTRAP_BASE_ONLY);
    // A harmless placeholder: 1 ms of acceleration and 1 ms of deceleration fill the duration of
    // 2, and both end values are 0. Simulate reads it only when there is a curve, and AssignSpline
    // overwrites it then.
    current.splineInterpolation.Assign(0, 1, 1, 2, 0.0f, 0.0f);
    // Makes an UnstashState that comes before any StashState return to this initial state.
    saved = current;
}

// The body owns its clip model and the curve in current. The pointer in saved can only be another
// reference to a curve, so it is cleared and not deleted.
hxPhysics_Parametric::~hxPhysics_Parametric() {
    delete clipModel;
    clipModel = nullptr;
    delete current.spline;
    current.spline = nullptr;
    saved.spline = nullptr;
}

// Takes over the model, which the destructor deletes later. With freeOld false the previous model
// is left to the caller. Passing the model already held deletes nothing and just links it again;
// passing null leaves the body without one.
void hxPhysics_Parametric::SetClipModel(hxClipModel* model, float, int, bool freeOld) {
    if (clipModel != nullptr && clipModel != model && freeOld) delete clipModel;
    clipModel = model;
    LinkAt(current.origin, current.axis);
}

// Does nothing without a clip model, so callers may use it unconditionally. It links with the axis
// exactly as given; the axis offset is applied only in Simulate.
void hxPhysics_Parametric::LinkAt(const hxVec3& origin, const hxMat3& axis) {
    if (clipModel != nullptr) clipModel->LinkIntoSectors(owner, 0, origin, axis);
}

void hxPhysics_Parametric::AssignContents(int contents, int) {
    if (clipModel == nullptr) return;
    clipModel->SetContents(contents);
}

int hxPhysics_Parametric::ContentsOf(int) const { return clipModel != nullptr ? clipModel->contents : 0; }

const hxBounds& hxPhysics_Parametric::LocalBoundsOf(int id) const {
    // Without a model of its own the body reports what the base class reports, so a reference is
    // returned in both cases.
    return clipModel != nullptr ? clipModel->bounds : hxPhysics_Base::LocalBoundsOf(id);
}

const hxBounds& hxPhysics_Parametric::WorldBoundsOf(int id) const {
    return clipModel != nullptr ? clipModel->absoluteBounds : hxPhysics_Base::WorldBoundsOf(id);
}

// Marks the body as one that shoves others out of its way. The flags are handed unchanged to the
// push in Simulate, which needs a clip model as well.
void hxPhysics_Parametric::AssignPusher(int flags) {
    isPusher = true;
    pushFlags = flags;
}

void hxPhysics_Parametric::WakeUp() {
    // A rest time of -1 means awake; ComeToRest stores a game time there instead. The field and
    // the owner's TH_PHYSICS flag are changed together, so that the state agrees with whether the
    // owner still thinks.
    current.restTime = -1;
    if (owner != nullptr) owner->EnableThinking(TH_PHYSICS);
}

void hxPhysics_Parametric::ComeToRest() {
    current.restTime = gameLocal.gameTime;
    if (owner != nullptr) owner->DisableThinking(TH_PHYSICS);
}

// Tells Simulate whether the body may rest. It judges at current.time, so that must already be the
// end of the step when this is called.
bool hxPhysics_Parametric::MotionFinished() const {
    const hxParametricState& s = current;
    // Quick way out for a body with no motion assigned. EXTRAP_NO_STOP is masked off first,
    // because a base-only extrapolation stands still whether or not that flag is set.
    if ((s.linearExtrapolation.type & ~EXTRAP_NO_STOP) == EXTRAP_BASE_ONLY &&
        (s.angularExtrapolation.type & ~EXTRAP_NO_STOP) == EXTRAP_BASE_ONLY &&
        s.linearInterpolation.Duration() == 0.0f && s.angularInterpolation.Duration() == 0.0f &&
        s.spline == nullptr) {
        return true;
    }
    const float t = static_cast<float>(s.time);
    // All of the motions must be over, even one that Simulate does not evaluate at present because
    // another takes precedence.
    return s.linearExtrapolation.IsDone(t) && s.angularExtrapolation.IsDone(t) && s.linearInterpolation.IsDone(t) &&
           s.angularInterpolation.IsDone(t) && (s.spline == nullptr || s.spline->IsDone(t));
}

bool hxPhysics_Parametric::Simulate(int, int endTimeMsec) {
    blocked = false;
    // The whole old pose is kept, local and world: a blocked push puts it back, and the return
    // value compares against it.
    const hxVec3 oldLocalOrigin = current.localOrigin;
    const hxVec3 oldOrigin = current.origin;
    const hxAngles oldLocalAngles = current.localAngles;
    const hxAngles oldAngles = current.angles;
    const hxMat3 oldAxis = current.axis;

    current.localOrigin.Zero();
    current.localAngles.Zero();
    const float t = static_cast<float>(endTimeMsec);

    // One source drives the position: the curve first, then an interpolation with a duration, then
    // the extrapolation. A duration of 0 therefore switches an interpolation off, which
    // AssignLinearVelocity relies on.
    if (current.spline != nullptr) {
        const float travelled = current.splineInterpolation.ValueAt(t);
        // The interpolation yields a distance along the curve, not a curve time. Converting it
        // makes the body's speed follow the accelerate and decelerate times, however unevenly the
        // keys are spaced.
        const float u = current.spline->TimeForArcLength(travelled, SPLINE_LENGTH_TOLERANCE);
        current.localOrigin = current.spline->GetCurrentValue(u);
        // The derivative points along the curve, so the body faces the way it travels.
        if (current.useSplineAngles) current.localAngles = current.spline->GetCurrentFirstDerivative(u).ToAngles();
    } else if (current.linearInterpolation.Duration() != 0.0f) {
        current.localOrigin += current.linearInterpolation.ValueAt(t);
    } else {
        current.localOrigin += current.linearExtrapolation.ValueAt(t);
    }
    // Added to the angles already there, so an angular motion turns the body relative to the
    // direction of the curve when spline angles are used, and relative to zero otherwise.
    if (current.angularInterpolation.Duration() != 0.0f) {
        current.localAngles += current.angularInterpolation.ValueAt(t);
    } else {
        current.localAngles += current.angularExtrapolation.ValueAt(t);
    }

    current.localAngles.WrapTo360();
    current.origin = current.localOrigin;
    current.angles = current.localAngles;
    // Building the matrix is skipped while the angles stay bit for bit the same, as for a body
    // that only slides. Comparing bytes errs only towards rebuilding: 0.0 and -0.0 count as
    // different. The angles are wrapped beforehand, so the cache sees the same form each step.
    if (!axisCacheValid || std::memcmp(&current.localAngles, &axisCacheAngles, sizeof(hxAngles)) != 0) {
        axisCacheValid = true;
        axisCacheAngles = current.localAngles;
        axisCache = current.localAngles.ToMat3();
    }
    current.axis = axisCache;

    if (isBound) {
        hxVec3 masterOrigin;
        hxMat3 masterAxis;
        MasterFrameOf(owner, masterOrigin, masterAxis);
        // The rows of a rotation matrix have length 1, so three ones on the diagonal leave no room
        // for other entries and the axis is the identity. Adding the origin is then enough: local
        // (10, 0, 0) under a master at (100, 0, 0) gives (110, 0, 0), with the axis and angles
        // unchanged.
        if (masterAxis[0][0] == 1.0f && masterAxis[1][1] == 1.0f && masterAxis[2][2] == 1.0f) {
            current.origin = current.origin + masterOrigin;
        } else {
            // The offset turns with the master even when the body is not orientated, so the body
            // is carried around it. Only an orientated body also takes on the master's rotation.
            current.origin = current.origin * masterAxis + masterOrigin;
            if (isOrientated) {
                current.axis = current.axis * masterAxis;
                current.angles = current.axis.ToAngles();
            }
        }
    }

    // Without a clip model there is nothing to push with.
    if (isPusher && clipModel != nullptr) {
        // Tries to move from the old pose to the new one, taking along what is in the way. A
        // fraction below 1 means that something could not be moved.
        gameLocal.push.Push(pushResults, owner, pushFlags, oldOrigin, oldAxis, current.origin, current.axis);
        if (pushResults.fraction < 1.0f) {
            // Puts the model back where the step began, together with every pose field.
            // current.time is deliberately not advanced: its distance from the end time is the
            // shift that SyncToTime applies later. The blocked flag makes BlockerEntity answer
            // until the next step clears it.
            LinkAt(oldOrigin, oldAxis);
            current.localOrigin = oldLocalOrigin;
            current.origin = oldOrigin;
            current.localAngles = oldLocalAngles;
            current.angles = oldAngles;
            current.axis = oldAxis;
            blocked = true;
            return false;
        }
        // The angles are taken from the axis once more after a push that went through, so the two
        // describe the same orientation.
        current.angles = current.axis.ToAngles();
    }

    if (clipModel != nullptr) {
        // The offset changes only the orientation of the linked model; current.axis, and so the
        // pose reported and saved, stays without it.
        clipModel->LinkIntoSectors(owner, 0, current.origin, useAxisOffset ? axisOffset * current.axis : current.axis);
    }
    // Must come before MotionFinished, which would otherwise judge the motions at the end of the
    // previous step.
    current.time = endTimeMsec;
    if (MotionFinished()) ComeToRest();
    // Tells whether the world pose changed. A bound body with no motion of its own still returns
    // true while its master carries it.
    return current.origin != oldOrigin || current.axis != oldAxis;
}

// Delays every motion by the time since the last completed step, so it resumes where it stopped.
// With current.time 1000 and an end time of 1016 the shift is 16: a motion that started at 500 now
// starts at 516, and its value at 1016 is the one it had at 1000.
void hxPhysics_Parametric::SyncToTime(int endTimeMsec) {
    // In 64 bits: a state time from a snapshot may lie anywhere.
    const float shift = static_cast<float>(static_cast<int64_t>(endTimeMsec) - current.time);
    current.time = endTimeMsec;
    current.linearExtrapolation.AssignStartTime(current.linearExtrapolation.startTime + shift);
    current.angularExtrapolation.AssignStartTime(current.angularExtrapolation.startTime + shift);
    current.linearInterpolation.AssignStartTime(current.linearInterpolation.startTime + shift);
    current.angularInterpolation.AssignStartTime(current.angularInterpolation.startTime + shift);
    if (current.spline != nullptr) {
        // The curve's keys are times too, so they move along with the interpolation that runs over
        // them. Shifting only one of the two would break the match between distance and key time.
        for (int i = 0; i < current.spline->keyTimes.Num(); i++) current.spline->keyTimes[i] += shift;
        // The key times were written directly, past the curve's own methods, so its cached values
        // have to be marked stale by hand.
        current.spline->changed = true;
        current.spline->cachedIndex = -1;
        current.splineInterpolation.AssignStartTime(current.splineInterpolation.startTime + shift);
    }
}

// Brings back the motion state only: binding, pusher settings and the blocked flag are not part of
// it. The clip model is linked anew because it still sits at the abandoned pose.
void hxPhysics_Parametric::UnstashState() {
    current = saved;
    if (clipModel != nullptr) LinkAt(current.origin, current.axis);
}

// The origin is in the master's space for a bound body and in world space otherwise. It becomes
// the start value of the motions, so the result is that motion's value at current.time, which may
// already include distance covered since its start.
void hxPhysics_Parametric::PlaceOrigin(const hxVec3& origin, int) {
    current.linearExtrapolation.AssignStartValue(origin);
    current.linearInterpolation.AssignStartValue(origin);
    current.localOrigin = current.linearExtrapolation.ValueAt(static_cast<float>(current.time));
    if (isBound) {
        hxVec3 masterOrigin;
        hxMat3 masterAxis;
        MasterFrameOf(owner, masterOrigin, masterAxis);
        current.origin = current.localOrigin * masterAxis + masterOrigin;
    } else {
        current.origin = current.localOrigin;
    }
    LinkAt(current.origin, current.axis);
    WakeUp();
}

// Works like PlaceOrigin for the orientation. The axis counts as relative to the master only if
// the body is bound and orientated; in the other cases the local angles are the world angles.
void hxPhysics_Parametric::PlaceAxis(const hxMat3& axis, int) {
    current.localAngles = axis.ToAngles();
    current.angularExtrapolation.AssignStartValue(current.localAngles);
    current.angularInterpolation.AssignStartValue(current.localAngles);
    // Read back through the extrapolation, so a rotation under way keeps its progress on top of
    // the new start value.
    current.localAngles = current.angularExtrapolation.ValueAt(static_cast<float>(current.time));
    if (isBound && isOrientated) {
        hxVec3 masterOrigin;
        hxMat3 masterAxis;
        MasterFrameOf(owner, masterOrigin, masterAxis);
        current.axis = current.localAngles.ToMat3() * masterAxis;
        current.angles = current.axis.ToAngles();
    } else {
        current.axis = current.localAngles.ToMat3();
        current.angles = current.localAngles;
    }
    LinkAt(current.origin, current.axis);
    WakeUp();
}

// The base is a local position. Only localOrigin is set at once; the world origin and the clip
// model stay where they are until the next Simulate.
void hxPhysics_Parametric::AssignLinearExtrapolation(int type, int startTime, int duration, const hxVec3& base,
                                                     const hxVec3& speed, const hxVec3& baseSpeed) {
    current.time = gameLocal.gameTime;
    // Mind the order: Assign takes the base speed before the speed, while this method's parameters
    // have them the other way round.
    current.linearExtrapolation.Assign(static_cast<float>(startTime), static_cast<float>(duration), base, baseSpeed,
                                       speed, type);
    current.localOrigin = base;
    WakeUp();
}

void hxPhysics_Parametric::AssignAngularExtrapolation(int type, int startTime, int duration, const hxAngles& base,
                                                      const hxAngles& speed, const hxAngles& baseSpeed) {
    current.time = gameLocal.gameTime;
    current.angularExtrapolation.Assign(static_cast<float>(startTime), static_cast<float>(duration), base, baseSpeed,
                                        speed, type);
    current.localAngles = base;
    WakeUp();
}

void hxPhysics_Parametric::AssignLinearInterpolation(int startTime, int accelTime, int decelTime, int duration,
                                                     const hxVec3& startPosition, const hxVec3& endPosition) {
    current.time = gameLocal.gameTime;
    // Having a duration, this motion takes precedence over the linear extrapolation in Simulate. A
    // duration of 0 would hand the position back to the extrapolation.
    current.linearInterpolation.Assign(static_cast<float>(startTime), static_cast<float>(accelTime),
                                       static_cast<float>(decelTime), static_cast<float>(duration), startPosition,
                                       endPosition);
    current.localOrigin = startPosition;
    WakeUp();
}

void hxPhysics_Parametric::AssignAngularInterpolation(int startTime, int accelTime, int decelTime, int duration,
                                                      const hxAngles& startAngles, const hxAngles& endAngles) {
    current.time = gameLocal.gameTime;
    current.angularInterpolation.Assign(static_cast<float>(startTime), static_cast<float>(accelTime),
                                        static_cast<float>(decelTime), static_cast<float>(duration), startAngles,
                                        endAngles);
    current.localAngles = startAngles;
    WakeUp();
}

// Takes ownership of the curve, including one it refuses: a curve without keys is deleted and
// treated as null. Passing null removes the present curve, after which the interpolation or
// extrapolation drives the position again.
void hxPhysics_Parametric::AssignSpline(hxCurve_Spline<hxVec3>* spline, int accelTime, int decelTime,
                                        bool useSplineAngles) {
    if (current.spline != nullptr) {
        // A stash taken before must not bring the deleted curve back.
        if (saved.spline == current.spline) saved.spline = nullptr;
        delete current.spline;
        current.spline = nullptr;
    }
    if (spline != nullptr && spline->keyTimes.Num() == 0) {
        gameLocal.DeveloperWarning("hxPhysics_Parametric::AssignSpline: spline without keys for entity '%s'",
                                   owner != nullptr ? owner->name.Text() : "");
        delete spline;
        spline = nullptr;
    }
    current.spline = spline;
    if (spline != nullptr) {
        // At least one key exists from here on, so both indices are valid. A single key gives a
        // length and a duration of 0.
        const int last = spline->keyTimes.Num() - 1;
        const float t0 = spline->keyTimes[0];
        const float t1 = spline->keyTimes[last];
        float length = 0.0f;
        for (int i = 1; i <= last; i++) {
            // Summed interval by interval, which keeps the quadrature accurate where keys lie far
            // apart. Keys at 0, 1000 and 3000 with arcs of 100 and 200 units give 300, so the
            // interpolation below runs from distance 0 to 300 over 3000 ms, starting at 0.
            length += spline->ArcLength(spline->keyTimes[i - 1], spline->keyTimes[i], SPLINE_LENGTH_ORDER);
        }
        current.splineInterpolation.Assign(t0, static_cast<float>(accelTime), static_cast<float>(decelTime), t1 - t0,
                                           0.0f, length);
    }
    current.useSplineAngles = useSplineAngles;
    WakeUp();
}

void hxPhysics_Parametric::AssignLinearVelocity(const hxVec3& velocity, int) {
    // EXTRAP_NO_STOP goes with the duration of 0: the velocity is meant to hold until something
    // else is assigned, not to end at once.
    AssignLinearExtrapolation(EXTRAP_LINEAR | EXTRAP_NO_STOP, gameLocal.gameTime, 0, current.origin, velocity,
                              kZeroVec);
    // Clears any interpolation, since one with a duration would take precedence in Simulate and
    // hide the velocity just set.
    current.linearInterpolation.Assign(0, 0, 0, 0, kZeroVec, kZeroVec);
    WakeUp();
}

void hxPhysics_Parametric::AssignAngularVelocity(const hxVec3& velocity, int) {
    hxVec3 axis = velocity;
    // The vector's direction is the axis of rotation and its length the rate in radians per
    // second. A vector (0, 0, 1.5708) gives a rotation of about 90 degrees around z, which becomes
    // the angular speed per second.
    const float angle = axis.Normalize();
    const hxRotation rotation(kZeroVec, axis, angle * hxMath::RAD_TO_DEG);
    const hxAngles perSecond = rotation.ToAngles();
    AssignAngularExtrapolation(EXTRAP_LINEAR | EXTRAP_NO_STOP, gameLocal.gameTime, 0, current.angles, perSecond,
                               kZeroAngles);
    current.angularInterpolation.Assign(0, 0, 0, 0, kZeroAngles, kZeroAngles);
    WakeUp();
}

const hxVec3& hxPhysics_Parametric::LinearVelocityOf(int) const {
    // Computed at the present game time from the extrapolation alone; an interpolation or a curve
    // does not contribute. The result is kept in a member because a reference is returned, so the
    // next call overwrites what an earlier caller still refers to.
    linearVelocity = current.linearExtrapolation.SpeedAt(static_cast<float>(gameLocal.gameTime));
    return linearVelocity;
}

const hxVec3& hxPhysics_Parametric::AngularVelocityOf(int) const {
    angularVelocity = current.angularExtrapolation.SpeedAt(static_cast<float>(gameLocal.gameTime)).ToAngularVelocity();
    return angularVelocity;
}

// Only switches the model's enabled flag and leaves its links in place; UnlinkClipModels takes it
// out of the sectors instead.
void hxPhysics_Parametric::ClipOff() {
    if (clipModel != nullptr) clipModel->enabled = false;
}

void hxPhysics_Parametric::ClipOn() {
    if (clipModel != nullptr) clipModel->enabled = true;
}

void hxPhysics_Parametric::UnlinkClipModels() {
    if (clipModel != nullptr) clipModel->UnlinkFromSectors();
}

void hxPhysics_Parametric::LinkClipModels() { LinkAt(current.origin, current.axis); }

// Keeps the world pose across binding and unbinding. A call with a new master while already bound
// changes nothing, so the body has to be released with null first. The master's frame is read
// through the owner, which must therefore already know its new master.
void hxPhysics_Parametric::AttachToMaster(hxEntity* master, bool orientated) {
    if (master != nullptr && !isBound) {
        hxVec3 masterOrigin;
        hxMat3 masterAxis;
        MasterFrameOf(owner, masterOrigin, masterAxis);
        // The inverse of what Simulate does: subtract the master's origin, then undo its rotation
        // with the transpose. A body at (110, 0, 0) under an unrotated master at (100, 0, 0) gets
        // local (10, 0, 0), and the next step arrives at (110, 0, 0) again.
        current.localOrigin = (current.origin - masterOrigin) * masterAxis.Transpose();
        current.localAngles = orientated ? (current.axis * masterAxis.Transpose()).ToAngles() : current.axis.ToAngles();
        // The local pose must also become the start of the extrapolations, as Simulate rebuilds
        // the pose from them and would otherwise add the master's origin to a world position.
        current.linearExtrapolation.AssignStartValue(current.localOrigin);
        current.angularExtrapolation.AssignStartValue(current.localAngles);
        isBound = true;
        isOrientated = orientated;
    } else if (master == nullptr && isBound) {
        current.localOrigin = current.origin;
        current.localAngles = current.angles;
        // Freezes the extrapolations at the present world pose, since their old values were
        // relative to the master. isOrientated may keep its value, as it is consulted only
        // together with isBound.
        AssignLinearExtrapolation(EXTRAP_BASE_ONLY, 0, 0, current.origin, kZeroVec, kZeroVec);
        AssignAngularExtrapolation(EXTRAP_BASE_ONLY, 0, 0, current.angles, kZeroAngles, kZeroAngles);
        isBound = false;
    }
}

hxEntity* hxPhysics_Parametric::BlockerEntity() const {
    if (!blocked) return nullptr;
    // The number comes from the last push result, which Restore may have read from a save, so it
    // is checked before it indexes the entity table.
    const int number = pushResults.contact.entityNumber;
    return number >= 0 && number < MAX_GENTITIES ? gameLocal.entities[number] : nullptr;
}

int hxPhysics_Parametric::LinearMoveEndTime() const {
    // Follows the same precedence as Simulate, so the time belongs to the motion that really
    // drives the position. A closed curve has no end and reports 0. The last key exists because
    // AssignSpline refuses curves without keys.
    if (current.spline != nullptr) {
        if (current.spline->GetBoundaryType() == hxCurve_Spline<hxVec3>::BOUNDARY_CLOSED) return 0;
        return TimeToInt(current.spline->keyTimes[current.spline->keyTimes.Num() - 1]);
    }
    if (current.linearInterpolation.Duration() != 0.0f) return TimeToInt(current.linearInterpolation.EndTime());
    return TimeToInt(current.linearExtrapolation.EndTime());
}

int hxPhysics_Parametric::SplineAccelTime() const { return TimeToInt(current.splineInterpolation.accelTime); }
int hxPhysics_Parametric::SplineDecelTime() const { return TimeToInt(current.splineInterpolation.decelTime); }

int hxPhysics_Parametric::AngularMoveEndTime() const {
    if (current.angularInterpolation.Duration() != 0.0f) {
        return TimeToInt(current.angularInterpolation.EndTime());
    }
    return TimeToInt(current.angularExtrapolation.EndTime());
}

// ---- Snapshot ------------------------------------------------------------------------------

namespace {

template <class V>
void WriteZeroDeltas(hxDeltaBitMsg& msg, const V& v) {
    // Each component is coded as a difference from 0, so ReadZeroDeltas must use the same base and
    // width.
    for (int i = 0; i < 3; i++) msg.WriteDelta(0, Bits(v[i]), 32);
}

template <class V>
V ReadZeroDeltas(hxDeltaBitMsg& msg) {
    V v{};
    for (int i = 0; i < 3; i++) v[i] = Float(msg.ReadDelta(0, 32));
    return v;
}

template <class V>
void WriteExtrapolation(hxDeltaBitMsg& msg, const hxExtrapolation<V>& e) {
    // Only 8 bits are sent, so the type with its flags has to stay below 256.
    msg.WriteBits(e.type, 8);
    msg.WriteDelta(0, Bits(e.startTime), 32);
    msg.WriteDelta(0, Bits(e.duration), 32);
    WriteZeroDeltas(msg, e.startValue);
    WriteZeroDeltas(msg, e.speed);
    WriteZeroDeltas(msg, e.baseSpeed);
}

template <class V>
void ReadExtrapolation(hxDeltaBitMsg& msg, hxExtrapolation<V>& e) {
    const int type = msg.ReadBits(8);
    const float start = Float(msg.ReadDelta(0, 32));
    const float duration = Float(msg.ReadDelta(0, 32));
    const V from = ReadZeroDeltas<V>(msg);
    const V speed = ReadZeroDeltas<V>(msg);
    const V base = ReadZeroDeltas<V>(msg);
    // The message carries the speed before the base speed, but Assign wants the base speed first,
    // hence the swapped arguments.
    e.Assign(start, duration, from, base, speed, type);
}

template <class V>
void WriteInterpolation(hxDeltaBitMsg& msg, const hxAccelDecelInterpolation<V>& p) {
    msg.WriteDelta(0, Bits(p.startTime), 32);
    msg.WriteDelta(0, Bits(p.accelTime), 32);
    msg.WriteDelta(0, Bits(p.decelTime), 32);
    msg.WriteDelta(0, Bits(p.Duration()), 32);
    WriteZeroDeltas(msg, p.startValue);
    WriteZeroDeltas(msg, p.endValue);
}

template <class V>
void ReadInterpolation(hxDeltaBitMsg& msg, hxAccelDecelInterpolation<V>& p) {
    const float start = Float(msg.ReadDelta(0, 32));
    const float accel = Float(msg.ReadDelta(0, 32));
    const float decel = Float(msg.ReadDelta(0, 32));
    const float duration = Float(msg.ReadDelta(0, 32));
    const V from = ReadZeroDeltas<V>(msg);
    const V to = ReadZeroDeltas<V>(msg);
    p.Assign(start, accel, decel, duration, from, to);
}

}  // namespace

// Carries times, pose and the four motion functions. The curve, the binding and the pusher
// settings are not sent, and neither is the axis, which the receiver rebuilds from the angles.
// UnpackSnapshot must read in exactly this order.
void hxPhysics_Parametric::PackSnapshot(hxDeltaBitMsg& msg) const {
    msg.WriteBits(current.time, 32);
    msg.WriteBits(current.restTime, 32);
    for (int i = 0; i < 3; i++) msg.WriteBits(Bits(current.origin[i]), 32);
    for (int i = 0; i < 3; i++) msg.WriteBits(Bits(current.angles[i]), 32);
    // Coded against the world pose, because for an unbound body the two are equal and the
    // difference is nothing.
    for (int i = 0; i < 3; i++) msg.WriteDelta(Bits(current.origin[i]), Bits(current.localOrigin[i]), 32);
    for (int i = 0; i < 3; i++) msg.WriteDelta(Bits(current.angles[i]), Bits(current.localAngles[i]), 32);
    WriteExtrapolation(msg, current.linearExtrapolation);
    WriteExtrapolation(msg, current.angularExtrapolation);
    WriteInterpolation(msg, current.linearInterpolation);
    WriteInterpolation(msg, current.angularInterpolation);
}

void hxPhysics_Parametric::UnpackSnapshot(hxDeltaBitMsg& msg) {
    current.time = msg.ReadBits(32);
    current.restTime = msg.ReadBits(32);
    for (int i = 0; i < 3; i++) current.origin[i] = Float(msg.ReadBits(32));
    for (int i = 0; i < 3; i++) current.angles[i] = Float(msg.ReadBits(32));
    // Needs the world origin and angles read just above, as they are the bases of these
    // differences.
    for (int i = 0; i < 3; i++) current.localOrigin[i] = Float(msg.ReadDelta(Bits(current.origin[i]), 32));
    for (int i = 0; i < 3; i++) current.localAngles[i] = Float(msg.ReadDelta(Bits(current.angles[i]), 32));
    ReadExtrapolation(msg, current.linearExtrapolation);
    ReadExtrapolation(msg, current.angularExtrapolation);
    ReadInterpolation(msg, current.linearInterpolation);
    ReadInterpolation(msg, current.angularInterpolation);
    // The axis follows from the angles received, and the model is then linked at the new pose so
    // that collision agrees with it.
    current.axis = current.angles.ToMat3();
    LinkAt(current.origin, current.axis);
}

// ---- Save record ---------------------------------------------------------------------------

void hxPhysics_Parametric::WriteState(hxSaveGame* savefile, const hxParametricState& s) {
    // The order and types here are the format of the record, and ReadState mirrors them line by
    // line. Unlike in the snapshot, the base speed is written before the speed.
    savefile->WriteInt(s.time);
    savefile->WriteInt(s.restTime);
    savefile->WriteBool(s.useSplineAngles);
    savefile->WriteVec3(s.origin);
    savefile->WriteAngles(s.angles);
    savefile->WriteMat3(s.axis);
    savefile->WriteVec3(s.localOrigin);
    savefile->WriteAngles(s.localAngles);

    const hxExtrapolation<hxVec3>& le = s.linearExtrapolation;
    savefile->WriteInt(le.type);
    savefile->WriteFloat(le.startTime);
    savefile->WriteFloat(le.duration);
    savefile->WriteVec3(le.startValue);
    savefile->WriteVec3(le.baseSpeed);
    savefile->WriteVec3(le.speed);
    const hxExtrapolation<hxAngles>& ae = s.angularExtrapolation;
    savefile->WriteInt(ae.type);
    savefile->WriteFloat(ae.startTime);
    savefile->WriteFloat(ae.duration);
    savefile->WriteAngles(ae.startValue);
    savefile->WriteAngles(ae.baseSpeed);
    savefile->WriteAngles(ae.speed);

    const hxAccelDecelInterpolation<hxVec3>& li = s.linearInterpolation;
    savefile->WriteFloat(li.startTime);
    savefile->WriteFloat(li.accelTime);
    savefile->WriteFloat(li.decelTime);
    savefile->WriteFloat(li.Duration());
    savefile->WriteVec3(li.startValue);
    savefile->WriteVec3(li.endValue);
    const hxAccelDecelInterpolation<hxAngles>& ai = s.angularInterpolation;
    savefile->WriteFloat(ai.startTime);
    savefile->WriteFloat(ai.accelTime);
    savefile->WriteFloat(ai.decelTime);
    savefile->WriteFloat(ai.Duration());
    savefile->WriteAngles(ai.startValue);
    savefile->WriteAngles(ai.endValue);

    // The duration comes before the decelerate time here.
    const hxAccelDecelInterpolation<float>& si = s.splineInterpolation;
    savefile->WriteFloat(si.startTime);
    savefile->WriteFloat(si.accelTime);
    savefile->WriteFloat(si.Duration());
    savefile->WriteFloat(si.decelTime);
    savefile->WriteFloat(si.startValue);
    savefile->WriteFloat(si.endValue);
}

void hxPhysics_Parametric::ReadState(hxRestoreGame* savefile, hxParametricState& s) {
    savefile->ReadInt(s.time);
    savefile->ReadInt(s.restTime);
    savefile->ReadBool(s.useSplineAngles);
    savefile->ReadVec3(s.origin);
    savefile->ReadAngles(s.angles);
    savefile->ReadMat3(s.axis);
    savefile->ReadVec3(s.localOrigin);
    savefile->ReadAngles(s.localAngles);

    // These locals are reused for one motion after another, so each Assign has to come before the
    // next group of reads overwrites them.
    int32_t type = 0;
    float start = 0.0f;
    float duration = 0.0f;
    hxVec3 v0;
    hxVec3 v1;
    hxVec3 v2;
    savefile->ReadInt(type);
    savefile->ReadFloat(start);
    savefile->ReadFloat(duration);
    savefile->ReadVec3(v0);
    savefile->ReadVec3(v1);
    savefile->ReadVec3(v2);
    s.linearExtrapolation.Assign(start, duration, v0, v1, v2, type);
    hxAngles a0;
    hxAngles a1;
    hxAngles a2;
    savefile->ReadInt(type);
    savefile->ReadFloat(start);
    savefile->ReadFloat(duration);
    savefile->ReadAngles(a0);
    savefile->ReadAngles(a1);
    savefile->ReadAngles(a2);
    s.angularExtrapolation.Assign(start, duration, a0, a1, a2, type);

    float accel = 0.0f;
    float decel = 0.0f;
    savefile->ReadFloat(start);
    savefile->ReadFloat(accel);
    savefile->ReadFloat(decel);
    savefile->ReadFloat(duration);
    savefile->ReadVec3(v0);
    savefile->ReadVec3(v1);
    s.linearInterpolation.Assign(start, accel, decel, duration, v0, v1);
    savefile->ReadFloat(start);
    savefile->ReadFloat(accel);
    savefile->ReadFloat(decel);
    savefile->ReadFloat(duration);
    savefile->ReadAngles(a0);
    savefile->ReadAngles(a1);
    s.angularInterpolation.Assign(start, accel, decel, duration, a0, a1);

    float from = 0.0f;
    float to = 0.0f;
    savefile->ReadFloat(start);
    savefile->ReadFloat(accel);
    savefile->ReadFloat(duration);
    // Read after the duration, to match WriteState; the two motions above have the decelerate time
    // first. Both are floats, so a swap would go unnoticed and only distort the timing.
    savefile->ReadFloat(decel);
    savefile->ReadFloat(from);
    savefile->ReadFloat(to);
    s.splineInterpolation.Assign(start, accel, decel, duration, from, to);
    // The record holds the distance interpolation but no curve, so the pointer must not keep any
    // earlier value.
    s.spline = nullptr;
}

// Writes both states, so a stash taken before saving can still be brought back after loading.
// Restore reads the fields in the same order.
void hxPhysics_Parametric::Save(hxSaveGame* savefile) const {
    WriteState(savefile, current);
    WriteState(savefile, saved);
    savefile->WriteBool(isPusher);
    savefile->WriteClipModel(clipModel);
    savefile->WriteInt(pushFlags);
    savefile->WriteTrace(pushResults);
    savefile->WriteBool(blocked);
    savefile->WriteBool(isBound);
    savefile->WriteBool(isOrientated);
    savefile->WriteBool(useAxisOffset);
    savefile->WriteMat3(axisOffset);
}

void hxPhysics_Parametric::Restore(hxRestoreGame* savefile) {
    // Read aside, so a refused record changes nothing.
    hxParametricState readCurrent;
    hxParametricState readSaved;
    bool pusher = false;
    hxClipModel* model = nullptr;
    // Held while the rest is read: a failing read may throw.
    std::unique_ptr<hxClipModel> heldModel;
    int32_t flags = 0;
    hxTrace results{};
    bool wasBlocked = false;
    bool bound = false;
    bool orientated = false;
    bool offset = false;
    hxMat3 offsetAxis = hxMat3::IDENTITY;
    ReadState(savefile, readCurrent);
    ReadState(savefile, readSaved);
    savefile->ReadBool(pusher);
    savefile->ReadClipModel(model);
    // From here until the release, leaving the function by a return or an exception deletes the
    // model just read.
    heldModel.reset(model);
    savefile->ReadInt(flags);
    savefile->ReadTrace(results);
    savefile->ReadBool(wasBlocked);
    savefile->ReadBool(bound);
    savefile->ReadBool(orientated);
    savefile->ReadBool(offset);
    savefile->ReadMat3(offsetAxis);
    if (savefile->Failed()) return;
    // Nothing can be refused any more, so the model passes from the holder to clipModel below.
    // Without the release it would be deleted at the end of this function while still in use.
    heldModel.release();
    // The curve is not part of the record: both states are without one until the owner assigns it.
    delete current.spline;
    current = readCurrent;
    saved = readSaved;
    isPusher = pusher;
    // The old model is replaced, but not deleted if the record handed back the same one.
    if (clipModel != model) delete clipModel;
    clipModel = model;
    pushFlags = flags;
    pushResults = results;
    blocked = wasBlocked;
    isBound = bound;
    isOrientated = orientated;
    useAxisOffset = offset;
    axisOffset = offsetAxis;
}
