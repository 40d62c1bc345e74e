// The engine/module boundary: the import and export records that GetGameAPI trades, and hxGame
// and hxGameEdit, the module's exported interfaces. Engine and module include this one header.
#pragma once

#include "baselib/math/Vector.h"

#include <cstddef>
#include <cstdint>

class hxCmdArgs;

// The first word of both records; a module answering any other value is refused.
constexpr int32_t GAME_INTERFACE_VERSION = 37;

// The engine's memory functions handed to hxGame::Init: allocate, release, usable block size.
typedef void* (*hxGameAllocFn)(size_t size);
typedef void (*hxGameFreeFn)(void* block);
typedef size_t (*hxGameBlockSizeFn)(void* block);

class hxBitMsg;
class hxBounds;
class hxDict;
class hxFile;
class hxMat3;
class hxRenderWorld;
class hxUserInterface;
class hxVec4;
class hxEntity;
class wzClientEntity;
class wzClientEffect;
class wzDeclEffect;
struct hxTrace;
struct hxUserCmd;
struct hxClientSnapshotState;  // one connection's snapshot bookkeeping

// A relay viewer's view point as the engine's relay keeps it: where a free-flying viewer is and
// the client it follows (negative: none).
struct hxPlayerViewPoint {
    hxVec3 origin;
    int32_t followedClient;
};

// What a game frame hands back to the engine.
struct hxGameReturn {
    char sessionCommand[1024];   // "nextMap" asks for a full map change
    int32_t consistencyHash;
    int32_t reserved[4];
    bool syncNextGameFrame;
};

// A client's GUID as the game passes it by value.
struct hxClientGuid {
    char text[12];
};
static_assert(sizeof(hxClientGuid) == 12);

// The game object. The order of these operations is the contract with the engine: a slot moved
// or removed breaks every engine built against it.
class hxGame {
public:
    // The engine never deletes the exported objects; they die with the module.
    virtual ~hxGame() {}

