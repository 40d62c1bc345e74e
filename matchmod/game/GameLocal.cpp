// The module's entry point and its game object: GetGameAPI takes the engine's interfaces, and
// hxGameLocal starts and stops the game when the engine binds and unbinds the module.
#include "matchmod/game/GameLocal.h"

#include "baselib/heap/Heap.h"
#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/map/MapFile.h"
#include "baselib/math/Matrix.h"
#include "baselib/simd/Simd.h"
#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/edit/DebugHud.h"
#include "matchmod/mapents/DeclCameraDef.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AI.h"
#include "matchmod/anim/ModelExport.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/anim/LipSync.h"
#include "matchmod/physics/Force.h"
#include "matchmod/script/Event.h"

#include <cstdarg>
#include <cstring>


// Before the game object, whose construction clears them.
wzGameLogLocal gameLogLocal;
wzDebugHud debugHud;
// Objects of one source file are constructed in the order of their definitions and destroyed in
// reverse. The constructor runs Clear, which calls into debugHud and gameLogLocal, so this
// definition has to stay below both; they also outlive it at exit.
hxGameLocal gameLocal;

namespace {

// Factories for RegisterDeclType: the declaration manager gets a function to call, since it can
// not name the module's own classes.
hxDecl* NewModelDef() { return new hxDeclModelDef; }
hxDecl* NewCameraDef() { return new hxDeclCameraDef; }

// The game's declaration types and folders; in the single-file mode the file's second group,
// whose types these are, follows.
void RegisterDecls() {
    // Stays null when GetGameAPI was given a record of another version.
    if (declManager == nullptr) return;
    declManager->RegisterDeclType("model", DECL_MODELDEF, NewModelDef);
    declManager->RegisterDeclType("export", DECL_MODELEXPORT, NewPlainDecl);
    declManager->RegisterDeclType("camera", DECL_CAMERADEF, NewCameraDef);
    declManager->RegisterDeclFolder("def", ".def", DECL_ENTITYDEF, false, false);
    declManager->RegisterDeclFolder("af", ".af", DECL_AF, false, false);
    if (cvarSystem != nullptr && cvarSystem->GetCVarBool("com_SingleDeclFile")) declManager->LoadSingleDeclFile();
}

// Binds the declaration type, because a completion function receives only the arguments and the
// callback.
void CompleteModelDefName(const hxCmdArgs& args, hxCompletionCallback callback) {
    cmdSystem->CompleteDeclName(args, callback, DECL_MODELDEF);
}

// Hides the browser's servers that run another mod than the main menu's choice.
bool ModFilterExcludes(int entry) { return gameLocal.FilterServerByMod(entry); }

// Has static storage because GetGameAPI returns its address, which must stay valid after the call.
hxGameExport gameExport;

const char kDashes[] = "---------------------------------------------";   // 45

}  // namespace

// =============================================================================================
// The entry point
// =============================================================================================

extern "C" hxGameExport* GetGameAPI(hxGameImport* import) {
    // Another version's record may be laid out differently: take nothing from it.
    if (import->version == GAME_INTERFACE_VERSION) {
        // These pointers are borrowed: the module calls through them and Shutdown deletes none of
        // them. After a version mismatch they keep the values they had, which is why Shutdown
        // tests common first.
        sys = import->sys;
        common = import->common;
        cmdSystem = import->cmdSystem;
        cvarSystem = import->cvarSystem;
        fileSystem = import->fileSystem;
        networkSystem = import->networkSystem;
        renderSystem = import->renderSystem;
        soundSystem = import->soundSystem;
        renderModelManager = import->renderModelManager;
        uiManager = import->uiManager;
        declManager = import->declManager;
        AASFileManager = import->AASFileManager;
        collisionModelManager = import->collisionModelManager;
        bse = import->bse;
    }

    // The base library reaches the engine through its own four pointers. They are set after the
    // version check, so they match the module's pointers whether or not the record was accepted,
    // and before Init calls hxLib::Init.
    hxLib::systemService = sys;
    hxLib::commonService = common;
    hxLib::cvarService = cvarSystem;
    hxLib::fileService = fileSystem;

    // The module answers its own version whatever it was given; the engine decides.
    gameExport.version = GAME_INTERFACE_VERSION;
    // The record only points at objects that belong to the module, so it is usable just as long as
    // the module stays loaded.
    gameExport.game = &gameLocal;
    gameExport.gameEdit = GameEditLocal();
    gameExport.gameLog = &gameLogLocal;
    return &gameExport;
}

