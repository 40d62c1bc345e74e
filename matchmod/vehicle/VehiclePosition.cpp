// wzVehiclePosition: a seat's definition keys, its occupant and the input that reaches it.
#include "matchmod/vehicle/VehiclePosition.h"

#include "baselib/containers/Dict.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/Physics.h"
#include "gui/UserInterface.h"
#include "renderer/RenderWorld.h"
#include "matchmod/DebugHud.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/player/Player.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehiclePart.h"
#include "matchmod/vehicle/VehiclePartSound.h"
#include "matchmod/vehicle/VehicleWeapon.h"
#include "baselib/msg/DeltaBitMsg.h"

#include <algorithm>
#include <cmath>

namespace {

// Runs one seat of a vehicle: builds its parts and weapons from the definition, takes an occupant
// in and out, and passes the occupant's input on. SetInput stores a command, RunPrePhysics lets
// the parts think and push before the body moves, and RunPostPhysics lets them follow it, then
// handles exit and impulses and works out the eye. SetDriver clears the mark for received input,
// so the first command of a new occupant is what activates the parts. The seat owns its parts,
// while vehicle and occupant are held by handle and looked up at each use.
hxVec3 ClampedScale(const hxDict& dict, const char* key) {
    hxAngles a;
    dict.GetAngles(key, "1 1 0", a);
    return hxVec3(std::clamp(a.pitch, 0.0f, 1.0f), std::clamp(a.yaw, 0.0f, 1.0f), std::clamp(a.roll, 0.0f, 1.0f));
}

// Map entries are written as floats in the definition; clamp before truncating.
int32_t TruncatedInt(float v) { return static_cast<int32_t>(std::clamp(v, -1.0e9f, 1.0e9f)); }

void ReadMap(const hxDict& dict, const char* key, const char* def, int32_t out[3]) {
    hxVec3 v;
    dict.GetVector(key, def, v);
    for (int i = 0; i < 3; i++) out[i] = TruncatedInt(v[i]);
}

// Null when the handle no longer leads to an entity or the entity is not a wzVehicle, so the cast
// is made on a checked type.
wzVehicle* OwnerOf(const hxEntityHandle& handle) {
    hxEntity* e = handle.GetEntity();
    return e != nullptr && e->IsType(wzVehicle::Type) ? static_cast<wzVehicle*>(e) : nullptr;
}

// Weapons sit in a list of their own.
bool IsWeaponType(const hxClassType& type) { return type.IsSubclassOf(wzVehicleWeapon::Type); }

// a - b brought into 0..360, then into -180..180.
float HeadingDifference(float a, float b) {
    // For 10 and 350, fmod gives -340, which becomes 20. For 350 and 10 it gives 340, which
    // becomes -20. Exactly 180 stays 180.
    float d = std::fmod(a - b, 360.0f);
    if (d < 0.0f) d += 360.0f;
    return d > 180.0f ? d - 360.0f : d;
}

const hxEventDef* ExitVehicleEvent() { return hxEventDef::FindEvent("exitVehicle"); }

}  // namespace

// The sign of a map entry is ignored, as the direction comes from the separate direction map: -2
// and 2 both pick the third angle. An entry such as 3 picks none and gives 0.
float SelectJointAngle(const hxAngles& jointAngles, int32_t mapEntry) {
    const int32_t index = mapEntry < 0 ? -mapEntry : mapEntry;
    return index >= 0 && index <= 2 ? jointAngles[index] : 0.0f;
}

wzVehiclePosition::wzVehiclePosition() {
    angles.Zero();
    oldAngles.Zero();
    eyeOrigin.Zero();
    eyeAxis = hxMat3::IDENTITY;
    eyeOffset.Zero();
    eyeJointAxis = hxMat3::IDENTITY;
    // Pitch and yaw follow the joint in full and roll not at all, the same as the default of the
    // definition key.
    deltaEyeAxisScale.Set(1.0f, 1.0f, 0.0f);
    axisOffset = hxMat3::IDENTITY;
    driverOffset.Zero();
    driverJointAxis = hxMat3::IDENTITY;
    deltaDriverAxisScale.Set(1.0f, 1.0f, 0.0f);
    exitPosOffset.Zero();
    exitAxisOffset = hxMat3::IDENTITY;
}

wzVehiclePosition::~wzVehiclePosition() {
    // The parts go while the seat's other members still stand, since each holds a plain pointer
    // back to it.
    for (std::unique_ptr<wzVehiclePart>& part : parts) part.reset();
    for (std::unique_ptr<wzVehiclePart>& weapon : weapons) weapon.reset();
}

