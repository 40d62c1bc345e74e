// hxTrigger and its kinds: volumes that fire their targets and script calls when touched or
// activated (multi, entity-name, hurt), and activation-driven ones (timer, count, fade, touch).
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/script/ScriptFuncUtility.h"

#include <cstdint>

class hxPlayer;
class hxScriptFunction;
struct hxTrace;

extern const hxEventDef EV_TriggerEnable;
extern const hxEventDef EV_TriggerDisable;
extern const hxEventDef EV_TriggerAction;
extern const hxEventDef EV_Timer;

// Contents bits of the family.
constexpr int TRIGGER_CONTENTS = 4096;
constexpr int TRIGGER_PROJECTILE_CONTENTS = 512;
constexpr int TRIGGER_FLASHLIGHT_CONTENTS = 32768;

class hxTrigger : public hxEntity {
    HX_CLASS_PROTOTYPE(hxTrigger)

public:
    hxTrigger() { scriptFunctions.SetGranularity(16); }
    // The script calls last first, each with its texts; the list is left empty.
    ~hxTrigger() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    virtual void Enable();
    virtual void Disable();

    // Every script call, last first, with the activator as parameter 0; without one the world
    // entity stands in, so each call still gets the entity its first parameter expects.
    void CallScript(hxEntity* activator);
    const hxScriptFunction* FirstScriptFunction() const;
    // Exactly one target, and it is a player start: a teleporter.
    bool HasSinglePlayerStartTarget() const;
    static void DrawDebugInfo();

    // b spread by s with the game's generator: b + s * c, c in [-1, 1); always one draw.
    static float Spread(float base, float spread);
    // Seconds to game milliseconds, nearest, halves to even, clamped to an int32.
    static int SecondsToGameMs(float seconds);
    // "'name' at (x y z)" as the family's messages write it.
    hxStr Where() const;
    // "wait", "random", "delay" and "random_delay", a spread cut below what it spreads with the
    // class's warning.
    void ReadRepeatTimes(const char* className, float& wait, float& random, float& delay, float& randomDelay) const;

    hxList<wzScriptFuncUtility> scriptFunctions;

protected:
    void Event_Enable() { Enable(); }
    void Event_Disable() { Disable(); }
};

class hxTrigger_Multi : public hxTrigger {
    HX_CLASS_PROTOTYPE(hxTrigger_Multi)

public:
    hxTrigger_Multi() { zonePlayers.SetGranularity(16); }
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    // The control-zone evaluation (TriggerZones.cpp); nothing else runs in the frame.
    void FrameUpdate() override;

    bool PassesFacing(const hxEntity* entity) const;
    void TriggerAction(hxEntity* activator);
    // The situation code of a change of controller (-1 nobody, 0 or 1 a team, 2 contested).
    static int ZoneSituationCode(int previous, int controller);
    // The buy-zone flags and the control-zone roster for an accepted touch of a player.
    void NoteZoneTouch(hxPlayer* player);
    void EvaluateControlZone();
    // The spectator's last pass-through stamp (0 none), shared with the doors it passes: kept by
    // client slot for the player entity that set it.
    static int SpectatorTouchTime(const hxPlayer* player);
    static void SetSpectatorTouchTime(const hxPlayer* player, int time);

    float wait = 0.0f;
    float random = 0.0f;
    float delay = 0.0f;
    float randomDelay = 0.0f;
    int32_t nextTriggerTime = 0;
    hxStr requiredItem;   // "requires"; the word is the language's own
    int32_t removeItem = 0;
    bool touchClient = false;
    bool touchOther = false;
    bool onlyVehicle = false;
    bool allowSpectators = false;
    bool triggerFirst = false;
    bool triggerWithSelf = false;
    int32_t buyZone = 0;
    int32_t controlZone = 0;
    int32_t zoneController = -1;
    hxList<hxPlayer*> zonePlayers;

protected:
    void ArmAndFire(hxEntity* activator);
    void Event_FindTargets();
    void Event_Touch(hxEntity* other, const hxTrace* trace);
    void Event_SpectatorTouch(hxEntity* other, const hxTrace* trace);
    void Event_Activate(hxEntity* activator);
    void Event_TriggerAction(hxEntity* activator) { TriggerAction(activator); }
    void Event_EarthOrvan(float lineOfSight);
};

class hxTrigger_EntityName : public hxTrigger {
    HX_CLASS_PROTOTYPE(hxTrigger_EntityName)

public:
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    bool PassesName(const hxEntity* entity) const;
    void TriggerAction(hxEntity* activator);

    float wait = 0.0f;
    float random = 0.0f;
    float delay = 0.0f;
    float randomDelay = 0.0f;
    int32_t nextTriggerTime = 0;
    bool triggerFirst = false;
    hxStr entityName;

protected:
    void ArmAndFire(hxEntity* activator);
    void Event_Touch(hxEntity* other, const hxTrace* trace);
    void Event_Activate(hxEntity* activator);
    void Event_TriggerAction(hxEntity* activator) { TriggerAction(activator); }
};

class hxTrigger_Timer : public hxTrigger {
    HX_CLASS_PROTOTYPE(hxTrigger_Timer)

public:
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void Enable() override;
    void Disable() override;

    float random = 0.0f;
    float wait = 0.0f;
    bool on = false;
    float delay = 0.0f;
    hxStr onName;
    hxStr offName;

protected:
    void Event_Timer();
    void Event_Activate(hxEntity* activator);
};

class hxTrigger_Count : public hxTrigger {
    HX_CLASS_PROTOTYPE(hxTrigger_Count)

public:
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    int32_t goal = 0;
    int32_t count = 0;
    float delay = 0.0f;

protected:
    void Event_Activate(hxEntity* activator);
    void Event_TriggerAction(hxEntity* activator);
};

class hxTrigger_Hurt : public hxTrigger {
    HX_CLASS_PROTOTYPE(hxTrigger_Hurt)

public:
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    bool on = false;
    float delay = 0.0f;
    int32_t nextTime = 0;
    bool playerOnly = false;

protected:
    void Event_Touch(hxEntity* other, const hxTrace* trace);
    void Event_Activate(hxEntity*) { on = !on; }
};

class hxTrigger_Fade : public hxTrigger {
    HX_CLASS_PROTOTYPE(hxTrigger_Fade)

public:
    void Spawn() {}

protected:
    void Event_Activate(hxEntity* activator);
};

// Searches its own volume each frame while on; its shape is out of the clip world.
class hxTrigger_Touch : public hxTrigger {
    HX_CLASS_PROTOTYPE(hxTrigger_Touch)

public:
    ~hxTrigger_Touch() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void FrameUpdate() override;
    void Enable() override { EnableThinking(TH_THINK); }
    void Disable() override { DisableThinking(TH_THINK); }
    void TouchEntities();

    hxClipModel* clipModel = nullptr;
    int32_t filterTeam = -1;

protected:
    void Event_Activate(hxEntity* activator);
};
