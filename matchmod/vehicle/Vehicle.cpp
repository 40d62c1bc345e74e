// wzVehicle: a vehicle that actors drive: the seats and their occupants, the frame's flip and
// self-righting rules, the HUD and the save form.
#include "matchmod/vehicle/Vehicle.h"

#include "baselib/containers/Dict.h"
#include "baselib/math/Math.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/DebugHud.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/vehicle/VehicleDamage.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AI.h"
#include "matchmod/mover/MoverEvents.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/script/ScriptFuncUtility.h"
#include "renderer/RenderWorld.h"
#include "matchmod/script/Thread.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "collision/CollisionModel.h"
#include "matchmod/script/StateThread.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// constinit makes the compiler reject any run-time construction here, so these definitions are
// ready before dynamic initialisers run and the list and family below can point at them. The
// format letters must agree with the handlers: launchProjectiles carries one integer, the seat
// index, and getViewAngles replies with a vector.
constinit const hxEventDef EV_LaunchProjectiles(FAMILY_EVENT, "launchProjectiles", "d");
extern const hxEventDef EV_HUDShockWarningOff;
extern const hxEventDef EV_StalledRestart;
constinit const hxEventDef EV_HUDShockWarningOff(FAMILY_EVENT, "<HUDShockWarningOff>");
constinit const hxEventDef EV_StalledRestart(FAMILY_EVENT, "<StalledRestart>", "dd");
constinit const hxEventDef EV_GetViewAngles(FAMILY_EVENT, "getViewAngles", nullptr, 'v');
// Names other families already hold: registered by name, these share those numbers and leave
// the family lists as they are.
const hxEventDef EV_VehicleEnableMovement("enableMovement");
const hxEventDef EV_VehicleDisableMovement("disableMovement");
const hxEventDef EV_VehicleEnableWeapon("enableWeapon");
const hxEventDef EV_VehicleDisableWeapon("disableWeapon");
const hxEventDef EV_VehicleEnableClip("enableClip");
const hxEventDef EV_VehicleDisableClip("disableClip");
const hxEventDef EV_VehicleSetScript("setScript", "ss");
const hxEventDef EV_VehicleSetHealth("setHealth", "f");

namespace {
const hxEventDef* const vehicleEventList[] = {
    &EV_LaunchProjectiles,
    &EV_HUDShockWarningOff,
    &EV_StalledRestart,
    &EV_GetViewAngles,
};

// Seconds from a key to milliseconds, rounded to the nearest and held inside an int.
int32_t KeySecondsToMs(float seconds) {
    // The product is taken in double and rounded, not truncated: 0.7f is slightly under 0.7, so
    // its 699.99999 ms becomes 700 where a plain cast would give 699. The clamp has to come before
    // the cast, because converting a double outside the int range is undefined.
    const double ms = std::round(static_cast<double>(seconds) * 1000.0);
    return static_cast<int32_t>(std::clamp(ms, double(INT32_MIN), double(INT32_MAX)));
}

// Brings an angle of any size into the range above -180 up to and including 180, so that fabs
// gives the true tilt. fmod keeps the sign of its input, hence the added turn for negatives: -190
// becomes 170, 270 becomes -90, and 180 stays 180.
float Normalized180(float angle) {
    float a = std::fmod(angle, 360.0f);
    if (a < 0.0f) a += 360.0f;
    return a > 180.0f ? a - 360.0f : a;
}

// Writes the four values in the order ReadInterpolateInt takes them back: start time and duration
// as floats, then the two end values as ints. Change both functions together.
void WriteInterpolateInt(hxSaveGame* savefile, const hxInterpolate<int>& value) {
    savefile->WriteFloat(value.startTime);
    savefile->WriteFloat(value.duration);
    savefile->WriteInt(value.startValue);
    savefile->WriteInt(value.endValue);
}

// The fields go through locals and a single Init call, so the interpolation is set up the same way
// as in Spawn instead of being patched member by member.
void ReadInterpolateInt(hxRestoreGame* savefile, hxInterpolate<int>& value) {
    float start = 0.0f;
    float length = 0.0f;
    int32_t from = 0;
    int32_t to = 0;
    savefile->ReadFloat(start);
    savefile->ReadFloat(length);
    savefile->ReadInt(from);
    savefile->ReadInt(to);
    value.Init(start, length, from, to);
}
}  // namespace

constinit const hxEventFamily wzVehicleEvents("wzVehicle", vehicleEventList);

// States are listed by name with their handler; the pair of nulls ends the table, so new entries
// go above it.
const hxStateCallback wzVehicle::vehicleStates[] = {
    {"Wait_Driver", static_cast<hxStateFunc>(&wzVehicle::State_WaitDriver)},
    {nullptr, nullptr},
};

// Ties events to the handlers of this class. The arguments in an event's format string have to
// match the parameters of the handler named here.
HX_CLASS_DECLARATION_EVENTS_STATES(hxActor, wzVehicle, wzVehicle::vehicleStates)
HX_EVENT(EV_Lock, wzVehicle::Event_Lock)
HX_EVENT(EV_IsLocked, wzVehicle::Event_IsLocked)
HX_EVENT(EV_VehicleEnableMovement, wzVehicle::Event_EnableMovement)
HX_EVENT(EV_VehicleDisableMovement, wzVehicle::Event_DisableMovement)
HX_EVENT(EV_VehicleEnableWeapon, wzVehicle::Event_EnableWeapon)
HX_EVENT(EV_VehicleDisableWeapon, wzVehicle::Event_DisableWeapon)
HX_EVENT(EV_VehicleEnableClip, wzVehicle::Event_EnableClip)
HX_EVENT(EV_VehicleDisableClip, wzVehicle::Event_DisableClip)
HX_EVENT(EV_Activate, wzVehicle::Event_Activate)
HX_EVENT(EV_VehicleSetScript, wzVehicle::Event_SetScript)
HX_EVENT(EV_VehicleSetHealth, wzVehicle::Event_SetHealth)
HX_EVENT(EV_LaunchProjectiles, wzVehicle::Event_LaunchProjectiles)
HX_EVENT(EV_HUDShockWarningOff, wzVehicle::Event_HUDShockWarningOff)
HX_EVENT(EV_StalledRestart, wzVehicle::Event_StalledRestart)
HX_EVENT(EV_GetViewAngles, wzVehicle::Event_GetViewAngles)
HX_EVENT(EV_SetKey, wzVehicle::Event_SetKey)
HX_END_CLASS