// Vectors are multiplied from the left here, so the seat's own offset turns first and the body's
// axis second. Without a body the offset alone is returned.
hxMat3 wzVehiclePosition::GetAxis() const {
    hxEntity* owner = vehicle.GetEntity();
    if (owner == nullptr || owner->physics == nullptr) return axisOffset;
    return axisOffset * owner->physics->AxisOf(0);
}

// driverOffset is part of every result, and the given offset is added to it before the turn. With
// 0 0 40 and 0 0 20, no rotation and the vehicle at 100 0 0, the result is 100 0 60.
hxVec3 wzVehiclePosition::GetOrigin(const hxVec3& offset) const {
    hxEntity* owner = vehicle.GetEntity();
    const hxVec3 local = (driverOffset + offset) * GetAxis();
    if (owner == nullptr || owner->physics == nullptr) return local;
    return owner->physics->OriginOf(0) + local;
}

void wzVehiclePosition::Init(hxEntity* owner, const hxDict& dict) {
    // Set first, because GetOrigin and UpdateInternalView at the end reach the vehicle through
    // this handle.
    vehicle = hxEntityHandle(owner);
    hxAnimator* animator = owner != nullptr ? owner->AnimatorOf() : nullptr;
    const char* eyeName = dict.GetString("eyeJoint", "");
    // -1 stands for no joint, whether the key is empty or the owner has no animator.
    // CalcJointTransform then falls back to the seat's own place.
    eyeJoint = animator != nullptr && eyeName[0] != '\0' ? animator->FindJoint(eyeName) : -1;
    dict.GetVector("eyeOffset", "0 0 0", eyeOffset);
    eyeJointAxis = hxMat3::IDENTITY;
    deltaEyeAxisScale = ClampedScale(dict, "deltaEyeAxisScale");
    ReadMap(dict, "eyeJointAxisMap", "0 1 2", eyeJointAxisMap);
    ReadMap(dict, "eyeJointDirMap", "1 1 1", eyeJointDirMap);
    hxAngles a;
    dict.GetAngles("angles_offset", "0 0 0", a);
    axisOffset = a.ToMat3();
    const char* driverName = dict.GetString("driverJoint", "");
    driverJoint = animator != nullptr && driverName[0] != '\0' ? animator->FindJoint(driverName) : -1;
    driverJointAxis = hxMat3::IDENTITY;
    dict.GetVector("driverOffset", "0 0 0", driverOffset);
    deltaDriverAxisScale = ClampedScale(dict, "deltaDriverAxisScale");
    ReadMap(dict, "driverJointAxisMap", "0 1 2", driverJointAxisMap);
    ReadMap(dict, "driverJointDirMap", "1 1 1", driverJointDirMap);
    dict.GetVector("exitPosOffset", "0 0 0", exitPosOffset);
    dict.GetAngles("exitAxisOffset", "0 0 0", a);
    exitAxisOffset = a.ToMat3();
    driverAnim = dict.GetString("driverAnim", "driver");
    // The flags are rebuilt from nothing. This must come before UpdateInternalView, which tests
    // POS_DEPTH_HACK and writes the flag for the internal view.
    flags = 0;
    if (dict.GetInt("driverVisible", "0") != 0) flags |= POS_DRIVER_VISIBLE;
    if (dict.GetInt("engine", "0") != 0) flags |= POS_ENGINE;
    if (dict.GetInt("depthHack", "1") != 0) flags |= POS_DEPTH_HACK;
    if (dict.GetInt("bindDriver", "1") != 0) flags |= POS_BIND_DRIVER;
    internalSurface = dict.GetString("internalSurface", "");
    CreateParts(dict);
    maxSoundSpeed = dict.GetFloat("maxsoundspeed", "0");
    if (dict.GetString("snd_loop", "")[0] != '\0') {
        // The engine sound reads its keys from the seat's own definition. It is no weapon type, so
        // the index returned is one into parts, as EngineSound expects.
        engineSoundPart = AddPart(wzVehicleSound::Type, dict);
        // The seat starts and stops its engine itself, on entry and exit.
        if (wzVehicleSound* engine = EngineSound()) engine->autoActivate = false;
    }
    if (!weapons.empty()) SelectWeapon(0);
    eyeOrigin = GetOrigin(eyeOffset);
    // Forced, because the flag already says no internal view, and without force the internal
    // surface would not be hidden at the start.
    UpdateInternalView(true);
}

