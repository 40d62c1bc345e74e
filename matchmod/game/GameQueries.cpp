// Small questions the rest of the game asks the game-local object: navigation sets, the
// players' PVS, who last alerted the AI, the match's buying and weapon-stay rules, requirements,
// whether a client plays, frame commands, portals, the parsed map, unique viewer names and the
// entity statistics that spawning kept.
#include "baselib/map/MapFile.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/text/Str.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/PrintableText.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AI.h"
#include "matchmod/script/Thread.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// Game types that may buy: team deathmatch, capture the flag, dead zone.
bool GameTypeBuys(int type) { return type == 3 || type == 4 || type == 8; }

hxEntity* AlertWhileCurrent(const hxEntityHandle& handle, int until) {
    if (until < gameLocal.gameTime) return nullptr;
    return handle.GetEntity();
}

// An entity is in a PVS when one of its PVS areas is: the areas its snapshots and the AI's sight
// go by, so that a model reaching past its clip model, or a camera counted at its view point, is
// where it is drawn and not where its body is.
bool EntityInPVS(const hxPVS& pvs, hxPVSHandle handle, const hxEntity* entity) {
    if (entity == nullptr || handle.index < 0) return false;
    // The area list is kept up to date on use, which is no change of the entity's own.
    auto* counted = const_cast<hxEntity*>(entity);
    const int count = counted->PvsAreaCount();
    return pvs.InCurrentPVS(handle, counted->PvsAreaList(), count);
}

void FreeHandle(hxPVS& pvs, hxPVSHandle& handle) {
    if (handle.index >= 0) pvs.FreeCurrentPVS(handle);
    handle = hxPVSHandle{};
}

// Reliable message 14: the portal (32 bits) and its blocking bits (4 bits).
constexpr int PORTAL_STATE_BITS = 4;

}  // namespace

// =============================================================================================
// Navigation sets and visibility
// =============================================================================================

hxAAS* hxGameLocal::GetAAS(int index) const {
    if (index < 0 || index >= aasList.Num() || aasList[index] == nullptr) return nullptr;
    return aasList[index]->AreaSettings() != nullptr ? aasList[index] : nullptr;
}

hxAAS* hxGameLocal::FindAASByName(const char* typeName) const {
    if (typeName == nullptr) return nullptr;
    for (int i = 0; i < aasNames.Num() && i < aasList.Num(); i++) {
        if (hxStr::Compare(aasNames[i].Text(), typeName) != 0) continue;
        // The search stops at the first set of that name, loaded or not.
        return aasList[i] != nullptr && aasList[i]->AreaSettings() != nullptr ? aasList[i] : nullptr;
    }
    return nullptr;
}

// True when any set switched areas: a set without its file answers false, and as the last one
// it would hide what the others did.
bool hxGameLocal::SetAASAreaState(const hxBounds& bounds, int areaContents, bool disabled) {
    bool result = false;
    for (int i = 0; i < aasList.Num(); i++) {
        if (aasList[i] != nullptr && aasList[i]->SetAreaStateInBounds(bounds, areaContents, disabled)) result = true;
    }
    return result;
}

// Every set with its file receives every obstacle in the same order, so one handle serves them
// all; it is the first such set's. A set without its file takes none and answers -1, which must
// not stand for the others: their obstacle could never be removed.
int hxGameLocal::AddAASObstacle(const hxBounds& bounds) {
    int handle = -1;
    for (int i = 0; i < aasList.Num(); i++) {
        if (aasList[i] == nullptr) continue;
        const int added = aasList[i]->AddObstacleBounds(bounds);
        if (handle < 0) handle = added;
    }
    return handle;
}

void hxGameLocal::RemoveAASObstacle(int handle) {
    for (int i = 0; i < aasList.Num(); i++) {
        if (aasList[i] != nullptr) aasList[i]->RemoveObstacleByHandle(handle);
    }
}

void hxGameLocal::ClearAASObstacles() {
    for (int i = 0; i < aasList.Num(); i++) {
        if (aasList[i] != nullptr) aasList[i]->ClearObstacles();
    }
}

bool hxGameLocal::InPlayerPVS(const hxEntity* entity) const { return EntityInPVS(gamePVS, playerPVS, entity); }

bool hxGameLocal::InPlayerConnectedArea(const hxEntity* entity) const {
    return EntityInPVS(gamePVS, playerConnectedAreas, entity);
}

void hxGameLocal::FreePlayerPVS() {
    // Unmerged, the player PVS is one of the client handles and goes with them.
    if (freePlayerPVS) FreeHandle(gamePVS, playerPVS);
    playerPVS = hxPVSHandle{};
    freePlayerPVS = false;
    for (hxPVSHandle& handle : clientPVS) FreeHandle(gamePVS, handle);
    FreeHandle(gamePVS, playerConnectedAreas);
}

