// hxDoor: spawn from the door keys, the touch and locked-sound triggers, locks, activation,
// blocking, spectators passing, hiding and showing, and the door's save record.
#include "matchmod/mover/Door.h"

#include "matchmod/af/AFEntity.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/mapents/Trigger.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AI.h"
#include "matchmod/mover/MoverEvents.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/script/Thread.h"
#include "renderer/world/RenderWorld.h"

#include <cmath>

namespace {

// The same number as AAS_AREA_DOOR, since 1 << 12 is 4096, but the two are not interchangeable:
// this one marks clip model contents, the other marks navigation areas.
constexpr int CONTENTS_TRIGGER_BIT = 4096;
// Navigation areas a closed door blocks: area-contents bit 12.
constexpr int AAS_AREA_DOOR = 1 << 12;
// Counted per door through nextLockedSoundTime, so a player who stays in the sound trigger does
// not restart the sound on each touch.
constexpr int LOCKED_SOUND_INTERVAL_MS = 10000;
constexpr int SPECTATOR_PASS_INTERVAL_MS = 1000;
constexpr int PORTAL_OPEN = 0;
constexpr int PORTAL_CLOSED = 7;
constexpr int SOUND_OCCLUSION_FLAG = 4;
const hxVec3 ZERO_VEC(0.0f, 0.0f, 0.0f);

// Walks the keys that begin with the prefix, so "triggerOpened" and "triggerOpened2" can each name
// a target. A name that finds no entity is skipped. The activation is posted rather than
// processed, so targets do not run inside the caller's loop.
void ActivateNamedBy(const hxDict& args, const char* prefix, hxEntity* activator) {
    for (const hxKeyValue* kv = args.MatchPrefix(prefix); kv != nullptr; kv = args.MatchPrefix(prefix, kv)) {
        if (hxEntity* ent = gameLocal.FindEntity(kv->Value().Text())) ent->PostEventAfterMs(&EV_Activate, 0, activator);
    }
}

// The blockers a door removes or crushes instead of reversing: dead AIs, moveables and figures
// that are not actors.
bool IsCrushable(const hxEntity* e) {
    // For an AI this answer is final. A living one that can take damage gives false, which makes
    // the door reverse; one without EF_TAKEDAMAGE counts as crushable whatever its health.
    if (e->IsType(hxAI::Type)) return !e->HasFlag(EF_TAKEDAMAGE) || e->health <= 0;
    if (e->IsType(hxMoveable::Type) || e->IsType(hxMoveableItem::Type)) return true;
    return e->IsType(hxAFEntity_Base::Type) && !e->IsType(hxActor::Type);
}

}  // namespace

HX_CLASS_DECLARATION_EVENTS(hxMover_Binary, hxDoor)
HX_EVENT(EV_Teamblocked, hxDoor::Event_TeamBlocked)
HX_EVENT(EV_Partblocked, hxDoor::Event_PartBlocked)
HX_EVENT(EV_Touch, hxDoor::Event_Touch)
HX_EVENT(EV_Activate, hxDoor::Event_Activate)
HX_EVENT(EV_StartOpen, hxDoor::Event_StartOpen)
HX_EVENT(EV_SpawnDoorTrigger, hxDoor::Event_SpawnDoorTrigger)
HX_EVENT(EV_SpawnSoundTrigger, hxDoor::Event_SpawnSoundTrigger)
HX_EVENT(EV_Open, hxDoor::Event_Open)
HX_EVENT(EV_Close, hxDoor::Event_Close)
HX_EVENT(EV_Lock, hxDoor::Event_Lock)
HX_EVENT(EV_IsOpen, hxDoor::Event_IsOpen)
HX_EVENT(EV_IsLocked, hxDoor::Event_IsLocked)
HX_EVENT(EV_Reachedpos, hxDoor::Event_Reached)
HX_EVENT(EV_SpectatorTouch, hxDoor::Event_SpectatorTouch)
HX_EVENT(EV_OpenPortal, hxDoor::Event_OpenPortal)
HX_EVENT(EV_ClosePortal, hxDoor::Event_ClosePortal)
HX_EVENT(EV_Returntopos1, hxDoor::Event_ReturnToPos1)
HX_END_CLASS

