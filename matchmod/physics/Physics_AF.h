// The articulated-figure solver in its least form: the constraint's per-row epsilon vector, the
// timers that time the figure's evaluation, and the figure's physics with its bodies.
#pragma once

#include "baselib/Timer.h"
#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "matchmod/physics/Physics_LeastBody.h"

inline constexpr int AF_CONSTRAINT_ROWS = 6;
// The epsilon every constraint row starts with.
extern const float AF_CONSTRAINT_EPSILON_VECTOR[AF_CONSTRAINT_ROWS];

class hxAFConstraint {
public:
    hxAFConstraint();
    virtual ~hxAFConstraint() = default;

    float epsilon[AF_CONSTRAINT_ROWS];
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
