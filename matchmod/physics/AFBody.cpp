// hxAFBody: construction, the range-checked setters, mass properties from the clip model, point
// velocities and forces, and the body's save record.
#include "matchmod/physics/AFBody.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"

#include <bit>
#include <cmath>

namespace {

// Builds a body, derives its mass properties, and converts between world space and the body's own
// frame. Motion is kept as spatial vectors in the current state, entries 0 to 2 linear and 3 to 5
// angular, taken about worldOrigin; the velocity and force methods work on those. Friction and
// motor directions are stored in body space and turned back with the current axis when asked for.
// Save and Restore are an untagged pair that must stay in step.
constexpr float CENTER_OF_MASS_EPSILON = 1e-4f;
// Off-diagonal inertia at most this large counts as zero: the tensor is taken as diagonal.
constexpr float DIAGONAL_INERTIA_EPSILON = 1e-3f;

// Not a number or infinite: every exponent bit set.
bool ExponentAllOnes(float value) { return (std::bit_cast<uint32_t>(value) & 0x7f800000u) == 0x7f800000u; }

void ClearScratchVector(hxVecX& v) {
    v.SetSize(6);
    v.Zero();
}

// Room for six rows of six, the matrix left empty: the steps' spatial inertias and the tree's
// factors then take no heap block in the first step of a figure.
void ReserveSpatialMatrix(hxMatX& m) {
    m.SetSize(6, 6);
    m.SetSize(0, 0);
}

}  // namespace

hxAFBody::hxAFBody() {
    ClearScratchVector(s);
    ClearScratchVector(totalForce);
    ClearScratchVector(auxForce);
    ClearScratchVector(acceleration);
    // The matrices end up 0 x 0, so an inverse inertia product asked for before a step fills the
    // matrix yields six zeros.
    for (hxMatX* m : {&inverseWorldSpatialInertia, &I, &invI, &J}) ReserveSpatialMatrix(*m);
    *next = *current;
    saved = *current;
}

hxAFBody::hxAFBody(const hxStr& bodyName, hxClipModel* model, float density) : hxAFBody() {
    name = bodyName;
    clipModel = model;
    // Name and clip model have to be set by now: the mass comes from the model and the warnings
    // print the name. A null model gives a warning and unit mass, and the pose stays at the
    // origin.
    SetDensity(density, hxMat3::IDENTITY);
    if (clipModel != nullptr) {
        current->worldOrigin = clipModel->origin;
        current->worldAxis = clipModel->axis;
    }
    *next = *current;
}

hxAFBody::~hxAFBody() { delete clipModel; }

void hxAFBody::SetClipModel(hxClipModel* model) {
    // Passing the model the body already has must not delete it. Neither mass nor pose is taken
    // from a new model here, so SetDensity has to follow if the mass is to match it.
    if (clipModel != nullptr && clipModel != model) delete clipModel;
    clipModel = model;
}

void hxAFBody::SetFriction(float linear, float angular, float contact) {
    // All three are tested before any is stored, so (0.5, 1.2, 3) changes nothing. Contact
    // friction has no upper bound. The negative defaults cannot be set again through this method.
    if (linear < 0.0f || linear > 1.0f || angular < 0.0f || angular > 1.0f || contact < 0.0f) {
        gameLocal.Warning("hxAFBody::SetFriction: friction out of range, linear = %.1f, angular = %.1f, contact = %.1f",
                          linear, angular, contact);
        return;
    }
    linearFriction = linear;
    angularFriction = angular;
    contactFriction = contact;
}

void hxAFBody::SetBouncyness(float bounce) {
    if (bounce < 0.0f || bounce > 1.0f) {
        gameLocal.Warning("hxAFBody::SetBouncyness: bouncyness out of range, bounce = %.1f", bounce);
        return;
    }
    bouncyness = bounce;
}

