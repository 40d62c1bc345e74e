// hxAF: the articulated figure an animated entity embeds. It turns a figure declaration into
// bodies and constraints on the entity's skeleton, carries poses between the animator and the
// bodies in both directions, pins bodies to the world from "bindConstraint " keys, and saves.
// AF.cpp holds loading, AFPose.cpp the pose exchange and saves, AFBind.cpp the bind constraints.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "matchmod/physics/Physics_AF.h"

class hxAnimator;
class hxDeclAFBody;
class hxDeclAFConstraint;
class hxDict;
class hxEntity;
class hxJointMat;
class hxRestoreGame;
class hxSaveGame;
struct hxImpactInfo;

// The axis a figure gives a bone from `from` to `to`: z along the bone, x level; its length
// goes to `length` when asked for.
hxMat3 AF_BoneAxis(const hxVec3& from, const hxVec3& to, float* length = nullptr);

// A body that follows (or drives) a joint of the owner's animator.
struct hxAFBodyJoint {
    int body = -1;
    int joint = -1;
    int mode = 0;                       // 0 orientation, 1 position, 2 both
    hxVec3 offset{0.0f, 0.0f, 0.0f};    // body origin from the joint, joint space, reference pose
    hxMat3 axis = hxMat3::IDENTITY;     // body axis relative to the joint axis
};

// An entity a figure touches, with the clip model touched and the figure's body touching it.
struct hxAFTouch {
    hxEntity* entity = nullptr;
    hxClipModel* clipModel = nullptr;
    hxAFBody* body = nullptr;
};

// The most clip models a touch query collects, and so the records its list must hold.
inline constexpr int AF_MAX_TOUCHES = 4096;

class hxAF {
public:
    hxAF();
    ~hxAF() = default;
    hxAF(const hxAF&) = delete;
    hxAF& operator=(const hxAF&) = delete;

    hxPhysics_AF* GetPhysics() { return &physics; }
    const hxPhysics_AF* GetPhysics() const { return &physics; }
    // Set by the figure's user before it loads.
    void SetAnimator(hxAnimator* newAnimator) { animator = newAnimator; }
    hxAnimator* GetAnimator() const { return animator; }
    hxEntity* GetOwner() const { return owner; }
    const char* GetName() const { return name.Text(); }
    bool IsLoaded() const { return loaded; }
    bool IsActive() const { return active; }
    void SetActive(bool on) { active = on; }
    bool HasBindConstraints() const { return hasBindConstraints; }

    // ---- Loading
    bool Load(hxEntity* ent, const char* fileName, bool purge);
    // A figure assembled body by body (AddBodyOnJoint) by tools and tests, without a
    // declaration: it takes the owner and counts as loaded once it has a body.
    bool LoadAssembled(hxEntity* ent, const char* figureName);
    // Adds the body as following the joint, in the reference pose it stands in; its index, -1
    // when the physics refused it (the caller keeps the body then).
    int AddBodyOnJoint(hxAFBody* body, int joint, int mode = 0);
    bool BuildBody(const hxDeclAFBody& def, const hxJointMat* frame);
    bool BuildConstraint(const hxDeclAFConstraint& def);
    // False when the animator lacks the joint (after the game error): nothing is appended then.
    bool BindBodyToJoint(hxAFBody* body, const hxJointMat* frame, const char* jointName, int mode);
    static bool JointFrameLookup(void* userData, const void* frame, const char* jointName, hxVec3& origin,
                                 hxMat3& axis);

    // ---- Pose and physics
    void Activate();
    void Deactivate();
    void PutToRest();
    void PoseBodiesFromAnim(hxEntity* source, int time);
    void PoseBodiesWithVelocity(hxEntity* source, int time);
    void StartFromAnimPose(int inheritVelocityTime);
    bool ReportStuckBodies();
    bool PushPoseToAnimator();
    hxBounds BodyBounds() const;
    void GetBaseOffsetAndAxis(hxVec3& origin, hxMat3& axis) const;
    int ResolveBodyId(int handle) const;
    void ImpactInfoAt(hxEntity* ignored, int handle, const hxVec3& point, hxImpactInfo* info);
    void ApplyImpulseAt(hxEntity* ignored, int handle, const hxVec3& point, const hxVec3& impulse);
    void ApplyForceAt(hxEntity* ignored, int handle, const hxVec3& point, const hxVec3& force);
    // list holds AF_MAX_TOUCHES records.
    int TouchingEntities(hxAFTouch* list);
    void WritePoseToDict(hxDict& args) const;
    void ReadPoseFromDict(const hxDict& args);
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // ---- Bind constraints
    void AddBindConstraints();
    void DropBindConstraints();
    void PlaceWorldConstraint(const char* constraintName, const hxVec3& position);

    // ---- Joints and bodies
    int FindBodyByName(const char* bodyName) const;
    // The joint a body follows, -1 for none.
    int JointOfBody(int body) const;
    // The body that contains the joint, -1 for none (or a joint outside the skeleton).
    int BodyOfJoint(int joint) const;
    int NumBodyJoints() const { return bodyJoints.Num(); }
    const hxAFBodyJoint& BodyJointAt(int index) const { return bodyJoints[index]; }
    const hxVec3& BaseOrigin() const { return baseOrigin; }
    const hxMat3& BaseAxis() const { return baseAxis; }
    int PoseAnim() const { return poseAnim; }

private:
    // The owner's visual frame derived from the base body: world = model * E + e.
    void FigureFrame(hxVec3& e, hxMat3& E) const;
    // The origin of the owner's current physics, for messages.
    const char* OwnerPosition() const;
    const char* OwnerName() const;

    hxPhysics_AF physics;
    hxStr name;
    hxEntity* owner = nullptr;
    hxAnimator* animator = nullptr;
    int poseAnim = 0;
    hxVec3 baseOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 baseAxis = hxMat3::IDENTITY;
    hxList<hxAFBodyJoint> bodyJoints;
    hxList<int> jointBodies;
    int lastPoseTime = -1;
    int lastRestTime = -1;
    bool loaded = false;
    bool active = false;
    bool hasBindConstraints = false;
};