// =============================================================================================
// Construction, Init, Shutdown and Clear
// =============================================================================================

hxGameLocal::hxGameLocal() : modFilter{10, nullptr, ModFilterExcludes, "#str_123006"} { Clear(); }

hxGameLocal::~hxGameLocal() = default;

// Runs from the constructor, from Init and from Shutdown, so it has to work on an object that was
// never initialized. gameState tells the cases apart: it is GAMESTATE_UNINITIALIZED in the first
// two, and the parts that need live engine objects are then skipped. A new member that holds state
// of a map needs its reset here too.
void hxGameLocal::Clear() {
    clientWarnings.Reset();
    serverInfo.Clear();
    repeaterInfo.Clear();
    numClients = 0;
    for (int i = 0; i < MAX_CLIENTS; i++) {
        userInfo[i].Clear();
        persistentInfo[i].Clear();
    }
    frameUserCmds = nullptr;

    // Only the pointers are forgotten here, nothing is deleted. Shutdown therefore runs
    // ShutdownMap well before it calls Clear.
    std::memset(entities, 0, sizeof(entities));
    std::memset(entityFoldedKeys, 0, sizeof(entityFoldedKeys));
    // The value -1 marks a slot without a spawned entity. Counting starts at 1, so neither -1 nor
    // 0 is the first identifier given out.
    for (int32_t& id : spawnIds) id = -1;
    firstFreeIndex = 0;
    // The slots below MAX_CLIENTS belong to the players, so the search for a free entity slot
    // starts above them.
    minFreeEntityIndex = MAX_CLIENTS;
    numEntities = 0;
    spawnCount = 1;
    spawnedEntities.Clear();
    entityHash.Clear();
    spawnArgs.Clear();
    std::memset(mapSpawnedFlags, 0, sizeof(mapSpawnedFlags));
    mapTextEntities.Clear();
    ambientLightEntities.Clear();
    entityListChangeTime = 0;

    activeEntities.Clear();
    numEntitiesToDeactivate = 0;
    sortBindTeams = false;
    sortPushers = false;
    pendingFrontMoves.Clear();

    std::memset(clientEntities, 0, sizeof(clientEntities));
    // Client entities have a registry of their own, with separate slots and a separate spawn
    // count, reset by the same rules as the one above.
    for (int32_t& id : clientSpawnIds) id = -1;
    firstFreeClientIndex = 0;
    numClientEntities = 0;
    clientSpawnCount = 1;
    clientSpawnedEntities.Clear();

    frameCommandThread = nullptr;
    random.SetSeed(0);
    // A unit vector pointing down, not zero, so that gravity has a direction even while no map is
    // loaded.
    gravity.Set(0.0f, 0.0f, -1.0f);
    for (float& parm : globalShaderParms) parm = 0.0f;
    frameNum = 0;
    previousTime = 0;
    gameTime = 0;
    realClientTime = 0;
    localClientNum = 0;
    gameType = 0;
    isMultiplayer = false;
    isServer = false;
    isClient = false;
    isListenServer = false;
    isRepeater = false;
    isRepeaterClient = false;
    isTVClient = false;
    mapFile = nullptr;
    mapFileName.SetEmpty();
    mapBaseName.SetEmpty();
    sessionCommand.SetEmpty();
    inCinematic = false;
    skipCinematic = false;
    cinematicSkipTime = 0;
    cinematicStopTime = 0;
    cinematicMaxSkipTime = 0;
    camera = nullptr;
    portalSkyEntity = nullptr;
    // The handles below refer to PVS data of gamePVS. They are put back to their default value
    // together with its release, so that none of them outlives the data.
    gamePVS.Release();
    for (hxPVSHandle& handle : clientPVS) handle = hxPVSHandle{};
    playerPVS = hxPVSHandle{};
    playerConnectedAreas = hxPVSHandle{};
    correctedUserInfo.Clear();
    incompatibleMapCount = 0;
    toolsInput = 0;
    isLastFrame = false;
    currentThinkingEntity = nullptr;
    freePlayerPVS = false;
    portalSkyVisible = false;
    gravityAreas.Clear();
    AlertAI(nullptr);
    viewerUserInfo.Clear();
    viewerInUse.Clear();
    viewerRecords.clear();
    numViewers = 0;
    privateViewerKeys.Clear();
    repeaterViewerKeys.Clear();
    repeaterFrameOffset = 0;

    // Before Init the lists are empty; afterwards their objects are this object's.
    if (gameState != GAMESTATE_UNINITIALIZED) {
        for (int i = 0; i < aasList.Num(); i++) delete aasList[i];
        aasList.Clear();
        aasNames.Clear();
    }
    multiplayerGame.Clear();
    world = nullptr;
    persistentLevelInfo.Clear();
    vacuumAreaNum = -1;
    newFrame = false;
    nextGibTime = 0;
    followedClient = -1;
    demoState = 0;
    modList.Clear();
    selectedMod = -1;
    std::memset(clientGuids, 0, sizeof(clientGuids));
    // The queue and the last acknowledged sequence are reset as a pair; an old sequence number
    // would not fit an empty queue.
    ClearEventQueue();
    lastAckedEventSequence = 0;
    banList.Clear();
    entityStats.Clear();
    FreeInstancesAndSpots();
    shakeSounds.Clear();

    debugHud.ClearMapState();
    gameLogLocal.Shutdown();
    // Before Init the filter was never added (and the engine's objects may not exist yet).
    if (networkSystem != nullptr && gameState != GAMESTATE_UNINITIALIZED) {
        // Comes after modList and selectedMod are reset, so the filter's test works with the
        // cleared choice and not with the previous one.
        networkSystem->UpdateServerFilter(modFilter, false);
    }
}

