// hxIK_Reach: up to two arms whose hands stop at the first solid point between shoulder and hand,
// with shoulder and elbow bent so that each arm reaches, and its save record.
#include "baselib/containers/Dict.h"
#include "baselib/geometry/Joint.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/anim/IK.h"
#include "matchmod/entity/Entity.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Only solid geometry stops a hand.
constexpr int HAND_TRACE_MASK = 1;

// The key is a printf pattern filled with a 1-based arm number, so "ik_hand%d" with 2 looks up
// "ik_hand2". A null message marks the joint as optional: a name that is not found then comes back
// as -1 without an error.
int ArmJoint(const hxAnimator* animator, const hxDict& args, const char* key, int n, const char* message) {
    char name[32];
    std::snprintf(name, sizeof(name), key, n);
    const char* jointName = args.GetString(name, "");
    const int joint = animator->FindJoint(jointName);
    if (joint == -1 && message != nullptr) gameLocal.Error(message, jointName);
    return joint;
}

}  // namespace

hxIK_Reach::hxIK_Reach() {
    // The arrays have no initialisers in the class. All MAX_ARMS slots are filled, not just those
    // in use, because Save writes them all; -1 stands for no joint.
    for (int i = 0; i < MAX_ARMS; i++) {
        handJoint[i] = elbowJoint[i] = shoulderJoint[i] = elbowDirJoint[i] = -1;
        shoulderBendLocal[i].Zero();
        elbowBendLocal[i].Zero();
        upperArmSpan[i] = foreArmSpan[i] = 0.0f;
        shoulderFromUpperArm[i] = hxMat3::IDENTITY;
        elbowFromForearm[i] = hxMat3::IDENTITY;
    }
}

bool hxIK_Reach::Init(hxEntity* newOwner, const char* poseAnimName, const hxVec3& offset) {
    if (newOwner == nullptr) return false;
    const hxDict& args = newOwner->spawnArgs;
    // A missing or non-numeric value gives 0, and "5" becomes 2, the size of the arrays indexed
    // below.
    numArms = std::clamp(std::atoi(args.GetString("ik_numArms", "0")), 0, MAX_ARMS);
    // An owner without arms counts as success but does not set `ready`. Leaving before BindOwner
    // spares it the warnings about a model or pose anim it does not need.
    if (numArms == 0) return true;
    if (!BindOwner(newOwner, poseAnimName, offset)) return false;

    std::vector<hxJointMat> pose(static_cast<size_t>(animator->JointCount()));
    // Without a reference pose all joints get one and the same matrix, so their positions coincide
    // and both spans of an arm come out as 0.
    if (!BuildReferencePose(pose.data(), animator->JointCount())) pose.assign(pose.size(), hxJointMat{});

    armMask = 0;
    for (int i = 0; i < numArms; i++) {
        const int n = i + 1;
        handJoint[i] = ArmJoint(animator, args, "ik_hand%d", n, "hxIK_Reach::Init: invalid hand joint '%s'");
        elbowJoint[i] = ArmJoint(animator, args, "ik_elbow%d", n, "hxIK_Reach::Init: invalid elbow joint '%s'\n");
        shoulderJoint[i] =
            ArmJoint(animator, args, "ik_shoulder%d", n, "hxIK_Reach::Init: invalid shoulder joint '%s'\n");
        elbowDirJoint[i] = ArmJoint(animator, args, "ik_elbowDir%d", n, nullptr);
        // Two arms give the mask 1 | 2 = 3.
        armMask |= 1 << i;
    }

    const auto position = [&pose](int joint) { return pose[static_cast<size_t>(joint)].GetTranslation(); };
    for (int i = 0; i < numArms; i++) {
        const hxVec3 shoulder = position(shoulderJoint[i]);
        const hxVec3 elbow = position(elbowJoint[i]);
        const hxVec3 hand = position(handJoint[i]);
        const hxMat3 shoulderAxis = JointAxis(pose[static_cast<size_t>(shoulderJoint[i])]);
        const hxMat3 elbowAxis = JointAxis(pose[static_cast<size_t>(elbowJoint[i])]);
        // Elbows bend backwards, knees forwards: the arms' default is the legs' mirrored.
        const hxVec3 dir = elbowDirJoint[i] != -1 ? position(elbowDirJoint[i]) - elbow : hxVec3(-1.0f, 0.0f, 0.0f);
        // The bend direction is stored relative to each joint's reference axes. Evaluate turns it
        // back with the joint's current axes, so the bend follows the animated arm instead of a
        // fixed model direction.
        shoulderBendLocal[i] = JointLocal(shoulderAxis, dir);
        elbowBendLocal[i] = JointLocal(elbowAxis, dir);
        upperArmSpan[i] = RootOf((elbow - shoulder).LengthSqr());
        foreArmSpan[i] = RootOf((hand - elbow).LengthSqr());
        hxMat3 frame;
        BoneFrame(shoulder, elbow, dir, frame);
        // This keeps the rotation between the joint's axes and its bone's frame. Multiplied by a
        // new bone frame it yields the joint axes for that bone; with the reference frame itself
        // the two frames cancel and shoulderAxis comes back.
        shoulderFromUpperArm[i] = shoulderAxis * frame.Transpose();
        BoneFrame(elbow, hand, dir, frame);
        elbowFromForearm[i] = elbowAxis * frame.Transpose();
    }
    ready = true;
    return true;
}

