// The pose of an articulated figure carried across: bodies posed from the animation, the figure
// handed to physics, the bodies' pose pushed back into the animator, and saves of the figure.
#include "matchmod/af/AF.h"

#include "baselib/math/Angles.h"
#include "baselib/containers/Dict.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/ClipModel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The trailing space belongs to the prefix: a body named head is stored under the key "body head".
constexpr char BODY_PREFIX[] = "body ";
// The animator's pose bounds reach this far beyond the bodies.
constexpr float POSE_BOUNDS_MARGIN = 5.0f;
// A stuck body is moved out along the contact normal by its depth and this much more.
constexpr float STUCK_CLEARANCE = 8.0f;

}  // namespace

// Finds the placement of the whole figure from body 0. Vectors are rows, so body 0 stands at
// baseOrigin * E + e with axis baseAxis * E, and this solves for e and E. With no rotation, a base
// origin of (0, 0, 40) and body 0 at (100, 0, 45) give e = (100, 0, 5).
void hxAF::FigureFrame(hxVec3& e, hxMat3& E) const {
    if (physics.BodyCount() == 0) {
        e.Zero();
        E = hxMat3::IDENTITY;
        return;
    }
    E = baseAxis.Transpose() * physics.AxisOf(0);
    e = physics.OriginOf(0) - baseOrigin * E;
}

void hxAF::Activate() {
    if (!loaded || owner == nullptr) return;
    if (animator != nullptr) {
        animator->ClearAllChannels(gameLocal.gameTime, 0);
        animator->ClearAllJointMods();
    }
    owner->InstallPhysics(&physics);
    physics.ClipOn();
    physics.WakeUp();
    active = true;
}

// Leaves the owner's physics pointer as it is; giving the owner other physics is up to the caller.
void hxAF::Deactivate() {
    physics.UnlinkClipModels();
    active = false;
}

void hxAF::PutToRest() { physics.SettleToRest(); }

void hxAF::PoseBodiesFromAnim(hxEntity* source, int time) {
    if (!loaded || owner == nullptr || source == nullptr) return;
    hxAnimator* sourceAnimator = source->AnimatorOf();
    if (sourceAnimator == nullptr) return;
    // Once the figure is the owner's physics, the simulation decides where the bodies are and
    // animation must not overwrite them. The time test makes repeated calls within a frame cheap,
    // but it looks at the time only: another source at the same time is ignored.
    if (owner->physics == &physics || time == lastPoseTime) return;
    lastPoseTime = time;
    const hxVec3& sOrigin = source->renderEntity.origin;
    const hxMat3& sAxis = source->renderEntity.axis;
    for (int i = 0; i < bodyJoints.Num(); i++) {
        const hxAFBodyJoint& r = bodyJoints[i];
        hxAFBody* body = physics.GetBody(r.body);
        if (body == nullptr) continue;
        hxVec3 jo;
        hxMat3 JA;
        if (!sourceAnimator->JointTransformAt(r.joint, time, jo, JA)) continue;
        // Goes from the joint's frame to model space to the world. Without rotation, an offset of
        // (0, 0, 2) on a joint at (10, 0, 30) and a source at (100, 0, 0) put the body at (110, 0,
        // 32).
        body->current->worldOrigin = (r.offset * JA + jo) * sAxis + sOrigin;
        body->current->worldAxis = r.axis * JA * sAxis;
    }
    // Deactivate takes the clip models out of the world; relinking an inactive figure would bring
    // them back.
    if (active) physics.RelinkAllBodies();
}