void wzVehiclePosition::CreateParts(const hxDict& dict) {
    // Walks through the keys that begin with def_part; a key with an empty value is skipped, so a
    // derived definition can switch off a part it inherits.
    for (const hxKeyValue* kv = dict.MatchPrefix("def_part"); kv != nullptr; kv = dict.MatchPrefix("def_part", kv)) {
        const char* defName = kv->Value().Text();
        if (defName[0] == '\0') continue;
        const hxDict* partDict = gameLocal.FindEntityDefDict(defName, true);
        if (partDict == nullptr) {
            gameLocal.Error("Invalid vehicle part definition '%s'", defName);
            return;
        }
        const char* className = partDict->GetString("spawnclass", "");
        const hxClassType* type = hxClass::GetClass(className);
        // AddPart casts the new object without a check, so a class that does not derive from
        // wzVehiclePart has to be turned away here.
        if (type == nullptr || !type->IsSubclassOf(wzVehiclePart::Type)) {
            gameLocal.Error("Class '%s' is not a vehicle part", className);
            return;
        }
        AddPart(*type, *partDict);
    }
}

// Creates a part, sets it up and files it under weapons or parts. The index returned counts within
// the list the part went into, so it means nothing without knowing which one; -1 says that no
// object could be made.
int wzVehiclePosition::AddPart(const hxClassType& type, const hxDict& dict) {
    hxClass* object = type.create != nullptr ? type.create() : nullptr;
    if (object == nullptr) return -1;
    std::unique_ptr<wzVehiclePart> part(static_cast<wzVehiclePart*>(object));
    // Setup must come before CallSpawn: the Spawn methods read spawnArgs, and the light's also
    // reaches for its vehicle. The channel number is taken before the part joins its list.
    part->Setup(this, dict, NumParts() + 16);
    part->CallSpawn();
    std::vector<std::unique_ptr<wzVehiclePart>>& list = IsWeaponType(type) ? weapons : parts;
    list.push_back(std::move(part));
    return static_cast<int>(list.size()) - 1;
}

// Goes through the whole weapon list, not just the selected weapon, which is the one that thinks
// each frame.
void wzVehiclePosition::ActivateParts(bool on) {
    for (size_t i = parts.size(); i-- > 0;) parts[i]->Activate(on);
    for (size_t i = weapons.size(); i-- > 0;) weapons[i]->Activate(on);
}

// The index may come from a saved game, so both its range and the type of the part are checked
// before the cast. Callers must expect null, as a seat without snd_loop has no engine sound.
wzVehicleSound* wzVehiclePosition::EngineSound() const {
    if (engineSoundPart < 0 || engineSoundPart >= NumParts()) return nullptr;
    wzVehiclePart* part = Part(engineSoundPart);
    return part->IsType(wzVehicleSound::Type) ? static_cast<wzVehicleSound*>(part) : nullptr;
}

// An index outside the list means no weapon. That covers -1 as well as the 7 it turns into in a
// snapshot.
wzVehiclePart* wzVehiclePosition::CurrentWeaponPart() const {
    return currentWeapon >= 0 && currentWeapon < NumWeapons() ? Weapon(currentWeapon) : nullptr;
}

void wzVehiclePosition::SelectWeapon(int index) {
    if (index < 0 || index >= NumWeapons()) return;
    // The old weapon's guide effect has to stop before the index moves on, because CurrentWeapon()
    // would then find the new weapon.
    if (wzVehicleWeapon* weapon = CurrentWeapon()) weapon->StopGuideEffect();
    currentWeapon = index;
}

wzVehicleWeapon* wzVehiclePosition::CurrentWeapon() const {
    return static_cast<wzVehicleWeapon*>(CurrentWeaponPart());
}

void wzVehiclePosition::LaunchProjectiles() {
    if (wzVehicleWeapon* weapon = CurrentWeapon()) weapon->Fire();
}

void wzVehiclePosition::UpdateCrosshair(hxUserInterface* gui) {
    if (wzVehicleWeapon* weapon = CurrentWeapon()) weapon->UpdateCrosshair(gui);
}

