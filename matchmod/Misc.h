// Map entities that mark places: hxPlayerStart, a spot where a player enters the match (its
// "team" key names the team that may use it), and hxLocationEntity, which names the render-world
// areas it is in and is connected to (its "location" key). Each leaves the game-local lists it
// is in when it is deleted, so no list holds a spot or location of a cleared map.
// hxStaticEntity is a map entity that is only its model and clip model.
#pragma once

#include "matchmod/entity/Entity.h"

class hxStaticEntity : public hxEntity {
    HX_CLASS_PROTOTYPE(hxStaticEntity)

public:
    void Spawn() {}
};

class hxPlayerStart : public hxEntity {
    HX_CLASS_PROTOTYPE(hxPlayerStart)

public:
    ~hxPlayerStart() override;
    void Spawn() {}
};

class hxLocationEntity : public hxEntity {
    HX_CLASS_PROTOTYPE(hxLocationEntity)

public:
    ~hxLocationEntity() override;
    void Spawn() {}

    // The name players are shown.
    const char* GetLocation() const { return spawnArgs.GetString("location"); }
};

// The radio-chatter entity that holds the radio HUD; no entity at load.
extern hxEntityHandle radioChatterEntity;