// The module allocates through its own operators new and delete, so the engine's memory
// functions are not used.
void hxGameLocal::Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) {
    // Both timing values are read once from the engine and kept; Clear leaves them alone, so the
    // call further down does not lose them.
    ticRate = common->GetGameTicRate();
    frameMsec = common->GetGameTicMsec();

    hxLib::Init();
    // The module's static variables have to be registered before their values are used, which
    // starts on the next line with com_forceGenericSIMD and goes on with gamename.
    hxCVar::RegisterStaticVars();
    hxSIMD::SelectProcessor("game", com_forceGenericSIMD.BoolValue());

    animationLib.Init();
    lipSyncData.CreateTables();

    Printf("------------- Initializing Game -------------\n");
    Printf("gamename: %s\n", gamename.StringValue());
    Printf("gamedate: %s\n", gameBuildDate);

    hxCVarHelp::RegisterStaticEntries();
    // Has to come before the look-up of the navigation types below, which needs the "def" folder
    // registered.
    RegisterDecls();
    if (cmdSystem != nullptr) {
        // CMDFLAG_GAME matters for the end of the module: ShutdownConsoleCommands removes commands
        // by that flag, so a command without it would keep a function pointer into unloaded code.
        cmdSystem->AddCommand("listModelDefs", hxAnimManager::ListModelDefs, CMDFLAG_SYSTEM | CMDFLAG_GAME,
                              "lists model defs");
        cmdSystem->AddCommand("printModelDefs", hxAnimManager::PrintModelDefs, CMDFLAG_SYSTEM | CMDFLAG_GAME,
                              "prints a model def", CompleteModelDefName);
    }

    // gameState is still GAMESTATE_UNINITIALIZED here, also on an Init after a Shutdown, so this
    // call touches neither the navigation list nor the server filter, which is added only at the
    // end of Init.
    Clear();

    // Events and class types are set up before program.Startup below, which loads the main script
    // on top of them.
    hxEvent::Init();
    hxClass::ConstructTypes();
    hxClass::Init();

    InitConsoleCommands();

    program.Startup("scripts/main.script");

    // One navigation object for every "type" key of the navigation types' definition.
    const hxDeclEntityDef* aasTypes = nullptr;
    if (declManager != nullptr) {
        if (isMultiplayer) {
            aasTypes = static_cast<const hxDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, "aas_types_mp", false));
        }
        if (aasTypes == nullptr) {
            aasTypes = static_cast<const hxDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, "aas_types", false));
        }
    }
    if (aasTypes == nullptr) {
        // Inside the editor Error only warns and returns. Init then goes on with both lists empty,
        // and NumAAS answers 0.
        Error("Unable to find entityDef for 'aas_types'");
    } else {
        // Passing the previous pair continues the search behind it, so the loop visits the
        // matching keys in turn and ends at null.
        for (const hxKeyValue* kv = aasTypes->dict.MatchPrefix("type"); kv != nullptr;
             kv = aasTypes->dict.MatchPrefix("type", kv)) {
            // The two lists grow together: the name at an index belongs to the navigation object
            // at the same index. Anything that adds or removes in one must do the same in the
            // other.
            aasList.Append(hxAAS::Create());
            aasNames.Append(kv->Value());
        }
    }

    // From here on Clear also deletes the navigation objects and updates the server filter.
    gameState = GAMESTATE_NOMAP;

    Printf("...%d aas types\n", aasList.Num());
    Printf("game initialized.\n");
    Printf("%s\n", kDashes);

    debugHud.Reset();
    gameLogLocal.Init();
    // A developer's notice, as the lip-sync data's own rules give it (the start-up list calls it a
    // plain warning; the data's owner decides): the game plays on without lip sync.
    if (!FAS_Init(FAS_DEFAULT_SET)) common->DeveloperWarning("Failed to load viseme file");

    // Nothing is read from disk yet: the first query of the ban list loads the file. With the
    // changed mark off, SaveBanList has nothing to write.
    banListLoaded = false;
    banListChanged = false;
    std::memset(clientGuids, 0, sizeof(clientGuids));
    // Shutdown removes this same object again; the network system is given modFilter itself, a
    // member of gameLocal.
    if (networkSystem != nullptr) networkSystem->AddServerFilter(modFilter);
}