void wzVehiclePosition::UpdateHud(hxUserInterface* gui) {
    wzVehicle* owner = OwnerOf(vehicle);
    if (gui == nullptr || owner == nullptr) return;
    const bool walker = hxStr::CompareNoCase(owner->spawnArgs.GetString("classname", ""), "vehicle_walker") == 0;
    // The walker's weapons are numbered from 2 in the display, so its weapon 0 is shown as 2.
    gui->SetStateInteger("vehicle_weapon", walker ? currentWeapon + 2 : currentWeapon);
    gui->SetStateInteger("vehicle_weaponcount", NumWeapons());
    if (wzVehicleWeapon* weapon = CurrentWeapon()) {
        const float now = static_cast<float>(gameLocal.gameTime);
        // A weapon that is ready shows a full meter whatever the glide says; otherwise the charge
        // is read from the glide at the present time.
        gui->SetStateReal("vehicle_weaponcharge", weapon->Ready() ? 1.0f : weapon->chargeMeter.ValueAt(now));
        gui->SetStateInteger("vehicle_weaponammo", weapon->ammo);
    }
    // With the eye at yaw 30 and the vehicle at 350 the difference is 40, and the display gets
    // -40. eyeAxis is the one RunPostPhysics stored last.
    gui->SetStateReal("vehicle_rotate", -HeadingDifference(eyeAxis.ToAngles().yaw, owner->VehicleAxis().ToAngles().yaw));
    if (hxEntity* occupant = driver.GetEntity()) owner->UpdateOccupantHud(occupant, gui);
}

// Tracks whether the local player sits here in first person. The surface event and the view
// selector are touched just when that changes, unless force is set.
void wzVehiclePosition::UpdateInternalView(bool force) {
    hxEntity* occupant = driver.GetEntity();
    const bool internal =
        occupant != nullptr && occupant == gameLocal.GetLocalPlayer() && !pm_thirdPerson.BoolValue();
    if (!force && internal == HasFlag(POS_INTERNAL_VIEW)) return;
    if (internal) {
        flags |= POS_INTERNAL_VIEW;
    } else {
        flags &= static_cast<uint8_t>(~POS_INTERNAL_VIEW);
    }
    hxEntity* owner = vehicle.GetEntity();
    if (owner == nullptr) return;
    // The occupant's number is shifted by one so that 0 can mean no viewer. occupant is not null
    // here, as internal requires one.
    if (HasFlag(POS_DEPTH_HACK)) owner->renderEntity.viewSelector5 = internal ? occupant->entityNumber + 1 : 0;
    if (internalSurface.Length() > 0) {
        const hxEventDef* event = hxEventDef::FindEvent(internal ? "showSurface" : "hideSurface");
        if (event != nullptr) owner->ProcessEvent(event, internalSurface.Text());
    }
}

void wzVehiclePosition::RunPrePhysics() {
    UpdateInternalView(false);
    wzVehicle* owner = OwnerOf(vehicle);
    if (owner != nullptr && (owner->statusFlags & wzVehicle::VT_STALLED) != 0) {
        // The mark makes the parts shut down once, at the first stalled frame, instead of on every
        // one. While stalled the seat returns here, so nothing thinks or pushes.
        if (!HasFlag(POS_PARTS_STALLED)) {
            flags |= POS_PARTS_STALLED;
            ActivateParts(false);
        }
        return;
    }
    // Parts come back just for an occupied seat. If it is empty, the mark stays until someone sits
    // in it again.
    if (driver.GetEntity() != nullptr && HasFlag(POS_PARTS_STALLED)) {
        flags &= static_cast<uint8_t>(~POS_PARTS_STALLED);
        ActivateParts(true);
    }
    for (size_t i = parts.size(); i-- > 0;) parts[i]->PreThink();
    if (wzVehiclePart* weapon = CurrentWeaponPart()) weapon->PreThink();
    // Pushing starts after all parts and the current weapon have had their PreThink, so whatever
    // they prepare there is ready.
    for (size_t i = parts.size(); i-- > 0;) parts[i]->ApplyForces();
    wzVehicleSound* engine = EngineSound();
    if (engine != nullptr && maxSoundSpeed > 0.0f && owner != nullptr && owner->physics != nullptr) {
        const float speed = owner->physics->LinearVelocityOf(0).Length();
        // Capped at full level: with maxSoundSpeed 600, a speed of 300 gives 0.5 and one of 900
        // gives 1. A maxSoundSpeed of 0 skips this, which also keeps the division from dividing by
        // zero.
        const float ratio = std::min(std::max(speed, 0.0f), maxSoundSpeed) / maxSoundSpeed;
        engine->SetLevels(ratio, ratio);
    }
    if (wzVehiclePart* weapon = CurrentWeaponPart()) weapon->ApplyForces();
}

