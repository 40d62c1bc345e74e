// hxTrigger_EntityName: the wait, delay and arming rules of the multi trigger for the one entity
// its "entityname" names (or, with "excludeEntityName", for every other entity).
#include "matchmod/mapents/Trigger.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"

// Touches and activations pass the same lock and name test before ArmAndFire, which either fires
// at once or posts EV_TriggerAction; both ways end in TriggerAction. nextTriggerTime is the shared
// lock: ArmAndFire closes it, and TriggerAction then sets when it reopens or, for a negative wait,
// posts the removal. While triggerFirst is set touches do nothing, until one passing activation
// clears it.
HX_CLASS_DECLARATION_EVENTS(hxTrigger, hxTrigger_EntityName)
HX_EVENT(EV_Touch, hxTrigger_EntityName::Event_Touch)
HX_EVENT(EV_Activate, hxTrigger_EntityName::Event_Activate)
HX_EVENT(EV_TriggerAction, hxTrigger_EntityName::Event_TriggerAction)
HX_END_CLASS

void hxTrigger_EntityName::Spawn() {
    ReadRepeatTimes("hxTrigger_EntityName", wait, random, delay, randomDelay);
    triggerFirst = spawnArgs.GetBool("triggerFirst", "0");
    entityName = spawnArgs.GetString("entityname", "");
    if (entityName.Length() == 0) {
        gameLocal.Error("hxTrigger_EntityName %s doesn't have 'entityname' key specified", Where().Text());
    }
    nextTriggerTime = 0;
    // Event_Touch has no test for "noTouch"; the key works only by leaving the trigger contents
    // unassigned here.
    if (!spawnArgs.GetBool("noTouch", "0")) physics->AssignContents(TRIGGER_CONTENTS, -1);
}

void hxTrigger_EntityName::Save(hxSaveGame* savefile) const {
    savefile->WriteFloat(wait);
    savefile->WriteFloat(random);
    savefile->WriteFloat(delay);
    savefile->WriteFloat(randomDelay);
    savefile->WriteInt(nextTriggerTime);
    savefile->WriteBool(triggerFirst);
    savefile->WriteString(entityName.Text());
}

void hxTrigger_EntityName::Restore(hxRestoreGame* savefile) {
    savefile->ReadFloat(wait);
    savefile->ReadFloat(random);
    savefile->ReadFloat(delay);
    savefile->ReadFloat(randomDelay);
    savefile->ReadInt(nextTriggerTime);
    savefile->ReadBool(triggerFirst);
    savefile->ReadString(entityName);
}

// A null entity is never the named one, so under "excludeEntityName" it would pass; both callers
// refuse null beforehand.
bool hxTrigger_EntityName::PassesName(const hxEntity* entity) const {
    const bool same = entity != nullptr && entityName.Compare(entity->NameText()) == 0;
    return spawnArgs.GetBool("excludeEntityName", "0") ? !same : same;
}

void hxTrigger_EntityName::Event_Touch(hxEntity* other, const hxTrace*) {
    if (triggerFirst) return;
    if (nextTriggerTime > gameLocal.gameTime || other == nullptr) return;
    if (!PassesName(other)) return;
    ArmAndFire(other);
}

void hxTrigger_EntityName::Event_Activate(hxEntity* activator) {
    if (nextTriggerTime > gameLocal.gameTime || activator == nullptr) return;
    if (!PassesName(activator)) return;
    // The arming activation is used up without firing. It comes after the name test, so an entity
    // that fails the test cannot arm the trigger.
    if (triggerFirst) {
        triggerFirst = false;
        return;
    }
    ArmAndFire(activator);
}

void hxTrigger_EntityName::ArmAndFire(hxEntity* activator) {
    const int now = gameLocal.gameTime;
    // Closed before anything fires, so that firing which leads back here in the same frame is
    // refused.
    nextTriggerTime = now + 1;
    if (delay > 0.0f) {
        nextTriggerTime = now + 1 + SecondsToGameMs(Spread(delay, randomDelay));
        PostEventAfterSec(&EV_TriggerAction, delay, activator);
        return;
    }
    TriggerAction(activator);
}

void hxTrigger_EntityName::TriggerAction(hxEntity* activator) {
    hxEntity* passed = spawnArgs.GetBool("triggerWithSelf", "0") ? static_cast<hxEntity*>(this) : activator;
    FireTargets(passed);
    CallScript(passed);
    const int now = gameLocal.gameTime;
    // With wait 0.5 and random 0.1 at time 2000, the lock reopens between 2400 and 2600.
    if (wait >= 0.0f) {
        nextTriggerTime = now + SecondsToGameMs(Spread(wait, random));
    } else {
        nextTriggerTime = now + 1;
        PostEventAfterMs(&EV_Remove, 0);
    }
}
