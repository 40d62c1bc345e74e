// The animation manager and the lip-sync viseme tables, in their least form: they are created
// and released with the game and hold no animations yet.
#pragma once

#include "baselib/containers/HashIndex.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"

#include <vector>

class hxCmdArgs;
class hxRenderModel;

class hxAnimManager {
public:
    void Init() { animHash.Reset(256, 256); }
    void Shutdown() { animHash.Free(); }
    // Frees the animations no model definition uses.
    void FlushUnused() {}

    // The handlers of "listModelDefs" and "printModelDefs".
    static void ListModelDefs(const hxCmdArgs& args);
    static void PrintModelDefs(const hxCmdArgs& args);

private:
    hxHashIndex animHash;
};

extern hxAnimManager animationLib;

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

// The animator of an animated entity, so far the model whose joints it names and the frame of
// joint transforms it holds. No animation plays yet, so the frame is the pose last set, each
// joint at the model origin with the identity axis until then.
class hxAnimator {
public:
    // The frame takes one identity joint per joint of the model.
    void SetModel(const hxRenderModel* renderModel);
    const hxRenderModel* Model() const { return model; }
    // The joint's name through the render model; "" without one.
    const char* JointNameOf(int joint) const;
    int JointCount() const { return static_cast<int>(frame.size()); }
    // The handle of the model's joint of that name; -1 without a model or such a joint.
    int FindJoint(const char* name) const;
    // The joint's offset and axis in model space at the time; false (zero, identity) for a joint
    // the model does not have.
    bool JointTransformAt(int joint, int time, hxVec3& offset, hxMat3& axis) const;
    // What a built frame holds for the joint; ignored for a joint the model does not have.
    void SetJointTransform(int joint, const hxVec3& offset, const hxMat3& axis);
    // Builds the joint frame for the game time; true when the joints changed. With no animation
    // playing the pose only changes when it is set, so a build changes nothing.
    bool BuildFrame(int, bool) { return false; }

private:
    struct JointPose {
        hxVec3 offset{0.0f, 0.0f, 0.0f};
        hxMat3 axis = hxMat3::IDENTITY;
    };
    const hxRenderModel* model = nullptr;
    std::vector<JointPose> frame;
};