void hxGameLocal::AlertAI(hxEntity* entity) {
    if (entity == nullptr) {
        lastAIAlertActor.SetSpawnId(0);
        lastAIAlertActorTime = 0;
        lastAIAlertEntity.SetSpawnId(0);
        lastAIAlertEntityTime = 0;
        return;
    }
    // Counts through the frame it was raised in and the next one.
    if (entity->IsActor()) {
        lastAIAlertActor.Set(entity);
        lastAIAlertActorTime = gameTime + frameMsec;
    } else {
        lastAIAlertEntity.Set(entity);
        lastAIAlertEntityTime = gameTime + frameMsec;
    }
}

hxEntity* hxGameLocal::GetAlertActor() const { return AlertWhileCurrent(lastAIAlertActor, lastAIAlertActorTime); }

hxEntity* hxGameLocal::GetAlertEntity() const {
    return AlertWhileCurrent(lastAIAlertEntity, lastAIAlertEntityTime);
}

bool hxGameLocal::IsBuyingEnabled() const {
    return serverInfo.GetInt("si_isBuyingEnabled") != 0 && GameTypeBuys(gameType);
}

bool hxGameLocal::IsWeaponsStayOn() const {
    if (isMultiplayer && multiplayerGame.IsBuyingEnabled()) return false;
    return serverInfo.GetInt("si_weaponStay", "0") != 0;
}

bool hxGameLocal::IsClientPlaying(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return false;
    hxEntity* entity = entities[clientNum];
    if (entity == nullptr || !entity->IsType(hxPlayer::Type)) return false;
    const hxPlayer* player = static_cast<const hxPlayer*>(entity);
    return !player->spectating && !player->IsDead();
}

void hxGameLocal::SetSkill(int value) { g_skill.SetInteger(std::clamp(value, 0, 3)); }

bool hxGameLocal::RequirementMet(hxEntity* activator, const char* itemName, bool remove) {
    if (itemName == nullptr || itemName[0] == '\0') return true;
    if (activator == nullptr || !activator->IsType(hxPlayer::Type)) return true;
    hxPlayer* player = static_cast<hxPlayer*>(activator);
    const hxDict* item = player->FindInventoryItem(itemName);
    if (item == nullptr) return false;
    if (remove) player->RemoveInventoryItem(item);
    return true;
}

// =============================================================================================
// Frame commands, portals and the map
// =============================================================================================

void hxGameLocal::CallFrameCommand(hxEntity* entity, hxScriptFunction* function) {
    if (function == nullptr) return;
    if (frameCommandThread == nullptr) {
        // One thread for every frame command, kept from one call to the next.
        frameCommandThread = new hxThread();
        frameCommandThread->KeepWhenDone();
        frameCommandThread->SetThreadName("frameCommands");
    }
    frameCommandThread->CallFunction(entity, function, true);
    frameCommandThread->Execute();
}

void hxGameLocal::CallFrameCommand(hxEntity* entity, const char* functionName) {
    hxScriptFunction* function = functionName != nullptr ? program.FindFunction(functionName) : nullptr;
    if (function == nullptr) {
        Warning("Script function '%s' not found.", functionName != nullptr ? functionName : "");
        return;
    }
    CallFrameCommand(entity, function);
}

void hxGameLocal::SetPortalState(int portal, int blockingBits) {
    if (!isClient) {
        uint8_t buffer[16];
        hxBitMsg out;
        out.Init(buffer, sizeof(buffer));
        out.BeginWriting();
        out.WriteBits(GAMEMSG_PORTAL, 8);
        out.WriteBits(portal, 32);
        out.WriteBits(blockingBits, PORTAL_STATE_BITS);
        if (networkSystem != nullptr) networkSystem->ServerSendReliableMessage(-1, out, false);
    }
    if (renderWorld != nullptr) renderWorld->SetPortalState(portal, blockingBits);
}

hxMapFile* hxGameLocal::GetLevelMap() {
    if (mapFile != nullptr && mapFile->HasPrimitiveData() && !mapFile->IsResolved()) return mapFile;
    if (mapFileName.Length() == 0) return nullptr;
    delete mapFile;
    mapFile = new hxMapFile;
    if (!mapFile->Parse(mapFileName.Text())) {
        delete mapFile;
        mapFile = nullptr;
    }
    return mapFile;
}

hxDict* hxGameLocal::SetViewerUserInfo(int viewerNum, const hxDict* info) {
    const int maxViewers = std::max(0, cvarSystem->GetCVarInteger("ri_maxViewers"));
    const int oldCount = viewerInUse.Num();
    viewerUserInfo.SetNum(maxViewers);
    viewerInUse.SetNum(maxViewers);
    for (int i = oldCount; i < maxViewers; i++) viewerInUse[i] = false;
    if (viewerNum < 0 || viewerNum >= maxViewers || info == nullptr) return nullptr;

    hxDict& record = viewerUserInfo[viewerNum];
    record = *info;
    viewerInUse[viewerNum] = true;

    // As a player's, a viewer's name goes into every viewer's chat lines.
    hxStr name = LimitPlayerName(StripControlCharacters(record.GetString("ui_name")).Text());
    bool changed = name.Length() != int(std::strlen(record.GetString("ui_name")));
    if (hxStr::IsNumeric(name.Text())) {
        name.AppendChar('_');
        changed = true;
    }
    for (int i = 0; i < maxViewers; i++) {
        if (i == viewerNum || !viewerInUse[i]) continue;
        if (hxStr::CompareNoCase(viewerUserInfo[i].GetString("ui_name"), name.Text()) != 0) continue;
        name.AppendChar('_');
        changed = true;
        i = -1;   // the new name may meet an earlier viewer again
    }
    if (!changed) return nullptr;
    record.Set("ui_name", name.Text());
    correctedUserInfo = record;
    return &correctedUserInfo;
}