// Undoes Init roughly from the outside in: first what others can still call, then the map and its
// entities, then the script and class systems they depend on, and the base library last. The state
// changes to GAMESTATE_UNINITIALIZED only near the end, so that Init can run again.
void hxGameLocal::Shutdown() {
    // A record of another version left the module without an engine to talk to.
    if (common == nullptr) return;

    FAS_Shutdown();

    // Saving comes first, since freeing the list would lose bans that are not written yet.
    SaveBanList();
    FreeBanList();

    Printf("--------------- Game Shutdown ---------------\n");

    if (networkSystem != nullptr) networkSystem->RemoveServerFilter(modFilter);

    multiplayerGame.Shutdown();
    // The map goes while navigation, events, classes and clip worlds still exist, because its
    // entities may use them as they are destroyed.
    ShutdownMap();

    for (int i = 0; i < aasList.Num(); i++) delete aasList[i];
    aasList.Clear();
    aasNames.Clear();

    AI_FreeObstacleAvoidanceNodes();

    hxEvent::Shutdown();
    program.Shutdown();
    hxClass::Shutdown();
    // The script data is released only after program.Shutdown and hxClass::Shutdown, so both can
    // still reach it.
    program.FreeData();
    hxForce::ClearForceList();

    delete mapFile;
    mapFile = nullptr;
    RemoveAllClipWorlds();
    // An empty name means that no map was loaded and there is nothing to drop. The test needs
    // mapFileName, so this has to stay above the SetEmpty call below.
    if (collisionModelManager != nullptr && mapFileName.Length() > 0) FreeCollisionMap();

    serverInfo.Clear();
    repeaterInfo.Clear();
    for (int i = 0; i < MAX_CLIENTS; i++) {
        userInfo[i].Clear();
        persistentInfo[i].Clear();
    }
    persistentLevelInfo.Clear();
    spawnArgs.Clear();
    mapFileName.SetEmpty();
    mapBaseName.SetEmpty();
    sessionCommand.SetEmpty();

    aiRegistry.Clear();
    ShutdownConsoleCommands();
    // The state is not yet GAMESTATE_UNINITIALIZED, but the navigation list was emptied above, so
    // the deleting loop in Clear finds nothing to delete twice.
    Clear();
    hxModelExport::UnloadExporterLibrary();
    animationLib.Shutdown();

    Printf("%s\n", kDashes);
    ClearInstances();

    // Their completion functions point into the module that is about to be unloaded.
    // Variables of other owners (com_forceGenericSIMD) carry the module's completions too.
    if (cvarSystem != nullptr) {
        cvarSystem->RemoveFlaggedCompletions(CVF_GAME);
        hxCVar::RemoveStaticCompletions();
    }

    // Set after Clear, so that the Clear of a later Init takes the path for an object that is not
    // initialized.
    gameState = GAMESTATE_UNINITIALIZED;
    MemoryShutdownNoOp();
    // Last, as the counterpart of hxLib::Init, because the steps above still use the base
    // library's strings, lists and dictionaries.
    hxLib::ShutDown();
}

// =============================================================================================
// Players, cheats, prints
// =============================================================================================

hxPlayer* hxGameLocal::GetLocalPlayer() const {
    // Stays -1 for a client number outside both ranges, such as -1 or 33, and the answer is then
    // null before the entity table is indexed.
    int slot = -1;
    if (localClientNum == MAX_CLIENTS) {
        slot = NO_ENTITY_NUM;   // where a relay keeps its own viewer player
    } else if (localClientNum >= 0 && localClientNum < MAX_CLIENTS) {
        slot = localClientNum;
    }
    if (slot < 0) return nullptr;
    // Slot 4095 may hold something that is not a player; callers use the answer as one.
    hxEntity* entity = entities[slot];
    if (entity == nullptr || !entity->IsType(hxPlayer::Type)) return nullptr;
    return static_cast<hxPlayer*>(entity);
}

