// The script events of hxMover: times and speeds, moves and rotations, bobbing and swaying,
// portals and GUIs, and following a spline with its stage sounds.
#include "matchmod/mover/Mover.h"

#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mover/MoverEvents.h"
#include "matchmod/script/Thread.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// snd_move plays on this channel, while snd_accel and snd_decel share the other, so State_Decel
// can halt the travel sound without cutting off the sound of a ramp.
constexpr int MOVE_CHANNEL = 3;
constexpr int SHOT_CHANNEL = 4;
const hxVec3 ZERO_VEC(0.0f, 0.0f, 0.0f);
const hxAngles ZERO_ANG(0.0f, 0.0f, 0.0f);

// Seconds to milliseconds, rounded to the nearest and kept inside int.
int SecondsToRoundedMs(float seconds) {
    // Adding one half before the floor sends halves upward: 0.0625 s is 62.5 ms and becomes 63,
    // while -0.0625 s becomes -62.
    const double ms = std::floor(double(seconds) * 1000.0 + 0.5);
    // The negated comparison catches a NaN along with values that are too low: a NaN gives 0, the
    // rest INT32_MIN. The cast in the next line therefore only meets values that fit in an int.
    if (!(ms > -2147483648.0)) return ms != ms ? 0 : INT32_MIN;
    return ms >= 2147483647.0 ? INT32_MAX : int(ms);
}

}  // namespace

// ---- Waiting ---------------------------------------------------------------------------------

void hxMover::Event_SetCallback() {
    if (lastCommand == MOVER_ROTATING && rotateThreadNum == 0) {
        // Clearing the command uses it up: one move or rotation can be claimed by one waiting
        // thread, and a second call gets 0. A thread number of 0 means that nobody is waiting yet.
        lastCommand = MOVER_NONE;
        rotateThreadNum = hxThread::CurrentThreadNum();
        hxThread::ReturnInt(1);
    } else if ((lastCommand == MOVER_MOVING || lastCommand == MOVER_SPLINE) && moveThreadNum == 0) {
        // Plain moves and splines share moveThreadNum, so just one thread can wait for either of
        // them, while a rotation has its own slot.
        lastCommand = MOVER_NONE;
        moveThreadNum = hxThread::CurrentThreadNum();
        hxThread::ReturnInt(1);
    } else {
        hxThread::ReturnInt(0);
    }
}

// ---- Stopping ----------------------------------------------------------------------------------

void hxMover::Event_StopMoving() {
    // The place reached becomes the destination before DoneMoving runs, so the abandoned target is
    // no longer in destPosition.
    physicsObj.LocalOriginOf(destPosition);
    DoneMoving();
}

void hxMover::Event_StopRotating() {
    physicsObj.LocalAnglesOf(destAngles);
    // A base-only extrapolation with zero speeds holds the angles just read, which are also the
    // new destAngles.
    physicsObj.AssignAngularExtrapolation(EXTRAP_BASE_ONLY, gameLocal.gameTime, 0, destAngles, ZERO_ANG, ZERO_ANG);
    DoneRotating();
}

// ---- Times and speed -------------------------------------------------------------------------
// A refused value is not stored: the starts then never see a negative time or a speed that is
// not positive.

void hxMover::Event_SetMoveSpeed(float speed) {
    // Written as a negation so that a NaN is refused too; speed <= 0.0f would let it through.
    if (!(speed > 0.0f)) {
        gameLocal.Error("Cannot set speed less than or equal to 0.");
        return;
    }
    moveSpeed = speed;
    // Speed and time exclude each other: each setter zeroes the other's value, and StartSplineFrom
    // looks at moveSpeed to decide which of the two rules the path.
    moveTimeMs = 0;
}

void hxMover::Event_SetMoveTime(float time) {
    if (!(time > 0.0f)) {
        gameLocal.Error("Cannot set time less than or equal to 0.");
        return;
    }
    moveSpeed = 0.0f;
    // A positive time under half a millisecond still rounds to 0 here, for example 0.0004 s;
    // StartSplineFrom raises such a value to 1.
    moveTimeMs = SecondsToRoundedMs(time);
}