    // Once per load, before anything else; the module may ignore the memory functions.
    virtual void Init(hxGameAllocFn allocate, hxGameFreeFn release, hxGameBlockSizeFn blockSize) = 0;
    // Once before the module is freed; releases everything Init set up.
    virtual void Shutdown() = 0;
    virtual void SetLocalClientNum(int clientNum) = 0;
    virtual hxDict* SetClientUserInfo(int clientNum, const hxDict* userInfo, bool isClient) = 0;
    virtual const hxDict* GetClientUserInfo(int clientNum) = 0;
    virtual hxDict* SetViewerUserInfo(int viewerNum, const hxDict* userInfo) = 0;
    virtual bool IsClientInGame(int clientNum) = 0;
    virtual void ThrottleUserInfoChanges() = 0;
    virtual void SetServerInfoDict(const hxDict* serverInfo) = 0;
    virtual hxDict* GetClientPersistentInfo(int clientNum) = 0;
    virtual void SetClientPersistentInfo(int clientNum, const hxDict* info) = 0;
    virtual void InitMap(const char* mapName, hxRenderWorld* renderWorld, bool isServer, bool isClient,
                         int randSeed) = 0;
    virtual bool InitFromSaveGame(const char* mapName, hxRenderWorld* renderWorld, hxFile* save) = 0;
    // A mode of 2 writes without telling the player.
    virtual void WriteSaveGame(hxFile* save, int mode) = 0;
    virtual void ShutdownMap() = 0;
    virtual void PrecacheDictMedia(const hxDict* dict) = 0;
    virtual void SpawnPlayer(int clientNum) = 0;
    virtual hxGameReturn RunFrame(const hxUserCmd* cmds, int toolsInput, bool isLastFrame, int serverFrame) = 0;
    virtual void RunIdleFrame() = 0;
    virtual void RepeaterRunFrame(const hxPlayerViewPoint* viewPoints, bool isLastFrame, int serverFrame) = 0;
    virtual bool DrawClientView(int clientNum) = 0;
    virtual int HandleEscapeKey(hxUserInterface** gui) = 0;
    virtual hxUserInterface* GetMatchGui() = 0;
    virtual const char* HandleGuiCommand(const char* command) = 0;
    virtual void HandleMainMenuCommand(const char* command, hxUserInterface* gui) = 0;
    virtual int ServerAllowClient(int clientId, int numClients, const char* address, const char* guid,
                                  const char* password, const char* privatePassword, char* reason) = 0;
    virtual void ServerClientConnect(int clientNum, const char* guid) = 0;
    virtual void ServerClientEnterGame(int clientNum) = 0;
    virtual void ServerClientDrop(int clientNum) = 0;
    virtual void ServerSendInitialMessages(int clientNum) = 0;
    virtual int RepeaterAllowClient(int viewerKey, int numViewers, const char* address, const char* guid,
                                    bool isRepeater, const char* password, const char* privatePassword,
                                    char* reason) = 0;
    virtual void RepeaterViewerConnect(int viewerNum) = 0;
    virtual void RepeaterViewerEnter(int viewerNum) = 0;
    virtual void RepeaterViewerDrop(int viewerNum) = 0;
    virtual void RepeaterSendInitialMessages(int viewerNum) = 0;
    virtual void ServerWriteClientSnapshot(int clientNum, int sequence, hxBitMsg* msg, unsigned* clientsInPVS,
                                           int numPVSClients, int lastSnapshotFrame) = 0;
    virtual bool ServerAckSnapshot(int clientNum, int sequence) = 0;
    virtual void ServerProcessClientReliableMessage(int clientNum, const hxBitMsg* msg) = 0;
    virtual bool RepeaterAckViewerSnapshot(int viewerNum, int sequence) = 0;
    virtual void RepeaterProcessViewerReliableMessage(int viewerNum, const hxBitMsg* msg) = 0;
    virtual void ClientReadSnapshot(int clientNum, int sequence, int gameFrame, int gameTime, int commandCount,
                                    int timeOffset, const hxBitMsg* msg) = 0;
    virtual bool ClientAckSnapshot(int clientNum, int sequence) = 0;
    virtual void ClientHandleReliableMessage(int clientNum, const hxBitMsg* msg) = 0;
    // outFlags, when given, receives 3 bytes: the last-predicted flag passed in, the local
    // player's lagged flag and whether the frame is a new one (not a re-prediction).
    virtual hxGameReturn ClientRunFrame(int clientNum, const hxUserCmd* cmds, bool lastPredictFrame,
                                        uint8_t* outFlags) = 0;
    virtual void ClientRunMatchFrame() = 0;
    virtual void ClientUpdateIcons() = 0;
    virtual bool ReportAdminPasswordResult(bool ok) = 0;
    virtual bool IsMapCompatibleWithGameType(const char* map, const char* gameType) = 0;
    virtual void FormatClientScore(int clientNum, char* buffer, int size) = 0;
    virtual void PrintMatchMessage(int clientNum, int team) = 0;
    virtual bool HandleDownloadRequest(const char* address, const char* guid, const char* paks, char* reply) = 0;
    virtual bool AllowHttpDownload(const char* address, const char* file) = 0;
    virtual void SetViewEffect(int type, float time, float value) = 0;
    virtual wzClientEffect* PlayEffect(const wzDeclEffect* effect, const hxVec3& origin, const hxMat3& axis,
                                       bool loop, const hxVec3& endOrigin, bool broadcast, bool predicted,
                                       int category, const hxVec4& tint) = 0;
    virtual void GetPlayerView(hxVec3* origin, hxMat3* axis) = 0;
    virtual hxVec3 GetGravityAtPoint(const hxVec3* point, int flags) = 0;
    virtual bool ClipTraceBounds(hxTrace* out, const hxVec3& start, const hxVec3& end, const hxBounds* bounds,
                                 int contentMask) = 0;
    virtual void SpawnClientEntityFromDef(const char* definitionName, int lifetime, const hxVec3& origin,
                                          const hxMat3& axis, const hxVec3& velocity,
                                          const hxVec3& angularVelocity) = 0;
    virtual void DebugHudSetString(const char* key, const char* value) = 0;
    virtual void DebugHudSetFloat(const char* key, float value) = 0;
    virtual void DebugHudSetInt(const char* key, int value) = 0;
    virtual const char* DebugHudGetString(const char* key) = 0;
    virtual int DebugHudGetInt(const char* key) = 0;
    virtual float DebugHudGetFloat(const char* key) = 0;
    virtual bool IsDebugHudOn() = 0;
    // The view-angle delta, when asked for, comes as pitch, yaw and roll.
    virtual bool GetClientView(hxVec3* origin, hxMat3* axis, int clientNum, hxVec3* viewAngleDelta,
                               int askingClient) = 0;
    virtual void SetClientView(const hxVec3* origin, const hxMat3* axis, int clientNum) = 0;
    virtual bool IsClientPlaying(int clientNum) = 0;
    virtual void SetViewComments(const char* text) = 0;
    virtual void GetClientName(int clientNum, char out[64]) = 0;
    virtual void GetClientClan(int clientNum, char out[64]) = 0;
    virtual void SetFriend(int clientNum, bool isFriend) = 0;
    virtual const char* GetGameTypeDisplayName(const char* gameType) = 0;
    virtual void ShowAdminConsoleText(const char* text) = 0;
    virtual void ListEntityStats(const hxCmdArgs& args) = 0;
    virtual void SetClientGuid(int clientNum, const char* guid) = 0;
    virtual bool IsMultiplayer() = 0;
    virtual bool IsCinematicActive() = 0;
    virtual void PopulateBanListGui(hxUserInterface* gui) = 0;
    virtual void RemoveFromBanList(const char* guid) = 0;
    virtual void AddToBanList(const char* guid) = 0;
    virtual hxClientGuid GetClientGuid(int clientNum) = 0;
    virtual void RefreshLocalPlayerWeaponDisplay() = 0;
    virtual void ReportPasswordValid() = 0;
    virtual bool SetDemoState(int state, bool serverDemo, bool timeDemo) = 0;
    virtual void SetRepeaterState(bool isRepeater, bool isRepeaterClient) = 0;
    virtual void WriteDemoNetworkState(hxFile* file, int clientNum) = 0;
    virtual void ReadDemoNetworkState(int gameTime, hxFile* file, int clientNum) = 0;
    virtual bool ValidateDemoProtocol(int minor, int demoMinor) = 0;
    virtual void ServerWriteRepeaterSnapshot(int sequence, hxBitMsg* msg, int lastSnapshotFrame) = 0;
    virtual void RepeaterReadServerSnapshot(int sequence, int gameFrame, int gameTime, const hxBitMsg* msg) = 0;
    virtual void RepeaterWriteViewerSnapshot(int viewerNum, int sequence, hxBitMsg* msg, unsigned* clientsInPVS,
                                             int numPVSClients, const hxPlayerViewPoint* viewPoint,
                                             int lastSnapshotFrame) = 0;
    virtual void RepeaterFrameHook() = 0;
    virtual void ViewerReadSnapshot(int sequence, int gameFrame, int gameTime, int timeOffset,
                                    const hxBitMsg* msg) = 0;
    virtual int GetFollowedClient() = 0;
    virtual void RequestBotInput(int clientNum, hxUserCmd* cmd) = 0;
    virtual const char* GetLoadingGuiName(const char* mapName) = 0;
    virtual void FillLoadingGui(hxUserInterface* gui) = 0;
    virtual void WriteSnapshotForClient(hxClientSnapshotState* state, int sequence, hxBitMsg* msg,
                                        hxEntity* viewEntity, int ownClient, int instance, bool usePVS,
                                        const hxBounds* viewBounds, int lastSnapshotFrame) = 0;
    virtual void ClientHitScan(const hxBitMsg* msg) = 0;
    virtual int GetNumGravityAreas() = 0;
    virtual hxEntity* GetGravityArea(int index) = 0;
    virtual void SetGravityArea(int index, hxEntity* area) = 0;
    virtual void AddGravityArea(hxEntity* area) = 0;
    virtual int GetGravityAreaIndexForPoint(const hxVec3* point) = 0;
    virtual bool InGravityArea(hxEntity* entity) = 0;
    virtual int GetGravityAreaIndexForEntity(hxEntity* entity) = 0;
    virtual hxVec3 GetCurrentGravity(hxEntity* entity) = 0;
    virtual bool ClientEntityInGravityArea(wzClientEntity* entity) = 0;
    virtual int GetGravityAreaIndexForClientEntity(wzClientEntity* entity) = 0;
    virtual hxVec3 GetCurrentGravityForClientEntity(wzClientEntity* entity) = 0;
    virtual hxEntity* SpawnEntityFromMapText(const char* typeName) = 0;
    virtual void RemoveEntitiesByName(const char* name) = 0;
};