hxDoor::~hxDoor() {
    // The door owns both trigger models. Either may be null here, because a toggle door or one
    // without a locked sound may not have built it.
    delete touchTrigger;
    touchTrigger = nullptr;
    delete lockedSoundTrigger;
    lockedSoundTrigger = nullptr;
}

// A "time" key wins over "speed" when both are set. Spawn and Event_StartOpen both come through
// here, so the swapped ends of a start-open door keep the same timing rule.
void hxDoor::InitMotion(const hxVec3& first, const hxVec3& second) {
    if (spawnArgs.FindKey("time") != nullptr) {
        InitTime(first, second, spawnArgs.GetFloat("time", "1"), 0.0f, 0.0f);
    } else {
        InitSpeed(first, second, spawnArgs.GetFloat("speed", "400"), 0.0f, 0.0f);
    }
}

void hxDoor::Spawn() {
    float dirAngle = 0.0f;
    if (spawnArgs.FindKey("movedir") != nullptr) {
        dirAngle = spawnArgs.GetFloat("movedir", "0");
    } else {
        // Without "movedir" the "angle" key gives the slide direction, not a rotation of the
        // model. The axis is reset before the bounds are measured below, or the travel distance
        // would come from a turned box.
        physics->PlaceAxis(hxMat3::IDENTITY, -1);
        dirAngle = spawnArgs.GetFloat("angle", "0");
    }
    const hxVec3 dir = MoveDirFromAngle(dirAngle);

    wait = spawnArgs.GetFloat("wait", "3");
    const float lip = spawnArgs.GetFloat("lip", "8");
    damage = spawnArgs.GetFloat("damage", "0");
    triggerSize = spawnArgs.GetFloat("triggersize", "120");
    isCrusher = spawnArgs.GetBool("crusher", "0");
    const bool startOpen = spawnArgs.GetBool("start_open", "0");
    noTouch = spawnArgs.GetBool("no_touch", "0");
    syncLockName = spawnArgs.GetString("syncLock", "");
    buddyName = spawnArgs.GetString("buddy", "");
    requiredItem = spawnArgs.GetString("requires", "");
    removeRequiredItem = spawnArgs.GetInt("removeItem", "0");

    SetFlag(EF_SOLID_FOR_TEAM, true);

    const hxVec3 first = physics->OriginOf(0);
    // The model's own extent, without the margin the clip world adds to linked bounds.
    hxBounds abs;
    abs.FromTransformedBounds(physics->LocalBoundsOf(-1), first, physics->AxisOf(0));
    const hxVec3 size = abs[1] - abs[0];
    // The travel is the door's extent along its direction, less the lip that stays in view. A door
    // 64 by 8 by 128 moving along x with lip 8 travels 64 - 8 = 56 units. The absolute values keep
    // the extent positive for negative directions.
    const float distance = std::fabs(dir.x) * size.x + std::fabs(dir.y) * size.y + std::fabs(dir.z) * size.z - lip;
    const hxVec3 second = first + dir * distance;

    // Posted, not called, because the handler reads secondPosition, which InitMotion sets on the
    // next line.
    if (startOpen) PostEventAfterMs(&EV_StartOpen, 1);
    InitMotion(first, second);

    // The team shares the leader's triggers, so other members build none here. A door with health
    // or "no_touch" gets no touch trigger and posts EV_Matchteam instead; otherwise
    // Event_SpawnDoorTrigger sets the team state itself.
    if (moveLeader == this) {
        if (health != 0) SetFlag(EF_TAKEDAMAGE, true);
        if (noTouch || health != 0) {
            PostEventAfterMs(&EV_Matchteam, 0, int(moverState), gameLocal.gameTime);
            if (LockedValue() != 0 && spawnArgs.GetString("snd_locked", "")[0] != '\0') {
                PostEventAfterMs(&EV_SpawnSoundTrigger, 0);
            }
        } else {
            PostEventAfterMs(&EV_SpawnDoorTrigger, 0);
        }
    }

    // Zero stands for no portal, and later uses test for it before setting a portal state.
    areaPortal = gameLocal.renderWorld != nullptr ? gameLocal.renderWorld->FindPortalByBounds(physics->WorldBoundsOf(-1))
                                                  : 0;
    // Runs at once, so areaPortal, noTouch and the lock key must be ready by this point. A door
    // that starts open skips it and leaves its portal as it is.
    if (!startOpen) ProcessEvent(&EV_ClosePortal);

    const int locked = LockedValue();
    if (locked != 0) PostEventAfterMs(&EV_Lock, 0, locked);
    // Such a door starts itself, acting as its own activator. The delay is in seconds, unlike the
    // millisecond posts above.
    if (spawnArgs.GetBool("continuous", "0")) {
        PostEventAfterSec(&EV_Activate, spawnArgs.GetFloat("delay", "0"), static_cast<hxEntity*>(this));
    }

    refSound.parms.soundShaderFlags |= SOUND_OCCLUSION_FLAG;
    companionDoor = nullptr;
    isEnabled = true;
    isBlocked = false;
    // AI keep out of a door's sphere; the registry keeps one only outside multiplayer.
    if (!spawnArgs.GetBool("noavoid", "0") && wzAIRegistry::IsActive()) {
        aiRegistry.AddAvoid(physics->WorldBoundsOf(-1).GetCenter(), physics->LocalBoundsOf(-1).GetRadius(), -1);
    }
}