void hxMover::Event_SetAccelerationTime(float time) {
    // Unlike the move time, 0 is accepted and means no ramp: a spline then begins in the Linear
    // state.
    if (!(time >= 0.0f)) {
        gameLocal.Error("Cannot set acceleration time less than 0.");
        return;
    }
    accelTimeMs = SecondsToRoundedMs(time);
}

void hxMover::Event_SetDecelerationTime(float time) {
    if (!(time >= 0.0f)) {
        gameLocal.Error("Cannot set deceleration time less than 0.");
        return;
    }
    // With 0 here, State_Linear lasts to the end of the path and no Decel state follows.
    decelTimeMs = SecondsToRoundedMs(time);
}

// ---- Moves -----------------------------------------------------------------------------------

hxVec3 hxMover::VectorForDir(float dir) const {
    hxAngles ang;
    physicsObj.LocalAnglesOf(ang);
    const hxAngles yawOnly(0.0f, ang.yaw, 0.0f);
    hxVec3 forward, right, up;
    // Only the negative whole directions are named; anything else, a NaN included, is a yaw.
    const int named = dir > -13.0f && dir < 0.0f ? static_cast<int>(dir) : 0;
    // The cast drops the fraction, so -3.7 acts as -3, while -0.5 becomes 0 and is taken as a yaw
    // of -0.5 degrees. Values of -13 and below are yaws as well, so -90 is a plain heading.
    switch (named) {
        case -1:
        case -7:
            return hxVec3(0.0f, 0.0f, 1.0f);
        case -2:
        case -8:
            return hxVec3(0.0f, 0.0f, -1.0f);
        case -3:
            // Directions -3 to -6 use the yaw alone and stay level however the mover is pitched or
            // rolled.
            return hxAngles(0.0f, ang.yaw + 90.0f, 0.0f).ToForward();
        case -4:
            return hxAngles(0.0f, ang.yaw - 90.0f, 0.0f).ToForward();
        case -5:
            return yawOnly.ToForward();
        case -6:
            return hxAngles(0.0f, ang.yaw + 180.0f, 0.0f).ToForward();
        case -9:
            // Directions -9 to -12 use all three angles, so a tilted mover travels along its
            // tilted axes.
            ang.ToVectors(&forward, &right, &up);
            return -right;
        case -10:
            ang.ToVectors(&forward, &right, &up);
            return right;
        case -11:
            ang.ToVectors(&forward, &right, &up);
            return forward;
        case -12:
            ang.ToVectors(&forward, &right, &up);
            return -forward;
        default:
            return MasterLocalVectorToWorld(hxAngles(0.0f, dir, 0.0f).ToForward());
    }
}

void hxMover::Event_MoveTo(hxEntity* ent) {
    if (ent == nullptr) {
        gameLocal.Warning("Entity not found");
        return;
    }
    // destPosition is kept in the same local frame that LocalOriginOf reports, so a world position
    // has to be converted first. Moves that start from the local origin need no such step.
    destPosition = WorldToMasterLocal(ent->physics->OriginOf(0));
    BeginMove(nullptr);
}

void hxMover::Event_MoveToPos(const hxVec3* pos) {
    destPosition = WorldToMasterLocal(*pos);
    BeginMove(nullptr);
}

void hxMover::Event_MoveDir(float dir, float dist) {
    hxVec3 org;
    physicsObj.LocalOriginOf(org);
    // The distance scales the direction, so -1 with 64 raises the mover by 64 units and a negative
    // distance goes the opposite way.
    destPosition = org + VectorForDir(dir) * dist;
    BeginMove(nullptr);
}

void hxMover::Event_MoveAlongVector(const hxVec3* vec) {
    hxVec3 org;
    hxAngles ang;
    physicsObj.LocalOriginOf(org);
    physicsObj.LocalAnglesOf(ang);
    // The vector is given in the mover's own axes: it is turned by the current local angles before
    // it is added to the origin.
    destPosition = org + *vec * ang.ToMat3();
    BeginMove(nullptr);
}

