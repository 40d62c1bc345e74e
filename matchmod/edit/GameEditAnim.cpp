// The editor's animation services: render models, model offsets, anims and clips found by
// entity definition, model definition or file name, and joint frames and meshes posed by a clip.
#include "matchmod/edit/GameEditServices.h"

#include "baselib/simd/Simd.h"
#include "baselib/containers/Dict.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/Anim.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/anim/MD5Anim.h"
#include "renderer/RenderDefs.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelManager.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {

// Posed meshes sample their clip at this many frames a second whatever the clip's own rate.
constexpr int MESH_FRAME_RATE = 24;

// The model definition of that name when it exists and has a render model; none is made.
const hxDeclModelDef* ModelDefWithModel(const char* name) {
    if (declManager == nullptr || name == nullptr) return nullptr;
    // The cast yields null both for a missing declaration and for one of another class, so a
    // single test below covers the two.
    const auto* def = dynamic_cast<const hxDeclModelDef*>(declManager->FindType(DECL_MODELDEF, name, false));
    return def != nullptr && def->RenderModel() != nullptr ? def : nullptr;
}

// Spawn arguments of an entity definition, or null for a null name. Callers test the result before
// reading keys from it.
const hxDict* EntityDefArgs(const char* defName) {
    return defName != nullptr ? gameLocal.FindEntityDefDict(defName, false) : nullptr;
}

// Lets the accessors below take a null definition and answer with their own fallback. It does not
// check animNum itself but passes it on to AnimAt.
const hxAnim* AnimOf(const hxDeclModelDef* modelDef, int animNum) {
    return modelDef != nullptr ? modelDef->AnimAt(animNum) : nullptr;
}

// Joint arrays handed to vector code are 16-byte aligned.
struct hxAlignedJoints {
    // Allocates raw storage for at least one matrix and constructs nothing, so the contents are
    // undefined until CreateAnimFrame has written them.
    explicit hxAlignedJoints(int count)
        : joints(static_cast<hxJointMat*>(::operator new[](sizeof(hxJointMat) * size_t(count > 0 ? count : 1),
                                                            std::align_val_t(alignof(hxJointMat))))) {}
    // Memory from the aligned form of new must be released by the aligned form of delete with the
    // same alignment.
    ~hxAlignedJoints() { ::operator delete[](joints, std::align_val_t(alignof(hxJointMat))); }
    // The struct owns its storage, so a copy would free the same block twice.
    hxAlignedJoints(const hxAlignedJoints&) = delete;
    hxAlignedJoints& operator=(const hxAlignedJoints&) = delete;
    hxJointMat* joints;
};

}  // namespace

hxRenderModel* hxEditAnimServices::ModelFromEntityDefName(const char* defName) {
    const hxDict* args = EntityDefArgs(defName);
    return args != nullptr ? ModelFromSpawnArgs(args) : nullptr;
}

// Gives a zero offset when the definition, its model definition or the render model is missing, so
// callers cannot tell that from a real offset of zero.
hxVec3 hxEditAnimServices::ModelOffsetFromEntityDef(const char* defName) {
    const hxDict* args = EntityDefArgs(defName);
    const hxDeclModelDef* modelDef = args != nullptr ? ModelDefWithModel(args->GetString("model", "")) : nullptr;
    return modelDef != nullptr ? modelDef->ModelOffset() : hxVec3(0.0f, 0.0f, 0.0f);
}

// The "model" key may name a model definition or a render model. The definition is tried first,
// and the model manager is asked only when there is none with a render model. A defaulted model
// from either source is turned into null.
hxRenderModel* hxEditAnimServices::ModelFromSpawnArgs(const hxDict* args) {
    if (args == nullptr) return nullptr;
    const char* name = args->GetString("model", "");
    hxRenderModel* model = nullptr;
    if (const hxDeclModelDef* modelDef = ModelDefWithModel(name)) {
        model = modelDef->RenderModel();
    } else if (renderModelManager != nullptr) {
        model = renderModelManager->LookupModel(name);
    }
    return model != nullptr && !model->IsDefaulted() ? model : nullptr;
}

// Searches in the same order as ModelFromSpawnArgs but does not filter defaulted models, so the
// caller has to check for them.
hxRenderModel* hxEditAnimServices::ModelFromModelDefName(const char* modelDefName) {
    if (const hxDeclModelDef* modelDef = ModelDefWithModel(modelDefName)) return modelDef->RenderModel();
    return renderModelManager != nullptr && modelDefName != nullptr ? renderModelManager->LookupModel(modelDefName)
                                                                   : nullptr;
}

