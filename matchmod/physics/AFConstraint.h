// hxAFConstraint: the base of every constraint between the bodies of an articulated figure (rows,
// bounds, box index, flags, save record), and the declarations of its seventeen kinds. The
// kinds' code lives in one file per family (AFJoints, AFLimits, AFHinge, AFSlider, AFSpring,
// AFContact, AFFriction).
#pragma once

#include "baselib/math/Math.h"
#include "baselib/math/MatX.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/math/VecX.h"
#include "baselib/text/Str.h"
#include "matchmod/physics/AFBody.h"
#include "collision/CollisionModel.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

class hxPhysics_AF;
class hxRotation;

inline constexpr int AF_CONSTRAINT_ROWS = 6;
// The per-row LCP epsilon every constraint starts with.
extern const float AF_CONSTRAINT_EPSILON_VECTOR[AF_CONSTRAINT_ROWS];

// Kind numbers; 7 and 8 belong to no kind, and the cylindrical joint and the line keep 0.
enum hxAFConstraintType : int32_t {
    CONSTRAINT_INVALID = 0,
    CONSTRAINT_FIXED = 1,
    CONSTRAINT_BALLANDSOCKETJOINT = 2,
    CONSTRAINT_UNIVERSALJOINT = 3,
    CONSTRAINT_HINGE = 4,
    CONSTRAINT_HINGESTEERING = 5,
    CONSTRAINT_SLIDER = 6,
    CONSTRAINT_PLANE = 9,
    CONSTRAINT_SPRING = 10,
    CONSTRAINT_CONTACT = 11,
    CONSTRAINT_FRICTION = 12,
    CONSTRAINT_CONELIMIT = 13,
    CONSTRAINT_PYRAMIDLIMIT = 14,
};

// The constraints' normalising: by the inverse square root of the squared length, and only when
// that is not zero, so a zero vector stays zero.
// Inline: every step normalises each body's axes and its contacts' directions.
inline hxVec3 hxAFNormalized(const hxVec3& v) {
    const float lengthSqr = v.LengthSqr();
    return lengthSqr != 0.0f ? v * hxMath::InvSqrt(lengthSqr) : v;
}

// Joints correct position and orientation errors by this share of the inverse time step per
// step; every right-hand side stays within the clamp.
inline constexpr float AF_ERROR_CORRECTION = 0.5f;
inline constexpr float AF_CORRECTION_CLAMP = 256.0f;
float hxAFClampCorrection(float value);

// count floats from p, count a multiple of four: the blocks' storage holds whole groups.
inline void hxAFClearGroups(float* p, int count) {
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    // A 6 x 6 block is nine groups, a joint's or contact's rows fewer.
    switch (count / 4) {
        case 9: _mm_storeu_ps(p + 32, zero); [[fallthrough]];
        case 8: _mm_storeu_ps(p + 28, zero); [[fallthrough]];
        case 7: _mm_storeu_ps(p + 24, zero); [[fallthrough]];
        case 6: _mm_storeu_ps(p + 20, zero); [[fallthrough]];
        case 5: _mm_storeu_ps(p + 16, zero); [[fallthrough]];
        case 4: _mm_storeu_ps(p + 12, zero); [[fallthrough]];
        case 3: _mm_storeu_ps(p + 8, zero); [[fallthrough]];
        case 2: _mm_storeu_ps(p + 4, zero); [[fallthrough]];
        case 1: _mm_storeu_ps(p, zero); [[fallthrough]];
        case 0: return;
        default: break;
    }
#endif
    std::memset(p, 0, size_t(count) * sizeof(float));
}

// m = rows x columns of zeros, v = length zeros. Every step clears each contact's and joint's
// few rows: stores of a known count, inline where a call per block cost more than the clearing.
inline void hxAFZero(hxMatX& m, int rows, int columns) {
    m.SetSize(rows, columns);
    hxAFClearGroups(m.ToFloatPtr(), hxRoundFloatCount(rows * columns));
}
inline void hxAFZero(hxVecX& v, int length) {
    v.SetSize(length);
    hxAFClearGroups(v.ToFloatPtr(), hxRoundFloatCount(length));
}

// Rows of the form [I, -Skew(a)] or their negation: a point a from a body's origin moving with it.
void hxAFPointRows(hxMatX& rows, const hxVec3& a, float sign);