// Changes the speed of a mover already under way and keeps its direction. There is no target, and
// destPosition is left as it was.
void hxMover::Event_MoveAccelerateTo(float speed, float time) {
    if (time < 0.0f) {
        gameLocal.Error("hxMover::Event_MoveAccelerateTo: cannot set acceleration time less than 0.");
        return;
    }
    const hxVec3 v = physicsObj.LinearVelocityOf(0);
    const float len = v.Length();
    if (len == 0.0f) {
        gameLocal.Error("hxMover::Event_MoveAccelerateTo: not moving.");
        return;
    }
    // This event only speeds up. A speed at or below the present one is ignored without a message,
    // and lastCommand stays unchanged, so the call gives Event_SetCallback nothing new to wait
    // for.
    if (speed <= len) return;
    const hxVec3 dir = v / len;
    // A ramp of 0 ms would never report its end: it lasts one frame.
    int t = hxPhysics::RoundUpToFrameTime(SecondsToRoundedMs(time));
    if (t <= 0) t = hxPhysics::RoundUpToFrameTime(1);
    lastCommand = MOVER_MOVING;
    moveProfile.stage = ACCELERATION_STAGE;
    moveProfile.accelMs = t;
    moveProfile.linearMs = 0;
    moveProfile.decelMs = 0;
    StartSoundByKey("snd_accel", SHOT_CHANNEL, 0, false, nullptr);
    StartSoundByKey("snd_move", MOVE_CHANNEL, 0, false, nullptr);
    hxVec3 org;
    physicsObj.LocalOriginOf(org);
    // The present velocity goes in as the steady part and only the difference is ramped: from 100
    // to 300 that is a steady 100 plus a ramp up to 200.
    physicsObj.AssignLinearExtrapolation(EXTRAP_ACCEL_LINEAR, gameLocal.gameTime, t, org, dir * (speed - len),
                                         dir * len);
}

void hxMover::Event_MoveDecelerateTo(float speed, float time) {
    if (time < 0.0f) {
        gameLocal.Error("hxMover::Event_MoveDecelerateTo: cannot set deceleration time less than 0.");
        return;
    }
    const hxVec3 v = physicsObj.LinearVelocityOf(0);
    const float len = v.Length();
    if (len == 0.0f) {
        gameLocal.Error("hxMover::Event_MoveDecelerateTo: not moving.");
        return;
    }
    // The mirror of the accelerating event: a speed at or above the present one is ignored without
    // a message.
    if (speed >= len) return;
    const hxVec3 dir = v / len;
    int t = hxPhysics::RoundUpToFrameTime(SecondsToRoundedMs(time));
    if (t <= 0) t = hxPhysics::RoundUpToFrameTime(1);
    lastCommand = MOVER_MOVING;
    moveProfile.stage = DECELERATION_STAGE;
    moveProfile.accelMs = 0;
    moveProfile.linearMs = 0;
    moveProfile.decelMs = t;
    StartSoundByKey("snd_decel", SHOT_CHANNEL, 0, false, nullptr);
    StartSoundByKey("snd_move", MOVE_CHANNEL, 0, false, nullptr);
    hxVec3 org;
    physicsObj.LocalOriginOf(org);
    // The final speed is the steady part and the surplus fades out: from 300 to 100 that is a
    // steady 100 plus 200 dying away.
    physicsObj.AssignLinearExtrapolation(EXTRAP_DECEL_LINEAR, gameLocal.gameTime, t, org, dir * (len - speed),
                                         dir * speed);
}

// ---- Rotations -------------------------------------------------------------------------------

void hxMover::Event_RotateDownTo(int axis, float angle) {
    if (axis < 0 || axis > 2) {
        gameLocal.Error("Invalid axis");
        return;
    }
    hxAngles ang;
    physicsObj.LocalAnglesOf(ang);
    // Only the chosen axis is written; the other two keep whatever target destAngles already held.
    destAngles[axis] = angle;
    // Taking off a turn forces the way down: at 30 degrees, a request for 90 becomes -270, a turn
    // of 300 degrees. Only one turn is taken off, so the target ends up no higher than the present
    // angle only if the request was at most 360 above it.
    if (destAngles[axis] > ang[axis]) destAngles[axis] -= 360.0f;
    BeginRotation(nullptr, true);
}

