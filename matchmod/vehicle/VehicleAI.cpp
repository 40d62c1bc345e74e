// wzVehicleAI: its driver, the first and every later path stop it sends the driver to, and the
// local player (or, on a dedicated server, the enemy it found) as the enemy while the driver is
// seated.
#include "matchmod/vehicle/VehicleAI.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AIMoveState.h"
#include "matchmod/script/Thread.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehicleDriver.h"

namespace {
// Names the driver's and the vehicle's families hold: registered by name, these share them.
const hxEventDef EV_AIChoosePathTarget("choosePathTarget", "e", 'e');
const hxEventDef EV_AIEnterVehicle("enterVehicle", "e");
const hxEventDef EV_AIScriptedMove("scriptedMove", "efd");
const hxEventDef EV_AILock("lock", "d");

hxVec3 OriginOf(const hxEntity* entity) {
    return entity->physics != nullptr ? entity->physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
}
}  // namespace

HX_CLASS_DECLARATION_EVENTS(hxAI, wzVehicleAI)
HX_EVENT(EV_AIChoosePathTarget, wzVehicleAI::Event_ChoosePathTarget)
HX_END_CLASS

void wzVehicleAI::Spawn() {
    hxEntity* driver = gameLocal.SpawnEntityType(wzVehicleDriver::Type);
    vehicleDriver = hxEntityHandle(driver);
}

void wzVehicleAI::ChooseMoveType() { ChangeMoveType(MOVETYPE_VEHICLE); }

hxEntity* wzVehicleAI::NearestPathStop(const hxVec3& point) {
    hxEntity* best = nullptr;
    float bestDistance = 0.0f;
    for (hxEntity* stop = gameLocal.FindEntityUsingDef(nullptr, PATH_STOP_DEF); stop != nullptr;
         stop = gameLocal.FindEntityUsingDef(stop, PATH_STOP_DEF)) {
        const float distance = (OriginOf(stop) - point).LengthSqr();
        if (best == nullptr || distance < bestDistance) {
            best = stop;
            bestDistance = distance;
        }
    }
    return best;
}

void wzVehicleAI::TakeVehicle(wzVehicle* vehicle) {
    const hxKeyValue* target = spawnArgs.MatchPrefix("target");
    hxEntity* entity = vehicleDriver.GetEntity();
    if (entity == nullptr || !entity->IsType(wzVehicleDriver::Type) || vehicle == nullptr) return;
    auto* driver = static_cast<wzVehicleDriver*>(entity);
    driver->ProcessEvent(&EV_AIEnterVehicle, static_cast<hxEntity*>(vehicle));
    driver->pathChoice = wzVehicleDriver::PATH_CHOICE_CHOOSER;
    driver->pathChooser = hxEntityHandle(this);
    vehicle->ProcessEvent(&EV_AILock, 1);
    vehicle->team = team;
    driver->team = team;
    hxEntity* first = target != nullptr ? gameLocal.FindEntity(target->Value().Text()) : NearestPathStop(OriginOf(this));
    driver->ProcessEvent(&EV_AIScriptedMove, first, 0.0f, 0);
}

void wzVehicleAI::MoveCustom() {
    hxEntity* entity = vehicleDriver.GetEntity();
    if (entity == nullptr || !entity->IsType(wzVehicleDriver::Type)) return;
    auto* driver = static_cast<wzVehicleDriver*>(entity);
    // The end of a path, or a stop whose targets are all gone: the nearest stop is the next goal.
    if (driver->pathGoal.stop.GetEntity() != nullptr) return;
    driver->ProcessEvent(&EV_AIScriptedMove, NearestPathStop(OriginOf(this)), 0.0f, 0);
}

void wzVehicleAI::FrameUpdate() {
    hxAI::FrameUpdate();
    // An enemy dropped for dying leaves its mark: the mark asks for a new look, and is spent here.
    if (enemy.ent.GetEntity() == nullptr || enemy.fl.dead) {
        enemy.fl.dead = false;
        LookForEnemy(true, false);
    }
    hxEntity* entity = vehicleDriver.GetEntity();
    if (entity == nullptr || !entity->IsType(wzVehicleDriver::Type)) return;
    wzVehicle* vehicle = static_cast<wzVehicleDriver*>(entity)->SeatedVehicle();
    if (vehicle == nullptr) return;
    if (hxPlayer* player = gameLocal.GetLocalPlayer()) SetEnemy(player);
    // A dedicated server has no local player: the enemy the look found stays, or the AI of a
    // networked game would never fight.
    const hxEntity* target = enemy.ent.GetEntity();
    if (target != nullptr) enemy.range = (OriginOf(vehicle) - OriginOf(target)).Length();
}

void wzVehicleAI::Event_ChoosePathTarget(hxEntity*) { hxThread::ReturnEntity(nullptr); }

void wzVehicleAI::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(vehicleDriver.GetSpawnId());
    savefile->WriteInt(choiceFlags);
}

void wzVehicleAI::Restore(hxRestoreGame* savefile) {
    int32_t id = 0;
    savefile->ReadInt(id);
    vehicleDriver.SetSpawnId(id);
    savefile->ReadInt(choiceFlags);
}
