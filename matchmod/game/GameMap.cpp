// Map load and shutdown: the parsed map file outlives a shutdown so that loading the same
// unchanged map again skips parsing; everything the map spawned is deleted with it.
#include "baselib/containers/CmdArgs.h"
#include "baselib/map/MapFile.h"
#include "matchmod/edit/DebugHud.h"
#include "matchmod/edit/EntitySelector.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/text/Str.h"
#include "collision/CollisionModel.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "framework/files/PathValidator.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/Instance.h"
#include "matchmod/game/PvsKeepAlive.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/StatManager.h"
#include "matchmod/player/IconManager.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AI.h"
#include "matchmod/physics/Clip.h"
#include "renderer/RenderSystem.h"
#include "sound/SoundSystem.h"
#include "framework/async/NetworkSystem.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Thread.h"

#include <cstdlib>
#include <cstring>

namespace {

const char kMapDashes[] = "---------------------------------------------";   // 45

// The loading screen's line while the map loads; shown again by the long silent steps, which
// keeps the engine's load update (the screen, a client's keep-alive) running through them.
char loadingInfoText[256];

void ShowLoadingInfoAgain() {
    if (networkSystem != nullptr) networkSystem->SetLoadingInfo(loadingInfoText);
}

// The match's reset, once the map's entities are in: it clears what the previous map left, but
// this map's flags and assault points told the match where they stand and in what state while
// they spawned and ran their first events, and those registrations outlive it.
void ResetMatchForMap() {
    hxMultiplayerGame& match = gameLocal.multiplayerGame;
    const hxEntityHandle flags[2] = {match.flagEntities[0], match.flagEntities[1]};
    const hxList<int> assaultPoints = match.assaultPoints;
    const int assaultPointCount = match.assaultPointCount;
    wzCTFGameState::FlagStatus flagStatus[2];
    int apState[wzCTFGameState::MAX_ASSAULT_POINTS] = {};
    const wzCTFGameState* ctf = match.CTFState();
    if (ctf != nullptr) {
        for (int team = 0; team < 2; team++) flagStatus[team] = ctf->flagStatus[team];
        for (int i = 0; i < wzCTFGameState::MAX_ASSAULT_POINTS; i++) apState[i] = ctf->apState[i];
    }
    match.Reset();
    for (int team = 0; team < 2; team++) match.flagEntities[team] = flags[team];
    match.assaultPoints = assaultPoints;
    match.assaultPointCount = assaultPointCount;
    if (wzCTFGameState* after = match.CTFState(); after != nullptr && ctf != nullptr) {
        for (int team = 0; team < 2; team++) after->flagStatus[team] = flagStatus[team];
        for (int i = 0; i < wzCTFGameState::MAX_ASSAULT_POINTS; i++) after->apState[i] = apState[i];
    }
}

}  // namespace

void hxGameLocal::InitMap(const char* mapName, hxRenderWorld* world, bool server, bool client, int randSeed) {
    isServer = server;
    isClient = client;
    isListenServer = isServer && cvarSystem != nullptr && !cvarSystem->GetCVarBool("net_serverDedicated");
    isMultiplayer = isServer || isClient;
    if (isClient && serverInfo.GetInt("si_tv") == 1) isTVClient = true;
    if (net_serverDownload.IntegerValue() == 3 && networkSystem != nullptr)
        networkSystem->SetDownloadServerActive(isServer || isRepeater);

    if (!isMultiplayer) {
        Error("This mod is for multiplayer only");
        // Where the error returns (an editor), the statistics start afresh for the one player.
        statManager->EndGame();
        statManager->Shutdown();
        statManager->Init();
        statManager->BeginGame();
        statManager->ClientConnect(0);
    }

    if (mapFileName.Length() > 0) ShutdownMap();

    renderWorld = world;
    CreateEntitySelector();
    debugHud.ClearMapState();
    Printf("-------------- Game Map Init ----------------\n");
    gameState = GAMESTATE_STARTUP;
    gameType = 0;
    if (hxStr::CompareNoCase(serverInfo.GetString("si_gameType"), "singleplayer") != 0) multiplayerGame.SetGameType();
    hxAI::ResetMoveTracking();

    LoadMap(mapName, randSeed);
    StartMapScript();

    PopulateInstances(-1);
    ResetMatchForMap();
    multiplayerGame.Precache();
    // Read while the map loads, not at the first connect once the frames run.
    if (isMultiplayer && isServer) EnsureBanListLoaded();
    // Clips only the previous map's definitions used go once this map's are bound.
    animationLib.FlushUnused();

    gameState = GAMESTATE_ACTIVE;
    Printf("%s\n", kMapDashes);
}