void hxMover::Event_RotateUpTo(int axis, float angle) {
    if (axis < 0 || axis > 2) {
        gameLocal.Error("Invalid axis");
        return;
    }
    hxAngles ang;
    physicsObj.LocalAnglesOf(ang);
    destAngles[axis] = angle;
    // The same upward: at 90 degrees, a request for 30 becomes 390, a turn of 300 degrees.
    if (destAngles[axis] < ang[axis]) destAngles[axis] += 360.0f;
    BeginRotation(nullptr, true);
}

void hxMover::Event_RotateTo(const hxVec3* angles) {
    destAngles = hxAngles(angles->x, angles->y, angles->z);
    BeginRotation(nullptr, true);
}

void hxMover::Event_Rotate(const hxVec3* angles) {
    // A thread still waits on the earlier rotation, so that one is finished before its target is
    // replaced.
    if (rotateThreadNum != 0) DoneRotating();
    hxAngles ang;
    physicsObj.LocalAnglesOf(ang);
    // The angles are a rate in degrees per second, and a linear ramp covers half of what full
    // speed would. With 4000 ms in all and two ramps of 1000 ms, t is 3000, so a rate of 90 turns
    // the mover by 270 degrees.
    const int t = moveTimeMs - (accelTimeMs + decelTimeMs) / 2;
    destAngles = ang + hxAngles(angles->x, angles->y, angles->z) * (float(t) * 0.001f);
    BeginRotation(nullptr, false);
}

void hxMover::Event_RotateOnce(const hxVec3* angles) {
    if (rotateThreadNum != 0) DoneRotating();
    hxAngles ang;
    physicsObj.LocalAnglesOf(ang);
    // Here the angles are an amount, not a rate. The sum is not wrapped, so 720 asks for two whole
    // turns.
    destAngles = ang + hxAngles(angles->x, angles->y, angles->z);
    BeginRotation(nullptr, true);
}

// ---- Endless motions -------------------------------------------------------------------------

void hxMover::Event_Bob(float speed, float phase, const hxVec3* depth) {
    hxVec3 org;
    physicsObj.LocalOriginOf(org);
    // A script's speed or phase may be anything: a NaN or a huge product gives 0 or the widest
    // time, never an undefined conversion.
    const auto msec = [](double value) {
        return value == value ? static_cast<int>(std::clamp(value, double(INT32_MIN), double(INT32_MAX))) : 0;
    };
    // Here speed is a length in seconds: 4 with a phase of 0.25 gives a start time of 1000 ms and
    // a duration of 2000 ms. The start time does not include the game time, so the phase is not
    // counted from the moment of the call.
    physicsObj.AssignLinearExtrapolation(EXTRAP_DECEL_SINE | EXTRAP_NO_STOP, msec(double(speed) * 1000.0 * phase),
                                         msec(double(speed) * 500.0), org, *depth * 2.0f, ZERO_VEC);
}

void hxMover::Event_Sway(float speed, float phase, const hxVec3* depth) {
    hxAngles ang;
    physicsObj.LocalAnglesOf(ang);
    // No speed or no depth gives no swing: the period would be infinite (and its milliseconds
    // undefined) or the angular speed 0/0. The mover holds where it is.
    if (!(speed > 0.0f) || depth->Length() == 0.0f) {
        physicsObj.AssignAngularExtrapolation(EXTRAP_BASE_ONLY, gameLocal.gameTime, 0, ang, ZERO_ANG, ZERO_ANG);
        return;
    }
    // The size of the swing divided by the speed gives seconds: 30 degrees at 10 per second is 3,
    // hence a duration of 3000 ms.
    const float d = std::fabs(depth->Length()) / speed;
    // A speed so small that the period has no time in milliseconds holds the mover as well.
    if (!(d * 1000.0f * std::fabs(phase) < 2.0e9f) || !(d * 1000.0f < 2.0e9f)) {
        physicsObj.AssignAngularExtrapolation(EXTRAP_BASE_ONLY, gameLocal.gameTime, 0, ang, ZERO_ANG, ZERO_ANG);
        return;
    }
    const hxAngles amplitude(depth->x, depth->y, depth->z);
    // Both casts fit in an int because the test above bounds the products below 2.0e9, and a NaN
    // phase fails it too. The extrapolation takes a speed, so the depth is divided by the
    // duration: 30 degrees over 3 seconds is 10, before the division by EXTRAP_SQRT_HALF.
    physicsObj.AssignAngularExtrapolation(EXTRAP_DECEL_SINE | EXTRAP_NO_STOP, int(d * 1000.0f * phase),
                                          int(d * 1000.0f), ang, amplitude / (d * EXTRAP_SQRT_HALF), ZERO_ANG);
}

