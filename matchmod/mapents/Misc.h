// The small map entities' common header: the player start is in PlayerStart.h, the location
// entity in Portal.h, the static entity in StaticEntity.h.
#pragma once

#include "matchmod/entity/Entity.h"
#include "matchmod/mapents/Damagable.h"
#include "matchmod/mapents/PlayerStart.h"
#include "matchmod/mapents/Portal.h"
#include "matchmod/mapents/StaticEntity.h"

// Switches a force field on or off.
extern const hxEventDef EV_Toggle;

// The radio chatter's end of a message, posted with the player.
extern const hxEventDef EV_Resetradiohud;

// The radio-chatter entity that holds the radio HUD; no entity at load.
extern hxEntityHandle radioChatterEntity;