void hxGameLocal::StartMapScript() {
    hxScriptFunction* function = program.FindFunction("vexa_main");
    if (function == nullptr) return;
    hxThread* thread = new hxThread(function);
    // A main that waits lives on as a thread of its own.
    if (thread->Execute()) delete thread;
}

// One navigation file per type: the map's name with the type as its extension.
void hxGameLocal::InitAASFiles() {
    for (int i = 0; i < aasList.Num() && i < aasNames.Num(); i++) {
        hxStr aasFileName(mapFileName);
        aasFileName.ReplaceExtension(aasNames[i].Text());
        if (aasList[i] != nullptr) aasList[i]->Init(aasFileName, mapFile->GetGeometryCRC());
    }
}

void hxGameLocal::LoadMap(const char* mapName, int randSeed) {
    // The name may come from outside (a console, a remote console, a server's info): it stays
    // below the search path before anything is added to it.
    if (mapName == nullptr || mapName[0] == '\0' || !hxIsSafeRelativePath(mapName)) {
        Error("Couldn't load %s", mapName != nullptr ? mapName : "");
        return;
    }
    hxStr fileName(mapName);
    fileName.AppendText(".map");
    // The map shut down keeps its parse for a reload: its name is the previous map's.
    const hxStr previousMapName(mapFile != nullptr ? mapFile->GetName() : mapFileName.Text());

    bool reused = false;
    if (mapFile != nullptr) {
        uint32_t time = 0xFFFFFFFFu;
        const bool present = fileSystem != nullptr && fileSystem->ReadFile(fileName.Text(), nullptr, &time) > 0;
        hxStr parsedName(mapFile->GetName());
        if (present && time <= mapFile->GetFileTime() && hxStr::CompareNoCase(parsedName.Text(), mapName) == 0) {
            reused = true;
        } else {
            delete mapFile;
            mapFile = nullptr;
        }
    }

    hxStr::Copynz(loadingInfoText, mapName, sizeof(loadingInfoText));
    if (networkSystem != nullptr) networkSystem->SetLoadingInfo(mapName);
    ResetNetworkState();

    ticRate = common->GetGameTicRate();
    frameMsec = common->GetGameTicMsec();

    if (!reused) {
        mapFile = new hxMapFile;
        if (!mapFile->Parse(fileName.Text())) {
            delete mapFile;
            mapFile = nullptr;
            Error("Couldn't load %s", mapName);
            return;
        }
    }
    // A kept parse may be the editing commands' one, as the file holds it: the map spawns from
    // the resolved form either way.
    if (!mapFile->IsResolved()) mapFile->Resolve();

    mapFileName = mapFile->GetName();
    mapFileName.BaseNameOf(mapBaseName);
    const char* filter = serverInfo.GetString("si_entityFilter");
    if (filter[0] != '\0') {
        mapBaseName.AppendText(" ");
        mapBaseName.AppendText(filter);
    }

    hxStr::Copynz(loadingInfoText, common->GetLocalizedString("#str_107668"), sizeof(loadingInfoText));
    if (networkSystem != nullptr) networkSystem->SetLoadingInfo(loadingInfoText);
    if (collisionModelManager != nullptr) collisionModelManager->LoadMap(mapFile, false);
    // The previous map's blocked links point into the navigation data the files are about to
    // replace: they are switched on and dropped first, with the avoid spheres of that map.
    aiRegistry.UnblockAllReaches();
    aiRegistry.Clear();
    InitAASFiles();

    numClients = 0;
    ResetEntityRegistry();
    std::memset(mapSpawnedFlags, 0, sizeof(mapSpawnedFlags));
    frameUserCmds = nullptr;
    for (float& parm : globalShaderParms) parm = 0.0f;

    random.SetSeed(isMultiplayer ? randSeed : 0);
    camera = nullptr;
    frameNum = 0;
    previousTime = 0;
    gameTime = 0;
    sessionCommand.SetEmpty();

    const float g = isMultiplayer ? g_mp_gravity.FloatValue() : g_gravity.FloatValue();
    gravity.Set(0.0f, 0.0f, -g);

    inCinematic = false;
    skipCinematic = false;
    cinematicSkipTime = 0;
    cinematicStopTime = 0;
    cinematicMaxSkipTime = 0;

    // Instance 0 is the map itself; PopulateInstances spawns it with the others.
    AddInstance(0, true);

    if (hxStr::CompareNoCase(serverInfo.GetString("si_gameType"), "Tourney") == 0 && (isServer || !isMultiplayer)) {
        minFreeEntityIndex = MAX_CLIENTS + 8 * mapFile->GetNumEntities();
    }

    // The render world has the map's areas and portals by now.
    PVS_SetBuildKeepAlive(ShowLoadingInfoAgain);
    gamePVS.Init();
    PVS_SetBuildKeepAlive(nullptr);
    playerPVS = hxPVSHandle{};
    playerConnectedAreas = hxPVSHandle{};

    FindEntityDef("preCacheExtras", false);

    // The collision model is built: a new map needs its brushes and patches no more. The same
    // map parsed again keeps them, for the editing commands that write it back.
    if (!reused && hxStr::CompareNoCase(previousMapName.Text(), mapFileName.Text()) != 0) {
        mapFile->RemovePrimitiveData();
    }
}