// Swaps the two ends: the open position becomes first and the closed one second. The closed origin
// is copied before InitMotion sets up the motion again.
void hxDoor::Event_StartOpen() {
    const hxVec3 closed = physics->OriginOf(0);
    InitMotion(secondPosition, closed);
}

// ---- Triggers --------------------------------------------------------------------------------

hxBounds hxDoor::ComputeTriggerBounds(float size) {
    // Besides measuring, this sets EF_TAKEDAMAGE: on this door if it has health, and on the other
    // doors of the team regardless of theirs. It also records thinAxis, which Event_SpectatorTouch
    // needs later.
    hxBounds bounds = physics->WorldBoundsOf(-1);
    if (health > 0) SetFlag(EF_TAKEDAMAGE, true);
    for (hxMover_Binary* m = nextInTeam; m != nullptr; m = m->nextInTeam) {
        if (!m->IsType(hxDoor::Type)) continue;
        bounds.AddBounds(m->physics->WorldBoundsOf(-1));
        m->SetFlag(EF_TAKEDAMAGE, true);
    }
    const hxVec3 extent = bounds[1] - bounds[0];
    // Finds the axis through the door's thickness and grows the box on both sides of it. With
    // extents 64, 8, 128 and size 120, y is chosen and grows from 8 to 248. The strict comparisons
    // let the earlier axis win a tie.
    int best = 0;
    if (extent.y < extent[best]) best = 1;
    if (extent.z < extent[best]) best = 2;
    thinAxis = best;
    bounds[0][best] -= size;
    bounds[1][best] += size;
    // The model is linked at the door's origin, so its box must be relative to that origin. World
    // bounds would be offset twice.
    const hxVec3& org = physics->OriginOf(0);
    bounds[0] -= org;
    bounds[1] -= org;
    return bounds;
}

// Records the trigger's pose relative to the master, using the transposed axis as the inverse
// rotation; FrameUpdate applies the reverse. One stored pose serves both triggers because
// BuildTrigger links each at the door's origin with an identity axis.
void hxDoor::StoreTriggerFrame(const hxClipModel* trigger) {
    if (trigger == nullptr) return;
    hxVec3 masterOrigin;
    hxMat3 masterAxis;
    // With no master the identity frame is used, so the stored values are simply the world pose.
    if (!MasterFrame(masterOrigin, masterAxis)) {
        masterOrigin = ZERO_VEC;
        masterAxis = hxMat3::IDENTITY;
    }
    triggerOriginInMaster = (trigger->origin - masterOrigin) * masterAxis.Transpose();
    triggerAxisInMaster = trigger->axis * masterAxis.Transpose();
}

// The caller takes ownership and must keep the result in one of the two trigger members, which the
// destructor deletes. The id is what lets FrameUpdate relink the model under the same identity.
hxClipModel* hxDoor::BuildTrigger(float size, int id) {
    const hxBounds bounds = ComputeTriggerBounds(size);
    hxClipModel* trigger = new hxClipModel(bounds, CONTENTS_TRIGGER_BIT);
    trigger->LinkIntoSectors(this, id, physics->OriginOf(0), hxMat3::IDENTITY);
    trigger->SetContents(CONTENTS_TRIGGER_BIT);
    StoreTriggerFrame(trigger);
    return trigger;
}