// Resolves entity definition, model definition, anim name and then the anim's clip at index 0,
// giving null as soon as one step finds nothing.
const hxMD5Anim* hxEditAnimServices::AnimFromEntityDef(const char* defName, const char* animName) {
    const hxDict* args = EntityDefArgs(defName);
    if (args == nullptr || animName == nullptr) return nullptr;
    const hxDeclModelDef* modelDef = ModelDefWithModel(args->GetString("model", ""));
    const hxAnim* anim = modelDef != nullptr ? modelDef->AnimAt(modelDef->AnimByName(animName)) : nullptr;
    return anim != nullptr ? anim->MD5AnimAt(0) : nullptr;
}

const hxMD5Anim* hxEditAnimServices::AnimFromModelDef(const hxDeclModelDef* modelDef, int animNum) {
    const hxAnim* anim = AnimOf(modelDef, animNum);
    return anim != nullptr ? anim->MD5AnimAt(0) : nullptr;
}

// Falls back to a rate of 1 rather than 0 when there is no such anim.
float hxEditAnimServices::AnimRate(const hxDeclModelDef* modelDef, int animNum) {
    const hxAnim* anim = AnimOf(modelDef, animNum);
    return anim != nullptr ? anim->Rate() : 1.0f;
}

// The fallback is an empty string, never null, so the result can be printed or compared directly.
// ClipName keeps the same rule.
const char* hxEditAnimServices::AnimFullName(const hxDeclModelDef* modelDef, int animNum) {
    const hxAnim* anim = AnimOf(modelDef, animNum);
    return anim != nullptr ? anim->FullName() : "";
}

const hxDeclModelDef* hxEditAnimServices::ModelDefFromSpawnArgs(const hxDict* args) {
    return args != nullptr ? hxDeclModelDef::FindForSpawnArgs(*args) : nullptr;
}

// Chains two null-tolerant calls, so null arguments or a missing definition end as an empty name.
const char* hxEditAnimServices::AnimNameFromSpawnArgs(const hxDict* args, int animNum) {
    return AnimFullName(ModelDefFromSpawnArgs(args), animNum);
}

const hxMD5Anim* hxEditAnimServices::FindClip(const char* fileName) {
    return fileName != nullptr ? animationLib.GetClip(fileName) : nullptr;
}

// A null clip has length 0 here and 0 frames below, so a loop over its frames simply does not run.
int hxEditAnimServices::ClipLength(const hxMD5Anim* clip) { return clip != nullptr ? clip->Duration() : 0; }

int hxEditAnimServices::ClipFrameCount(const hxMD5Anim* clip) { return clip != nullptr ? clip->FrameCount() : 0; }

const char* hxEditAnimServices::ClipName(const hxMD5Anim* clip) { return clip != nullptr ? clip->FileName() : ""; }

// The frame index wraps by frame count - 1, which a clip of one frame does not have: it answers 0.
int hxEditAnimServices::ClipFrameTime(const hxMD5Anim* clip, int frame) {
    if (clip == nullptr || clip->FrameCount() < 2) return 0;
    hxFrameBlend blend;
    // Both ends of the blend name the same frame, so the time asked for is that of one frame and
    // not of a step between two.
    blend.frame = frame;
    blend.nextFrame = frame;
    return clip->FrameTime(blend);
}

int hxEditAnimServices::ClipTimeToFrame(const hxMD5Anim* clip, int time) {
    if (clip == nullptr || clip->FrameCount() < 2) return 0;
    hxFrameBlend blend;
    // The blend also describes the next frame and the weights between the two; only the first
    // frame's index is returned, so times between frames are not rounded to the nearer one.
    clip->TimeToFrameBlend(time, 0, blend);
    return blend.frame;
}

