// The actor's body parts: the head entity, the entities attached to joints, hiding and showing
// them with the body, the combat model and the joint-mounted flashlight.
#include "framework/decl/DeclManager.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Light.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Thread.h"
#include "matchmod/weapon/Weapon.h"
#include "renderer/world/RenderWorld.h"

// ---- Head -----------------------------------------------------------------------------------------

namespace {

// Builds the parts that hang on an actor's joints and keeps them in step with the body. SetupHead
// spawns or reuses the head and stores it in a handle, and the hiding, showing and combat-model
// methods reach it again through HeadToFollow. The combat model is made in SetupCombatModel, then
// linked and unlinked as the actor is revealed and concealed. The flashlight needs SetupFlashlight
// first; after that its handle, -1 while off, decides whether SubmitVisuals moves the light.
// Entities are removed by a posted event rather than deleted on the spot.
void PostRemoval(hxEntity* entity) {
    if (entity != nullptr) entity->PostEventAfterMs(&EV_Remove, 0);
}

}  // namespace

// The class to wear is headName, else the override_head key, else def_head. An empty result means
// no head, and a current one is then removed. A client keeps a head that already has the wanted
// class and replaces one that differs; elsewhere an existing head is kept, then bound and placed
// again.
void hxActor::SetupHead(const char* headName, const hxVec3& offset) {
    hxEntity* existing = head.GetEntity();
    // The server's heads come from the snapshot: it sets up only the one it has.
    if (gameLocal.isServer && existing == nullptr) return;
    hxStr wanted = headName != nullptr ? headName : "";
    if (wanted.Length() == 0) {
        wanted = spawnArgs.GetString("def_head", "");
        // The test is for the key, not for its text, so an override_head that is present but empty
        // cancels def_head and leaves the actor headless.
        if (spawnArgs.FindKey("override_head") != nullptr) wanted = spawnArgs.GetString("override_head", "");
    }
    if (wanted.Length() == 0) {
        if (existing != nullptr) {
            PostRemoval(existing);
            head = hxEntityHandle();
        }
        return;
    }
    if (gameLocal.isClient && existing != nullptr) {
        // The compare ignores case and reads the classname key, which is written to each newly
        // spawned head further down so that this test can work on the next call.
        if (hxStr::CompareNoCase(wanted.Text(), existing->spawnArgs.GetString("classname", "")) == 0) return;
        hxStr oldName;
        FormatToStr(oldName, "%s_oldhead", name.Text());
        // The old head lives until its removal event runs, so it gives up its name first: for an
        // actor named guard the old one becomes guard_oldhead and the new one takes guard_head.
        existing->name = oldName;
        PostRemoval(existing);
        head = hxEntityHandle();
        existing = nullptr;
    }
    hxAnimator* animator = AnimatorOf();
    const char* jointName = spawnArgs.GetString("joint_head", "");
    const int joint = animator != nullptr ? animator->FindJoint(jointName) : -1;
    if (joint == -1) {
        gameLocal.Error("Joint '%s' not found for 'joint_head' on '%s'", jointName, name.Text());
        return;
    }
    hxDict args;
    // The body's snd_ keys go into the spawn arguments, so they count only when a head is spawned
    // below; a reused head keeps the keys it has.
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("snd_"); kv != nullptr; kv = spawnArgs.MatchPrefix("snd_", kv)) {
        args.Set(kv->Key().Text(), kv->Value().Text());
    }
    hxEntity* headEntity = existing;
    if (headEntity == nullptr) {
        args.Set("classname", wanted.Text());
        if (!gameLocal.SpawnEntityDef(args, &headEntity) || headEntity == nullptr) {
            gameLocal.Warning("hxActor::SetupHead() - Unknown head model '%s'\n", wanted.Text());
            return;
        }
        headEntity->spawnArgs.Set("classname", wanted.Text());
        hxStr headEntityName;
        FormatToStr(headEntityName, "%s_head", name.Text());
        headEntity->name = headEntityName;
        head.Set(headEntity);
    }
    auto* attachment =
        headEntity->IsType(hxAFAttachment::Type) ? static_cast<hxAFAttachment*>(headEntity) : nullptr;
    if (attachment != nullptr) {
        // The head wears its own model on the body's joint; the actor's own view leaves it out.
        const hxStr model(attachment->spawnArgs.GetString("model", ""));
        attachment->BindToOwner(this, model.Text(), joint);
    }
    // The plus one keeps entity 0 apart from a selector of 0: entity 0 gives 1, entity 7 gives 8.
    // SetupFlashlight builds its view id by the same sum, so the two must change together.
    headEntity->renderEntity.viewSelectors[VIEW_SUPPRESS_SURFACE] = entityNumber + 1;
    headEntity->AttachToJointHandle(this, joint, true);
    // The offset goes in after the bind, unlike in AttachEntity, which places its entity in world
    // space before binding it.
    if (headEntity->physics != nullptr) {
        headEntity->physics->PlaceOrigin(offset);
        headEntity->physics->PlaceAxis(hxMat3::IDENTITY);
    }
    if (attachment != nullptr) {
        // A hit on the head counts on the first joint of the body's "head" zone.
        for (size_t i = 0; i < damageGroups.size(); i++) {
            if ("head" == damageGroups[i]) {
                attachment->SetOwnerBody(this, static_cast<int>(i));
                break;
            }
        }
        attachment->SetupCopyJoints();
    }
    headEntity->SetInstance(CurrentInstance());
}