void hxDoor::Event_SpawnDoorTrigger() {
    // Spawn and Event_Activate can both post this event, so a repeat must not build a second
    // trigger and lose the first.
    if (touchTrigger != nullptr) return;
    bool toggle = false;
    for (hxMover_Binary* m = Leader(); m != nullptr; m = m->nextInTeam) {
        if (m->IsType(hxDoor::Type) && m->spawnArgs.GetBool("toggle", "0")) toggle = true;
    }
    // One toggle door makes the whole team toggle. The key is copied to each door in it, and no
    // touch trigger is built, so the team does not open on approach.
    if (toggle) {
        for (hxMover_Binary* m = Leader(); m != nullptr; m = m->nextInTeam) {
            if (m->IsType(hxDoor::Type)) m->spawnArgs.Set("toggle", "1");
        }
        return;
    }
    if (LockedValue() != 0 && spawnArgs.GetString("snd_locked", "")[0] != '\0') {
        PostEventAfterMs(&EV_SpawnSoundTrigger, 0);
    }
    touchTrigger = BuildTrigger(triggerSize, DOOR_TRIGGER_ID);
    SetTeamState(moverState, gameLocal.gameTime);
}

void hxDoor::Event_SpawnSoundTrigger() {
    if (lockedSoundTrigger != nullptr) return;
    // Half the reach of the touch trigger: with triggersize 120 this one extends 60 units to each
    // side, so a player must come closer to hear that the door is locked.
    lockedSoundTrigger = BuildTrigger(triggerSize * 0.5f, DOOR_SOUND_TRIGGER_ID);
}

// Carries the triggers along with a moving master, as linked models stay where they were last
// placed. It rebuilds the world pose from the one kept by StoreTriggerFrame: with an unrotated
// master at x 100 and a stored x of 10, the trigger goes to x 110.
void hxDoor::FrameUpdate() {
    hxMover_Binary::FrameUpdate();
    if ((thinkFlags & TH_PHYSICS) == 0 || !IsAttached()) return;
    hxVec3 masterOrigin;
    hxMat3 masterAxis;
    if (!MasterFrame(masterOrigin, masterAxis)) return;
    const hxVec3 org = masterOrigin + triggerOriginInMaster * masterAxis;
    const hxMat3 axis = triggerAxisInMaster * masterAxis;
    if (touchTrigger != nullptr) touchTrigger->LinkIntoSectors(this, DOOR_TRIGGER_ID, org, axis);
    if (lockedSoundTrigger != nullptr) lockedSoundTrigger->LinkIntoSectors(this, DOOR_SOUND_TRIGGER_ID, org, axis);
}

bool hxDoor::OwnsTriggerModel(const hxClipModel* model) const {
    // The null test matters: without it a null model would match a trigger that has not been
    // built.
    if (model != nullptr && (model == touchTrigger || model == lockedSoundTrigger)) return true;
    return hxMover_Binary::OwnsTriggerModel(model);
}

void hxDoor::OnAttached(hxEntity* master) {
    hxMover_Binary::OnAttached(master);
    // The pose stored earlier was relative to the world or a former master, so it is taken again
    // after the base class has attached the door. With no trigger yet this does nothing, and
    // BuildTrigger stores the pose later.
    StoreTriggerFrame(touchTrigger != nullptr ? touchTrigger : lockedSoundTrigger);
}

// ---- Locks -----------------------------------------------------------------------------------

void hxDoor::SetAASBlocked(bool flag) {
    // The flag is kept as well as applied, so that Save can write it and Restore can apply it to
    // the navigation areas again.
    aasBlocked = flag;
    gameLocal.SetAASAreaState(physics->WorldBoundsOf(-1), AAS_AREA_DOOR, flag);
}