// Two directions u and v normal to the unit vector a, with v = a x u: the hinge's and the
// slider's axis rows.
void hxAFPerpendicularPair(const hxVec3& a, hxVec3& u, hxVec3& v);

// Debug lines and arrows on the game's render world, lifetime 0 and no depth test; nothing
// without a render world.
void hxAFDrawLine(const hxVec4& colour, const hxVec3& start, const hxVec3& end);
void hxAFDrawArrow(const hxVec4& colour, const hxVec3& start, const hxVec3& end, int size);

// The flags byte; saves keep it as one raw byte in this bit order.
struct hxAFConstraintFlags {
    bool primaryAllowed = false;    // may become the primary constraint of its body1
    bool frameConstraint = false;   // joins the figure's frame constraints for one step
    bool noCollision = false;       // body1 and body2 are not tested against each other
    bool isPrimary = false;         // kept by the tree building
    bool isZero = false;            // solver scratch: s is known to be zero

    uint8_t ToByte() const;
    void FromByte(uint8_t bits);
};

// Room for every row a constraint can have: J1 and J2 of six rows, the seven vectors of six
// entries in whole groups of four. A contact and its friction keep theirs inside themselves, so
// the step's new contacts take no blocks of their own from the heap.
struct hxAFRowStorage {
    static constexpr int MATRIX_FLOATS = AF_CONSTRAINT_ROWS * AF_CONSTRAINT_ROWS;
    static constexpr int VECTOR_FLOATS = (AF_CONSTRAINT_ROWS + 3) & ~3;
    alignas(16) float J1[MATRIX_FLOATS];
    alignas(16) float J2[MATRIX_FLOATS];
    alignas(16) float vectors[7][VECTOR_FLOATS];
};

class hxAFConstraint {
public:
    hxAFConstraint();
    // The rows live in the storage given, which outlives the constraint; no row count ever
    // exceeds AF_CONSTRAINT_ROWS, so it never runs out.
    explicit hxAFConstraint(hxAFRowStorage& storage);
    virtual ~hxAFConstraint() = default;
    hxAFConstraint(const hxAFConstraint&) = delete;
    hxAFConstraint& operator=(const hxAFConstraint&) = delete;

    // A changed body marks the figure changed, so the next step rebuilds its trees.
    virtual void SetBody1(hxAFBody* body);
    virtual void SetBody2(hxAFBody* body);
    virtual void DebugDraw() {}
    // Force (first three) and torque the last solve applied to the body; zero for another body.
    virtual void GetForce(const hxAFBody* body, hxVec6& force);
    // Move world-fixed data only (what is held in world space for want of a body2).
    virtual void Translate(const hxVec3&) {}
    virtual void Rotate(const hxRotation&) {}
    virtual void GetCenter(hxVec3& center);
    virtual void Save(hxSaveGame* savefile) const;
    virtual void Restore(hxRestoreGame* savefile);
    virtual void EvaluateRows(float) {}
    virtual void ApplyFriction(float) {}

    // J1 and J2 become n x 6 and c1, c2, s and lm n entries, all zero; bounds, e and the box
    // indexes stay.
    void ResizeRows(int n);
    // A joint's start: its kind, name and two bodies, n rows, in the primary tree and without
    // collisions between its bodies.
    void InitJoint(int kind, const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2, int n);
    const hxVecX& RowForces() const { return lm; }
    // body2, or the figure's master body for a constraint to the world; null for neither.
    const hxAFBody* Master() const;
    int NumRows() const { return J1.GetNumRows(); }

    int32_t type = CONSTRAINT_INVALID;
    hxStr name{"noname"};
    // The kind the last restore read, for the figure to compare with its own.
    int32_t restoredType = CONSTRAINT_INVALID;
    // Links: pointers in memory only, never saved.
    hxAFBody* body1 = nullptr;
    hxAFBody* body2 = nullptr;   // null: the world
    hxPhysics_AF* physics = nullptr;
    hxMatX J1, J2;
    hxVecX c1, c2;
    hxVecX lo, hi, e;   // six entries each
    hxAFConstraint* boxConstraint = nullptr;
    int32_t boxIndex[AF_CONSTRAINT_ROWS] = {-1, -1, -1, -1, -1, -1};
    hxMatX invI;
    hxMatX J;
    hxVecX s;
    hxVecX lm;
    int32_t firstIndex = 0;
    hxAFConstraintFlags flags;

private:
    // lo, hi and e of six entries: unbounded, with the starting epsilon.
    void StartBounds();
};