struct hxMemInfo;

// The editing and tool interface: the engine's model window, skeletal models and memory report
// call eleven of its operations, the editing tools the rest. The order of the operations is the
// contract between the two sides; a module that offers less answers null, 0 or "".
struct hxRenderEntityParms;
struct hxRenderLightParms;
struct hxRefSoundParms;
class hxAASFile;
class hxAngles;
class hxClass;
class hxDeclModelDef;
class hxInterpreter;
class hxJointMat;
class hxMD5Anim;
class hxProgram;
class hxRenderModel;
class hxScriptFunction;
class hxThread;

// Called once per debug value of an object: its class, the key and the value's text.
typedef void (*hxDebugValueFn)(const char* className, const char* key, const char* value, void* data);

class hxGameEdit {
public:
    virtual ~hxGameEdit() {}

    // The whole records from the spawn arguments (the engine shows lights and models through them too).
    virtual bool RenderLightFromSpawnArgs(const hxDict*, hxRenderLightParms*) { return false; }
    virtual void RenderEntityFromSpawnArgs(hxRenderEntityParms*, const hxDict*) {}
    virtual void ParseSpawnArgsToRefSound(const hxDict*, hxRefSoundParms*) {}

    // Animation look-ups; an anim index of a model definition counts from 1.
    virtual hxRenderModel* AnimModelFromEntityDefName(const char*) { return nullptr; }
    virtual hxVec3 AnimModelOffsetFromEntityDef(const char*) { return hxVec3(0.0f, 0.0f, 0.0f); }
    virtual hxRenderModel* AnimModelFromSpawnArgs(const hxDict*) { return nullptr; }
    virtual hxRenderModel* AnimModelFromModelDefName(const char*) { return nullptr; }
    virtual const hxMD5Anim* AnimFromEntityDef(const char*, const char*) { return nullptr; }
    virtual const hxMD5Anim* AnimFromModelDefObject(const hxDeclModelDef*, int) { return nullptr; }
    virtual float AnimRate(const hxDeclModelDef*, int) { return 1.0f; }
    virtual const char* AnimFileNameByIndex(const hxDeclModelDef*, int) { return ""; }
    virtual const hxDeclModelDef* AnimModelDefFromSpawnArgs(const hxDict*) { return nullptr; }
    virtual const char* AnimNameFromSpawnArgs(const hxDict*, int) { return ""; }
    virtual const hxMD5Anim* AnimFindAnim(const char*) { return nullptr; }
    virtual int AnimLength(const hxMD5Anim*) { return 0; }
    virtual int AnimNumFrames(const hxMD5Anim*) { return 0; }
    virtual const char* AnimName(const hxMD5Anim*) { return ""; }
    virtual int AnimFrameTime(const hxMD5Anim*, int) { return 0; }
    virtual int AnimTimeToFrame(const hxMD5Anim*, int) { return 0; }
    virtual void ANIM_CreateAnimFrame(const hxRenderModel*, const hxMD5Anim*, int, hxJointMat*, int, const hxVec3&,
                                      bool) {}
    virtual hxRenderModel* AnimCreateMeshForAnim(hxRenderModel*, const char*, const char*, int, bool) {
        return nullptr;
    }
    virtual void FlushUnusedAnims() {}