void hxAFBody::SetDensity(float density, const hxMat3& inertiaScale) {
    // Without a clip model there is nothing to weigh: the invalid-mass fallback below applies.
    bool weighed = clipModel != nullptr && clipModel->GetMassProperties(density, mass, centerOfMass, inertiaTensor);
    // Written as !(mass > 0) because a comparison with NaN is false, so NaN is caught along with
    // zero and negative mass. Infinity passes that test and is caught by the exponent check.
    if (!weighed || !(mass > 0.0f) || ExponentAllOnes(mass)) {
        gameLocal.Warning("hxAFBody::SetDensity: invalid mass for body '%s'", name.Text());
        // Unit mass and identity inertia replace whatever was computed, so the divisions below
        // have usable values.
        mass = 1.0f;
        centerOfMass = hxVec3(0.0f, 0.0f, 0.0f);
        inertiaTensor = hxMat3::IDENTITY;
    }
    // An offset centre only warns: (0.5, 0, 0) is logged and then stored as zero.
    if (std::fabs(centerOfMass.x) > CENTER_OF_MASS_EPSILON || std::fabs(centerOfMass.y) > CENTER_OF_MASS_EPSILON ||
        std::fabs(centerOfMass.z) > CENTER_OF_MASS_EPSILON) {
        gameLocal.Warning("hxAFBody::SetDentity: center of mass not at origin for body '%s'", name.Text());
    }
    // The body's reference point is its centre of mass.
    centerOfMass = hxVec3(0.0f, 0.0f, 0.0f);
    inverseMass = 1.0f / mass;

    // Scaling comes before the diagonal test, so a scale that brings in off-diagonal terms leads
    // to the full inversion.
    if (inertiaScale != hxMat3::IDENTITY) inertiaTensor = inertiaTensor * inertiaScale;

    // A reference, so the clearing below changes the stored tensor itself.
    hxMat3& it = inertiaTensor;
    if (std::fabs(it[0][1]) <= DIAGONAL_INERTIA_EPSILON && std::fabs(it[0][2]) <= DIAGONAL_INERTIA_EPSILON &&
        std::fabs(it[1][0]) <= DIAGONAL_INERTIA_EPSILON && std::fabs(it[1][2]) <= DIAGONAL_INERTIA_EPSILON &&
        std::fabs(it[2][0]) <= DIAGONAL_INERTIA_EPSILON && std::fabs(it[2][1]) <= DIAGONAL_INERTIA_EPSILON) {
        // Clearing the small terms keeps the tensor and its inverse a matching pair, since the
        // inverse is then just the reciprocals: a diagonal of 2, 4, 5 gives 0.5, 0.25, 0.2.
        it[0][1] = it[0][2] = 0.0f;
        it[1][0] = it[1][2] = 0.0f;
        it[2][0] = it[2][1] = 0.0f;
        inverseInertiaTensor = hxMat3(1.0f / it[0][0], 0.0f, 0.0f, 0.0f, 1.0f / it[1][1], 0.0f, 0.0f, 0.0f,
                                      1.0f / it[2][2]);
    } else {
        inverseInertiaTensor = inertiaTensor;
        inverseInertiaTensor.Invert();   // unchanged when singular
    }
}

void hxAFBody::SetFrictionDirection(const hxVec3& worldDirection) {
    // Kept in body space, the direction turns with the body. If the body's x axis points along
    // world y, world (0, 1, 0) is stored as (1, 0, 0), and GetFrictionDirection turns it back. The
    // length is not normalised.
    frictionDirection = hxAFAxisTimes(current->worldAxis, worldDirection);
    flags |= AF_BODY_USE_FRICTION_DIRECTION;
}

void hxAFBody::SetContactMotorDirection(const hxVec3& worldDirection) {
    contactMotorDirection = hxAFAxisTimes(current->worldAxis, worldDirection);
    // The flag alone marks the direction as set; the motor's velocity and force have their own
    // setters and start at zero.
    flags |= AF_BODY_USE_CONTACT_MOTOR_DIRECTION;
}

hxVec3 hxAFBody::LinearVelocity() const {
    const hxVec6& v = current->spatialVelocity;
    return hxVec3(v[0], v[1], v[2]);
}

hxVec3 hxAFBody::AngularVelocity() const {
    const hxVec6& v = current->spatialVelocity;
    return hxVec3(v[3], v[4], v[5]);
}

hxVec3 hxAFBody::GetPointVelocity(const hxVec3& point) const {
    const hxVec3 r = point - current->worldOrigin;
    // Spin adds angular velocity x r: with linear (1, 0, 0), angular (0, 0, 2) and r = (3, 0, 0)
    // the point moves at (1, 6, 0).
    return LinearVelocity() + AngularVelocity().Cross(r);
}

void hxAFBody::AddForce(const hxVec3& point, const hxVec3& force) {
    // Force (0, 0, 10) at an offset of (2, 0, 0) gives torque (0, -20, 0); a force at the origin
    // gives none. Both parts add to what earlier calls left.
    const hxVec3 torque = (point - current->worldOrigin).Cross(force);
    hxVec6& f = current->externalForce;
    f[0] += force.x;
    f[1] += force.y;
    f[2] += force.z;
    f[3] += torque.x;
    f[4] += torque.y;
    f[5] += torque.z;
}

bool hxAFBody::GetFrictionDirection(hxVec3& worldDirection) const {
    // On false the output argument is left untouched, so callers must check the result.
    if (!HasFlag(AF_BODY_USE_FRICTION_DIRECTION)) return false;
    worldDirection = frictionDirection * current->worldAxis;
    return true;
}