wzVehicle::wzVehicle() { SetFlag(EF_NETWORK_SYNC, true); }

wzVehicle::~wzVehicle() {
    // Occupants are sent out with argument 1, the forced form EjectAllDrivers also uses, while
    // their seats still exist. Popping the seats first would leave nothing to find the occupants
    // by.
    for (wzVehiclePosition& position : positions) {
        if (hxEntity* occupant = position.Driver()) occupant->ProcessEvent(hxEventDef::FindEvent("exitVehicle"), 1);
    }
    // Seats go last to first.
    while (!positions.empty()) positions.pop_back();
    // Unlinked before it is deleted, so that no sector is left holding a pointer to freed memory.
    if (shieldModel != nullptr) shieldModel->UnlinkFromSectors();
    delete shieldModel;
}

// Fills the fields from the spawn keys. Flags are cleared before the keys set their bits, and the
// seats are built early, before the HUD and the shield. Key times are given in seconds and kept in
// milliseconds.
void wzVehicle::Spawn() {
    stateFlags = 0;
    controlFlags = 0;
    statusFlags = 0;
    InitPositions();
    maxHealth = health;
    char lowDefault[16];
    // The default has to be text because GetInt parses it like a key's value. Without a
    // "lowhealth" key the threshold is a tenth of maxHealth in whole numbers: 250 gives 25, 95
    // gives 9.
    std::snprintf(lowDefault, sizeof(lowDefault), "%d", maxHealth / 10);
    lowHealth = spawnArgs.GetInt("lowhealth", lowDefault);
    damageStaticChance = spawnArgs.GetFloat("damageStaticChance", "0");
    crashSpeedSmall = spawnArgs.GetFloat("crashSpeedSmall", "50");
    crashSpeedMedium = spawnArgs.GetFloat("crashSpeedMedium", "125");
    crashSpeedLarge = spawnArgs.GetFloat("crashSpeedLarge", "200");
    crashDamageDef = spawnArgs.GetString("def_crashDamage", "");
    healthRegenDelay = KeySecondsToMs(spawnArgs.GetFloat("healthRegenDelay", "0"));
    healthRegenRate = spawnArgs.GetInt("healthRegenRate", "0");
    const float now = static_cast<float>(gameLocal.gameTime);
    // A zero duration with equal ends makes this a constant: no regeneration is under way at
    // spawn. The shield below starts the same way, at its full value.
    healthRegen.Init(now, 0.0f, maxHealth, maxHealth);
    if (spawnArgs.GetBool("disableMovement", "0")) controlFlags |= VC_MOVEMENT_DISABLED;
    if (spawnArgs.GetBool("disableWeapon", "0")) controlFlags |= VC_WEAPON_DISABLED;
    // Unlike the two keys above, this one defaults to on: a vehicle throws its occupants out when
    // flipped unless its definition says otherwise.
    if (spawnArgs.GetBool("allowFlipEject", "1")) controlFlags |= VC_ALLOW_FLIP_EJECT;
    health = spawnArgs.GetInt("health", "100");
    // A vehicle whose "health" key is zero or negative is not open to damage at all, rather than
    // dead from the start.
    SetFlag(EF_TAKEDAMAGE, health > 0);

    const char* name = spawnArgs.GetString("gui_hud");
    // One GUI for every vehicle of a HUD file: each seat's update fills it before it is drawn.
    if (name[0] != '\0' && uiManager != nullptr) hud = uiManager->LookupGui(name, true, false);
    if (hud != nullptr) {
        hud->SetStateInteger("vehicle_id", spawnArgs.GetInt("hudid", "0"));
        hud->Activate(true, gameLocal.gameTime);
    }

    shieldHealth = static_cast<float>(spawnArgs.GetInt("shieldHealth", "0"));
    shieldRegenTime = static_cast<float>(KeySecondsToMs(spawnArgs.GetFloat("shieldRegenTime", "0")));
    shieldRegenDelay = KeySecondsToMs(spawnArgs.GetFloat("shieldRegenDelay", "0"));
    lastDamageTime = 0;
    shield.Init(now, 0.0f, static_cast<int>(shieldHealth), static_cast<int>(shieldHealth));
    InitShield();
    // Seeded here so that an enableClip event arriving before any disableClip puts back the
    // contents the vehicle spawned with.
    savedContents = physics != nullptr ? physics->ContentsOf(-1) : 0;
    enterScript.Init(spawnArgs.GetString("enter_script", ""));
    exitScript.Init(spawnArgs.GetString("exit_script", ""));
    crashVelocitySmall = spawnArgs.GetFloat("crashVelocitySmall", "0");
    crashVelocityMedium = spawnArgs.GetFloat("crashVelocityMedium", "0");
    crashVelocityLarge = spawnArgs.GetFloat("crashVelocityLarge", "0");
    alwaysImpactDamage = spawnArgs.GetBool("alwaysImpactDamage", "0");
    LoadCollisionDamage();
    ReadTouchTriggers();
}

// The two definitions a crash deals are loaded before the first crash needs them.
void wzVehicle::LoadCollisionDamage() {
    // With no declaration manager there is nothing to load, and the step is skipped quietly.
    if (declManager == nullptr) return;
    declManager->FindType(DECL_ENTITYDEF, "damage_zur_collision_self", false);
    declManager->FindType(DECL_ENTITYDEF, "damage_zur_collision", false);
}