void hxGameLocal::MapClear(bool clearClients, int instance) {
    // The icons over players belong to the map being left; their render entities go first.
    iconManagerLocal.ClearIcons();
    // First, so that an object that registered itself somewhere leaves that registry.
    if (instance == -1) {
        for (int i = 0; i < spawnedObjects.Num(); i++) delete spawnedObjects[i];
        spawnedObjects.Clear();
    }

    // Clearing another instance under a listen server's own player leaves what that player still
    // sees: the client-side entities on live owners in its instance.
    const hxPlayer* localPlayer = isServer && isListenServer && instance != -1 ? GetLocalPlayer() : nullptr;
    const int keptInstance = localPlayer != nullptr ? localPlayer->CurrentInstance() : -1;
    for (int i = 0; i < MAX_GENTITIES; i++) {
        wzClientEntity* clientEntity = clientEntities[i];
        if (clientEntity == nullptr) continue;
        if (keptInstance != -1 && keptInstance != instance) {
            const hxEntity* owner = clientEntity->BindMasterEntity();
            if (owner != nullptr && owner->CurrentInstance() == keptInstance) continue;
        }
        delete clientEntity;
        clientEntities[i] = nullptr;
        clientSpawnIds[i] = -1;
    }

    for (int i = clearClients ? 0 : MAX_CLIENTS; i < MAX_GENTITIES; i++) {
        hxEntity* entity = entities[i];
        if (entity == nullptr) continue;
        if (instance != -1 && entity->CurrentInstance() != instance) continue;
        delete entity;
        entities[i] = nullptr;
        spawnIds[i] = -1;
    }
    if (world != nullptr && entities[WORLD_ENTITY_NUM] != world) world = nullptr;
    // The survivors walk in number order again, as a fresh map's spawns would.
    if (instance == -1) {
        for (int i = 0; i < MAX_GENTITIES; i++) {
            if (entities[i] != nullptr) entities[i]->spawnNode.Remove();
        }
        for (int i = 0; i < MAX_GENTITIES; i++) {
            if (entities[i] != nullptr) entities[i]->spawnNode.AddToEnd(spawnedEntities);
        }
    }

    portalSkyEntity = nullptr;
    // The frame commands and the editor's selection name entities that are gone.
    delete frameCommandThread;
    frameCommandThread = nullptr;
    DeleteEntitySelector();
    gravityAreas.Clear();
    // The match's announcements, team powerups and zone values belong to the map being cleared:
    // kept over a restart, the countdown's calls and warmup's purchases would run on into play.
    if (isMultiplayer) multiplayerGame.ClearMap();
    firstFreeIndex = MAX_CLIENTS;
}