void hxAF::PoseBodiesWithVelocity(hxEntity* source, int time) {
    if (!loaded || owner == nullptr || source == nullptr) return;
    hxAnimator* sourceAnimator = source->AnimatorOf();
    if (sourceAnimator == nullptr) return;
    if (owner->physics == &physics || time == lastPoseTime) return;
    // The time test above also keeps this from dividing by 0. The factor turns a move into units
    // per second: 50 ms give 20, so a body that moved 3 units gets 60.
    const float k = 1.0f / (static_cast<float>(time - lastPoseTime) * 0.001f);
    lastPoseTime = time;
    const hxVec3& sOrigin = source->renderEntity.origin;
    const hxMat3& sAxis = source->renderEntity.axis;
    for (int i = 0; i < bodyJoints.Num(); i++) {
        const hxAFBodyJoint& r = bodyJoints[i];
        hxAFBody* body = physics.GetBody(r.body);
        if (body == nullptr) continue;
        hxVec3 jo;
        hxMat3 JA;
        if (!sourceAnimator->JointTransformAt(r.joint, time, jo, JA)) continue;
        const hxVec3 previous = body->current->worldOrigin;
        body->current->worldOrigin = (r.offset * JA + jo) * sAxis + sOrigin;
        body->current->worldAxis = r.axis * JA * sAxis;
        const hxVec3 velocity = (body->current->worldOrigin - previous) * k;
        for (int c = 0; c < 3; c++) body->current->spatialVelocity[c] = velocity[c];
    }
    physics.RelinkAllBodies();
}

// Poses the bodies, then hands the owner to physics; the order matters, since both posing methods
// do nothing once the figure is the owner's physics. With an inherit time the figure is posed
// twice, so the second pose can take its speed from the first: at time 5000 with 100, the poses
// are for 4900 and 5000 and the velocity factor is 10.
void hxAF::StartFromAnimPose(int inheritVelocityTime) {
    if (!loaded || owner == nullptr) return;
    const int now = gameLocal.gameTime;
    if (inheritVelocityTime < 1) {
        PoseBodiesFromAnim(owner, now);
    } else {
        PutToRest();
        PoseBodiesFromAnim(owner, now - inheritVelocityTime);
        PoseBodiesWithVelocity(owner, now);
    }
    physics.RelinkAllBodies();
    if (af_testSolid.IntegerValue() != 0) ReportStuckBodies();
    Activate();
    // Works only after Activate has set active, and comes before the visuals so that they show the
    // bodies' pose.
    PushPoseToAnimator();
    owner->RefreshModel();
    owner->SubmitVisuals();
}

bool hxAF::ReportStuckBodies() {
    if (!loaded || owner == nullptr || af_testSolid.IntegerValue() == 0) return false;
    bool stuck = false;
    for (int i = 0; i < physics.BodyCount(); i++) {
        hxAFBody* body = physics.GetBody(i);
        hxAFBodyState& state = *body->current;
        hxTrace trace;
        if (!gameLocal.Translation(owner, trace, state.worldOrigin, state.worldOrigin, body->GetClipModel(),
                                   state.worldAxis, body->clipMask, owner)) {
            continue;
        }
        const hxVec3& n = trace.contact.normal;
        const float depth = std::fabs(trace.contact.point * n - trace.contact.dist);
        // The body is moved as well as reported: with normal (0, 0, 1) and depth 2 it rises by 10.
        state.worldOrigin += n * (depth + STUCK_CLEARANCE);
        gameLocal.DeveloperWarning("%s: body '%s' stuck in %d (normal = %.2f %.2f %.2f, depth = %.2f)",
                                   owner->NameText(), body->name.Text(), trace.contact.contents, n.x, n.y, n.z, depth);
        stuck = true;
    }
    return stuck;
}

bool hxAF::PushPoseToAnimator() {
    if (!loaded || owner == nullptr || !active) return false;
    if (physics.IsResting()) {
        // A resting figure is pushed once per rest: a second call with the same rest start time
        // has nothing new to show and returns false.
        if (lastRestTime == physics.RestSinceTime()) return false;
        lastRestTime = physics.RestSinceTime();
    }
    if (animator == nullptr) return true;
    hxVec3 e;
    hxMat3 E;
    FigureFrame(e, E);
    const hxMat3 Et = E.Transpose();
    animator->BeginAFPose();
    for (int i = 0; i < bodyJoints.Num(); i++) {
        const hxAFBodyJoint& r = bodyJoints[i];
        if (r.joint == 0) continue;
        const hxAFBody* body = physics.GetBody(r.body);
        if (body == nullptr) continue;
        const hxVec3& b = body->current->worldOrigin;
        // Undoes r.axis * JA from the posing methods, with the body's axis first taken into the
        // figure's frame, which leaves the joint's own axis.
        const hxMat3 M = r.axis.Transpose() * (body->current->worldAxis * Et);
        const hxVec3 position = (b - r.offset * M - e) * Et;
        animator->SetAFPoseJointMod(r.joint, r.mode, M, position);
    }
    hxBounds bounds = BodyBounds();
    bounds[0] -= hxVec3(POSE_BOUNDS_MARGIN, POSE_BOUNDS_MARGIN, POSE_BOUNDS_MARGIN);
    bounds[1] += hxVec3(POSE_BOUNDS_MARGIN, POSE_BOUNDS_MARGIN, POSE_BOUNDS_MARGIN);
    animator->EndAFPose(poseAnim, bounds, gameLocal.gameTime);
    animator->SetPoseBlendWeight(1.0f);
    return true;
}

