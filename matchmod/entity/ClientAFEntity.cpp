/*
 * Gives client-side entities an articulated figure, and lets an attachment ride on another
 * entity's body. A figure is loaded with an hxEntity as its owner, so the entity in the reserved
 * slot stands in as a proxy. Spawn must come before LoadAF, which places the figure at the
 * transform Spawn recorded; from then on the active figure supplies the physics, the pose and the
 * visual offset. An attachment with a body passes impacts, forces and damage effects on to it, and
 * copies chosen body joints before applying its own figure's pose. That joint list is filled by
 * SetupCopyJoints, which needs the body bound first.
 */
#include "matchmod/entity/ClientAFEntity.h"

#include "collision/CollisionModel.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/physics/ClipModel.h"

HX_CLASS_DECLARATION(wzAnimatedClientEntity, wzClientAFEntity)
HX_CLASS_DECLARATION(wzClientAFEntity, wzClientAFAttachment)

namespace {

// Least gap between two bounce sounds, in the units of gameLocal.gameTime.
constexpr int BOUNCE_SOUND_INTERVAL = 500;
// Speeds are measured along the contact normal. At or below this one a bounce is silent; above the
// next it plays at full volume.
constexpr float BOUNCE_SOUND_MIN_SPEED = 80.0f;
constexpr float BOUNCE_SOUND_FULL_SPEED = 200.0f;
constexpr int COPY_JOINT_GRANULARITY = 16;

// Null when the reserved slot is empty or holds an entity of another type.
wzClientPhysics* ClientPhysicsEntity() {
    hxEntity* entity = gameLocal.entities[RESERVED_ENTITY_NUM];
    return entity != nullptr && entity->IsType(wzClientPhysics::Type) ? static_cast<wzClientPhysics*>(entity) : nullptr;
}

// A clip model made from a render-world entity, or the given one told to use it.
void UseRenderEntity(hxClipModel*& model, int handle) {
    // The pointer is taken by reference, so a newly made clip model lands in the caller's member.
    // An existing one leaves its sectors before its render model changes, and stays out until it
    // is linked again.
    if (model != nullptr) {
        model->UnlinkFromSectors();
        model->UseRenderModel(handle);
    } else {
        model = new hxClipModel(handle);
    }
}

void LinkModel(hxClipModel* model, const hxRenderEntityParms& renderEntity, int handle) {
    if (model == nullptr) return;
    model->LinkIntoSectors(ClientPhysicsEntity(), 0, renderEntity.origin, renderEntity.axis, handle);
}

}  // namespace

// =============================================================================================
// wzClientAFEntity
// =============================================================================================

wzClientAFEntity::wzClientAFEntity() { af.SetAnimator(&animator); }

wzClientAFEntity::~wzClientAFEntity() {
    delete combatModel;
    combatModel = nullptr;
    // The proxy must not keep the figure's physics once the figure is gone.
    if (wzClientPhysics* proxy = ClientPhysicsEntity()) {
        // The proxy is shared, so its physics is dropped only if it is this entity's figure;
        // another figure installed there is left alone.
        if (proxy->physics == af.GetPhysics()) proxy->InstallPhysics(nullptr);
    }
}

void wzClientAFEntity::Spawn() {
    spawnOrigin = worldOrigin;
    spawnAxis = worldAxis;
    nextBounceSoundTime = 0;
    SetCombatModel();
}

// Callers switch to the figure's physics as soon as it is active and fall back to the base class's
// whenever it is not.
hxPhysics* wzClientAFEntity::PhysicsOf() const {
    if (af.IsActive()) return const_cast<hxPhysics_AF*>(af.GetPhysics());
    return wzClientEntity::PhysicsOf();
}

bool wzClientAFEntity::LoadAF(const char* keyName) {
    if (keyName == nullptr || keyName[0] == '\0') keyName = "articulatedFigure";
    const hxKeyValue* kv = spawnArgs.FindKey(keyName);
    if (kv == nullptr) return false;
    const hxStr declName(kv->Value());
    af.SetAnimator(AnimatorOf());

    // The figure reads its owner's keys while it loads: this entity's, lent to the proxy.
    wzClientPhysics* proxy = ClientPhysicsEntity();
    hxDict proxyArgs;
    if (proxy != nullptr) {
        // The proxy's own keys are kept aside and put back before the result of the load is
        // tested, so a failed load does not leave it holding this entity's keys.
        proxyArgs = proxy->spawnArgs;
        proxy->spawnArgs = spawnArgs;
    }
    const bool loaded = af.Load(proxy, declName.Text(), false);
    if (proxy != nullptr) proxy->spawnArgs = proxyArgs;
    if (!loaded) {
        gameLocal.Error("wzClientAFEntity::LoadAF: Couldn't load af file '%s' on client entity %d", declName.Text(),
                        entityNumber);
    }

    af.Activate();
    hxPhysics_AF* figure = af.GetPhysics();
    // The turn comes before the move: the rotation is made from an axis alone, so turning a figure
    // already moved to spawnOrigin would swing it away from there.
    figure->TurnBy(spawnAxis.ToRotation(), -1);
    figure->ShiftBy(spawnOrigin, -1);
    // Pose keys such as those SaveState writes are applied after the placement, then pushed to the
    // animator. The frame build is forced with true so that the new pose shows at once.
    af.ReadPoseFromDict(spawnArgs);
    af.PushPoseToAnimator();
    animator.BuildFrame(gameLocal.gameTime, true);
    UpdateVisuals();
    return true;
}

