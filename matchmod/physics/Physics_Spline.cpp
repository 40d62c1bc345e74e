// The spline physics: the three speed states, the step that follows the curve and pushes, the
// placement and binding, the snapshot and the save record.
#include "matchmod/physics/Physics_Spline.h"

#include "baselib/math/Rotation.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mover/SplineMoverEvents.h"
#include "matchmod/mover/SplinePath.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/PushSolver.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

constexpr int SPLINE_LENGTH_ORDER = 5;
constexpr float SPLINE_TIME_ACCURACY = 0.01f;

// Zero has a sign of its own, so a speed at rest never matches a nonzero ideal speed. The state
// tests below rely on that to tell a start from rest from a change of direction.
int Sign(float x) { return x < 0.0f ? -1 : (x > 0.0f ? 1 : 0); }
float FrameSeconds() { return static_cast<float>(gameLocal.frameMsec) * 0.001f; }
int32_t Bits(float value) { return std::bit_cast<int32_t>(value); }
float Float(int32_t bits) { return std::bit_cast<float>(bits); }

// Sums the arc between neighbouring keys. A curve with no key or a single one comes out as 0,
// which HasValidSpline() treats as no curve.
float CurveLength(const hxCurve_Spline<hxVec3>& curve) {
    float length = 0.0f;
    for (int i = 1; i < curve.keyTimes.Num(); i++) {
        length += curve.ArcLength(curve.keyTimes[i - 1], curve.keyTimes[i], SPLINE_LENGTH_ORDER);
    }
    return length;
}

// The script's return value as the physics reads it: a float, truncated.
int ReturnedInt() {
    const hxVarDef* def = gameLocal.program.ReturnValueDef();
    if (def == nullptr) return 1;
    const float value = def->ReadFloat(0);
    // Written as a negated range test so that NaN also takes the default of 1. Converting a float
    // outside the range of int is undefined, so the check has to precede the cast. Truncation goes
    // towards zero: an answer of 0.5 becomes 0 and lets the move go on.
    if (!(value > -2147483520.0f && value < 2147483520.0f)) return 1;
    return static_cast<int>(value);
}

}  // namespace

// ---- The state record ------------------------------------------------------------------------

void wzSplinePhysicsState::AccelerateStep(float dt) {
    // The sign comes from the ideal speed because a speed of 0 has no direction to keep. With
    // speed 0, ideal -100, acceleration 50 and dt 0.1 the result is -min(100, 0 + 5) = -5. The
    // clamp lands exactly on the ideal speed, so the comparisons in the states can end the phase
    // without a tolerance.
    const float s = idealSpeed < 0.0f ? -1.0f : 1.0f;
    speed = s * std::min(std::fabs(idealSpeed), std::fabs(speed) + dt * acceleration);
}

void wzSplinePhysicsState::DecelerateStep(float dt) {
    // Here the current speed gives the sign, since an ideal speed of 0 has none. With ideal 0,
    // deceleration 100 and dt 0.1, a speed of -30 goes to -20, -10 and then 0; the max keeps it
    // from swinging over to the other direction.
    const float s = speed < 0.0f ? -1.0f : 1.0f;
    speed = s * std::max(std::fabs(idealSpeed), std::fabs(speed) - dt * deceleration);
}

bool wzSplinePhysicsState::ShouldAccelerate() const {
    if (Sign(speed) == Sign(idealSpeed)) return std::fabs(idealSpeed) > std::fabs(speed);
    // With differing signs, speeding up begins only from a standstill. For a speed of 5 and an
    // ideal of -5 both this test and ShouldDecelerate() are false, so Cruising holds the 5.
    return speed == 0.0f;
}

bool wzSplinePhysicsState::ShouldDecelerate() const {
    if (Sign(speed) == Sign(idealSpeed)) return std::fabs(speed) > std::fabs(idealSpeed);
    // The signs differ and the ideal is 0, so the speed is nonzero and has to be braked.
    return idealSpeed == 0.0f;
}

// ---- Construction ----------------------------------------------------------------------------

