// hxPhysics_AF: construction and destruction, the poses its bodies answer, the settings and the
// friction scales the constraint kinds read.
#include "matchmod/physics/Physics_AF.h"

#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"

// Builds a figure with its LCP solver and two equal states, and destroys the trees, bodies,
// constraints, solver and master body with it. The setters store values for the step to read, and
// among them only the default frictions are checked for range. The friction scales are chosen anew
// at each call, so a changed dent or console variable counts at once. The timers and the reset
// time below are shared by all figures.
hxTimer timer_total, timer_pc, timer_ac, timer_lcp, timer_collision;

int hxPhysics_AF::lastTimerReset = 0;

HX_CLASS_DECLARATION(hxPhysics_Base, hxPhysics_AF)

hxPhysics_AF::hxPhysics_AF() {
    contacts.Clear();
    lcp = hxLCP::AllocSymmetric();
    current = hxAFFigureState();
    // Milliseconds until the first step stores its step in seconds.
    current.lastTimeStep = static_cast<float>(gameLocal.frameMsec);
    // Copied after the time step is set, so the saved state starts with the frame time too and not
    // with zero.
    saved = current;
    lastTimerReset = 0;
}

hxPhysics_AF::~hxPhysics_AF() {
    // Bodies and constraints handed to AddBody and AddConstraint belong to the figure and die
    // here, so their creator must not delete them as well.
    trees.DeleteAll();
    bodies.DeleteAll();
    constraints.DeleteAll();
    delete lcp;
    delete masterBody;
}

namespace {
// Lives as long as the program because OriginOf returns a reference, and a local zero vector would
// dangle.
const hxVec3 kNoBodyOrigin(0.0f, 0.0f, 0.0f);
}  // namespace

const hxVec3& hxPhysics_AF::OriginOf(int id) const {
    return id >= 0 && id < bodies.Num() ? bodies[id]->current->worldOrigin : kNoBodyOrigin;
}

const hxMat3& hxPhysics_AF::AxisOf(int id) const {
    return id >= 0 && id < bodies.Num() ? bodies[id]->current->worldAxis : hxMat3::IDENTITY;
}

void hxPhysics_AF::AssignMass(float newMass, int id) {
    // With three bodies, index 3 or the default -1 sets the forced total, while index 1 leaves it
    // as it was.
    if (id < 0 || id >= bodies.Num()) forceTotalMass = newMass;
    changed = true;
}

void hxPhysics_AF::AddFrameConstraint(hxAFConstraint* constraint) {
    frameConstraints.Append(constraint);
    constraint->physics = this;
}

const char* hxPhysics_AF::OwnerName() const { return owner != nullptr ? owner->NameText() : ""; }

const char* hxPhysics_AF::OwnerClass() const { return owner != nullptr ? owner->GetClassname() : ""; }

// =============================================================================================
// Settings
// =============================================================================================

void hxPhysics_AF::AssignDefaultFriction(float linear, float angular, float contact) {
    // One value out of range rejects all three: (0.01, 0.01, 1.5) changes nothing. Bodies already
    // added keep their friction, since AddBody copies the defaults on entry.
    if (linear < 0.0f || linear > 1.0f || angular < 0.0f || angular > 1.0f || contact < 0.0f || contact > 1.0f) {
        return;
    }
    linearFriction = linear;
    angularFriction = angular;
    contactFriction = contact;
}

void hxPhysics_AF::AssignSuspendLimits(const hxVec2& velocity, const hxVec2& acceleration) {
    suspendVelocity = velocity;
    suspendAcceleration = acceleration;
}

void hxPhysics_AF::AssignNoMoveTolerances(float time, float translation, float rotation) {
    noMoveTime = time;
    noMoveTranslation = translation;
    noMoveRotation = rotation;
}

void hxPhysics_AF::AssignMoveTimeLimits(float minTime, float maxTime) {
    minMoveTime = minTime;
    maxMoveTime = maxTime;
}

void hxPhysics_AF::AssignTimeScaleRamp(float start, float end) {
    timeScaleRampStart = start;
    timeScaleRampEnd = end;
}

void hxPhysics_AF::AssignJointFrictionDent(float dent, float start, float end) {
    jointFrictionDent = dent;
    jointFrictionDentStart = start;
    jointFrictionDentEnd = end;
}

void hxPhysics_AF::AssignContactFrictionDent(float dent, float start, float end) {
    contactFrictionDent = dent;
    contactFrictionDentStart = start;
    contactFrictionDentEnd = end;
}

float hxPhysics_AF::CurrentJointFrictionScale() const {
    // The first positive value wins, and zero or less means not set. With no dent, an own scale of
    // 0.5 beats a console value of 2; with none of them set the answer is 1, which leaves friction
    // unscaled.
    if (jointFrictionDentScale > 0.0f) return jointFrictionDentScale;
    if (jointFrictionScale > 0.0f) return jointFrictionScale;
    if (af_jointFrictionScale.FloatValue() > 0.0f) return af_jointFrictionScale.FloatValue();
    return 1.0f;
}

float hxPhysics_AF::CurrentContactFrictionScale() const {
    if (contactFrictionDentScale > 0.0f) return contactFrictionDentScale;
    if (contactFrictionScale > 0.0f) return contactFrictionScale;
    if (af_contactFrictionScale.FloatValue() > 0.0f) return af_contactFrictionScale.FloatValue();
    return 1.0f;
}
