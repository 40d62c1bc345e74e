// The spring force and its save record.
#include "matchmod/physics/Force_Spring.h"

#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Physics.h"

// Joins two points by a spring whose force grows with the square of its distance from the rest
// length. The frame call finds both end points in the world, works out a damping term along the
// line between them, and then applies opposite forces to the two ends. Stretching and compressing
// have separate constants, and either can be switched off. An end without a physics object is a
// fixed anchor that receives no force.
HX_CLASS_DECLARATION(hxForce, hxForce_Spring)

void hxForce_Spring::AssignSpring(float stretch, float compress, float newDamping, float newRestLength) {
    stretchConstant = stretch;
    compressConstant = compress;
    damping = newDamping;
    restLength = newRestLength;
}

void hxForce_Spring::AssignEnds(hxPhysics* newPhysics1, int index1, const hxVec3& point1, hxPhysics* newPhysics2,
                                int index2, const hxVec3& point2) {
    physics1 = newPhysics1;
    bodyIndex1 = index1;
    localPoint1 = point1;
    physics2 = newPhysics2;
    bodyIndex2 = index2;
    localPoint2 = point2;
}

namespace {

// The world point of an end and, when damping needs it, its velocity there.
void EndState(const hxPhysics* physics, int bodyIndex, const hxVec3& localPoint, bool withVelocity, hxVec3& point,
              hxVec3& velocity) {
    velocity.Zero();
    if (physics == nullptr) {
        // Without a body the local point is taken as a world position at rest.
        point = localPoint;
        return;
    }
    point = localPoint * physics->AxisOf(bodyIndex) + physics->OriginOf(bodyIndex);
    // Velocities feed only the damping term, so the query is skipped when damping is not positive.
    if (withVelocity) {
        hxImpactInfo info;
        physics->ImpactInfoAt(bodyIndex, point, &info);
        velocity = info.velocity;
    }
}

}  // namespace

void hxForce_Spring::ActOnPhysics(int) {
    hxVec3 point1, point2, velocity1, velocity2;
    EndState(physics1, bodyIndex1, localPoint1, damping > 0.0f, point1, velocity1);
    EndState(physics2, bodyIndex2, localPoint2, damping > 0.0f, point2, velocity2);

    hxVec3 f = point2 - point1;
    const float lengthSqr = f * f;
    // This projects the relative velocity onto the line and must come before Normalize, because f
    // still has its full length here. With f = (4, 0, 0), a relative velocity of (3, 5, 0) and
    // damping 2, it gives f * (2 * 12 / 16) = (6, 0, 0).
    const hxVec3 dampingForce =
        lengthSqr != 0.0f ? f * (damping * ((velocity2 - velocity1) * f) / lengthSqr) : hxVec3(0.0f, 0.0f, 0.0f);
    const float length = lengthSqr != 0.0f ? f.Normalize() : 0.0f;

    if (length > restLength) {
        // A constant that is not positive disables this side altogether, damping included, so the
        // spring can act like a slack rope in one direction.
        if (!(stretchConstant > 0.0f)) return;
        const float extension = length - restLength;
        // At rest length 10, length 14 and constant 2, the undamped pull is 4 * 4 * 2 = 32,
        // drawing the ends together.
        const hxVec3 force = f * (extension * extension * stretchConstant) - dampingForce;
        if (physics1 != nullptr) physics1->ApplyForceAt(bodyIndex1, point1, force);
        if (physics2 != nullptr) physics2->ApplyForceAt(bodyIndex2, point2, -force);
    } else {
        if (!(compressConstant > 0.0f)) return;
        // This is zero or negative, and squaring loses the sign, so the ends below get the
        // opposite signs from the stretched case and are pushed apart.
        const float compression = length - restLength;
        const hxVec3 force = f * (compression * compression * compressConstant) - dampingForce;
        if (physics1 != nullptr) physics1->ApplyForceAt(bodyIndex1, point1, -force);
        if (physics2 != nullptr) physics2->ApplyForceAt(bodyIndex2, point2, force);
    }
}

void hxForce_Spring::ForgetPhysics(const hxPhysics* gone) {
    // Both ends are checked, since they may belong to the same object.
    if (physics1 == gone) physics1 = nullptr;
    if (physics2 == gone) physics2 = nullptr;
}

// The ends are not in the record; AssignEnds has to supply them again.
void hxForce_Spring::Save(hxSaveGame* savefile) const {
    savefile->WriteFloat(stretchConstant);
    savefile->WriteFloat(compressConstant);
    savefile->WriteFloat(damping);
    savefile->WriteFloat(restLength);
}

void hxForce_Spring::Restore(hxRestoreGame* savefile) {
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The reading order matches both Save and the parameters of AssignSpring.
    for (float& v : values) savefile->ReadFloat(v);
    if (savefile->Failed()) return;
    AssignSpring(values[0], values[1], values[2], values[3]);
}