void wzVehiclePosition::RunPostPhysics() {
    // Runs after the body has moved, so sounds and lights are placed where the vehicle is now.
    // This happens for an empty seat too; what follows needs an occupant.
    for (const std::unique_ptr<wzVehiclePart>& part : parts) part->PostThink();
    if (wzVehiclePart* weapon = CurrentWeaponPart()) weapon->PostThink();
    hxEntity* occupant = driver.GetEntity();
    if (occupant == nullptr) return;
    if (HasFlag(POS_INPUT_RECEIVED)) {
        wzVehicle* owner = OwnerOf(vehicle);
        const hxEventDef* exitEvent = ExitVehicleEvent();
        if (cmd.upmove > 0 && owner != nullptr && !owner->RefusesExit() && exitEvent != nullptr) {
            // The exit comes 250 ms after the key, and holding the key does not post a second
            // event while one is waiting.
            if (!occupant->EventIsPosted(exitEvent)) occupant->PostEventAfterMs(exitEvent, 250, 0);
        } else if ((cmd.flags & 1) != (lastImpulseFlags & 1)) {
            const int impulse = cmd.impulse;
            if (impulse >= 0 && impulse <= 12 && impulse < NumWeapons()) SelectWeapon(impulse);
            const int count = NumWeapons();
            // Steps forward and round: with 3 weapons, index 2 gives (2 + 3 + 1) % 3 = 0. Impulse
            // 15 steps back, where adding count keeps the sum from going negative: index 0 gives
            // 2.
            if (count > 0 && impulse == 14) SelectWeapon((currentWeapon + count + 1) % count);
            if (count > 0 && impulse == 15) SelectWeapon((currentWeapon + count - 1) % count);
            // The parts get every new impulse, even one that has just chosen a weapon; the light
            // picks out its own.
            for (const std::unique_ptr<wzVehiclePart>& part : parts) part->HandleImpulse(impulse);
            lastImpulseFlags = cmd.flags;
        }
    }
    // Comes last, so the eye matches the place the vehicle reached in this frame. In an empty seat
    // the old eye values stay.
    GetEyePosition(eyeOrigin, eyeAxis);
    if (g_debugVehicle.IntegerValue() == 2 && gameLocal.renderWorld != nullptr) {
        gameLocal.renderWorld->DrawDebugArrow(magentaColor, eyeOrigin, eyeOrigin + eyeAxis[0] * 30.0f, 3, 0);
    }
}

// Places a joint in the world and rebuilds its turn from remapped angles. On true, outAxis still
// lacks the vehicle's turn while outOrigin is in world space. On false, both are the seat's own
// and already hold that turn, so the caller has to look at the result before turning the axis.
bool wzVehiclePosition::CalcJointTransform(int32_t joint, const hxVec3& offset, const hxMat3& jointAxis,
                                           const hxVec3& deltaScale, const int32_t axisMap[3],
                                           const int32_t dirMap[3], hxVec3& outOrigin, hxMat3& outAxis) const {
    wzVehicle* owner = OwnerOf(vehicle);
    hxAnimator* animator = owner != nullptr ? owner->AnimatorOf() : nullptr;
    hxVec3 jointOffset;
    hxMat3 axis;
    if (joint < 0 || animator == nullptr || !animator->JointTransformAt(joint, gameLocal.gameTime, jointOffset, axis)) {
        outOrigin = GetOrigin(eyeOffset);
        outAxis = GetAxis();
        return false;
    }
    axis = axis * jointAxis;
    const hxAngles a = axis.ToAngles();
    hxAngles out;
    for (int i = 0; i < 3; i++) {
        const float sign = dirMap[i] < 0 ? -1.0f : 1.0f;
        // Each output angle picks one joint angle, gives it a sign and scales it. Scaling comes
        // before the wrap, so a small negative angle stays small: -10 at scale 0.5 is -5 and
        // becomes 355, not half of 350.
        float v = sign * SelectJointAngle(a, axisMap[i]) * deltaScale[i];
        v = std::fmod(v, 360.0f);
        if (v < 0.0f) v += 360.0f;
        out[i] = v;
    }
    outAxis = out.ToMat3() * axisOffset;
    // The offset is turned by the remapped axis and added to the joint's place in the model, and
    // the sum is then turned and moved with the vehicle. owner is not null here, since the
    // animator came from it.
    outOrigin = (jointOffset + offset * outAxis) * owner->VehicleAxis() + owner->VehicleOrigin();
    return true;
}

void wzVehiclePosition::GetEyePosition(hxVec3& origin, hxMat3& axis) const {
    const bool fromJoint = CalcJointTransform(eyeJoint, eyeOffset, eyeJointAxis, deltaEyeAxisScale, eyeJointAxisMap,
                                              eyeJointDirMap, origin, axis);
    // A joint's axis is the model's, turned into the world here; the seat's own axis already
    // holds the vehicle's turn, and turning it again aimed a yawed vehicle's eye twice as far.
    wzVehicle* owner = OwnerOf(vehicle);
    if (fromJoint && owner != nullptr) axis = axis * owner->VehicleAxis();
}