// =============================================================================================
// Limits
// =============================================================================================

class hxAFConstraint_ConeLimit : public hxAFConstraint {
public:
    hxAFConstraint_ConeLimit();
    void Setup(hxAFBody* b1, hxAFBody* b2, const hxVec3& coneAnchor2, const hxVec3& coneAxis2, float coneAngle,
               const hxVec3& body1Axis1);
    void SetAnchor(const hxVec3& coneAnchor2) { coneAnchor = coneAnchor2; }
    void SetBody1Axis(const hxVec3& axis1) { body1Axis = axis1; }
    void SetEpsilon(float e2) { epsilon = e2; }
    // True when body1's axis left the cone and a row joined the figure's frame constraints.
    bool Add(hxPhysics_AF* phys, float invTimeStep);
    void DebugDraw() override;
    void Translate(const hxVec3& translation) override;
    void Rotate(const hxRotation& rotation) override;
    void Save(hxSaveGame* savefile) const override;
    void Restore(hxRestoreGame* savefile) override;

    hxVec3 coneAnchor{0.0f, 0.0f, 0.0f};
    hxVec3 coneAxis{0.0f, 0.0f, 0.0f};
    hxVec3 body1Axis{0.0f, 0.0f, 0.0f};
    float cosAngle = 0.0f;       // of half the opening angle
    float sinHalfAngle = 0.0f;   // of a quarter of it
    float cosHalfAngle = 0.0f;
    float epsilon = 0.0f;        // carried by saves only
};

class hxAFConstraint_PyramidLimit : public hxAFConstraint {
public:
    hxAFConstraint_PyramidLimit();
    void Setup(hxAFBody* b1, hxAFBody* b2, const hxVec3& pyramidAnchor2, const hxVec3& pyramidAxis,
               const hxVec3& baseAxis, float angle1, float angle2, const hxVec3& body1Axis1);
    void SetAnchor(const hxVec3& pyramidAnchor2) { pyramidAnchor = pyramidAnchor2; }
    void SetBody1Axis(const hxVec3& axis1) { body1Axis = axis1; }
    void SetEpsilon(float e2) { epsilon = e2; }
    // True when body1's axis left the pyramid and a row joined the figure's frame constraints.
    bool Add(hxPhysics_AF* phys, float invTimeStep);
    void DebugDraw() override;
    void Translate(const hxVec3& translation) override;
    void Rotate(const hxRotation& rotation) override;
    void Save(hxSaveGame* savefile) const override;
    void Restore(hxRestoreGame* savefile) override;

    hxVec3 pyramidAnchor{0.0f, 0.0f, 0.0f};
    hxMat3 pyramidBasis = hxMat3::IDENTITY;
    hxVec3 body1Axis{0.0f, 0.0f, 0.0f};
    float cosAngle[2] = {0.0f, 0.0f};
    float sinHalfAngle[2] = {0.0f, 0.0f};
    float cosHalfAngle[2] = {0.0f, 0.0f};
    float epsilon = 0.0f;   // carried by saves only
};

// =============================================================================================
// Joints
// =============================================================================================

class hxAFConstraint_Fixed : public hxAFConstraint {
public:
    // Captures the bodies' current relative pose: both must be posed before.
    hxAFConstraint_Fixed(const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2);
    // A changed body captures the pose again, so the weld holds the pose of that moment.
    void SetBody1(hxAFBody* body) override;
    void SetBody2(hxAFBody* body) override;
    void EvaluateRows(float invTimeStep) override;
    void DebugDraw() override;
    void Translate(const hxVec3& translation) override;
    void Rotate(const hxRotation& rotation) override;
    void GetCenter(hxVec3& center) override;
    void Save(hxSaveGame* savefile) const override;
    void Restore(hxRestoreGame* savefile) override;

    hxVec3 offset{0.0f, 0.0f, 0.0f};
    hxMat3 relativeAxis = hxMat3::IDENTITY;

private:
    void CaptureOffset();
};

class hxAFConstraint_BallAndSocketJointFriction;
class hxAFConstraint_UniversalJointFriction;
class hxAFConstraint_HingeFriction;
class hxAFConstraint_HingeSteering;
class hxAFConstraint_ContactFriction;
class hxAFConstraint_Contact;

