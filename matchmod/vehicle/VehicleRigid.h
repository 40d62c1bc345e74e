// wzVehicleRigid: a vehicle whose body is one free rigid body, moved by its parts' impulses, by
// gravity and by collisions.
#pragma once

#include "matchmod/physics/Physics_RigidBody.h"
#include "matchmod/vehicle/Vehicle.h"

class wzVehicleRigid : public wzVehicle {
    HX_CLASS_PROTOTYPE(wzVehicleRigid)

public:
    // Halts within this long of the last one keep the stop time fresh.
    static constexpr int STOP_WINDOW_MS = 1250;

    ~wzVehicleRigid() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    bool AbsorbsImpulseFrom(hxEntity*, int) override { return false; }
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;
    void PrePhysicsUpdate() override;
    void PostPhysicsUpdate() override;

    // The collision shape, density and mass from the spawn arguments.
    void LoadClipModel(const hxDict& args);
    // Places a loaded body where the vehicle stands, gives it the rigid vehicle's contents,
    // friction and gravity from the vehicle's keys, and installs it.
    static void SetUpBody(wzVehicle& vehicle, hxPhysics_RigidBody& body);
    // The stop time's upkeep after a physics step: halts soon after the last keep it fresh.
    static void NoteHalt(wzVehicle& vehicle, const hxVec3& velocity, const hxVec3& oldVelocity);
    // A seat's movement input drives the body on in the coming step: from standstill the
    // thrusters' first pushes are slower than the speed at which a body on a floor rests.
    static void KeepDriven(wzVehicle& vehicle, hxPhysics_RigidBody& body);

    hxVec3 oldVelocity{0.0f, 0.0f, 0.0f};
    hxPhysics_RigidBody physicsObj;
};