// Starts from the leader, so locking any member locks every door in the team. The value is written
// to the "locked" key, and 0 means unlocked.
void hxDoor::SetLocked(int value) {
    hxMover_Binary* leader = Leader();
    for (hxMover_Binary* m = leader; m != nullptr; m = m->nextInTeam) {
        if (!m->IsType(hxDoor::Type)) continue;
        hxDoor* door = static_cast<hxDoor*>(m);
        if (door == leader) {
            if (door->lockedSoundTrigger == nullptr && door->spawnArgs.GetString("snd_locked", "")[0] != '\0') {
                door->PostEventAfterMs(&EV_SpawnSoundTrigger, 0);
            }
            // Tested before the key is overwritten below, so unlocking a door that was not locked
            // stays silent. Only the leader plays it, giving one sound per team.
            if (value == 0 && door->LockedValue() != 0) door->StartSoundByKey("snd_unlocked", 0, 0, false, nullptr);
        }
        door->spawnArgs.SetInt("locked", value);
        door->UpdateBuddies(value == 0 ? 1 : 0);
        // Unlocking frees the areas in any state. Locking blocks them at once only for a door at
        // its first position; for one that is away from it, Event_ClosePortal applies the block
        // when it runs.
        if (value == 0 || (!IsConcealed() && door->moverState == BINARY_AT_FIRST)) door->SetAASBlocked(value != 0);
    }
    // Locking also sends the team back to its first position, while unlocking leaves it where it
    // stands.
    if (value != 0) leader->MoveToFirst();
}

bool hxDoor::SyncLockOpen() const {
    // True while the named door is anywhere but at its first position, so a moving door counts as
    // open. Two doors that name each other work like an airlock. An empty name, an unknown one or
    // an entity that is not a door holds nothing back.
    if (syncLockName.Length() == 0) return false;
    hxEntity* other = gameLocal.FindEntity(syncLockName.Text());
    return other != nullptr && other->IsType(hxDoor::Type) &&
           static_cast<hxDoor*>(other)->moverState != BINARY_AT_FIRST;
}

// ---- Touch and activation --------------------------------------------------------------------

void hxDoor::Event_Touch(hxEntity* other, const hxTrace* trace) {
    if (!isEnabled || trace == nullptr) return;
    // The touched clip id tells the two triggers apart: the larger one opens the door, the smaller
    // one plays the locked sound.
    const int id = trace->contact.clipId;
    if (touchTrigger != nullptr && id == touchTrigger->clipId) {
        if (noTouch || LockedValue() != 0 || moverState == BINARY_TO_SECOND) return;
        hxEntity* gate = ownerGate.GetEntity();
        // A door owned by a gate passes the touch on to it. When the gate itself is the toucher
        // the door acts, otherwise the two would hand the event back and forth.
        if (gate != nullptr && other != gate) {
            gate->ProcessEvent(&EV_Touch, other, trace);
            return;
        }
        if (!gameLocal.RequirementMet(other, requiredItem.Text(), removeRequiredItem != 0)) return;
        if (SyncLockOpen()) return;
        // Must come before UseMover: FireTargets informs the gate only while the door is still at
        // its first position.
        FireTargets(other);
        UseMover(other);
    } else if (lockedSoundTrigger != nullptr && id == lockedSoundTrigger->clipId && other != nullptr &&
               other->IsType(hxPlayer::Type) && LockedValue() != 0) {
        // After a sound at time 5000 the next one needs a time above 15000.
        if (nextLockedSoundTime < gameLocal.gameTime) {
            StartSoundByKey("snd_locked", 0, 0, false, nullptr);
            nextLockedSoundTime = gameLocal.gameTime + LOCKED_SOUND_INTERVAL_MS;
        }
    }
}

void hxDoor::Event_Activate(hxEntity* activator) {
    // Read once up front because the loop below sets the key to 0, while the decision after the
    // loop depends on the old value.
    const int oldLocked = LockedValue();
    if (oldLocked != 0) {
        if (touchTrigger == nullptr) PostEventAfterMs(&EV_SpawnDoorTrigger, 0);
        UpdateBuddies(1);
        hxMover_Binary* leader = Leader();
        for (hxMover_Binary* m = leader; m != nullptr; m = m->nextInTeam) {
            if (!m->IsType(hxDoor::Type)) continue;
            hxDoor* door = static_cast<hxDoor*>(m);
            if (door == leader) {
                if (door->lockedSoundTrigger == nullptr && door->spawnArgs.GetString("snd_locked", "")[0] != '\0') {
                    door->PostEventAfterMs(&EV_SpawnSoundTrigger, 0);
                }
                if (door->LockedValue() != 0) door->StartSoundByKey("snd_unlocked", 0, 0, false, nullptr);
            }
            door->spawnArgs.SetInt("locked", 0);
            door->UpdateBuddies(1);
            door->SetAASBlocked(false);
        }
        // A lock value of 2 makes this activation unlock only, and another is needed to open the
        // door. With any other nonzero value it unlocks and carries on to open.
        if (oldLocked == 2) return;
    }
    // Checked after unlocking, so a door held by its sync partner still ends up unlocked.
    if (SyncLockOpen()) return;
    hxEntity* gate = ownerGate.GetEntity();
    if (gate != nullptr && activator != gate) {
        gate->ProcessEvent(&EV_Activate, activator);
        return;
    }
    FireTargets(activator);
    AssignShaderParm(7, 1.0f);
    RefreshVisualsAndSound();
    UseMover(activator);
}

