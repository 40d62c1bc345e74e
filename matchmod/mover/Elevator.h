// hxElevator: the mover that travels between numbered floor stops, closing and locking its cabin
// and floor doors before each trip and opening them on arrival, called by scripts, activation,
// touch and the "changefloor" word of its GUIs.
#pragma once

#include "matchmod/mover/Mover.h"

class hxDoor;

enum hxElevatorCabinState : int32_t {
    CABIN_SETUP = 0,
    CABIN_READY = 1,
    CABIN_DOOR_WAIT = 2,
};

struct hxElevatorStop {
    hxVec3 position{0.0f, 0.0f, 0.0f};
    hxStr doorName;
    int32_t number = 0;
};

class hxElevator : public hxMover {
    HX_CLASS_PROTOTYPE(hxElevator)

public:
    hxElevator();
    ~hxElevator() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    void FrameUpdate() override;
    bool HandleGuiWord(hxEntity* guiEntity, hxLexer* lexer) override;
    // The leading decimal integer of the text, clamped to int32; 0 when there is none.
    static int32_t LeadingInt(const char* text);
    void DoneMoving() override;
    void BeginMove(hxThread* thread = nullptr) override;

    void ReadFloorStops();
    const hxElevatorStop* FindStop(int number) const;
    hxDoor* FindDoor(const char* name) const;
    hxDoor* CabinDoor() const;
    void OpenCabinDoor();
    void OpenStopDoor(int number);
    void CloseDoors();
    void LockDoors();
    void UnlockArrivalDoors();
    void SetObstacleState(bool on);
    // The floor request: postponed while the cabin door is busy, else doors shut and a trip set.
    void RequestFloor(int number);

    // The GUI publications.
    void PublishFloorList();
    void PublishStatus();
    void PublishStatusTo(hxUserInterface* gui);
    // The floor's "floorName_%d" text, or its number.
    hxStr FloorName(int number) const;

    int32_t cabinState = CABIN_SETUP;
    hxList<hxElevatorStop> floorStops;
    int32_t atFloor = 0;
    int32_t targetFloor = 0;
    int32_t previousFloor = 0;
    bool inputLocked = false;
    float returnDelay = 0.0f;
    int32_t returnToFloor = 0;
    int32_t touchTime = 0;

private:
    // Not moving: the linear extrapolation is none.
    bool AtRest() const;
    // The trip after the cabin door is shut: steps 2-4 of a request.
    void CloseAndWaitFor(int number);

    void Event_Activate(hxEntity* activator);
    void Event_TeamBlocked(hxEntity* blockedPart, hxEntity* blockingEntity);
    void Event_PostArrival();
    void Event_GotoFloor(int number) { RequestFloor(number); }
    void Event_Touch(hxEntity* other, const hxTrace* trace);
    void Event_UpdateFloorInfo() { ReadFloorStops(); }
};
