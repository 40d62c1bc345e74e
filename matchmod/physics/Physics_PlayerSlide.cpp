// The player's collision move: sweep along the velocity, slide along what is hit, climb steps,
// follow steps down, push what is in the way, and apply gravity.
#include "baselib/math/Math.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Physics_Player.h"
#include "matchmod/physics/PushSolver.h"

#include <algorithm>
#include <cmath>

namespace {
// Moves the body through the world for one step, in up to four sweeps. After a hit it may climb a
// step or push an object; otherwise the velocity is turned along the planes met so far and the
// remaining time is swept again. The work is done on local copies of origin and velocity, which
// finish writes back, while stepRise and the step flags change on the spot. The current velocity
// and ground trace must be set before the call.
constexpr int MAX_BUMPS = 4;
constexpr int MAX_PLANES = 5;
constexpr float OVERCLIP = 1.001f;
constexpr float WALKABLE_NORMAL = 0.7f;
constexpr float SAME_PLANE = 0.999f;
constexpr float ENTERING = 0.1f;
constexpr float STEP_DOWN_MIN = 0.0001f;
}  // namespace

void hxPhysics_Player::Sweep(hxTrace& trace, const hxVec3& start, const hxVec3& end) const {
    const hxMat3& axis = body.clipModel != nullptr ? body.clipModel->axis : hxMat3::IDENTITY;
    gameLocal.Translation(owner, trace, start, end, body.clipModel, axis, clipMask, owner);
}

// Removes slightly more than the whole part going into the plane, or slightly less of a part
// leaving it, so the result points a little outward either way. For a normal of (0, 0, 1), a z of
// -50 and a z of 50 both end near 0.05.
hxVec3 hxPhysics_Player::ProjectOffPlane(const hxVec3& vec, const hxVec3& normal) {
    float d = vec * normal;
    d = d < 0.0f ? d * OVERCLIP : d / OVERCLIP;
    return vec - d * normal;
}

// Turns vec along the plane but keeps its horizontal heading, where a projection would bend it
// sideways on a slope. With normal (-0.6, 0, 0.8), the vector (100, 0, 0) becomes (80, 0, 60)
// before the final z adjustment; a projection would give (64, 0, 48). The mode decides which
// length survives.
hxVec3 hxPhysics_Player::SlideDirection(const hxVec3& normal, const hxVec3& vec, int mode) const {
    hxVec3 q = hxVec3(vec.y, -vec.x, 0.0f).Cross(normal);
    // The cross product may come out backwards, so the sign is chosen to agree with vec.
    if (vec * q < 0.0f) q = -q;
    if (mode == 1) {
        const float length = vec.Length();
        q.Normalize();
        q *= length;
    } else if (mode == 2) {
        // Without a horizontal part there is no horizontal speed to keep: the heading stays.
        const float across = hxMath::Sqrt(q.x * q.x + q.y * q.y);
        if (across != 0.0f) q *= hxMath::Sqrt(vec.x * vec.x + vec.y * vec.y) / across;
    } else if (mode == 0 && pm_slidevelocity.IntegerValue() == 1) {
        hxVec3 vDir = vec;
        const float vLength = vDir.Normalize();
        hxVec3 qDir = q;
        const float qLength = qDir.Normalize();
        const float c = qDir * vDir;
        float a = 0.0f;
        // Rounding can push the cosine past 1 or -1, where acos has no result, so both ends are
        // set by hand.
        if (c > -1.0f && c < 1.0f) {
            a = 2.0f * std::acos(c);
        } else if (c <= -1.0f) {
            a = 2.0f * hxMath::PI;
        }
        // Blends the two lengths by the angle turned. With a positive pm_powerslide, no turn gives
        // 0 and keeps the old speed, while 90 degrees gives 1 and takes the length of q.
        const float e = std::pow(a / hxMath::PI, pm_powerslide.FloatValue());
        q = qDir * (qLength * e + (1.0f - e) * vLength);
    }
    // Lifts the result slightly off the plane: a z of 60 becomes 60.06 and -60 becomes about
    // -59.94.
    q.z = q.z >= 0.0f ? q.z * OVERCLIP : q.z / OVERCLIP;
    return q;
}

