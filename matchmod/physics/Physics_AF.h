// The articulated-figure solver in its least form: the constraint's per-row epsilon vector, the
// timers that time the figure's evaluation, and the figure's physics with its bodies.
#pragma once

#include "baselib/Timer.h"
#include "baselib/containers/List.h"
#include "baselib/math/MatX.h"
#include "baselib/math/VecX.h"
#include "baselib/text/Str.h"
#include "matchmod/physics/Physics_LeastBody.h"

#include <cstdint>

inline constexpr int AF_CONSTRAINT_ROWS = 6;
// The epsilon every constraint row starts with.
extern const float AF_CONSTRAINT_EPSILON_VECTOR[AF_CONSTRAINT_ROWS];

// Constraint kinds; contacts are 11.
enum hxAFConstraintType : int32_t {
    CONSTRAINT_CONTACT = 11,
};

// Constraint flag bits; a new contact has bit 0 clear and bit 1 set.
inline constexpr uint32_t AF_CONSTRAINT_FLAG_BIT0 = 1u << 0;
inline constexpr uint32_t AF_CONSTRAINT_FLAG_BIT1 = 1u << 1;

class hxAFConstraint {
public:
    hxAFConstraint();
    virtual ~hxAFConstraint() = default;
    hxAFConstraint(const hxAFConstraint&) = delete;
    hxAFConstraint& operator=(const hxAFConstraint&) = delete;

    float epsilon[AF_CONSTRAINT_ROWS];
    hxStr name;
    int32_t type = 0;
    uint32_t flags = 0;
    // The jacobians of the two bodies and the constraint's right side, bounds and boxing rows.
    hxMatX J1, J2;
    hxVecX c1, c2, lo, hi;
};

// The kinds that release nothing of their own.
class hxAFConstraint_PyramidLimit : public hxAFConstraint {};
class hxAFConstraint_ConeLimit : public hxAFConstraint {};
class hxAFConstraint_ContactFriction : public hxAFConstraint {};
class hxAFConstraint_Spring : public hxAFConstraint {};
class hxAFConstraint_Plane : public hxAFConstraint {};
class hxAFConstraint_Line : public hxAFConstraint {};
class hxAFConstraint_Slider : public hxAFConstraint {};
class hxAFConstraint_HingeSteering : public hxAFConstraint {};
class hxAFConstraint_HingeFriction : public hxAFConstraint {};
class hxAFConstraint_CylindricalJoint : public hxAFConstraint {};
class hxAFConstraint_UniversalJointFriction : public hxAFConstraint {};
class hxAFConstraint_BallAndSocketJointFriction : public hxAFConstraint {};
class hxAFConstraint_Fixed : public hxAFConstraint {};

class hxAFConstraint_Contact : public hxAFConstraint {
public:
    // The solver's factory of contact constraints: named "contact", one zero row of 6 columns
    // in each jacobian and one zero element in each vector, no friction constraint yet.
    static hxAFConstraint_Contact* Create();

    hxAFConstraint_ContactFriction* friction = nullptr;   // not owned
};

// Evaluation timers: the whole evaluation, primary constraints, auxiliary constraints, the LCP
// solution and collision detection.
extern hxTimer timer_total, timer_pc, timer_ac, timer_lcp, timer_collision;

// One body of a figure with its pose; the solver's state of it comes later.
class hxAFBody {
public:
    explicit hxAFBody(const char* bodyName, int joint = -1) : name(bodyName), jointHandle(joint) {}
    const char* GetName() const { return name.Text(); }
    // The joint the body moves.
    int GetJointHandle() const { return jointHandle; }

    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxMat3 axis = hxMat3::IDENTITY;

private:
    hxStr name;
    int jointHandle;
};

// The physics of an articulated figure: so far its list of bodies and where each one is. A body
// number outside the list answers origin zero and the identity axis.
class hxPhysics_AF : public hxPhysics_LeastBody {
    HX_CLASS_PROTOTYPE(hxPhysics_AF)

public:
    hxPhysics_AF() = default;
    ~hxPhysics_AF() override;
    static const hxClassType* TypeRecord() { return &Type; }

    const hxVec3& OriginOf(int id = 0) const override;
    const hxMat3& AxisOf(int id = 0) const override;
    hxPhysics_AF(const hxPhysics_AF&) = delete;
    hxPhysics_AF& operator=(const hxPhysics_AF&) = delete;

    // The new body's index.
    int AddBody(const char* name, int joint);
    int GetNumBodies() const { return bodies.Num(); }
    // An index out of range is a game error and gives null.
    hxAFBody* GetBody(int id) const;

private:
    hxList<hxAFBody*> bodies;
};