void wzClientAFEntity::FrameUpdate() {
    RunPhysics();
    StepAnimation();
    SubmitVisuals();
    // Linked last, so the combat model sits at the render origin and axis this think ended with.
    LinkCombatModel();
}

bool wzClientAFEntity::HandleImpact(const hxTrace& trace, const hxVec3& velocity) {
    if (!af.IsActive()) return false;
    // Negated because an approaching velocity points against the normal: (0, 0, -140) on a floor
    // with normal (0, 0, 1) gives 140. A grazing hit gives a small value and stays silent.
    const float speed = -(velocity * trace.contact.normal);
    if (speed > BOUNCE_SOUND_MIN_SPEED && gameLocal.gameTime > nextBounceSoundTime) {
        // The factor is 1 / (200 - 80), so it has to change with either threshold. A speed of 140
        // gives 60 / 120, a volume of 0.5.
        const float volume = speed > BOUNCE_SOUND_FULL_SPEED ? 1.0f : (speed - BOUNCE_SOUND_MIN_SPEED) * 0.008333334f;
        if (StartSound("snd_bounce", 0, 0, false, nullptr)) AssignSoundVolume(volume);
        // The wait restarts even when StartSound failed, so a missing sound is not tried again on
        // each contact.
        nextBounceSoundTime = gameLocal.gameTime + BOUNCE_SOUND_INTERVAL;
    }
    return false;
}

void wzClientAFEntity::FreeRenderHandles() {
    // The clip model was made from the render handle, so it is unlinked before the base class
    // frees that handle.
    UnlinkCombatModel();
    wzClientEntity::FreeRenderHandles();
}

void wzClientAFEntity::ImpactInfoAt(hxEntity* other, int id, const hxVec3& point, hxImpactInfo* info) {
    if (af.IsActive()) {
        af.ImpactInfoAt(other, id, point, info);
    } else {
        wzClientEntity::ImpactInfoAt(other, id, point, info);
    }
}

void wzClientAFEntity::ApplyImpulseAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& impulse) {
    // Being loaded with an owner is enough for the figure to receive the impulse. While it is
    // loaded but not yet active, both the figure and the base class get it; ApplyForceAt follows
    // the same rule.
    if (af.IsLoaded() && af.GetOwner() != nullptr) af.ApplyImpulseAt(other, id, point, impulse);
    if (!af.IsActive()) wzClientEntity::ApplyImpulseAt(other, id, point, impulse);
}

void wzClientAFEntity::ApplyForceAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& force) {
    if (af.IsLoaded() && af.GetOwner() != nullptr) af.ApplyForceAt(other, id, point, force);
    if (!af.IsActive()) wzClientEntity::ApplyForceAt(other, id, point, force);
}

bool wzClientAFEntity::UpdateFromPhysics() { return af.IsActive() && af.PushPoseToAnimator(); }

bool wzClientAFEntity::VisualOffset(hxVec3& origin, hxMat3& axis) {
    // False leaves origin and axis untouched.
    if (!af.IsActive()) return false;
    af.GetBaseOffsetAndAxis(origin, axis);
    return true;
}

void wzClientAFEntity::LinkCombatModel() { LinkModel(combatModel, renderEntity, modelDefHandle); }

void wzClientAFEntity::UnlinkCombatModel() {
    if (combatModel != nullptr) combatModel->UnlinkFromSectors();
}

void wzClientAFEntity::SaveState(hxDict& args) const {
    af.WritePoseToDict(args);
    // The trailing space in the prefix restricts the match to keys with a name after it, such as
    // "bindConstraint neck".
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("bindConstraint "); kv != nullptr;
         kv = spawnArgs.MatchPrefix("bindConstraint ", kv)) {
        args.Set(kv->Key().Text(), kv->Value().Text());
    }
    for (const char* key : {"bind", "bindToJoint", "bindToBody"}) {
        if (const hxKeyValue* kv = spawnArgs.FindKey(key)) args.Set(key, kv->Value().Text());
    }
}