// Builds one seat for each key that starts with "def_position", in the order the dictionary
// returns them. That order matters: seat 0 is the one whose commands steer the vehicle in
// UpdateInputFlags. Two passes are made over the keys, one to count and one to initialise, so the
// vector gets its final size before a seat receives its pointer to the vehicle.
void wzVehicle::InitPositions() {
    int count = 0;
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("def_position"); kv != nullptr;
         kv = spawnArgs.MatchPrefix("def_position", kv)) {
        count++;
    }
    if (count == 0) {
        gameLocal.Warning("Vehicle '%s' has no def_position entries.", name.Text());
        spawnArgs.Set("def_position", "vehicle_ai_null_position");
        count = 1;
    }
    // Sized once: a seat is never moved after it is initialised.
    positions.clear();
    positions.resize(static_cast<size_t>(count));
    size_t next = 0;
    // The bound on next keeps the second pass inside the vector sized by the first.
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("def_position"); kv != nullptr && next < positions.size();
         kv = spawnArgs.MatchPrefix("def_position", kv)) {
        const char* defName = kv->Value().Text();
        const hxDict* dict = gameLocal.FindEntityDefDict(defName, false);
        // The null seat is all defaults: without its definition an empty one builds the same seat.
        static const hxDict nullSeat;
        // nullSeat is static, so dict does not dangle once this iteration ends. The fallback is
        // for this one name; another name without a definition goes on to the error below.
        if (dict == nullptr && hxStr::CompareNoCase(defName, "vehicle_ai_null_position") == 0) dict = &nullSeat;
        if (dict == nullptr) {
            gameLocal.Error("Invalid vehicle part definition '%s'", defName);
            return;
        }
        positions[next++].Init(this, *dict);
    }
}

// The lock is tested before the seats, so a vehicle that is both locked and full answers
// ENTRY_LOCKED. One empty seat is enough for ENTRY_OPEN.
wzVehicle::EntryRefusal wzVehicle::RefusesEntry() const {
    if (closedToEntering || (stateFlags & VS_LOCKED) != 0) return ENTRY_LOCKED;
    for (const wzVehiclePosition& position : positions) {
        if (position.Driver() == nullptr) return ENTRY_OPEN;
    }
    return ENTRY_SEATS_TAKEN;
}

// Seats the actor in the first free seat at or after start, wrapping round: with four seats and
// start 2 the order is 2, 3, 0, 1. Returns the seat taken, which may differ from the one asked
// for, or -1 if start is out of range or no seat is free. On -1 nothing has changed.
int wzVehicle::AddDriver(int start, hxEntity* actor) {
    const int count = NumPositions();
    if (start < 0 || start >= count) {
        gameLocal.Warning("position %d is invalid for vehicle '%s'", start, name.Text());
        return -1;
    }
    int seat = -1;
    for (int i = 0; i < count; i++) {
        const int index = (start + i) % count;
        if (positions[static_cast<size_t>(index)].Driver() == nullptr) {
            seat = index;
            break;
        }
    }
    if (seat < 0) return -1;
    positions[static_cast<size_t>(seat)].SetDriver(actor);
    // The vehicle joins the side of whoever boarded last. RemoveDriver does not set the team back,
    // so an empty vehicle keeps it.
    if (actor != nullptr && actor->IsType(hxActor::Type)) team = static_cast<hxActor*>(actor)->team;
    const int before = drivers;
    drivers = std::min(drivers + 1, count);
    // Runs for the first occupant and not for those who join later. RemoveDriver does the reverse
    // when the count returns to zero, so the AI registration and the enter and exit calls follow
    // the vehicle being occupied, not single seats.
    if (before == 0) {
        if (AcceptsDamage()) aiRegistry.AddToTeam(this);
        const char* call = spawnArgs.GetString("call_enter", "");
        if (call[0] != '\0') gameLocal.CallFrameCommand(this, call);
    }
    // While the local player is aboard, the vehicle's sounds use his listener id. RemoveDriver
    // puts back entityNumber + 1 once the vehicle is empty.
    if (actor != nullptr && actor == gameLocal.GetLocalPlayer()) refSound.listenerId = actor->SoundListenerId();
    return seat;
}

// Empties one seat. The seat may refuse, and then the count, the AI registration and the sound
// listener stay as they were and the caller gets false. The work that belongs to an empty vehicle
// is done when the last occupant leaves.
bool wzVehicle::RemoveDriver(int position, bool force) {
    if (position < 0 || position >= NumPositions()) return false;
    if (!positions[static_cast<size_t>(position)].EjectDriver(force)) return false;
    drivers = std::max(drivers - 1, 0);
    if (drivers == 0) {
        aiRegistry.Remove(this);
        refSound.listenerId = entityNumber + 1;
        const char* call = spawnArgs.GetString("call_exit", "");
        if (call[0] != '\0') gameLocal.CallFrameCommand(this, call);
    }
    return true;
}

// Asks each occupant to leave through its own exitVehicle event instead of clearing the seats
// directly, so the occupant's side of leaving runs too. The count in drivers is not touched here;
// RemoveDriver lowers it. With force false an occupant may still be seated afterwards.
void wzVehicle::EjectAllDrivers(bool force) {
    for (int i = NumPositions() - 1; i >= 0; i--) {
        if (hxEntity* occupant = positions[static_cast<size_t>(i)].Driver()) {
            occupant->ProcessEvent(hxEventDef::FindEvent("exitVehicle"), force ? 1 : 0);
        }
    }
}