    // Articulated figures under edit.
    virtual bool ArticulatedFigureSpawnEntity(const char*) { return false; }
    virtual void ArticulatedFigureUpdateEntities(const char*) {}
    virtual void ArticulatedFigureUndoChanges() {}
    virtual hxRenderModel* ArticulatedFigureCreateMesh(const hxDict*, hxVec3&, hxMat3&, bool&) { return nullptr; }

    // The selection, shared with the in-game entity selector.
    virtual void ClearEntitySelection() {}
    virtual int GetSelectedEntities(hxEntity**, int) { return 0; }
    virtual void AddSelectedEntity(hxEntity*) {}
    virtual void TriggerSelected() {}

    virtual const hxDict* FindEntityDefDict(const char*, bool) { return nullptr; }
    virtual bool SpawnEntityDef(const hxDict*, hxEntity**) { return false; }
    virtual hxEntity* FindEntity(const char*) { return nullptr; }
    // "<prefix>_<n>" for the first n that names no entity; the text lives until the next call.
    virtual const char* GetUniqueEntityName(const char*) { return ""; }

    // Entities by pointer; a null entity does nothing.
    virtual void EntityGetOrigin(hxEntity*, hxVec3&) {}
    virtual void EntityGetAxis(hxEntity*, hxMat3&) {}
    virtual void EntitySetOrigin(hxEntity*, const hxVec3&) {}
    virtual void EntitySetAxis(hxEntity*, const hxMat3&) {}
    virtual void EntityTranslate(hxEntity*, const hxVec3&) {}
    virtual const hxDict* EntityGetSpawnArgs(hxEntity*) { return nullptr; }
    virtual void EntityUpdateChangeableSpawnArgs(hxEntity*, const hxDict*) {}
    // Non-empty values are set, empty ones delete their key.
    virtual void EntityChangeSpawnArgs(hxEntity*, const hxDict*) {}
    virtual void EntityUpdateVisuals(hxEntity*) {}
    virtual void EntitySetModel(hxEntity*, const char*) {}
    virtual void EntityStopSound(hxEntity*) {}
    virtual void EntityDelete(hxEntity*) {}
    virtual void EntitySetColor(hxEntity*, const hxVec3&) {}
    virtual const char* EntityGetName(hxEntity*) { return ""; }
    // The spawn count above bit 12, the entity number below; 0 for none.
    virtual int EntityGetHandle(hxEntity*) { return 0; }
    virtual hxEntity* EntityFromHandle(int) { return nullptr; }
    virtual void EntitySetSkin(hxEntity*, const char*) {}
    virtual void EntityRefreshModel(hxEntity*) {}
    virtual void EntityShow(hxEntity*) {}
    virtual void EntityHide(hxEntity*) {}
    virtual void EntityGetBounds(hxEntity*, hxVec3*) {}
    virtual int EntityPlayAnim(hxEntity*, int, int, int) { return 0; }
    virtual void EntitySetAnimFrame(hxEntity*, int, int, int) {}
    virtual void EntityStopEffectsAndSound(hxEntity*) {}
    virtual bool EntityGetAnimDelta(hxEntity*, int, int, hxVec3&) { return false; }
    virtual void EntitySetRemoveOriginOffset(hxEntity*, bool) {}
    virtual const char* EntityGetClassname(hxClass*) { return ""; }
    virtual bool EntityIsOfType(hxClass*, const char*) { return false; }
    virtual hxRenderEntityParms* EntityGetRenderEntity(hxEntity*) { return nullptr; }
    virtual hxEntity* EntityGetNextTeamMember(hxEntity*) { return nullptr; }