// ---- Portal and GUIs -------------------------------------------------------------------------

void hxMover::Event_OpenPortal() { SetPortalState(true); }

void hxMover::Event_ClosePortal() { SetPortalState(false); }

void hxMover::Event_InitGuiTargets() {
    if (guiTargets.Num() > 0) SetGuiState("movestate", "1");
    for (hxUserInterface* gui : renderEntity.guis) {
        if (gui == nullptr) continue;
        // The state is set before the GUI is activated, so it is already there when the GUI
        // starts.
        gui->SetStateText("movestate", "1");
        gui->SetActive(gameLocal.gameTime, true);
    }
}

// ---- Questions -------------------------------------------------------------------------------

void hxMover::Event_IsMoving() { hxThread::ReturnInt(physicsObj.LinearExtrapolationType() == EXTRAP_BASE_ONLY ? 0 : 1); }

// Anything but a base-only extrapolation counts as rotating, so an endless sway answers 1.
void hxMover::Event_IsRotating() {
    hxThread::ReturnInt(physicsObj.AngularExtrapolationType() == EXTRAP_BASE_ONLY ? 0 : 1);
}

void hxMover::Event_GetSplineEntity() { hxThread::ReturnEntity(splineEntity.GetEntity()); }

// ---- Splines ---------------------------------------------------------------------------------

void hxMover::Event_RemoveInitialSplineAngles() {
    const hxCurve_Spline<hxVec3>* spline = physicsObj.SplineOf();
    // A spline must have been assigned first; without one the angles stay untouched.
    if (spline == nullptr) return;
    const hxAngles a = spline->GetCurrentFirstDerivative(0.0f).ToAngles();
    // The path's opening direction is stored negated as the base angles: a path that sets off at
    // yaw 90 gives a base yaw of -90.
    physicsObj.AssignAngularExtrapolation(EXTRAP_BASE_ONLY, 0, 0, -a, ZERO_ANG, ZERO_ANG);
}

void hxMover::Event_StopSpline() {
    physicsObj.AssignSpline(nullptr, 0, 0, useSplineAngles);
    // The handle is cleared with the curve, or Event_GetSplineEntity would go on returning the old
    // source.
    splineEntity = hxEntityHandle();
}

// The activating entity plays no part: the mover reads the path from its own spawn args.
void hxMover::Event_Activate(hxEntity*) {
    Reveal();
    StartSplineFrom(this);
}