// Returns 0 when there is no head or when the head is not an hxAFAttachment.
int hxActor::BeginLipSyncPhrase(const char* lipSyncName) {
    hxEntity* headEntity = head.GetEntity();
    if (headEntity == nullptr || !headEntity->IsType(hxAFAttachment::Type)) return 0;
    return static_cast<hxAFAttachment*>(headEntity)->BeginLipSyncPhrase(lipSyncName);
}

void hxActor::Event_GetHead() { hxThread::ReturnEntity(head.GetEntity()); }

// Channel 1 is stopped on the head as well as on the body. The head's stop passes false whatever
// broadcast says; the flag goes only to the body's call.
void hxActor::Event_StopSound(int channel, int broadcast) {
    if (channel == 1) {
        if (hxEntity* headEntity = head.GetEntity()) headEntity->HaltSoundChannel(1, false);
    }
    HaltSoundChannel(channel, broadcast != 0);
}

// ---- Hiding and showing ---------------------------------------------------------------------------

// A client's handle can resolve to another actor, or to this one, when snapshots reuse the head's
// number and spawn id; following it would go round for ever.
hxEntity* hxActor::HeadToFollow() const {
    hxEntity* headEntity = head.GetEntity();
    if (headEntity == nullptr || headEntity == this || headEntity->IsType(hxActor::Type)) return nullptr;
    return headEntity;
}

// Hides the base, the head and then the entities bound straight to this actor. Something bound to
// one of those has another AttachMaster and is skipped by this loop. Lights are turned off too,
// and unlinking the combat model takes the hit shape out of the world.
void hxActor::Conceal() {
    hxAFEntity_Gibbable::Conceal();
    if (hxEntity* headEntity = HeadToFollow()) headEntity->Conceal();
    for (hxEntity* ent = NextTeamMember(); ent != nullptr; ent = ent->NextTeamMember()) {
        if (ent->AttachMaster() != this) continue;
        ent->Conceal();
        if (ent->IsType(hxLight::Type)) static_cast<hxLight*>(ent)->TurnOff();
    }
    UnlinkCombatModel();
}

void hxActor::Reveal() {
    // The base class comes first because LinkCombatModel gives up while IsConcealed() holds; in
    // the other order the actor would show again without a linked combat model.
    hxAFEntity_Gibbable::Reveal();
    if (hxEntity* headEntity = HeadToFollow()) headEntity->Reveal();
    for (hxEntity* ent = NextTeamMember(); ent != nullptr; ent = ent->NextTeamMember()) {
        if (ent->AttachMaster() != this) continue;
        ent->Reveal();
        if (ent->IsType(hxLight::Type)) static_cast<hxLight*>(ent)->TurnOn();
    }
    LinkCombatModel();
}

// ---- Attachments ------------------------------------------------------------------------------------

void hxActor::AttachEntity(hxEntity* entity) {
    hxActorAttachment& attachment = attachments.emplace_back();
    hxAnimator* animator = AnimatorOf();
    const char* jointName = entity != nullptr ? entity->spawnArgs.GetString("joint", "") : "";
    const int joint = animator != nullptr ? animator->FindJoint(jointName) : -1;
    if (joint == -1) {
        gameLocal.Error("Joint '%s' not found for attaching '%s' on '%s'", jointName,
                        entity != nullptr ? entity->spawnArgs.GetString("classname", "") : "", name.Text());
        return;
    }
    hxAngles angles(0.0f, 0.0f, 0.0f);
    hxVec3 originOffset(0.0f, 0.0f, 0.0f);
    entity->spawnArgs.GetAngles("angles", "0 0 0", angles);
    entity->spawnArgs.GetVector("origin", "0 0 0", originOffset);
    attachment.channel = animator->GetChannelForJoint(joint);
    attachment.ent.Set(entity);
    hxVec3 jointOrigin;
    hxMat3 jointAxis;
    JointWorldTransform(joint, gameLocal.gameTime, jointOrigin, jointAxis);
    // The origin key is turned by the body's render axis, not the joint's, so 10 0 0 means ten
    // units along the body's first axis however the joint points. The angles key is applied on top
    // of the joint's axis instead, and 0 0 0 gives the joint's axis itself.
    entity->PlaceAt(jointOrigin + originOffset * renderEntity.axis);
    entity->OrientTo(angles.ToMat3() * jointAxis);
    entity->AttachToJointHandle(this, joint, true);
    // The entity takes over the actor's cinematic key, or 0 when the actor has none, in place of
    // any value of its own.
    entity->spawnArgs.Set("cinematic", spawnArgs.GetString("cinematic", "0"));
}

