// hxElevator: floor stops from the keys, the door operations by name, floor requests, the
// cabin's frame, trips, arrival, activation and touch, blocking, and its save record.
#include "matchmod/mover/Elevator.h"

#include "matchmod/af/AFEntity.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/AasEntities.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AI.h"
#include "matchmod/mover/Door.h"
#include "matchmod/mover/MoverEvents.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// Runs a cabin between numbered stops as a small state machine stepped by FrameUpdate. A request
// disables and shuts the doors, stores targetFloor and waits; once the cabin door is closed,
// FrameUpdate copies targetFloor into atFloor and starts the base mover, and DoneMoving enables
// the doors of that stop and has them opened. From the start of a trip atFloor therefore already
// names the destination, while previousFloor holds the floor left behind. Doors are kept as names
// and looked up at each use, and a request that finds the cabin door busy is posted again as an
// event.
constexpr float DOOR_RETRY_SECONDS = 0.5f;
constexpr float TOUCH_DELAY_SECONDS = 0.25f;
constexpr int TOUCH_INTERVAL_MS = 2000;
constexpr int FLOOR_KEY_PREFIX = 9;   // "floorPos_"

}  // namespace

int32_t hxElevator::LeadingInt(const char* text) {
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text) return 0;
    // strtoll saturates at the 64-bit limits, so even longer digit strings end in these clamps:
    // "3000000000" gives 2147483647, while "12b" gives 12.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

HX_CLASS_DECLARATION_EVENTS_STATES(hxMover, hxElevator, hxMover::moverStates)
HX_EVENT(EV_Activate, hxElevator::Event_Activate)
HX_EVENT(EV_Teamblocked, hxElevator::Event_TeamBlocked)
HX_EVENT(EV_PostArrival, hxElevator::Event_PostArrival)
HX_EVENT(EV_GotoFloor, hxElevator::Event_GotoFloor)
HX_EVENT(EV_Touch, hxElevator::Event_Touch)
HX_EVENT(EV_UpdateFloorInfo, hxElevator::Event_UpdateFloorInfo)
HX_END_CLASS

hxElevator::hxElevator() { floorStops.SetGranularity(16); }

hxElevator::~hxElevator() {
    for (int i = floorStops.Num() - 1; i >= 0; i--) floorStops[i].doorName.FreeData();
    floorStops.Clear();
}

void hxElevator::Spawn() {
    // Zero stands for no floor yet. The first trip copies this atFloor into previousFloor, and
    // DoneMoving then skips the floor's target, so settling at the start floor activates nothing.
    previousFloor = 0;
    atFloor = 0;
    targetFloor = spawnArgs.GetInt("floor", "1");
    // The GUI value is "1" at rest on floor 1 and "2" at rest on another floor; BeginMove uses "4"
    // and "3" for the trips towards them.
    PublishMoveState(targetFloor == 1 ? "1" : "2");
    returnDelay = spawnArgs.GetFloat("returnTime", "0");
    returnToFloor = spawnArgs.GetInt("returnFloor", "0");
    ReadFloorStops();
    touchTime = 0;
    // Doors are found by entity name, so binding them is left to the first FrameUpdate and does
    // not depend on the order in which entities spawn.
    cabinState = CABIN_SETUP;
    EnableThinking(TH_THINK | TH_PHYSICS);
    PostEventAfterMs(&EV_Initguitargets, 0);
    inputLocked = false;
}

void hxElevator::ReadFloorStops() {
    // Clearing first lets the updateFloorInfo event run this again after the keys have changed,
    // without doubling the stops.
    floorStops.Clear();
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("floorPos_"); kv != nullptr;
         kv = spawnArgs.MatchPrefix("floorPos_", kv)) {
        hxElevatorStop stop;
        // The number comes from the key, not from its place in the list: "floorPos_3" gives 3 and
        // pairs with "floorDoor_3". "floorPos_01" gives 1, so it looks for "floorDoor_1".
        stop.number = LeadingInt(kv->Key().Text() + FLOOR_KEY_PREFIX);
        stop.doorName = spawnArgs.GetString(FormatTemp("floorDoor_%i", stop.number), "");
        spawnArgs.GetVector(kv->Key().Text(), "0 0 0", stop.position);
        floorStops.Append(stop);
    }
}

const hxElevatorStop* hxElevator::FindStop(int number) const {
    // With duplicate numbers the first stop wins. The result points into floorStops, so it must
    // not be kept across ReadFloorStops or Restore, which rebuild the list.
    for (int i = 0; i < floorStops.Num(); i++) {
        if (floorStops[i].number == number) return &floorStops[i];
    }
    return nullptr;
}