void hxMover::StartSplineFrom(hxEntity* source) {
    if (source == nullptr) return;
    // Stored before the curve is checked, so Event_GetSplineEntity returns this source even if it
    // yields no usable path.
    splineEntity = hxEntityHandle(source);
    hxCurve_Spline<hxVec3>* spline = source->CurveFromSpawnArgs();
    if (spline == nullptr) return;
    const int n = spline->keyTimes.Num();
    // One knot is no path: the mover keeps still rather than divide by n - 1.
    if (n < 2) {
        delete spline;
        return;
    }

    lastCommand = MOVER_SPLINE;
    // Forgets any earlier waiter. With an old number left here, Event_SetCallback would answer 0
    // and the script could not wait for this path.
    moveThreadNum = 0;
    const float now = float(gameLocal.gameTime);
    // Spaces the knots evenly over total and moves the first one to the present time: five knots
    // over 1000 ms lie 250 ms apart. The product is taken in 64 bits because a knot index times a
    // long total can exceed an int.
    auto spread = [&](int total) {
        for (int i = 0; i < n; i++) spline->keyTimes[i] = float(int64_t(i) * total / (n - 1));
        const float shift = now - spline->keyTimes[0];
        for (int i = 0; i < n; i++) spline->keyTimes[i] += shift;
    };
    if (std::fabs(moveSpeed) >= 0.001f) {
        // The 1000 ms are only provisional, so that the curve has a time range over which its
        // length can be measured. A length of 500 at speed 250 then gives the real time, 2000 ms.
        spread(1000);
        const float length = spline->ArcLength(spline->keyTimes[0], spline->keyTimes[n - 1], 5);
        moveTimeMs = SecondsToRoundedMs(length / moveSpeed);
        if (moveTimeMs < 1) moveTimeMs = 1;
        spline->RetimeByArcLength(float(moveTimeMs));
        // Whatever time the retiming gave the first knot, this puts it back at the present moment
        // and keeps the spacing.
        const float shift = now - spline->keyTimes[0];
        for (int i = 0; i < n; i++) spline->keyTimes[i] += shift;
    } else {
        if (moveTimeMs < 1) moveTimeMs = 1;
        // With a set time each segment gets an equal share, however long it is, so knots far apart
        // are crossed faster than close ones.
        spread(moveTimeMs);
    }
    if (moveTimeMs < accelTimeMs + decelTimeMs) {
        // Ramps longer than the whole path are cut to half of it each, the odd millisecond going
        // to the deceleration: 1001 gives 500 and 501. The members themselves are overwritten, so
        // later motions start from the shortened values.
        accelTimeMs = moveTimeMs / 2;
        decelTimeMs = moveTimeMs - accelTimeMs;
    }
    // The stages of a spline run in splineStateThread, so the profile is marked finished. Its
    // linearMs holds the whole travel time here, ramps included.
    moveProfile.stage = FINISHED_STAGE;
    moveProfile.accelMs = accelTimeMs;
    moveProfile.linearMs = moveTimeMs;
    moveProfile.decelMs = decelTimeMs;

    // The curve passes to the physics object here; the delete above covers only a curve that was
    // rejected.
    physicsObj.AssignSpline(spline, accelTimeMs, decelTimeMs, useSplineAngles);
    physicsObj.AssignLinearExtrapolation(EXTRAP_BASE_ONLY, gameLocal.gameTime, 0, destPosition, ZERO_VEC, ZERO_VEC);
    splineStateThread.SetState(accelTimeMs != 0 ? "Accel" : "Linear");
    // The three states measure from this one time, so waits do not add up. With 3000 ms in all,
    // 500 of acceleration and 1000 of deceleration, the changes fall at 500, 2000 and 3000.
    splineStartTime = gameLocal.gameTime;
}

int hxMover::State_Accel(const hxStateParms& parms) {
    if (parms.stage == 0) {
        StartSoundByKey("snd_accel", SHOT_CHANNEL, 0, false, nullptr);
        // Stage 0 starts the sounds once and the later stage only watches the clock. While the
        // idle sound plays, snd_move is not started.
        if (!idleSoundPlaying) StartSoundByKey("snd_move", MOVE_CHANNEL, 0, false, nullptr);
        return SRESULT_STAGE(1);
    }
    if (gameLocal.gameTime < splineStartTime + accelTimeMs) return SRESULT_WAIT;
    splineStateThread.SetState("Linear");
    return SRESULT_DONE;
}

int hxMover::State_Linear(const hxStateParms& parms) {
    if (parms.stage == 0) {
        if (!idleSoundPlaying) StartSoundByKey("snd_move", MOVE_CHANNEL, 0, false, nullptr);
        return SRESULT_STAGE(1);
    }
    if (gameLocal.gameTime < splineStartTime + moveTimeMs - decelTimeMs) return SRESULT_WAIT;
    if (decelTimeMs != 0) splineStateThread.SetState("Decel");
    return SRESULT_DONE;
}

int hxMover::State_Decel(const hxStateParms& parms) {
    if (parms.stage == 0) {
        // The travel sound stops before the deceleration sound starts, but a playing idle sound is
        // left alone.
        if (!idleSoundPlaying) HaltSoundChannel(MOVE_CHANNEL, false);
        StartSoundByKey("snd_decel", SHOT_CHANNEL, 0, false, nullptr);
        return SRESULT_STAGE(1);
    }
    if (gameLocal.gameTime < splineStartTime + moveTimeMs) return SRESULT_WAIT;
    // No state follows, so the sequence ends here.
    return SRESULT_DONE;
}
