// The figure entity base (hxAFEntity_Base) and the class records of the figure entities; the
// kinds have their files beside it (AFEntityGibbable.cpp, AFEntityHead.cpp).
#include "matchmod/af/AFEntity.h"
#include "matchmod/af/AFEntitySteam.h"

#include "baselib/text/Lexer.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "baselib/math/Angles.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

// Registers the figure entity classes and their events, and implements the base that lets an
// articulated figure drive an animated entity. Spawn records the transform, LoadAF places the
// figure there and activates it, and FrameUpdate then steps physics, animation, visuals and the
// combat clip model in that order. Impacts, impulses, forces and the visual offset test whether
// the figure is active to choose between it and the plain animated entity. The combat model is
// linked with the render definition's handle and transform, so it must leave the sectors before
// that definition is dropped.
constinit const hxEventDef EV_ClearAnims(FAMILY_EVENT, "clearAnims");
constinit const hxEventDef EV_SetConstraintPosition(FAMILY_EVENT, "SetConstraintPosition", "sv");
constinit const hxEventDef EV_Tpose(FAMILY_EVENT, "tpose");
constinit const hxEventDef EV_Gib(FAMILY_EVENT, "gib", "s");
constinit const hxEventDef EV_Gibbed(FAMILY_EVENT, "<gibbed>");
constinit const hxEventDef EV_SetFingerAngle(FAMILY_EVENT, "setFingerAngle", "f");
constinit const hxEventDef EV_StopFingers(FAMILY_EVENT, "stopFingers");

namespace {
// Holds only the events this family owns. EV_Activate, EV_PlayAnim and EV_PlayCycle have handlers
// in the records below but are left out here.
const hxEventDef* const aFEntity_BaseEventList[] = {
    &EV_ClearAnims,
    &EV_SetConstraintPosition,
    &EV_Tpose,
    &EV_Gib,
    &EV_Gibbed,
    &EV_SetFingerAngle,
    &EV_StopFingers,
};
}  // namespace

constinit const hxEventFamily hxAFEntity_BaseEvents("hxAFEntity_Base", aFEntity_BaseEventList);

// Each record names the parent class first and the class second; the parent must match the C++
// base, as with hxAFEntity_Generic under hxAFEntity_Gibbable.
HX_CLASS_DECLARATION_EVENTS(hxAnimatedEntity, hxAFEntity_Base)
HX_EVENT(EV_SetConstraintPosition, hxAFEntity_Base::Event_SetConstraintPosition)
HX_END_CLASS
HX_CLASS_DECLARATION_EVENTS(hxAFEntity_Base, hxAFEntity_Gibbable)
HX_EVENT(EV_Gib, hxAFEntity_Gibbable::Event_Gib)
HX_EVENT(EV_Gibbed, hxAFEntity_Gibbable::Event_Gibbed)
HX_END_CLASS
HX_CLASS_DECLARATION_EVENTS(hxAFEntity_Gibbable, hxAFEntity_Generic)
HX_EVENT(EV_Activate, hxAFEntity_Generic::Event_Activate)
HX_END_CLASS
HX_CLASS_DECLARATION_EVENTS(hxAnimatedEntity, hxAFAttachment)
HX_EVENT(EV_PlayAnim, hxAFAttachment::Event_PlayAnim)
HX_EVENT(EV_PlayCycle, hxAFAttachment::Event_PlayCycle)
HX_EVENT(EV_ClearAnims, hxAFAttachment::Event_ClearAnims)
HX_END_CLASS
HX_CLASS_DECLARATION_EVENTS(hxAFEntity_Gibbable, hxAFEntity_WithAttachedHead)
HX_EVENT(EV_Activate, hxAFEntity_WithAttachedHead::Event_Activate)
HX_END_CLASS

// =============================================================================================
// The figure entity
// =============================================================================================

namespace {

// Bounce sounds start above this speed into the surface and are full above the second.
constexpr float BOUNCE_MIN_SPEED = 80.0f;
constexpr float BOUNCE_FULL_SPEED = 200.0f;
// Counted from the last bounce, so a figure rattling on the floor does not restart its sound on
// every contact.
constexpr int BOUNCE_INTERVAL_MS = 500;
// The engine's editor tool of the figure entities.
constexpr int EDITOR_AF_TOOL = 256;

}  // namespace

