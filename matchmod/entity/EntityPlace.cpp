// Placement: the physics pose and the render transform that follows it, the frame of the bind
// master a bound entity lives in (the master, one of its joints or one of its bodies), the
// conversions between world and master-local terms, and the position script events.
#include "matchmod/entity/Entity.h"

#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/Physics_AF.h"
#include "matchmod/physics/Physics_Actor.h"
#include "matchmod/physics/Physics_Parametric.h"
#include "matchmod/script/Thread.h"

// =============================================================================================
// Placing
// =============================================================================================

void hxEntity::PlaceAt(const hxVec3& origin) {
    physics->PlaceOrigin(origin, -1);
    RefreshVisualsAndSound();
}

// With actor physics the rotation never reaches the physics object: an actor keeps it in viewAxis,
// and its physics axis stays as it was. Other physics types take the axis directly.
void hxEntity::OrientTo(const hxMat3& axis) {
    if (physics->IsType(hxPhysics_Actor::Type) && IsType(hxActor::Type)) {
        static_cast<hxActor*>(this)->viewAxis = axis;
    } else if (!physics->IsType(hxPhysics_Actor::Type)) {
        physics->PlaceAxis(axis, -1);
    }
    RefreshVisualsAndSound();
}

void hxEntity::OrientToAngles(const hxAngles& angles) { OrientTo(angles.ToMat3()); }

// Origin and axis are both in place before the single refresh, so visuals and sound never see a
// half-moved pose. The axis goes straight to the physics, without the actor case of OrientTo, and
// the last argument is ignored.
void hxEntity::RelocateTo(const hxVec3& origin, const hxAngles& angles, hxEntity*) {
    physics->PlaceOrigin(origin, -1);
    physics->PlaceAxis(angles.ToMat3(), -1);
    RefreshVisualsAndSound();
}

// =============================================================================================
// The render transform
// =============================================================================================

void hxEntity::SyncRenderTransform() {
    const hxVec3& origin = physics->OriginOf(0);
    const hxMat3& axis = physics->AxisOf(0);
    hxVec3 offset;
    hxMat3 offsetAxis;
    if (VisualOffset(offset, offsetAxis)) {
        // Vectors multiply from the left, so the visual offset's rotation applies first and the
        // physics rotation second.
        renderEntity.axis = offsetAxis * axis;
        // The offset is turned by the combined axis, so the axis has to be stored first. If that
        // axis has (0, 1, 0) as its first row, an offset of (10, 0, 0) moves the model by (0, 10,
        // 0).
        renderEntity.origin = origin + offset * renderEntity.axis;
    } else {
        renderEntity.axis = axis;
        renderEntity.origin = origin;
    }
}

// Returns the transform as last synced; a physics move since then does not show here.
void hxEntity::RenderTransform(hxVec3& origin, hxMat3& axis) const {
    origin = renderEntity.origin;
    axis = renderEntity.axis;
}

// Both arguments are read as model-space values and overwritten with world-space ones. Syncing
// first makes the result follow the current physics pose.
void hxEntity::ModelToWorld(hxVec3& point, hxMat3& axis) {
    SyncRenderTransform();
    point = renderEntity.origin + point * renderEntity.axis;
    axis = axis * renderEntity.axis;
}

// =============================================================================================
// The master's frame
// =============================================================================================

bool hxEntity::MasterFrame(hxVec3& origin, hxMat3& axis) const {
    // Without a usable frame the outputs become zero and identity, so they are defined even when
    // the result is false. A joint takes precedence over a body, and a body over the master as a
    // whole.
    hxEntity* master = AttachMaster();
    if (master == nullptr) {
        origin.Zero();
        axis = hxMat3::IDENTITY;
        return false;
    }
    if (bindJoint != -1) {
        // The handle came unchecked from a snapshot (9 bits) or a script event (32 bits): one the
        // master's model does not have is no frame, like a master without an animator.
        hxAnimator* animator = master->AnimatorOf();
        hxVec3 jointOffset;
        hxMat3 jointAxis;
        if (animator == nullptr || bindJoint < 0 || bindJoint >= animator->JointCount() ||
            !animator->JointTransformAt(bindJoint, gameLocal.gameTime, jointOffset, jointAxis)) {
            origin.Zero();
            axis = hxMat3::IDENTITY;
            return false;
        }
        // The joint transform is relative to the master's model, so it goes through the master's
        // render transform. That transform is used as stored, not synced here.
        origin = master->renderEntity.origin + jointOffset * master->renderEntity.axis;
        axis = jointAxis * master->renderEntity.axis;
        return true;
    }
    if (bindBody >= 0 && master->physics != nullptr) {
        // A body's pose comes from the physics already in world terms and needs no render
        // transform.
        origin = master->physics->OriginOf(bindBody);
        axis = master->physics->AxisOf(bindBody);
        return true;
    }
    origin = master->renderEntity.origin;
    axis = master->renderEntity.axis;
    return true;
}

hxVec3 hxEntity::WorldToMasterLocal(const hxVec3& point) const {
    hxVec3 origin;
    hxMat3 axis;
    if (!MasterFrame(origin, axis)) return point;
    // The transpose of a rotation is its inverse. With a frame at (100, 0, 0) whose first row is
    // (0, 1, 0), the world point (100, 10, 0) differs by (0, 10, 0) and becomes (10, 0, 0)
    // locally.
    return (point - origin) * axis.Transpose();
}

