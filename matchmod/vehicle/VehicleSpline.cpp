// wzVehicleSpline: spawn and restore of its spline physics, the path it rides, and the driver's
// direction each frame.
#include "matchmod/vehicle/VehicleSpline.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mover/SplineMoverEvents.h"
#include "matchmod/mover/SplinePath.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/script/Thread.h"

namespace {
// A small crawl on attach, so the first step places the vehicle on the curve.
constexpr float ATTACH_SPEED = 0.1f;
}  // namespace

// Moves a vehicle along a spline by handing a target speed to its own spline physics object. Spawn
// replaces the inherited physics with that object, carrying over pose, velocity and a copy of the
// clip model. A path arrives through the post-spawn event or the set-spline event, and both end in
// AttachPath. From then on FrameUpdate turns the first seat's input into a signed speed before the
// base vehicle's frame runs.
HX_CLASS_DECLARATION_EVENTS(wzVehicle, wzVehicleSpline)
HX_EVENT(EV_PostSpawn, wzVehicleSpline::Event_PostSpawn)
HX_EVENT(EV_SetSpline, wzVehicleSpline::Event_SetSpline)
HX_EVENT(EV_DoneMoving, wzVehicleSpline::Event_DoneMoving)
HX_END_CLASS

wzVehicleSpline::~wzVehicleSpline() {
    // Nothing may point at the member once it goes.
    InstallPhysics(nullptr);
}

void wzVehicleSpline::Spawn() {
    splinePhysics.SetOwnerEntity(this);
    const hxClipModel* current = physics != nullptr ? physics->ClipModelAt(0) : nullptr;
    // A copy is made because the physics still installed at this point keeps its own clip model.
    // With no physics or no model, null is passed on.
    splinePhysics.SetClipModel(current != nullptr ? new hxClipModel(*current) : nullptr, 1.0f, 0, true);
    splinePhysics.AssignContents(1, -1);
    splinePhysics.AssignClipMask(0, -1);
    if (physics != nullptr) splinePhysics.AssignLinearVelocity(physics->LinearVelocityOf(0), 0);
    splinePhysics.SetAcceleration(spawnArgs.GetFloat("accel", "200"));
    splinePhysics.SetDeceleration(spawnArgs.GetFloat("decel", "200"));

    const hxMat3 turn = hxAngles(0.0f, spawnArgs.GetFloat("angle", "0"), 0.0f).ToMat3();
    viewAxis = turn;
    // The pose must be read here, while physics still points at the old object: InstallPhysics
    // below replaces it. The "angle" yaw is multiplied onto the old axis, or used alone when there
    // was no physics.
    if (physics != nullptr) {
        const hxMat3 axis = physics->AxisOf(0) * turn;
        const hxVec3 origin = physics->OriginOf(0);
        splinePhysics.PlaceAxis(axis, -1);
        splinePhysics.PlaceOrigin(origin, -1);
    } else {
        splinePhysics.PlaceAxis(turn, -1);
    }
    InstallPhysics(&splinePhysics);
    EnableThinking(TH_THINK);

    const float strafe = spawnArgs.GetFloat("accel_strafe", "0");
    // Only the sign of the key is kept. "accel_strafe" -50 gives -1, so DriveDirection reads
    // rightmove and flips it; 0 leaves forwardmove in charge.
    strafeSign = strafe > 0.0f ? 1.0f : (strafe < 0.0f ? -1.0f : 0.0f);
    splineSpeed = spawnArgs.GetFloat("speed", "200");
    // The path is looked up by name from an event, not here, because its entity may spawn after
    // this vehicle.
    PostEventAfterMs(&EV_PostSpawn, 0);
}

void wzVehicleSpline::AttachPath(hxEntity* path) {
    // A null or an entity of another type leaves the current path and speed as they were.
    if (path == nullptr || !path->IsType(hxSplinePath::Type)) return;
    splinePhysics.SetSplineEntity(path);
    // The next FrameUpdate overwrites this speed with direction times splineSpeed.
    splinePhysics.SetSpeed(ATTACH_SPEED);
    RunPhysicsStep();
}

void wzVehicleSpline::Event_PostSpawn() {
    if (spawnArgs.FindKey("spline_path") == nullptr) {
        gameLocal.Warning("\"spline_path\" key not found on %s (wzVehicleSpline)", NameText());
        return;
    }
    AttachPath(gameLocal.FindEntity(spawnArgs.GetString("spline_path", "")));
}

void wzVehicleSpline::Event_SetSpline(hxEntity* path) { AttachPath(path); }

// Answers 1 at once, whatever the vehicle is doing, so a script that polls it is not held up.
void wzVehicleSpline::Event_DoneMoving() { hxThread::ReturnInt(1); }

int wzVehicleSpline::DriveDirection() const {
    if (positions.empty()) return 0;
    const wzVehiclePosition& seat = positions[0];
    if (seat.Driver() == nullptr) return 0;
    if ((stateFlags & VS_OFFLINE) != 0 || (controlFlags & VC_MOVEMENT_DISABLED) != 0) return 0;
    // The size of the input is dropped: with strafeSign -1, a rightmove of 127 becomes -127 and so
    // direction -1.
    const float x = strafeSign != 0.0f ? static_cast<float>(seat.cmd.rightmove) * strafeSign
                                       : static_cast<float>(seat.cmd.forwardmove);
    return x > 0.0f ? 1 : (x < 0.0f ? -1 : 0);
}

void wzVehicleSpline::FrameUpdate() {
    // Set before the base frame so that the frame works with this frame's input. With splineSpeed
    // 200 the target is 200, 0 or -200.
    splinePhysics.SetSpeed(static_cast<float>(DriveDirection()) * splineSpeed);
    wzVehicle::FrameUpdate();
}

// Restore reads these values back in the same order, so a change here needs the same change there.
void wzVehicleSpline::Save(hxSaveGame* savefile) const {
    savefile->WriteStaticObject(splinePhysics);
    savefile->WriteMat3(spareAxis);
    savefile->WriteFloat(splineSpeed);
    savefile->WriteFloat(strafeSign);
}

void wzVehicleSpline::Restore(hxRestoreGame* savefile) {
    // Owner and clip model are set up as in Spawn before the saved state is read into the physics
    // object.
    splinePhysics.SetOwnerEntity(this);
    const hxClipModel* current = physics != nullptr ? physics->ClipModelAt(0) : nullptr;
    splinePhysics.SetClipModel(current != nullptr ? new hxClipModel(*current) : nullptr, 1.0f, 0, true);
    savefile->ReadStaticObject(splinePhysics);
    StorePhysicsPointer(&splinePhysics);
    splinePhysics.ClipOn();
    savefile->ReadMat3(spareAxis);
    savefile->ReadFloat(splineSpeed);
    savefile->ReadFloat(strafeSign);
}