bool hxPhysics_Player::PushBlockers(hxTrace& trace, const hxVec3& end, float& pushedMass) {
    // The clip model was just placed at the bump's origin: the rest of the move starts there.
    const hxVec3 start = body.clipModel != nullptr ? body.clipModel->origin : current.origin;
    constexpr int SLIDE_PUSH_FLAGS = PUSH_MOVEABLES_ONLY | PUSH_SKIP_GROUND | PUSH_CLIP_MOVE | PUSH_IMPULSE;
    pushedMass = gameLocal.push.PushTranslation(trace, owner, SLIDE_PUSH_FLAGS, end, end - start);
    return true;
}

void hxPhysics_Player::SlideAlongSurfaces(bool gravity, bool stepUp, bool stepDown, bool push) {
    const hxVec3& n = gravityNormal;
    const hxVec3 groundNormal = groundTrace.contact.normal;
    // Mode 2 keeps the horizontal speed on slopes. It applies only while the slide timer runs,
    // upmove is negative and there is ground contact.
    const int mode = (current.slideTimer > 0 && UpMove() < 0 && groundPlane) ? 2 : 0;
    // Walkable planes keep the heading; steeper ones take the plain projection.
    auto redirect = [&](const hxVec3& plane, const hxVec3& vec) {
        return plane.z >= WALKABLE_NORMAL ? SlideDirection(plane, vec, mode) : ProjectOffPlane(vec, plane);
    };

    hxVec3 origin = current.origin;
    hxVec3 v = current.velocity;
    hxVec3 e = v;
    if (gravity) {
        e = v + gravityVector * frameTime;
        // The sweep uses the mean of the start and end velocities, the exact distance under
        // constant gravity. From rest with gravity 800 and 16 ms the move runs at 6.4, while e
        // holds the 12.8 the player ends with.
        v = (v + e) * 0.5f;
        if (groundPlane) v = redirect(groundNormal, v);
    }

    float timeLeft = frameTime;
    hxVec3 planes[MAX_PLANES];
    int numPlanes = 0;
    if (groundPlane) planes[numPlanes++] = groundNormal;
    // The starting direction is entered as a plane too, so that later turns cannot send the player
    // back against the original motion.
    planes[numPlanes] = v;
    planes[numPlanes++].Normalize();

    auto finish = [&](const hxVec3& velocity) {
        current.origin = origin;
        current.velocity = velocity;
    };

    for (int bump = 0; bump < MAX_BUMPS; bump++) {
        hxTrace trace;
        // The bump's own end: a push after a step up still aims where this bump was going.
        const hxVec3 end = origin + timeLeft * v;
        Sweep(trace, origin, end);
        origin = trace.endPosition;
        if (trace.fraction >= 1.0f) break;
        // The fraction applies to the time still left: with 0.016 s and a hit at 0.25, 0.012 s
        // remain.
        timeLeft -= timeLeft * trace.fraction;

        bool stepped = false;
        // Only surfaces too steep to walk on, beyond about 45 degrees, are tried as steps.
        if (stepUp && -(n * trace.contact.normal) < WALKABLE_NORMAL) {
            bool nearGround = groundPlane || ladder;
            // Without ground contact or a ladder, a step is allowed only if walkable ground lies
            // within stepHeight below.
            if (!nearGround) {
                hxTrace down;
                Sweep(down, origin, origin + stepHeight * n);
                nearGround = down.fraction < 1.0f && -(n * down.contact.normal) > WALKABLE_NORMAL;
            }
            if (nearGround) {
                hxTrace rise;
                hxTrace forward;
                hxTrace drop;
                // Tries the step as three sweeps: up by stepHeight, forward for the remaining
                // time, and down again. The landing has to be walkable, or the drop must run its
                // full length.
                Sweep(rise, origin, origin - stepHeight * n);
                Sweep(forward, rise.endPosition, rise.endPosition + timeLeft * v);
                Sweep(drop, forward.endPosition, forward.endPosition + stepHeight * n);
                if (drop.fraction >= 1.0f || -(n * drop.contact.normal) > WALKABLE_NORMAL) {
                    if (forward.fraction >= 1.0f) {
                        current.stepRise -= (drop.endPosition - origin) * n;
                        origin = drop.endPosition;
                        current.moveFlags |= MOVE_FLAG_STEPPED_UP;
                        break;
                    }
                    // The raised path was blocked as well but got further. The step is taken, and
                    // the forward hit becomes the surface the rest of this bump deals with.
                    if (forward.fraction > trace.fraction) {
                        timeLeft -= timeLeft * forward.fraction;
                        current.stepRise -= (drop.endPosition - origin) * n;
                        origin = drop.endPosition;
                        current.moveFlags |= MOVE_FLAG_STEPPED_UP;
                        trace = forward;
                        stepped = true;
                    }
                }
            }
        }

        if (push && trace.contact.entityNumber != WORLD_ENTITY_NUM) {
            // PushBlockers starts from the clip model's origin, so the model has to be moved to
            // the current point first.
            if (body.clipModel != nullptr) body.clipModel->Place(origin, body.clipModel->axis);
            float mass = 0.0f;
            if (PushBlockers(trace, end, mass)) {
                // Pushing up to mass 20 costs no speed; at 495 the factor is 1 - 475/950, which
                // halves it.
                if (mass > 0.0f) v *= 1.0f - std::clamp(mass - 20.0f, 0.0f, 1000.0f) / 950.0f;
                // The trace now holds the result of the push, which replaces that of the sweep.
                origin = trace.endPosition;
                timeLeft -= timeLeft * trace.fraction;
                if (trace.fraction >= 1.0f) break;
            }
        }

        if (!stepped && owner != nullptr) owner->HandleImpact(trace, v);

        if (numPlanes >= MAX_PLANES) {
            finish(hxVec3(0.0f, 0.0f, 0.0f));
            return;
        }

        const hxVec3 h = trace.contact.normal;
        bool samePlane = false;
        for (int i = 0; i < numPlanes; i++) {
            if (h * planes[i] <= SAME_PLANE) continue;
            v = planes[i].z >= WALKABLE_NORMAL ? SlideDirection(h, v, mode) : ProjectOffPlane(v, h);
            // Hitting a known plane again means the last turn did not clear it. One unit along its
            // normal moves the velocity away, and the plane is not stored twice.
            v += h;
            samePlane = true;
            break;
        }
        if (samePlane) continue;
        planes[numPlanes++] = h;

        int first = -1;
        for (int i = 0; i < numPlanes; i++) {
            if (v * planes[i] < ENTERING) {
                first = i;
                break;
            }
        }
        if (first < 0) continue;

        hxVec3 c = redirect(planes[first], v);
        // The end velocity is turned along the same planes as the move velocity, so that the speed
        // kept after the step fits the path taken.
        hxVec3 ce = redirect(planes[first], e);
        for (int j = 0; j < numPlanes; j++) {
            if (j == first || c * planes[j] >= ENTERING) continue;
            c = redirect(planes[j], c);
            ce = redirect(planes[j], ce);
            // Leaving the second plane has sent the motion back into the first, so only the line
            // shared by both is open.
            if (c * planes[first] >= 0.0f) continue;
            // Along the crease of the two planes.
            hxVec3 k = planes[first].Cross(planes[j]);
            k.Normalize();
            c = k * (k * v);
            ce = k * (k * e);
            for (int third = 0; third < numPlanes; third++) {
                if (third == first || third == j) continue;
                // A third plane closes the crease as well: the player is in a corner and stops.
                if (c * planes[third] < ENTERING) {
                    finish(hxVec3(0.0f, 0.0f, 0.0f));
                    return;
                }
            }
        }
        v = c;
        e = ce;
    }

    if (stepDown && groundPlane) {
        hxTrace down;
        Sweep(down, origin, origin + stepHeight * n);
        // Keeps a walking player on descending stairs and slopes. A drop deeper than stepHeight is
        // left to the airborne mode, and a tiny one is no step.
        if (down.fraction > STEP_DOWN_MIN && down.fraction < 1.0f) {
            current.stepRise -= (down.endPosition - origin) * n;
            origin = down.endPosition;
            current.moveFlags |= MOVE_FLAG_STEPPED_DOWN;
        }
    }
    // The mean velocity served only for the sweep; the step ends with the full gravity gain.
    if (gravity) v = e;
    const hxVec3 acrossV = v - (v * n) * n;
    const hxVec3 acrossE = e - (e * n) * n;
    if (acrossV * acrossE < 0.0f) v = (v * n) * n;
    finish(v);
}