hxVec3 hxEntity::MasterPointToWorld(const hxVec3& point) const {
    hxVec3 origin;
    hxMat3 axis;
    if (!MasterFrame(origin, axis)) return point;
    return origin + point * axis;
}

// A direction or velocity has no position, so the frame's origin is left out and only the rotation
// is undone.
hxVec3 hxEntity::WorldVectorToMasterLocal(const hxVec3& vector) const {
    hxVec3 origin;
    hxMat3 axis;
    if (!MasterFrame(origin, axis)) return vector;
    return vector * axis.Transpose();
}

hxVec3 hxEntity::MasterLocalVectorToWorld(const hxVec3& vector) const {
    hxVec3 origin;
    hxMat3 axis;
    if (!MasterFrame(origin, axis)) return vector;
    return vector * axis;
}

hxAngles hxEntity::FacingAngles() const {
    const hxVec3 forward = physics->AxisOf(0)[0];
    if (IsAttached()) {
        // Queried for its side effect of bringing a joint master's frame up to date; the frame
        // itself does not enter the answer.
        hxVec3 origin;
        hxMat3 axis;
        MasterFrame(origin, axis);
    }
    hxAngles angles = forward.ToAngles();
    // A forward direction fixes pitch and yaw but says nothing about roll.
    angles.roll = 0.0f;
    return angles;
}

void hxEntity::WorldVelocities(hxVec3& linear, hxVec3& angular) const {
    linear = physics->LinearVelocityOf(0);
    angular = physics->AngularVelocityOf(0);
    const hxEntity* master = AttachMaster();
    hxVec3 origin;
    hxMat3 axis;
    if (master == nullptr || !MasterFrame(origin, axis)) return;
    hxVec3 masterLinear;
    hxVec3 masterAngular;
    // The call recurses up the bind chain, so the master's linear velocity already includes what
    // its own masters add.
    master->WorldVelocities(masterLinear, masterAngular);
    const hxVec3& masterSpin = master->physics->AngularVelocityOf(0);
    // The entity's own velocity is turned from the master's frame to the world, then the master's
    // motion is added, then the sweep caused by its spin. A spin of (0, 0, 2) with the entity (10,
    // 0, 0) away from the frame's origin adds (0, 20, 0).
    linear = linear * axis + masterLinear + masterSpin.Cross(physics->OriginOf(0) - origin);
}

// =============================================================================================
// Script events
// =============================================================================================

void hxEntity::Event_SetOrigin(const hxVec3* origin) { PlaceAt(*origin); }

// PlaceAt expects master-local terms for a bound entity, hence the conversion; unbound, the point
// passes through unchanged.
void hxEntity::Event_SetWorldOrigin(const hxVec3* origin) { PlaceAt(WorldToMasterLocal(*origin)); }

void hxEntity::Event_GetOrigin() { hxThread::ReturnVector(WorldToMasterLocal(physics->OriginOf(0))); }

void hxEntity::Event_GetWorldOrigin() { hxThread::ReturnVector(physics->OriginOf(0)); }

void hxEntity::Event_SetAngles(const hxVec3* angles) { OrientToAngles(hxAngles(angles->x, angles->y, angles->z)); }

void hxEntity::Event_GetAngles() {
    const hxAngles angles = physics->AxisOf(0).ToAngles();
    hxThread::ReturnVector(hxVec3(angles.pitch, angles.yaw, angles.roll));
}

void hxEntity::Event_RestorePosition() {
    hxVec3 origin;
    spawnArgs.GetVector("origin", "0 0 0", origin);
    hxAngles angles(0.0f, 0.0f, 0.0f);
    // A full rotation matrix wins over "angle", which supplies yaw alone.
    if (spawnArgs.FindKey("rotation") != nullptr) {
        hxMat3 rotation;
        spawnArgs.GetMatrix("rotation", "1 0 0 0 1 0 0 0 1", rotation);
        angles = rotation.ToAngles();
    } else {
        angles.yaw = spawnArgs.GetFloat("angle", "0");
    }
    RelocateTo(origin, angles, nullptr);

    for (const hxEntity* member = teamChain; member != nullptr; member = member->teamChain) {
        // The team chain also holds members bound to other members; only those bound directly to
        // this entity count.
        if (member->AttachMaster() != this || member->physics == nullptr) continue;
        const hxPhysics* memberPhysics = member->physics;
        // The checks only warn; the teleport has already happened.
        if (!memberPhysics->IsType(hxPhysics_Parametric::Type)) {
            if (memberPhysics->IsType(hxPhysics_AF::Type)) {
                gameLocal.Warning("teleported '%s' which has the articulated figure '%s' bound to it\n", name.Text(),
                                  member->NameText());
            }
        } else if (static_cast<const hxPhysics_Parametric*>(memberPhysics)->IsPusher()) {
            gameLocal.Warning("teleported '%s' which has the pushing mover '%s' bound to it\n", name.Text(),
                              member->NameText());
        }
    }
}
