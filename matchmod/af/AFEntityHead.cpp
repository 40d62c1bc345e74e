// Attachments (hxAFAttachment), the entities such as heads that hang on a joint of a body and act
// as part of it, and the map figure that carries one as its head (hxAFEntity_WithAttachedHead).
#include "matchmod/af/AFEntity.h"
#include "matchmod/CopyJoint.h"

#include "framework/Common.h"
#include "framework/decl/DeclLipSync.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/anim/LipSync.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/script/Thread.h"
#include "renderer/world/ViewEntities.h"

#include <algorithm>

namespace {

// Blend of the attachments' script anims.
constexpr int ATTACHMENT_BLEND_MS = 166;
// Both mode numbers are passed to the animator as they are and written to saved games, so changing
// them here alone would break both uses.
constexpr int COPY_JOINT_WORLD = 4;
constexpr int COPY_JOINT_LOCAL = 2;
constexpr int EMOTION_BLEND_MS = 200;
constexpr int SND_CHANNEL_VOICE = 1;
// Added to the head's own sound flags for a spoken line.
constexpr int LIPSYNC_SOUND_FLAGS = 0x2000;
// The last frame a viseme may name in the head's lip-sync anim (0-based).
constexpr int MAX_VISEME_FRAME = 120;
// The body number a body's figure reads as the body holding the joint.
int JointBodyNumber(int joint) { return ~joint; }

// Gives null for a missing entity as well as for one that is not animated, so callers need a
// single test before using the animator.
hxAnimatedEntity* AnimatedBody(hxEntity* entity) {
    if (entity == nullptr || !entity->IsType(hxAnimatedEntity::Type)) return nullptr;
    return static_cast<hxAnimatedEntity*>(entity);
}

}  // namespace

// =============================================================================================
// Attachments
// =============================================================================================

hxAFAttachment::~hxAFAttachment() {
    // The sound stops and the lip sync ends while the animator still exists, since EndLipSync puts
    // the face back through it.
    HaltSoundChannel(0, false);
    delete combatModel;
    combatModel = nullptr;
    EndLipSync();
    copyJoints.Clear();
}

void hxAFAttachment::Spawn() {
    // Zero means the model has no such animation, and PlayIdleAnim then does nothing.
    idleAnim = animator.FindAnim("idle");
    ReadLipSyncAnim();
    soundJoint = -1;
    const hxStr soundBone = spawnArgs.GetString("sound_bone", "");
    if (soundBone.Length() > 0) {
        soundJoint = animator.FindJoint(soundBone.Text());
        if (soundJoint == -1) {
            gameLocal.Warning("hxAnimated '%s' at (%s): cannot find joint '%s' for sound playback", NameText(),
                              physics->OriginOf(0).ToString(0), soundBone.Text());
        }
    }
    noPlayerImpactFX = spawnArgs.GetInt("noPlayerImpactFX", "0") != 0;
}

// Zero stands for no lip sync. Restore calls this last, so the number found in the present model
// replaces the one read from the save.
void hxAFAttachment::ReadLipSyncAnim() {
    lipSyncAnim = spawnArgs.GetInt("uses_lip_syncing", "0") != 0 ? animator.FindAnim("lipsync") : 0;
}

// Must run before SetupCopyJoints, which finds the owner through the handle set here. From then on
// hits and pushes on the attachment go to that owner.
void hxAFAttachment::BindToOwner(hxEntity* bodyEntity, const char* modelName, int joint) {
    body.Set(bodyEntity);
    attachJoint = joint;
    AssignModel(modelName);
    SetFlag(EF_TAKEDAMAGE, true);
    // The owner decides whether the attachment bleeds. Any non-zero value is stored as 1, and a
    // missing owner as 0, over whatever the attachment's own definition says.
    const int bleed = bodyEntity != nullptr && bodyEntity->spawnArgs.GetInt("bleed", "0") != 0 ? 1 : 0;
    spawnArgs.SetInt("bleed", bleed);
}