void wzVehicle::UpdateInputFlags() {
    constexpr uint8_t inputBits =
        VS_INPUT_FORWARD | VS_INPUT_BACKWARD | VS_INPUT_LEFT | VS_INPUT_RIGHT | VS_DRIVER_PRESENT;
    // The bits are rebuilt from nothing on each call. Without this clearing, a released key or a
    // driver who has left would go on steering.
    stateFlags &= static_cast<uint8_t>(~inputBits);
    controlFlags &= static_cast<uint8_t>(~VC_DRIVER_BUTTON8);
    // Seat 0 alone steers. With it empty the flags stay cleared, even if other seats are taken.
    if (positions.empty() || positions[0].Driver() == nullptr) return;
    const hxUserCmd& cmd = positions[0].cmd;
    if (cmd.forwardmove > 0) stateFlags |= VS_INPUT_FORWARD;
    if (cmd.forwardmove < 0) stateFlags |= VS_INPUT_BACKWARD;
    if (cmd.rightmove < 0) stateFlags |= VS_INPUT_LEFT;
    if (cmd.rightmove > 0) stateFlags |= VS_INPUT_RIGHT;
    stateFlags |= VS_DRIVER_PRESENT;
    // 0x100 is bit 8 of the buttons, kept in controlFlags and not beside the movement bits in
    // stateFlags.
    if ((cmd.buttons & 0x100) != 0) controlFlags |= VC_DRIVER_BUTTON8;
}

void wzVehicle::SetInput(int position, const hxUserCmd& cmd, const hxAngles& angles) {
    if (position < 0 || position >= NumPositions()) return;
    positions[static_cast<size_t>(position)].SetInput(cmd, angles);
}

// Returns false in one case, health offered to a vehicle already at its maximum. Other keys are
// accepted without effect. The sum is capped: at 90 of 100, a value of "25" gives 100.
bool wzVehicle::Give(const char* key, const char* value) {
    if (hxStr::CompareNoCase(key, "health") != 0) return true;
    if (health >= maxHealth) return false;
    health = std::min(health + atoi(value), maxHealth);
    return true;
}

// Finds where the occupant of a seat should stand after leaving, in up to three stages: a fixed
// place for a visible driver, a sweep to the four sides of the seat, then the ring search of
// FindFreeSpotNear. Returns false if the seat has no occupant, physics is absent or no place is
// found. The outputs start as zero and identity, so they are defined even then.
bool wzVehicle::FindExitPoint(int position, hxVec3& origin, hxMat3& axis) {
    origin.Zero();
    axis = hxMat3::IDENTITY;
    if (position < 0 || position >= NumPositions()) return false;
    const wzVehiclePosition& seat = positions[static_cast<size_t>(position)];
    hxEntity* occupant = seat.Driver();
    if (occupant == nullptr || occupant->physics == nullptr || physics == nullptr) return false;
    const hxMat3 viewAxis = OccupantViewAxis(occupant);
    const hxVec3 vehicleOrigin = physics->OriginOf(0);
    if (seat.HasFlag(wzVehiclePosition::POS_DRIVER_VISIBLE)) {
        // An offset this close to zero counts as not given. When there is one, axis has to be
        // computed first, because the offset is then turned by that same axis before it is added
        // to the vehicle's origin.
        if (seat.exitPosOffset.LengthSqr() > 0.001f) {
            axis = physics->AxisOf(0) * seat.exitAxisOffset;
            origin = vehicleOrigin + seat.exitPosOffset * axis;
        } else {
            // A visible driver with no offset gets out where he already is, so no clearance is
            // tested. While still bound to the vehicle he faces the way of the seat, otherwise he
            // keeps his own view.
            origin = occupant->physics->OriginOf(0);
            axis = occupant->IsBoundTo(this) ? seat.eyeAxis : viewAxis;
        }
        return true;
    }
    const hxBounds occupantBounds = occupant->physics->LocalBoundsOf(-1);
    const hxBounds vehicleBounds = physics->LocalBoundsOf(-1);
    const hxBounds vehicleBox = ExitOverlapBox();
    // Both ways along the seat's second axis come first, then both ways along its first; the first
    // clear one wins.
    const hxVec3 directions[4] = {seat.eyeAxis[1], -seat.eyeAxis[1], seat.eyeAxis[0], -seat.eyeAxis[0]};
    for (const hxVec3& dir : directions) {
        // The distance at which the two boxes just touch, plus a tenth as a gap. If the vehicle
        // reaches 60 units along dir and the occupant 16 the opposite way, the offset is 76 and
        // the sweep ends 83.6 units from the vehicle's origin.
        const hxVec3 offset = vehicleBounds.BoundaryOffsetAlong(dir) - occupantBounds.BoundaryOffsetAlong(-dir);
        const hxVec3 end = vehicleOrigin + offset * 1.1f;
        hxTrace trace{};
        gameLocal.Translation(occupant, trace, vehicleOrigin, end, occupant->physics->ClipModelAt(0), viewAxis,
                              occupant->physics->ClipMaskOf(-1), this, occupant);
        // A sweep that could not start is dropped. One that was stopped part of the way is still
        // considered, since the place where it stopped may already be clear of the vehicle.
        if (!(trace.fraction > 0.0f)) continue;
        hxBounds placed;
        placed.FromTransformedBounds(occupantBounds, trace.endPosition, viewAxis);
        // A sweep cut short by a wall can end with the body still inside the vehicle's box; such a
        // place is no exit.
        if (placed.IntersectsBounds(vehicleBox)) continue;
        origin = trace.endPosition;
        axis = seat.eyeAxis;
        return true;
    }
    // No side of the seat is clear (a wall, another vehicle, a body with no box to step off):
    // the nearest free spot around the vehicle, so that no seat keeps its occupant for good.
    if (!FindFreeSpotNear(occupant, viewAxis, seat.eyeAxis[1], origin)) return false;
    axis = seat.eyeAxis;
    return true;
}