void wzVehiclePosition::GetDriverPosition(hxVec3& origin, hxMat3& axis) const {
    if (HasFlag(POS_BIND_DRIVER)) {
        CalcJointTransform(driverJoint, driverOffset, driverJointAxis, deltaDriverAxisScale, driverJointAxisMap,
                           driverJointDirMap, origin, axis);
        return;
    }
    hxEntity* occupant = driver.GetEntity();
    // An occupant that is not bound moves by itself, so its own body gives the place; the seat's
    // place serves just when there is no occupant or no body.
    origin = occupant != nullptr && occupant->physics != nullptr ? occupant->physics->OriginOf(0) : GetOrigin(eyeOffset);
    axis = occupant != nullptr ? OccupantViewAxis(occupant) : GetAxis();
}

// Actors look where their view points, which may differ from how the body stands; other entities
// have just the body. The occupant must not be null.
hxMat3 OccupantViewAxis(const hxEntity* occupant) {
    if (occupant->IsType(hxActor::Type)) return static_cast<const hxActor*>(occupant)->viewAxis;
    return occupant->physics != nullptr ? occupant->physics->AxisOf(0) : hxMat3::IDENTITY;
}

// -1 travels as 7 (masked, as an unsigned 3-bit field takes no negative value); any index past
// the weapon list reads as no weapon.
void wzVehiclePosition::PackSnapshot(hxDeltaBitMsg& msg) const { msg.WriteBits(currentWeapon & 7, 3); }

// The index is stored as it comes, without SelectWeapon, so no guide effect is stopped. A sender's
// -1 stays 7 here.
void wzVehiclePosition::UnpackSnapshot(hxDeltaBitMsg& msg) { currentWeapon = msg.ReadBits(3); }

// Puts an occupant in, or takes the present one out when actor is null. False means nothing
// changed, which includes clearing an empty seat; past that test, a null actor proves that current
// is not null. The parts are not switched off here: EjectDriver does that after this call.
bool wzVehiclePosition::SetDriver(hxEntity* actor) {
    hxEntity* current = driver.GetEntity();
    if (actor == current) return false;
    // The next command then counts as the first one, which makes SetInput activate the parts.
    flags &= static_cast<uint8_t>(~POS_INPUT_RECEIVED);
    if (actor == nullptr) {
        // Undoes what entry did to a hidden occupant; a visible one kept taking damage all along
        // and needs no change.
        if (!HasFlag(POS_DRIVER_VISIBLE)) {
            current->Reveal();
            current->SetFlag(EF_TAKEDAMAGE, true);
        }
        current->Detach();
        driver = hxEntityHandle();
        if (wzVehicleSound* engine = EngineSound()) engine->Stop();
        // Without this the parts would go on reading the last movement of the one who left, as
        // thrusters take it straight from cmd.
        cmd = hxUserCmd{};
        angles.Zero();
        return true;
    }
    driver = hxEntityHandle(actor);
    if (HasFlag(POS_DRIVER_VISIBLE)) {
        actor->Reveal();
    } else {
        actor->Conceal();
        actor->SetFlag(EF_TAKEDAMAGE, false);
    }
    if (wzVehicleSound* engine = EngineSound()) engine->Play();
    hxEntity* owner = vehicle.GetEntity();
    // An occupant left unbound moves by itself, after the vehicle has moved in that frame.
    if (!HasFlag(POS_BIND_DRIVER) && owner != nullptr) gameLocal.MoveToFrontOfActive(owner);
    if (HasFlag(POS_BIND_DRIVER) && owner != nullptr) {
        if (driverJoint == -1) {
            // Attached first and placed second, so that driverOffset counts from the vehicle and
            // not from the world's origin.
            actor->AttachTo(owner, true);
            if (actor->physics != nullptr) actor->physics->PlaceOrigin(driverOffset);
        } else {
            wzVehicle* v = OwnerOf(vehicle);
            // Turned to match the vehicle before being attached to the joint. The zero origin
            // afterwards sets the occupant right on the joint, and driverOffset is not used on
            // this path.
            if (actor->physics != nullptr && v != nullptr) actor->physics->PlaceAxis(v->VehicleAxis());
            actor->AttachToJointHandle(owner, driverJoint, true);
            if (actor->physics != nullptr) actor->physics->PlaceOrigin(hxVec3(0.0f, 0.0f, 0.0f));
        }
    }
    if (driverAnim.Length() > 0) {
        if (hxAnimator* animator = actor->AnimatorOf()) {
            const int anim = animator->FindAnim(driverAnim.Text());
            // FindAnim gives 0 for an unknown name, in which case the occupant keeps the animation
            // it has.
            if (anim != 0) animator->CycleAnim(0, anim, gameLocal.gameTime, 0);
        }
    }
    return true;
}