// Pairs joints of the body with joints of the attachment by name, so that the two models move
// together where they meet. The attachment lists its joints under keys starting with "copy_joint",
// and the owner may rename the source.
void hxAFAttachment::SetupCopyJoints() {
    hxEntity* owner = body.GetEntity();
    hxAnimator* bodyAnimator = owner != nullptr ? owner->AnimatorOf() : nullptr;
    if (bodyAnimator == nullptr) return;
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("copy_joint"); kv != nullptr;
         kv = spawnArgs.MatchPrefix("copy_joint", kv)) {
        const hxStr value = kv->Value();
        if (value.Length() == 0) continue;
        hxStr bodyJointName;
        int mode = COPY_JOINT_LOCAL;
        // For a value of "neck" the owner's key "copy_joint_world neck" is tried first and selects
        // world mode. Failing that, "copy_joint neck" names the body joint in local mode, and
        // without that key the body joint is taken to be "neck" too.
        if (const hxKeyValue* world = owner->spawnArgs.FindKey(FormatTemp("copy_joint_world %s", value.Text()))) {
            bodyJointName = world->Value();
            mode = COPY_JOINT_WORLD;
        } else {
            bodyJointName = owner->spawnArgs.GetString(FormatTemp("copy_joint %s", value.Text()), value.Text());
        }
        hxCopyJoint copy;
        copy.mode = mode;
        copy.bodyJoint = bodyAnimator->FindJoint(bodyJointName.Text());
        if (copy.bodyJoint == -1) {
            gameLocal.Warning("Unknown copy_joint '%s' on entity %s", bodyJointName.Text(), NameText());
            // An unknown joint on either side drops this pair alone; the remaining keys are still
            // read.
            continue;
        }
        copy.attachmentJoint = animator.FindJoint(value.Text());
        if (copy.attachmentJoint == -1) {
            gameLocal.Warning("Unknown copy_joint '%s' on head of entity %s", value.Text(), NameText());
            continue;
        }
        copyJoints.Append(copy);
    }
}

void hxAFAttachment::CopyJointsFromBody() {
    hxAnimatedEntity* owner = AnimatedBody(body.GetEntity());
    if (owner == nullptr || copyJoints.Num() == 0) return;
    for (int i = 0; i < copyJoints.Num(); i++) CopyJointTransform(*owner, *this, copyJoints[i], gameLocal.gameTime);
}

// Works out where the target joint should be and hands it to the target's animator as an override
// in the same mode.
void CopyJointTransform(hxAnimatedEntity& fromBody, hxAnimatedEntity& target, const hxCopyJoint& copy, int time) {
    hxVec3 offset;
    hxMat3 axis;
    if (copy.mode == COPY_JOINT_WORLD) {
        const hxMat3 frame = target.physics->AxisOf(0);
        const hxVec3 origin = target.physics->OriginOf(0);
        hxVec3 point;
        hxMat3 jointAxis;
        fromBody.JointWorldTransform(copy.bodyJoint, time, point, jointAxis);
        const hxVec3 d = point - origin;
        // The dot products turn the world offset into the target's own space. With the target's
        // axis rows (0,1,0), (-1,0,0), (0,0,1) and an offset of (0,3,0), the result is (3,0,0).
        offset = hxVec3(d * frame[0], d * frame[1], d * frame[2]);
        // The transpose of a rotation is its inverse, so this removes the target's own rotation
        // from the joint's world axis.
        axis = jointAxis * frame.Transpose();
    } else {
        // Local mode copies the joint's transform unchanged, so it suits joints whose parents
        // correspond in both skeletons.
        fromBody.animator.JointLocalTransformAt(copy.bodyJoint, time, offset, axis);
    }
    target.animator.SetJointOffset(copy.attachmentJoint, copy.mode, offset);
    target.animator.SetJointRotation(copy.attachmentJoint, copy.mode, axis);
}

