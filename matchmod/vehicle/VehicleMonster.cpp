// wzVehicleMonster: the AI companion it spawns and outlives by one frame at most, the queries of
// the AI's enemy and the driver's goal, and the collision model from its keys.
#include "matchmod/vehicle/VehicleMonster.h"

#include "collision/CollisionModel.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/script/Event.h"
#include "matchmod/vehicle/VehicleAI.h"
#include "matchmod/vehicle/VehicleDriver.h"

#include <cstdio>

// Ties the vehicle to a companion entity that is held by handle, never by pointer. Spawn builds
// the companion's keys with CompanionArgs and keeps the result only if it is a wzVehicleAI;
// FrameUpdate checks the handle before doing any work and posts the vehicle's removal once it is
// empty. The queries go through DriverAI to the enemy or to the driver's path goal. A missing link
// gives an origin of zero, which a caller cannot tell from a real position at the world's origin.
HX_CLASS_DECLARATION(wzVehicle, wzVehicleMonster)

namespace {
const hxVec3 ZERO(0.0f, 0.0f, 0.0f);
constexpr const char* COMPANION_DEF = "ai_vehicle_driver";

// The entity must not be null; one without physics counts as standing at zero.
hxVec3 OriginOf(const hxEntity* entity) { return entity->physics != nullptr ? entity->physics->OriginOf(0) : ZERO; }
}  // namespace

hxDict wzVehicleMonster::CompanionArgs(const hxDict& vehicleArgs, const char* vehicleName) {
    hxDict args;
    int i = 0;
    // The match is by prefix and the keys are numbered anew, so gaps close: "target2" and
    // "target7" arrive as "target" and "target1".
    for (const hxKeyValue* kv = vehicleArgs.MatchPrefix("target"); kv != nullptr;
         kv = vehicleArgs.MatchPrefix("target", kv), i++) {
        char key[32];
        if (i == 0) {
            std::snprintf(key, sizeof(key), "target");
        } else {
            std::snprintf(key, sizeof(key), "target%d", i);
        }
        args.Set(key, kv->Value().Text());
    }
    args.Set("bind", vehicleName);
    args.Set("hide", "1");
    return args;
}

void wzVehicleMonster::Spawn() {
    hxDict args = CompanionArgs(spawnArgs, name.Text());
    // The spawn finds the class through the classname, which the definition's own keys lack.
    args.Set("classname", COMPANION_DEF);
    hxEntity* companion = gameLocal.SpawnEntityByDefName(COMPANION_DEF, &args);
    // Only a vehicle AI can drive: anything else the definition made is no companion.
    if (companion != nullptr && !companion->IsType(wzVehicleAI::Type)) {
        // The unsuitable entity is removed by event and the handle is left empty. The warning
        // below is then given, and the next FrameUpdate removes the vehicle too.
        companion->PostEventAfterMs(&EV_Remove, 0);
        companion = nullptr;
    }
    driverAI = hxEntityHandle(companion);
    if (wzVehicleAI* ai = DriverAI()) {
        ai->TakeVehicle(this);
        if (ai->physics != nullptr) ai->physics->PlaceOrigin(ZERO, -1);
    } else {
        gameLocal.Warning("Unable to find \"entityDef ai_vehicle_driver\".");
    }
}

// The type is tested on each call, because Restore sets the handle from a bare number.
wzVehicleAI* wzVehicleMonster::DriverAI() const {
    hxEntity* entity = driverAI.GetEntity();
    return entity != nullptr && entity->IsType(wzVehicleAI::Type) ? static_cast<wzVehicleAI*>(entity) : nullptr;
}

void wzVehicleMonster::FrameUpdate() {
    // The companion is a handle: once it is gone the vehicle goes too, never through a stale pointer.
    if (driverAI.GetEntity() == nullptr) {
        // The check keeps a single removal pending if FrameUpdate runs again before the event is
        // served.
        if (!EventIsPosted(&EV_Remove)) PostEventAfterMs(&EV_Remove, 0);
        return;
    }
    // The script state runs before the base update, so what it sets can take effect in the same
    // frame.
    RunStateThread();
    wzVehicle::FrameUpdate();
}