hxEntity* hxActor::FindAttachmentNamed(const char* attachmentName) const {
    hxStr prefix;
    // Only this prefix is compared, so gun finds hxAFAttachment_gun and also hxAFAttachment_gun2,
    // whichever was attached first. A null or empty name matches the first attachment whose name
    // begins with hxAFAttachment_.
    FormatToStr(prefix, "hxAFAttachment_%s", attachmentName != nullptr ? attachmentName : "");
    for (const hxActorAttachment& attachment : attachments) {
        hxEntity* ent = attachment.ent.GetEntity();
        if (ent != nullptr && hxStr::CompareLimited(ent->NameText(), prefix.Text(), prefix.Length()) == 0) return ent;
    }
    return nullptr;
}

void hxActor::HideAttachment(const char* attachmentName) {
    if (hxEntity* ent = FindAttachmentNamed(attachmentName)) ent->Conceal();
}

void hxActor::ShowAttachment(const char* attachmentName) {
    if (hxEntity* ent = FindAttachmentNamed(attachmentName)) ent->Reveal();
}

// Only entities with a nonzero remove key go. Their entries stay in the list, which is why the
// loops over attachments test each handle for null.
void hxActor::RemoveFlaggedAttachments() {
    for (const hxActorAttachment& attachment : attachments) {
        hxEntity* ent = attachment.ent.GetEntity();
        if (ent != nullptr && ent->spawnArgs.GetInt("remove", "0") != 0) PostRemoval(ent);
    }
}

// ---- The combat model -------------------------------------------------------------------------------

void hxActor::SetupCombatModel() {
    // Shots trace the posed render model itself, so a hit names the joint it struck.
    if (combatModel != nullptr) {
        // The model leaves the sectors before its shape changes and goes back through
        // LinkCombatModel at the end, which may decline to link it.
        combatModel->UnlinkFromSectors();
        combatModel->UseRenderModel(modelDefHandle);
    } else {
        combatModel = new hxClipModel(modelDefHandle);
    }
    // Kept so that EnableCombatModel(true) has contents to give back even when nothing was
    // switched off before.
    combatModelContents = combatModel->contents;
    if (hxEntity* headEntity = HeadToFollow(); headEntity != nullptr && headEntity->IsType(hxAFAttachment::Type))
        static_cast<hxAFAttachment*>(headEntity)->SetCombatModel();
    LinkCombatModel();
}

// Off sets the contents to zero but leaves the model linked, so content masks no longer match it;
// on restores the saved contents and links again. Switching off does not touch the head's own
// combat model.
void hxActor::EnableCombatModel(bool on) {
    if (combatModel == nullptr) return;
    if (on) {
        combatModel->SetContents(combatModelContents);
        LinkCombatModel();
    } else {
        combatModelContents = combatModel->contents;
        combatModel->SetContents(0);
    }
}

// When one of these conditions stops the body from linking, the head's model is not linked either.
// The pose comes from renderEntity, so the hit shape sits where the body is drawn rather than at
// the physics origin.
void hxActor::LinkCombatModel() {
    if (combatModel == nullptr || disableCombatModel || useCombatBounds || physics == nullptr) return;
    if (IsConcealed()) return;
    combatModel->LinkIntoSectors(this, 0, renderEntity.origin, renderEntity.axis, modelDefHandle);
    if (hxEntity* headEntity = HeadToFollow(); headEntity != nullptr && headEntity->IsType(hxAFAttachment::Type))
        static_cast<hxAFAttachment*>(headEntity)->LinkCombatModel();
}

// The head is unlinked even when the body has no combat model of its own.
void hxActor::UnlinkCombatModel() {
    if (combatModel != nullptr) combatModel->UnlinkFromSectors();
    if (hxEntity* headEntity = HeadToFollow(); headEntity != nullptr && headEntity->IsType(hxAFAttachment::Type))
        static_cast<hxAFAttachment*>(headEntity)->UnlinkCombatModel();
}

// ---- Flashlight --------------------------------------------------------------------------------------