// Cuts the tie before the owner goes away: later hits are no longer forwarded, and concealing also
// takes the combat model out of the world.
void hxAFAttachment::ClearBody() {
    body = hxEntityHandle();
    attachJoint = -1;
    Conceal();
}

void hxAFAttachment::PlayIdleAnim(int channel, int blendTime) {
    if (idleAnim == 0) return;
    hxAnimBlend* current = animator.CurrentAnim(channel);
    // An idle cycle that is already running is left alone, so repeated calls do not restart it or
    // blend it with itself.
    if (current != nullptr && current->AnimIndex() == idleAnim) return;
    animator.CycleAnim(channel, idleAnim, gameLocal.gameTime, blendTime);
}

// Can be called again after the render model changes. An existing clip model is reused, and is
// unlinked first because its links were made for the old model. Linking it again is left to
// LinkCombatModel.
void hxAFAttachment::SetCombatModel() {
    if (combatModel == nullptr) {
        combatModel = new hxClipModel(modelDefHandle);
    } else {
        combatModel->UnlinkFromSectors();
        combatModel->UseRenderModel(modelDefHandle);
    }
    combatModel->entity = body.GetEntity();
}

void hxAFAttachment::LinkCombatModel() {
    // Does nothing while concealed or before SetCombatModel has run, so callers need not test for
    // either.
    if (IsConcealed() || combatModel == nullptr) return;
    combatModel->LinkIntoSectors(this, 0, renderEntity.origin, renderEntity.axis, modelDefHandle);
}

void hxAFAttachment::UnlinkCombatModel() {
    if (combatModel != nullptr) combatModel->UnlinkFromSectors();
}

// The articulated figure that leads the team answers for the whole team. The attachment's own flag
// counts when there is no such leader.
bool hxAFAttachment::TeamNoPlayerImpactFX() const {
    const hxEntity* master = TeamMaster();
    if (master != nullptr && master != this && master->IsType(hxAFEntity_Base::Type)) {
        return static_cast<const hxAFEntity_Base*>(master)->TeamNoPlayerImpactFX();
    }
    return noPlayerImpactFX;
}

bool hxAFAttachment::DamageAllowedBetween(const hxEntity* attacker, const hxEntity* target) const {
    // The attachment's flag opens the question and the figure it hangs on settles it. If the flag
    // is set here but not on that figure, a player's hit goes on to the base class test; if it is
    // clear here, the figure is not asked.
    if (noPlayerImpactFX && attacker != nullptr && attacker->IsType(hxPlayer::Type)) {
        const hxEntity* master = AttachMaster();
        const bool decides = master != nullptr && master != this && master->IsType(hxAFEntity_Base::Type)
                                 ? static_cast<const hxAFEntity_Base*>(master)->TeamNoPlayerImpactFX()
                                 : noPlayerImpactFX;
        if (decides) return false;
    }
    return hxAnimatedEntity::DamageAllowedBetween(attacker, target);
}

void hxAFAttachment::FrameUpdate() {
    // Runs before the base update so that the mouth frame and emotion for this moment are already
    // set when that update does its work.
    UpdateLipSync();
    hxAnimatedEntity::FrameUpdate();
}

// ---- Lip sync -------------------------------------------------------------------------------

void hxAFAttachment::CycleEmotion(const char* emotion) {
    const int now = gameLocal.gameTime;
    const hxStr name = FormatTemp("emotion_%s", emotion);
    // The head and the eyelids play the emotion, while the torso channel is left for the mouth
    // shapes that UpdateLipSync sets.
    animator.CycleAnim(ANIMCHANNEL_HEAD, animator.FindAnim(name.Text()), now, EMOTION_BLEND_MS);
    animator.CycleAnim(ANIMCHANNEL_EYELIDS, animator.FindAnim(name.Text()), now, EMOTION_BLEND_MS);
}

void hxAFAttachment::ResetFace() {
    // Frame 0 at full weight closes off the lip-sync animation, and the idle emotion then blends
    // in.
    animator.SetFrame(ANIMCHANNEL_TORSO, lipSyncAnim, hxFrameBlend{0, 0, 0, 1.0f, 0.0f});
    CycleEmotion("idle");
}

