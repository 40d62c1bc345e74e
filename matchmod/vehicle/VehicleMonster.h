// wzVehicleMonster: a vehicle that drives itself: at spawn it makes a hidden vehicle AI bound to
// it and hands itself over; it lives only as long as that AI. The base of monsters that are
// vehicles, with queries about the AI's enemy and the driver's goal.
#pragma once

#include "matchmod/vehicle/Vehicle.h"

class wzVehicleAI;

class wzVehicleMonster : public wzVehicle {
    HX_CLASS_PROTOTYPE(wzVehicleMonster)

public:
    // Where the enemy is aimed at above its origin.
    static constexpr float ENEMY_AIM_HEIGHT = 36.0f;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    bool AbsorbsImpulseFrom(hxEntity*, int) override { return false; }

    void FaceEntity(const hxEntity* entity);
    hxVec3 EnemyOffset() const;
    hxVec3 EnemyOrigin() const;
    hxVec3 GoalOrigin() const;
    hxVec3 GoalOffset() const;
    void LoadCollisionModel(hxPhysics* physicsObject);
    // The AI's spawn keys from the vehicle's: every "target" key in walk order as target,
    // target1, target2 ..., and the bind to the vehicle.
    static hxDict CompanionArgs(const hxDict& vehicleArgs, const char* vehicleName);
    wzVehicleAI* DriverAI() const;

    hxEntityHandle driverAI;

private:
    const hxEntity* Enemy() const;
};
