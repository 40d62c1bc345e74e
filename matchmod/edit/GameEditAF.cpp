// The articulated-figure editor's hooks: a test figure spawned before the local player, figures
// reloaded after an edit or after the edits are thrown away, and a model posed by a figure for
// the tool's own view.
#include "matchmod/edit/GameEditServices.h"

#include "baselib/math/Angles.h"
#include "baselib/containers/Dict.h"
#include "framework/decl/DeclAF.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/af/AF.h"
#include "matchmod/anim/Anim.h"
#include "matchmod/anim/DeclModelDef.h"
#include "renderer/RenderDefs.h"
#include "renderer/model/Model.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

namespace {

constexpr const char* FIGURE_KEY = "articulatedFigure";
constexpr const char* BODY_KEY_PREFIX = "body ";
// How far ahead of the player, and how far up, the test figure appears.
constexpr float SPAWN_DISTANCE = 80.0f;
constexpr float SPAWN_LIFT = 1.0f;
// The reference pose is sampled 1 ms into "af_pose", as the figure's own load does.
constexpr int REFERENCE_POSE_TIME = 1;

// Ignores case, as the body and joint name lookups below do. CreateMesh uses it to tell the body
// that moves the whole mesh from the bodies that turn single joints.
bool IsOriginJoint(const hxStr& joint) { return joint.CompareNoCase("origin") == 0; }

// A joint matrix's origin is its fourth column; its axis the transpose of the stored 3x3.
hxVec3 JointOrigin(const hxJointMat& m) { return hxVec3(m(0, 3), m(1, 3), m(2, 3)); }
// Each row of the result is a column of the stored matrix, so row vectors multiply it from the
// left, as in every product in CreateMesh. SetJoint undoes the same transpose; change one and the
// other must change with it, or poses come back inverted.
hxMat3 JointAxis(const hxJointMat& m) {
    return hxMat3(m(0, 0), m(1, 0), m(2, 0), m(0, 1), m(1, 1), m(2, 1), m(0, 2), m(1, 2), m(2, 2));
}
void SetJoint(hxJointMat& m, const hxMat3& axis, const hxVec3& origin) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) m(r, c) = axis[c][r];
        m(r, 3) = origin[r];
    }
}

// The first joint of the list with that name, ignoring case; -1 when none.
int JointNamed(const hxMD5Joint* joints, int count, const char* name) {
    // A null list is tested inside the loop condition, so it gives -1 just as an empty one does.
    for (int i = 0; joints != nullptr && i < count; i++) {
        if (joints[i].name.CompareNoCase(name) == 0) return i;
    }
    return -1;
}

// Carries the joint list and its length through the untyped model pointer of PoseJointTransform.
// The frame passed with it must hold a matrix for each listed joint, in the same order.
struct hxPoseLookup {
    const hxMD5Joint* joints;
    int count;
};

// Callback for ResolveJointVectors: finds the joint by name and reads its matrix at the same index
// in the frame. When the name is unknown it returns false and leaves origin and axis untouched.
bool PoseJointTransform(void* model, const void* frame, const char* jointName, hxVec3& origin, hxMat3& axis) {
    const auto* lookup = static_cast<const hxPoseLookup*>(model);
    const int joint = JointNamed(lookup->joints, lookup->count, jointName);
    if (joint < 0) return false;
    const hxJointMat& m = static_cast<const hxJointMat*>(frame)[joint];
    origin = JointOrigin(m);
    axis = JointAxis(m);
    return true;
}

bool UsesFigure(hxEntity* entity, const char* name) {
    // The type test has to come first, because the cast on the right is only valid for an entity
    // that passes it.
    return entity->IsType(hxAFEntity_Base::Type) &&
           hxStr::CompareNoCase(static_cast<hxAFEntity_Base*>(entity)->GetAF()->GetName(), name) == 0;
}

}  // namespace