void hxAFAttachment::EndLipSync() {
    // With no phrase running the face is left untouched, so the destructor and Restore can call
    // this freely.
    if (lipSyncPhrase == nullptr) return;
    ResetFace();
    delete lipSyncPhrase;
    lipSyncPhrase = nullptr;
}

// Replaces any line still being spoken and returns the length reported by the sound start. A null
// or empty name therefore serves to stop speech: the face is reset and the result is 0.
int hxAFAttachment::BeginLipSyncPhrase(const char* lipSyncName) {
    ResetFace();
    delete lipSyncPhrase;
    lipSyncPhrase = nullptr;
    if (lipSyncName == nullptr || lipSyncName[0] == '\0' || declManager == nullptr) return 0;
    const int now = gameLocal.gameTime;
    const wzDeclLipSync* decl = declManager->FindLipSync(lipSyncName, true);
    lipSyncPhrase = wzLipSyncPhrase::Create(decl, now);
    if (fas_debug.IntegerValue() != 0) {
        gameLocal.Printf("Name: %s\n", lipSyncName);
        gameLocal.Printf("Sub: %s\n", decl != nullptr ? decl->description.Text() : "");
        gameLocal.Printf("Lip: %s\n", lipSyncPhrase->Text());
    }
    refSound.diversity = 0.0f;
    renderEntity.selector = refSound.emitterHandle;
    int length = 0;
    // The same name finds both the lip-sync declaration and the sound, so the two must be declared
    // under one name.
    StartSoundShaderOnChannel(declManager->FindSound(lipSyncName, true), SND_CHANNEL_VOICE,
                              refSound.parms.soundShaderFlags | LIPSYNC_SOUND_FLAGS, false, &length);
    CycleEmotion(lipSyncPhrase->emotion.Text());
    return length;
}

void hxAFAttachment::UpdateLipSync() {
    if (lipSyncPhrase == nullptr) return;
    const int now = gameLocal.gameTime;
    // The offset moves the mouth against the sound: at 50 the face shows what belongs 50 ms ahead
    // of game time, and a negative value makes it lag.
    const int target = now + fas_timeOffset.IntegerValue();
    wzLipSyncPhrase& phrase = *lipSyncPhrase;
    phrase.AdvanceTo(target);
    if ((phrase.events & LIPSYNC_END) != 0) {
        EndLipSync();
        // EndLipSync has deleted the phrase that the reference above points to, so nothing below
        // may run.
        return;
    }
    if (phrase.visemeFrame != 0 || phrase.previousFrame != 0) {
        // Viseme frames count from 1, with 0 for none, while the animation counts from 0. A
        // previous frame of 0 and a viseme of 5 blend from frame 0 to frame 4.
        const int f0 = std::clamp(phrase.previousFrame - 1, 0, MAX_VISEME_FRAME);
        const int f1 = std::clamp(phrase.visemeFrame - 1, 0, MAX_VISEME_FRAME);
        float u = 0.0f;
        if (phrase.blendTime != 0) {
            const float x = static_cast<float>(target - phrase.phonemeStart) / static_cast<float>(phrase.blendTime);
            // The weight of the old shape falls from 1 to 0 over the blend time. With a phoneme
            // start of 1000, a blend time of 100 and a target of 1025, x is 0.25, so the old shape
            // gets 0.75 and the new one 0.25. A blend time of zero leaves u at 0 and shows the new
            // shape at once.
            u = x < 0.0f ? 1.0f : (x > 1.0f ? 0.0f : 1.0f - x);
        }
        animator.SetFrame(ANIMCHANNEL_TORSO, lipSyncAnim, hxFrameBlend{0, f0, f1, u, 1.0f - u});
        if (fas_debug.IntegerValue() > 1) {
            common->Printf("Blending: %d (%2f) -> %d (%2f)\n", f0, static_cast<double>(u), f1,
                           static_cast<double>(1.0f - u));
        }
    }
    if ((phrase.events & LIPSYNC_EMOTION) != 0) {
        CycleEmotion(phrase.emotion.Text());
        if (fas_debug.IntegerValue() != 0) common->Printf("Emotion: %s\n", phrase.emotion.Text());
    }
    if (fas_debug.IntegerValue() != 0 && (phrase.events & LIPSYNC_PHRASE) != 0) {
        common->Printf("Phrase: %s(%i)\n", phrase.phraseName.Text(), phrase.visemeFrame);
    }
}

