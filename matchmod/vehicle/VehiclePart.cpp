// wzVehiclePart: a part's set-up, its place on the vehicle, its side of the centre of mass and
// its save form.
#include "matchmod/vehicle/VehiclePart.h"

#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/vehicle/Vehicle.h"

// Gives each vehicle part its keys, its place in the world and its side of the centre of mass.
// Setup has to come before Spawn, which reads the keys and the vehicle that Setup stores.
// UpdateTransform then recomputes origin and axis whenever it is called, from a joint or from the
// body. The vehicle is held by handle and the seat by plain pointer, so saving turns the seat into
// an index and Restore looks it up again in the vehicle.
hxClassType wzVehiclePart::Type("wzVehiclePart", "hxClass", nullptr, &wzVehiclePart::CreateInstance,
                                static_cast<void (hxClass::*)()>(&wzVehiclePart::Spawn), hxClass::noStates,
                                static_cast<void (hxClass::*)(hxSaveGame*) const>(&wzVehiclePart::Save),
                                static_cast<void (hxClass::*)(hxRestoreGame*)>(&wzVehiclePart::Restore));

// The class is registered so that others can derive from it, but making a bare part is an error.
hxClass* wzVehiclePart::CreateInstance() {
    gameLocal.Error("Cannot instanciate abstract class %s.", "wzVehiclePart");
    return nullptr;
}

// Null once the vehicle is gone or if the handle names something else, so callers test it each
// time.
wzVehicle* wzVehiclePart::Vehicle() const {
    hxEntity* e = vehicle.GetEntity();
    return e != nullptr && e->IsType(wzVehicle::Type) ? static_cast<wzVehicle*>(e) : nullptr;
}

bool wzVehiclePart::Setup(wzVehiclePosition* owner, const hxDict& dict, int channel) {
    spawnArgs.Copy(dict);
    soundChannel = channel;
    position = owner;
    vehicle = hxEntityHandle(owner != nullptr ? owner->vehicle.GetEntity() : nullptr);
    // The complement is an int after promotion, hence the cast back to the width of flags. The
    // bits for view axis and side are left for Spawn to set.
    flags &= static_cast<uint8_t>(~(VP_ACTIVE | VP_USE_CENTER_MASS));
    return true;
}

void wzVehiclePart::Activate(bool on) {
    if (on) {
        flags |= VP_ACTIVE;
    } else {
        flags &= static_cast<uint8_t>(~VP_ACTIVE);
    }
}

void wzVehiclePart::Spawn() {
    wzVehicle* owner = Vehicle();
    hxAnimator* animator = owner != nullptr ? owner->AnimatorOf() : nullptr;
    const char* jointName = spawnArgs.GetString("joint", "");
    // -1 stands for no joint, and UpdateTransform then places the part by the body.
    joint = animator != nullptr && jointName[0] != '\0' ? animator->FindJoint(jointName) : -1;
    if (spawnArgs.GetInt("useCenterMass", "0") != 0) {
        flags |= VP_USE_CENTER_MASS;
    } else {
        flags &= static_cast<uint8_t>(~VP_USE_CENTER_MASS);
    }
    spawnArgs.GetVector("offset", "0 0 0", offset);
    // Parts begin switched off, whatever the flags held before.
    flags &= static_cast<uint8_t>(~VP_ACTIVE);
    if (spawnArgs.GetInt("useViewAxis", "0") != 0) {
        flags |= VP_USE_VIEW_AXIS;
    } else {
        flags &= static_cast<uint8_t>(~VP_USE_VIEW_AXIS);
    }
    // Needs the joint, flags and offset read above, and yields the origin that the side test below
    // measures.
    UpdateTransform();
    flags &= static_cast<uint8_t>(~(VP_BEHIND_CENTER | VP_RIGHT_OF_CENTER));
    // Without physics both side bits stay clear, so the part counts as in front and to the left.
    if (owner == nullptr || owner->physics == nullptr) return;
    // The sides are found once, at spawn. Row 1 of the body axis points left, so a negative
    // product means right. A part 40 behind and 10 to the left of the centre sets only
    // VP_BEHIND_CENTER; a product of exactly zero sets neither bit.
    const hxVec3 d = origin - owner->physics->CenterOfMassWorld();
    const hxMat3 body = owner->physics->AxisOf(0);
    if (d * body[0] < 0.0f) flags |= VP_BEHIND_CENTER;
    if (d * body[1] < 0.0f) flags |= VP_RIGHT_OF_CENTER;
}

