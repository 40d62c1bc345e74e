// wzTramGate: a gate that opens and closes for tram cars.
#include "matchmod/mover/TramGate.h"

#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mover/Door.h"
#include "matchmod/mover/MoverEvents.h"
#include "matchmod/script/Thread.h"

#include <cstdint>
#include <strings.h>

constinit const hxEventDef EV_OpenGate(FAMILY_EVENT, "<openGate>");
constinit const hxEventDef EV_CloseGate(FAMILY_EVENT, "<closeGate>");

namespace {
const hxEventDef* const tramGateEventList[] = {
    &EV_OpenGate,
    &EV_CloseGate,
};
}  // namespace

constinit const hxEventFamily wzTramGateEvents("wzTramGate", tramGateEventList);

HX_CLASS_DECLARATION_EVENTS(hxAnimatedEntity, wzTramGate)
HX_EVENT(EV_Touch, wzTramGate::OnTouch)
HX_EVENT(EV_Activate, wzTramGate::OnActivate)
HX_EVENT(EV_OpenGate, wzTramGate::PlayOpening)
HX_EVENT(EV_CloseGate, wzTramGate::PlayClosing)
HX_EVENT(EV_Lock, wzTramGate::LockDoors)
HX_EVENT(EV_IsOpen, wzTramGate::ReportOpen)
HX_EVENT(EV_IsLocked, wzTramGate::ReportLocked)
HX_END_CLASS

wzTramGate::wzTramGate() { doorList.SetGranularity(16); }

wzTramGate::~wzTramGate() {
    // The doors go with their gate.
    for (int i = doorList.Num() - 1; i >= 0; i--) {
        // Removal is posted as an event instead of deleting the door from inside this destructor.
        // A door already gone yields null and is skipped.
        if (hxEntity* door = doorList[i].GetEntity()) door->PostEventAfterMs(&EV_Remove, 0);
        doorList[i] = hxEntityHandle();
    }
}

void wzTramGate::Spawn() {
    SpawnDoors();
    ApplyFrameRateScales();
}

// In multiplayer the "_mp" definition is tried first, with the plain one as fallback when it does
// not exist or gave no entity. Something that spawns but is not a door is removed again and stays
// out of doorList. If the first door fails, the second takes index 0 and becomes the one FirstDoor
// returns.
void wzTramGate::SpawnDoor(const char* defKey, hxDict& args) {
    const char* defName = spawnArgs.GetString(defKey, "");
    if (defName[0] == '\0') return;
    hxEntity* door = nullptr;
    if (gameLocal.isMultiplayer) {
        const hxStr mpName = hxStr(defName) + "_mp";
        if (gameLocal.FindEntityDefDict(mpName.Text(), false) != nullptr) {
            door = gameLocal.SpawnEntityByDefName(mpName.Text(), &args);
        }
    }
    if (door == nullptr) door = gameLocal.SpawnEntityByDefName(defName, &args);
    if (door == nullptr) return;
    if (!door->IsType(hxDoor::Type)) {
        door->PostEventAfterMs(&EV_Remove, 0);
        return;
    }
    doorList.Append(hxEntityHandle(door));
    static_cast<hxDoor*>(door)->SetOwnerGate(this);
}

void wzTramGate::SpawnDoors() {
    hxDict args;
    const hxMat3 gateAxis = physics != nullptr ? physics->AxisOf(0) : hxMat3::IDENTITY;
    const hxVec3 gateOrigin = physics != nullptr ? physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
    hxAngles offsetAngles(0.0f, 0.0f, 0.0f);
    spawnArgs.GetAngles("doorsAxisOffset", "0 0 0", offsetAngles);
    const hxMat3 offset = offsetAngles.ToMat3();
    // The gate's second axis, turned by the offset, is the line the doors move along. For an
    // unrotated gate with no offset v is (0, 1, 0), so the second door gets the yaw of +y and the
    // first that of -y.
    const hxVec3 v = gateAxis[1] * offset;
    args.Set("team", NameText());
    args.Set("rotation", v.ToMat3().ToString(2));
    args.Set("origin", gateOrigin.ToString(2));
    // The order decides which value wins: a "door_origin" key copied here replaces the origin set
    // above, while "movedir" is set after the loop and replaces a "door_movedir". "def_door1" does
    // not begin with "door" and is not copied.
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix(""); kv != nullptr; kv = spawnArgs.MatchPrefix("", kv)) {
        const hxStr& key = kv->Key();
        if (strncasecmp(key.Text(), "door", 4) != 0) continue;
        // Five characters are always dropped: "door_wait" arrives as "wait", "doormat" as "at".
        const char* rest = key.Length() > 5 ? key.Text() + 5 : "";
        // A key of five characters or fewer, such as "door1", has no name left to pass on.
        if (rest[0] == '\0') continue;
        args.Set(rest, kv->Value().Text());
    }
    char yaw[64];
    hxStr::snPrintf(yaw, sizeof(yaw), "%f", (-v).ToYaw());
    args.Set("movedir", yaw);
    SpawnDoor("def_door1", args);
    hxStr::snPrintf(yaw, sizeof(yaw), "%f", v.ToYaw());
    args.Set("movedir", yaw);
    SpawnDoor("def_door2", args);
}