    virtual bool GameGetClientView(hxVec3*, hxMat3*, int, int) { return false; }
    virtual void GameSetClientView(const hxVec3*, const hxMat3*, int) {}
    virtual void EntitySetName(hxEntity*, const char*) {}

    // The local player; the callers check PlayerIsValid first.
    virtual bool PlayerIsValid() { return false; }
    virtual void PlayerGetOrigin(hxVec3&) {}
    virtual void PlayerGetAxis(hxMat3&) {}
    virtual void PlayerGetViewAngles(hxAngles&) {}
    virtual void PlayerGetEyePosition(hxVec3&) {}
    virtual bool PlayerTraceFromEye(hxTrace&, float, int) { return false; }

    virtual void RemoveEffectsOfDecl(const wzDeclEffect*) {}
    // A light's level count, level and radius, as its script events set them; other objects
    // are left alone.
    virtual void LightSetParms(hxEntity*, int, int, float) {}
    virtual int GetGameTime(int*) { return 0; }
    virtual void SetGameTime(int) {}
    virtual bool TracePoint(hxTrace&, const hxVec3&, const hxVec3&, int) { return false; }
    virtual void PrecacheDictMedia(const hxDict*) {}
    virtual void SetCamera(hxClass*) {}
    virtual int GetEntityListChangeTime() { return 0; }
    virtual hxEntity* GetFirstSpawnedEntity() { return nullptr; }
    virtual hxEntity* GetNextSpawnedEntity(hxEntity*) { return nullptr; }