// Builds spawn arguments from the figure's declaration and the player's view, spawns the entity
// and hands it to the player's dragger. Returns false without spawning when there is no local
// player, name or declaration manager, or when cheats are not allowed.
bool hxEditFigureHooks::SpawnEntity(const char* afName) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || afName == nullptr || !gameLocal.CheatsAllowed(false) || declManager == nullptr) return false;
    const auto* file = static_cast<const hxDeclAF*>(declManager->FindType(DECL_AF, afName, true));
    if (file == nullptr) return false;

    const float yaw = player->viewAngles.yaw;
    // Only the yaw is used, so looking up or down does not change the distance or height at which
    // the figure appears.
    const hxVec3 origin = player->physics->OriginOf(0) + hxAngles(0.0f, yaw, 0.0f).ToForward() * SPAWN_DISTANCE +
                          hxVec3(0.0f, 0.0f, SPAWN_LIFT);
    char angle[64];
    // Half a turn from the player's yaw makes the figure face the player: a yaw of 90 is written
    // as "270.000000". The sum is not wrapped, so 270 becomes "450.000000".
    std::snprintf(angle, sizeof(angle), "%f", double(yaw + 180.0f));

    hxDict args;
    args.Set("angle", angle);
    args.Set("origin", origin.ToString(2));
    args.Set("spawnclass", "hxAFEntity_Generic");
    // A declaration that names no model falls back to the figure's own name as the model name.
    args.Set("model", file->model.Length() != 0 ? file->model.Text() : afName);
    if (file->skin.Length() != 0) args.Set("skin", file->skin.Text());
    // The same key is given to LoadAF when figures are reloaded, so the spawned entity and later
    // reloads agree on where the name is kept.
    args.Set(FIGURE_KEY, afName);
    args.Set("nodrop", "1");

    hxEntity* entity = gameLocal.SpawnEntityType(hxAFEntity_Generic::Type, &args);
    // The type is checked before the cast, so an entity of another class counts as a failure.
    if (entity == nullptr || !entity->IsType(hxAFEntity_Generic::Type)) return false;
    auto* figure = static_cast<hxAFEntity_Generic*>(entity);
    figure->EnableThinking(TH_THINK);
    figure->keepRunningPhysics = true;
    figure->SetFlag(EF_FORCE_VISUAL_UPDATE, true);
    player->entityDragger.SetSelected(figure);
    return true;
}

// Reloads every spawned figure of that name, then settles its physics. The extension is dropped
// first because figures are compared by bare name: "guard.af" matches a figure called "guard".
void hxEditFigureHooks::UpdateEntities(const char* afName) {
    if (afName == nullptr) return;
    hxStr name = afName;
    name.RemoveExtension();
    for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;
         entity = entity->spawnNode.NextOwner()) {
        if (!UsesFigure(entity, name.Text())) continue;
        auto* figure = static_cast<hxAFEntity_Base*>(entity);
        figure->LoadAF(FIGURE_KEY);
        // The physics object is fetched after LoadAF, so the one settled belongs to the reloaded
        // figure; a figure without one is skipped.
        if (hxPhysics_AF* physics = figure->GetAFPhysics()) physics->SettleToRest();
    }
}

// Walks all figure declarations and handles only those marked modified. Each is parsed again from
// its text before the entities using it are reloaded.
void hxEditFigureHooks::UndoChanges() {
    if (declManager == nullptr) return;
    const int count = declManager->GetNumDecls(DECL_AF);
    for (int i = 0; i < count; i++) {
        auto* file = static_cast<hxDeclAF*>(declManager->DeclByIndex(DECL_AF, i, false));
        if (file == nullptr || !file->modified) continue;
        // The file's text replaces the edits.
        const hxStr name = file->GetName();
        // The order matters: invalidating drops the edited state, the lookup by name brings the
        // declaration back, and only then may entities load from it. Reloading them earlier would
        // give them the edited figure again.
        file->Invalidate();
        declManager->FindType(DECL_AF, name.Text(), true);
        for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;
             entity = entity->spawnNode.NextOwner()) {
            if (UsesFigure(entity, name.Text())) static_cast<hxAFEntity_Base*>(entity)->LoadAF(FIGURE_KEY);
        }
    }
}

