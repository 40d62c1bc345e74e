// hxAFConstraint, the base of the figure's constraints: its defaults, row sizing, the force a
// solve applied through it, and the base save record every kind starts with.
#include "matchmod/physics/AFConstraint.h"

#include "baselib/math/Math.h"
#include "baselib/simd/Simd.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Physics_AF.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cmath>

const float AF_CONSTRAINT_EPSILON_VECTOR[AF_CONSTRAINT_ROWS] = {1e-7f, 1e-7f, 1e-7f, 1e-7f, 1e-7f, 1e-7f};

float hxAFClampCorrection(float value) { return std::clamp(value, -AF_CORRECTION_CLAMP, AF_CORRECTION_CLAMP); }

void hxAFPointRows(hxMatX& rows, const hxVec3& a, float sign) {
    // Every element is written, so the rows are not cleared first.
    rows.SetSize(3, 6);
    // Skew(a) has the rows (0, -a.z, a.y), (a.z, 0, -a.x), (-a.y, a.x, 0).
    const float skew[3][3] = {{0.0f, -a.z, a.y}, {a.z, 0.0f, -a.x}, {-a.y, a.x, 0.0f}};
    for (int i = 0; i < 3; i++) {
        float* row = rows[i];
        for (int k = 0; k < 3; k++) row[k] = k == i ? sign : 0.0f;
        for (int k = 0; k < 3; k++) row[3 + k] = -sign * skew[i][k];
    }
}

void hxAFPerpendicularPair(const hxVec3& a, hxVec3& u, hxVec3& v) {
    if (std::fabs(a.z) > 0.7f) {
        const float l = a.y * a.y + a.z * a.z;
        const float s = hxMath::InvSqrt(l);
        v = hxVec3(0.0f, a.z * s, -a.y * s);
        u = hxVec3(l * s, -a.x * a.y * s, -a.x * a.z * s);
    } else {
        const float l = a.x * a.x + a.y * a.y;
        const float s = hxMath::InvSqrt(l);
        u = hxVec3(-a.y * s, a.x * s, 0.0f);
        v = hxVec3(-a.z * a.x * s, -a.z * a.y * s, l * s);
    }
}

void hxAFDrawLine(const hxVec4& colour, const hxVec3& start, const hxVec3& end) {
    if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->DrawDebugLine(colour, start, end, 0, false);
}

void hxAFDrawArrow(const hxVec4& colour, const hxVec3& start, const hxVec3& end, int size) {
    if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->DrawDebugArrow(colour, start, end, size, 0);
}

uint8_t hxAFConstraintFlags::ToByte() const {
    return static_cast<uint8_t>((primaryAllowed ? 1u : 0u) | (frameConstraint ? 2u : 0u) | (noCollision ? 4u : 0u) |
                                (isPrimary ? 8u : 0u) | (isZero ? 16u : 0u));
}

void hxAFConstraintFlags::FromByte(uint8_t bits) {
    primaryAllowed = (bits & 1u) != 0;
    frameConstraint = (bits & 2u) != 0;
    noCollision = (bits & 4u) != 0;
    isPrimary = (bits & 8u) != 0;
    isZero = (bits & 16u) != 0;
}

hxAFConstraint::hxAFConstraint() {
    lo.SetSize(AF_CONSTRAINT_ROWS);
    hi.SetSize(AF_CONSTRAINT_ROWS);
    e.SetSize(AF_CONSTRAINT_ROWS);
    StartBounds();
}

hxAFConstraint::hxAFConstraint(hxAFRowStorage& storage) {
    J1.SetData(0, AF_CONSTRAINT_ROWS, storage.J1);
    J2.SetData(0, AF_CONSTRAINT_ROWS, storage.J2);
    hxVecX* const vectors[7] = {&c1, &c2, &s, &lm, &lo, &hi, &e};
    for (int i = 0; i < 7; i++) vectors[i]->SetData(0, storage.vectors[i]);
    lo.SetSize(AF_CONSTRAINT_ROWS);
    hi.SetSize(AF_CONSTRAINT_ROWS);
    e.SetSize(AF_CONSTRAINT_ROWS);
    StartBounds();
}

void hxAFConstraint::StartBounds() {
    for (int i = 0; i < AF_CONSTRAINT_ROWS; i++) {
        lo[i] = -hxMath::INFINITE;
        hi[i] = hxMath::INFINITE;
        e[i] = AF_CONSTRAINT_EPSILON_VECTOR[i];
    }
}

void hxAFConstraint::SetBody1(hxAFBody* body) {
    if (body1 == body) return;
    body1 = body;
    if (physics != nullptr) physics->SetChanged();
}

void hxAFConstraint::SetBody2(hxAFBody* body) {
    if (body2 == body) return;
    body2 = body;
    if (physics != nullptr) physics->SetChanged();
}

void hxAFConstraint::GetForce(const hxAFBody* body, hxVec6& force) {
    // Borrowed storage is cleared up to a multiple of four floats.
    alignas(16) float v[8];
    hxVecX forceVec(AF_CONSTRAINT_ROWS, v);
    // A constraint whose rows were never sized has no force on anyone.
    if (body != nullptr && body == body1 && J1.GetNumRows() == lm.GetSize()) {
        activeSIMD->MatX_TransposeMulVecX(forceVec, J1, lm);
    } else if (body != nullptr && body == body2 && J2.GetNumRows() == lm.GetSize()) {
        activeSIMD->MatX_TransposeMulVecX(forceVec, J2, lm);
    } else {
        activeSIMD->ZeroFloats(v, AF_CONSTRAINT_ROWS);
    }
    for (int i = 0; i < AF_CONSTRAINT_ROWS; i++) force[i] = v[i];
}

const hxAFBody* hxAFConstraint::Master() const {
    if (body2 != nullptr) return body2;
    return physics != nullptr ? physics->MasterBody() : nullptr;
}

void hxAFConstraint::GetCenter(hxVec3& center) { center = hxVec3(0.0f, 0.0f, 0.0f); }

void hxAFConstraint::InitJoint(int kind, const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2, int n) {
    type = kind;
    name = constraintName;
    body1 = b1;
    body2 = b2;
    ResizeRows(n);
    flags.primaryAllowed = true;
    flags.noCollision = true;
    // A joint may become primary: room for its factors (at most six rows by six) now, left
    // empty, so the tree's first factoring takes no heap blocks.
    for (hxMatX* m : {&invI, &J}) {
        m->SetSize(AF_CONSTRAINT_ROWS, AF_CONSTRAINT_ROWS);
        m->SetSize(0, 0);
    }
}

void hxAFConstraint::ResizeRows(int n) {
    J1.Zero(n, AF_CONSTRAINT_ROWS);
    J2.Zero(n, AF_CONSTRAINT_ROWS);
    c1.Zero(n);
    c2.Zero(n);
    s.Zero(n);
    lm.Zero(n);
}

void hxAFConstraint::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(type);
    savefile->WriteString(name.Text());
    for (int32_t index : boxIndex) savefile->WriteInt(index);
    savefile->WriteInt(firstIndex);
    savefile->WriteByte(flags.ToByte());
}

void hxAFConstraint::Restore(hxRestoreGame* savefile) {
    // The kind stands as constructed; the figure compares the stored one.
    savefile->ReadInt(restoredType);
    savefile->ReadString(name);
    for (int32_t& index : boxIndex) savefile->ReadInt(index);
    savefile->ReadInt(firstIndex);
    uint8_t bits = 0;
    savefile->ReadByte(bits);
    flags.FromByte(bits);
}
