// hxPhysics_AF: the physics of an articulated figure, rigid bodies joined by constraints and
// split into trees each step; its settings, the timers of its evaluation, and the figure state.
// The code is split by concern: Physics_AF.cpp (construction, settings), Physics_AFBodies.cpp
// (assembling and taking apart), Physics_AFSolve.cpp and Physics_AFStep.cpp (the step),
// Physics_AFInterface.cpp (the physics interface, snapshots), Physics_AFSave.cpp, Physics_AFDebug.cpp,
// AFTree.cpp (the trees).
#pragma once

#include "baselib/Timer.h"
#include "baselib/containers/List.h"
#include "baselib/math/Lcp.h"
#include "baselib/text/Str.h"
#include "collision/CollisionModel.h"
#include "matchmod/physics/AFBody.h"
#include "matchmod/physics/AFConstraint.h"
#include "matchmod/physics/AFTree.h"
#include "matchmod/physics/Physics_Base.h"

#include <cstdint>
#include <memory>
#include <vector>

// Evaluation timers: the whole evaluation, primary constraints, auxiliary constraints, the LCP
// solution and collision detection.
extern hxTimer timer_total, timer_pc, timer_ac, timer_lcp, timer_collision;

// The figure's own state; the bodies keep theirs.
struct hxAFFigureState {
    int32_t restTime = -1;          // game ms at which the figure came to rest; -1 while active
    float noMoveTime = 0.0f;        // seconds into the hardly-moved window
    float activeTime = 0.0f;        // seconds simulated since last woken
    float lastTimeStep = 0.0f;
    hxVec6 pushVelocity = hxVec6::ZERO;
};

// One collision of the current step: what was hit and the body that hit it.
struct hxAFCollision {
    hxTrace trace{};
    hxAFBody* body = nullptr;
};

// A body count must fit the snapshot's 8 bits.
inline constexpr int AF_MAX_BODIES = 255;

class hxPhysics_AF : public hxPhysics_Base {
    HX_CLASS_PROTOTYPE(hxPhysics_AF)

public:
    hxPhysics_AF();
    ~hxPhysics_AF() override;
    hxPhysics_AF(const hxPhysics_AF&) = delete;
    hxPhysics_AF& operator=(const hxPhysics_AF&) = delete;
    static const hxClassType* TypeRecord() { return &Type; }

    // A body number outside the list answers origin zero and the identity axis.
    const hxVec3& OriginOf(int id = 0) const override;
    const hxMat3& AxisOf(int id = 0) const override;
    // With an index outside the body list the figure's masses add up to the mass from the next
    // tree building on; any index marks the figure changed.
    void AssignMass(float newMass, int id = -1) override;

    // Assembling and taking apart. An add that fails a check reports it and adds nothing.
    int AddBody(hxAFBody* body);
    void AddConstraint(hxAFConstraint* constraint);
    void DeleteBody(int id);
    void DeleteBody(const char* bodyName);
    void DeleteConstraint(int id);
    void DeleteConstraint(const char* constraintName);
    void ForceBodyId(hxAFBody* body, int newId);
    void RelinkAllBodies();

    int BodyCount() const { return bodies.Num(); }
    int ConstraintCount() const { return constraints.Num(); }
    hxAFBody* GetBody(int id) const;
    hxAFConstraint* GetConstraint(int id) const;
    hxAFBody* FindBodyByName(const char* bodyName) const;
    hxAFConstraint* FindConstraintByName(const char* constraintName) const;
    int GetBodyId(const hxAFBody* body) const;
    int GetBodyId(const char* bodyName) const;
    int GetConstraintId(const hxAFConstraint* constraint) const;
    int GetConstraintId(const char* constraintName) const;
    bool InSameTree(const hxAFBody* b1, const hxAFBody* b2) const;

