// wzAITrigger (AITrigger.h): its group of AI characters from activators, targets and the spawners
// among its targets, the per-frame check, and its save.
#include "matchmod/ai/AITrigger.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Spawner.h"
#include "matchmod/ai/AI.h"

#include <algorithm>
#include <cmath>

// Collects a group of AI characters and fires its targets once a large enough share of them meets
// the dead, tether or stop conditions. The group grows from three sides: targets at resolve time,
// AI activators, and AIs reported by spawners. Each frame CheckGroup prunes the lists and counts,
// but holds back while a spawner in its list still exists. nextCheckTime doubles as the switch: -1
// is off, and any other value is the earliest time of the next check.
extern const hxEventDef EV_AppendFromSpawner;

HX_CLASS_DECLARATION_EVENTS(hxEntity, wzAITrigger)
HX_EVENT(EV_Activate, wzAITrigger::Event_Activate)
HX_EVENT(EV_AppendFromSpawner, wzAITrigger::Event_AppendFromSpawner)
HX_END_CLASS

namespace {

// Each saved handle is its spawn identifier: the spawn count and the entity number.
constexpr int HANDLE_BYTES = 4;

void AppendHandle(hxList<hxEntityHandle>& list, const hxEntity* entity) {
    // Duplicates are not filtered, so an AI that is both a target and an activator counts twice,
    // in the group's size as well as among the satisfied.
    if (list.GetGranularity() != 16) list.SetGranularity(16);
    list.Append(hxEntityHandle(entity));
}

}  // namespace

void wzAITrigger::Spawn() {
    wait = AI_SecondsToMs(spawnArgs.GetFloat("wait", "-1"));
    conditionDead = spawnArgs.GetBool("condition_dead", "0");
    conditionTether = spawnArgs.GetBool("condition_tether", "0");
    conditionStop = spawnArgs.GetBool("condition_stop", "0");
    percent = spawnArgs.GetFloat("percent", "1");
    // Comparisons with NaN are false, so the threshold test in CheckGroup would never hold the
    // trigger back.
    if (std::isnan(percent)) percent = 1.0f;
    if (spawnArgs.GetBool("start_on", "0")) {
        nextCheckTime = 0;
        EnableThinking(TH_THINK);
    } else {
        nextCheckTime = -1;
        DisableThinking(TH_THINK);
    }
    // With no condition set, every living AI would count as satisfied, so the trigger is removed
    // instead. The removal is posted as an event and happens after Spawn has returned.
    if (!conditionDead && !conditionTether && !conditionStop) {
        gameLocal.Warning("No conditions specified on ai trigger entity '%s'", name.Text());
        PostEventAfterMs(&EV_Remove, 0);
    }
}

void wzAITrigger::ResolveTargets() {
    hxEntity::ResolveTargets();
    for (int i = 0; i < targets.Num(); i++) {
        hxEntity* target = targets[i].GetEntity();
        if (target == nullptr) continue;
        if (target->IsType(hxAI::Type)) {
            AppendHandle(ais, target);
        } else if (target->IsType(wzSpawner::Type)) {
            // The spawner tells the trigger of each AI it makes.
            static_cast<wzSpawner*>(target)->AddCallback(this, &EV_AppendFromSpawner);
            AppendHandle(spawners, target);
        }
    }
}

void wzAITrigger::Event_Activate(hxEntity* activator) {
    // An AI that activates the trigger joins the group and does not switch it; any other
    // activator, or none, toggles it.
    if (activator != nullptr && activator->IsType(hxAI::Type)) {
        AppendHandle(ais, activator);
        return;
    }
    if (nextCheckTime == -1) {
        // Zero makes the next check due at once, dropping what was left of a wait. It also rearms
        // a trigger that has switched itself off after firing.
        nextCheckTime = 0;
        EnableThinking(TH_THINK);
    } else {
        nextCheckTime = -1;
        DisableThinking(TH_THINK);
    }
}

void wzAITrigger::Event_AppendFromSpawner(hxEntity*, hxEntity* spawned) {
    if (spawned != nullptr && spawned->IsType(hxAI::Type)) AppendHandle(ais, spawned);
}