hxAFEntity_Base::~hxAFEntity_Base() {
    delete combatModel;
    combatModel = nullptr;
}

// Has to run before LoadAF, which places the figure at the transform recorded here. Later movement
// of the entity does not update the record.
void hxAFEntity_Base::Spawn() {
    spawnOrigin = physics->OriginOf(0);
    spawnAxis = physics->AxisOf(0);
    nextSoundTime = 0;
    noPlayerImpactFX = spawnArgs.GetInt("noPlayerImpactFX", "0") != 0;
}

bool hxAFEntity_Base::LoadAF(const char* keyName) {
    if (keyName == nullptr || keyName[0] == '\0') keyName = "articulatedFigure";
    const hxKeyValue* kv = spawnArgs.FindKey(keyName);
    // A missing key is a quiet false, whereas a key naming a file that fails to load raises an
    // error below.
    if (kv == nullptr) return false;
    const hxStr fileName = kv->Value();
    af.SetAnimator(AnimatorOf());
    if (!af.Load(this, fileName.Text(), false)) {
        gameLocal.Error("hxAFEntity_Base::LoadAF: Couldn't load af file '%s' on entity '%s'", fileName.Text(),
                        NameText());
        return false;
    }
    af.Activate();
    // Turn first, shift second: turning about the world origin after the shift would carry the
    // figure off its spawn point, for instance from (100, 0, 0) to (0, 100, 0) with a 90 degree
    // yaw.
    af.GetPhysics()->TurnBy(spawnAxis.ToRotation(), -1);
    af.GetPhysics()->ShiftBy(spawnOrigin, -1);
    af.ReadPoseFromDict(spawnArgs);
    // The pose must reach the animator before the forced frame build, so that the first joints
    // shown follow the figure's bodies.
    af.PushPoseToAnimator();
    animator.BuildFrame(gameLocal.gameTime, true);
    RefreshVisualsAndSound();
    return true;
}

void hxAFEntity_Base::LinkCombatModel() {
    // A concealed entity stays out of the sectors, so callers need not test for that or for a
    // missing model.
    if (IsConcealed() || combatModel == nullptr) return;
    combatModel->LinkIntoSectors(this, 0, renderEntity.origin, renderEntity.axis, modelDefHandle);
}

void hxAFEntity_Base::UnlinkCombatModel() {
    if (combatModel != nullptr) combatModel->UnlinkFromSectors();
}

void hxAFEntity_Base::SetCombatModel() {
    if (combatModel == nullptr) {
        combatModel = new hxClipModel(modelDefHandle);
        return;
    }
    // Unlinked before the shape changes, because its sector links were made for the old shape. The
    // caller has to link it again.
    combatModel->UnlinkFromSectors();
    combatModel->UseRenderModel(modelDefHandle);
}

// Safe to repeat in either direction. With contents 1, the first "off" stores 1 and sets 0; a
// second "off" stops at the zero test, so the stored 1 is not overwritten; "on" restores 1 and
// clears the store, and another "on" does nothing.
void hxAFEntity_Base::EnableCombatModel(bool enable) {
    if (combatModel == nullptr) return;
    if (enable) {
        if (combatModelContents == 0) return;
        combatModel->SetContents(combatModelContents);
        combatModelContents = 0;
    } else {
        if (combatModel->contents == 0) return;
        combatModelContents = combatModel->contents;
        combatModel->SetContents(0);
    }
}

void hxAFEntity_Base::FrameUpdate() {
    RunPhysicsStep();
    StepAnimation();
    // Linking follows SubmitVisuals because it reads the render entity's transform and handle; the
    // other way round, the combat model would trail the picture.
    if ((thinkFlags & TH_UPDATEVISUALS) != 0) {
        SubmitVisuals();
        LinkCombatModel();
    }
    if (spawnArgs.GetInt("touchtriggers", "0") != 0) FireTouchedTriggers();
    // Animation thinking stops only when the physics rests and the animator has nothing left to
    // play. Either one alone still needs new frames.
    if (physics != nullptr && physics->IsResting() && !animator.StillAnimating(gameLocal.gameTime, true)) {
        DisableThinking(TH_ANIMATE);
    }
}

void hxAFEntity_Base::DropModelDef() {
    // The combat model was linked with this render handle, so it goes before the base class drops
    // the definition.
    UnlinkCombatModel();
    hxAnimatedEntity::DropModelDef();
}