hxBounds hxAF::BodyBounds() const {
    hxBounds bounds;
    bounds.Clear();
    hxVec3 e;
    hxMat3 E;
    FigureFrame(e, E);
    const hxMat3 Et = E.Transpose();
    for (int i = 0; i < bodyJoints.Num(); i++) {
        const hxAFBody* body = physics.GetBody(bodyJoints[i].body);
        if (body == nullptr || body->GetClipModel() == nullptr) continue;
        hxBounds placed;
        placed.FromTransformedBounds(body->GetClipModel()->bounds, (body->current->worldOrigin - e) * Et,
                                     body->current->worldAxis * Et);
        bounds.AddBounds(placed);
    }
    return bounds;
}

void hxAF::GetBaseOffsetAndAxis(hxVec3& origin, hxMat3& axis) const {
    origin = -baseOrigin;
    axis = baseAxis.Transpose();
}

// A handle of 0 or more is a body id as it stands; below 0 it names a joint, so -1 is joint 0 and
// -4 is joint 3. A joint beyond the table falls back to body 0.
int hxAF::ResolveBodyId(int handle) const {
    if (handle >= 0) return handle;
    // -1 - handle without overflow for the most negative handle.
    const int64_t joint = -1 - static_cast<int64_t>(handle);
    if (joint < jointBodies.Num()) return jointBodies[static_cast<int>(joint)];
    return 0;
}

// The bodies of a figure that is not simulated may lag behind the animation, so they are posed for
// the current time before the point is used. The two methods below do the same.
void hxAF::ImpactInfoAt(hxEntity*, int handle, const hxVec3& point, hxImpactInfo* info) {
    PoseBodiesFromAnim(owner, gameLocal.gameTime);
    physics.ImpactInfoAt(ResolveBodyId(handle), point, info);
}

void hxAF::ApplyImpulseAt(hxEntity*, int handle, const hxVec3& point, const hxVec3& impulse) {
    PoseBodiesFromAnim(owner, gameLocal.gameTime);
    physics.ApplyImpulseAt(ResolveBodyId(handle), point, impulse);
}

void hxAF::ApplyForceAt(hxEntity*, int handle, const hxVec3& point, const hxVec3& force) {
    PoseBodiesFromAnim(owner, gameLocal.gameTime);
    physics.ApplyForceAt(ResolveBodyId(handle), point, force);
}

// Reports each touched clip model at most once, for the first body that meets it, so list needs
// room for AF_MAX_TOUCHES entries. A rough search over the figure's bounds comes first, then box
// tests, then the exact contents test.
int hxAF::TouchingEntities(hxAFTouch* list) {
    if (!loaded || owner == nullptr || list == nullptr) return 0;
    static hxClipModel* touched[AF_MAX_TOUCHES];
    int numTouched = gameLocal.ClipModelsTouchingBounds(owner, physics.WorldBoundsOf(-1), -1, touched, AF_MAX_TOUCHES);
    int count = 0;
    for (int i = 0; i < bodyJoints.Num(); i++) {
        hxAFBody* body = physics.GetBody(bodyJoints[i].body);
        if (body == nullptr || body->GetClipModel() == nullptr) continue;
        const hxClipModel* own = body->GetClipModel();
        for (int j = 0; j < numTouched; j++) {
            hxClipModel* c = touched[j];
            if (c == nullptr || c->entity == owner || c->GetTraceModel() == nullptr) continue;
            if (!own->absoluteBounds.IntersectsBounds(c->absoluteBounds)) continue;
            if (gameLocal.ContentsModel(owner, body->current->worldOrigin, own, body->current->worldAxis, -1,
                                        c->GetCollisionModel(), c->origin, c->axis) == 0) {
                continue;
            }
            list[count].entity = c->entity;
            list[count].clipModel = c;
            list[count].body = body;
            count++;
            // Takes the model out by moving the last one into its slot; j steps back so that the
            // moved one is tested too. With three models and a hit at 0, model 2 lands in slot 0
            // and is next.
            touched[j] = touched[--numTouched];
            j--;
        }
    }
    return count;
}