void wzClientAFEntity::SetCombatModel() { UseRenderEntity(combatModel, modelDefHandle); }

// A stored value of 0 means nothing is put aside, which makes repeated calls harmless. With
// contents 5, off stores 5 and sets 0; a second off finds 0 and keeps the 5; on restores 5 and
// empties the store.
void wzClientAFEntity::SwitchContents(hxClipModel* model, int32_t& stored, bool on) {
    if (model == nullptr) return;
    if (!on && model->contents != 0) {
        stored = model->contents;
        model->SetContents(0);
    } else if (on && stored != 0) {
        model->SetContents(stored);
        stored = 0;
    }
}

void wzClientAFEntity::SetCombatModelContents(bool on) { SwitchContents(combatModel, combatModelContents, on); }

// =============================================================================================
// wzClientAFAttachment
// =============================================================================================

wzClientAFAttachment::wzClientAFAttachment() { copyJoints.SetGranularity(COPY_JOINT_GRANULARITY); }

wzClientAFAttachment::~wzClientAFAttachment() {
    delete attachmentCombatModel;
    attachmentCombatModel = nullptr;
    copyJoints.Clear();
}

void wzClientAFAttachment::Spawn() { idleAnim = animator.FindAnim("idle"); }

void wzClientAFAttachment::ImpactInfoAt(hxEntity* other, int id, const hxVec3& point, hxImpactInfo* info) {
    // The body is asked about its own clip model, so the attachment's id is replaced by
    // BodyClipNumber. Impulses and forces are redirected in the same way.
    if (hxEntity* owner = OwnerBody()) {
        owner->ImpactInfoAt(other, BodyClipNumber(), point, info);
    } else {
        wzClientAFEntity::ImpactInfoAt(other, id, point, info);
    }
}

void wzClientAFAttachment::ApplyImpulseAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& impulse) {
    if (hxEntity* owner = OwnerBody()) {
        owner->ApplyImpulseAt(other, BodyClipNumber(), point, impulse);
    } else {
        wzClientAFEntity::ApplyImpulseAt(other, id, point, impulse);
    }
}

void wzClientAFAttachment::ApplyForceAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& force) {
    if (hxEntity* owner = OwnerBody()) {
        owner->ApplyForceAt(other, BodyClipNumber(), point, force);
    } else {
        wzClientAFEntity::ApplyForceAt(other, id, point, force);
    }
}

bool wzClientAFAttachment::UpdateFromPhysics() {
    // Joints are copied even when the attachment has no active figure. The return value reports
    // the figure's pose alone, so it can be false although joints were copied.
    CopyJointsFromBody();
    return wzClientAFEntity::UpdateFromPhysics();
}

void wzClientAFAttachment::LinkCombatModel() { LinkModel(attachmentCombatModel, renderEntity, modelDefHandle); }

void wzClientAFAttachment::UnlinkCombatModel() {
    if (attachmentCombatModel != nullptr) attachmentCombatModel->UnlinkFromSectors();
}

void wzClientAFAttachment::ShowDamageEffect(const hxTrace& collision, const hxVec3& velocity, const char* damageDefName,
                                            hxEntity* inflictor) {
    hxEntity* owner = OwnerBody();
    if (owner == nullptr) return;
    // The trace is const, so a copy carries the body's clip number. Without a body no effect is
    // shown.
    hxTrace atJoint = collision;
    atJoint.contact.clipId = BodyClipNumber();
    owner->ShowDamageEffect(atJoint, velocity, damageDefName, inflictor);
}

void wzClientAFAttachment::BindToOwner(hxEntity* bodyEntity, const char* modelName, int joint) {
    body = bodyEntity != nullptr ? hxEntityHandle(bodyEntity) : hxEntityHandle();
    attachJoint = joint;
    AssignModel(modelName);
    const hxEntity* owner = OwnerBody();
    // The body's "bleed" key is reduced to 0 or 1 and written to the attachment, replacing any
    // value of its own; without a body it becomes 0.
    const int bleed = owner != nullptr && owner->spawnArgs.GetInt("bleed", "0") != 0 ? 1 : 0;
    spawnArgs.Set("bleed", FormatTemp("%i", bleed));
}

void wzClientAFAttachment::ClearBody() {
    body = hxEntityHandle();
    attachJoint = -1;
    HideCombatModel();
}

