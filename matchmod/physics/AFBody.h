// hxAFBody: one rigid body of an articulated figure, with its mass properties, its current,
// next and saved states, the tree links and the per-step scratch of the constraint solver.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/MatX.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/math/VecX.h"
#include "baselib/text/Str.h"

#include <cstdint>

class hxAFConstraint;
class hxAFTree;
class hxClipModel;
class hxRestoreGame;
class hxSaveGame;

// The physics state of a body; spatial vectors hold the linear part first.
struct hxAFBodyState {
    hxVec3 worldOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 worldAxis = hxMat3::IDENTITY;   // rows are the body's x, y and z axes in world space
    hxVec6 spatialVelocity = hxVec6::ZERO;
    hxVec6 externalForce = hxVec6::ZERO;
};

// Body flag bits; a new body has self collision and a known-zero solution.
inline constexpr uint8_t AF_BODY_CLIP_MASK_SET = 1u << 0;
inline constexpr uint8_t AF_BODY_SELF_COLLISION = 1u << 1;
inline constexpr uint8_t AF_BODY_SPATIAL_INERTIA_SPARSE = 1u << 2;
inline constexpr uint8_t AF_BODY_USE_FRICTION_DIRECTION = 1u << 3;
inline constexpr uint8_t AF_BODY_USE_CONTACT_MOTOR_DIRECTION = 1u << 4;
inline constexpr uint8_t AF_BODY_SOLUTION_ZERO = 1u << 5;
inline constexpr uint8_t AF_BODY_DEFAULT_FLAGS = AF_BODY_SELF_COLLISION | AF_BODY_SOLUTION_ZERO;

// M·v of the figure's row-vector conventions: (M[0]·v, M[1]·v, M[2]·v), a world direction in the
// frame whose axes are the rows of M.
inline hxVec3 hxAFAxisTimes(const hxMat3& m, const hxVec3& v) { return hxVec3(m[0] * v, m[1] * v, m[2] * v); }

// Each response takes a slot of this many floats (six used), so every slot stays 16-byte aligned.
inline constexpr int AF_RESPONSE_SLOT_FLOATS = 8;
static_assert(AF_RESPONSE_SLOT_FLOATS * sizeof(float) % 16 == 0, "response slots keep 16-byte alignment");

class hxAFBody {
public:
    hxAFBody();
    // The body owns the clip model from now on; its pose becomes the body's.
    hxAFBody(const hxStr& bodyName, hxClipModel* model, float density);
    ~hxAFBody();
    // current and next point into the body's own records: a copy would point into another body.
    hxAFBody(const hxAFBody&) = delete;
    hxAFBody& operator=(const hxAFBody&) = delete;

    void SetClipModel(hxClipModel* model);
    hxClipModel* GetClipModel() const { return clipModel; }
    // Out-of-range values warn and change nothing.
    void SetFriction(float linear, float angular, float contact);
    void SetBouncyness(float bounce);
    void SetDensity(float density, const hxMat3& inertiaScale = hxMat3::IDENTITY);
    void SetFrictionDirection(const hxVec3& worldDirection);
    void SetContactMotorDirection(const hxVec3& worldDirection);
    void SetContactMotorVelocity(float velocity) { contactMotorVelocity = velocity; }
    void SetContactMotorForce(float force) { contactMotorForce = force; }

    hxVec3 GetPointVelocity(const hxVec3& point) const;
    void AddForce(const hxVec3& point, const hxVec3& force);
    bool GetFrictionDirection(hxVec3& worldDirection) const;
    bool GetContactMotorDirection(hxVec3& worldDirection) const;

    hxVec3 LinearVelocity() const;
    hxVec3 AngularVelocity() const;

    // dst (6) = the inverse world spatial inertia times v (6): the sparse product, or the full one
    // with a warning for a body whose spatial inertia is not sparse. dst must not be v. Inline: the
    // auxiliary solve asks it for every row's force on each of its bodies.
    void InverseWorldSpatialInertiaMultiply(float* dst, const float* v) const {
        const hxMatX& m = inverseWorldSpatialInertia;
        if (HasFlag(AF_BODY_SPATIAL_INERTIA_SPARSE) && m.GetNumRows() == 6 && m.GetNumColumns() == 6) {
            for (int i = 0; i < 3; i++) dst[i] = m[i][i] * v[i];
            for (int i = 3; i < 6; i++) dst[i] = m[i][3] * v[3] + m[i][4] * v[4] + m[i][5] * v[5];
            return;
        }
        InverseWorldSpatialInertiaMultiplyFull(dst, v);
    }
    // The rest of it: no product for a matrix not 6 x 6, the full one otherwise.
    void InverseWorldSpatialInertiaMultiplyFull(float* dst, const float* v) const;

    bool HasFlag(uint8_t bit) const { return (flags & bit) != 0; }
    void SetFlag(uint8_t bit, bool on) { flags = on ? static_cast<uint8_t>(flags | bit) : static_cast<uint8_t>(flags & ~bit); }

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    hxStr name{"noname"};
    // Links set by the tree building; pointers in memory only, never saved.
    hxAFBody* parent = nullptr;
    hxList<hxAFBody*> children;
    hxClipModel* clipModel = nullptr;   // owned
    hxAFConstraint* primaryConstraint = nullptr;
    hxList<hxAFConstraint*> constraints;
    hxAFTree* tree = nullptr;
    // Negative frictions and bouncyness take the figure's defaults when the body is added.
    float linearFriction = -1.0f;
    float angularFriction = -1.0f;
    float contactFriction = -1.0f;
    float bouncyness = -1.0f;
    int clipMask = 0;
    hxVec3 frictionDirection{0.0f, 0.0f, 0.0f};      // body space
    hxVec3 contactMotorDirection{0.0f, 0.0f, 0.0f};  // body space
    float contactMotorVelocity = 0.0f;
    float contactMotorForce = 0.0f;
    float mass = 1.0f;
    float inverseMass = 1.0f;
    hxVec3 centerOfMass{0.0f, 0.0f, 0.0f};
    hxMat3 inertiaTensor = hxMat3::IDENTITY;
    hxMat3 inverseInertiaTensor = hxMat3::IDENTITY;
    hxAFBodyState state[2];
    hxAFBodyState* current = &state[0];
    hxAFBodyState* next = &state[1];
    hxAFBodyState saved;
    hxVec3 atRestOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 atRestAxis = hxMat3::IDENTITY;
    // Solver scratch of one step.
    hxMatX inverseWorldSpatialInertia;
    hxMatX I;      // world spatial inertia, reduced by the tree factoring
    hxMatX invI;   // factored inverse
    hxMatX J;      // transformed constraint matrix, 6 x rows of the primary constraint
    hxVecX s;
    hxVecX totalForce;
    hxVecX auxForce;
    hxVecX acceleration;
    // Storage of one auxiliary solve: AF_RESPONSE_SLOT_FLOATS floats per response.
    float* response = nullptr;
    // Where set, the same responses as six runs, one per float of a slot, each run
    // responseColumnStride floats: response n's float q at q * stride + n. The batched responses
    // write only these, straight from their lanes.
    float* responseColumns = nullptr;
    int responseColumnStride = 0;
    int* responseIndex = nullptr;
    int numResponses = 0;
    int maxAuxiliaryIndex = 0;
    int maxSubTreeAuxiliaryIndex = 0;
    uint8_t flags = AF_BODY_DEFAULT_FLAGS;
};