void hxGameLocal::ShutdownMap() {
    Printf("------------ Game Map Shutdown --------------\n");
    gameState = GAMESTATE_SHUTDOWN;
    if (soundSystem != nullptr) soundSystem->ResetListener();
    if (renderSystem != nullptr) renderSystem->ClearPostProcessEffects();
    gameLogLocal.Shutdown();

    if (inCinematic) {
        camera = nullptr;
        inCinematic = false;
    }

    // A recording is written out before its entities go.
    if (hxGameEdit* edit = GameEditLocal(); edit != nullptr) edit->StopPlayback();
    MapClear(true, -1);
    // Events posted for what the map held go with it.
    hxEvent::ClearEventList();
    debugHud.ClearMapState();
    // The obstacle lists live in the navigation files' areas: emptied while the files are here.
    hxAI::ResetMoveTracking();
    // What the map compiled goes; its threads with it, the frame command thread included.
    program.Restart();
    frameCommandThread = nullptr;
    ClearInstances();
    FreeInstancesAndSpots();
    FreeNetworkState();
    gamePVS.Release();
    hxClipModel::ClearTraceModelCache();

    mapFileName.SetEmpty();
    renderWorld = nullptr;
    gameState = GAMESTATE_NOMAP;
    camera = nullptr;
    portalSkyEntity = nullptr;

    Printf("%s\n", kMapDashes);
}

void hxGameLocal::MapRestart(int instance) {
    if (instance == -1) {
        Printf("----------- Game Map Restart (%s) ------------\n", "all instances");
    } else {
        char which[32];
        hxStr::snPrintf(which, sizeof(which), "instance %d", instance);
        Printf("----------- Game Map Restart (%s) ------------\n", which);
    }

    // One instance clears the numbers it spawned its map into, whatever stands there now: an
    // entity gone since keeps no flag for a later tenant of its number.
    if (instance == -1 || isClient) {
        std::memset(mapSpawnedFlags, 0, sizeof(mapSpawnedFlags));
    } else if (instance >= 0 && instance < instances.Num() && instances[instance] != nullptr) {
        const wzInstance* restarted = instances[instance];
        const uint16_t* numbers = restarted->GetMapEntityNumbers();
        for (int i = 0; numbers != nullptr && i < restarted->GetNumMapEntities(); i++) {
            if (numbers[i] < MAX_GENTITIES) mapSpawnedFlags[numbers[i]] = 0;
        }
    }

    gameState = GAMESTATE_SHUTDOWN;
    // The clearing takes the players' weapon entities: the players let go of them first and
    // make them anew when they respawn.
    hxPlayer* affected[MAX_CLIENTS] = {};
    for (int i = 0; i < MAX_CLIENTS; i++) {
        hxEntity* entity = entities[i];
        if (entity == nullptr || !entity->IsType(hxPlayer::Type)) continue;
        if (instance != -1 && !isClient && entity->CurrentInstance() != instance) continue;
        affected[i] = static_cast<hxPlayer*>(entity);
        affected[i]->PrepareForRestart();
    }
    ClearEventQueue();
    MapClear(false, instance);
    // What the old round played would sound on into the new one.
    if (soundSystem != nullptr) soundSystem->StopEmittersByIndex(1);
    iconManagerLocal.ClearIcons();

    const int savedSpawnCount = spawnCount;
    spawnCount = 1;
    gameState = GAMESTATE_STARTUP;
    if (instance == -1) {
        // Every map entity went above, so the program returns to its start-up state: globals
        // read their start-up values, the old round's threads end, and the world spawned below
        // compiles the map script again. One instance restarted alone (a tourney arena) leaves
        // the other instances' entities, script objects and waiting threads running on what the
        // map compiled, so the program keeps it then.
        program.Restart();
        // The restart deleted the frame command thread with every other thread.
        frameCommandThread = nullptr;
    }
    StartMapScript();
    PopulateInstances(instance);
    spawnCount = savedSpawnCount;
    for (hxPlayer* player : affected) {
        if (player != nullptr) player->Restart();
    }
    gameState = GAMESTATE_ACTIVE;
    Printf("--------------------------------------\n");
}

