// wzCTF_AssaultPoint: a capturable point of an arena flag game's chain between the two bases,
// taken in order outward from a team's own base by a player carrying the opposing flag.
// wzCTFAssaultPlayerStart: a team spawn that joins its team's list when its point is captured.
#pragma once

#include "matchmod/mapents/Misc.h"
#include "matchmod/entity/Entity.h"

class hxClipModel;
struct hxTrace;

class wzCTF_AssaultPoint : public hxEntity {
    HX_CLASS_PROTOTYPE(wzCTF_AssaultPoint)

public:
    ~wzCTF_AssaultPoint() override;
    void Spawn();
    // Resolves both neighbours, numbers the chain from its marine end and builds the touch box.
    void PostSpawn();
    void ResetIndices();
    void Touch(hxEntity* other, const hxTrace* trace);
    void ResetToNeutral();
    // From the start point toward the team's base to its first point of that team, whose
    // targets fire; at most the chain's length of steps.
    static void FireFrontSpawns(wzCTF_AssaultPoint* start, int team);
    void ApplyOwnerSkin();

    hxEntityHandle targetVornakAP;
    hxEntityHandle targetMarineAP;
    int owner = 2;
    int chainIndex = 0;
    bool linked = false;
    hxClipModel* triggerClip = nullptr;   // the physics' clip model once linked

private:
    static wzCTF_AssaultPoint* AsPoint(const hxEntityHandle& handle);
};

class wzCTFAssaultPlayerStart : public hxPlayerStart {
    HX_CLASS_PROTOTYPE(wzCTFAssaultPlayerStart)

public:
    void Spawn();
    void Event_Activate(hxEntity* activator);
    int team = -1;
};