bool hxAFBody::GetContactMotorDirection(hxVec3& worldDirection) const {
    if (!HasFlag(AF_BODY_USE_CONTACT_MOTOR_DIRECTION)) return false;
    worldDirection = contactMotorDirection * current->worldAxis;
    return true;
}

void hxAFBody::InverseWorldSpatialInertiaMultiplyFull(float* dst, const float* v) const {
    const hxMatX& m = inverseWorldSpatialInertia;
    if (m.GetNumRows() != 6 || m.GetNumColumns() != 6) {
        for (int i = 0; i < 6; i++) dst[i] = 0.0f;
        return;
    }
    // The inline version handles this case itself; the test is repeated for direct calls.
    if (HasFlag(AF_BODY_SPATIAL_INERTIA_SPARSE)) {
        // Sparse means a diagonal linear block and a full 3 x 3 angular block, 12 products instead
        // of 36. The other entries are never looked at, so the flag may be set only while they are
        // zero.
        for (int i = 0; i < 3; i++) dst[i] = m[i][i] * v[i];
        for (int i = 3; i < 6; i++) dst[i] = m[i][3] * v[3] + m[i][4] * v[4] + m[i][5] * v[5];
        return;
    }
    // The warning stays, but a solver must not go on with an unset value: the full product.
    gameLocal.Warning("spatial inertia is not sparse for body %s", name.Text());
    // Each dst entry is written before the next row reads v, which is why the two must not
    // overlap.
    for (int i = 0; i < 6; i++) {
        float sum = 0.0f;
        for (int k = 0; k < 6; k++) sum += m[i][k] * v[k];
        dst[i] = sum;
    }
}

// Of the states only current is written. The next and saved states, the clip model, the links and
// the solver matrices are not in the record.
void hxAFBody::Save(hxSaveGame* savefile) const {
    savefile->WriteString(name.Text());
    savefile->WriteFloat(linearFriction);
    savefile->WriteFloat(angularFriction);
    savefile->WriteFloat(contactFriction);
    savefile->WriteFloat(bouncyness);
    savefile->WriteInt(clipMask);
    savefile->WriteVec3(frictionDirection);
    savefile->WriteVec3(contactMotorDirection);
    savefile->WriteFloat(contactMotorVelocity);
    savefile->WriteFloat(contactMotorForce);
    savefile->WriteFloat(mass);
    savefile->WriteFloat(inverseMass);
    savefile->WriteVec3(centerOfMass);
    savefile->WriteMat3(inertiaTensor);
    savefile->WriteMat3(inverseInertiaTensor);
    savefile->WriteVec3(current->worldOrigin);
    savefile->WriteMat3(current->worldAxis);
    savefile->WriteVec6(current->spatialVelocity);
    savefile->WriteVec6(current->externalForce);
    savefile->WriteVec3(atRestOrigin);
    savefile->WriteMat3(atRestAxis);
    savefile->WriteInt(numResponses);
    savefile->WriteInt(maxAuxiliaryIndex);
    savefile->WriteInt(maxSubTreeAuxiliaryIndex);
    savefile->WriteByte(flags);
}

// Reads must follow Save's order exactly. Mass, inertia and their inverses come back as stored, so
// no clip model is needed to work them out again.
void hxAFBody::Restore(hxRestoreGame* savefile) {
    savefile->ReadString(name);
    savefile->ReadFloat(linearFriction);
    savefile->ReadFloat(angularFriction);
    savefile->ReadFloat(contactFriction);
    savefile->ReadFloat(bouncyness);
    savefile->ReadInt(clipMask);
    savefile->ReadVec3(frictionDirection);
    savefile->ReadVec3(contactMotorDirection);
    savefile->ReadFloat(contactMotorVelocity);
    savefile->ReadFloat(contactMotorForce);
    savefile->ReadFloat(mass);
    savefile->ReadFloat(inverseMass);
    savefile->ReadVec3(centerOfMass);
    savefile->ReadMat3(inertiaTensor);
    savefile->ReadMat3(inverseInertiaTensor);
    // Read through the pointer, so the pose lands in whichever of the two records is current now;
    // next keeps what it had.
    savefile->ReadVec3(current->worldOrigin);
    savefile->ReadMat3(current->worldAxis);
    savefile->ReadVec6(current->spatialVelocity);
    savefile->ReadVec6(current->externalForce);
    savefile->ReadVec3(atRestOrigin);
    savefile->ReadMat3(atRestAxis);
    savefile->ReadInt(numResponses);
    savefile->ReadInt(maxAuxiliaryIndex);
    savefile->ReadInt(maxSubTreeAuxiliaryIndex);
    savefile->ReadByte(flags);
}