class hxAFConstraint_BallAndSocketJoint : public hxAFConstraint {
public:
    hxAFConstraint_BallAndSocketJoint(const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2);
    ~hxAFConstraint_BallAndSocketJoint() override;
    void SetAnchor(const hxVec3& worldPosition);
    // World-space arguments; each limit kind deletes the other.
    void SetConeLimit(const hxVec3& coneAxis, float coneAngle, const hxVec3& body1Axis);
    void SetPyramidLimit(const hxVec3& pyramidAxis, const hxVec3& baseAxis, float angle1, float angle2,
                         const hxVec3& body1Axis);
    void SetNoLimit();
    void SetLimitEpsilon(float e2);
    hxVec3 GetWorldAnchor() const;
    float GetFriction() const;
    void EvaluateRows(float invTimeStep) override;
    void ApplyFriction(float invTimeStep) override;
    void DebugDraw() override;
    void GetForce(const hxAFBody* body, hxVec6& force) override { hxAFConstraint::GetForce(body, force); }
    void Translate(const hxVec3& translation) override;
    void Rotate(const hxRotation& rotation) override;
    void GetCenter(hxVec3& center) override;
    void Save(hxSaveGame* savefile) const override;
    void Restore(hxRestoreGame* savefile) override;

    hxVec3 anchor1{0.0f, 0.0f, 0.0f};
    hxVec3 anchor2{0.0f, 0.0f, 0.0f};
    float friction = 0.0f;
    hxAFConstraint_ConeLimit* coneLimit = nullptr;        // owned
    hxAFConstraint_PyramidLimit* pyramidLimit = nullptr;  // owned
    hxAFConstraint_BallAndSocketJointFriction* frictionConstraint = nullptr;   // owned
};

class hxAFConstraint_BallAndSocketJointFriction : public hxAFConstraint {
public:
    hxAFConstraint_BallAndSocketJointFriction();
    void Setup(hxAFConstraint_BallAndSocketJoint* owner);
    // False, and nothing added, when the friction bound is zero.
    bool Add(hxPhysics_AF* phys, float invTimeStep);

    hxAFConstraint_BallAndSocketJoint* joint = nullptr;   // the owner
};

class hxAFConstraint_UniversalJoint : public hxAFConstraint {
public:
    hxAFConstraint_UniversalJoint(const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2);
    ~hxAFConstraint_UniversalJoint() override;
    void SetAnchor(const hxVec3& worldPosition);
    void SetShafts(const hxVec3& worldShaft1, const hxVec3& worldShaft2);
    // World-space arguments; shaft1 is the limit's body1 axis. Each limit kind deletes the other.
    void SetConeLimit(const hxVec3& coneAxis, float coneAngle);
    void SetPyramidLimit(const hxVec3& pyramidAxis, const hxVec3& baseAxis, float angle1, float angle2);
    void SetNoLimit();
    void SetLimitEpsilon(float e2);
    hxVec3 GetWorldAnchor() const;
    float GetFriction() const;
    void EvaluateRows(float invTimeStep) override;
    void ApplyFriction(float invTimeStep) override;
    void DebugDraw() override;
    void GetForce(const hxAFBody* body, hxVec6& force) override { hxAFConstraint::GetForce(body, force); }
    void Translate(const hxVec3& translation) override;
    void Rotate(const hxRotation& rotation) override;
    void GetCenter(hxVec3& center) override;
    void Save(hxSaveGame* savefile) const override;
    void Restore(hxRestoreGame* savefile) override;

    hxVec3 anchor1{0.0f, 0.0f, 0.0f};
    hxVec3 anchor2{0.0f, 0.0f, 0.0f};
    hxVec3 shaft1{0.0f, 0.0f, 0.0f};
    hxVec3 shaft2{0.0f, 0.0f, 0.0f};
    hxVec3 axis1{0.0f, 0.0f, 0.0f};
    hxVec3 axis2{0.0f, 0.0f, 0.0f};
    float friction = 0.0f;
    hxAFConstraint_ConeLimit* coneLimit = nullptr;        // owned
    hxAFConstraint_PyramidLimit* pyramidLimit = nullptr;  // owned
    hxAFConstraint_UniversalJointFriction* frictionConstraint = nullptr;   // owned
};