// With an inactive figure nothing is pushed and the result is false, leaving the joints to the
// animation.
bool hxAFEntity_Base::DriveJointControllers() { return af.IsActive() && af.PushPoseToAnimator(); }

bool hxAFEntity_Base::VisualOffset(hxVec3& origin, hxMat3& axis) const {
    if (af.IsActive()) {
        af.GetBaseOffsetAndAxis(origin, axis);
        return true;
    }
    return hxAnimatedEntity::VisualOffset(origin, axis);
}

bool hxAFEntity_Base::HandleImpact(const hxTrace& trace, const hxVec3& velocity) {
    if (!af.IsActive()) return false;
    // The contact normal points away from the surface, so the negated product is positive when
    // moving into it; sliding along it gives about 0 and stays silent.
    const float speed = -(velocity * trace.contact.normal);
    if (speed > BOUNCE_MIN_SPEED && gameLocal.gameTime > nextSoundTime) {
        // The divisor is the span between the two speeds, 200 - 80. A speed of 140 gives 60 / 120,
        // half volume; above 200 the volume is held at 1.
        const float volume = speed > BOUNCE_FULL_SPEED ? 1.0f : (speed - BOUNCE_MIN_SPEED) / 120.0f;
        if (StartSoundByKey("snd_bounce", 0, 0, false, nullptr)) AssignSoundVolume(volume);
        nextSoundTime = gameLocal.gameTime + BOUNCE_INTERVAL_MS;
    }
    return false;
}

void hxAFEntity_Base::ImpactInfoAt(hxEntity* other, int id, const hxVec3& point, hxImpactInfo* info) {
    if (af.IsActive()) {
        af.ImpactInfoAt(other, id, point, info);
        return;
    }
    hxAnimatedEntity::ImpactInfoAt(other, id, point, info);
}

// Null when unbound, when the master is the entity itself or when it is no figure entity, so
// callers can treat any result as a different figure.
const hxAFEntity_Base* hxAFEntity_Base::FigureMaster() const {
    const hxEntity* master = AttachMaster();
    if (master == nullptr || master == this || !master->IsType(hxAFEntity_Base::Type)) return nullptr;
    return static_cast<const hxAFEntity_Base*>(master);
}

// Climbs from master to master until no other figure entity leads, and that last one's flag
// decides; the flags passed on the way are ignored.
bool hxAFEntity_Base::TeamNoPlayerImpactFX() const {
    const hxEntity* master = TeamMaster();
    if (master != nullptr && master != this && master->IsType(hxAFEntity_Base::Type)) {
        return static_cast<const hxAFEntity_Base*>(master)->TeamNoPlayerImpactFX();
    }
    return noPlayerImpactFX;
}

void hxAFEntity_Base::ApplyImpulseAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& impulse) {
    const hxAFEntity_Base* master = FigureMaster();
    // Either flag is enough here: the entity's own or that of the figure it is bound to.
    const bool filter = noPlayerImpactFX || (master != nullptr && master->TeamNoPlayerImpactFX());
    if (filter && other != nullptr) {
        if (other->IsType(hxPlayer::Type)) return;
        // A projectile is judged by its owner, so a player's shot is filtered like the player's
        // own touch. An impulse without a source entity passes the filter.
        if (other->IsType(hxProjectile::Type)) {
            const hxEntity* shooter = static_cast<hxProjectile*>(other)->OwnerEntity();
            if (shooter != nullptr && shooter->IsType(hxPlayer::Type)) return;
        }
    }
    // The two tests are independent: a loaded figure is given the impulse even while inactive, and
    // the base class then gets it as well.
    if (af.IsLoaded() && af.GetOwner() != nullptr) af.ApplyImpulseAt(other, id, point, impulse);
    if (!af.IsActive()) hxAnimatedEntity::ApplyImpulseAt(other, id, point, impulse);
}

// Routed like an impulse but without the player filter, so "noPlayerImpactFX" does not stop
// forces.
void hxAFEntity_Base::ApplyForceAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& force) {
    if (af.IsLoaded() && af.GetOwner() != nullptr) af.ApplyForceAt(other, id, point, force);
    if (!af.IsActive()) hxAnimatedEntity::ApplyForceAt(other, id, point, force);
}