void hxAFAttachment::Conceal() {
    hxAnimatedEntity::Conceal();
    UnlinkCombatModel();
}

void hxAFAttachment::Reveal() {
    // The base class must reveal first, because LinkCombatModel refuses to link while the entity
    // is concealed.
    hxAnimatedEntity::Reveal();
    LinkCombatModel();
}

bool hxAFAttachment::DriveJointControllers() {
    // Copies the body's joints before the base class drives its controllers, so that the overrides
    // are in place for that step.
    CopyJointsFromBody();
    return hxAnimatedEntity::DriveJointControllers();
}

bool hxAFAttachment::SoundOffsetTransform(hxVec3& origin, hxMat3& axis) const {
    // Without a sound joint the sound sits at the attachment's origin.
    origin = hxVec3(0.0f, 0.0f, 0.0f);
    axis = physics != nullptr ? physics->AxisOf(0) : hxMat3::IDENTITY;
    if (soundJoint != -1) {
        hxMat3 jointAxis;
        // The joint supplies the position alone; its axis is dropped and the attachment's own is
        // kept. A failed lookup may have written to the origin, so it is set to zero again.
        if (!const_cast<hxAnimator&>(animator).JointTransformAt(soundJoint, gameLocal.gameTime, origin, jointAxis)) {
            origin = hxVec3(0.0f, 0.0f, 0.0f);
        }
    }
    return true;
}

void hxAFAttachment::ImpactInfoAt(hxEntity* other, int id, const hxVec3& point, hxImpactInfo* info) {
    if (hxEntity* owner = body.GetEntity()) {
        // The caller's id refers to the attachment and means nothing to the owner, so the attach
        // joint takes its place, coded as its bitwise complement: joint 0 becomes -1 and joint 5
        // becomes -6. Being negative, it cannot be confused with a body number counted from zero.
        owner->ImpactInfoAt(other, JointBodyNumber(attachJoint), point, info);
        return;
    }
    hxAnimatedEntity::ImpactInfoAt(other, id, point, info);
}

void hxAFAttachment::ApplyImpulseAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& impulse) {
    if (hxEntity* owner = body.GetEntity()) {
        owner->ApplyImpulseAt(other, JointBodyNumber(attachJoint), point, impulse);
        return;
    }
    hxAnimatedEntity::ApplyImpulseAt(other, id, point, impulse);
}

void hxAFAttachment::ApplyForceAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& force) {
    if (hxEntity* owner = body.GetEntity()) {
        owner->ApplyForceAt(other, JointBodyNumber(attachJoint), point, force);
        return;
    }
    hxAnimatedEntity::ApplyForceAt(other, id, point, force);
}

hxEntity* hxAFAttachment::DamageForwardTarget() {
    hxEntity* owner = body.GetEntity();
    return owner != nullptr ? owner : this;
}

void hxAFAttachment::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                                   const char* damageDefName, float damageScale, int) {
    // The owner takes the damage, with the attach joint as the location in plain form, not
    // complemented as for impulses. An attachment without an owner ignores damage.
    if (hxEntity* owner = body.GetEntity()) {
        owner->ReceiveDamage(inflictor, attacker, direction, damageDefName, damageScale, attachJoint);
    }
}