void hxActor::SetupFlashlight() {
    hxAnimator* animator = AnimatorOf();
    // A missing joint is not reported: it stays -1, and RefreshFlashlight and SubmitVisuals then
    // leave the light alone.
    flashlight.joint = animator != nullptr ? animator->FindJoint(spawnArgs.GetString("joint_flashlight", "flashlight")) : -1;
    hxRenderLightParms& light = flashlight.light;
    // Starting from defaults leaves nothing over from an earlier setup. The handle is not reset,
    // so a light that is already on takes the new values at its next PlaceLight.
    light = hxRenderLightParms();
    // The light names its actor twice: the actor's own view leaves it out, as it leaves out the
    // body, and the actor's models may name it to stay out of its interactions; a light at a
    // joint inside the body casts no shadows of it.
    light.suppressInViewId = entityNumber + 1;
    light.lightId = entityNumber + 1;
    light.noShadows = true;
    hxVec3 color(1.0f, 1.0f, 1.0f);
    spawnArgs.GetVector("flashlightColor", "1 1 1", color);
    light.shaderParms[0] = color.x;
    light.shaderParms[1] = color.y;
    light.shaderParms[2] = color.z;
    light.shaderParms[3] = 1.0f;
    light.pointLight = spawnArgs.GetInt("flashlightPointLight", "1") != 0;
    light.material = declManager != nullptr ? declManager->FindMaterial(spawnArgs.GetString("mtr_flashlight", "muzzleflash"), false) : nullptr;
    light.detailLevel = 10.0f;
    // The default of 0 means no flashlight, since RefreshFlashlight and SubmitVisuals test
    // lightRadius.x before placing one.
    const float radius = spawnArgs.GetFloat("flashlightRadius", "0");
    light.lightRadius = hxVec3(radius, radius, radius);
    // A projected light gets its shape from these vectors, and ending it at the target makes the
    // target's length its reach.
    if (!light.pointLight) {
        spawnArgs.GetVector("flashlightTarget", "0 0 0", light.target);
        spawnArgs.GetVector("flashlightUp", "0 0 0", light.up);
        spawnArgs.GetVector("flashlightRight", "0 0 0", light.right);
        light.end = light.target;
    }
    spawnArgs.GetVector("flashlightOffset", "0 0 0", flashlight.offset);
    if (const char* flare = spawnArgs.GetString("flashlight_flaresurf", nullptr)) HideSurfaceNamed(flare);
}

namespace {

// The offset is in the joint's own space: 5 0 0 moves the light five units along the joint's first
// axis whichever way the joint faces. The first call with a render world creates the light and
// stores its handle; later calls update that light.
void PlaceLight(hxActor& actor) {
    hxActorFlashlight& fl = actor.flashlight;
    actor.JointWorldTransform(fl.joint, gameLocal.gameTime, fl.light.origin, fl.light.axis);
    fl.light.origin += fl.offset * fl.light.axis;
    if (gameLocal.renderWorld == nullptr) return;
    if (fl.handle == -1) {
        fl.handle = gameLocal.renderWorld->CreateLightDef(fl.light);
    } else {
        gameLocal.renderWorld->UpdateLightDef(fl.handle, fl.light);
    }
}

}  // namespace

// Off resets the handle to -1 even without a render world, so later refreshes do nothing, and a
// second off finds no light to free.
void hxActor::SetFlashlight(bool on) {
    if (!on) {
        if (flashlight.handle != -1 && gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeLightDef(flashlight.handle);
        flashlight.handle = -1;
        if (const char* flare = spawnArgs.GetString("flashlight_flaresurf", nullptr)) HideSurfaceNamed(flare);
        if (spawnArgs.FindKey("fx_flashlight") != nullptr) StopEffectByKey("fx_flashlight", true);
        return;
    }
    RefreshFlashlight(true);
}

// With switchingOn false this moves a light that is on and does nothing for one that is off.
void hxActor::RefreshFlashlight(bool switchingOn) {
    if (!switchingOn && flashlight.handle == -1) return;
    if (flashlight.light.lightRadius.x == 0.0f || flashlight.joint == -1) return;
    // The handle is still -1 only on the step from off to on, so asking for on again just moves
    // the light without restarting the effect. PlaceLight has to follow this test because it sets
    // the handle.
    if (switchingOn && flashlight.handle == -1) {
        if (const char* flare = spawnArgs.GetString("flashlight_flaresurf", nullptr)) ShowSurfaceNamed(flare);
        if (spawnArgs.FindKey("fx_flashlight") != nullptr) {
            if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_flashlight", nullptr)) {
                const hxVec3 zero(0.0f, 0.0f, 0.0f);
                PlayEffectOnJoint(effect, flashlight.joint, zero, hxMat3::IDENTITY, true, zero, false, false, 0,
                                  hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
            }
        }
    }
    PlaceLight(*this);
}

void hxActor::SubmitVisuals() {
    hxAFEntity_Gibbable::SubmitVisuals();
    // The joint moves with the animation, so the light is placed again at each submit.
    if (flashlight.handle != -1 && flashlight.light.lightRadius.x != 0.0f && flashlight.joint != -1) PlaceLight(*this);
}