// ---- Doors -----------------------------------------------------------------------------------

hxDoor* hxElevator::FindDoor(const char* name) const {
    if (name == nullptr || name[0] == '\0') return nullptr;
    hxEntity* ent = gameLocal.FindEntity(name);
    if (ent == nullptr || !ent->IsType(hxDoor::Type)) return nullptr;
    hxDoor* door = static_cast<hxDoor*>(ent);
    // A door may be one part of a team, so the name resolves to the team's leader, and callers
    // read and change the leader's state. A leader that is missing or is no hxDoor counts as no
    // door.
    if (door->moveLeader == door) return door;
    hxMover_Binary* leader = door->moveLeader;
    return leader != nullptr && leader->IsType(hxDoor::Type) ? static_cast<hxDoor*>(leader) : nullptr;
}

hxDoor* hxElevator::CabinDoor() const { return FindDoor(spawnArgs.GetString("innerdoor", "")); }

void hxElevator::OpenCabinDoor() {
    if (hxDoor* door = CabinDoor()) door->MoveToSecond();
}

void hxElevator::OpenStopDoor(int number) {
    const hxElevatorStop* stop = FindStop(number);
    if (stop == nullptr || stop->doorName.Length() == 0) return;
    if (hxDoor* door = FindDoor(stop->doorName.Text())) door->MoveToSecond();
}

void hxElevator::CloseDoors() {
    if (hxDoor* door = CabinDoor()) door->MoveToFirst();
    // The doors of every stop are shut, not just the one being left, so a door opened at another
    // landing does not stay open for the trip.
    for (int i = 0; i < floorStops.Num(); i++) {
        if (hxDoor* door = FindDoor(floorStops[i].doorName.Text())) door->MoveToFirst();
    }
}

void hxElevator::LockDoors() {
    // Locking here clears isEnabled and leaves the door's own "locked" value alone, so a lock set
    // through SetLocked is not overwritten by a trip.
    if (hxDoor* door = CabinDoor()) door->isEnabled = false;
    for (int i = 0; i < floorStops.Num(); i++) {
        if (hxDoor* door = FindDoor(floorStops[i].doorName.Text())) door->isEnabled = false;
    }
}

void hxElevator::UnlockArrivalDoors() {
    if (hxDoor* door = CabinDoor()) door->isEnabled = true;
    for (int i = 0; i < floorStops.Num(); i++) {
        // Doors at the other landings stay disabled. The search ends at the first stop of this
        // number whose door is found, so a duplicate stop without a door does not hide a later one
        // that has it.
        if (floorStops[i].number != atFloor) continue;
        if (hxDoor* door = FindDoor(floorStops[i].doorName.Text())) {
            door->isEnabled = true;
            break;
        }
    }
}

// The navigation obstacles the cabin's bounds touch (clip contents 0x4000) follow its trips.
void hxElevator::SetObstacleState(bool on) {
    constexpr int OBSTACLE_CONTENTS = 0x4000;
    constexpr int MAX_OBSTACLES = 16;
    hxEntity* touching[MAX_OBSTACLES];
    const int count =
        gameLocal.EntitiesTouchingBounds(this, physics->WorldBoundsOf(-1), OBSTACLE_CONTENTS, touching, MAX_OBSTACLES);
    for (int i = count - 1; i >= 0; i--) {
        if (touching[i] != nullptr && touching[i]->IsType(hxFuncAASObstacle::Type)) {
            static_cast<hxFuncAASObstacle*>(touching[i])->SetObstacleState(on);
        }
    }
}

// ---- Requests and trips ----------------------------------------------------------------------

void hxElevator::CloseAndWaitFor(int number) {
    LockDoors();
    CloseDoors();
    // The trip is not started here: FrameUpdate sees this state on a later pass and waits for the
    // cabin door to close. A newer request during the wait just replaces targetFloor.
    cabinState = CABIN_DOOR_WAIT;
    targetFloor = number;
}

void hxElevator::RequestFloor(int number) {
    // A number without a stop is dropped silently, before it can be posted again and again.
    if (FindStop(number) == nullptr) return;
    hxDoor* cabin = CabinDoor();
    if (cabin != nullptr && (cabin->isBlocked || cabin->moverState != BINARY_AT_FIRST)) {
        // The posted event leads back into this method, so the request repeats every half second
        // until the cabin door is closed and unblocked.
        PostEventAfterSec(&EV_GotoFloor, DOOR_RETRY_SECONDS, number);
        return;
    }
    CloseAndWaitFor(number);
}