// Poses the model in "af_pose", works out how the "body" keys move each body away from its
// declared pose, passes those turns to the joints and instantiates a mesh from the result. Returns
// null when the figure, the model or the pose anim is missing.
hxRenderModel* hxEditFigureHooks::CreateMesh(const hxDict* args, hxVec3& meshOrigin, hxMat3& meshAxis,
                                             bool& poseIsSet) {
    // The outputs are set before the first return, so a caller that gets null still reads an
    // identity transform. poseIsSet becomes true only when a key names a body on the "origin"
    // joint.
    poseIsSet = false;
    meshOrigin.Set(0.0f, 0.0f, 0.0f);
    meshAxis = hxMat3::IDENTITY;
    if (args == nullptr || declManager == nullptr) return nullptr;

    const hxDict* def = gameLocal.FindEntityDefDict(args->GetString("classname", ""), false);
    hxStr afName = args->GetString(FIGURE_KEY, "");
    // The spawn arguments win; the entity definition fills in only what they leave empty. The
    // model name below follows the same rule.
    if (afName.Length() == 0 && def != nullptr) afName = def->GetString(FIGURE_KEY, "");
    hxStr modelName = args->GetString("model", "");
    if (modelName.Length() == 0 && def != nullptr) modelName = def->GetString("model", "");

    auto* file = static_cast<hxDeclAF*>(declManager->FindType(DECL_AF, afName.Text(), true));
    const auto* modelDef =
        dynamic_cast<const hxDeclModelDef*>(declManager->FindType(DECL_MODELDEF, modelName.Text(), false));
    if (file == nullptr || modelDef == nullptr) return nullptr;

    hxRenderModel* model = modelDef->RenderModel();
    // The data is loaded before the default test, and the joint count and list are read only after
    // both.
    if (model != nullptr && !model->HasData()) model->LoadModelData();
    if (model == nullptr || model->IsDefaulted()) return nullptr;

    const int poseAnim = modelDef->AnimByName("af_pose");
    // Only indices from 1 up to the anim count are accepted; 0 or less is treated as not found.
    const hxAnim* anim = poseAnim >= 1 && poseAnim < modelDef->AnimCount() ? modelDef->AnimAt(poseAnim) : nullptr;
    if (anim == nullptr) return nullptr;

    const int numJoints = model->JointCount();
    const hxMD5Joint* jointList = model->JointList();
    std::vector<hxJointMat> frame(size_t(numJoints > 0 ? numJoints : 1));
    GameEditLocal()->ANIM_CreateAnimFrame(model, anim->MD5AnimAt(0), numJoints, frame.data(), REFERENCE_POSE_TIME,
                                          modelDef->ModelOffset(), false);
    // Kept apart because the joint loop overwrites frame while still needing the unchanged
    // reference matrices of both joint and parent.
    const std::vector<hxJointMat> reference = frame;

    hxPoseLookup lookup{jointList, numJoints};
    // Has to run before the loop below, which reads the bodies' vectors for their axes and
    // origins.
    file->ResolveJointVectors(&PoseJointTransform, reference.data(), &lookup);

    // The declared pose of each body, and the pose the keys give it.
    const int numBodies = file->bodies.Num();
    std::vector<hxMat3> axis(static_cast<size_t>(numBodies));
    std::vector<hxVec3> origin(static_cast<size_t>(numBodies));
    for (int i = 0; i < numBodies; i++) {
        const hxDeclAFBody& body = *file->bodies[i];
        // A body of model type 6 gets its axis from its two points, the others from their angles.
        axis[size_t(i)] = body.modelType == 6 ? AF_BoneAxis(body.point1.vec, body.point2.vec) : body.angles.ToMat3();
        origin[size_t(i)] = body.origin.vec;
    }
    // Starting from the declared pose means a body without a key has no turn: its inverse declared
    // axis times this one is the identity.
    std::vector<hxMat3> axis2 = axis;
    std::vector<hxVec3> origin2 = origin;

    for (int p = 0; p < args->Count(); p++) {
        const hxKeyValue* kv = args->PairAt(p);
        if (kv->Key().CompareNoCaseLimited(BODY_KEY_PREFIX, 5) != 0) continue;
        hxStr bodyName = kv->Key();
        // The key "body head" leaves "head", which is then matched against the figure's bodies
        // without regard to case. A name that matches none is skipped.
        bodyName.RemovePrefixRepeated(BODY_KEY_PREFIX);
        bodyName.RemoveSuffixRepeated(BODY_KEY_PREFIX);
        int i = 0;
        while (i < numBodies && file->bodies[i]->name.CompareNoCase(bodyName.Text()) != 0) i++;
        if (i == numBodies) continue;
        // Numbers the value lacks are taken as 0.
        float v[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        std::sscanf(kv->Value().Text(), "%f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        const hxVec3 o(v[0], v[1], v[2]);
        // The last three numbers are angles with yaw in the middle, so "0 0 32 0 90 0" means
        // origin (0, 0, 32) turned by a yaw of 90.
        const hxMat3 a = hxAngles(v[3], v[4], v[5]).ToMat3();
        if (!IsOriginJoint(file->bodies[i]->jointName)) {
            origin2[size_t(i)] = o;
            axis2[size_t(i)] = a;
        } else {
            // Solved so that the declared pose, carried by the mesh transform, lands on the keyed
            // one. With identity axes, a declared origin of (0, 0, 10) and a keyed one of (100, 0,
            // 10), the mesh origin is (100, 0, 0).
            meshAxis = axis[size_t(i)].Transpose() * a;
            meshOrigin = o - origin[size_t(i)] * meshAxis;
            poseIsSet = true;
        }
    }

    // Joints the bodies turn: the turn of their body from the declared pose, seen from the mesh.
    std::vector<int> mode(size_t(numJoints), -1);
    // The zero matrices are never used as a pose: an entry is read only when the joint's mode asks
    // for a body's axis, and mode and axis are set together.
    std::vector<hxMat3> jointAxis(size_t(numJoints), hxMat3::ZERO);
    for (int j = 0; j < numBodies; j++) {
        const hxDeclAFBody& body = *file->bodies[j];
        if (IsOriginJoint(body.jointName)) continue;
        const int k = JointNamed(jointList, numJoints, body.jointName.Text());
        if (k < 0) continue;
        mode[size_t(k)] = body.jointMod;
        // The mesh rotation is taken out because the caller gets it separately in meshAxis. This
        // needs the final meshAxis, so it cannot move into the key loop, where the origin body may
        // come last. If two bodies name one joint, the later one wins.
        jointAxis[size_t(k)] = JointAxis(reference[size_t(k)]) * axis[size_t(j)].Transpose() * axis2[size_t(j)] *
                               meshAxis.Transpose();
    }

    // Parents come before their children, so each parent is already posed.
    for (int k = 1; k < numJoints; k++) {
        const int p = model->JointParent(k);
        // A joint without a parent keeps the matrix it has from the reference frame, as joint 0
        // does.
        if (p < 0) continue;
        const hxMat3 ak = JointAxis(reference[size_t(k)]);
        const hxMat3 ap = JointAxis(reference[size_t(p)]);
        const hxVec3 tk = JointOrigin(reference[size_t(k)]);
        const hxVec3 tp = JointOrigin(reference[size_t(p)]);
        const hxMat3 na = JointAxis(frame[size_t(p)]);
        const hxVec3 nt = JointOrigin(frame[size_t(p)]);
        const hxMat3 r = ak * ap.Transpose();
        // r and rel are the joint's rotation and offset in its parent's space, so applying the
        // parent's new pose carries the joint along. A joint 5 above its parent on z, with the
        // parent at (0, 0, 10) and its z axis turned to (1, 0, 0), ends at (5, 0, 10).
        const hxVec3 rel = (tk - tp) * ap.Transpose();
        switch (mode[size_t(k)]) {
            case DECLAF_JOINTMOD_AXIS: SetJoint(frame[size_t(k)], jointAxis[size_t(k)], rel * na + nt); break;
            case DECLAF_JOINTMOD_ORIGIN: SetJoint(frame[size_t(k)], r * na, tk); break;
            case DECLAF_JOINTMOD_BOTH: SetJoint(frame[size_t(k)], jointAxis[size_t(k)], tk); break;
            // Also taken by joints no body drives, whose mode is still -1: they follow their
            // parent rigidly, and if the parent has not moved they stay at the reference pose.
            default: SetJoint(frame[size_t(k)], r * na, rel * na + nt); break;
        }
    }

    hxRenderEntityParms ent;
    ent.bounds.Clear();
    ent.customSkin = modelDef->Skin();
    ent.numJoints = numJoints;
    // Points into the local vector, which is freed on return, so the joints can only be used
    // during the call below.
    ent.joints = frame.data();
    return model->InstantiateDynamicModel(&ent, nullptr, nullptr, -65);
}