const hxEntity* wzVehicleMonster::Enemy() const {
    const wzVehicleAI* ai = DriverAI();
    return ai != nullptr ? ai->enemy.ent.GetEntity() : nullptr;
}

void wzVehicleMonster::FaceEntity(const hxEntity* entity) {
    if (entity == nullptr || physics == nullptr) return;
    // The vertical part is kept, so a target higher up pitches the vehicle as well as turning it.
    hxVec3 dir = OriginOf(entity) - VehicleOrigin();
    if (dir.LengthSqr() > 0.0f) dir.Normalize();
    physics->PlaceAxis(dir.ToMat3(), -1);
}

// The offset points at the aim height, not at the enemy's origin: from (0, 0, 0) to an enemy at
// (100, 0, 0) it is (100, 0, 36). Without an enemy it is plain zero, with no height added.
hxVec3 wzVehicleMonster::EnemyOffset() const {
    const hxEntity* enemy = Enemy();
    if (enemy == nullptr) return ZERO;
    return OriginOf(enemy) - VehicleOrigin() + hxVec3(0.0f, 0.0f, ENEMY_AIM_HEIGHT);
}

hxVec3 wzVehicleMonster::EnemyOrigin() const {
    const hxEntity* enemy = Enemy();
    return enemy != nullptr ? OriginOf(enemy) : ZERO;
}

hxVec3 wzVehicleMonster::GoalOrigin() const {
    const wzVehicleAI* ai = DriverAI();
    // The goal belongs to the driver, not to the AI, so the AI is asked for its driver first. A
    // driver that is no wzVehicleDriver has no path goal to read.
    const hxEntity* entity = ai != nullptr ? ai->Driver() : nullptr;
    if (entity == nullptr || !entity->IsType(wzVehicleDriver::Type)) return ZERO;
    const hxEntity* goal = static_cast<const wzVehicleDriver*>(entity)->pathGoal.stop.GetEntity();
    return goal != nullptr ? OriginOf(goal) : ZERO;
}

// With no goal, GoalOrigin is zero and this returns the vehicle's origin negated: (-100, 0, 0) for
// a vehicle at (100, 0, 0). EnemyOffset gives zero in the like case.
hxVec3 wzVehicleMonster::GoalOffset() const { return GoalOrigin() - VehicleOrigin(); }

void wzVehicleMonster::LoadCollisionModel(hxPhysics* physicsObject) {
    if (physicsObject == nullptr) return;
    const char* clipName = spawnArgs.GetString("clipmodel", "");
    const float density = spawnArgs.GetFloat("density", "1");
    hxClipModel* model = nullptr;
    if (clipName[0] != '\0') {
        hxTraceModel trm;
        if (collisionModelManager == nullptr ||
            !collisionModelManager->TrmFromModel(gameLocal.mapFileName.Text(), clipName, trm)) {
            gameLocal.Error("wzVehicleMonster '%s': cannot load collision model %s", name.Text(), clipName);
            return;
        }
        model = new hxClipModel(trm);
    } else {
        const hxClipModel* current = physics != nullptr ? physics->ClipModelAt(0) : nullptr;
        if (current == nullptr) return;
        // Without a "clipmodel" key the entity's present model is copied, so physicsObject gets
        // one of its own rather than sharing it.
        model = new hxClipModel(*current);
    }
    physicsObject->SetClipModel(model, density, 0, true);
    // No mass, or a negative one, keeps the collision model's own.
    const float mass = spawnArgs.GetFloat("mass", "0");
    // Comes after SetClipModel, so that a mass from the keys replaces the one that follows from
    // density.
    if (mass > 0.0f) physicsObject->AssignMass(mass, -1);
}

// The companion's handle is all this class adds; DriverAI resolves it again after loading.
void wzVehicleMonster::Save(hxSaveGame* savefile) const { savefile->WriteInt(driverAI.GetSpawnId()); }

void wzVehicleMonster::Restore(hxRestoreGame* savefile) {
    int32_t id = 0;
    savefile->ReadInt(id);
    driverAI.SetSpawnId(id);
}
