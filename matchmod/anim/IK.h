// Inverse kinematics run after the animator has blended a skeleton: the base that binds an entity,
// its animator and a reference pose, feet planted on the floor, and arms kept out of walls. The
// results are written only as joint modifiers of the owner's animator.
#pragma once

#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"

#include <cstdint>

class hxAnimator;
class hxClipModel;
class hxEntity;
class hxJointMat;
class hxRestoreGame;
class hxSaveGame;

class hxIK {
public:
    hxIK() = default;
    virtual ~hxIK() = default;
    hxIK(const hxIK&) = delete;
    hxIK& operator=(const hxIK&) = delete;

    // Binds the object to the owner, its animator and the pose anim; false with a warning when
    // the owner has no model, a default model or no such anim. The subclasses set `ready`.
    virtual bool Init(hxEntity* owner, const char* poseAnimName, const hxVec3& extraOffset);
    virtual void Evaluate() {}
    virtual void ResetJointMods() { modsApplied = false; }

    // Initialised and "ik_enable" on.
    bool IsUsable() const;
    bool IsReady() const { return ready; }
    bool ModsApplied() const { return modsApplied; }
    hxEntity* Owner() const { return owner; }

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // The middle joint of a two-bone chain from start to end, bent towards dir; a chain that
    // cannot reach (or cannot fold that short) answers false with the midpoint.
    static bool SolveMiddleJoint(const hxVec3& start, const hxVec3& end, const hxVec3& dir, float len0, float len1,
                                 hxVec3& middle);
    // The bone frame: x along the bone, y the bend direction off the bone, z = y x x; answers the
    // bone's length (0 when the points coincide).
    static float BoneFrame(const hxVec3& start, const hxVec3& end, const hxVec3& dir, hxMat3& axis);

protected:
    // The column product R · d: a model direction in the frame of the joint whose axes R's rows are.
    static hxVec3 JointLocal(const hxMat3& r, const hxVec3& d);
    // x · InvSqrt(x), the root lengths are taken with; 0 (not NaN) at 0 and for the rounding that
    // leaves a tiny negative.
    static float RootOf(float x);
    // The debug lines of a limb: cyan and red segments, yellow and green ticks at the middle.
    static void DrawLimb(const hxVec3& start, const hxVec3& middle, const hxVec3& end, const hxVec3& yellowDir,
                         const hxVec3& greenDir);
    // A frame matrix's rotation in the form the animator answers joint axes in.
    static hxMat3 JointAxis(const hxJointMat& m);
    // The base binding shared by the subclasses' Inits; prints the warnings.
    bool BindOwner(hxEntity* newOwner, const char* poseAnimName, const hxVec3& offset);
    // The model-space frame of the pose anim at 1 ms with the model offset and `extraOffset`, into
    // joints of the animator's joint count; false when it cannot be built.
    bool BuildReferencePose(hxJointMat* joints, int count) const;

    bool ready = false;
    bool modsApplied = false;
    hxEntity* owner = nullptr;
    hxAnimator* animator = nullptr;
    int32_t poseAnim = 0;
    hxVec3 extraOffset{0.0f, 0.0f, 0.0f};
};

// Plants the feet of a legged character on the floor under them and moves its waist to follow the
// lowest foot, bending hips and knees so that the legs reach.
class hxIK_Walk : public hxIK {
public:
    static constexpr int MAX_LEGS = 8;

    hxIK_Walk();
    ~hxIK_Walk() override;

    bool Init(hxEntity* owner, const char* poseAnimName, const hxVec3& extraOffset) override;
    void Evaluate() override;
    void ResetJointMods() override;

    void EnableAllLegs();
    void DisableAllLegs();
    void EnableOneLeg(int leg);
    void DisableOneLeg(int leg);

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    int NumLegs() const { return numLegs; }
    int LegMask() const { return legMask; }
    int FootJoint(int leg) const { return footJoint[leg]; }
    int PivotLeg() const { return pivotLeg; }
    const hxVec3& PivotPoint() const { return pivotPoint; }
    const hxVec3& WaistDisplacement() const { return waistDisplacement; }
    const hxVec3& HipBendLocal(int leg) const { return hipBendLocal[leg]; }
    bool HistoryValid() const { return historyValid; }
    const hxClipModel* FootClip() const { return footClip; }

private:
    hxClipModel* footClip = nullptr;
    int32_t numLegs = 0;
    int32_t legMask = 0;
    int32_t footJoint[MAX_LEGS];
    int32_t ankleJoint[MAX_LEGS];
    int32_t kneeJoint[MAX_LEGS];
    int32_t hipJoint[MAX_LEGS];
    int32_t dirJoint[MAX_LEGS];
    int32_t waistJoint = -1;
    hxVec3 hipBendLocal[MAX_LEGS];
    hxVec3 kneeBendLocal[MAX_LEGS];
    float thighLength[MAX_LEGS];
    float shinLength[MAX_LEGS];
    hxMat3 hipFromThigh[MAX_LEGS];
    hxMat3 kneeFromShin[MAX_LEGS];
    float smoothing = 0.75f;
    float waistSmoothing = 0.5f;
    float footShift = 0.0f;
    float waistShift = 0.0f;
    float minWaistFloorDist = 0.0f;
    float minWaistAnkleDist = 0.0f;
    float footUpTrace = 32.0f;
    float footDownTrace = 32.0f;
    bool tiltWaist = false;
    bool usePivot = false;
    int32_t pivotLeg = -1;
    float pivotHeading = 0.0f;
    hxVec3 pivotPoint{0.0f, 0.0f, 0.0f};
    bool historyValid = false;
    float lastWaistHeight = 0.0f;
    float lastAnkleHeight[MAX_LEGS];
    hxVec3 waistDisplacement{0.0f, 0.0f, 0.0f};
};

// Keeps up to two hands out of solid geometry between shoulder and hand and bends shoulder and
// elbow so that each arm reaches its hand.
class hxIK_Reach : public hxIK {
public:
    static constexpr int MAX_ARMS = 2;

    hxIK_Reach();

    bool Init(hxEntity* owner, const char* poseAnimName, const hxVec3& extraOffset) override;
    void Evaluate() override;
    void ResetJointMods() override;

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    int NumArms() const { return numArms; }
    int ArmMask() const { return armMask; }
    const hxVec3& ShoulderBendLocal(int arm) const { return shoulderBendLocal[arm]; }

private:
    int32_t numArms = 0;
    int32_t armMask = 0;
    int32_t handJoint[MAX_ARMS];
    int32_t elbowJoint[MAX_ARMS];
    int32_t shoulderJoint[MAX_ARMS];
    int32_t elbowDirJoint[MAX_ARMS];
    hxVec3 shoulderBendLocal[MAX_ARMS];
    hxVec3 elbowBendLocal[MAX_ARMS];
    float upperArmSpan[MAX_ARMS];
    float foreArmSpan[MAX_ARMS];
    hxMat3 shoulderFromUpperArm[MAX_ARMS];
    hxMat3 elbowFromForearm[MAX_ARMS];
};