void hxAFAttachment::ShowDamageEffect(const hxTrace& collision, const hxVec3& direction, const char* damageDefName,
                                      hxEntity* attacker) {
    hxEntity* owner = body.GetEntity();
    if (owner == nullptr) return;
    // The trace is const and belongs to the caller, so the contact's id is changed in a copy.
    hxTrace copy = collision;
    copy.contact.clipId = JointBodyNumber(attachJoint);
    owner->ShowDamageEffect(copy, direction, damageDefName, attacker);
}

// Returns 0 when the animation is missing. The channel is then cleared, so the previous animation
// does not go on in its place.
int hxAFAttachment::AnimOrClear(int channel, const char* animName) {
    const char* name = animName != nullptr ? animName : "";
    const int anim = animator.FindAnim(name);
    if (anim == 0) {
        gameLocal.Warning("missing '%s' animation on '%s' (%s)", name, NameText(), DefNameOf());
        animator.Clear(channel, gameLocal.gameTime, ATTACHMENT_BLEND_MS);
    }
    return anim;
}

void hxAFAttachment::Event_PlayAnim(int channel, const char* animName) {
    const int anim = AnimOrClear(channel, animName);
    if (anim == 0) {
        // The script is given a length in either case, so one that waits for the animation to
        // finish goes straight on when it is missing.
        hxThread::ReturnFloat(0.0f);
        return;
    }
    const int now = gameLocal.gameTime;
    animator.PlayAnim(channel, anim, now, ATTACHMENT_BLEND_MS);
    const hxAnimBlend* current = animator.CurrentAnim(channel);
    const int end = current != nullptr ? current->FinishTime() : now;
    // Milliseconds to seconds: an end at 3500 with the time at 2000 returns 1.5.
    hxThread::ReturnFloat(static_cast<float>(end - now) * 0.001f);
}

void hxAFAttachment::Event_PlayCycle(int channel, const char* animName) {
    const int anim = AnimOrClear(channel, animName);
    if (anim != 0) animator.CycleAnim(channel, anim, gameLocal.gameTime, ATTACHMENT_BLEND_MS);
}

void hxAFAttachment::Event_ClearAnims() { animator.Clear(0, gameLocal.gameTime, 0); }

// Restore reads these in the same order. A line being spoken is not saved, and the combat model is
// noted as present or absent and built again.
void hxAFAttachment::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(body.GetSpawnId());
    savefile->WriteInt(idleAnim);
    savefile->WriteJoint(attachJoint);
    savefile->WriteJoint(soundJoint);
    savefile->WriteInt(lipSyncAnim);
    savefile->WriteInt(copyJoints.Num());
    for (int i = 0; i < copyJoints.Num(); i++) {
        savefile->WriteInt(copyJoints[i].mode);
        savefile->WriteJoint(copyJoints[i].bodyJoint);
        savefile->WriteJoint(copyJoints[i].attachmentJoint);
    }
    savefile->WriteBool(combatModel != nullptr);
    savefile->WriteBool(noPlayerImpactFX);
}