void hxIK_Reach::Evaluate() {
    // Callers evaluate only a usable object; a restored one may still lack its animator.
    if (owner == nullptr || animator == nullptr) return;
    // The count limits every index into the two-slot arrays, including the local ones below.
    const int arms = std::clamp(numArms, 0, MAX_ARMS);
    const int t = gameLocal.gameTime;
    const hxVec3& origin = owner->renderEntity.origin;
    const hxMat3& axis = owner->renderEntity.axis;
    const hxMat3 axisT = axis.Transpose();

    const auto jointAt = [&](int joint, hxVec3& position, hxMat3& rotation) {
        // The outputs get defined values first, so nothing uninitialised is used should the
        // animator leave them as they are.
        position.Zero();
        rotation = hxMat3::IDENTITY;
        animator->JointTransformAt(joint, t, position, rotation);
    };

    hxMat3 shoulderRot[MAX_ARMS];
    hxMat3 elbowRot[MAX_ARMS];
    for (int i = 0; i < arms; i++) {
        hxVec3 s, h, e;
        hxMat3 rs, rh, re;
        jointAt(shoulderJoint[i], s, rs);
        // Vectors are rows here: the joint's model-space position is turned by the owner's axis
        // and then moved to its origin. The trace below needs world points.
        const hxVec3 shoulder = origin + s * axis;
        const hxVec3 shoulderDir = shoulderBendLocal[i] * rs * axis;
        jointAt(handJoint[i], h, rh);
        hxTrace result{};
        // The trace starts at the shoulder, so a blocked hand is drawn back along the
        // shoulder-hand line, and the elbow is then solved for that shortened distance.
        gameLocal.TracePoint(owner, result, shoulder, origin + h * axis, HAND_TRACE_MASK, owner);
        const hxVec3 hand = result.endPosition;
        jointAt(elbowJoint[i], e, re);
        const hxVec3 elbowDir = elbowBendLocal[i] * re * axis;
        hxVec3 elbow;
        // The answer can be ignored because `elbow` is filled either way. With spans of 10 and 10,
        // a hand 12 away puts the elbow 6 along the line and 8 off it; a hand 24 away is out of
        // reach and gives the midpoint, 12 along.
        SolveMiddleJoint(shoulder, hand, elbowDir, upperArmSpan[i], foreArmSpan[i], elbow);
        if (ik_debug.IntegerValue() != 0) DrawLimb(shoulder, elbow, hand, elbowDir, shoulderDir);
        hxMat3 frame;
        BoneFrame(shoulder, elbow, shoulderDir, frame);
        // The frame was built from world points; axisT takes the owner's rotation out again,
        // leaving model-space axes. The bone's start, end and bend direction must be paired as in
        // Init, or the stored offset would not fit the frame.
        shoulderRot[i] = shoulderFromUpperArm[i] * frame * axisT;
        BoneFrame(elbow, hand, elbowDir, frame);
        elbowRot[i] = elbowFromForearm[i] * frame * axisT;
    }
    // The modifiers are set after all arms are solved, so no arm is computed from a rotation set
    // for another one in the same call.
    for (int i = 0; i < arms; i++) {
        animator->SetJointRotation(shoulderJoint[i], JOINTMOD_WORLD_OVERRIDE, shoulderRot[i]);
        animator->SetJointRotation(elbowJoint[i], JOINTMOD_WORLD_OVERRIDE, elbowRot[i]);
    }
    modsApplied = true;
}