const hxStateCallback wzPhysics_Spline::splineStates[] = {
    {"Accelerating", static_cast<hxStateFunc>(&wzPhysics_Spline::State_Accelerating)},
    {"Decelerating", static_cast<hxStateFunc>(&wzPhysics_Spline::State_Decelerating)},
    {"Cruising", static_cast<hxStateFunc>(&wzPhysics_Spline::State_Cruising)},
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_EVENTS_STATES(hxPhysics_Base, wzPhysics_Spline, wzPhysics_Spline::splineStates)
HX_EVENT(EV_PostRestore, wzPhysics_Spline::OnPostRestore)
HX_END_CLASS

wzPhysics_Spline::wzPhysics_Spline() {
    accelDecelMachine.SetName("AccelDecel");
    accelDecelMachine.SetOwner(this);
    accelDecelMachine.SetState("Cruising");
    // BlockerTrace() and BlockerEntity() read a fraction below 1 as a blocked push, so a new
    // object has to start at 1.
    pushResults.fraction = 1.0f;
    current.Clear();
    saved = current;
}

// The clip model and the curve are both owned here; a model that must outlive this object has to
// be taken out with freeOld false first.
wzPhysics_Spline::~wzPhysics_Spline() {
    delete clipModel;
    clipModel = nullptr;
    delete spline;
    spline = nullptr;
}

// ---- The spline ------------------------------------------------------------------------------

void wzPhysics_Spline::SetSplineEntity(hxEntity* path) {
    splineEntity.Set(path);
    // The curve is built afresh from the path's spawn arguments and handed over to SetSpline(),
    // which owns it from then on.
    SetSpline(path != nullptr ? hxEntity::CurveFromSpawnArgs(path->spawnArgs) : nullptr);
}

// The held curve is deleted before the new one is looked at, so the argument must not be the
// pointer that GetSpline() returns.
void wzPhysics_Spline::SetSpline(hxCurve_Spline<hxVec3>* curve) {
    delete spline;
    spline = nullptr;
    // Has to run while splineLength still describes the old curve. A forward move carries its
    // overshoot along: distance 105 on a length of 100 starts the next curve at 5, while 40 of 100
    // starts it at 0.
    if (current.speed >= 0.0f) current.distance = std::max(0.0f, current.distance - splineLength);
    if (curve == nullptr) {
        splineLength = 0.0f;
        return;
    }
    spline = curve;
    splineLength = CurveLength(*curve);
    // A backward move enters the new curve from its far end, so this needs the new length.
    // Distance 3 becomes 197 on a curve of 200.
    if (current.speed < 0.0f) current.distance = splineLength - current.distance;
    WakeUp();
}

hxEntity* wzPhysics_Spline::GetSplineEntity() const { return splineEntity.GetEntity(); }

void wzPhysics_Spline::SetSpeed(float speed) {
    // A backward move from rest is measured from the other end: distance 0 on a length of 100
    // becomes 100 and then counts down. StoppedMoving() looks at the ideal speed, so the test must
    // come before that is overwritten. A speed change during a move leaves the distance alone.
    if ((IsResting() || StoppedMoving()) && speed < 0.0f) current.distance = splineLength - current.distance;
    current.idealSpeed = speed;
    WakeUp();
}

float wzPhysics_Spline::DecelerationToStop() const {
    // Distance is measured from the start of the curve, so a backward move has just its distance
    // left to run.
    const float remaining = current.speed >= 0.0f ? splineLength - current.distance : current.distance;
    // Already at the end: brake at once rather than divide by nothing.
    if (remaining <= 0.0f) return current.speed != 0.0f ? HUGE_VALF : 0.0f;
    // Constant braking from v to 0 over a length d takes v * v / (2 * d): speed 20 with 50 left
    // gives 400 / 100 = 4. The square makes the result positive in both directions.
    return current.speed * current.speed / (2.0f * remaining);
}

bool wzPhysics_Spline::StartingToMove() const {
    // True while the speed is no more than one frame's gain. With an acceleration of 50 and a
    // frame of 0.1 s, speeds up to 5 still count as starting.
    return std::fabs(current.idealSpeed) > 0.001f && FrameSeconds() * current.acceleration >= std::fabs(current.speed);
}

bool wzPhysics_Spline::StoppedMoving() const {
    // Both speeds must be near zero. A move just ordered by SetSpeed() has speed 0 but a nonzero
    // ideal, and must not be put to sleep by Simulate().
    return std::fabs(current.idealSpeed) < 0.001f && std::fabs(current.speed) < 0.001f;
}

float wzPhysics_Spline::CurveTime() const {
    // -1 marks "no time yet". It survives when the entity is gone or is no hxSplinePath, and a -1
    // from the path's table also leads on to the curve. With no curve either, the caller gets -1.
    float t = -1.0f;
    const hxEntity* path = splineEntity.GetEntity();
    if (path != nullptr && path->IsType(hxSplinePath::Type)) {
        t = static_cast<const hxSplinePath*>(path)->TimeForDistance(current.distance);
    }
    if (t == -1.0f && spline != nullptr) {
        t = spline->TimeForArcLength(std::min(current.distance, splineLength), SPLINE_TIME_ACCURACY);
    }
    return t;
}

// ---- The speed states ------------------------------------------------------------------------

void wzPhysics_Spline::OwnerEvent(const hxEventDef* event) {
    if (owner != nullptr) owner->ProcessEvent(event);
}

int wzPhysics_Spline::State_Accelerating(const hxStateParms& parms) {
    const float v = current.speed;
    const float w = current.idealSpeed;
    const bool sameSign = Sign(v) == Sign(w);
    // Leaves the phase once the ideal speed is reached, or when a moving owner is given a stop or
    // the opposite direction. Speed 0 with a nonzero ideal stays here, as that is the start from
    // rest.
    if ((sameSign && std::fabs(w) <= std::fabs(v)) || (!sameSign && v != 0.0f)) {
        const char* next = !sameSign ? (w != 0.0f ? "Cruising" : "Decelerating")
                                     : (std::fabs(w) < std::fabs(v) ? "Decelerating" : "Cruising");
        // This call changes neither speed nor distance; the state switched to does the moving.
        accelDecelMachine.SetState(next);
        return SRESULT_DONE;
    }
    // Reported once, on the first stage and before the step. The step below reads current again,
    // so a speed set by a handler already counts in it.
    if (parms.stage == 0) {
        if (StartingToMove()) OwnerEvent(&EV_OnStartMoving);
        OwnerEvent(&EV_OnAcceleration);
    }
    current.AccelerateStep(FrameSeconds());
    current.Advance(FrameSeconds());
    return parms.stage == 0 ? SRESULT_STAGE(1) : SRESULT_WAIT;
}

int wzPhysics_Spline::State_Decelerating(const hxStateParms& parms) {
    const float v = current.speed;
    const float w = current.idealSpeed;
    const bool sameSign = Sign(v) == Sign(w);
    // Mirrors the test in State_Accelerating: done when the speed is down to the ideal, or when
    // the speed is 0 and there is a nonzero ideal to start towards.
    if ((sameSign && std::fabs(v) <= std::fabs(w)) || (!sameSign && w != 0.0f)) {
        const char* next = !sameSign ? (v != 0.0f ? "Cruising" : "Accelerating")
                                     : (std::fabs(w) > std::fabs(v) ? "Accelerating" : "Cruising");
        accelDecelMachine.SetState(next);
        return SRESULT_DONE;
    }
    current.DecelerateStep(FrameSeconds());
    current.Advance(FrameSeconds());
    if (parms.stage == 0) {
        OwnerEvent(&EV_OnDeceleration);
        return SRESULT_STAGE(1);
    }
    // Tested after the step, so on this stage the event goes out in the same call that brings the
    // speed to zero, before Simulate() asks the owner through OwnerDoneMoving().
    if (StoppedMoving()) OwnerEvent(&EV_OnStopMoving);
    return SRESULT_WAIT;
}

int wzPhysics_Spline::State_Cruising(const hxStateParms& parms) {
    // Both tests come before the advance, so a new ideal speed is taken up without first moving a
    // frame at the old one.
    if (current.ShouldAccelerate()) {
        accelDecelMachine.SetState("Accelerating");
        return SRESULT_DONE;
    }
    if (current.ShouldDecelerate()) {
        accelDecelMachine.SetState("Decelerating");
        return SRESULT_DONE;
    }
    current.Advance(FrameSeconds());
    if (parms.stage == 0) {
        OwnerEvent(&EV_OnCruising);
        return SRESULT_STAGE(1);
    }
    return SRESULT_WAIT;
}

// ---- The step ---------------------------------------------------------------------------------

int wzPhysics_Spline::OwnerDoneMoving() {
    // Without an owner nobody can prolong the move, so it counts as ended.
    if (owner == nullptr) return 1;
    // A handler that does not answer leaves the move ended.
    hxThread::ReturnInt(1);
    owner->ProcessEvent(&EV_DoneMoving);
    // Must directly follow the event: the value sits in the program's one return slot, which a
    // later script return could overwrite.
    return ReturnedInt();
}

// Advances the distance, derives the pose from it and pushes from the old pose to the new one. The
// two arguments are unused; the step length comes from gameLocal.frameMsec. A true result means
// that the owner moved or that its answer lets the move go on.
bool wzPhysics_Spline::Simulate(int, int) {
    // Kept whole for the two rollbacks below, at the end of the curve and on a blocked push.
    const wzSplinePhysicsState before = current;
    // Forgets the previous blocker, so the early returns below report none.
    pushResults.fraction = 1.0f;
    const bool bound = owner != nullptr && owner->IsAttached();

    if (HasValidSpline()) {
        if (StoppedMoving()) {
            if (owner != nullptr) owner->DisableThinking(TH_PHYSICS);
            return false;
        }
        accelDecelMachine.Execute();
        // The handlers run by the states may have dropped the curve.
        if (!HasValidSpline()) return false;
        // The test includes both ends, so a move starting at distance 0 or at the full length
        // passes only if the states have already carried it inwards. With an acceleration of 0 the
        // distance stays at 0 and the move ends at once.
        if (current.distance <= 0.0f || current.distance >= splineLength) {
            // Undoes the step: from 99 on a length of 100, an advance to 102 goes back to 99, and
            // the owner's handler sees the pose and speed from before it.
            current = before;
            // Thinking goes off before the owner is asked, since its handler may call SetSpline()
            // or SetSpeed(), which wake the physics. In the reverse order that wake-up would be
            // lost.
            if (owner != nullptr) owner->DisableThinking(TH_PHYSICS);
            if (OwnerDoneMoving() == 0) return true;
            // Only the speed is cleared. The ideal speed stays, so a wake-up with a usable curve
            // accelerates again from rest.
            current.speed = 0.0f;
            return false;
        }
        const float t = CurveTime();
        hxAngles angles = spline->GetCurrentFirstDerivative(t).ToAngles();
        // The tangent gives a direction but no bank, so roll is fixed at 0.
        angles.roll = 0.0f;
        angles.pitch = hxAngles(angles.pitch, 0.0f, 0.0f).WrapTo360().pitch;
        angles.yaw = hxAngles(0.0f, angles.yaw, 0.0f).WrapTo360().yaw;
        current.axis = angles.ToMat3();
        // Curve points are taken as world coordinates, so local and world pose are equal here even
        // for an attached owner.
        current.localAxis = current.axis;
        current.origin = spline->GetCurrentValue(t);
        current.localOrigin = current.origin;
    } else if (!bound) {
        if (owner != nullptr) owner->DisableThinking(TH_PHYSICS);
        return false;
    } else {
        // The owner is known to exist, as bound is true only with one. The stored local pose is
        // carried through the master's current frame.
        hxVec3 masterOrigin;
        hxMat3 masterAxis;
        owner->MasterFrame(masterOrigin, masterAxis);
        current.origin = masterOrigin + current.localOrigin * masterAxis;
        current.axis = current.localAxis * masterAxis;
    }

    if (clipModel != nullptr && owner != nullptr) {
        // Without a clip model there is no push, the fraction stays at 1 and the move cannot be
        // blocked.
        gameLocal.push.Push(pushResults, owner, 0, before.origin, before.axis, current.origin, current.axis);
    }
    if (pushResults.fraction < 1.0f) {
        // Distance and pose go back together, otherwise the owner would jump ahead on the curve
        // once freed. The speed is cleared after the copy, which would bring the old one back.
        // Thinking stays on and the ideal speed is kept, so the next frame tries again from rest.
        current = before;
        LinkClipModels();
        current.speed = 0.0f;
        return false;
    }
    LinkClipModels();
    // An attached owner keeps running at speed 0 because its master may still move.
    if (!StoppedMoving() || bound) return true;
    if (owner != nullptr) owner->DisableThinking(TH_PHYSICS);
    return OwnerDoneMoving() == 0;
}

// ---- The physics interface -------------------------------------------------------------------

void wzPhysics_Spline::SetClipModel(hxClipModel* model, float, int, bool freeOld) {
    // Setting the same model again must not free it. With freeOld false the old model passes to
    // the caller.
    if (clipModel != nullptr && clipModel != model && freeOld) delete clipModel;
    clipModel = model;
    LinkClipModels();
}

void wzPhysics_Spline::AssignContents(int contents, int) {
    if (clipModel == nullptr) return;
    clipModel->SetContents(contents);
}

int wzPhysics_Spline::ContentsOf(int) const { return clipModel != nullptr ? clipModel->contents : 0; }

const hxBounds& wzPhysics_Spline::LocalBoundsOf(int id) const {
    return clipModel != nullptr ? clipModel->bounds : hxPhysics_Base::LocalBoundsOf(id);
}

const hxBounds& wzPhysics_Spline::WorldBoundsOf(int id) const {
    return clipModel != nullptr ? clipModel->absoluteBounds : hxPhysics_Base::WorldBoundsOf(id);
}

void wzPhysics_Spline::WakeUp() {
    if (owner != nullptr) owner->EnableThinking(TH_PHYSICS);
}

// A missing owner counts as resting, so SetSpeed() mirrors the distance for a negative speed then
// too.
bool wzPhysics_Spline::IsResting() const { return owner == nullptr || (owner->thinkFlags & TH_PHYSICS) == 0; }

// On a curve the position follows from the distance, so a push from outside would be overwritten
// by the next step.
bool wzPhysics_Spline::CanBePushed() const { return HasValidSpline() ? false : hxPhysics_Base::CanBePushed(); }

void wzPhysics_Spline::UnstashState() {
    current = saved;
    // The clip sectors hold the model at the pose last linked, so a replaced pose has to be linked
    // again.
    LinkClipModels();
}

// The argument is relative to the master when the owner is attached, otherwise it is a world
// position. While a valid curve is being followed, the next step replaces it with the curve's
// point.
void wzPhysics_Spline::PlaceOrigin(const hxVec3& origin, int) {
    current.localOrigin = origin;
    hxVec3 masterOrigin;
    hxMat3 masterAxis;
    if (owner != nullptr && owner->IsAttached() && owner->MasterFrame(masterOrigin, masterAxis)) {
        current.origin = masterOrigin + current.localOrigin * masterAxis;
    } else {
        current.origin = current.localOrigin;
    }
    LinkClipModels();
    WakeUp();
}

void wzPhysics_Spline::PlaceAxis(const hxMat3& axis, int) {
    current.localAxis = axis;
    hxVec3 masterOrigin;
    hxMat3 masterAxis;
    if (owner != nullptr && owner->IsAttached() && owner->MasterFrame(masterOrigin, masterAxis)) {
        current.axis = current.localAxis * masterAxis;
    } else {
        current.axis = current.localAxis;
    }
    LinkClipModels();
    WakeUp();
}

// Adds to the local origin, so for an attached owner the shift is along the master's axes.
void wzPhysics_Spline::ShiftBy(const hxVec3& translation, int) { PlaceOrigin(current.localOrigin + translation); }

void wzPhysics_Spline::TurnBy(const hxRotation& rotation, int) {
    PlaceAxis(current.localAxis * rotation.ToMat3());
    // Turns the offset from the pivot, not the origin itself. With the pivot at x = 10 and the
    // origin at x = 12, a half turn about the vertical axis makes the offset -2 and the origin 8.
    // PlaceAxis() leaves localOrigin alone, so the old value is still there to use.
    PlaceOrigin(rotation.GetOrigin() + (current.localOrigin - rotation.GetOrigin()) * rotation.ToMat3());
}

void wzPhysics_Spline::ClipTranslation(hxTrace& results, const hxVec3& translation, const hxClipModel* model) const {
    SweepTranslation(owner, clipModel, current.origin, current.axis, clipMask, results, translation, model);
}

void wzPhysics_Spline::ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const {
    SweepRotation(owner, clipModel, current.origin, current.axis, clipMask, results, rotation, model);
}

int wzPhysics_Spline::ContentsTouching(const hxClipModel* model) const {
    return ContentsTouchedBy(owner, clipModel, model);
}

void wzPhysics_Spline::ClipOff() {
    // Clears only the flag; the model stays linked in the sectors, unlike with UnlinkClipModels().
    if (clipModel != nullptr) clipModel->enabled = false;
}

void wzPhysics_Spline::ClipOn() {
    if (clipModel != nullptr) clipModel->enabled = true;
}

void wzPhysics_Spline::UnlinkClipModels() {
    if (clipModel != nullptr) clipModel->UnlinkFromSectors();
}

void wzPhysics_Spline::LinkClipModels() {
    if (clipModel != nullptr && owner != nullptr) {
        clipModel->LinkIntoSectors(owner, clipModel->clipId, current.origin, current.axis);
    }
}

void wzPhysics_Spline::AttachToMaster(hxEntity* master, bool) {
    // The owner must already be attached, since the master's frame is read through it. On a detach
    // the local pose stays as it was.
    if (master == nullptr || owner == nullptr || !owner->IsAttached()) return;
    hxVec3 masterOrigin;
    hxMat3 masterAxis;
    owner->MasterFrame(masterOrigin, masterAxis);
    // Inverts the formula in Simulate(), so binding does not move the owner: master at x = 100 and
    // owner at x = 130, both unrotated, give a local x of 30. The transpose serves as inverse
    // because the axis is a pure rotation.
    current.localOrigin = (current.origin - masterOrigin) * masterAxis.Transpose();
    current.localAxis = current.axis * masterAxis.Transpose();
}

const hxTrace* wzPhysics_Spline::BlockerTrace() const { return pushResults.fraction < 1.0f ? &pushResults : nullptr; }

hxEntity* wzPhysics_Spline::BlockerEntity() const {
    // The negated test also treats a NaN fraction as unblocked, in line with BlockerTrace().
    if (!(pushResults.fraction < 1.0f)) return nullptr;
    const int number = pushResults.contact.entityNumber;
    return number >= 0 && number < MAX_GENTITIES ? gameLocal.entities[number] : nullptr;
}

// ---- Snapshot ---------------------------------------------------------------------------------

namespace {

// Base values for the matrix deltas. Writer and reader must use the same ones, or the decoded axes
// differ.
const float* const IdentityElements = hxMat3::IDENTITY.ToFloatPtr();

}  // namespace

// Order, bases and widths must match UnpackSnapshot() field for field. Floats travel as raw 32-bit
// patterns and arrive exactly. The curve, its length and the path handle are not sent.
void wzPhysics_Spline::PackSnapshot(hxDeltaBitMsg& msg) const {
    for (int i = 0; i < 3; i++) msg.WriteDelta(0, Bits(current.origin[i]), 32);
    for (int i = 0; i < 3; i++) msg.WriteDelta(0, Bits(current.localOrigin[i]), 32);
    for (const hxMat3* m : {&current.axis, &current.localAxis}) {
        const float* e = m->ToFloatPtr();
        for (int i = 0; i < 9; i++) msg.WriteDelta(Bits(IdentityElements[i]), Bits(e[i]), 32);
    }
    for (float f : {current.speed, current.idealSpeed, current.distance, current.acceleration, current.deceleration}) {
        msg.WriteDelta(0, Bits(f), 32);
    }
}

void wzPhysics_Spline::UnpackSnapshot(hxDeltaBitMsg& msg) {
    for (int i = 0; i < 3; i++) current.origin[i] = Float(msg.ReadDelta(0, 32));
    for (int i = 0; i < 3; i++) current.localOrigin[i] = Float(msg.ReadDelta(0, 32));
    for (hxMat3* m : {&current.axis, &current.localAxis}) {
        float* e = m->ToFloatPtr();
        for (int i = 0; i < 9; i++) e[i] = Float(msg.ReadDelta(Bits(IdentityElements[i]), 32));
    }
    for (float* f : {&current.speed, &current.idealSpeed, &current.distance, &current.acceleration,
                     &current.deceleration}) {
        *f = Float(msg.ReadDelta(0, 32));
    }
    LinkClipModels();
}

// ---- Save record ------------------------------------------------------------------------------

namespace {

// ReadPose() must read the same fields in the same order; the same holds for WriteSpeeds() and
// ReadSpeeds().
void WritePose(hxSaveGame* savefile, const wzSplinePhysicsState& s) {
    savefile->WriteVec3(s.origin);
    savefile->WriteVec3(s.localOrigin);
    savefile->WriteMat3(s.axis);
    savefile->WriteMat3(s.localAxis);
}

void WriteSpeeds(hxSaveGame* savefile, const wzSplinePhysicsState& s) {
    savefile->WriteFloat(s.speed);
    savefile->WriteFloat(s.idealSpeed);
    savefile->WriteFloat(s.distance);
    savefile->WriteFloat(s.acceleration);
    savefile->WriteFloat(s.deceleration);
}

void ReadPose(hxRestoreGame* savefile, wzSplinePhysicsState& s) {
    savefile->ReadVec3(s.origin);
    savefile->ReadVec3(s.localOrigin);
    savefile->ReadMat3(s.axis);
    savefile->ReadMat3(s.localAxis);
}

void ReadSpeeds(hxRestoreGame* savefile, wzSplinePhysicsState& s) {
    savefile->ReadFloat(s.speed);
    savefile->ReadFloat(s.idealSpeed);
    savefile->ReadFloat(s.distance);
    savefile->ReadFloat(s.acceleration);
    savefile->ReadFloat(s.deceleration);
}

}  // namespace

void wzPhysics_Spline::Save(hxSaveGame* savefile) const {
    WritePose(savefile, current);
    WriteSpeeds(savefile, current);
    WritePose(savefile, saved);
    WriteSpeeds(savefile, saved);
    // The length and the path's spawn id stand in for the curve, which is not written;
    // OnPostRestore() rebuilds it from the path.
    savefile->WriteFloat(splineLength);
    savefile->WriteInt(splineEntity.GetSpawnId());
    savefile->WriteTrace(pushResults);
    savefile->WriteClipModel(clipModel);
    accelDecelMachine.Save(savefile);
}

void wzPhysics_Spline::Restore(hxRestoreGame* savefile) {
    // Read aside, so a refused record changes nothing.
    wzSplinePhysicsState readCurrent;
    wzSplinePhysicsState readSaved;
    float length = 0.0f;
    int32_t handle = 0;
    hxTrace results{};
    hxClipModel* model = nullptr;
    ReadPose(savefile, readCurrent);
    ReadSpeeds(savefile, readCurrent);
    ReadPose(savefile, readSaved);
    ReadSpeeds(savefile, readSaved);
    savefile->ReadFloat(length);
    // The curve comes back through "<postRestore>".
    delete spline;
    spline = nullptr;
    savefile->ReadInt(handle);
    savefile->ReadTrace(results);
    savefile->ReadClipModel(model);
    // Holds the model while the record can still be refused, so the early return frees it. After
    // release() the raw pointer is still good and the member takes over ownership.
    std::unique_ptr<hxClipModel> heldModel(model);
    accelDecelMachine.Restore(savefile, this);
    if (savefile->Failed()) return;
    heldModel.release();
    current = readCurrent;
    saved = readSaved;
    splineLength = length;
    splineEntity.SetSpawnId(handle);
    pushResults = results;
    // Guards against deleting the model about to be kept, should the record yield the one already
    // held.
    if (clipModel != model) delete clipModel;
    clipModel = model;
}

void wzPhysics_Spline::OnPostRestore() {
    const hxEntity* path = splineEntity.GetEntity();
    if (path == nullptr) return;
    delete spline;
    // Assigned directly, as SetSpline() would change the restored distance, turning 40 of 100 into
    // 0, and wake the owner. splineLength keeps its saved value. If the path is gone, no curve is
    // built.
    spline = hxEntity::CurveFromSpawnArgs(path->spawnArgs);
}