// Whether the name is that of a map the server can load: "maps/<name>.map" or its compiled form,
// found below the search path ("mp/boxroom.map" names "mp/boxroom", as the session takes it).
static bool MapFileExists(const char* name) {
    if (!hxIsSafeRelativePath(name)) return false;
    if (fileSystem == nullptr) return true;
    hxStr fileName("maps/");
    fileName.AppendText(name);
    fileName.RemoveExtension();
    fileName.AppendText(".map");
    if (fileSystem->LocateFile(fileName.Text()) != 0) return true;
    fileName.AppendText("c");
    return fileSystem->LocateFile(fileName.Text()) != 0;
}

bool hxGameLocal::NextMap() {
    const char* cycle = si_mapCycle.StringValue();
    if (cycle[0] != '\0') {
        // Names separated by ";", blanks around them ignored.
        hxList<hxStr> names;
        const char* start = cycle;
        for (const char* p = cycle;; p++) {
            if (*p != ';' && *p != '\0') continue;
            const char* begin = start;
            const char* end = p;
            while (begin < end && (*begin == ' ' || *begin == '\t')) begin++;
            while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) end--;
            if (end > begin) {
                hxStr name;
                name.AppendCounted(begin, static_cast<int32_t>(end - begin));
                names.Append(name);
            }
            if (*p == '\0') break;
            start = p + 1;
        }
        if (names.Num() == 0) return false;
        int chosen = 0;
        for (int i = 0; i < names.Num(); i++) {
            if (hxStr::CompareNoCase(names[i].Text(), si_map.StringValue()) == 0) {
                chosen = i + 1 < names.Num() ? i + 1 : 0;
                break;
            }
        }
        // A name that is no map would end the map and leave the server serving none until an
        // operator spawns it again: the cycle goes on to the next name that is one.
        for (int tried = 0; tried < names.Num(); tried++) {
            const hxStr& name = names[(chosen + tried) % names.Num()];
            if (MapFileExists(name.Text())) {
                si_map.SetString(name.Text());
                return true;
            }
            Printf("si_mapCycle: no map %s, skipped\n", name.Text());
        }
        Printf("si_mapCycle names no map: %s stays\n", si_map.StringValue());
        return false;
    }

    hxStr script(g_mapCycle.StringValue());
    if (script.Length() == 0) {
        Printf("%s\n", common->GetLocalizedString("#str_104294"));
        return false;
    }
    // The name comes from a console variable that a remote console can set.
    if (!hxIsSafeRelativePath(script.Text())) {
        Warning("Couldn't load %s", script.Text());
        return false;
    }
    if (fileSystem == nullptr || fileSystem->ReadFile(script.Text(), nullptr, nullptr) <= 0) {
        hxStr withExtension(script);
        withExtension.AppendText(".scriptcfg");
        if (fileSystem == nullptr || fileSystem->ReadFile(withExtension.Text(), nullptr, nullptr) <= 0) {
            Printf("map cycle script '%s': not found\n", script.Text());
            return false;
        }
        g_mapCycle.SetString(withExtension.Text());
        script = withExtension;
    }
    Printf("map cycle script: '%s'\n", script.Text());
    hxScriptFunction* function = program.FindFunction("mapcycle::cycle");
    if (function == nullptr) {
        program.CompileFile(script.Text(), false);
        function = program.FindFunction("mapcycle::cycle");
    }
    if (function == nullptr) {
        Printf("Couldn't find mapcycle::cycle\n");
        return false;
    }
    // The script sets the server's variables (si_map among them) and ends within the call.
    hxThread* thread = new hxThread(function);
    thread->Execute();
    delete thread;

    // The map changes when the server info would.
    if (cvarSystem == nullptr) return false;
    const hxDict* current = cvarSystem->MoveCVarsToDict(CVF_SERVER_INFO);
    if (current == nullptr) return false;
    for (int i = 0; i < current->Count(); i++) {
        const hxKeyValue* kv = current->PairAt(i);
        const hxKeyValue* held = serverInfo.FindKey(kv->Key().Text());
        if (held == nullptr || hxStr::CompareNoCase(kv->Value().Text(), held->Value().Text()) != 0) return true;
    }
    return false;
}

