// hxCamera: an entity that can drive the local player's view during a cinematic or show the
// portal sky. The game-local object reads its spawn arguments ("disconnect", "ignore_enemies").
#pragma once

#include "matchmod/entity/Entity.h"

// The camera's family numbers these; the effect entity answers them too.
extern const hxEventDef EV_Start;
extern const hxEventDef EV_Stop;
extern const hxEventDef EV_IsActive;

class hxCamera : public hxEntity {
    HX_CLASS_PROTOTYPE(hxCamera)

public:
    void Spawn() {}
};
