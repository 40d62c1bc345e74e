// wzVehicleRigid: the rigid body's set-up from spawn keys, stop detection and the snapshot.
#include "matchmod/vehicle/VehicleRigid.h"

#include "collision/CollisionModel.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/vehicle/VehiclePosition.h"

// Gives a vehicle one rigid body as its physics. Spawning loads a collision shape into the member
// body, then sets its place, contact and friction values and installs it on the vehicle. Around
// each physics step the pre-step hook stores the velocity and keeps a steered body moving, and the
// post-step hook compares the new velocity with the stored one to detect a halt. Snapshots and
// saves carry the body's state, while its shape is loaded again from the spawn arguments on
// restore.
HX_CLASS_DECLARATION(wzVehicle, wzVehicleRigid)

namespace {
constexpr int RIGID_CONTENTS = 256;
constexpr int RIGID_CLIPMASK = 0x80109;
}  // namespace

wzVehicleRigid::~wzVehicleRigid() {
    // Nothing may point at the member once it goes.
    InstallPhysics(nullptr);
}

void wzVehicleRigid::LoadClipModel(const hxDict& args) {
    hxClipModel* model = nullptr;
    const char* clipName = args.GetString("clipmodel", "");
    if (clipName[0] != '\0') {
        hxTraceModel trm;
        if (collisionModelManager == nullptr ||
            !collisionModelManager->TrmFromModel(gameLocal.mapFileName.Text(), clipName, trm)) {
            gameLocal.Error("wzVehicleRigid '%s': cannot load collision model %s", name.Text(), clipName);
            return;
        }
        model = new hxClipModel(trm);
    } else {
        const hxClipModel* current = physics != nullptr ? physics->ClipModelAt(0) : nullptr;
        if (current == nullptr) {
            gameLocal.Error("wzVehicleRigid '%s': no collision model", name.Text());
            return;
        }
        // Without a "clipmodel" key the shape comes from the physics already on the entity, copied
        // so that the body gets a model object of its own.
        model = new hxClipModel(*current);
    }
    physicsObj.SetClipModel(model, args.GetFloat("density", "1"), 0, true);
    if (args.FindKey("mass") != nullptr) {
        const float mass = args.GetFloat("mass", "0");
        // Runs after SetClipModel has taken the density, so a positive "mass" key has the last
        // word; zero or less leaves the density's result.
        if (mass > 0.0f) physicsObj.AssignMass(mass, -1);
    }
}

void wzVehicleRigid::Spawn() {
    physicsObj.SetOwnerEntity(this);
    LoadClipModel(spawnArgs);
    SetUpBody(*this, physicsObj);
}

void wzVehicleRigid::SetUpBody(wzVehicle& vehicle, hxPhysics_RigidBody& body) {
    const hxDict& args = vehicle.spawnArgs;
    if (vehicle.physics != nullptr && vehicle.physics != &body) {
        // The old physics still holds the vehicle's place here, so it must be read before
        // InstallPhysics replaces it.
        body.PlaceOrigin(vehicle.physics->OriginOf(0), -1);
        body.PlaceAxis(vehicle.physics->AxisOf(0), -1);
    }
    body.AssignContents(RIGID_CONTENTS, -1);
    body.AssignClipMask(RIGID_CLIPMASK, -1);
    body.AssignFriction(args.GetFloat("friction_linear", "1"), args.GetFloat("friction_angular", "1"),
                        args.GetFloat("friction_contact", "1"));
    body.AssignBounciness(args.GetFloat("bouncyness", "0.6"));
    body.AssignGravity(gameLocal.GetGravity());
    vehicle.InstallPhysics(&body);
    if (hxAnimator* anim = vehicle.AnimatorOf()) {
        const int idle = anim->FindAnim(args.GetString("anim", "idle"));
        if (idle != 0) anim->CycleAnim(0, idle, gameLocal.gameTime, 0);
    }
    vehicle.EnableThinking(TH_THINK);
}

void wzVehicleRigid::NoteHalt(wzVehicle& vehicle, const hxVec3& velocity, const hxVec3& oldVelocity) {
    // Unsigned, as the stop time is a wrapping stamp.
    if (static_cast<uint32_t>(gameLocal.gameTime) < static_cast<uint32_t>(vehicle.stopTime) + STOP_WINDOW_MS) {
        // With a stop time of 10000 the window lasts through 11249. The stamp is cleared first, so
        // a step without a halt ends it.
        vehicle.stopTime = 0;
        // Squared speeds: 0.16 is 0.4 squared, so falling from 100 to 30 counts (900 against
        // 1600), as does any speed below 0.1.
        if (velocity.LengthSqr() <= 0.16f * oldVelocity.LengthSqr() || velocity.LengthSqr() < 0.01f) {
            vehicle.stopTime = gameLocal.gameTime;
        }
    }
    if (g_debugVehicle.IntegerValue() == 10) gameLocal.Printf("Speed: %f\n", velocity.Length());
}

void wzVehicleRigid::KeepDriven(wzVehicle& vehicle, hxPhysics_RigidBody& body) {
    for (int i = 0; i < vehicle.NumPositions(); i++) {
        const hxUserCmd& cmd = vehicle.Position(i).cmd;
        if (cmd.forwardmove != 0 || cmd.rightmove != 0 || cmd.upmove != 0) {
            // One steering seat is enough, so the search ends at the first.
            body.DriveNextStep();
            return;
        }
    }
}

void wzVehicleRigid::PrePhysicsUpdate() {
    oldVelocity = physicsObj.LinearVelocityOf(0);
    KeepDriven(*this, physicsObj);
}

void wzVehicleRigid::PostPhysicsUpdate() { NoteHalt(*this, physicsObj.LinearVelocityOf(0), oldVelocity); }

void wzVehicleRigid::PackSnapshot(hxDeltaBitMsg& msg) const {
    wzVehicle::PackSnapshot(msg);
    physicsObj.PackSnapshot(msg);
}

void wzVehicleRigid::UnpackSnapshot(hxDeltaBitMsg& msg) {
    wzVehicle::UnpackSnapshot(msg);
    physicsObj.UnpackSnapshot(msg);
}

void wzVehicleRigid::Save(hxSaveGame* savefile) const {
    savefile->WriteVec3(oldVelocity);
    savefile->WriteStaticObject(physicsObj);
}

void wzVehicleRigid::Restore(hxRestoreGame* savefile) {
    savefile->ReadVec3(oldVelocity);
    physicsObj.SetOwnerEntity(this);
    LoadClipModel(spawnArgs);
    // Reads must follow Save's order, and the saved state goes into a body that already has its
    // owner and shape.
    savefile->ReadStaticObject(physicsObj);
    StorePhysicsPointer(&physicsObj);
}