void wzTramGate::ApplyFrameRateScales() {
    animator.SetAnimSpeedByName("open", spawnArgs.GetFloat("openFrameRateScale", "0"));
    animator.SetAnimSpeedByName("close", spawnArgs.GetFloat("closeFrameRateScale", "0"));
}

// Resolved anew on each call, since a door can be removed while its handle stays in the list.
// Callers have to expect null.
hxDoor* wzTramGate::FirstDoor() const {
    if (doorList.Num() == 0) return nullptr;
    hxEntity* door = doorList[0].GetEntity();
    return door != nullptr && door->IsType(hxDoor::Type) ? static_cast<hxDoor*>(door) : nullptr;
}

// Also false when there is no door, so its negation does not mean open; DoorStandsOpen tests for
// the door as well.
bool wzTramGate::DoorStandsClosed() const {
    const hxDoor* door = FirstDoor();
    return door != nullptr && !door->IsOpen();
}

int wzTramGate::PlayGateAnim(int channel, const char* animName, int blendFrames) {
    const int anim = animator.ModelDef() != nullptr ? animator.FindAnim(animName) : 0;
    // Index 0 means the anim was not found, and a gate without a model definition is treated the
    // same way.
    if (anim == 0) {
        ClearGateAnims(blendFrames);
        return 0;
    }
    animator.PlayAnim(channel, anim, gameLocal.gameTime, FramesToMs(blendFrames));
    const hxAnimBlend* blend = animator.CurrentAnim(channel);
    return blend != nullptr ? blend->PlayedDuration() : 0;
}

void wzTramGate::CycleGateAnim(int channel, const char* animName, int blendFrames) {
    const int anim = animator.ModelDef() != nullptr ? animator.FindAnim(animName) : 0;
    if (anim == 0) {
        ClearGateAnims(blendFrames);
        return;
    }
    animator.CycleAnim(channel, anim, gameLocal.gameTime, FramesToMs(blendFrames));
}

bool wzTramGate::AnimStillRunning(int channel, int blendFrames) const {
    const hxAnimBlend* current = animator.Slot(channel, 0);
    const int end = current != nullptr ? current->FinishTime() : 0;
    // A cycle without a count has no finish time (negative) and runs on.
    if (end < 0) return true;
    // An anim that finishes at 2000 with a blend of 12 frames, 500 ms, counts as running up to
    // time 1500, which leaves room to blend out before its end. An empty slot has an end of 0 and
    // so counts as finished once the game time is past 0.
    return end - FramesToMs(blendFrames) >= gameLocal.gameTime;
}

void wzTramGate::ClearGateAnims(int blendFrames) { animator.ClearAllChannels(gameLocal.gameTime, FramesToMs(blendFrames)); }

void wzTramGate::ClearGateChannel(int channel, int blendFrames) {
    animator.Clear(channel, gameLocal.gameTime, FramesToMs(blendFrames));
}

void wzTramGate::OnTouch(hxEntity*, const hxTrace* trace) {
    hxDoor* door = FirstDoor();
    if (door == nullptr) return;
    // The door's state is read before the door gets the event, which may change it. A gate that
    // already stands open does not start "open" again.
    if (DoorStandsClosed()) PlayGateAnim(0, "open", 0);
    door->ProcessEvent(&EV_Touch, static_cast<hxEntity*>(this), trace);
}

void wzTramGate::OnActivate(hxEntity*) {
    hxDoor* door = FirstDoor();
    if (door == nullptr) return;
    // As in OnTouch, the anim is chosen first: asked after the event, the door might report its
    // new state and the opposite anim would play.
    PlayGateAnim(0, DoorStandsClosed() ? "open" : "close", 0);
    door->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(this));
}

void wzTramGate::LockDoors(int status) {
    if (hxDoor* door = FirstDoor()) door->SetLocked(status);
}

void wzTramGate::ReportOpen() { hxThread::ReturnInt(DoorStandsOpen() ? 1 : 0); }

void wzTramGate::ReportLocked() {
    const hxDoor* door = FirstDoor();
    // Without a door the script still gets a value, 0, the same as ReportOpen gives it.
    hxThread::ReturnInt(door != nullptr ? door->LockedValue() : 0);
}

void wzTramGate::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(doorList.Num());
    for (int i = 0; i < doorList.Num(); i++) savefile->WriteInt(doorList[i].GetSpawnId());
}

void wzTramGate::Restore(hxRestoreGame* savefile) {
    const int count = savefile->ReadCount("wzTramGate doors", 4);
    if (count < 0 || savefile->Failed()) return;
    hxList<hxEntityHandle> read;
    for (int i = 0; i < count; i++) {
        int32_t id = 0;
        savefile->ReadInt(id);
        hxEntityHandle handle;
        handle.SetSpawnId(id);
        // Only doors that still exist stay.
        if (handle.GetEntity() == nullptr) handle = hxEntityHandle();
        // A door that is gone still takes its place as an empty handle, so the others keep their
        // index. If the first of two is missing, FirstDoor returns null instead of the second.
        read.Append(handle);
    }
    if (savefile->Failed()) return;
    doorList = read;
}