void hxIK_Reach::ResetJointMods() {
    // Without applied modifiers there is nothing to undo, so a repeated call does nothing.
    if (owner == nullptr || animator == nullptr || !modsApplied) return;
    for (int i = 0; i < std::clamp(numArms, 0, MAX_ARMS); i++) {
        animator->SetJointRotation(shoulderJoint[i], JOINTMOD_NONE, hxMat3::IDENTITY);
        animator->SetJointRotation(elbowJoint[i], JOINTMOD_NONE, hxMat3::IDENTITY);
        animator->SetJointRotation(handJoint[i], JOINTMOD_NONE, hxMat3::IDENTITY);
    }
    modsApplied = false;
}

void hxIK_Reach::Save(hxSaveGame* savefile) const {
    // Restore must read in exactly this order. The arrays are written at full MAX_ARMS length
    // whatever numArms is, so the record has a fixed layout, and changing MAX_ARMS changes it.
    hxIK::Save(savefile);
    savefile->WriteInt(numArms);
    savefile->WriteInt(armMask);
    for (const int32_t* joints : {handJoint, elbowJoint, shoulderJoint, elbowDirJoint}) {
        for (int i = 0; i < MAX_ARMS; i++) savefile->WriteInt(joints[i]);
    }
    for (const hxVec3* dirs : {shoulderBendLocal, elbowBendLocal}) {
        for (int i = 0; i < MAX_ARMS; i++) savefile->WriteVec3(dirs[i]);
    }
    for (const float* spans : {upperArmSpan, foreArmSpan}) {
        for (int i = 0; i < MAX_ARMS; i++) savefile->WriteFloat(spans[i]);
    }
    for (const hxMat3* mats : {shoulderFromUpperArm, elbowFromForearm}) {
        for (int i = 0; i < MAX_ARMS; i++) savefile->WriteMat3(mats[i]);
    }
}

void hxIK_Reach::Restore(hxRestoreGame* savefile) {
    hxIK::Restore(savefile);
    int32_t arms = 0;
    savefile->ReadInt(arms);
    // The error may return (an editor is open): the object keeps no arms then.
    const bool armsFit = arms >= 0 && arms <= MAX_ARMS;
    numArms = armsFit ? arms : 0;
    if (!armsFit) savefile->Error("hxIK_Reach::Restore: %d arms", arms);
    // Reading goes on after a refused arm count, which keeps the stream in step for whatever is
    // restored next.
    savefile->ReadInt(armMask);
    for (int32_t* joints : {handJoint, elbowJoint, shoulderJoint, elbowDirJoint}) {
        for (int i = 0; i < MAX_ARMS; i++) savefile->ReadInt(joints[i]);
    }
    for (hxVec3* dirs : {shoulderBendLocal, elbowBendLocal}) {
        for (int i = 0; i < MAX_ARMS; i++) savefile->ReadVec3(dirs[i]);
    }
    for (float* spans : {upperArmSpan, foreArmSpan}) {
        for (int i = 0; i < MAX_ARMS; i++) savefile->ReadFloat(spans[i]);
    }
    for (hxMat3* mats : {shoulderFromUpperArm, elbowFromForearm}) {
        for (int i = 0; i < MAX_ARMS; i++) savefile->ReadMat3(mats[i]);
    }
}