void hxAFAttachment::Restore(hxRestoreGame* savefile) {
    int32_t bodyId = 0;
    savefile->ReadInt(bodyId);
    body.SetSpawnId(bodyId);
    savefile->ReadInt(idleAnim);
    savefile->ReadJoint(attachJoint);
    savefile->ReadJoint(soundJoint);
    savefile->ReadInt(lipSyncAnim);
    // Ends any line in progress. It follows the read of lipSyncAnim because resetting the face
    // uses that number.
    EndLipSync();
    // Each record is three ints.
    const int count = savefile->ReadCount("copy joints", 12);
    if (count < 0 || savefile->Failed()) return;
    copyJoints.SetNum(count);
    for (int i = 0; i < count; i++) {
        savefile->ReadInt(copyJoints[i].mode);
        savefile->ReadJoint(copyJoints[i].bodyJoint);
        savefile->ReadJoint(copyJoints[i].attachmentJoint);
    }
    bool hasCombatModel = false;
    savefile->ReadBool(hasCombatModel);
    savefile->ReadBool(noPlayerImpactFX);
    if (savefile->Failed()) return;
    // The joints index animators: numbers the models do not have are dropped, not followed.
    for (int i = copyJoints.Num() - 1; i >= 0; i--) {
        // The loop runs backwards so that removing an entry does not shift one still to be
        // checked. If the body cannot be found, its joint is tested for being negative and no
        // more; if it is found but has no animator, its joint count is 0 and the entry is dropped.
        const hxEntity* owner = body.GetEntity();
        const hxAnimator* bodyAnimator = owner != nullptr ? owner->AnimatorConst() : nullptr;
        const int bodyJoints = bodyAnimator != nullptr ? bodyAnimator->JointCount() : 0;
        const hxCopyJoint& c = copyJoints[i];
        if (c.bodyJoint < 0 || c.attachmentJoint < 0 || c.attachmentJoint >= animator.JointCount() ||
            (owner != nullptr && c.bodyJoint >= bodyJoints)) {
            copyJoints.RemoveIndex(i);
        }
    }
    if (hasCombatModel) {
        SetCombatModel();
        LinkCombatModel();
    }
    ReadLipSyncAnim();
}

// =============================================================================================
// The map figure with a head
// =============================================================================================

hxAFEntity_WithAttachedHead::~hxAFEntity_WithAttachedHead() {
    // The head is an entity of its own, so it is detached and hidden here and removed through an
    // event. Going through the handle copes with a head that has already gone.
    if (hxAFAttachment* attached = Head()) {
        attached->ClearBody();
        attached->PostEventAfterMs(&EV_Remove, 0);
    }
}

hxAFAttachment* hxAFEntity_WithAttachedHead::Head() const {
    hxEntity* entity = head.GetEntity();
    // The handle holds an entity of any type, so the type is checked before the cast.
    if (entity == nullptr || !entity->IsType(hxAFAttachment::Type)) return nullptr;
    return static_cast<hxAFAttachment*>(entity);
}

// The head is chosen by the argument, then by the "def_head" key; if both are empty the figure
// goes without one and an existing head is removed. A client does not spawn heads, it adjusts the
// one it already has.
void hxAFEntity_WithAttachedHead::SetupHead(const char* headDefName) {
    hxAFAttachment* existing = Head();
    if (gameLocal.isClient && existing == nullptr) return;
    hxStr defName = headDefName != nullptr ? headDefName : "";
    if (defName.Length() == 0) defName = spawnArgs.GetString("def_head", "");
    if (defName.Length() == 0) {
        if (existing != nullptr) existing->PostEventAfterMs(&EV_Remove, 0);
        head = hxEntityHandle();
        return;
    }
    const char* jointName = spawnArgs.GetString("joint_head", "");
    const int joint = animator.FindJoint(jointName);
    if (joint == -1) {
        gameLocal.Error("Joint '%s' not found for 'joint_head' on '%s'", jointName, NameText());
        return;
    }
    hxDict args;
    // The head gets the body's sound keys in its spawn arguments, so that it can play the body's
    // sounds itself.
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("snd_"); kv != nullptr; kv = spawnArgs.MatchPrefix("snd_", kv)) {
        args.Set(kv->Key().Text(), kv->Value().Text());
    }
    hxAFAttachment* attached = existing;
    if (gameLocal.isClient) {
        attached->renderEntity.viewSelectors[VIEW_SELECTOR_SUPPRESS_SURFACE] = entityNumber + 1;
    } else {
        args.Set("classname", defName.Text());
        hxEntity* spawned = nullptr;
        if (!gameLocal.SpawnEntityDef(args, &spawned) || spawned == nullptr) {
            gameLocal.Warning("hxActor::SetupHead() - Unknown head model '%s'\n", defName.Text());
            return;
        }
        // Only an attachment can hang on the joint and pass hits on: anything else goes.
        if (!spawned->IsType(hxAFAttachment::Type)) {
            gameLocal.Warning("head definition '%s' on '%s' is not an attachment", defName.Text(), NameText());
            spawned->PostEventAfterMs(&EV_Remove, 0);
            return;
        }
        attached = static_cast<hxAFAttachment*>(spawned);
        attached->spawnArgs.Set("classname", defName.Text());
        // A figure named "guard" gets a head named "guard_head".
        attached->SetName(FormatTemp("%s_head", NameText()));
        attached->BindToOwner(this, defName.Text(), joint);
        head.Set(attached);
    }
    attached->AttachToJointHandle(this, joint, true);
    // After attaching, the zero origin and identity axis set the head squarely on the joint,
    // without an offset of its own.
    attached->physics->PlaceOrigin(hxVec3(0.0f, 0.0f, 0.0f), -1);
    attached->physics->PlaceAxis(hxMat3::IDENTITY, -1);
    attached->SetupCopyJoints();
}