// Tries at most 6 rings x 16 directions x 3 heights = 288 spots and takes the first that passes
// three tests: clear of the vehicle's box, nothing solid to the occupant there, and an open line
// from the vehicle. Rings go outwards, so a near spot wins over a far one. origin is written on
// success and left alone otherwise.
bool wzVehicle::FindFreeSpotNear(const hxEntity* occupant, const hxMat3& viewAxis, const hxVec3& firstDir,
                                 hxVec3& origin) const {
    // Rings of spots around the vehicle's box, each a little further out, tried at its floor
    // and a step above it.
    constexpr int DIRECTIONS = 16;
    constexpr int RINGS = 6;
    constexpr float RING_STEP = 24.0f;
    constexpr float LIFTS[] = {0.0f, 18.0f, 48.0f};
    const hxClipModel* model = occupant->physics->ClipModelAt(0);
    if (model == nullptr || physics == nullptr) return false;
    const int mask = occupant->physics->ClipMaskOf(-1);
    const hxBounds occupantBounds = occupant->physics->LocalBoundsOf(-1);
    const hxBounds vehicleBox = ExitOverlapBox();
    const hxVec3 centre = vehicleBox.GetCenter();
    // The horizontal distance from the origin to the farthest corner, so a circle of this radius
    // holds the box at any yaw. A box from -16 to 16 on both axes gives about 22.6.
    const auto flatRadius = [](const hxBounds& b) {
        const float x = std::max(std::fabs(b[0].x), std::fabs(b[1].x));
        const float y = std::max(std::fabs(b[0].y), std::fabs(b[1].y));
        return std::sqrt(x * x + y * y);
    };
    // The vehicle's box is in world coordinates; it is moved to the origin first, or flatRadius
    // would measure its place in the map instead of its size.
    const hxBounds centred(vehicleBox[0] - centre, vehicleBox[1] - centre);
    // With both circles side by side the boxes cannot overlap level, whatever the direction. For a
    // vehicle of 60 by 40 half size and an occupant of 16 the first ring is at 72.1 + 22.6 + 1 =
    // 95.7 units and the sixth at 215.7.
    const float reach = flatRadius(centred) + flatRadius(occupantBounds) + 1.0f;
    // The circle starts on the side the seat prefers and goes round in steps of 22.5 degrees. The
    // height part of firstDir plays no role.
    const float start = std::atan2(firstDir.y, firstDir.x);
    const hxVec3 occupantMiddle = occupantBounds.GetCenter();
    for (int ring = 0; ring < RINGS; ring++) {
        const float radius = reach + RING_STEP * static_cast<float>(ring);
        for (int step = 0; step < DIRECTIONS; step++) {
            const float angle = start + static_cast<float>(step) * (2.0f * hxMath::PI / static_cast<float>(DIRECTIONS));
            for (const float lift : LIFTS) {
                const hxVec3 spot(centre.x + std::cos(angle) * radius, centre.y + std::sin(angle) * radius,
                                  vehicleBox[0].z + lift);
                hxBounds placed;
                placed.FromTransformedBounds(occupantBounds, spot, viewAxis);
                if (placed.IntersectsBounds(vehicleBox)) continue;
                // Non-zero means the occupant's model, set down here, would touch something his
                // clip mask collides with.
                if (gameLocal.Contents(occupant, spot, model, viewAxis, mask, occupant) != 0) continue;
                // Not through a wall: the way from the vehicle to the spot is open.
                hxTrace way{};
                // Aimed at the middle of the body rather than at the spot itself, which for the
                // lowest height lies level with the bottom of the vehicle's box.
                gameLocal.TracePoint(this, way, centre, spot + occupantMiddle, CONTENTS_SOLID, this);
                if (way.fraction < 1.0f) continue;
                origin = spot;
                return true;
            }
        }
    }
    return false;
}

// The box both exit searches keep the occupant out of, in world coordinates. Without physics it
// shrinks to a point at the world origin.
hxBounds wzVehicle::ExitOverlapBox() const {
    const hxVec3 zero(0.0f, 0.0f, 0.0f);
    return physics != nullptr ? physics->LocalBoundsOf(-1) + physics->OriginOf(0) : hxBounds(zero);
}

// For an index out of range the caller's values are left as they were, so they should be set
// beforehand. The same holds for PositionDriverTransform.
void wzVehicle::SeatTransform(int position, hxVec3& origin, hxMat3& axis) {
    if (position < 0 || position >= NumPositions()) return;
    origin = positions[static_cast<size_t>(position)].eyeOrigin;
    axis = positions[static_cast<size_t>(position)].eyeAxis;
}

void wzVehicle::PositionDriverTransform(int position, hxVec3& origin, hxMat3& axis) const {
    if (position < 0 || position >= NumPositions()) return;
    positions[static_cast<size_t>(position)].GetDriverPosition(origin, axis);
}

// One frame of the vehicle. Input flags come first so the rest of the frame sees the present
// commands, and visuals are submitted after ThinkStep so they show where the vehicle has just
// moved. Movement needs TH_THINK, but shield, health and hazard are updated without it, so a
// vehicle at rest still recovers.
void wzVehicle::FrameUpdate() {
    UpdateInputFlags();
    UpdateAnimStates();
    UpdateGuidedThreats();
    DrawDebug();
    if ((thinkFlags & TH_THINK) != 0) ThinkStep();
    RechargeShield();
    RegenerateHealth();
    ClearHazard();
    if (crashEffect != 0) StopStaleCrashEffect();
    StepAnimation();
    if ((thinkFlags & TH_UPDATEVISUALS) != 0) {
        SubmitVisuals();
        LinkCombatModel();
    }
    if (touchesTriggers) FireTouchedTriggers();
}

