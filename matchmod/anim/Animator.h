// The lip-sync viseme tables, in their least form, and the animator.
#pragma once

#include "baselib/containers/HashIndex.h"
#include "matchmod/anim/AnimManager.h"
#include "baselib/geometry/Joint.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"

#include <vector>

class hxCmdArgs;
class hxRenderModel;


// The viseme data of the lip-sync system: three lookup tables and the "reloadFAS" command.
class wzLipSyncData {
public:
    void CreateTables();
    void FreeTables();
    bool TablesExist() const { return tables[0] != nullptr; }
    // False when the viseme data cannot be loaded; there is none to load yet.
    bool LoadVisemes();
    // The handler of "reloadFAS".
    static void ReloadCommand(const hxCmdArgs& args);

private:
    hxHashIndex* tables[3] = {nullptr, nullptr, nullptr};
};

extern wzLipSyncData lipSyncData;

// The name of the viseme set last loaded; reloading the facial-animation data empties it first.
extern hxStr hxVisemeSetName;

class hxAnim;
class hxBounds;
class hxDeclModelDef;
class hxEntity;
class hxRestoreGame;
class hxSaveGame;

// How a joint modifier applies: LOCAL adds to the joint's pose, LOCAL_OVERRIDE replaces it (client
// attachments copy a local transform with it), WORLD adds in model space and WORLD_OVERRIDE
// replaces in model space (client attachments copy a world transform with it). The frame holds
// model-space poses and no hierarchy walk yet, so the local and world forms differ only in name.
enum hxJointModTransform {
    JOINTMOD_NONE = 0,
    JOINTMOD_LOCAL = 1,
    JOINTMOD_LOCAL_OVERRIDE = 2,
    JOINTMOD_WORLD = 3,
    JOINTMOD_WORLD_OVERRIDE = 4,
};

// The animator of an animated entity: the model definition it binds, the model whose joints it
// names, the joint frame it builds and the joint modifiers. No animation plays yet (there is no
// mesh or anim reader), so the frame is the rest pose each joint was given (the model origin with
// the identity axis until then) with the modifiers applied.
class hxAnimator {
public:
    hxAnimator() = default;
    ~hxAnimator();
    hxAnimator(const hxAnimator&) = delete;
    hxAnimator& operator=(const hxAnimator&) = delete;

    void SetEntity(hxEntity* owner) { entity = owner; }
    hxEntity* Entity() const { return entity; }

    // Drops the model definition and its joints, then takes the definition of that name; its
    // render model, or null when there is no such definition or it has no model.
    const hxRenderModel* BindModelDef(const char* name);
    const hxDeclModelDef* ModelDef() const { return modelDef; }
    // Frees the modifiers and the joints and forgets the model definition.
    void ReleaseData();

    // The frame takes one rest joint per joint of the model.
    void SetModel(const hxRenderModel* renderModel);
    const hxRenderModel* Model() const { return model; }
    const hxRenderModel* RenderModel() const { return model; }
    // The joint's name through the render model; "" without one.
    const char* JointNameOf(int joint) const;
    int JointCount() const { return static_cast<int>(rest.size()); }
    bool IsValidJoint(int joint) const { return joint >= 0 && joint < JointCount(); }
    // The handle of the model's joint of that name; -1 without a model or such a joint.
    int FindJoint(const char* name) const;
    // The first joint whose parent is the joint; the joint itself when it has none (or is not one
    // of the model's).
    int FirstChildJoint(int joint) const;
    // The joint's offset and axis in model space at the time, the frame built first when needed;
    // false (zero, identity) for a joint the model does not have.
    bool JointTransformAt(int joint, int time, hxVec3& offset, hxMat3& axis) const;
    // Relative to its parent joint (model space for a root joint); false as above.
    bool JointLocalTransformAt(int joint, int time, hxVec3& offset, hxMat3& axis) const;
    // The rest pose of the joint in model space; ignored for a joint the model does not have.
    void SetJointTransform(int joint, const hxVec3& offset, const hxMat3& axis);

    // Builds the joint frame for the time (again when forced); true when it was built.
    bool BuildFrame(int time, bool force) const;
    // The joint buffer BuildFrame fills.
    void JointFrame(int& numJoints, const hxJointMat*& joints) const;
    // Bounds of the posed joints at the time with the model's own bounds; zero without a model.
    void ComputeFrameBounds(int time, hxBounds& bounds) const;
    // Whether the pose at the time can differ from the last built one.
    bool IsAnimating(int time) const;
    void ForceUpdate() { forceUpdate = true; }
    void ClearForceUpdate() { forceUpdate = false; }
    void MarkJointsDirty() { jointsDirty = true; }
    // Runs the frame commands of the playing anims between the times. None plays yet; the span
    // asked for is kept, so what an entity asks of it can be seen.
    void RunFrameCommands(int fromTime, int toTime);
    int FrameCommandRuns() const { return frameCommandRuns; }

    // Joint modifiers; a joint the model does not have is ignored.
    void SetJointOffset(int joint, int mode, const hxVec3& offset);
    void SetJointRotation(int joint, int mode, const hxMat3& rotation);
    void SetJointAngularVelocity(int joint, const hxVec3& velocity, int startTime, int duration);
    void ClearJointMod(int joint);
    void ClearAllJointMods();
    // Every listed joint (a text of joint names) follows the target joint.
    void CollapseJoints(const char* jointNames, int targetJoint);

    // Anims and channels: none are read yet.
    const hxAnim* AnimAt(int) const { return nullptr; }
    int FindAnim(const char*) const { return 0; }
    void Clear(int, int, int) {}
    void ClearAllChannels(int, int) {}
    bool StripsOriginOffset() const { return removeOriginOffset; }
    // Fills numJoints matrices with the pose of one frame of the anim at the time, into the
    // caller's array of exactly that many; false without an anim.
    bool CreateAnimFrame(const hxAnim* anim, int numJoints, hxJointMat* joints, int time) const;

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

private:
    struct JointPose {
        hxVec3 offset{0.0f, 0.0f, 0.0f};
        hxMat3 axis = hxMat3::IDENTITY;
    };
    struct JointMod {
        int joint = -1;
        int offsetMode = JOINTMOD_NONE;
        hxVec3 offset{0.0f, 0.0f, 0.0f};
        int rotationMode = JOINTMOD_NONE;
        hxMat3 rotation = hxMat3::IDENTITY;
        bool spinning = false;
        hxVec3 angularVelocity{0.0f, 0.0f, 0.0f};   // degrees a second
        int spinStart = 0;
        int spinDuration = 0;   // ms; 0 spins for ever
        int collapseTo = -1;
    };
    JointMod& ModFor(int joint);
    // The pose of every joint at the time: the rest pose, the modifiers applied.
    void PoseAt(int time, std::vector<JointPose>& pose) const;
    bool SpinsAt(int time) const;

    hxEntity* entity = nullptr;
    const hxDeclModelDef* modelDef = nullptr;
    const hxRenderModel* model = nullptr;
    bool removeOriginOffset = false;
    std::vector<JointPose> rest;
    std::vector<JointMod> mods;
    bool forceUpdate = false;
    int frameCommandRuns = 0;
    // The frame is a cache of the pose: built on demand, also from const queries.
    mutable bool jointsDirty = true;
    mutable int builtTime = -1;
    mutable std::vector<JointPose> framePose;
    mutable std::vector<hxJointMat> frame;
};
