// Map entities that mark places: hxPlayerStart, a spot where a player enters the match (its
// "team" key names the team that may use it).
#pragma once

#include "matchmod/Entity.h"

class hxPlayerStart : public hxEntity {
    HX_CLASS_PROTOTYPE(hxPlayerStart)

public:
    void Spawn() {}
};