// Fills joints with the model's pose at the given time, in model space. The caller provides room
// for numJoints matrices, and numJoints must equal the model's joint count. The array is left
// untouched when the model is null or defaulted, the clip is null, or an error is raised.
void hxEditAnimServices::CreateAnimFrame(const hxRenderModel* model, const hxMD5Anim* clip, int numJoints,
                                         hxJointMat* joints, int time, const hxVec3& offset,
                                         bool removeOriginOffset) {
    if (model == nullptr || model->IsDefaulted() || clip == nullptr) return;
    if (numJoints != model->JointCount()) {
        gameLocal.Error("ANIM_CreateAnimFrame: different # of joints in renderEntity_t (%d) than in model (%s)(%d)",
                        numJoints, model->Name(), model->JointCount());
        return;
    }
    // Tested before the joint pointer, so a model without joints may come with a null array.
    if (model->JointCount() == 0) return;
    if (joints == nullptr) {
        gameLocal.Error("ANIM_CreateAnimFrame: NULL joint frame pointer on model (%s)", model->Name());
        return;
    }
    if (numJoints != clip->JointCount()) {
        gameLocal.Warning("Model '%s' has different # of joints (%d) than anim '%s' (%d)", model->Name(), numJoints,
                          clip->FileName(), clip->JointCount());
        // A clip made for another skeleton cannot be applied, but every joint is still written: no
        // rotation, placed at the offset. The array is therefore fully defined, though the mesh
        // has no usable pose.
        const hxQuat identity(0.0f, 0.0f, 0.0f, 1.0f);
        for (int i = 0; i < numJoints; i++) {
            joints[i].SetRotation(identity);
            joints[i].SetTranslation(offset);
        }
        return;
    }

    std::vector<int> index(static_cast<size_t>(numJoints));
    // The index list names each joint once, in order, so the whole skeleton is blended and not a
    // subset.
    for (int i = 0; i < numJoints; i++) index[size_t(i)] = i;
    std::vector<hxJointQuat> pose(size_t(numJoints) + 1);
    // One cycle only: past the end the pose holds at the last frame.
    hxFrameBlend blend;
    clip->TimeToFrameBlend(time, 1, blend);
    clip->BlendedPose(blend, pose.data(), index.data(), numJoints);
    // The matrices are still relative to each joint's parent here; the last step of the method
    // turns them into model space.
    activeSIMD->ConvertJointQuatsToJointMats(joints, pose.data(), numJoints);

    // Done before the parents are applied, so that the shift reaches every joint below the root.
    // With a root at (10, 0, 40) and an offset of (0, 0, 2), the root ends at (10, 0, 42), or at
    // (0, 0, 2) when the origin is removed.
    joints[0].SetTranslation(removeOriginOffset ? offset : joints[0].GetTranslation() + offset);
    std::vector<int> parents(static_cast<size_t>(numJoints));
    for (int i = 0; i < numJoints; i++) parents[size_t(i)] = model->JointParent(i);
    // Starts at joint 1 because the root has no parent to apply. Each joint is combined with its
    // parent's finished matrix, so parents must come before children in the model.
    TransformJointRuns(joints, parents.data(), 1, numJoints - 1);
}

// Finds a clip through the entity definition, poses the model's joints at the given frame and
// instantiates a mesh from them. Returns null when the model, the definition or the clip cannot be
// found.
hxRenderModel* hxEditAnimServices::CreateMeshForAnim(hxRenderModel* model, const char* defName, const char* animName,
                                                     int frame, bool removeOriginOffset) {
    if (model == nullptr || model->IsDefaulted() || animName == nullptr) return nullptr;
    const hxDict* args = EntityDefArgs(defName);
    if (args == nullptr) return nullptr;

    hxRenderEntityParms ent;
    ent.bounds.Clear();

    const hxMD5Anim* clip = nullptr;
    hxVec3 offset(0.0f, 0.0f, 0.0f);
    if (const hxDeclModelDef* modelDef = ModelDefWithModel(args->GetString("model", ""))) {
        const hxAnim* anim = modelDef->AnimAt(modelDef->AnimByName(animName));
        // Once a model definition is found, an anim name it lacks ends the search; the lookup by
        // file name below is only for entities without such a definition.
        if (anim == nullptr) return nullptr;
        clip = anim->MD5AnimAt(0);
        ent.customSkin = modelDef->Skin();
        offset = modelDef->ModelOffset();
    } else {
        hxStr fileName = animName;
        hxStr extension;
        fileName.ExtensionOf(extension);
        // A name with an extension is taken as a clip file. A bare name such as "walk" is looked
        // up under the key "anim walk", whose value is the file name.
        if (extension.Length() == 0) {
            char key[1024];
            std::snprintf(key, sizeof(key), "anim %s", animName);
            fileName = args->GetString(key, "");
        }
        clip = animationLib.GetClip(fileName.Text());
    }
    if (clip == nullptr) return nullptr;

    const char* skin = args->GetString("skin", "");
    // Comes after the model definition's skin is set, so that a "skin" key in the entity
    // definition overrides it.
    if (skin[0] != '\0' && declManager != nullptr) ent.customSkin = declManager->FindSkin(skin, true);

    // The count is taken from the model itself, which satisfies the joint count check in
    // CreateAnimFrame.
    const int numJoints = model->JointCount();
    hxAlignedJoints frameJoints(numJoints);
    // Through the interface, as the tools would call it.
    const int64_t ms = int64_t(frame) * 1000 / MESH_FRAME_RATE;
    // Frame 12 gives 500 ms, and frame 1 gives 41 because the division truncates. The product is
    // formed in 64 bits and clamped before narrowing, so a huge frame number ends at the largest
    // time instead of wrapping to a negative one.
    const int time = int(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX));
    GameEditLocal()->ANIM_CreateAnimFrame(model, clip, numJoints, frameJoints.joints, time, offset,
                                          removeOriginOffset);
    ent.numJoints = numJoints;
    // The storage is freed when frameJoints goes out of scope, so the joints are valid only until
    // the call below returns.
    ent.joints = frameJoints.joints;
    return model->InstantiateDynamicModel(&ent, nullptr, nullptr, -65);
}
