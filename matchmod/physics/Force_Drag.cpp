// The drag force: the body turned and moved so that its grabbed point heads for the position.
#include "matchmod/physics/Force_Drag.h"

#include "baselib/math/Math.h"
#include "baselib/math/Rotation.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics.h"

// Steers a body by overwriting its velocities instead of applying a force. Attach picks the body
// and the grabbed point, and the frame call views that point and the drag position from the centre
// of mass. The angle between the two directions gives the spin, and the difference of the two
// distances gives the linear speed.
HX_CLASS_DECLARATION(hxForce, hxForce_Drag)

void hxForce_Drag::Attach(hxPhysics* newPhysics, int newBodyIndex, const hxVec3& newLocalPoint) {
    physics = newPhysics;
    bodyIndex = newBodyIndex;
    localPoint = newLocalPoint;
}

void hxForce_Drag::AssignDamping(float newDamping) {
    // The pull is scaled by 1 - damping, so 1 would leave none. A value out of range, or NaN,
    // keeps the old damping.
    if (newDamping >= 0.0f && newDamping < 1.0f) damping = newDamping;
}

hxVec3 hxForce_Drag::DraggedPoint() const {
    if (physics == nullptr) return localPoint;
    return localPoint * physics->AxisOf(bodyIndex) + physics->OriginOf(bodyIndex);
}

void hxForce_Drag::ActOnPhysics(int) {
    if (physics == nullptr) return;
    const float frameSeconds = static_cast<float>(gameLocal.frameMsec) * 0.001f;
    const hxVec3& origin = physics->OriginOf(bodyIndex);
    const hxMat3& axis = physics->AxisOf(bodyIndex);

    hxVec3 centerOfMass(0.0f, 0.0f, 0.0f);
    const hxClipModel* model = physics->ClipModelAt(bodyIndex);
    // Without a trace model the centre stays zero and the body turns about its origin.
    if (model != nullptr && model->GetTraceModel() != nullptr) {
        float mass = 0.0f;
        hxMat3 inertia;
        model->GetMassProperties(1.0f, mass, centerOfMass, inertia);
    }
    const hxVec3 center = centerOfMass * axis + origin;

    hxVec3 dir1 = dragPosition - center;
    const float l1 = dir1.LengthSqr() != 0.0f ? dir1.Normalize() : 0.0f;
    hxVec3 dir2 = DraggedPoint() - center;
    const float l2 = dir2.LengthSqr() != 0.0f ? dir2.Normalize() : 0.0f;
    if (l1 == 0.0f) dir1.Zero();
    if (l2 == 0.0f) dir2.Zero();

    // Without a frame length there is no velocity to give.
    if (!(frameSeconds > 0.0f)) return;

    const float c = dir1 * dir2;
    // Rounding can carry the dot product of two unit vectors past 1 or -1, outside the arc
    // cosine's domain.
    const float angle = c <= -1.0f ? hxMath::PI : (c >= 1.0f ? 0.0f : hxMath::ACos(c));
    hxVec3 turnAxis = dir2.Cross(dir1);
    // A rotation needs a unit axis; parallel directions turn about none.
    if (turnAxis.LengthSqr() != 0.0f) turnAxis.Normalize();
    const hxRotation rotation(center, turnAxis, angle * 57.2957764f);
    physics->AssignAngularVelocity(rotation.ToAngularVelocity() / frameSeconds, bodyIndex);

    // With distances 30 and 10, damping 0.5 and a 16 ms frame, the pull adds 20 * 0.5 / 0.016 =
    // 625 units per second to half the old velocity.
    const hxVec3 velocity = physics->LinearVelocityOf(bodyIndex) * damping +
                            dir1 * ((l1 - l2) * (1.0f - damping) / frameSeconds);
    physics->AssignLinearVelocity(velocity, bodyIndex);
}

void hxForce_Drag::ForgetPhysics(const hxPhysics* gone) {
    if (physics == gone) physics = nullptr;
}