// Takes the occupant out unless the vehicle refuses; force skips that question and the warning.
// False means the seat was empty or the occupant stays.
bool wzVehiclePosition::EjectDriver(bool force) {
    if (driver.GetEntity() == nullptr) return false;
    wzVehicle* owner = OwnerOf(vehicle);
    if (!force && owner != nullptr && owner->RefusesExit()) {
        owner->WarnLocked();
        return false;
    }
    if (!SetDriver(nullptr)) return false;
    // Follows SetDriver, so the parts go off just when the occupant has really left.
    ActivateParts(false);
    return true;
}

void wzVehiclePosition::SetInput(const hxUserCmd& newCmd, const hxAngles& newAngles) {
    // The vehicle page follows the vehicle the local player drives, wherever the view points.
    if (g_showDebugHud.IntegerValue() == 4 && gameLocal.GetLocalPlayer() != nullptr &&
        driver.GetEntity() == gameLocal.GetLocalPlayer()) {
        debugHud.PinEntity(vehicle.GetEntity());
    }
    // Keeps the former input as old, except for the first command of an occupant. An empty seat
    // takes this path too, so a command without an occupant does not activate the parts.
    if (HasFlag(POS_INPUT_RECEIVED) || driver.GetEntity() == nullptr) {
        oldCmd = cmd;
        oldAngles = angles;
    } else {
        // The first input for an occupant sees no button edge.
        oldCmd = newCmd;
        oldAngles = newAngles;
        ActivateParts(true);
    }
    flags |= POS_INPUT_RECEIVED;
    cmd = newCmd;
    angles = newAngles;
}

// Hands out the stored input, which is zeroed once the occupant has left.
void wzVehiclePosition::GetInput(hxUserCmd& outCmd, hxAngles& outAngles) const {
    outCmd = cmd;
    outAngles = angles;
}

namespace {
void WriteParts(hxSaveGame* savefile, const std::vector<std::unique_ptr<wzVehiclePart>>& list) {
    savefile->WriteInt(static_cast<int32_t>(list.size()));
    for (const std::unique_ptr<wzVehiclePart>& part : list) {
        // The class name goes before the object, because ReadParts has to create the right class
        // before it can read into it.
        savefile->WriteString(part->GetClassname());
        savefile->WriteStaticObject(*part);
    }
}

// False when the file is broken: a count past what remains or a class that is no vehicle part.
bool ReadParts(hxRestoreGame* savefile, const wzVehiclePosition* owner,
               std::vector<std::unique_ptr<wzVehiclePart>>& list, const char* what) {
    list.clear();
    const int count = savefile->ReadCount(what, 8);
    if (count < 0) return false;
    hxStr className;
    for (int i = 0; i < count; i++) {
        className.SetEmpty();
        savefile->ReadString(className);
        if (savefile->Failed()) return false;
        const hxClassType* type = hxClass::GetClass(className.Text());
        // The bare base class is refused as well, although it passes the subclass test.
        if (type == nullptr || !type->IsSubclassOf(wzVehiclePart::Type) || type == &wzVehiclePart::Type) {
            savefile->Error("Class '%s' is not a vehicle part", className.Text());
            return false;
        }
        hxClass* object = type->create();
        if (object == nullptr) return false;
        // The list takes ownership before the object is read, so a failure on the way out leaks
        // nothing.
        list.emplace_back(static_cast<wzVehiclePart*>(object));
        savefile->ReadStaticObject(*object);
        if (savefile->Failed()) return false;
        // A part runs with its seat's input: one naming another seat would outlive it.
        if (list.back()->position != owner) {
            savefile->Error("vehicle part '%s' names another seat", className.Text());
            return false;
        }
    }
    return true;
}

void WriteMap(hxSaveGame* savefile, const int32_t map[3]) {
    for (int i = 0; i < 3; i++) savefile->WriteInt(map[i]);
}
void ReadMapBack(hxRestoreGame* savefile, int32_t map[3]) {
    for (int i = 0; i < 3; i++) savefile->ReadInt(map[i]);
}
}  // namespace