void wzAITrigger::FrameUpdate() { CheckGroup(); }

bool wzAITrigger::CheckGroup() {
    if (nextCheckTime == -1 || gameLocal.gameTime < nextCheckTime) return false;
    while (spawners.Num() > 0) {
        // A spawner that still exists may add more AIs, so the group is not judged yet. Handles of
        // vanished spawners are dropped from the front.
        if (spawners[0].GetEntity() != nullptr) return false;
        spawners.RemoveIndex(0);
    }
    if (ais.Num() == 0) return false;
    int satisfied = 0;
    // The index moves on only for entries that stay, because a removal shifts the next one into
    // the same place.
    for (int i = 0; i < ais.Num();) {
        hxEntity* entity = ais[i].GetEntity();
        if (entity == nullptr || !entity->IsType(hxAI::Type)) {
            // An AI whose entity is gone leaves the group and does not count as dead.
            ais.RemoveIndex(i);
            continue;
        }
        const hxAI* ai = static_cast<const hxAI*>(entity);
        // Death satisfies any set of conditions. With conditionDead nothing else does; otherwise a
        // living AI must meet both the tether and stop conditions where they are set.
        if (ai->aifl.dead) {
            satisfied++;
        } else if (!conditionDead && (!conditionTether || (ai->IsTethered() && ai->IsWithinTether())) &&
                   (!conditionStop || !ai->move.fl.moving)) {
            satisfied++;
        }
        i++;
    }
    // Pruning may have emptied the list, and 0 satisfied out of 0 would pass the test below.
    if (ais.Num() == 0) return false;
    // With 3 AIs and a percent of 0.5 the threshold is 1.5, so two must be satisfied.
    if (static_cast<float>(satisfied) < static_cast<float>(ais.Num()) * percent) return false;
    FireTargets(this);
    // A negative wait makes the trigger fire once and switch off. The sum is done in 64 bits and
    // capped, so a long wait cannot overflow into the past.
    nextCheckTime = wait < 0 ? -1 : static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(gameLocal.gameTime) + wait, INT32_MAX));
    return true;
}

// ---- Save --------------------------------------------------------------------------------------------------------

void wzAITrigger::Save(hxSaveGame* savefile) const {
    // Restore reads in this same order: both lists, each with its count first, then the
    // conditions, times and percent.
    for (const hxList<hxEntityHandle>* list : {&ais, &spawners}) {
        savefile->WriteInt(list->Num());
        for (int i = 0; i < list->Num(); i++) savefile->WriteInt((*list)[i].GetSpawnId());
    }
    savefile->WriteBool(conditionDead);
    savefile->WriteBool(conditionTether);
    savefile->WriteBool(conditionStop);
    savefile->WriteInt(wait);
    savefile->WriteInt(nextCheckTime);
    savefile->WriteFloat(percent);
}

void wzAITrigger::Restore(hxRestoreGame* savefile) {
    for (hxList<hxEntityHandle>* list : {&ais, &spawners}) {
        // A count past the bytes left refuses the save as corrupt.
        const int count = savefile->ReadCount("AI trigger handles", HANDLE_BYTES);
        if (count < 0 || savefile->Failed()) {
            savefile->Error("wzAITrigger::Restore: a handle count past the end of the save");
            return;
        }
        list->Clear();
        list->SetGranularity(16);
        // Resize is used here only to reserve room; the entries themselves are added by Append.
        list->Resize(count);
        for (int i = 0; i < count; i++) {
            int32_t id = 0;
            savefile->ReadInt(id);
            hxEntityHandle handle;
            handle.SetSpawnId(id);
            list->Append(handle);
        }
    }
    savefile->ReadBool(conditionDead);
    savefile->ReadBool(conditionTether);
    savefile->ReadBool(conditionStop);
    savefile->ReadInt(wait);
    savefile->ReadInt(nextCheckTime);
    savefile->ReadFloat(percent);
    // The saved value does not pass through Spawn, so the NaN check is repeated.
    if (std::isnan(percent)) percent = 1.0f;
}