// The tests run from the general to the particular: multiplayer, then developer mode, then a
// living player. With developer at 1 in single player, a dead player is refused when requirePlayer
// is true and accepted when it is false.
bool hxGameLocal::CheatsAllowed(bool requirePlayer) {
    // Without a variable system the permission can not be asked, and that counts as a refusal.
    if (isMultiplayer && (cvarSystem == nullptr || !cvarSystem->GetCVarBool("net_allowCheats"))) {
        Printf("Not allowed in multiplayer.\n");
        return false;
    }
    // This refusal prints nothing, unlike the other two.
    if (developer.IntegerValue() == 0) return false;
    if (!requirePlayer) return true;
    const hxPlayer* player = GetLocalPlayer();
    if (player != nullptr && player->health > 0) return true;
    Printf("You must be alive to use this command.\n");
    return false;
}

// A macro because va_start has to run in the variadic function itself. The buffer is declared
// outside the do block, so the caller can use it afterwards; for the same reason the macro is not
// a single statement and can not be the unbraced body of an if.
#define HX_FORMAT_1024(text, fmt)         \
    char text[1024];                      \
    do {                                  \
        va_list args_;                    \
        va_start(args_, fmt);             \
        hxStr::FormatBounded(text, sizeof(text), fmt, args_); \
        va_end(args_);                    \
    } while (0)

void hxGameLocal::Printf(const char* fmt, ...) const {
    HX_FORMAT_1024(text, fmt);
    // The finished text goes through "%s" and not as a format, so a percent sign that came in with
    // a value is not read again: a player name of "50%d" prints as it is.
    common->Printf("%s", text);
}

void hxGameLocal::DeveloperPrintf(const char* fmt, ...) const {
    // Tested before formatting, so the message costs almost nothing while developer mode is off.
    if (developer.IntegerValue() == 0) return;
    HX_FORMAT_1024(text, fmt);
    common->Printf("%s", text);
}

void hxGameLocal::Warning(const char* fmt, ...) const {
    HX_FORMAT_1024(text, fmt);
    common->Warning("%s", text);
}

void hxGameLocal::DeveloperWarning(const char* fmt, ...) const {
    if (developer.IntegerValue() == 0) return;
    HX_FORMAT_1024(text, fmt);
    // While a script thread is running the message goes through that thread, otherwise straight to
    // the engine.
    if (hxThread* thread = hxThread::CurrentThread()) {
        thread->Warning("%s", text);
    } else {
        common->DeveloperWarning("%s", text);
    }
}

void hxGameLocal::Error(const char* fmt, ...) const {
    HX_FORMAT_1024(text, fmt);
    // The editor is tested first, so there even an error raised by a running script is only a
    // warning. Callers must therefore be ready for Error to return.
    if (common->IsEditorActive()) {
        common->Warning("%s", text);
    } else if (hxThread* thread = hxThread::CurrentThread()) {
        thread->Error("%s", text);
    } else {
        common->Error("%s", text);
    }
}

void gameError(const char* fmt, ...) {
    HX_FORMAT_1024(text, fmt);
    // The text is already formatted, so it is passed as a value; passing it as the format would
    // read its percent signs a second time.
    gameLocal.Error("%s", text);
}

// When Error returns, as it does in the editor, the command record is left untouched.
void hxGameLocal::RequestBotInput(int, hxUserCmd*) { Error("Bot input requested\n"); }

// =============================================================================================
// The debug HUD
// =============================================================================================

void hxGameLocal::DebugHudSetString(const char* key, const char* value) { debugHud.SetStateString(key, value); }
// The values live in debugHud, and these functions only forward to it, so the engine can reach the
// HUD through the game interface.
void hxGameLocal::DebugHudSetFloat(const char* key, float value) { debugHud.SetStateFloat(key, value); }
void hxGameLocal::DebugHudSetInt(const char* key, int value) { debugHud.SetStateInt(key, value); }
const char* hxGameLocal::DebugHudGetString(const char* key) { return debugHud.GetString(key); }
int hxGameLocal::DebugHudGetInt(const char* key) { return debugHud.GetStateInt(key); }
float hxGameLocal::DebugHudGetFloat(const char* key) { return debugHud.GetFloat(key); }
bool hxGameLocal::IsDebugHudOn() { return g_showDebugHud.IntegerValue() != 0; }