namespace {

// The server-info keys whose change needs a new map; other keys restart in place.
bool IsMapChangeKey(const char* key) {
    static const char* const kKeys[] = {"si_pure", "si_map", "si_gametype", "si_fps"};
    for (const char* name : kKeys) {
        if (hxStr::CompareNoCase(key, name) == 0) return true;
    }
    return false;
}

// The source file as the engine's "rescanSI" gets it: from the module's own folder on.
const char* SourceFileName() {
    const char* found = std::strstr(__FILE__, "matchmod/");
    return found != nullptr ? found : __FILE__;
}

// Whether the loaded map and the running game type are those the console variables ask for. The
// game's copy of the server info cannot tell: every rescan (a vote, "rescanSI") refreshes it
// from the same variables, so it may already hold a map or game type that was never loaded.
bool RunsAskedMapAndGameType(const hxGameLocal& game) {
    hxStr asked("maps/");
    asked.AppendText(si_map.StringValue());
    asked.RemoveExtension();
    if (hxStr::CompareNoCase(asked.Text(), game.mapFileName.Text()) != 0) return false;
    // A name of no match (single player) runs as game type 0.
    const char* type = si_gameType.StringValue();
    int askedType = 0;
    for (int i = 0; i < hxMultiplayerGame::NUM_GAME_TYPES; i++) {
        if (hxStr::CompareNoCase(type, hxMultiplayerGame::gameTypeNames[i]) == 0) askedType = i + 1;
    }
    return game.gameType == askedType;
}

// The game type the server info names, 0 for none of the match's.
int ServedGameType(const hxGameLocal& game) {
    const char* type = game.serverInfo.GetString("si_gameType");
    for (int i = 0; i < hxMultiplayerGame::NUM_GAME_TYPES; i++) {
        if (hxStr::CompareNoCase(type, hxMultiplayerGame::gameTypeNames[i]) == 0) return i + 1;
    }
    return 0;
}

// Left at 0 the match would take every state message of its own type for another game's.
void DeriveGameTypeAgain(hxGameLocal& game) {
    game.gameType = 0;
    if (hxStr::CompareNoCase(game.serverInfo.GetString("si_gameType"), "singleplayer") != 0) {
        game.multiplayerGame.SetGameType();
    }
}

}  // namespace

