// Trembling entities: hxShaking rocks its model about its own axis on a never-ending sine, and
// hxEarthOrvan is a tremor source that sounds, fires its targets, tells nearby entities and pushes
// physics objects in step with the shake the local player hears.
#pragma once

#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics_Parametric.h"

class hxShaking : public hxEntity {
    HX_CLASS_PROTOTYPE(hxShaking)

public:
    hxShaking() = default;
    ~hxShaking() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void StartRocking();

    hxPhysics_Parametric rockingPhysics;
    bool shaking = false;

private:
    void Event_Activate(hxEntity* activator);
};

class hxEarthOrvan : public hxEntity {
    HX_CLASS_PROTOTYPE(hxEarthOrvan)

public:
    // The push's reach around the tremor and its strength per unit of shake.
    static constexpr float PUSH_RADIUS = 256.0f;
    static constexpr float PUSH_SCALE = 1500.0f;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void FrameUpdate() override;

    // Posts "earthorvan" to the entities within the radius whose "orvanChance" is not 0.
    void AffectEntities(float radius);

    int32_t earliestNextTime = 0;
    int32_t pushUntil = 0;
    float repeatDelay = 0.0f;
    float repeatSpread = 0.0f;
    bool waitsForTrigger = false;
    bool centredOnPlayer = false;
    bool switchedOff = false;
    float pushDuration = 0.0f;

private:
    // The next activation of a self-repeating tremor, after the delay spread by a fresh draw.
    void ScheduleRepeat();
    void Event_Activate(hxEntity* activator);
};
