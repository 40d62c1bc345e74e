// hxPlayerStart, a spot where a player enters the match (its "team" key names the team that may
// use it); it leaves the game-local lists it is in when it is deleted, so no list holds a spot of
// a cleared map. The location entity is in Portal.h, the static entity in StaticEntity.h.
#pragma once

#include "matchmod/entity/Entity.h"
#include "matchmod/mapents/Portal.h"
#include "matchmod/mapents/StaticEntity.h"

class hxPlayerStart : public hxEntity {
    HX_CLASS_PROTOTYPE(hxPlayerStart)

public:
    ~hxPlayerStart() override;
    void Spawn() {}
};

// The radio-chatter entity that holds the radio HUD; no entity at load.
extern hxEntityHandle radioChatterEntity;
