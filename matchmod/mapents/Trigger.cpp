// hxTrigger and its kinds: volumes and timers that activate their targets.
#include "matchmod/EventFamilies.h"

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/script/ScriptFuncUtility.h"

constinit const hxEventDef EV_Enable(FAMILY_EVENT, "enable");
constinit const hxEventDef EV_Disable(FAMILY_EVENT, "disable");
constinit const hxEventDef EV_TriggerAction(FAMILY_EVENT, "<triggerAction>", "E");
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
        for (int i = scriptFunctions.Num() - 1; i >= 0; i--) scriptFunctions[i].Clear();
        scriptFunctions.Clear();
    }
    void Spawn() {}

    hxList<wzScriptFuncUtility> scriptFunctions;
};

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
    void Spawn() { entityName = spawnArgs.GetString("entityname", ""); }

    hxStr entityName;
};

// Released in reverse order: the list, then the "requires" text. One that names what it
// colours ("colorTarget...") or a sign ("entityAffect") is the dead zone of that game type: each
// server frame it counts the playing players of each team inside its box ("zoneMins" and
// "zoneMaxs" around its origin; "mins" and "maxs" would make it solid) and reports the holder.
class hxTrigger_Multi : public hxTrigger {
    HX_CLASS_PROTOTYPE(hxTrigger_Multi)

public:
    void Spawn() {
        requiredItems = spawnArgs.GetString("requires", "");
        deadZone = spawnArgs.FindKey("entityAffect") != nullptr || spawnArgs.MatchPrefix("colorTarget") != nullptr;
        if (!deadZone) return;
        hxVec3 mins;
        hxVec3 maxs;
        spawnArgs.GetVector("zoneMins", "-64 -64 0", mins);
        spawnArgs.GetVector("zoneMaxs", "64 64 128", maxs);
        zoneBounds = hxBounds(mins, maxs);
        EnableThinking(TH_THINK);
    }
    void FrameUpdate() override {
        hxTrigger::FrameUpdate();
        if (deadZone) UpdateDeadZone();
    }
    // The code of a change of holder (-1 nobody, 0 or 1 a team, 2 both).
    static int TransitionCode(int from, int to);
    void UpdateDeadZone();

    hxStr requiredItems;
    hxList<int> entered;
    bool deadZone = false;
    hxBounds zoneBounds;
    int holder = -1;
};

int hxTrigger_Multi::TransitionCode(int from, int to) {
    if (from == to) return 0;
    switch (to) {
        case -1: return from == 1 ? 7 : 5;
        case 0: return from == -1 ? 4 : (from == 1 ? 9 : 12);
        case 1: return from == -1 ? 6 : (from == 0 ? 8 : 13);
        case 2: return from == 1 ? 11 : 10;
        default: return 0;
    }
}

void hxTrigger_Multi::UpdateDeadZone() {
    hxMultiplayerGame& match = gameLocal.multiplayerGame;
    if (!gameLocal.isServer || gameLocal.gameType != 8) return;
    const hxVec3 origin = physics != nullptr ? physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
    const hxBounds box = zoneBounds + origin;
    auto contains = [&](const hxVec3& p) {
        for (int axis = 0; axis < 3; axis++) {
            if (p[axis] < box[0][axis] || p[axis] > box[1][axis]) return false;
        }
        return true;
    };
    hxPlayer* inside[2][MAX_CLIENTS];
    int count[2] = {0, 0};
    for (int i = 0; i < MAX_CLIENTS; i++) {
        hxEntity* entity = gameLocal.entities[i];
        if (entity == nullptr || !entity->IsType(hxPlayer::Type)) continue;
        auto* player = static_cast<hxPlayer*>(entity);
        if (player->spectating || player->health <= 0 || (player->team != 0 && player->team != 1)) continue;
        if (player->physics == nullptr || !contains(player->physics->OriginOf(0))) continue;
        inside[player->team][count[player->team]++] = player;
    }
    int now = -1;
    if (count[0] > 0 && count[1] > 0) now = 2;
    else if (count[0] > 0) now = 0;
    else if (count[1] > 0) now = 1;
    const int code = TransitionCode(holder, now);
    holder = now;
    int controlling = 0;
    if (now == 0 || now == 1) {
        controlling = count[now];
        for (int k = 0; k < controlling; k++) match.AddDeadZoneControlTime(inside[now][k]);
    }
    match.ControlZoneUpdate(now, controlling, code, this);
}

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

HX_CLASS_DECLARATION(hxEntity, hxTrigger)
HX_CLASS_DECLARATION(hxTrigger, hxTrigger_Timer)
HX_CLASS_DECLARATION(hxTrigger, hxTrigger_EntityName)
HX_CLASS_DECLARATION(hxTrigger, hxTrigger_Multi)
HX_CLASS_DECLARATION(hxTrigger, hxTrigger_Fade)
HX_CLASS_DECLARATION(hxTrigger, hxTrigger_Hurt)
HX_CLASS_DECLARATION(hxTrigger, hxTrigger_Count)