void wzVehiclePart::UpdateTransform() {
    wzVehicle* owner = Vehicle();
    if (owner == nullptr) return;
    // A successful joint lookup fills origin and axis itself. With no joint, or a failed lookup,
    // they come from the body, and the two flags choose view axis and centre of mass.
    if (joint == -1 || !owner->JointWorldTransform(joint, gameLocal.gameTime, origin, axis)) {
        if (owner->physics == nullptr) {
            axis = hxMat3::IDENTITY;
            origin.Zero();
        } else {
            axis = HasFlag(VP_USE_VIEW_AXIS) ? owner->viewAxis : owner->physics->AxisOf(0);
            origin = HasFlag(VP_USE_CENTER_MASS) ? owner->physics->CenterOfMassWorld() : owner->physics->OriginOf(0);
        }
    }
    // The offset is in the part's own axes, so it turns with the joint or body: (10, 0, 0) moves
    // the part 10 along axis[0].
    origin += offset.x * axis[0] + offset.y * axis[1] + offset.z * axis[2];
    const hxMat3 body = owner->physics != nullptr ? owner->physics->AxisOf(0) : hxMat3::IDENTITY;
    const hxVec3 rel = origin - owner->renderEntity.origin;
    // The dot products bring the point into the body's frame, in which the render bounds are kept.
    // The bounds are only widened here, so that they take in parts that stick out.
    owner->renderEntity.bounds.AddPoint(hxVec3(rel * body[0], rel * body[1], rel * body[2]));
}

void wzVehiclePart::Save(hxSaveGame* savefile) const {
    savefile->WriteByte(flags);
    savefile->WriteDict(&spawnArgs);
    savefile->WriteInt(vehicle.GetSpawnId());
    savefile->WriteJoint(joint);
    savefile->WriteInt(soundChannel);
    const wzVehicle* owner = Vehicle();
    // A pointer means nothing in a later run, so the seat's index is stored, or -1 if the vehicle
    // is gone.
    savefile->WriteInt(owner != nullptr ? owner->PositionIndexOf(position) : -1);
    savefile->WriteVec3(origin);
    savefile->WriteMat3(axis);
    savefile->WriteVec3(offset);
}

void wzVehiclePart::Restore(hxRestoreGame* savefile) {
    savefile->ReadByte(flags);
    savefile->ReadDict(&spawnArgs);
    int32_t id = 0;
    savefile->ReadInt(id);
    vehicle.SetSpawnId(id);
    savefile->ReadJoint(joint);
    savefile->ReadInt(soundChannel);
    int32_t index = -1;
    savefile->ReadInt(index);
    // The vehicle and its seats must already exist at this point, since the seat is looked up
    // right away. With a vehicle present, -1 is accepted and leaves position as it was; with none,
    // any index is an error.
    wzVehicle* owner = Vehicle();
    // An index outside the restored vehicle's seats would leave a dangling seat pointer.
    if (owner != nullptr && index >= 0 && index < owner->NumPositions()) {
        position = &owner->Position(index);
    } else if (index != -1 || owner == nullptr) {
        savefile->Error("vehicle part position %d is not a seat of its vehicle", index);
        return;
    }
    savefile->ReadVec3(origin);
    savefile->ReadMat3(axis);
    savefile->ReadVec3(offset);
}
