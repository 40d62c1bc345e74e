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

// Game time plus an offset, held inside int range.
int32_t Monster_TimeAfter(int64_t offset);
// A burst's length: minShots plus a draw over the span to maxShots (none when the span is
// empty), times the aggression scale, truncated inside int range.
int32_t Monster_RollShots(int32_t minShots, int32_t maxShots, float aggressiveScale);
// The torso channel's current anim is the named one (without regard to case), or with contains
// its name holds the text.
bool Monster_TorsoAnimIs(hxEntity& entity, const char* anim, bool contains);
// Stages 1 and 2 of the harvesters' forward spray: a loop anim after the start, then one to
// three loops in all (another while the enemy is in view and a draw is odd) before the end anim.
int Monster_SprayLoopStage(hxAI& ai, int stage, int32_t& sprayLoops);

// A melee monster standing in melee range whose melee attack keeps failing (for other reasons
// than its timers or chance): true once that has lasted over 2500 ms, when it may shoot again.
// `stallTime` holds when the stand began, 0 while it does not stand so.
bool Monster_MeleeStalled(hxAI& ai, int32_t& stallTime);

// A torso state's 90-degree turn: the anim plays while the AI turns; it ends once the AI stops
// moving or the anim ends (with `whileAnimPlays`, also once another torso anim plays), and then
// answers SRESULT_DONE, after which the caller sets its pause before the next turn.
int Monster_TurnStage(hxAI& ai, const hxStateParms& parms, const char* anim, bool whileAnimPlays);

// A torso state's shot loop after its start anim (stages 1-4): the start anim ends, then `loop`
// plays once a shot while shots remain and the enemy, when seen, stays in view; `end` closes it.
int Monster_ShotLoopStage(hxAI& ai, int stage, int32_t& shots, const char* loop, const char* end);