    // Settings.
    void AssignDefaultFriction(float linear, float angular, float contact);
    void AssignSuspendLimits(const hxVec2& velocity, const hxVec2& acceleration);
    void AssignNoMoveTolerances(float time, float translation, float rotation);
    void AssignMoveTimeLimits(float minTime, float maxTime);
    void AssignTimeScaleRamp(float start, float end);
    void AssignJointFrictionDent(float dent, float start, float end);
    void AssignContactFrictionDent(float dent, float start, float end);
    void AllowImpacts() { noImpact = false; }
    void BlockImpacts() { noImpact = true; }
    float CurrentJointFrictionScale() const;
    float CurrentContactFrictionScale() const;

    // Solving one step (Physics_AFSolve.cpp): inertias, contact constraints, the primary solve
    // tree by tree and the auxiliary constraints as one complementarity problem.
    void EvaluateBodies();
    // Evaluates the bodies and gathers the contacts of every body that collides, at most 10 per
    // body and no near-copies; true when there is any.
    bool RefreshContacts() override;
    int ContactBodyOf(int contact) const { return contactBodies[contact]; }
    void SetupContactConstraints();
    void PrimaryFactor();
    void PrimaryForces(float timeStep);
    void AuxiliaryForces(float timeStep);
    int ContactConstraintCount() const { return contactConstraintCount; }
    hxAFConstraint_Contact* GetContactConstraint(int id) const { return contactConstraints[id]; }
    // A contact the step found, with the figure's body that touches.
    void AddContactForBody(const hxContactInfo& contact, int bodyId);
    // A constraint that takes part in the auxiliary solve of this step only.
    void AddAuxiliaryConstraintForStep(hxAFConstraint* constraint) { auxiliaryConstraints.Append(constraint); }

    // The physics interface (Physics_AFInterface.cpp); a body index outside the list addresses
    // the whole figure or is ignored.
    void SetClipModel(hxClipModel*, float, int = 0, bool = true) override {}
    hxClipModel* ClipModelAt(int id = 0) const override;
    int ClipModelCount() const override { return bodies.Num(); }
    float MassOf(int id = -1) const override;
    hxVec3 CenterOfMassWorld() const override { return hxPhysics_Base::CenterOfMassWorld(); }
    void AssignContents(int contents, int id = -1) override;
    int ContentsOf(int id = -1) const override;
    const hxBounds& LocalBoundsOf(int id = -1) const override;
    const hxBounds& WorldBoundsOf(int id = -1) const override;
    // One evaluation step; false when the figure rests or the step is empty.
    bool Simulate(int timeStepMsec, int endTimeMsec) override;
    void SyncToTime(int) override {}
    int LastSimTime() const override;
    void ImpactInfoAt(int id, const hxVec3& point, hxImpactInfo* info) const override;
    void ApplyImpulseAt(int id, const hxVec3& point, const hxVec3& impulse) override;
    void ApplyForceAt(int id, const hxVec3& point, const hxVec3& force) override;
    void WakeUp() override;
    void SettleToRest() override;
    bool IsResting() const override { return current.restTime >= 0; }
    int RestSinceTime() const override { return current.restTime; }
    bool CanBePushed() const override { return !noImpact && (masterBody == nullptr || forcePushable); }
    void StashState() override;
    void UnstashState() override;
    void PlaceOrigin(const hxVec3& origin, int id = -1) override;
    void PlaceAxis(const hxMat3& axis, int id = -1) override;
    void ShiftBy(const hxVec3& translation, int id = -1) override;
    void TurnBy(const hxRotation& rotation, int id = -1) override;
    void AssignLinearVelocity(const hxVec3& velocity, int id = 0) override;
    void AssignAngularVelocity(const hxVec3& velocity, int id = 0) override;
    const hxVec3& LinearVelocityOf(int id = 0) const override;
    const hxVec3& AngularVelocityOf(int id = 0) const override;
    void ClipTranslation(hxTrace& results, const hxVec3& translation, const hxClipModel* model) const override;
    void ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const override;
    int ContentsTouching(const hxClipModel* model) const override;
    void ClipOff() override;
    void ClipOn() override;
    void UnlinkClipModels() override;
    void LinkClipModels() override { RelinkAllBodies(); }
    void AttachToMaster(hxEntity* master, bool orientated) override;
    void NotePushed(int deltaTimeMsec) override;
    const hxVec3& PushedLinearVelocity() const override;
    const hxVec3& PushedAngularVelocity() const override;
    // The sender's body count travels with the snapshot; one that is not this figure's drops the
    // snapshot whole.
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;
    int ContactConstraintsOfBody(int bodyId, hxAFConstraint** out, int maximum) const;