void hxDoor::FireTargets(hxEntity* activator) {
    hxEntity* gate = ownerGate.GetEntity();
    // Restricted to the leader at its first position, so the gate's targets fire once when the
    // team sets off and not for each member or for a use in mid-travel.
    if (gate != nullptr && moveLeader == this && moverState == BINARY_AT_FIRST) gate->FireTargets(activator);
    hxMover_Binary::FireTargets(activator);
}

// ---- Arrival, blocking, spectators -----------------------------------------------------------

void hxDoor::Event_Reached() {
    // Handles the end of a move. The keys come from this door but the activator from the leader,
    // who keeps it for the team. The blocked marks are cleared only on reaching the first
    // position.
    hxMover_Binary* leader = Leader();
    if (moverState == BINARY_TO_FIRST) {
        for (hxMover_Binary* m = leader; m != nullptr; m = m->nextInTeam) m->isBlocked = false;
        ActivateNamedBy(spawnArgs, "triggerClosed", leader->ActivatorEntity());
    } else if (moverState == BINARY_TO_SECOND) {
        ActivateNamedBy(spawnArgs, "triggerOpened", leader->ActivatorEntity());
    }
    // Comes last because the branches above need the state the door was moving in.
    Event_Reached_BinaryMover();
}

void hxDoor::Event_PartBlocked(hxEntity* blockingEntity) {
    // With the default damage of 0 a partly blocked door hurts nothing.
    if (damage > 0.0f && blockingEntity != nullptr) {
        blockingEntity->ReceiveDamage(this, this, ZERO_VEC, "damage_moverCrush", damage, -1);
    }
}

void hxDoor::Event_TeamBlocked(hxEntity* blockedPart, hxEntity* blockingEntity) {
    if (blockingEntity != nullptr && IsCrushable(blockingEntity)) {
        const bool moveable = blockingEntity->IsType(hxMoveable::Type) || blockingEntity->IsType(hxMoveableItem::Type);
        // Moveables and entities with the "gib" key take 20 points of crush damage if they can be
        // damaged. Other crushable blockers, such as a corpse without "gib", are removed. Either
        // way the door is not marked blocked and does not reverse.
        if (blockingEntity->HasFlag(EF_TAKEDAMAGE) && (moveable || blockingEntity->spawnArgs.GetBool("gib", "0"))) {
            blockingEntity->ReceiveDamage(this, this, ZERO_VEC, "damage_moverCrush", 20.0f, -1);
        } else {
            blockingEntity->ProcessEvent(&EV_Remove);
        }
        return;
    }
    SetTeamBlocked(true);
    // A crusher keeps pressing on the blocker. Other doors are used again on behalf of the last
    // activator, which turns them back.
    if (isCrusher) return;
    UseMover(Leader()->ActivatorEntity());
    if (companionDoor != nullptr) companionDoor->ProcessEvent(&EV_Teamblocked, blockedPart, blockingEntity);
}

