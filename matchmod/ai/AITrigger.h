// wzAITrigger: a map entity that watches a group of AI characters and fires its targets once
// enough of them are dead, inside their tethers or standing still.
#pragma once

#include "baselib/containers/List.h"
#include "matchmod/entity/Entity.h"

#include <cstdint>

class wzAITrigger : public hxEntity {
    HX_CLASS_PROTOTYPE(wzAITrigger)

public:
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    void ResolveTargets() override;
    // The frame's check: true when the trigger fired.
    bool CheckGroup();
    bool IsArmed() const { return nextCheckTime != -1; }

    void Event_Activate(hxEntity* activator);
    void Event_AppendFromSpawner(hxEntity* spawner, hxEntity* spawned);

    hxList<hxEntityHandle> ais;
    // Spawners among the targets, held only by handle: while one exists the trigger waits.
    hxList<hxEntityHandle> spawners;
    bool conditionDead = false;
    bool conditionTether = false;
    bool conditionStop = false;
    int32_t wait = -1;
    int32_t nextCheckTime = -1;
    float percent = 1.0f;
};
