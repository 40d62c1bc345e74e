// wzSpawner: spawns entities from entity definitions at its spawn points while the game runs, in
// passes of "waves" attempts "delay" seconds apart, never more than "max_active" alive at once.
#include "matchmod/mapents/Spawner.h"

#include "framework/decl/DeclManager.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AICombatAction.h"
#include "matchmod/script/ScriptFuncUtility.h"
#include "matchmod/script/Thread.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Spawns entities in timed passes and announces each one to scripts, callbacks and the point used.
// FrameUpdate drops stale handles and calls RunSpawnPass, which calls SpawnEntity once per
// attempt; SpawnEntity picks a point, then a type, then builds the spawn arguments. nextPassTime
// is both the on/off state and the due time, with 0 meaning off. SpawnEntity does not fill
// activeEntities itself: new entries come through AddActiveEntity or a restore, and RunSpawnPass
// compares that list with maxActive. Scripts run during a spawn can remove entities, so references
// that outlive such calls are handles.
constinit const hxEventDef EV_RemoveNullActiveEntities(FAMILY_EVENT, "removeNullActiveEntities");
constinit const hxEventDef EV_NumActiveEntities(FAMILY_EVENT, "numActiveEntities", "", 'd');
constinit const hxEventDef EV_GetActiveEntity(FAMILY_EVENT, "getActiveEntity", "d", 'e');