void hxAFEntity_WithAttachedHead::Spawn() {
    // The empty name makes SetupHead use the "def_head" key.
    SetupHead("");
    LoadAF(nullptr);
    SetCombatModel();
    InstallPhysics(af.GetPhysics());
    physics->SettleToRest();
    if (spawnArgs.GetInt("nodrop", "0") == 0) physics->WakeUp();
    SetFlag(EF_TAKEDAMAGE, true);
    if (hxAFAttachment* attached = Head()) {
        const int dead = attached->animator.FindAnim("dead");
        // Holds the head on the first frame of its "dead" animation, so that the face matches a
        // lifeless body. A head without that animation keeps its pose.
        if (dead != 0) attached->animator.SetFrame(0, dead, hxFrameBlend{0, 0, 0, 1.0f, 0.0f});
    }
}

void hxAFEntity_WithAttachedHead::Conceal() {
    hxAFEntity_Gibbable::Conceal();
    if (hxEntity* attached = head.GetEntity()) attached->Conceal();
    UnlinkCombatModel();
}

void hxAFEntity_WithAttachedHead::Reveal() {
    hxAFEntity_Gibbable::Reveal();
    if (hxEntity* attached = head.GetEntity()) attached->Reveal();
    // Comes after both reveals, since the head's combat model is not linked while the head is
    // concealed.
    LinkCombatModel();
}

void hxAFEntity_WithAttachedHead::ProjectDecalOnModel(const hxVec3& point, const hxVec3& direction, float size,
                                                      const char* material) {
    hxAFEntity_Gibbable::ProjectDecalOnModel(point, direction, size, material);
    // The head is a separate model, so a mark near the neck has to be projected on both to run
    // across the seam.
    if (hxEntity* attached = head.GetEntity()) attached->ProjectDecalOnModel(point, direction, size, material);
}

void hxAFEntity_WithAttachedHead::LinkCombatModel() {
    hxAFEntity_Gibbable::LinkCombatModel();
    if (hxAFAttachment* attached = Head()) attached->LinkCombatModel();
}

void hxAFEntity_WithAttachedHead::UnlinkCombatModel() {
    hxAFEntity_Gibbable::UnlinkCombatModel();
    if (hxAFAttachment* attached = Head()) attached->UnlinkCombatModel();
}

void hxAFEntity_WithAttachedHead::GibEffects(const hxVec3& direction, const char* damageDefName) {
    // The head is hidden on the call that gibs the body; when the steps are refused, as for a body
    // already gibbed, it is left as it is.
    if (!GibEffectsSteps(direction, damageDefName)) return;
    if (hxEntity* attached = head.GetEntity()) attached->Conceal();
}

// Stores the spawn id alone, not the head's contents. After a restore, Head() looks the entity up
// through the handle.
void hxAFEntity_WithAttachedHead::Save(hxSaveGame* savefile) const { savefile->WriteInt(head.GetSpawnId()); }

void hxAFEntity_WithAttachedHead::Restore(hxRestoreGame* savefile) {
    int32_t id = 0;
    savefile->ReadInt(id);
    head.SetSpawnId(id);
}
