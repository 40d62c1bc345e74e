// wzModviewModel: an actor for looking at a character's model, placed by class name; it speaks
// the line a spawn key names.
#pragma once

#include "matchmod/actor/Actor.h"

class wzModviewModel : public hxActor {
    HX_CLASS_PROTOTYPE(wzModviewModel)

public:
    // "speak": the line of the named spawn key, lip-synced by the head or played as a sound.
    void Event_Speak(const char* key);
};