class hxAFConstraint_UniversalJointFriction : public hxAFConstraint {
public:
    hxAFConstraint_UniversalJointFriction();
    void Setup(hxAFConstraint_UniversalJoint* owner);
    // False, and nothing added, when the friction bound is zero.
    bool Add(hxPhysics_AF* phys, float invTimeStep);

    hxAFConstraint_UniversalJoint* joint = nullptr;   // the owner
};

// Declared and never built by the game: the base behaviour with no rows.
class hxAFConstraint_CylindricalJoint : public hxAFConstraint {
public:
    hxAFConstraint_CylindricalJoint(const hxStr&, hxAFBody*, hxAFBody*) {}
};

class hxAFConstraint_Hinge : public hxAFConstraint {
public:
    hxAFConstraint_Hinge(const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2);
    ~hxAFConstraint_Hinge() override;
    void SetAnchor(const hxVec3& worldPosition);
    void SetAxis(const hxVec3& worldAxis);
    hxVec3 GetWorldAnchor() const;
    hxVec3 GetWorldAxis() const;
    // World-space arguments; a steering the hinge has stays.
    void SetLimit(const hxVec3& coneAxis, float coneAngle, const hxVec3& body1Axis);
    void SetNoLimit();
    void SetLimitEpsilon(float e2);
    // Drops the cone limit; the steering is made on first use.
    void SetSteerAngle(float degrees);
    void SetSteerSpeed(float speed);
    // Degrees from the pose the hinge was made in; a hinge to the world measures against it.
    float GetAngle() const;
    float GetFriction() const;
    void EvaluateRows(float invTimeStep) override;
    void ApplyFriction(float invTimeStep) override;
    void DebugDraw() override;
    void GetForce(const hxAFBody* body, hxVec6& force) override { hxAFConstraint::GetForce(body, force); }
    void Translate(const hxVec3& translation) override;
    void Rotate(const hxRotation& rotation) override;
    void GetCenter(hxVec3& center) override;
    void Save(hxSaveGame* savefile) const override;
    void Restore(hxRestoreGame* savefile) override;

    hxVec3 anchor1{0.0f, 0.0f, 0.0f};
    hxVec3 anchor2{0.0f, 0.0f, 0.0f};
    hxVec3 axis1{0.0f, 0.0f, 0.0f};
    hxVec3 axis2{0.0f, 0.0f, 0.0f};
    hxMat3 relativeAxis = hxMat3::IDENTITY;   // the zero of the hinge angle
    float friction = 0.0f;
    hxAFConstraint_ConeLimit* coneLimit = nullptr;          // owned
    hxAFConstraint_HingeSteering* steering = nullptr;       // owned
    hxAFConstraint_HingeFriction* frictionConstraint = nullptr;   // owned
};

class hxAFConstraint_HingeFriction : public hxAFConstraint {
public:
    hxAFConstraint_HingeFriction();
    void Setup(hxAFConstraint_Hinge* owner);
    // False, and nothing added, when the friction bound is zero.
    bool Add(hxPhysics_AF* phys, float invTimeStep);

    hxAFConstraint_Hinge* joint = nullptr;   // the owner
};

class hxAFConstraint_HingeSteering : public hxAFConstraint {
public:
    hxAFConstraint_HingeSteering();
    void Setup(hxAFConstraint_Hinge* owner);
    // The row that turns the hinge towards the steer angle; always true.
    bool Add(hxPhysics_AF* phys, float invTimeStep);
    void SetSteerAngle(float degrees) { steerAngle = degrees; }
    void SetSteerSpeed(float speed) { steerSpeed = speed; }
    // Only the three floats, no base record.
    void Save(hxSaveGame* savefile) const override;
    void Restore(hxRestoreGame* savefile) override;

    hxAFConstraint_Hinge* joint = nullptr;   // the owner
    float steerAngle = 0.0f;   // degrees
    float steerSpeed = 0.0f;   // degrees per step; 0 is unbounded
    float epsilon = 1e-7f;     // carried by saves only
};

class hxAFConstraint_Slider : public hxAFConstraint {
public:
    hxAFConstraint_Slider(const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2);
    void SetAxis(const hxVec3& worldAxis);
    void EvaluateRows(float invTimeStep) override;
    void DebugDraw() override;
    void Translate(const hxVec3& translation) override;
    void Rotate(const hxRotation& rotation) override;
    // Body1's rest origin less its current origin: a difference, not a world point.
    void GetCenter(hxVec3& center) override;
    void Save(hxSaveGame* savefile) const override;
    void Restore(hxRestoreGame* savefile) override;