    virtual void DrawCurrentPlayback() {}
    virtual void RecordPlaybackFrame(const hxUserCmd&, hxEntity*) {}
    // Replays the current playback as the camera while "g_playPlayback" is set; true while a
    // playback camera runs (the player then skips its own input).
    virtual bool StartPlaybackPlay() { return false; }
    virtual void StopPlayback() {}

    // The script program, its interpreters and threads, for a debugger.
    virtual int ProgramGetStatementLine(hxProgram*, int) { return 0; }
    virtual const char* ProgramGetStatementFile(hxProgram*, int) { return ""; }
    virtual int ProgramGetStatementOpcode(hxProgram*, int) { return 0; }
    virtual const hxScriptFunction* InterpreterGetCurrentFunction(hxInterpreter*) { return nullptr; }
    virtual const char* InterpreterGetCurrentFunctionName(hxInterpreter*) { return ""; }
    virtual int InterpreterGetCallStackDepth(hxInterpreter*) { return 0; }
    virtual const hxScriptFunction* InterpreterGetFrameFunction(hxInterpreter*, int) { return nullptr; }
    virtual const char* InterpreterGetFrameFunctionName(hxInterpreter*, int) { return ""; }
    virtual int InterpreterGetFrameStatement(hxInterpreter*, int) { return 0; }
    virtual bool NegateFlag(int flag) { return flag == 0; }
    // The text lives until the next call.
    virtual const char* InterpreterGetVariableValue(hxInterpreter*, const char*, int) { return ""; }
    virtual hxThread* InterpreterGetThread(hxInterpreter*) { return nullptr; }
    virtual int ThreadGetNumThreads() { return 0; }
    virtual hxThread* ThreadGetThread(int) { return nullptr; }
    virtual const char* ThreadGetName(hxThread*) { return ""; }
    virtual int ThreadGetNumber(hxThread*) { return 0; }
    virtual const char* ThreadGetStateName(hxThread*) { return ""; }
    virtual void ObjectEnumDebugValues(hxClass*, hxDebugValueFn, void*) {}

    // The map file the current map came from.
    virtual const hxDict* MapGetEntityDict(const char*) { return nullptr; }
    virtual void MapSave(const char*) {}
    virtual bool MapHasExportEntities() { return false; }
    virtual const char* MapGetName() { return nullptr; }