// Writes entities as spawn ids and parts as whole objects. Restore has to read the same fields in
// this very order, so a new field must be added at the same place in both.
void wzVehiclePosition::Save(hxSaveGame* savefile) const {
    savefile->WriteUserCmd(cmd);
    savefile->WriteAngles(angles);
    savefile->WriteUserCmd(oldCmd);
    savefile->WriteAngles(oldAngles);
    savefile->WriteInt(lastImpulseFlags);
    savefile->WriteInt(currentWeapon);
    savefile->WriteInt(driver.GetSpawnId());
    savefile->WriteInt(vehicle.GetSpawnId());
    WriteParts(savefile, parts);
    WriteParts(savefile, weapons);
    savefile->WriteVec3(eyeOrigin);
    savefile->WriteMat3(eyeAxis);
    savefile->WriteJoint(eyeJoint);
    savefile->WriteVec3(eyeOffset);
    savefile->WriteMat3(eyeJointAxis);
    // The scale travels as angles: x, y and z become pitch, yaw and roll, and Restore takes them
    // apart the same way.
    savefile->WriteAngles(hxAngles(deltaEyeAxisScale.x, deltaEyeAxisScale.y, deltaEyeAxisScale.z));
    // The int[3] maps are written as their three 32-bit values, the 12 bytes of the record.
    WriteMap(savefile, eyeJointAxisMap);
    WriteMap(savefile, eyeJointDirMap);
    savefile->WriteMat3(axisOffset);
    savefile->WriteJoint(driverJoint);
    savefile->WriteVec3(driverOffset);
    savefile->WriteMat3(driverJointAxis);
    savefile->WriteAngles(hxAngles(deltaDriverAxisScale.x, deltaDriverAxisScale.y, deltaDriverAxisScale.z));
    WriteMap(savefile, driverJointAxisMap);
    WriteMap(savefile, driverJointDirMap);
    savefile->WriteVec3(exitPosOffset);
    savefile->WriteMat3(exitAxisOffset);
    savefile->WriteString(driverAnim.Text());
    savefile->WriteString(internalSurface.Text());
    savefile->WriteByte(flags);
    savefile->WriteInt(engineSoundPart);
    savefile->WriteFloat(maxSoundSpeed);
}

void wzVehiclePosition::Restore(hxRestoreGame* savefile) {
    savefile->ReadUserCmd(cmd);
    savefile->ReadAngles(angles);
    savefile->ReadUserCmd(oldCmd);
    savefile->ReadAngles(oldAngles);
    savefile->ReadInt(lastImpulseFlags);
    savefile->ReadInt(currentWeapon);
    int32_t id = 0;
    savefile->ReadInt(id);
    driver.SetSpawnId(id);
    savefile->ReadInt(id);
    vehicle.SetSpawnId(id);
    // When the parts fail to read, the weapons are not tried. On failure the fields below keep the
    // values they had before, as the position in the file can no longer be relied on.
    if (!ReadParts(savefile, this, parts, "vehicle parts") || !ReadParts(savefile, this, weapons, "vehicle weapons")) {
        return;
    }
    savefile->ReadVec3(eyeOrigin);
    savefile->ReadMat3(eyeAxis);
    savefile->ReadJoint(eyeJoint);
    savefile->ReadVec3(eyeOffset);
    savefile->ReadMat3(eyeJointAxis);
    hxAngles a;
    savefile->ReadAngles(a);
    deltaEyeAxisScale.Set(a.pitch, a.yaw, a.roll);
    ReadMapBack(savefile, eyeJointAxisMap);
    ReadMapBack(savefile, eyeJointDirMap);
    savefile->ReadMat3(axisOffset);
    savefile->ReadJoint(driverJoint);
    savefile->ReadVec3(driverOffset);
    savefile->ReadMat3(driverJointAxis);
    savefile->ReadAngles(a);
    deltaDriverAxisScale.Set(a.pitch, a.yaw, a.roll);
    ReadMapBack(savefile, driverJointAxisMap);
    ReadMapBack(savefile, driverJointDirMap);
    savefile->ReadVec3(exitPosOffset);
    savefile->ReadMat3(exitAxisOffset);
    savefile->ReadString(driverAnim);
    savefile->ReadString(internalSurface);
    // Brings back the mark for received input too, so an occupant who had already sent input does
    // not count as new and the parts are not activated a second time.
    savefile->ReadByte(flags);
    // An index into parts, which still fits because the list was written and read back in order.
    savefile->ReadInt(engineSoundPart);
    savefile->ReadFloat(maxSoundSpeed);
}