// Two separate displays: g_showDebugHud 4 fills the debug HUD when this vehicle is the one it
// shows, and g_debugVehicle 1 draws arrows in the world.
void wzVehicle::DrawDebug() {
    if (g_showDebugHud.IntegerValue() == 4 && debugHud.ShownEntity() == this) {
        debugHud.SetStateInt("vehicle", 1);
        debugHud.SetStateInt("shields", CurrentShield());
        debugHud.SetStateInt("positions", NumPositions());
        debugHud.SetStateInt("drivers", drivers);
    }
    if (g_debugVehicle.IntegerValue() != 1 || physics == nullptr || gameLocal.renderWorld == nullptr) return;
    const hxVec3 centre = physics->CenterOfMassWorld();
    const hxMat3 body = physics->AxisOf(0);
    // Keeps the yaw and drops pitch and roll. The first three arrows show this levelled frame, the
    // third pointing down, and the last three the real body axes, so the angle between the two
    // sets is the tilt.
    const hxMat3 level = hxAngles(0.0f, body.ToAngles().yaw, 0.0f).ToMat3();
    const struct {
        hxVec3 along;
        hxVec4 colour;
    } arrows[6] = {
        {level[0], hxVec4(1.0f, 0.0f, 0.0f, 1.0f)},  {level[1], hxVec4(0.0f, 1.0f, 0.0f, 1.0f)},
        {-level[2], hxVec4(0.0f, 0.0f, 1.0f, 1.0f)}, {body[0], hxVec4(1.0f, 1.0f, 0.0f, 1.0f)},
        {body[1], hxVec4(0.0f, 1.0f, 1.0f, 1.0f)},   {body[2], hxVec4(1.0f, 0.0f, 1.0f, 1.0f)},
    };
    for (const auto& arrow : arrows) gameLocal.renderWorld->DrawDebugArrow(arrow.colour, centre, centre + arrow.along * 50.0f, 1, 0);
}

// The order is fixed: seats before physics, self-righting, the physics step, then seats again, so
// their second pass sees the vehicle's new place. The flip test comes last because it may empty
// the seats the loop has just walked.
void wzVehicle::ThinkStep() {
    for (wzVehiclePosition& position : positions) position.RunPrePhysics();
    // Done before the physics step, which then starts from the turned axis and the lifting
    // velocity set here.
    if (selfRighting) SelfRightStep(renderEntity.axis.ToAngles().roll, gameLocal.frameMsec);
    PrePhysicsUpdate();
    RunPhysicsStep();
    PostPhysicsUpdate();
    // God mode and no-target are borrowed from the occupants. Both are cleared and gathered again
    // on each step, so they end when the occupant who brought them leaves.
    stateFlags &= static_cast<uint8_t>(~VS_GOD_MODE_ABOARD);
    SetFlag(EF_NOTARGET, false);
    for (wzVehiclePosition& position : positions) {
        position.RunPostPhysics();
        hxEntity* occupant = position.Driver();
        if (occupant == nullptr) continue;
        // Seated occupants stay inside the vehicle's bounds.
        const hxVec3 rel = position.eyeOrigin - renderEntity.origin;
        const hxMat3 body = physics != nullptr ? physics->AxisOf(0) : hxMat3::IDENTITY;
        // The dot products with the three body axes turn the world offset of the seat's eye into
        // the vehicle's own frame, the frame these bounds are kept in.
        renderEntity.bounds.AddPoint(hxVec3(rel * body[0], rel * body[1], rel * body[2]));
        if (occupant->IsType(hxPlayer::Type) && static_cast<hxPlayer*>(occupant)->godmode) {
            stateFlags |= VS_GOD_MODE_ABOARD;
        }
        if (occupant->HasFlag(EF_NOTARGET)) SetFlag(EF_NOTARGET, true);
    }
    // The angles cost more than the test that no one aboard can be thrown out.
    if (physics != nullptr && drivers > 0 && (controlFlags & VC_ALLOW_FLIP_EJECT) != 0) {
        // Velocity is read after the physics step, so the test uses this frame's speed.
        CheckFlip(renderEntity.axis.ToAngles(), physics->LinearVelocityOf(0));
    }
}

// A concealed vehicle must not block anything either, so beyond the base class's work its contents
// are zeroed and its clip models unlinked. Reveal takes the same steps the other way.
void wzVehicle::Conceal() {
    hxActor::Conceal();
    if (physics == nullptr) return;
    physics->AssignContents(0, -1);
    physics->UnlinkClipModels();
}

void wzVehicle::Reveal() {
    hxActor::Reveal();
    if (physics == nullptr) return;
    physics->AssignContents(256, -1);
    physics->LinkClipModels();
}

// Seats are written in index order with no count ahead of them, then the occupants. UnpackSnapshot
// reads in the same order, so both ends need the same number of seats.
void wzVehicle::PackSnapshot(hxDeltaBitMsg& msg) const {
    for (const wzVehiclePosition& position : positions) position.PackSnapshot(msg);
    PackOccupants(msg);
}

void wzVehicle::UnpackSnapshot(hxDeltaBitMsg& msg) {
    for (wzVehiclePosition& position : positions) position.UnpackSnapshot(msg);
    UnpackOccupants(msg);
}

// Also arms the exit script again, whether or not an enter script is bound.
void wzVehicle::RunEnterScript() {
    if (enterScript.BoundFunction() != nullptr) enterScript.CallFunc(nullptr);
    exitScriptDone = false;
}

// Runs the exit script once per arming: if two occupants leave in turn, the second call does
// nothing. The flag is set before the call, so a script that leads back here does not start itself
// again.
void wzVehicle::RunExitScript() {
    if (exitScriptDone) return;
    exitScriptDone = true;
    if (exitScript.BoundFunction() != nullptr) exitScript.CallFunc(nullptr);
}

// Holds the state thread until seat 0 is occupied and the vehicle is not stalled. The driver bit
// is the one UpdateInputFlags refreshes each frame.
int wzVehicle::State_WaitDriver(const hxStateParms&) {
    const bool ready = (stateFlags & VS_DRIVER_PRESENT) != 0 && (statusFlags & VT_STALLED) == 0;
    return ready ? SRESULT_DONE : SRESULT_WAIT;
}

void wzVehicle::Event_EnableClip() {
    if (physics != nullptr) physics->AssignContents(savedContents, -1);
}

void wzVehicle::Event_DisableClip() {
    if (physics == nullptr) return;
    // Remembered before it is cleared, because enableClip has no other source for the value.
    savedContents = physics->ContentsOf(-1);
    physics->AssignContents(0, -1);
}