bool hxAFEntity_Base::DamageAllowedBetween(const hxEntity* attacker, const hxEntity* target) const {
    // Unlike the impulse filter, the entity's own flag is needed, and a figure master's too.
    if (noPlayerImpactFX && attacker != nullptr && attacker->IsType(hxPlayer::Type)) {
        const hxAFEntity_Base* master = FigureMaster();
        // The own flag is already known to be set, so without a figure master the damage is
        // refused; with one, the master's rule must agree.
        if (master != nullptr ? master->TeamNoPlayerImpactFX() : noPlayerImpactFX) return false;
    }
    return hxAnimatedEntity::DamageAllowedBetween(attacker, target);
}

void hxAFEntity_Base::OpenEditorTool() { common->OpenEditorTool(EDITOR_AF_TOOL, &spawnArgs); }

void hxAFEntity_Base::WriteStateToDict(hxDict& out) const {
    af.WritePoseToDict(out);
    // The trailing space in the prefix keeps plain "bind" keys out of this loop; those are copied
    // by exact name below, and only when present.
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("bindConstraint "); kv != nullptr;
         kv = spawnArgs.MatchPrefix("bindConstraint ", kv)) {
        out.Set(kv->Key().Text(), kv->Value().Text());
    }
    for (const char* key : {"bind", "bindToJoint", "bindToBody"}) {
        if (const hxKeyValue* kv = spawnArgs.FindKey(key)) out.Set(key, kv->Value().Text());
    }
}

void hxAFEntity_Base::DropAFs(hxEntity* ent, const char* kind, std::vector<hxEntity*>* out) {
    if (ent == nullptr) return;
    const hxStr prefix = FormatTemp("def_drop%sAF", kind);
    hxDict args;
    // Matching by prefix lets one entity drop several figures: with kind "Head", both
    // "def_dropHeadAF" and "def_dropHeadAF2" would spawn one.
    for (const hxKeyValue* kv = ent->spawnArgs.MatchPrefix(prefix.Text()); kv != nullptr;
         kv = ent->spawnArgs.MatchPrefix(prefix.Text(), kv)) {
        args.Set("classname", kv->Value().Text());
        hxEntity* spawned = nullptr;
        gameLocal.SpawnEntityDef(args, &spawned);
        // A definition that fails to spawn or is no figure entity is skipped and not reported in
        // out.
        if (spawned == nullptr || !spawned->IsType(hxAFEntity_Base::Type)) continue;
        auto* dropped = static_cast<hxAFEntity_Base*>(spawned);
        dropped->physics->PlaceOrigin(ent->physics->OriginOf(0), -1);
        dropped->physics->PlaceAxis(ent->physics->AxisOf(0), -1);
        // The bodies take the pose ent's animation has at this moment, so the dropped figure
        // starts where the part was seen.
        dropped->af.PoseBodiesFromAnim(ent, gameLocal.gameTime);
        if (out != nullptr) out->push_back(dropped);
    }
    // The skin is applied once, after the loop, even if no figure was dropped.
    const hxStr skinName = ent->spawnArgs.GetString(FormatTemp("skin_drop%s", kind), "");
    if (skinName.Length() > 0 && declManager != nullptr) ent->AssignSkin(declManager->FindSkin(skinName.Text(), true));
}

void hxAFEntity_Base::Event_SetConstraintPosition(const char* name, const hxVec3* position) {
    if (position != nullptr) af.PlaceWorldConstraint(name, *position);
}

// Restore reads these fields in exactly this order, so a field added here must be added at the
// same place there.
void hxAFEntity_Base::Save(hxSaveGame* savefile) const {
    savefile->WriteBool(noPlayerImpactFX);
    savefile->WriteInt(combatModelContents);
    savefile->WriteClipModel(combatModel);
    savefile->WriteVec3(spawnOrigin);
    savefile->WriteMat3(spawnAxis);
    savefile->WriteInt(nextSoundTime);
    af.Save(savefile);
}

void hxAFEntity_Base::Restore(hxRestoreGame* savefile) {
    savefile->ReadBool(noPlayerImpactFX);
    savefile->ReadInt(combatModelContents);
    // Any model made before the restore is freed first, since reading overwrites the only pointer
    // to it.
    delete combatModel;
    combatModel = nullptr;
    savefile->ReadClipModel(combatModel);
    savefile->ReadVec3(spawnOrigin);
    savefile->ReadMat3(spawnAxis);
    savefile->ReadInt(nextSoundTime);
    LinkCombatModel();
    af.Restore(savefile);
}