// =============================================================================================
// Entity statistics
// =============================================================================================

namespace {

// Names in order of first appearance, with a count per name.
struct hxStatCounts {
    hxList<hxStr> names;
    hxList<int> counts;

    void Add(const char* name) {
        for (int i = 0; i < names.Num(); i++) {
            if (names[i] == name) {
                counts[i]++;
                return;
            }
        }
        names.Append(hxStr(name));
        counts.Append(1);
    }
    int CountOf(const hxStr& name) const {
        for (int i = 0; i < names.Num(); i++) {
            if (names[i] == name) return counts[i];
        }
        return 0;
    }
};

const char* StatKey(const hxDict& record, const char* key) {
    const char* value = record.GetString(key);
    return value[0] != '\0' ? value : "none";
}

void WriteText(hxFile* file, const hxStr& text) { file->Write(text.Text(), text.Length()); }

}  // namespace

void hxGameLocal::RecordEntityStats(const char* classname, const hxDict& def) {
    if (hxStr::CompareNoCase(classname, "func_spawner") == 0 ||
        hxStr::CompareNoCase(classname, "func_spawner_enemy") == 0) {
        char key[32];
        for (int i = 1;; i++) {
            hxStr::snPrintf(key, sizeof(key), "def_spawn_type%d", i);
            const hxKeyValue* kv = spawnArgs.FindKey(key);
            if (kv == nullptr) break;
            const hxDict* spawned = FindEntityDefDict(kv->Value().Text(), false);
            if (spawned == nullptr) continue;
            hxDict record(*spawned);
            record.Set("mapFileName", mapFileName.Text());
            entityStats.Insert(record, 0);
        }
        return;
    }
    if (def.GetInt("report_stats") == 0) return;
    hxDict record(spawnArgs);
    record.Set("mapFileName", mapFileName.Text());
    entityStats.Insert(record, 0);
}

void hxGameLocal::ListEntityStats(const hxCmdArgs& args) {
    if (args.Argc() > 1 && hxStr::CompareNoCase(args.Argv(1), "clear") == 0) {
        entityStats.Clear();
        common->Printf("Entity stats cleared.\n");
        return;
    }

    hxStatCounts maps;
    hxStatCounts overall;
    for (int i = 0; i < entityStats.Num(); i++) {
        maps.Add(StatKey(entityStats[i], "mapFileName"));
        overall.Add(StatKey(entityStats[i], "classname"));
    }
    hxList<hxStatCounts> perMap;
    perMap.SetNum(maps.names.Num());
    for (int i = 0; i < entityStats.Num(); i++) {
        const hxStr map(StatKey(entityStats[i], "mapFileName"));
        for (int m = 0; m < maps.names.Num(); m++) {
            if (maps.names[m] == map) perMap[m].Add(StatKey(entityStats[i], "classname"));
        }
    }

    for (int m = 0; m < maps.names.Num(); m++) {
        if (m > 0) common->Printf("\n");
        common->Printf("================ %s ================\n", maps.names[m].Text());
        for (int d = 0; d < perMap[m].names.Num(); d++) {
            common->Printf("%d\t%s\n", perMap[m].counts[d], perMap[m].names[d].Text());
        }
    }
    common->Printf("\n");
    common->Printf("================ OVERALL ================\n");
    for (int d = 0; d < overall.names.Num(); d++) {
        common->Printf("%d\t%s\n", overall.counts[d], overall.names[d].Text());
    }

    hxFile* csv = fileSystem != nullptr ? fileSystem->OpenFileWrite("EntityStats.csv", "fs_savepath", false) : nullptr;
    if (csv == nullptr) return;
    hxStr line("\"Definition\"");
    for (int m = 0; m < maps.names.Num(); m++) {
        line.AppendText(",\"");
        line.AppendString(maps.names[m]);
        line.AppendText("\"");
    }
    line.AppendText(",Total\n");
    WriteText(csv, line);
    for (int d = 0; d < overall.names.Num(); d++) {
        line = "\"";
        line.AppendString(overall.names[d]);
        line.AppendText("\"");
        for (int m = 0; m < maps.names.Num(); m++) {
            line.AppendText(",");
            line.AppendText(std::to_string(perMap[m].CountOf(overall.names[d])).c_str());
        }
        line.AppendText(",");
        line.AppendText(std::to_string(overall.counts[d]).c_str());
        line.AppendText("\n");
        WriteText(csv, line);
    }
    fileSystem->CloseFile(csv);
}