// A vehicle with targets leaves the activation to them; without any, a player who activates it
// climbs in. Dead targets are pruned first, or they would still count and keep the player out.
void wzVehicle::Event_Activate(hxEntity* activator) {
    PruneDeadTargets();
    if (targets.Num() == 0 && activator != nullptr && activator->IsType(hxPlayer::Type)) {
        static_cast<hxPlayer*>(activator)->TryEnterVehicle(this);
    }
}

void wzVehicle::Event_LaunchProjectiles(int position) {
    // The index comes from a script, so it is checked before it reaches the vector; a bad one is
    // ignored.
    if (position >= 0 && position < NumPositions()) positions[static_cast<size_t>(position)].LaunchProjectiles();
}

void wzVehicle::UpdateCursorGui(int position, hxUserInterface* gui) {
    // Seated, the crosshair offers no vehicle: the one it rested on before boarding is gone.
    if (gui != nullptr) gui->SetStateInteger("vehicle_focus", hxPlayer::VEHICLE_FOCUS_NONE);
    if (position >= 0 && position < NumPositions()) positions[static_cast<size_t>(position)].UpdateCrosshair(gui);
}

// Replaces the enter or exit script; the name is matched without regard to case. Empty text is
// ignored, so this event can change a script but not remove it.
void wzVehicle::Event_SetScript(const char* which, const char* text) {
    if (text == nullptr || text[0] == '\0') return;
    if (hxStr::CompareNoCase(which, "enter") == 0) {
        enterScript.Init(text);
    } else if (hxStr::CompareNoCase(which, "exit") == 0) {
        exitScript.Init(text);
    } else {
        gameLocal.Warning("unknown script '%s' specified on vehicle '%s'", which, name.Text());
    }
}

// Finds a seat by its address, which works because the vector is not resized after the seats are
// initialised. A pointer to another vehicle's seat gives -1.
int wzVehicle::PositionIndexOf(const wzVehiclePosition* position) const {
    for (int i = NumPositions() - 1; i >= 0; i--) {
        if (&positions[static_cast<size_t>(i)] == position) return i;
    }
    return -1;
}

hxMat3 wzVehicle::VehicleAxis() const { return physics != nullptr ? physics->AxisOf(0) : hxMat3::IDENTITY; }

hxVec3 wzVehicle::VehicleOrigin() const {
    return physics != nullptr ? physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
}

// Angles are normalised first, so 350 degrees counts as a tilt of 10 and not as tipped over. Roll
// or pitch alone is enough, and the limit itself does not yet count.
bool wzVehicle::TippedOver(const hxAngles& renderAngles) {
    return std::fabs(Normalized180(renderAngles.roll)) > FLIP_ANGLE ||
           std::fabs(Normalized180(renderAngles.pitch)) > FLIP_ANGLE;
}

void wzVehicle::CheckFlip(const hxAngles& renderAngles, const hxVec3& velocity) {
    if (drivers <= 0 || (controlFlags & VC_ALLOW_FLIP_EJECT) == 0) return;
    if (!TippedOver(renderAngles)) return;
    // Still moving fast, the vehicle may yet land on its wheels, so occupants stay in until it
    // slows down. Squares are compared to spare the root.
    if (velocity.LengthSqr() >= FLIP_EJECT_SPEED * FLIP_EJECT_SPEED) return;
    // With this key set, a flip kills the vehicle instead of emptying it. It is named as its own
    // attacker, and the ejection below is skipped.
    if (spawnArgs.GetInt("locked_flip_death", "0") != 0) {
        OnKilled(this, this, 999999999, velocity, 0);
        return;
    }
    EjectAllDrivers(true);
}

// One frame of rolling the vehicle upright; true means there is more to do. Once the roll is
// inside RIGHTED_ROLL the lifting velocity is stopped, or the vehicle would keep rising, and
// selfRighting goes off so that ThinkStep no longer calls this.
bool wzVehicle::SelfRightStep(float roll, int frameMs) {
    const float r = Normalized180(roll);
    if (std::fabs(r) < RIGHTED_ROLL) {
        if (physics != nullptr) physics->AssignLinearVelocity(hxVec3(0.0f, 0.0f, 0.0f), 0);
        selfRighting = false;
        return false;
    }
    if (physics != nullptr) {
        // 270 degrees a second against the sign of the roll: a 16 ms frame at roll 90 turns it by
        // -4.32 degrees, and at roll -90 by 4.32.
        const float turn = static_cast<float>(frameMs) * 0.001f * (r < 0.0f ? 180.0f : -180.0f) * 1.5f;
        hxMat3 axis = physics->AxisOf(0);
        const hxMat3 rotation = hxAngles(0.0f, 0.0f, turn).ToMat3();
        // The small turn stands on the left, so it rolls the vehicle about its own long axis and
        // not about an axis of the world.
        physics->PlaceAxis(rotation * axis);
        // Lifted against its own gravity, which a walker's "gravityDir" may turn away from -z.
        physics->AssignLinearVelocity(physics->GravityDirection() * -72.0f, 0);
    }
    return true;
}

void wzVehicle::Event_Lock(int on) {
    // The lowest bit decides, not the whole number: 1 and 3 lock, 0 and 2 unlock.
    if ((on & 1) != 0) {
        Lock();
    } else {
        Unlock();
    }
}

// The script gets the rule for leaving, as 1 or 0; RefusesEntry, with its check for free seats, is
// not asked.
void wzVehicle::Event_IsLocked() { hxThread::ReturnFloat(RefusesExit() ? 1.0f : 0.0f); }

// The limits lie just inside the int range, which makes the cast defined for huge values. The
// fraction is cut off, so 99.9 sets 99, and maxHealth is not applied.
void wzVehicle::Event_SetHealth(float value) { health = static_cast<int>(std::clamp(value, -2.0e9f, 2.0e9f)); }

