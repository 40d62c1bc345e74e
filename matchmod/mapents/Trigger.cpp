// hxTrigger, the base of the trigger family: the trigger contents, switching the volume on and
// off, the "call" script list and its save record, the random spread the family shares, and the
// debug drawing of triggers near the local player.
#include "matchmod/EventFamilies.h"

#include "matchmod/mapents/Trigger.h"

#include "baselib/math/Angles.h"
#include "baselib/math/Math.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Program.h"
#include "renderer/RenderWorld.h"

#include <algorithm>
#include <cmath>

constinit const hxEventDef EV_TriggerEnable(FAMILY_EVENT, "enable");
constinit const hxEventDef EV_TriggerDisable(FAMILY_EVENT, "disable");
constinit const hxEventDef EV_TriggerAction(FAMILY_EVENT, "<triggerAction>", "E");
constinit const hxEventDef EV_Timer(FAMILY_EVENT, "<timer>");

namespace {
const hxEventDef* const triggerEventList[] = {
    &EV_TriggerEnable,
    &EV_TriggerDisable,
    &EV_TriggerAction,
    &EV_Timer,
};
}  // namespace

constinit const hxEventFamily hxTriggerEvents("hxTrigger", triggerEventList);

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxTrigger)
HX_EVENT(EV_TriggerEnable, hxTrigger::Event_Enable)
HX_EVENT(EV_TriggerDisable, hxTrigger::Event_Disable)
HX_END_CLASS

// =============================================================================================
// Spawn, switching and the script calls
// =============================================================================================

hxTrigger::~hxTrigger() {
    for (int i = scriptFunctions.Num() - 1; i >= 0; i--) scriptFunctions[i].Clear();
    scriptFunctions.Clear();
}

void hxTrigger::Spawn() {
    physics->AssignContents(TRIGGER_CONTENTS, -1);
    scriptFunctions.SetGranularity(1);
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("call", nullptr); kv != nullptr;
         kv = spawnArgs.MatchPrefix("call", kv)) {
        wzScriptFuncUtility& entry = scriptFunctions[scriptFunctions.Append(wzScriptFuncUtility())];
        if (entry.Init(kv->Value().Text()) <= 0) {
            gameLocal.Warning("Trigger '%s' at (%s) trying to call an unknown function.", NameText(),
                              physics->OriginOf(0).ToString(0));
        }
    }
}

void hxTrigger::Enable() {
    physics->AssignContents(TRIGGER_CONTENTS, -1);
    physics->ClipOn();
}

void hxTrigger::Disable() {
    physics->AssignContents(0, -1);
    physics->ClipOff();
}

void hxTrigger::CallScript(hxEntity* activator) {
    const hxEntity* parameter = activator != nullptr ? activator : gameLocal.world;
    for (int i = scriptFunctions.Num() - 1; i >= 0; i--) {
        wzScriptFuncUtility& entry = scriptFunctions[i];
        entry.InsertEntity(parameter, 0);
        if (entry.BoundFunction() != nullptr) entry.CallFunc(&spawnArgs);
        entry.RemoveIndex(0);
    }
}

const hxScriptFunction* hxTrigger::FirstScriptFunction() const {
    return scriptFunctions.Num() > 0 ? scriptFunctions[0].BoundFunction() : nullptr;
}

bool hxTrigger::HasSinglePlayerStartTarget() const {
    if (targets.Num() != 1) return false;
    const hxEntity* target = targets[0].GetEntity();
    return target != nullptr && target->IsType(hxPlayerStart::Type);
}

float hxTrigger::Spread(float base, float spread) {
    return base + spread * gameLocal.random.RandomFloatSigned();
}

int hxTrigger::SecondsToGameMs(float seconds) {
    const float ms = seconds * 1000.0f;
    if (!std::isfinite(ms)) return ms > 0.0f ? INT32_MAX : (ms < 0.0f ? INT32_MIN : 0);
    return static_cast<int>(std::clamp(std::nearbyint(ms), -2147483520.0f, 2147483520.0f));
}

hxStr hxTrigger::Where() const {
    return hxStr(FormatTemp("'%s' at (%s)", NameText(), physics->OriginOf(0).ToString(0)));
}

void hxTrigger::ReadRepeatTimes(const char* className, float& wait, float& random, float& delay,
                                float& randomDelay) const {
    wait = spawnArgs.GetFloat("wait", "0.5");
    random = spawnArgs.GetFloat("random", "0");
    delay = spawnArgs.GetFloat("delay", "0");
    randomDelay = spawnArgs.GetFloat("random_delay", "0");
    if (random != 0.0f && random >= wait && wait >= 0.0f) {
        random = wait - 1.0f;
        gameLocal.Warning("%s %s has random >= wait", className, Where().Text());
    }
    if (randomDelay != 0.0f && randomDelay >= delay && delay >= 0.0f) {
        randomDelay = delay - 1.0f;
        gameLocal.Warning("%s %s has random_delay >= delay", className, Where().Text());
    }
}

