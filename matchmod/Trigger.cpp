// hxTrigger and its kinds: volumes and timers that activate their targets.
#include "matchmod/EventFamilies.h"

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/script/ScriptFuncUtility.h"

constinit const hxEventDef EV_Enable(FAMILY_EVENT, "enable");
constinit const hxEventDef EV_Disable(FAMILY_EVENT, "disable");
constinit const hxEventDef EV_TriggerAction(FAMILY_EVENT, "<triggerAction>", "E");
// The speaker's file defines an EV_Timer with the same text. A const object at namespace scope is
// private to its file unless declared extern, so these are two separate objects and their
// addresses differ.
constinit const hxEventDef EV_Timer(FAMILY_EVENT, "<timer>");

namespace {
const hxEventDef* const triggerEventList[] = {
    &EV_Enable,
    &EV_Disable,
    &EV_TriggerAction,
    &EV_Timer,
};
}  // namespace

constinit const hxEventFamily hxTriggerEvents("hxTrigger", triggerEventList);

// =============================================================================================
// Least forms: what each trigger releases when it goes
// =============================================================================================

class hxTrigger : public hxEntity {
    HX_CLASS_PROTOTYPE(hxTrigger)

public:
    // The script calls last first, each with its texts; the list is left empty.
    ~hxTrigger() override {
        // A derived trigger's own members are already gone when this body runs, so the script
        // calls are released after them and before the entity base.
        for (int i = scriptFunctions.Num() - 1; i >= 0; i--) scriptFunctions[i].Clear();
        scriptFunctions.Clear();
    }
    void Spawn() {}

    hxList<wzScriptFuncUtility> scriptFunctions;
};

// Both names are copied into the trigger's own strings at spawn, so a later change to the spawn
// arguments does not reach them. A missing key gives an empty name.
class hxTrigger_Timer : public hxTrigger {
    HX_CLASS_PROTOTYPE(hxTrigger_Timer)

public:
    void Spawn() {
        onName = spawnArgs.GetString("onName", "");
        offName = spawnArgs.GetString("offName", "");
    }

    hxStr onName;
    hxStr offName;
};

class hxTrigger_EntityName : public hxTrigger {
    HX_CLASS_PROTOTYPE(hxTrigger_EntityName)

public:
    // The key is all lower case, unlike the member it fills.
    void Spawn() { entityName = spawnArgs.GetString("entityname", ""); }

    hxStr entityName;
};

// Released in reverse order: the list, then the "requires" text.
class hxTrigger_Multi : public hxTrigger {
    HX_CLASS_PROTOTYPE(hxTrigger_Multi)

public:
    void Spawn() { requiredItems = spawnArgs.GetString("requires", ""); }

    // Members are destroyed in reverse order of declaration, so this text has to stay above the
    // list to be released after it. Swapping the two lines would change the release order.
    hxStr requiredItems;
    hxList<int> entered;
};

// Fade, Hurt and Count add no members and read no keys of their own; each is a separate type whose
// release is wholly that of hxTrigger.
class hxTrigger_Fade : public hxTrigger {
    HX_CLASS_PROTOTYPE(hxTrigger_Fade)

public:
    void Spawn() {}
};
class hxTrigger_Hurt : public hxTrigger {
    HX_CLASS_PROTOTYPE(hxTrigger_Hurt)

public:
    void Spawn() {}
};
class hxTrigger_Count : public hxTrigger {
    HX_CLASS_PROTOTYPE(hxTrigger_Count)

public:
    void Spawn() {}
};

// The first argument repeats the C++ base class, so a trigger moved under another base must be
// changed here as well as in its class. No events are bound in these records.
HX_CLASS_DECLARATION(hxEntity, hxTrigger)
HX_CLASS_DECLARATION(hxTrigger, hxTrigger_Timer)
HX_CLASS_DECLARATION(hxTrigger, hxTrigger_EntityName)
HX_CLASS_DECLARATION(hxTrigger, hxTrigger_Multi)
HX_CLASS_DECLARATION(hxTrigger, hxTrigger_Fade)
HX_CLASS_DECLARATION(hxTrigger, hxTrigger_Hurt)
HX_CLASS_DECLARATION(hxTrigger, hxTrigger_Count)
