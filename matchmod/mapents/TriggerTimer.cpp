// hxTrigger_Timer fires its targets at a spread interval while switched on; hxTrigger_Count
// fires once a number of activations has arrived, then counts again or goes.
#include "matchmod/mapents/Trigger.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"

// The timer keeps itself going through EV_Timer: switching on posts the first event after the
// delay, and Event_Timer fires and posts the next. Its "on" flag guards that chain, so that only
// one is started at a time, and switching off cancels the pending event. The counter adds up
// activations and posts EV_TriggerAction when the goal is reached; there a goal of -1 marks it as
// spent, both to ignore more activations and to have it removed after firing.
HX_CLASS_DECLARATION_EVENTS(hxTrigger, hxTrigger_Timer)
HX_EVENT(EV_Timer, hxTrigger_Timer::Event_Timer)
HX_EVENT(EV_Activate, hxTrigger_Timer::Event_Activate)
HX_END_CLASS

HX_CLASS_DECLARATION_EVENTS(hxTrigger, hxTrigger_Count)
HX_EVENT(EV_Activate, hxTrigger_Count::Event_Activate)
HX_EVENT(EV_TriggerAction, hxTrigger_Count::Event_TriggerAction)
HX_END_CLASS

// =============================================================================================
// Timer
// =============================================================================================

void hxTrigger_Timer::Spawn() {
    random = spawnArgs.GetFloat("random", "1");
    wait = spawnArgs.GetFloat("wait", "1");
    on = spawnArgs.GetBool("start_on", "0");
    delay = spawnArgs.GetFloat("delay", "0");
    onName = spawnArgs.GetString("onName", "");
    offName = spawnArgs.GetString("offName", "");
    // Keeps the interval above zero for an ordinary wait: wait 2 with random 3 becomes random
    // 1.999, so the shortest interval is about a millisecond. A negative wait is left alone
    // because it never repeats.
    if (random >= wait && wait >= 0.0f) {
        random = static_cast<float>(static_cast<double>(wait) - 0.001);
        gameLocal.Warning("hxTrigger_Timer %s has random >= wait", Where().Text());
    }
    if (on) PostEventAfterSec(&EV_Timer, delay);
}

void hxTrigger_Timer::Save(hxSaveGame* savefile) const {
    savefile->WriteFloat(random);
    savefile->WriteFloat(wait);
    savefile->WriteBool(on);
    savefile->WriteFloat(delay);
    savefile->WriteString(onName.Text());
    savefile->WriteString(offName.Text());
}

void hxTrigger_Timer::Restore(hxRestoreGame* savefile) {
    savefile->ReadFloat(random);
    savefile->ReadFloat(wait);
    savefile->ReadBool(on);
    savefile->ReadFloat(delay);
    savefile->ReadString(onName);
    savefile->ReadString(offName);
}

void hxTrigger_Timer::Enable() {
    // Without this test, enabling a running timer would start a second chain of events beside the
    // first.
    if (on) return;
    on = true;
    PostEventAfterSec(&EV_Timer, delay);
}

void hxTrigger_Timer::Disable() {
    if (!on) return;
    on = false;
    CancelEvents(&EV_Timer);
}

void hxTrigger_Timer::Event_Timer() {
    FireTargets(this);
    // A negative wait fires once and posts nothing more, though "on" stays set until the timer is
    // switched off.
    if (wait >= 0.0f) PostEventAfterSec(&EV_Timer, Spread(wait, random));
}

void hxTrigger_Timer::Event_Activate(hxEntity* activator) {
    // Without an activator there is no name to match, so a named switch refuses it.
    const char* activatorName = activator != nullptr ? activator->NameText() : nullptr;
    if (on) {
        // Names are compared without regard to case; an empty offName lets anyone switch the timer
        // off.
        if (offName.Length() != 0 && (activatorName == nullptr || offName.CompareNoCase(activatorName) != 0)) return;
        on = false;
        CancelEvents(&EV_Timer);
        return;
    }
    if (onName.Length() != 0 && (activatorName == nullptr || onName.CompareNoCase(activatorName) != 0)) return;
    on = true;
    PostEventAfterSec(&EV_Timer, delay);
}

// =============================================================================================
// Count
// =============================================================================================

void hxTrigger_Count::Spawn() {
    goal = spawnArgs.GetInt("count", "1");
    delay = spawnArgs.GetFloat("delay", "0");
    count = 0;
}

void hxTrigger_Count::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(goal);
    savefile->WriteInt(count);
    savefile->WriteFloat(delay);
}

void hxTrigger_Count::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(goal);
    savefile->ReadInt(count);
    savefile->ReadFloat(delay);
}

void hxTrigger_Count::Event_Activate(hxEntity* activator) {
    // Spent, or given a negative count by the map: nothing is counted.
    if (goal < 0) return;
    count++;
    if (count < goal) return;
    // With count 3 the third activation fires. Under "repeat" the fourth then counts as the first
    // of a new round, even if the delayed action is still pending.
    if (spawnArgs.GetBool("repeat", "0")) {
        count = 0;
    } else {
        goal = -1;
    }
    PostEventAfterSec(&EV_TriggerAction, delay, activator);
}

void hxTrigger_Count::Event_TriggerAction(hxEntity* activator) {
    FireTargets(activator);
    CallScript(activator);
    // Removal waits until here because the delayed event needs the entity alive to fire its
    // targets.
    if (goal == -1) PostEventAfterMs(&EV_Remove, 0);
}