// =============================================================================================
// Save and restore: the count, then each record from the last to the first
// =============================================================================================

void hxTrigger::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(scriptFunctions.Num());
    for (int i = scriptFunctions.Num() - 1; i >= 0; i--) scriptFunctions[i].Save(savefile);
}

void hxTrigger::Restore(hxRestoreGame* savefile) {
    // An unbound record is its one flag byte; a refused count leaves the list empty.
    scriptFunctions.Clear();
    const int count = savefile->ReadCount("trigger script calls", 1);
    if (count <= 0) return;
    scriptFunctions.SetNum(count);
    for (int i = count - 1; i >= 0; i--) scriptFunctions[i].Restore(savefile);
}

// =============================================================================================
// Debug drawing
// =============================================================================================

namespace {

bool BoxesOverlap(const hxBounds& a, const hxBounds& b) {
    for (int axis = 0; axis < 3; axis++) {
        if (a[0][axis] > b[1][axis] || b[0][axis] > a[1][axis]) return false;
    }
    return true;
}

}  // namespace

void hxTrigger::DrawDebugInfo() {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    hxRenderWorld* world = gameLocal.renderWorld;
    if (player == nullptr || world == nullptr || player->physics == nullptr) return;
    const hxMat3 view = player->viewAngles.ToMat3();
    const hxVec3 up = view[2] * 5.0f;
    const hxVec3 origin = player->physics->OriginOf(0);
    const hxBounds nearBox(origin - hxVec3(128.0f, 128.0f, 128.0f), origin + hxVec3(128.0f, 128.0f, 128.0f));
    const hxBounds farBox(origin - hxVec3(512.0f, 512.0f, 512.0f), origin + hxVec3(512.0f, 512.0f, 512.0f));
    const hxVec4 orange(1.0f, 0.5f, 0.0f, 1.0f);
    const hxVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    const hxVec4 yellow(1.0f, 1.0f, 0.0f, 1.0f);
    const hxVec4 green(0.0f, 1.0f, 0.0f, 1.0f);
    const hxVec3 zero(0.0f, 0.0f, 0.0f);

    for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;
         entity = entity->spawnNode.NextOwner()) {
        if (entity->physics == nullptr) continue;
        if ((entity->physics->ContentsOf(-1) & (TRIGGER_CONTENTS | TRIGGER_FLASHLIGHT_CONTENTS)) == 0) continue;
        const hxBounds box = entity->physics->WorldBoundsOf(-1);
        if (!BoxesOverlap(box, farBox)) {
            bool targetNear = false;
            for (int i = 0; i < entity->targets.Num() && !targetNear; i++) {
                const hxEntity* target = entity->targets[i].GetEntity();
                targetNear = target != nullptr && target->physics != nullptr &&
                             BoxesOverlap(target->physics->WorldBoundsOf(-1), farBox);
            }
            if (!targetNear) continue;
        }
        world->DrawDebugBounds(orange, box, zero, 0, false);
        const hxVec3 centre = box.GetCenter();
        if (BoxesOverlap(box, nearBox)) {
            world->DrawDebugText(entity->NameText(), centre, 0.1f, white, view, 1, 0, false);
            world->DrawDebugText(entity->DefNameOf(), centre + up, 0.1f, white, view, 1, 0, false);
            if (entity->IsType(hxTrigger::Type)) {
                if (const hxScriptFunction* f = static_cast<hxTrigger*>(entity)->FirstScriptFunction()) {
                    world->DrawDebugText(FormatTemp("call script '%s'", f->Name()), centre - up, 0.1f, white, view,
                                         1, 0, false);
                }
            }
        }
        for (int i = 0; i < entity->targets.Num(); i++) {
            hxEntity* target = entity->targets[i].GetEntity();
            if (target == nullptr || target->physics == nullptr) continue;
            const hxVec3 at = target->physics->OriginOf(0);
            world->DrawDebugArrow(yellow, centre, at, 10, 0);
            world->DrawDebugBounds(green, hxBounds(hxVec3(-4.0f, -4.0f, -4.0f), hxVec3(4.0f, 4.0f, 4.0f)), at, 0,
                                   false);
            const hxBounds targetBox = target->physics->WorldBoundsOf(-1);
            if (BoxesOverlap(targetBox, nearBox)) {
                world->DrawDebugText(target->NameText(), targetBox.GetCenter(), 0.1f, white, view, 1, 0, false);
            }
        }
    }
}