bool hxElevator::AtRest() const { return physicsObj.LinearExtrapolationType() == EXTRAP_BASE_ONLY; }

void hxElevator::FrameUpdate() {
    hxDoor* cabin = CabinDoor();
    if (cabinState == CABIN_SETUP) {
        // This must come before the request below: CloseAndWaitFor sets CABIN_DOOR_WAIT, and
        // setting CABIN_READY afterwards would lose the first trip.
        cabinState = CABIN_READY;
        if (cabin != nullptr) {
            // Binding the door's team to the cabin makes it travel along; the floor doors are not
            // bound and stay at their landings.
            cabin->BindTeamTo(this);
            cabin->spawnArgs.Set("snd_open", "");
            cabin->spawnArgs.Set("snd_close", "");
            cabin->spawnArgs.Set("snd_opened", "");
        }
        for (int i = 0; i < floorStops.Num(); i++) {
            if (hxDoor* door = FindDoor(floorStops[i].doorName.Text())) door->SetCompanion(cabin);
        }
        // The start floor is reached by an ordinary trip, so the cabin may be placed elsewhere in
        // the map.
        if (FindStop(targetFloor) != nullptr) {
            if (cabin != nullptr && (cabin->isBlocked || cabin->moverState != BINARY_AT_FIRST)) {
                PostEventAfterSec(&EV_GotoFloor, DOOR_RETRY_SECONDS, int(targetFloor));
            } else {
                CloseAndWaitFor(targetFloor);
            }
        }
        // CloseAndWaitFor has already done this in one branch; the call here covers a postponed
        // first request and a start floor without a stop.
        LockDoors();
        PublishMoveState(targetFloor == 1 ? "1" : "2");
        if (floorStops.Num() > 0) PublishFloorList();
    } else if (cabinState == CABIN_DOOR_WAIT) {
        // Just the cabin door is waited for. Without one the trip starts on the first frame that
        // finds this state.
        if (cabin == nullptr || cabin->moverState == BINARY_AT_FIRST) {
            cabinState = CABIN_READY;
            // The old floor must be saved before atFloor is overwritten: a trip from 1 to 3 gives
            // previousFloor 1 and atFloor 3.
            previousFloor = atFloor;
            atFloor = targetFloor;
            if (const hxElevatorStop* stop = FindStop(atFloor)) {
                destPosition = WorldToMasterLocal(stop->position);
                BeginMove(nullptr);
            }
        }
    }
    RunPhysicsStep();
    SubmitVisuals();
}

void hxElevator::BeginMove(hxThread* thread) {
    // HandleGuiWord refuses words from here until Event_PostArrival, which includes any pause on
    // arrival.
    inputLocked = true;
    CloseDoors();
    LockDoors();
    PublishMoveState(targetFloor == 1 ? "4" : "3");
    // The bounds are read before the cabin moves, so this switches on the obstacles at the place
    // being left; DoneMoving switches off those where it arrives.
    SetObstacleState(true);
    hxMover::BeginMove(thread);
    // PublishStatusTo asks AtRest which floor to show, so it has to follow the base call that
    // starts the motion.
    PublishStatus();
}

void hxElevator::DoneMoving() {
    hxMover::DoneMoving();
    UnlockArrivalDoors();
    PublishStatus();
    // With "pauseOnFloor" 2 and "pauseTime" 3, the doors at floor 2 open three seconds after
    // arrival; other floors open at once.
    if (spawnArgs.GetInt("pauseOnFloor", "-1") == atFloor) {
        PostEventAfterSec(&EV_PostArrival, spawnArgs.GetFloat("pauseTime", "0"));
    } else {
        Event_PostArrival();
    }
    SetObstacleState(false);
    if (previousFloor != 0) {
        if (hxEntity* target = gameLocal.FindEntity(spawnArgs.GetString(FormatTemp("floorTarget_%d", atFloor), ""))) {
            target->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(this));
        }
    }
    if (spawnArgs.GetInt("fireTargetsAtFloor", "0") == atFloor) {
        FireTargets(gameLocal.entities[WORLD_ENTITY_NUM]);
        // Overwriting the key makes this fire once: later arrivals at the same floor no longer
        // match it.
        spawnArgs.Set("fireTargetsAtFloor", FormatTemp("%i", -1));
    }
}

void hxElevator::Event_PostArrival() {
    OpenStopDoor(atFloor);
    OpenCabinDoor();
    PublishMoveState(atFloor == 1 ? "1" : "2");
    inputLocked = false;
    // The floor test ends the cycle: with "returnTime" 10 and "returnFloor" 1, arriving at 3 posts
    // a request for 1 ten seconds later, and arriving at 1 posts none.
    if (returnDelay > 0.0f && returnToFloor != atFloor) {
        PostEventAfterSec(&EV_GotoFloor, returnDelay, int(returnToFloor));
    }
}