void hxDoor::Event_SpectatorTouch(hxEntity* other, const hxTrace* trace) {
    if (other == nullptr || !other->IsType(hxPlayer::Type) || trace == nullptr) return;
    hxPlayer* player = static_cast<hxPlayer*>(other);
    if (player->entityNumber < 0 || player->entityNumber >= MAX_CLIENTS) return;
    // The stamp is the one the spectator triggers keep too: one door or trigger a second at most
    // (0: none yet).
    const int last = hxTrigger_Multi::SpectatorTouchTime(player);
    // The 64-bit subtraction cannot overflow. With a stamp of 5000, a touch at 5999 is refused and
    // one at 6000 passes.
    if (last != 0 && int64_t(gameLocal.gameTime) - last < SPECTATOR_PASS_INTERVAL_MS) return;
    if (touchTrigger == nullptr || moverState != BINARY_AT_FIRST) return;
    const hxBounds& bounds = touchTrigger->absoluteBounds;
    const hxVec3 centre = bounds.GetCenter();
    hxVec3 n(0.0f, 0.0f, 0.0f);
    n[thinAxis] = 1.0f;
    // Picks the trigger face on the far side from the spectator and places him halfway between it
    // and the centre. For a box from -124 to 124 and a spectator at 100, the face is -124 and he
    // lands at -62. On the other two axes he is moved to the centre.
    const float face = (trace->endPosition - centre) * n > 0.0f ? bounds[0][thinAxis] : bounds[1][thinAxis];
    hxVec3 place = centre;
    place[thinAxis] = centre[thinAxis] + (face - centre[thinAxis]) * 0.5f;
    player->PlaceAt(place);
    // Stamped only after a real move, so a refused touch does not start the one-second wait.
    hxTrigger_Multi::SetSpectatorTouchTime(player, gameLocal.gameTime);
}

// ---- Questions, portals, return --------------------------------------------------------------

void hxDoor::Event_IsOpen() { hxThread::ReturnFloat(moverState != BINARY_AT_FIRST ? 1.0f : 0.0f); }

// Returns the raw lock value, so a script can tell 2 from 1.
void hxDoor::Event_IsLocked() { hxThread::ReturnFloat(float(LockedValue())); }

void hxDoor::Event_OpenPortal() {
    // Goes from this door down the chain, not from the leader, so members ahead of it are
    // untouched. Call it on the leader to cover the team.
    for (hxMover_Binary* m = this; m != nullptr; m = m->nextInTeam) {
        if (!m->IsType(hxDoor::Type)) continue;
        hxDoor* door = static_cast<hxDoor*>(m);
        if (door->areaPortal != 0) gameLocal.SetPortalState(door->areaPortal, PORTAL_OPEN);
        door->SetAASBlocked(false);
    }
}

void hxDoor::Event_ClosePortal() {
    // This door's lock and noTouch decide for all the doors visited. An unlocked door that opens
    // on touch leaves its areas free, as AI can still get through.
    const bool block = LockedValue() != 0 || noTouch;
    for (hxMover_Binary* m = this; m != nullptr; m = m->nextInTeam) {
        // Hidden doors are passed over because Conceal opened their portals, and closing them
        // would cut off the view through an empty doorway.
        if (!m->IsType(hxDoor::Type) || m->IsConcealed()) continue;
        hxDoor* door = static_cast<hxDoor*>(m);
        if (door->areaPortal != 0) gameLocal.SetPortalState(door->areaPortal, PORTAL_CLOSED);
        door->SetAASBlocked(block);
    }
}

void hxDoor::Event_ReturnToPos1() {
    SetTeamState(BINARY_TO_FIRST, gameLocal.gameTime);
    if (hxEntity* gate = ownerGate.GetEntity()) {
        // The event is looked up by name, and if no such event is defined the gate is simply not
        // told.
        if (const hxEventDef* closeGate = hxEventDef::FindEvent("<closeGate>")) gate->ProcessEvent(closeGate);
    }
}

// ---- Hiding and showing ----------------------------------------------------------------------

void hxDoor::Conceal() {
    // A member hands the call to its leader, so the team hides as a whole. A door with no leader
    // handles its own chain.
    if (moveLeader != this && moveLeader != nullptr) {
        Leader()->Conceal();
        return;
    }
    for (hxMover_Binary* m = this; m != nullptr; m = m->nextInTeam) {
        if (m->IsType(hxDoor::Type)) {
            hxDoor* door = static_cast<hxDoor*>(m);
            hxDoor* companion = door->companionDoor;
            if (companion != nullptr && companion != this && companion->moveLeader != this && !companion->IsConcealed()) {
                companion->Conceal();
            }
            if (door->touchTrigger != nullptr) door->touchTrigger->enabled = false;
            if (door->lockedSoundTrigger != nullptr) door->lockedSoundTrigger->enabled = false;
            // An unseen door must not block sight or navigation, so both are opened whatever its
            // position or lock.
            if (door->areaPortal != 0) gameLocal.SetPortalState(door->areaPortal, PORTAL_OPEN);
            door->SetAASBlocked(false);
        }
        m->physics->ClipOff();
        // Names the hxEntity version on purpose: this override, called on a member, would go
        // straight back to the leader.
        m->hxEntity::Conceal();
    }
}