void hxAF::WritePoseToDict(hxDict& args) const {
    for (int i = 0; i < bodyJoints.Num(); i++) {
        const hxAFBody* body = physics.GetBody(bodyJoints[i].body);
        if (body == nullptr) continue;
        hxStr value = body->current->worldOrigin.ToString(8);
        value.AppendText(" ");
        value.AppendText(body->current->worldAxis.ToAngles().ToString(8));
        hxStr key = BODY_PREFIX;
        key.AppendText(body->name.Text());
        args.Set(key.Text(), value.Text());
    }
}

void hxAF::ReadPoseFromDict(const hxDict& args) {
    for (const hxKeyValue* kv = args.MatchPrefix(BODY_PREFIX); kv != nullptr; kv = args.MatchPrefix(BODY_PREFIX, kv)) {
        hxStr bodyName = kv->Key();
        bodyName.RemovePrefixRepeated(BODY_PREFIX);
        bodyName.RemoveSuffixRepeated(BODY_PREFIX);
        hxAFBody* body = physics.FindBodyByName(bodyName.Text());
        if (body == nullptr) {
            gameLocal.Warning("Unknown body part %s in articulated figure %s", bodyName.Text(), name.Text());
            continue;
        }
        // Numbers the value lacks are taken as 0.
        float v[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        std::sscanf(kv->Value().Text(), "%f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        body->current->worldOrigin.Set(v[0], v[1], v[2]);
        body->current->worldAxis = hxAngles(v[3], v[4], v[5]).ToMat3();
    }
    // The poses were written straight into the body states, so the clip models have to be brought
    // to the new places.
    physics.RelinkAllBodies();
}

void hxAF::Save(hxSaveGame* savefile) const {
    savefile->WriteObject(owner);
    savefile->WriteString(name.Text());
    savefile->WriteBool(hasBindConstraints);
    savefile->WriteVec3(baseOrigin);
    savefile->WriteMat3(baseAxis);
    savefile->WriteInt(lastPoseTime);
    savefile->WriteInt(lastRestTime);
    savefile->WriteBool(loaded);
    savefile->WriteBool(active);
    // The physics goes last because Restore has to load the figure between the fields and this
    // record.
    savefile->WriteStaticObject(physics);
}

void hxAF::Restore(hxRestoreGame* savefile) {
    hxClass* object = nullptr;
    savefile->ReadObject(object);
    owner = object != nullptr && object->IsType(hxEntity::Type) ? static_cast<hxEntity*>(object) : nullptr;
    savefile->ReadString(name);
    savefile->ReadBool(hasBindConstraints);
    savefile->ReadVec3(baseOrigin);
    savefile->ReadMat3(baseAxis);
    savefile->ReadInt(lastPoseTime);
    savefile->ReadInt(lastRestTime);
    savefile->ReadBool(loaded);
    savefile->ReadBool(active);

    animator = nullptr;
    poseAnim = 0;
    if (owner != nullptr) {
        animator = owner->AnimatorOf();
        // Builds the figure again from its name, and then any bind constraints, so that the
        // physics record below finds the structure it was saved from.
        Load(owner, name.Text(), false);
        if (hasBindConstraints) AddBindConstraints();
    }
    // Read even without an owner, or the following records would start at the wrong place.
    savefile->ReadStaticObject(physics);
    if (owner == nullptr) return;
    if (active) {
        if (animator != nullptr) {
            animator->ClearAllChannels(gameLocal.gameTime, 0);
            animator->ClearAllJointMods();
        }
        // Repeats the steps of Activate apart from WakeUp, so a figure saved at rest is not woken
        // here.
        owner->StorePhysicsPointer(&physics);
        physics.ClipOn();
    }
    PushPoseToAnimator();
}