namespace {
const hxEventDef* const spawnerEventList[] = {
    &EV_RemoveNullActiveEntities,
    &EV_NumActiveEntities,
    &EV_GetActiveEntity,
};

// Where a monster of the usual size must fit at a spawn point.
const hxBounds SPAWN_POINT_BOUNDS(hxVec3(-16.0f, -16.0f, 0.0f), hxVec3(16.0f, 16.0f, 72.0f));
// Solid, monster clip and body.
constexpr int SPAWN_POINT_MASK = 0x111;

bool HasPrefixNoCase(const char* text, const char* prefix) {
    return hxStr::CompareNoCaseLimited(text, prefix, static_cast<int>(std::strlen(prefix))) == 0;
}

// The seconds are scaled in single precision before rounding, so a "delay" of "0.0025" (just
// under 2.5 ms as a float) is 3 ms; a value out of range clamps.
int32_t DelayMs(float seconds) {
    // A delay of "2" gives 2000. NaN becomes 0, and the clamp is done in double, which holds both
    // int32_t limits exactly, because converting an out-of-range value to an integer is undefined.
    const float ms = seconds * 1000.0f;
    if (std::isnan(ms)) return 0;
    return static_cast<int32_t>(
        std::clamp(std::round(static_cast<double>(ms)), static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}
}  // namespace

constinit const hxEventFamily wzSpawnerEvents("wzSpawner", spawnerEventList);

HX_CLASS_DECLARATION_EVENTS(hxEntity, wzSpawner)
HX_EVENT(EV_Activate, wzSpawner::HandleActivate)
HX_EVENT(EV_RemoveNullActiveEntities, wzSpawner::Event_RemoveNullActiveEntities)
HX_EVENT(EV_NumActiveEntities, wzSpawner::Event_NumActiveEntities)
HX_EVENT(EV_GetActiveEntity, wzSpawner::Event_GetActiveEntity)
HX_END_CLASS

wzSpawner::wzSpawner() {
    activeEntities.SetGranularity(16);
    spawnDefNames.SetGranularity(16);
    spawnPoints.SetGranularity(16);
    callbacks.SetGranularity(16);
}

// ---- Spawn and keys ---------------------------------------------------------------------------------

void wzSpawner::Spawn() {
    // Contents of 0 leave the spawner nothing for traces or movers to hit.
    if (physics != nullptr) physics->AssignContents(0, -1);

    // The presence of the key decides, not its value, so a max_active of 0 is kept and the older
    // key is not consulted. With neither key the limit is 4.
    if (spawnArgs.FindKey("max_active") != nullptr) {
        maxActive = spawnArgs.GetInt("max_active", "4");
    } else {
        if (spawnArgs.FindKey("max_team_test") != nullptr) {
            gameLocal.Warning("spawner '%s' using outdated 'max_team_test', please change to 'max_active'",
                              name.Text());
        }
        maxActive = spawnArgs.GetInt("max_team_test", "4");
    }
    spawnLimit = spawnArgs.GetInt("count", "-1");
    skipVisible = spawnArgs.GetInt("skipvisible", "1") != 0;
    waves = spawnArgs.GetInt("waves", "1");
    // Negative counts from a map are taken as none, so no loop runs backwards and no limit wraps.
    maxActive = std::max(maxActive, 0);
    waves = std::max(waves, 0);
    // -1 means no limit. A count of 0 is a real limit: RunSpawnPass then returns before its first
    // attempt.
    if (spawnLimit < -1) spawnLimit = -1;
    spawnDelay = DelayMs(spawnArgs.GetFloat("delay", "2"));

    spawnedCount = 0;
    nextPassTime = 0.0f;
    // Comes after both values are raised to at least 0. Waves 10 with max_active 4 gives 4
    // attempts in a pass.
    if (waves > maxActive) waves = maxActive;
    CollectSpawnTypes();
}

// Restore calls this too, since the names are not saved. Clearing first keeps a second run from
// listing each name twice, which would not matter for the choice but would let the list grow.
void wzSpawner::CollectSpawnTypes() {
    spawnDefNames.Clear();
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix("def_spawn"); kv != nullptr;
         kv = spawnArgs.MatchPrefix("def_spawn", kv)) {
        spawnDefNames.Append(kv->Value());
        // The figure of that name is made ready now, so the first spawn does not load it.
        if (declManager != nullptr) declManager->FindType(DECL_AF, kv->Value().Text(), true);
    }
}

void wzSpawner::ResolveTargets() {
    hxEntity::ResolveTargets();
    // Only targets of class "target_null" become spawn points; others stay ordinary targets that
    // FireTargets reaches. Points are appended directly, not through AddSpawnPoint, so the delay
    // is not started and the spawner stays off until activated.
    for (int i = targets.Num() - 1; i >= 0; i--) {
        hxEntity* target = targets[i].GetEntity();
        if (target == nullptr) continue;
        if (hxStr::CompareNoCase(target->spawnArgs.GetString("classname", ""), "target_null") != 0) continue;
        spawnPoints.Append(hxEntityHandle(target));
        if (spawnArgs.GetInt("ignoreSpawnPointValidation", "0") != 0) continue;
        hxTrace trace;
        const hxVec3 origin = target->physics != nullptr ? target->physics->OriginOf(0) : hxVec3(0, 0, 0);
        // Start and end are the same, so this tests whether the box overlaps something where it
        // stands. The result only leads to a warning: the point stays listed, and PointFits tests
        // it again at each spawn.
        gameLocal.TraceBounds(this, trace, origin, origin, SPAWN_POINT_BOUNDS, SPAWN_POINT_MASK, nullptr);
        if (trace.fraction < 1.0f) {
            const int hitNum = trace.contact.entityNumber;
            const hxEntity* hit = hitNum >= 0 && hitNum < MAX_GENTITIES ? gameLocal.entities[hitNum] : nullptr;
            // An actor in the way may move off later, so it gives no warning.
            if (hit != nullptr && !hit->IsType(hxActor::Type)) {
                gameLocal.Warning("Spawner '%s' can't spawn at point '%s', the monster won't fit.", name.Text(),
                                  target->name.Text());
            }
        }
    }
}

// ---- The lists other classes keep ---------------------------------------------------------------

void wzSpawner::RestartDelay() { nextPassTime = static_cast<float>(gameLocal.gameTime) + static_cast<float>(spawnDelay); }

void wzSpawner::AddSpawnPoint(hxEntity* point) {
    if (point == nullptr) return;
    // Duplicates are not filtered; a point added twice is twice as likely to be drawn first in
    // GetSpawnPoint.
    spawnPoints.Append(hxEntityHandle(point));
    if (spawnPoints.Num() == 1) RestartDelay();
}

void wzSpawner::RemoveSpawnPoint(hxEntity* point) {
    // One entry goes per call, so a point added twice keeps its earlier entry. A null argument
    // matches the last handle that no longer resolves.
    for (int i = spawnPoints.Num() - 1; i >= 0; i--) {
        if (spawnPoints[i].GetEntity() == point) {
            spawnPoints.RemoveIndex(i);
            return;
        }
    }
}

hxEntity* wzSpawner::SpawnPoint(int index) const {
    // Null means either a bad index or a point that is gone, so a caller walking the list must
    // stop at NumSpawnPoints and not at the first null.
    return index >= 0 && index < spawnPoints.Num() ? spawnPoints[index].GetEntity() : nullptr;
}

void wzSpawner::AddActiveEntity(hxEntity* entity) {
    if (entity == nullptr) return;
    // A second entry for the same entity would take up another place under maxActive.
    for (int i = 0; i < activeEntities.Num(); i++) {
        if (activeEntities[i].GetEntity() == entity) return;
    }
    activeEntities.Append(hxEntityHandle(entity));
}

void wzSpawner::RemoveActiveEntity(hxEntity* entity) {
    for (int i = 0; i < activeEntities.Num(); i++) {
        if (activeEntities[i].GetEntity() == entity) {
            activeEntities.RemoveIndex(i);
            break;
        }
    }
    // Runs even when the entity was not found in the list.
    RestartDelay();
}

void wzSpawner::AddCallback(hxEntity* entity, const hxEventDef* event) {
    wzSpawnerCallback callback;
    callback.entity.Set(entity);
    // Kept by name, which can be written to a save; SpawnEntity looks the event up again by that
    // name.
    callback.eventName = event != nullptr ? event->GetName() : "";
    callbacks.Append(callback);
}

bool wzSpawner::DropStaleActiveEntities() {
    bool dropped = false;
    // Going backwards, a removal shifts only entries already tested.
    for (int i = activeEntities.Num() - 1; i >= 0; i--) {
        if (activeEntities[i].GetEntity() == nullptr) {
            activeEntities.RemoveIndex(i);
            dropped = true;
        }
    }
    return dropped;
}

// ---- Switching and thinking ---------------------------------------------------------------------

void wzSpawner::HandleActivate(hxEntity*) {
    // Here each trigger makes a pass due now and runs it at once, without thinking. The delay the
    // pass sets at its end does not hold back the next trigger, which overwrites it.
    if (spawnArgs.GetInt("trigger_only", "0") != 0) {
        nextPassTime = static_cast<float>(gameLocal.gameTime);
        RunSpawnPass();
        return;
    }
    // A time other than 0 means the spawner is on, so this activation switches it off. Unless
    // "remove" is 0 it is then removed for good; with 0 a later activation can switch it on again.
    if (nextPassTime != 0.0f) {
        nextPassTime = 0.0f;
        DisableThinking(TH_THINK);
        if (spawnArgs.GetInt("remove", "1") != 0) PostEventAfterMs(&EV_Remove, 0);
        return;
    }
    EnableThinking(TH_THINK);
    // Due immediately, so the first pass comes with the next thinking frame and not after a delay.
    // The targets are fired only when switching on, not when switching off.
    nextPassTime = static_cast<float>(gameLocal.gameTime);
    FireTargets(this);
}

void wzSpawner::FrameUpdate() {
    if ((thinkFlags & TH_THINK) == 0) return;
    // The delay restarts before the pass is tried, so a place that falls free is not refilled at
    // once: with a delay of 2000, an entity found gone at 10000 makes the next pass due at 12000.
    if (DropStaleActiveEntities()) RestartDelay();
    RunSpawnPass();
}

void wzSpawner::RunSpawnPass() {
    // A pass needs a point, a spawner that is on and a due time that has come. The tests leave
    // nextPassTime alone, so a due pass without points waits for one.
    if (spawnPoints.Num() == 0 || nextPassTime == 0.0f || nextPassTime > static_cast<float>(gameLocal.gameTime)) return;
    if (spawnLimit >= 0 && spawnedCount >= spawnLimit) return;
    for (int i = 0; i < waves; i++) {
        // A full list ends the pass with the time left in the past: the next frame tries again.
        if (activeEntities.Num() >= maxActive) return;
        // The result is not used: an attempt that finds no free point or no type still counts as
        // one of the waves.
        SpawnEntity();
        // With a count of 3, the third success runs the "script_used_up" hooks and posts the
        // removal. The removal is posted and not done here because this method is still running on
        // the spawner.
        if (spawnLimit >= 0 && spawnedCount >= spawnLimit) {
            RunScriptHooks("script_used_up", this);
            PostEventAfterMs(&EV_Remove, 0);
            break;
        }
    }
    RestartDelay();
}

void wzSpawner::RunScriptHooks(const char* prefix, hxEntity* entity) {
    wzScriptFuncUtility hook;
    // Several keys may share the prefix, each naming one function. Empty values and names that
    // Init does not accept are passed over without stopping the rest. The entity goes in as
    // argument 0.
    for (const hxKeyValue* kv = spawnArgs.MatchPrefix(prefix); kv != nullptr; kv = spawnArgs.MatchPrefix(prefix, kv)) {
        if (kv->Value().Length() == 0) continue;
        if (hook.Init(kv->Value().Text()) <= 0) continue;
        hook.InsertEntity(entity, 0);
        hook.CallFunc(&spawnArgs);
    }
}

// ---- One spawn ----------------------------------------------------------------------------------------

bool wzSpawner::PointFits(const hxEntity* point) const {
    // With this key set every point counts as free, and ResolveTargets leaves out its warning too.
    if (spawnArgs.GetInt("ignoreSpawnPointValidation", "0") != 0) return true;
    hxTrace trace;
    // The caller must have checked the point's physics, as GetSpawnPoint does just before. Unlike
    // the check in ResolveTargets, anything in the box rules the point out, actors included.
    const hxVec3 origin = point->physics->OriginOf(0);
    gameLocal.TraceBounds(this, trace, origin, origin, SPAWN_POINT_BOUNDS, SPAWN_POINT_MASK, nullptr);
    return trace.fraction >= 1.0f;
}

hxEntity* wzSpawner::GetSpawnPoint() {
    // Works on a copy, so points ruled out for this attempt stay in spawnPoints for the next.
    hxList<hxEntityHandle> candidates = spawnPoints;
    // Without a local player (a dedicated server) nobody's view rules a point out.
    const hxPlayer* viewer = skipVisible ? gameLocal.GetLocalPlayer() : nullptr;
    while (candidates.Num() > 0) {
        // Draws at random without putting back: each miss removes one candidate, so the loop ends
        // after at most as many tries as there are points.
        const int index = gameLocal.random.RandomInt() % candidates.Num();
        hxEntity* point = candidates[index].GetEntity();
        // The order matters: the handle and physics are tested before PointFits uses them, and the
        // view test runs only for a point that fits.
        if (point != nullptr && point->physics != nullptr && PointFits(point) &&
            (viewer == nullptr || !viewer->CanSeeEntity(point, true))) {
            return point;
        }
        candidates.RemoveIndex(index);
    }
    return nullptr;
}

hxStr wzSpawner::GetSpawnType(const hxEntity* point) const {
    hxStr names[MAX_POINT_SPAWN_TYPES];
    int count = 0;
    for (const hxKeyValue* kv = point->spawnArgs.MatchPrefix("def_spawn");
         kv != nullptr && count < MAX_POINT_SPAWN_TYPES; kv = point->spawnArgs.MatchPrefix("def_spawn", kv)) {
        names[count++] = kv->Value();
    }
    // The point's own types replace the spawner's and are not mixed with them: if the point lists
    // 2 and the spawner 3, the draw is among the point's 2. The spawner's list serves only points
    // that list none.
    if (count > 0) return names[gameLocal.random.RandomInt() % count];
    if (spawnDefNames.Num() > 0) return spawnDefNames[gameLocal.random.RandomInt() % spawnDefNames.Num()];
    return hxStr();
}

void wzSpawner::CopyKeysWithPrefix(const hxDict& from, hxDict& to) const {
    const int length = static_cast<int>(std::strlen("spawn_"));
    for (int i = 0; i < from.Count(); i++) {
        const hxKeyValue* kv = from.PairAt(i);
        if (!HasPrefixNoCase(kv->Key().Text(), "spawn_")) continue;
        // The prefix is cut off, so "spawn_health" on the spawner becomes "health" on the new
        // entity. A key already in the target is overwritten.
        to.Set(kv->Key().Text() + length, kv->Value().Text());
    }
}

bool wzSpawner::SpawnEntity() {
    hxEntity* point = GetSpawnPoint();
    if (point == nullptr) return false;
    const hxStr type = GetSpawnType(point);
    if (type.Length() == 0) {
        gameLocal.Warning("Spawner '%s' could not find any valid spawn types for spawn point '%s'", name.Text(),
                          point->name.Text());
        return false;
    }

    // GetSpawnPoint returns only points that have physics. The origin is copied now because the
    // effect below needs it after the new entity's activation has run.
    const hxVec3 origin = point->physics->OriginOf(0);
    hxDict args;
    args.Set("origin", origin.ToString(2));
    args.Set("angle", FormatTemp("%f", point->physics->AxisOf(0).ToAngles().yaw));
    args.Set("classname", type.Text());
    args.Set("forceEnemy", FormatTemp("%i", spawnArgs.GetInt("auto_target", "1") != 0 ? 1 : 0));
    args.Set("faceEnemy", FormatTemp("%i", spawnArgs.GetInt("faceEnemy", "0") != 0 ? 1 : 0));
    CopyKeysWithPrefix(spawnArgs, args);
    // Copied last, so for the same key the point wins over the spawner, and both win over the
    // values set above, such as "angle" or "classname".
    if (point != this) CopyKeysWithPrefix(point->spawnArgs, args);

    hxEntity* spawned = nullptr;
    // A refused spawn (the entity table full, an unknown class) counts nothing.
    if (!gameLocal.SpawnEntityDef(args, &spawned) || spawned == nullptr) return false;
    // Taken before any event or script runs, since from here on either entity may be removed and
    // the raw pointers must not be relied on.
    const hxEntityHandle spawnedHandle(spawned);
    const hxEntityHandle pointHandle(point);

    spawned->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(this));
    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_spawning", nullptr)) {
        gameLocal.PlayEffect(effect, origin, hxVec3(0.0f, 0.0f, 1.0f).ToMat3(), false, hxVec3(0.0f, 0.0f, 0.0f), false,
                             false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    const char* call = spawnArgs.GetString("call", "");
    if (call[0] != '\0') gameLocal.CallFrameCommand(this, call);
    const char* callSpawned = spawnArgs.GetString("call_spawned", "");
    // The handle is resolved again because the activation or the "call" command may have removed
    // the new entity.
    if (callSpawned[0] != '\0' && spawnedHandle.GetEntity() != nullptr) {
        gameLocal.CallFrameCommand(spawnedHandle.GetEntity(), callSpawned);
    }
    for (int i = callbacks.Num() - 1; i >= 0; i--) {
        hxEntity* listener = callbacks[i].entity.GetEntity();
        const hxEventDef* event = hxEventDef::FindEvent(callbacks[i].eventName.Text());
        if (listener == nullptr || event == nullptr) continue;
        // The new entity is resolved for each listener, so an earlier one may have removed it; a
        // listener then gets null as its second argument.
        listener->ProcessEvent(event, static_cast<hxEntity*>(this), spawnedHandle.GetEntity());
    }
    // The calls above run map scripts: the point may be gone by now.
    if (hxEntity* livePoint = pointHandle.GetEntity(); livePoint != nullptr && livePoint != this) {
        // The point is activated with itself as activator, while its targets get the new entity,
        // or null if that is already gone.
        livePoint->ProcessEvent(&EV_Activate, livePoint);
        livePoint->FireTargets(spawnedHandle.GetEntity());
        // A point is kept by default, unlike the spawner, whose own "remove" defaults to 1 in
        // HandleActivate.
        if (livePoint->spawnArgs.GetInt("remove", "0") != 0) livePoint->PostEventAfterMs(&EV_Remove, 0);
    }
    // Counted after all the calls, and even when one of them has already removed the new entity.
    spawnedCount++;
    return true;
}

// ---- Script events ------------------------------------------------------------------------------------

void wzSpawner::Event_RemoveNullActiveEntities() { DropStaleActiveEntities(); }

// Stale entries are counted until they are dropped, so a script that wants only live ones calls
// removeNullActiveEntities first.
void wzSpawner::Event_NumActiveEntities() { hxThread::ReturnInt(activeEntities.Num()); }

void wzSpawner::Event_GetActiveEntity(int index) {
    // A script gets a null entity both for an index out of range and for an entry that is stale.
    const hxEntity* entity = index >= 0 && index < activeEntities.Num() ? activeEntities[index].GetEntity() : nullptr;
    hxThread::ReturnEntity(entity);
}

// ---- Save game --------------------------------------------------------------------------------------

namespace {
void SaveHandles(hxSaveGame* savefile, const hxList<hxEntityHandle>& list) {
    // The count goes first, because RestoreHandles sizes its list from it.
    savefile->WriteInt(list.Num());
    for (int i = 0; i < list.Num(); i++) savefile->WriteInt(list[i].GetSpawnId());
}

bool RestoreHandles(hxRestoreGame* savefile, const char* what, hxList<hxEntityHandle>& list) {
    list.Clear();
    // 4 is the size of one stored id. On a negative count the list stays empty and the caller
    // stops reading, since the fields after it could no longer be found.
    const int count = savefile->ReadCount(what, 4);
    if (count < 0) return false;
    list.SetNum(count);
    for (int i = 0; i < count; i++) {
        int32_t id = 0;
        savefile->ReadInt(id);
        list[i].SetSpawnId(id);
    }
    return true;
}
}  // namespace

// Restore reads in exactly this order. The type names are left out and collected again from the
// spawn arguments.
void wzSpawner::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(spawnedCount);
    savefile->WriteInt(spawnLimit);
    savefile->WriteFloat(nextPassTime);
    savefile->WriteInt(maxActive);
    SaveHandles(savefile, activeEntities);
    savefile->WriteInt(waves);
    savefile->WriteInt(spawnDelay);
    savefile->WriteBool(skipVisible);
    SaveHandles(savefile, spawnPoints);
    savefile->WriteInt(callbacks.Num());
    for (int i = 0; i < callbacks.Num(); i++) {
        savefile->WriteInt(callbacks[i].entity.GetSpawnId());
        savefile->WriteString(callbacks[i].eventName.Text());
    }
}

void wzSpawner::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(spawnedCount);
    savefile->ReadInt(spawnLimit);
    savefile->ReadFloat(nextPassTime);
    savefile->ReadInt(maxActive);
    if (!RestoreHandles(savefile, "spawner active entities", activeEntities)) return;
    savefile->ReadInt(waves);
    savefile->ReadInt(spawnDelay);
    savefile->ReadBool(skipVisible);
    if (!RestoreHandles(savefile, "spawner points", spawnPoints)) return;
    callbacks.Clear();
    // Each entry holds at least its handle and the string's length.
    const int count = savefile->ReadCount("spawner callbacks", 8);
    if (count < 0) return;
    callbacks.SetNum(count);
    for (int i = 0; i < count; i++) {
        int32_t id = 0;
        savefile->ReadInt(id);
        callbacks[i].entity.SetSpawnId(id);
        savefile->ReadString(callbacks[i].eventName);
    }
    // Needs spawnArgs to be in place already, as the names come from there.
    CollectSpawnTypes();
}
