// hxMover and the elevator in least form: what each releases when it goes (the player's checks
// and the push solver test the elevator's type record).
#pragma once

#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics_Parametric.h"

#include <cstdlib>

// A mover: its GUI targets and its parametric physics, the default physics put back at the end.
class hxMover : public hxEntity {
    HX_CLASS_PROTOTYPE(hxMover)

public:
    ~hxMover() override { InstallPhysics(nullptr); }
    void Spawn() {}
    static const hxClassType* TypeRecord() { return &Type; }

    hxPhysics_Parametric physicsObj;
    hxList<hxEntityHandle> guiTargets;
};

// One stop of an elevator: the "floorPos_" key it comes from and the door of its "floorDoor_" key.
struct hxElevatorFloor {
    int floor = 0;
    hxVec3 pos{0.0f, 0.0f, 0.0f};
    hxStr door;
};

class hxElevator : public hxMover {
    HX_CLASS_PROTOTYPE(hxElevator)

public:
    // Door names last record first, then the list storage; the list is left empty.
    ~hxElevator() override {
        for (int i = floorInfo.Num() - 1; i >= 0; i--) floorInfo[i].door.FreeData();
        floorInfo.Clear();
    }
    static const hxClassType* TypeRecord() { return &Type; }
    void Spawn() {
        for (const hxKeyValue* kv = spawnArgs.MatchPrefix("floorPos_"); kv != nullptr;
             kv = spawnArgs.MatchPrefix("floorPos_", kv)) {
            hxElevatorFloor stop;
            stop.floor = std::atoi(kv->Key().Text() + 9);
            spawnArgs.GetVector(kv->Key().Text(), "0 0 0", stop.pos);
            stop.door = spawnArgs.GetString(FormatTemp("floorDoor_%i", stop.floor), "");
            floorInfo.Append(stop);
        }
    }

    hxList<hxElevatorFloor> floorInfo;
};


// The two-position mover in least form: the state a door is open by.
enum hxBinaryMoverState : int32_t {
    BINARY_AT_FIRST = 0,
    BINARY_AT_SECOND = 1,
    BINARY_TO_SECOND = 2,
    BINARY_TO_FIRST = 3,
};

class hxMover_Binary : public hxEntity {
    HX_CLASS_PROTOTYPE(hxMover_Binary)

public:
    void Spawn() {}
    static const hxClassType* TypeRecord() { return &Type; }

    int32_t moverState = BINARY_AT_FIRST;
};

// A door in least form: open away from its first position, and set moving by "activate".
class hxDoor : public hxMover_Binary {
    HX_CLASS_PROTOTYPE(hxDoor)

public:
    void Spawn() {}
    static const hxClassType* TypeRecord() { return &Type; }
    bool IsOpen() const { return moverState != BINARY_AT_FIRST; }

    // The entity whose activation set it moving last.
    hxEntityHandle lastActivator;

private:
    void Event_Activate(hxEntity* activator);
};