// Each "copy_joint" key names a joint of the attachment; the body's keys may map it to another
// joint, with the world form taking precedence. If the value is "jaw" and the body has
// "copy_joint_world jaw" set to "chin", the body's chin drives the attachment's jaw in world mode.
// With neither key, the same name is used on both sides in local mode.
void wzClientAFAttachment::SetupCopyJoints() {
    hxEntity* owner = OwnerBody();
    if (owner == nullptr) return;
    const hxAnimator* bodyAnimator = owner->AnimatorOf();
    if (bodyAnimator == nullptr) return;
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("copy_joint"); kv != nullptr;
         kv = spawnArgs.MatchPrefix("copy_joint", kv)) {
        const hxStr jointName(kv->Value());
        if (jointName.Length() == 0) continue;
        hxStr bodyJoint(jointName);
        int mode = JOINTMOD_LOCAL_OVERRIDE;
        if (const hxKeyValue* world = owner->spawnArgs.FindKey(FormatTemp("copy_joint_world %s", jointName.Text()))) {
            bodyJoint = world->Value();
            mode = JOINTMOD_WORLD_OVERRIDE;
        } else if (const hxKeyValue* local = owner->spawnArgs.FindKey(FormatTemp("copy_joint %s", jointName.Text()))) {
            bodyJoint = local->Value();
        }
        wzCopyJoint copy;
        copy.mode = mode;
        copy.from = bodyAnimator->FindJoint(bodyJoint.Text());
        // A joint missing on either side is reported and skipped, so the list holds only pairs
        // found in both skeletons.
        if (copy.from == -1) {
            gameLocal.Warning("Unknown copy_joint '%s' on client entity %d", bodyJoint.Text(), entityNumber);
            continue;
        }
        copy.to = animator.FindJoint(jointName.Text());
        if (copy.to == -1) {
            gameLocal.Warning("Unknown copy_joint '%s' on head of entity %d", jointName.Text(), entityNumber);
            continue;
        }
        copyJoints.Append(copy);
    }
}

void wzClientAFAttachment::CopyJointsFromBody() {
    hxEntity* owner = OwnerBody();
    if (owner == nullptr || copyJoints.Num() == 0) return;
    hxAnimator* bodyAnimator = owner->AnimatorOf();
    if (bodyAnimator == nullptr) return;
    const int time = gameLocal.gameTime;
    for (int i = 0; i < copyJoints.Num(); i++) {
        const wzCopyJoint& copy = copyJoints[i];
        hxVec3 offset;
        hxMat3 rotation;
        if (copy.mode == JOINTMOD_WORLD_OVERRIDE) {
            const hxPhysics* own = PhysicsOf();
            const hxVec3 o = own != nullptr ? own->OriginOf(0) : worldOrigin;
            const hxMat3 a = own != nullptr ? own->AxisOf(0) : worldAxis;
            hxVec3 p;
            hxMat3 j;
            // Only an hxAnimatedEntity offers JointWorldTransform, so the type test must precede
            // the cast. For another kind of body, world-mode joints are passed over.
            if (!owner->IsType(hxAnimatedEntity::Type) ||
                !static_cast<hxAnimatedEntity*>(owner)->JointWorldTransform(copy.from, time, p, j)) {
                continue;
            }
            // The world pose is brought into the attachment's own space by projecting onto its
            // axes. With a[0] = (0, 1, 0) and d = (0, 3, 0), the offset is 3 along x. Multiplying
            // by the transpose removes the attachment's rotation: if j equals a, the identity is
            // left.
            const hxVec3 d = p - o;
            offset = hxVec3(d * a[0], d * a[1], d * a[2]);
            rotation = j * a.Transpose();
        } else if (!bodyAnimator->JointLocalTransformAt(copy.from, time, offset, rotation)) {
            continue;
        }
        animator.SetJointOffset(copy.to, copy.mode, offset);
        animator.SetJointRotation(copy.to, copy.mode, rotation);
    }
}

void wzClientAFAttachment::PlayIdleAnim(int channel, int blendFrames) {
    // Index 0 means there is no idle animation. One already playing on the channel is left to run,
    // since cycling it again would restart the loop.
    if (idleAnim == 0) return;
    hxAnimBlend* current = animator.CurrentAnim(channel);
    if (current != nullptr && current->AnimIndex() == idleAnim) return;
    animator.CycleAnim(channel, idleAnim, gameLocal.gameTime, blendFrames);
}

void wzClientAFAttachment::SetCombatModel() {
    UseRenderEntity(attachmentCombatModel, modelDefHandle);
    // The clip model is credited to the body, not the attachment, so the body must be bound before
    // this call for the owner to be set.
    attachmentCombatModel->owner = OwnerBody();
}
