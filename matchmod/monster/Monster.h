// What every monster class shares: reading its spawn keys (counts and rates held inside int
// range), reporting its combat actions in the debug values, its state-table entries and the
// small effect helpers its states use.
#pragma once

#include "matchmod/ai/AI.h"

#include <cstdint>

class hxDict;

// A monster state-table entry: the state name and the class's member function.
#define MONSTER_STATE(className, stateName, function) \
    {stateName, static_cast<hxStateFunc>(&className::function)}

using hxDebugValueCallback = void (*)(const char* className, const char* key, const char* value, void* data);

// An integer key: the text's value clamped into int range (out-of-range text does not wrap);
// text that is no number reads as 0.
int32_t Monster_IntKey(const hxDict& args, const char* key, const char* defaultText);
// A rate key given in seconds, held in milliseconds: rounded to the nearest, inside int range.
int32_t Monster_SecondsKeyMs(const hxDict& args, const char* key, const char* defaultText);
// A joint count from a key, kept inside the array that holds the joints.
int32_t Monster_JointCountKey(const hxDict& args, const char* key, const char* defaultText, int arraySize);

// One debug pair for a combat action: (prefix, key, the action's status text).
void Monster_ReportAction(hxDebugValueCallback callback, void* data, const char* prefix, const char* key,
                          const wzAICombatAction& action);
const char* Monster_FlagText(bool value);

// The effect a spawn key names played on a joint of the entity (nothing for a missing joint
// or key); the effect or null.
wzClientEffect* Monster_EffectOnJoint(hxEntity& entity, const char* key, const char* jointName, bool loop);
// The world position of a named joint now; the physics centre when the model has no such joint.
hxVec3 Monster_JointOrigin(hxEntity& entity, const char* jointName);
// An axis whose first row is the given direction.
hxMat3 Monster_AxisAlong(const hxVec3& direction);