    // The engine's navigation file behind the game's navigation set of that index; null when
    // the index names no set or its set holds no file.
    virtual hxAASFile* AASGetFile(int) { return nullptr; }

    virtual void GetGameMemoryStats(hxMemInfo*) {}
    // Each prints one report line and returns its kilobytes.
    virtual int PrintScriptMemory(const hxCmdArgs&) { return 0; }
    virtual int PrintClassMemory(const hxCmdArgs&) { return 0; }
    virtual int PrintEntityMemory(const hxCmdArgs&) { return 0; }

    virtual void MapSetEntityKeyVal(const char*, const char*, const char*) {}
    virtual void MapCopyDictToEntity(const char*, const hxDict*) {}
    virtual int MapGetMatchingValues(const char*, const char**, int) { return 0; }
    virtual void MapAddEntity(const hxDict*) {}
    // Names of the map's entities of a class, and of a sound group when one is given.
    virtual int MapGetEntitiesOfClass(const char*, const char*, const char**, int) { return 0; }
    virtual void MapRemoveEntity(const char*) {}
    virtual void MapEntityTranslate(const char*, const hxVec3&) {}
};

// The game log the module exports; the engine keeps the pointer and never calls it.
class wzGameLog {
public:
    virtual ~wzGameLog() {}
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual void SyncWithCvar(int gameTime) = 0;
    virtual void RunFrame() = 0;
    virtual void SetInt(const char* key, int value) = 0;
    virtual void SetFloat(const char* key, float value) = 0;
    virtual void SetString(const char* key, const char* value) = 0;
    virtual void SetBool(const char* key, bool value) = 0;
    virtual void AddInt(const char* key, int delta) = 0;
    virtual void AddFloat(const char* key, float delta) = 0;
};

// The engine's services; an interface the engine does not give travels as a null pointer.
class hxSys;
class hxCommon;
class hxCmdSystem;
class hxCVarSystem;
class hxFileSystem;
class hxNetworkSystem;
class hxRenderSystem;
class hxSoundSystem;
class hxRenderModelManager;
class hxUserInterfaceManager;
class hxDeclManager;
class hxAASFileManager;
class hxCollisionModelManager;
class wzBSEManager;

// Filled by the engine on its stack for the one call; the module copies what it keeps.
struct hxGameImport {
    int32_t version;
    hxSys* sys;
    hxCommon* common;
    hxCmdSystem* cmdSystem;
    hxCVarSystem* cvarSystem;
    hxFileSystem* fileSystem;
    hxNetworkSystem* networkSystem;
    hxRenderSystem* renderSystem;
    hxSoundSystem* soundSystem;   // null when no sound system was created
    hxRenderModelManager* renderModelManager;
    hxUserInterfaceManager* uiManager;
    hxDeclManager* declManager;
    hxAASFileManager* AASFileManager;
    hxCollisionModelManager* collisionModelManager;
    wzBSEManager* bse;
};

// The module's static record; the engine copies its four words.
struct hxGameExport {
    int32_t version;
    hxGame* game;
    hxGameEdit* gameEdit;
    wzGameLog* gameLog;
};

// The fourteen interfaces follow the version word without gaps, in the record's order.
static_assert(offsetof(hxGameImport, sys) == alignof(void*), "the interfaces follow the version word");
static_assert(offsetof(hxGameImport, bse) == offsetof(hxGameImport, sys) + 13 * sizeof(void*),
              "fourteen interface pointers in order");
static_assert(sizeof(hxGameImport) == offsetof(hxGameImport, sys) + 14 * sizeof(void*), "nothing after bse");
static_assert(offsetof(hxGameExport, gameLog) == offsetof(hxGameExport, game) + 2 * sizeof(void*),
              "game, game edit and game log in order");

// The module's one export, looked up by this plain name.
#define GAME_API_SYMBOL "GetGameAPI"
typedef hxGameExport* (*hxGetGameAPIFn)(hxGameImport* import);
