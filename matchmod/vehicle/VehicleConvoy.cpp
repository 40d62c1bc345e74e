// wzVehicleConvoy: the monster vehicle's collision model in a rigid body set up as the rigid
// vehicle's, with the same stop time upkeep the driver reads.
#include "matchmod/vehicle/VehicleConvoy.h"

#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/vehicle/VehicleRigid.h"

HX_CLASS_DECLARATION(wzVehicleMonster, wzVehicleConvoy)

wzVehicleConvoy::~wzVehicleConvoy() {
    // Nothing may point at the member once it goes.
    InstallPhysics(nullptr);
}

void wzVehicleConvoy::Spawn() {
    physicsObj.SetOwnerEntity(this);
    LoadCollisionModel(&physicsObj);
    // Without a shape the vehicle keeps its static physics and stands.
    if (physicsObj.ClipModelAt(0) == nullptr) return;
    wzVehicleRigid::SetUpBody(*this, physicsObj);
}

void wzVehicleConvoy::PrePhysicsUpdate() {
    oldVelocity = physicsObj.LinearVelocityOf(0);
    wzVehicleRigid::KeepDriven(*this, physicsObj);
}

void wzVehicleConvoy::PostPhysicsUpdate() {
    wzVehicleRigid::NoteHalt(*this, physicsObj.LinearVelocityOf(0), oldVelocity);
}

void wzVehicleConvoy::PackSnapshot(hxDeltaBitMsg& msg) const {
    wzVehicleMonster::PackSnapshot(msg);
    physicsObj.PackSnapshot(msg);
}

void wzVehicleConvoy::UnpackSnapshot(hxDeltaBitMsg& msg) {
    wzVehicleMonster::UnpackSnapshot(msg);
    physicsObj.UnpackSnapshot(msg);
}

void wzVehicleConvoy::Save(hxSaveGame* savefile) const {
    savefile->WriteVec3(oldVelocity);
    savefile->WriteStaticObject(physicsObj);
}

void wzVehicleConvoy::Restore(hxRestoreGame* savefile) {
    savefile->ReadVec3(oldVelocity);
    physicsObj.SetOwnerEntity(this);
    LoadCollisionModel(&physicsObj);
    savefile->ReadStaticObject(physicsObj);
    StorePhysicsPointer(&physicsObj);
}