    hxVec3 axis{0.0f, 0.0f, 0.0f};
    hxVec3 offset{0.0f, 0.0f, 0.0f};
    hxMat3 relativeAxis = hxMat3::IDENTITY;
};

// Declared and never built by the game: the base behaviour with no rows.
class hxAFConstraint_Line : public hxAFConstraint {
public:
    hxAFConstraint_Line(const hxStr&, hxAFBody*, hxAFBody*) {}
};

class hxAFConstraint_Plane : public hxAFConstraint {
public:
    hxAFConstraint_Plane(const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2);
    void SetPlane(const hxVec3& normal, const hxVec3& worldPosition);
    void EvaluateRows(float invTimeStep) override;
    void DebugDraw() override;
    void Translate(const hxVec3& translation) override;
    void Rotate(const hxRotation& rotation) override;
    void Save(hxSaveGame* savefile) const override;
    void Restore(hxRestoreGame* savefile) override;

    hxVec3 anchor1{0.0f, 0.0f, 0.0f};
    hxVec3 anchor2{0.0f, 0.0f, 0.0f};
    hxVec3 planeNormal{0.0f, 0.0f, 0.0f};
};

class hxAFConstraint_Spring : public hxAFConstraint {
public:
    hxAFConstraint_Spring(const hxStr& constraintName, hxAFBody* b1, hxAFBody* b2);
    void SetAnchor(const hxVec3& worldPosition1, const hxVec3& worldPosition2);
    void SetSpring(float stretchConstant, float compressConstant, float dampingConstant, float rest);
    void SetLimit(float minimum, float maximum);
    // Applies the spring force to the bodies' external forces and fills a limit row when the
    // length is outside its limits (no rows otherwise).
    void EvaluateRows(float invTimeStep) override;
    void DebugDraw() override;
    void Translate(const hxVec3& translation) override;
    void Rotate(const hxRotation& rotation) override;
    void GetCenter(hxVec3& center) override;
    void Save(hxSaveGame* savefile) const override;
    void Restore(hxRestoreGame* savefile) override;

    hxVec3 anchor1{0.0f, 0.0f, 0.0f};
    hxVec3 anchor2{0.0f, 0.0f, 0.0f};
    float stretch = 1.0f;
    float compress = 1.0f;
    float damping = 1.0f;
    float restLength = 0.0f;
    float minLength = 0.0f;
    float maxLength = 0.0f;   // 0: no maximum
};

// =============================================================================================
// Contacts
// =============================================================================================

class hxAFConstraint_ContactFriction : public hxAFConstraint {
public:
    hxAFConstraint_ContactFriction();
    void Setup(hxAFConstraint_Contact* owner);
    // Friction rows bounded by the contact's normal force, and a contact motor row; always true.
    bool Add(hxPhysics_AF* phys, float invTimeStep);

    hxAFConstraint_Contact* contactConstraint = nullptr;   // the owner

private:
    hxAFRowStorage rowStorage;
};

class hxAFConstraint_Contact : public hxAFConstraint {
public:
    hxAFConstraint_Contact();
    // Fills the one row for this step: a pushing force along the normal that asks for the
    // bounce of the approaching speed. Contacts are found ahead of a body, so one still apart
    // by a gap lets the body close that gap within the step (at the inverse time step given;
    // 0 holds the body where it is). The figure is not marked changed.
    void Setup(hxAFBody* b1, hxAFBody* b2, const hxContactInfo& contactInfo, float invTimeStep = 0.0f);
    const hxContactInfo& GetContact() const { return contact; }
    // The speed along the normal at which the bodies may still approach this step.
    float ClosingSpeed() const { return closingSpeed; }
    void ApplyFriction(float invTimeStep) override;
    void DebugDraw() override;
    void GetCenter(hxVec3& center) override;

    hxContactInfo contact{};
    // The friction below once a step first asked for it; null before.
    hxAFConstraint_ContactFriction* frictionConstraint = nullptr;
    float closingSpeed = 0.0f;

private:
    hxAFRowStorage rowStorage;
    hxAFConstraint_ContactFriction friction;
};
