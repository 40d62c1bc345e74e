// wzVehicleDriver's movement arithmetic: the products it stores in a user command's signed bytes
// and how far along its path it is.
#pragma once

#include "matchmod/entity/Entity.h"

#include <cstdint>

class hxSaveGame;
class hxRestoreGame;

// A movement product as the signed byte a user command holds, clamped to -127..127: storing 200
// as it stood wrapped to -56 and reversed the vehicle.
int8_t VehicleDriverMoveByte(float product);

// The fraction of the way done, 1 when the start distance is 0 (already there).
float VehicleDriverArrivalRatio(float distance, float startDistance);

// A goal of the driver: the path stop and how it approaches it.
struct wzDriverGoal {
    hxEntityHandle stop;
    float startDistance = 0.0f;
    float minDistance = 0.0f;
    float throttle = 0.0f;
    bool leaveVehicle = false;
};

// The goal's 20-byte save record, written field by field so it never depends on the struct's
// layout: int32 handle, three float32, one byte, three zero bytes.
void WriteDriverGoal(hxSaveGame* savefile, const wzDriverGoal& goal);
void ReadDriverGoal(hxRestoreGame* savefile, wzDriverGoal& goal);

#include "matchmod/actor/Actor.h"
#include "framework/UsercmdGen.h"
#include "matchmod/script/ScriptFuncUtility.h"

class wzVehicle;

// wzVehicleDriver: an invisible scripted actor in a vehicle's driver seat that drives along a
// chain of path stops, keeps formation behind a leader and fires when a script asks.
class wzVehicleDriver : public hxActor {
    HX_CLASS_PROTOTYPE(wzVehicleDriver)

public:
    enum LeaderState : int32_t { LEADER_CONTINUE = 0, LEADER_SLOW_DOWN = 1, LEADER_WAIT = 2 };
    static constexpr int32_t PATH_CHOICE_CHOOSER = 4;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    void SubmitVisuals() override {}

    void SetGoal(hxEntity* entity, float radius, int exitRequest);
    void SetLeader(hxEntity* entity);
    void StopMove();
    hxEntity* ChooseNextNode(hxEntity* stop);
    static bool IsPathStop(const hxEntity* entity);
    // The seated vehicle, null when the seat reference no longer resolves.
    wzVehicle* SeatedVehicle() const;

    wzDriverGoal pathGoal;
    wzDriverGoal lastGoal;
    float speedScale = 1.0f;
    hxEntityHandle faceTarget;
    hxEntityHandle lookTarget;
    hxEntityHandle leader;
    int32_t leaderState = LEADER_CONTINUE;
    float decelDistance = 0.0f;
    float followMinDistance = 0.0f;
    bool tooClose = false;
    float fireUntil = 0.0f;
    wzScriptFuncUtility scriptCall;
    bool moving = false;
    int32_t pathChoice = 0;
    hxEntityHandle pathChooser;
    hxVec3 choiceOrigin{0.0f, 0.0f, 0.0f};
    float forwardThrust = 0.0f;
    float rightThrust = 0.0f;

private:
    struct Heading {
        hxVec3 flatTarget;
        hxVec3 dir;
        float fwdDot = 0.0f;
        float leftDot = 0.0f;
        float dist = 0.0f;
    };
    bool TargetDirection(const hxEntity* entity, Heading& out) const;
    void UpdateLookAngles(hxUserCmd& cmd) const;
    void ReadThrusts(const hxEntity* vehicleEntity);
    void RunStopScript(hxEntity* stop, const char* key);
    // Reads the seat's input, lets the change act on it, adds look angles and buttons, hands it back.
    template <typename F>
    void Steer(F&& change);
    void LeaveVehicle();
    void FollowPath(wzVehicle* v);
    // The g_debugVehicleDriver drawings of the leader and of the goal's targets.
    void DrawLeaderDebug() const;
    void DrawGoalTargetsDebug(const hxEntity* goal) const;

    void Event_PostSpawn();
    void Event_EnterVehicle(hxEntity* entity);
    void Event_ExitVehicle(int force);
    void Event_ScriptedMove(hxEntity* entity, float radius, int exitRequest);
    void Event_ScriptedDone();
    void Event_ScriptedStop() { StopMove(); }
    void Event_Activate(hxEntity* activator);
    void Event_Speed(float scale) { speedScale = scale; }
    void Event_FireWeapon(float weapon, float seconds);
    void Event_FaceEntity(hxEntity* entity);
    void Event_LookAt(hxEntity* entity) { lookTarget = hxEntityHandle(entity); }
    void Event_SetLeader(hxEntity* entity) { SetLeader(entity); }
    void Event_FollowOffset(const hxVec3* offset);
};