    // Debug drawing (Physics_AFDebug.cpp), each part behind its console variable; the step calls it.
    void DrawDebug() const override;
    // Red arrows along the silhouette edges of a clip model seen from a point.
    void DrawSilhouette(const hxVec3& viewPoint, const hxClipModel* model) const;

    // Save and restore (Physics_AFSave.cpp): the figure's settings and states, each body's and
    // constraint's own record in list order; the restoring figure must have the same structure.
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // Pieces of the evaluation step (Physics_AFStep.cpp).
    // The step in seconds for a step and end time in milliseconds: ramped, or scaled.
    float StepSeconds(int timeStepMsec, int endTimeMsec) const;
    // The joint and contact friction dents at the game time in seconds; 0 outside their windows.
    void UpdateFrictionDents(float gameSeconds);
    // Rows of every constraint for the step, the contacts joining the frame constraints.
    void EvaluateConstraints(float invTimeStep);
    // Friction of every primary, auxiliary and frame constraint, frame ones added on the way
    // included; then the frame constraints join the auxiliary solve.
    void ApplyFrictionAndJoinFrame(float invTimeStep);
    void Evolve(float timeStep);
    // Sweeps every body from its current to its next pose; hits stop the body and are kept.
    void CheckForCollisions(float timeStep);
    // The impulses of the kept collisions on what was hit; true when one asks the figure to rest.
    bool ApplyCollisions(float timeStep);
    bool CollisionImpulse(float timeStep, hxAFBody* body, const hxTrace& collision);
    int CollisionCount() const { return collisions.Num(); }
    bool TestIfAtRest(float timeStep);
    void RemoveFrameConstraints();
    void SwapStates();
    hxAFFigureState& FigureState() { return current; }

    // The trees (AFTree.cpp).
    void BuildTrees();
    int TreeCount() const { return trees.Num(); }
    hxAFTree* GetTree(int id) const { return trees[id]; }
    const hxList<hxAFConstraint*>& PrimaryConstraints() const { return primaryConstraints; }
    const hxList<hxAFConstraint*>& AuxiliaryConstraints() const { return auxiliaryConstraints; }

    // A sub-constraint that has a row this step joins the step's constraints.
    void AddFrameConstraint(hxAFConstraint* constraint);
    const hxList<hxAFConstraint*>& FrameConstraints() const { return frameConstraints; }

    void SetChanged() { changed = true; }
    bool IsChanged() const { return changed; }
    hxEntity* Owner() const { return owner; }
    hxAFBody* MasterBody() const { return masterBody; }
    const hxAFFigureState& CurrentFigureState() const { return current; }
    float TotalMass() const { return totalMass; }

    // Flags the owner sets directly.
    bool selfCollision = true;
    bool fastEval = false;
    bool comeToRest = true;
    bool worldConstraintsLocked = false;
    bool forcePushable = false;
    bool changed = true;
    // Computed every step from the dent windows.
    float jointFrictionDentScale = 0.0f;
    float contactFrictionDentScale = 0.0f;

