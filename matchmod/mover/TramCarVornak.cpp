// The Vornak tram car's chase: its target from "enemy", the side looks that find it, keeping pace
// beside it with the horn, and its save record.
#include "matchmod/mover/TramCarVornak.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AI.h"
#include "matchmod/mover/SplinePath.h"

#include <cstdint>

namespace {

constexpr int LOOK_AGAIN_MS = 100;
constexpr int PACE_AGAIN_MS = 3000;

}  // namespace

const hxStateCallback wzTramCar_Vornak::vornakStates[] = {
    {"LookingForTarget", static_cast<hxStateFunc>(&wzTramCar_Vornak::State_LookingForTarget)},
    {"TargetInSight", static_cast<hxStateFunc>(&wzTramCar_Vornak::State_TargetInSight)},
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_EVENTS_STATES(wzTramCar, wzTramCar_Vornak, wzTramCar_Vornak::vornakStates)
HX_EVENT(EV_PostSpawn, wzTramCar_Vornak::PostSpawn)
HX_END_CLASS

wzTramCar_Vornak::wzTramCar_Vornak() = default;

wzTramCar_Vornak::~wzTramCar_Vornak() { targetSearchThread.Clear(true); }

void wzTramCar_Vornak::Spawn() {
    SetTarget(nullptr);
    SetupStateThread(targetSearchThread, "targetSearch");
    targetSearchThread.SetState("LookingForTarget");
}

// The type check here is what lets State_TargetInSight cast the target to wzSplineMover without a
// test of its own.
void wzTramCar_Vornak::SetTarget(hxEntity* entity) {
    target = entity != nullptr && entity->IsType(wzSplineMover::Type) ? hxEntityHandle(entity) : hxEntityHandle();
}

void wzTramCar_Vornak::PostSpawn() {
    hxEntity* enemy = gameLocal.FindEntity(spawnArgs.GetString("enemy", ""));
    SetTarget(enemy);
    for (int i = occupants.Num() - 1; i >= 0; i--) {
        // Walking backwards keeps RemoveIndex from shifting entries that are still to be visited.
        if (occupants[i].GetEntity() == nullptr) occupants.RemoveIndex(i);
    }
    for (int i = occupants.Num() - 1; i >= 0; i--) {
        hxEntity* occupant = occupants[i].GetEntity();
        // The occupants get the entity found by name, even where SetTarget turned it down for not
        // being a spline mover.
        if (occupant != nullptr && occupant->IsType(hxAI::Type)) static_cast<hxAI*>(occupant)->SetEnemy(enemy);
    }
    wzSplineMover::OnPostSpawn();
}

void wzTramCar_Vornak::AvoidCollisions() { targetSearchThread.Execute(); }

bool wzTramCar_Vornak::TargetInSight() {
    const hxEntity* chased = target.GetEntity();
    if (chased == nullptr) return false;
    for (float yaw : {60.0f, -60.0f}) {
        hxList<wzSplineMover*> seen;
        SideLook(yaw, seen);
        for (int i = 0; i < seen.Num(); i++) {
            if (seen[i] == chased) return true;
        }
    }
    return false;
}

int wzTramCar_Vornak::State_LookingForTarget(const hxStateParms&) {
    hxList<wzSplineMover*> ahead;
    // With a tram ahead the pass ends here: no search and no speed change, just another try 100 ms
    // later.
    if (CheckTramsAhead(ahead)) return SRESULT_DELAY(LOOK_AGAIN_MS);
    if (TargetInSight()) {
        targetSearchThread.SetState("TargetInSight");
        return SRESULT_DONE;
    }
    SetSpeed(GetIdealSpeed());
    return SRESULT_DELAY(LOOK_AGAIN_MS);
}

int wzTramCar_Vornak::State_TargetInSight(const hxStateParms& parms) {
    hxEntity* entity = target.GetEntity();
    // Sight is tested again on each run, so while pacing, a lost target is noticed at the next
    // run, some 3000 ms later.
    if (entity == nullptr || !TargetInSight()) {
        targetSearchThread.SetState("LookingForTarget");
        return SRESULT_DONE;
    }
    wzSplineMover* chased = static_cast<wzSplineMover*>(entity);
    if (parms.stage == 0) {
        // Done once per entry: the car keeps to the track it is on and takes half the target's
        // speed, so 400 gives 200, until the pacing below takes over.
        SetIdealTrack(CurrentTrackIndex());
        SetSpeed(chased->GetSpeed() * 0.5f);
        idealTrackThread.SetState("AssignedTrack");
        StartSoundByKey("snd_horn", 0, 0, false, nullptr);
        return SRESULT_STAGE(1);
    }
    hxList<wzSplineMover*> ahead;
    if (!CheckTramsAhead(ahead)) {
        hxVec3 d = chased->physicsObj.OriginOf(0) - physicsObj.OriginOf(0);
        if (d.LengthSqr() > 0.0f) d.Normalize();
        const float f = d * physicsObj.AxisOf(0)[0];
        const float extra = RandomFloatRange(0.0f, 0.1f) * chased->GetIdealSpeed();
        // f is the cosine between the car's first axis and the direction to the target, so its
        // sign tells ahead from behind. With an ideal speed of 300 and a draw of 0.05, extra is
        // 15: the car does 315 when the target is ahead and 285 when it is behind. A zero distance
        // or a NaN takes the faster branch.
        SetSpeed(chased->GetIdealSpeed() + (f >= 0.0f || f != f ? extra : -extra));
    }
    return SRESULT_DELAY(PACE_AGAIN_MS);
}

void wzTramCar_Vornak::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(target.GetSpawnId());
    targetSearchThread.Save(savefile);
}

void wzTramCar_Vornak::Restore(hxRestoreGame* savefile) {
    int32_t id = 0;
    savefile->ReadInt(id);
    targetSearchThread.Restore(savefile, this);
    // The id is applied only after the whole record was read, so a failed load keeps the old
    // target.
    if (savefile->Failed()) return;
    target.SetSpawnId(id);
}
