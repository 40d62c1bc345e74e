// wzVehicleConvoy: a monster-driven vehicle on a free rigid body. Its AI's driver steers it
// through its seat like a player's vehicle, so its position's parts (hover pads in the default
// data) carry it from stop to stop.
#pragma once

#include "matchmod/physics/Physics_RigidBody.h"
#include "matchmod/vehicle/VehicleMonster.h"

class wzVehicleConvoy : public wzVehicleMonster {
    HX_CLASS_PROTOTYPE(wzVehicleConvoy)

public:
    ~wzVehicleConvoy() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;
    void PrePhysicsUpdate() override;
    void PostPhysicsUpdate() override;

    hxVec3 oldVelocity{0.0f, 0.0f, 0.0f};
    hxPhysics_RigidBody physicsObj;
};