// ---- Activation, touch, blocking -------------------------------------------------------------

void hxElevator::Event_Activate(hxEntity*) {
    const int floor = spawnArgs.GetInt("triggerFloor", "0");
    // During a trip atFloor is the destination, so activation towards the floor already being
    // approached is ignored.
    if (spawnArgs.GetInt("trigger", "0") == 0 || floor == atFloor) return;
    RequestFloor(floor);
}

void hxElevator::Event_Touch(hxEntity* other, const hxTrace*) {
    if (gameLocal.gameTime < touchTime + TOUCH_INTERVAL_MS) return;
    if (other == nullptr || !other->IsType(hxPlayer::Type)) return;
    // The time is stored after the player test, so other entities do not use up the interval. A
    // player's touch at 5000 makes the next one count from 7000.
    touchTime = gameLocal.gameTime;
    if ((thinkFlags & TH_PHYSICS) != 0) return;
    const int floor = spawnArgs.GetInt("triggerFloor", "0");
    if (spawnArgs.GetInt("trigger", "0") != 0 && floor != atFloor) {
        PostEventAfterSec(&EV_GotoFloor, TOUCH_DELAY_SECONDS, floor);
    }
}

void hxElevator::Event_TeamBlocked(hxEntity* blockedPart, hxEntity* blockingEntity) {
    if (CrushOrRemoveBlocker(this, blockingEntity)) return;
    hxDoor* cabin = CabinDoor();
    if (blockedPart == this) {
        // A blocked cabin turns back. Blocked between 1 and 3 it requests 1, and once that trip
        // starts previousFloor is 3, so a second block sends it to 3 again. On the first trip
        // previousFloor is 0, which normally has no stop, and nothing changes.
        if (FindStop(previousFloor) == nullptr) return;
        if (cabin != nullptr && (cabin->isBlocked || cabin->moverState != BINARY_AT_FIRST)) {
            PostEventAfterSec(&EV_GotoFloor, DOOR_RETRY_SECONDS, int(previousFloor));
        } else {
            CloseAndWaitFor(previousFloor);
        }
        return;
    }
    if (blockedPart == nullptr || !blockedPart->IsType(hxDoor::Type) || cabin == nullptr) return;
    // Any part of the cabin door's team may be the one blocked, so the leaders are compared. While
    // the doors are still closing atFloor is the floor being left, so the right landing door
    // reopens.
    if (static_cast<hxDoor*>(blockedPart)->moveLeader != cabin->moveLeader) return;
    cabin->SetTeamBlocked(true);
    OpenCabinDoor();
    OpenStopDoor(atFloor);
}

// ---- Save games ------------------------------------------------------------------------------

void hxElevator::Save(hxSaveGame* savefile) const {
    // Restore reads in exactly this order, so a field added here needs its read at the same place.
    // Saving the state keeps setup from running again and lets a wait for the door continue.
    savefile->WriteInt(cabinState);
    savefile->WriteInt(floorStops.Num());
    for (int i = 0; i < floorStops.Num(); i++) {
        savefile->WriteVec3(floorStops[i].position);
        savefile->WriteString(floorStops[i].doorName.Text());
        savefile->WriteInt(floorStops[i].number);
    }
    savefile->WriteInt(atFloor);
    savefile->WriteInt(targetFloor);
    savefile->WriteInt(previousFloor);
    savefile->WriteBool(inputLocked);
    savefile->WriteFloat(returnDelay);
    savefile->WriteInt(returnToFloor);
    savefile->WriteInt(touchTime);
}

void hxElevator::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(cabinState);
    // A stop is at least its vector, a name's length and its number.
    const int count = savefile->ReadCount("floorStops", 20);
    // A bad count leaves before the list is cleared, so the stops already present are kept.
    if (savefile->Failed()) return;
    floorStops.Clear();
    for (int i = 0; i < count; i++) {
        hxElevatorStop stop;
        savefile->ReadVec3(stop.position);
        savefile->ReadString(stop.doorName);
        savefile->ReadInt(stop.number);
        floorStops.Append(stop);
    }
    savefile->ReadInt(atFloor);
    savefile->ReadInt(targetFloor);
    savefile->ReadInt(previousFloor);
    savefile->ReadBool(inputLocked);
    savefile->ReadFloat(returnDelay);
    savefile->ReadInt(returnToFloor);
    savefile->ReadInt(touchTime);
}