    float ForcedTotalMass() const { return forceTotalMass; }

private:
    hxList<hxAFTree*> trees;
    hxList<hxAFBody*> bodies;
    hxList<hxAFConstraint*> constraints;
    hxList<hxAFConstraint*> primaryConstraints;
    hxList<hxAFConstraint*> auxiliaryConstraints;
    hxList<hxAFConstraint*> frameConstraints;
    // A pool: entries past the step's count stay allocated for later steps. The contacts are
    // made in blocks, one heap block for a block's contacts, their friction and all their rows.
    hxList<hxAFConstraint_Contact*> contactConstraints;
    std::vector<std::unique_ptr<hxAFConstraint_Contact[]>> contactBlocks;
    int contactConstraintCount = 0;
    hxList<int> contactBodies;
    hxList<hxAFCollision> collisions;

    float linearFriction = 0.005f;
    float angularFriction = 0.005f;
    float contactFriction = 0.8f;
    float bouncyness = 0.4f;
    float totalMass = 0.0f;
    float forceTotalMass = -1.0f;

    hxVec2 suspendVelocity{10.0f, 15.0f};
    hxVec2 suspendAcceleration{20.0f, 20.0f};
    float noMoveTime = 1.0f;
    float noMoveTranslation = 10.0f;
    float noMoveRotation = 10.0f;
    float minMoveTime = -1.0f;
    float maxMoveTime = -1.0f;
    float impulseThreshold = 500.0f;

    float timeScale = 1.0f;
    float timeScaleRampStart = 0.0f;
    float timeScaleRampEnd = 0.0f;

    float jointFrictionScale = 0.0f;
    float jointFrictionDent = 0.0f;
    float jointFrictionDentStart = 0.0f;
    float jointFrictionDentEnd = 0.0f;
    float contactFrictionScale = 0.0f;
    float contactFrictionDent = 0.0f;
    float contactFrictionDentStart = 0.0f;
    float contactFrictionDentEnd = 0.0f;

    bool enableCollision = true;
    bool linearTime = true;
    bool noImpact = false;

    hxAFFigureState current;
    hxAFFigureState saved;
    hxAFBody* masterBody = nullptr;   // owned
    hxLCP* lcp = nullptr;             // owned

    // Shared by all figures: the game time the timing figures were last reset.
    static int lastTimerReset;

    // Set once a snapshot of another body count was dropped, so the warning comes once.
    bool warnedSnapshotCount = false;
    // Velocities read out of the spatial vectors, for the interface's references.
    mutable hxVec3 linearScratch{0.0f, 0.0f, 0.0f};
    mutable hxVec3 angularScratch{0.0f, 0.0f, 0.0f};

    void DropTrees();
    // Enables and disables the figure's clip models for the body's collisions; the entity its
    // sweeps pass (the world where a constraint without collisions joins the body to it).
    // Within one pass over the bodies (StartCollisionSetup before it) a body puts back only the
    // models the one before it switched off: the rest already stand as it needs.
    const hxEntity* SetupCollisionForBody(int id);
    void StartCollisionSetup() { collisionSetupValid = false; }
    bool collisionSetupValid = false;
    bool collisionSetupSelfTest = false;
    hxList<hxAFBody*> collisionSetupSwitched;
    // For each body, the figure's bodies it does not collide with (joined to it by a constraint
    // without collisions; from collisionExcluded[collisionExclusionFirst[id]] on) and whether
    // such a constraint joins it to the world: gathered once per tree building, where every
    // body's every sweep looked through its constraints.
    void GatherCollisionExclusions();
    std::vector<size_t> collisionExclusionFirst;
    std::vector<hxAFBody*> collisionExcluded;
    std::vector<uint8_t> collisionExclusionPassesWorld;
    bool collisionExclusionsValid = false;
    // The timing report of one step and the reset of the timers at a later frame.
    void ReportTimings(int endTimeMsec, int primaryRows, int auxiliaryRows);
    // The entity's name and class for messages; empty without an owner.
    const char* OwnerName() const;
    const char* OwnerClass() const;
};