void wzVehicle::Event_GetViewAngles() {
    // The reply is a direction, the first row of seat 0's eye axis, not a set of pitch, yaw and
    // roll. A vehicle without seats answers with +x.
    hxThread::ReturnVector(positions.empty() ? hxVec3(1.0f, 0.0f, 0.0f) : positions[0].eyeAxis[0]);
}

// The trigger setting is read again because it depends on the keys. Fields Spawn filled from other
// keys, such as the crash speeds, are not refreshed here.
void wzVehicle::Event_SetKey(const char* key, const char* value) {
    spawnArgs.Set(key, value);
    ReadTouchTriggers();
}

void wzVehicle::ApplySpawnArgChanges(const hxDict* source) {
    // The base class goes first, so the trigger setting is read from the changed keys.
    hxActor::ApplySpawnArgChanges(source);
    ReadTouchTriggers();
}

// The values carry no names, so their order is the format: a field added, moved or retyped here
// needs the same change in Restore. The crash velocities and alwaysImpactDamage are left out
// because Restore reads them from the spawn keys.
void wzVehicle::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(static_cast<int32_t>(positions.size()));
    for (const wzVehiclePosition& position : positions) position.Save(savefile);
    savefile->WriteInt(drivers);
    savefile->WriteUserInterface(hud);
    savefile->WriteFloat(crashSpeedSmall);
    savefile->WriteFloat(crashSpeedMedium);
    savefile->WriteFloat(crashSpeedLarge);
    savefile->WriteString(crashDamageDef.Text());
    savefile->WriteInt(crashEffect);
    savefile->WriteInt(nextCrashSoundTime);
    savefile->WriteInt(crashEffectTime);
    savefile->WriteFloat(reserved);
    savefile->WriteBool(selfRighting);
    savefile->WriteInt(stopTime);
    savefile->WriteByte(stateFlags);
    savefile->WriteByte(controlFlags);
    savefile->WriteByte(statusFlags);
    savefile->WriteFloat(damageStaticChance);
    savefile->WriteFloat(shieldHealth);
    WriteInterpolateInt(savefile, shield);
    savefile->WriteInt(lastDamageTime);
    savefile->WriteFloat(shieldRegenTime);
    savefile->WriteInt(shieldRegenDelay);
    savefile->WriteInt(healthRegenDelay);
    savefile->WriteInt(healthRegenRate);
    WriteInterpolateInt(savefile, healthRegen);
    savefile->WriteInt(hazardTime);
    savefile->WriteInt(lockedWarningTime);
    savefile->WriteInt(maxHealth);
    savefile->WriteInt(lowHealth);
    savefile->WriteInt(godDamageTotal);
    savefile->WriteInt(savedContents);
    enterScript.Save(savefile);
    exitScript.Save(savefile);
}

void wzVehicle::Restore(hxRestoreGame* savefile) {
    // A load restores into a vehicle that was created but never spawned, so the seats come from
    // the file alone. Each seat's record is far more than eight bytes.
    const int count = savefile->ReadCount("vehicle positions", 8);
    // A negative count means no usable seat list, and nothing of the vehicle has been changed yet.
    if (count < 0) return;
    positions.clear();
    positions.resize(static_cast<size_t>(count));
    for (wzVehiclePosition& position : positions) {
        position.Restore(savefile);
        // After a failed read the position in the file is meaningless, so the remaining seats and
        // fields are not attempted.
        if (savefile->Failed()) return;
    }
    savefile->ReadInt(drivers);
    // Held to the seats that exist, since AddDriver and RemoveDriver rely on this count to tell
    // the first occupant and the last.
    drivers = std::clamp(drivers, 0, count);
    savefile->ReadUserInterface(hud, &spawnArgs);
    savefile->ReadFloat(crashSpeedSmall);
    savefile->ReadFloat(crashSpeedMedium);
    savefile->ReadFloat(crashSpeedLarge);
    savefile->ReadString(crashDamageDef);
    savefile->ReadInt(crashEffect);
    savefile->ReadInt(nextCrashSoundTime);
    savefile->ReadInt(crashEffectTime);
    savefile->ReadFloat(reserved);
    savefile->ReadBool(selfRighting);
    savefile->ReadInt(stopTime);
    savefile->ReadByte(stateFlags);
    savefile->ReadByte(controlFlags);
    savefile->ReadByte(statusFlags);
    savefile->ReadFloat(damageStaticChance);
    savefile->ReadFloat(shieldHealth);
    ReadInterpolateInt(savefile, shield);
    savefile->ReadInt(lastDamageTime);
    savefile->ReadFloat(shieldRegenTime);
    savefile->ReadInt(shieldRegenDelay);
    savefile->ReadInt(healthRegenDelay);
    savefile->ReadInt(healthRegenRate);
    ReadInterpolateInt(savefile, healthRegen);
    savefile->ReadInt(hazardTime);
    savefile->ReadInt(lockedWarningTime);
    savefile->ReadInt(maxHealth);
    savefile->ReadInt(lowHealth);
    savefile->ReadInt(godDamageTotal);
    savefile->ReadInt(savedContents);
    enterScript.Restore(savefile);
    exitScript.Restore(savefile);
    // Comes after shieldHealth has been read, the same order as in Spawn.
    InitShield();
    // These are not in the save data, so spawnArgs must already hold the vehicle's keys by this
    // point.
    crashVelocitySmall = spawnArgs.GetFloat("crashVelocitySmall", "0");
    crashVelocityMedium = spawnArgs.GetFloat("crashVelocityMedium", "0");
    crashVelocityLarge = spawnArgs.GetFloat("crashVelocityLarge", "0");
    alwaysImpactDamage = spawnArgs.GetBool("alwaysImpactDamage", "0");
    LoadCollisionDamage();
    ReadTouchTriggers();
    // Threats are not saved; the list starts empty after a load.
    guidedThreats.clear();
}