void hxGameLocal::MapRestartChecked(int instance) {
    if (isClient) {
        // The server changes its game type only with a new map. A served info already naming
        // another (asked for but refused, or waiting for the map change) would make this client
        // read the server's states and snapshots as another game's.
        if (gameType == 0 || ServedGameType(*this) == gameType) DeriveGameTypeAgain(*this);
        MapRestart(instance);
        return;
    }

    if (multiplayerGame.EnsureMapForGameType("", true)) {
        Warning("map %s and gametype %s are incompatible, aborting map change", si_map.StringValue(),
                si_gameType.StringValue());
        // The warning shows only to a developer: the operator who asked must read what runs.
        Printf("map %s does not suit game type %s: the server plays on with %s on %s; set si_map or "
               "si_gameType, or run verifyServerSettings\n",
               si_map.StringValue(), si_gameType.StringValue(), serverInfo.GetString("si_gameType"),
               serverInfo.GetString("si_map"));
        incompatibleMapCount++;
        if (incompatibleMapCount > 49) {
            Warning("too many incompatible maps for gametype %s; setting gametype to DM.", si_gameType.StringValue());
            si_gameType.SetString("DM");
        }
        return;
    }
    incompatibleMapCount = 0;

    // The variables' dictionary is the system's until its next collection: walk a copy.
    hxDict current;
    if (cvarSystem != nullptr) {
        if (const hxDict* collected = cvarSystem->MoveCVarsToDict(CVF_SERVER_INFO)) current = *collected;
    }
    bool inPlace = true;
    for (int i = 0; i < current.Count(); i++) {
        const hxKeyValue* kv = current.PairAt(i);
        const hxKeyValue* held = serverInfo.FindKey(kv->Key().Text());
        if (held == nullptr ||
            (IsMapChangeKey(kv->Key().Text()) && hxStr::CompareNoCase(kv->Value().Text(), held->Value().Text()) != 0)) {
            inPlace = false;
            break;
        }
    }
    if (inPlace && !RunsAskedMapAndGameType(*this)) inPlace = false;

    if (cmdSystem != nullptr) {
        char command[256];
        hxStr::snPrintf(command, sizeof(command), "rescanSI %s %d", SourceFileName(), __LINE__);
        cmdSystem->BufferCommandText(CMDMODE_NOW, command);
    }

    // A new map takes its game type when it loads; taken now, the running map would play it for
    // the frames until the change (a DeadZone round on a map without its spots drops the map).
    if (!inPlace) {
        sessionCommand = "nextMap";
        return;
    }
    DeriveGameTypeAgain(*this);

    uint8_t buffer[8192];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(GAMEMSG_MAP_CHECK, 8);
    if (networkSystem != nullptr) {
        networkSystem->ServerSendReliableMessage(-1, msg, false);
        if (isRepeater) networkSystem->RepeaterSendReliableMessage(-1, msg, false, -1);
    }
    MapRestart(instance);
    multiplayerGame.ResetForRestart();
}

int hxGameLocal::NumInstances() const { return instances.Num(); }

// A server whose map has been shut down ("disconnect", a map-ending error) keeps its roles until
// the next map: it runs no map, and a restart or a cycle would act on nothing.
bool hxGameLocal::ServesAMap() const {
    return isMultiplayer && !isClient && gameState > GAMESTATE_NOMAP;
}

void hxGameLocal::MapRestart_f(const hxCmdArgs& args) {
    if (!gameLocal.ServesAMap()) {
        common->Printf("server is not running - use spawnServer\n");
        cmdSystem->BufferCommandText(CMDMODE_APPEND, "spawnServer\n");
        return;
    }
    if (args.Argc() == 1) {
        gameLocal.MapRestartChecked(-1);
        return;
    }
    const int instance = std::atoi(args.Argv(1));
    if (instance < 0 || instance >= gameLocal.NumInstances()) {
        gameLocal.Warning("hxGameLocal::MapRestart_f() - Invalid instance '%d' specified\n", instance);
        return;
    }
    gameLocal.MapRestart(instance);
}

void hxGameLocal::NextMap_f(const hxCmdArgs&) {
    if (!gameLocal.ServesAMap()) {
        common->Printf("server is not running\n");
        return;
    }
    gameLocal.NextMap();
    gameLocal.MapRestartChecked(-1);
}

void hxGameLocal::VerifyServerSettings_f(const hxCmdArgs&) {
    gameLocal.multiplayerGame.EnsureMapForGameType(si_gameType.StringValue(), false);
}

bool hxGameLocal::IsMapCompatibleWithGameType(const char* map, const char* type) {
    if (multiplayerGame.EnsureMapForGameType(type, true)) {
        Printf("map '%s' and gametype '%s' are not compatible\n", map != nullptr ? map : "", type != nullptr ? type : "");
        return false;
    }
    return true;
}