void hxDoor::Reveal() {
    if (moveLeader != this && moveLeader != nullptr) {
        Leader()->Reveal();
        return;
    }
    const bool block = LockedValue() != 0 || noTouch;
    for (hxMover_Binary* m = this; m != nullptr; m = m->nextInTeam) {
        if (m->IsType(hxDoor::Type)) {
            hxDoor* door = static_cast<hxDoor*>(m);
            hxDoor* companion = door->companionDoor;
            if (companion != nullptr && companion != this && companion->moveLeader != this && companion->IsConcealed()) {
                companion->Reveal();
            }
            if (door->touchTrigger != nullptr) door->touchTrigger->enabled = true;
            if (door->lockedSoundTrigger != nullptr) door->lockedSoundTrigger->enabled = true;
            // Only a door at its first position shuts its portal again; one revealed open or
            // moving must leave it open.
            if (door->areaPortal != 0 && door->moverState == BINARY_AT_FIRST) {
                gameLocal.SetPortalState(door->areaPortal, PORTAL_CLOSED);
            }
            // Uses the leader's lock and noTouch for each door, the same rule as
            // Event_ClosePortal.
            door->SetAASBlocked(block);
        }
        m->physics->ClipOn();
        m->hxEntity::Reveal();
    }
}

// ---- Save games ------------------------------------------------------------------------------

void hxDoor::Save(hxSaveGame* savefile) const {
    // Restore reads these values back in exactly this order, so a field added, removed or moved
    // here needs the same change there.
    savefile->WriteFloat(triggerSize);
    savefile->WriteBool(isCrusher);
    savefile->WriteBool(noTouch);
    savefile->WriteBool(aasBlocked);
    savefile->WriteString(buddyName.Text());
    savefile->WriteClipModel(touchTrigger);
    savefile->WriteClipModel(lockedSoundTrigger);
    savefile->WriteInt(nextLockedSoundTime);
    savefile->WriteVec3(triggerOriginInMaster);
    savefile->WriteMat3(triggerAxisInMaster);
    savefile->WriteString(requiredItem.Text());
    savefile->WriteInt(removeRequiredItem);
    savefile->WriteString(syncLockName.Text());
    savefile->WriteInt(thinAxis);
    savefile->WriteObject(companionDoor);
    savefile->WriteInt(ownerGate.GetSpawnId());
}

void hxDoor::Restore(hxRestoreGame* savefile) {
    savefile->ReadFloat(triggerSize);
    savefile->ReadBool(isCrusher);
    savefile->ReadBool(noTouch);
    savefile->ReadBool(aasBlocked);
    // The navigation areas are set again from the saved flag. They are found through the door's
    // bounds, so its physics must already be in place.
    SetAASBlocked(aasBlocked);
    savefile->ReadString(buddyName);
    // Frees a trigger the door may already hold, since reading the saved one replaces the pointer.
    delete touchTrigger;
    touchTrigger = nullptr;
    savefile->ReadClipModel(touchTrigger);
    delete lockedSoundTrigger;
    lockedSoundTrigger = nullptr;
    savefile->ReadClipModel(lockedSoundTrigger);
    savefile->ReadInt(nextLockedSoundTime);
    savefile->ReadVec3(triggerOriginInMaster);
    savefile->ReadMat3(triggerAxisInMaster);
    savefile->ReadString(requiredItem);
    savefile->ReadInt(removeRequiredItem);
    savefile->ReadString(syncLockName);
    savefile->ReadInt(thinAxis);
    hxClass* object = nullptr;
    savefile->ReadObject(object);
    // The type is checked before the cast, so a saved null or an object that is not a door leaves
    // no companion.
    companionDoor = object != nullptr && object->IsType(hxDoor::Type) ? static_cast<hxDoor*>(object) : nullptr;
    int32_t gate = 0;
    savefile->ReadInt(gate);
    ownerGate.SetSpawnId(gate);
}
