// hxGameLocal: the module's one game object, and the module-wide pointers to the engine's
// fourteen interfaces that GetGameAPI copies from the import record.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/containers/HashIndex.h"
#include "baselib/containers/List.h"
#include "baselib/math/Math.h"
#include "baselib/text/Str.h"
#include "framework/console/CmdSystem.h"
#include "framework/async/NetworkSystem.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/Game.h"
#include "matchmod/game/GameReliable.h"
#include "matchmod/game/NetGraph.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/game/Pvs.h"
#include "matchmod/game/ThinkOrder.h"
#include "matchmod/entity/ClientEntity.h"
#include "matchmod/physics/PushSolver.h"
#include "matchmod/script/Program.h"
#include "sys/PrintLimit.h"

#include <cstdint>
#include <vector>

class hxAAS;
class hxClip;
class hxDecl;
class hxClipModel;
class hxCollisionModel;
class hxFixedWinding;
class hxMapFile;
class hxMaterial;
class hxPlayer;
class hxPlayerStart;
class hxLocationEntity;
class wzInstance;
class wzGravityArea;
class wzClientMoveable;
class hxRotation;
class hxThread;
class hxTraceModel;
class wzDeclMatType;
struct hxContactInfo;

// Game states of the game-local object.
enum hxGameState : int32_t {
    GAMESTATE_UNINITIALIZED = 0,
    GAMESTATE_NOMAP = 1,
    GAMESTATE_STARTUP = 2,
    GAMESTATE_RESTART = 3,
    GAMESTATE_ACTIVE = 4,
    GAMESTATE_SHUTDOWN = 5,
};

class hxGameLocal final : public hxGame {
public:
    hxGameLocal();
    ~hxGameLocal() override;

    // ---- The game interface, in its order ----------------------------------------------------
    void Init(hxGameAllocFn allocate, hxGameFreeFn release, hxGameBlockSizeFn blockSize) override;
    void Shutdown() override;
    void SetLocalClientNum(int clientNum) override { localClientNum = clientNum; }
    hxDict* SetClientUserInfo(int clientNum, const hxDict* userInfo, bool isClient) override;
    const hxDict* GetClientUserInfo(int clientNum) override;
    hxDict* SetViewerUserInfo(int viewerNum, const hxDict* userInfo) override;
    bool IsClientInGame(int clientNum) override;
    void ThrottleUserInfoChanges() override;
    void SetServerInfoDict(const hxDict* serverInfo) override;
    hxDict* GetClientPersistentInfo(int clientNum) override;
    void SetClientPersistentInfo(int clientNum, const hxDict* info) override;
    void InitMap(const char* mapName, hxRenderWorld* renderWorld, bool isServer, bool isClient,
                 int randSeed) override;
    bool InitFromSaveGame(const char* mapName, hxRenderWorld* renderWorld, hxFile* save) override;
    void WriteSaveGame(hxFile* save, int mode = 0) override;
    // Saves the local player's class chain and restores it into a temporary player.
    void CheckSave();
    void ShutdownMap() override;
    void PrecacheDictMedia(const hxDict* dict) override;
    void SpawnPlayer(int clientNum) override;
    hxGameReturn RunFrame(const hxUserCmd* cmds, int toolsInput, bool isLastFrame, int serverFrame) override;
    void RunIdleFrame() override {}
    void RepeaterRunFrame(const hxPlayerViewPoint* viewPoints, bool isLastFrame, int serverFrame) override;
    bool DrawClientView(int clientNum) override;
    int HandleEscapeKey(hxUserInterface** gui) override;
    hxUserInterface* GetMatchGui() override;
    const char* HandleGuiCommand(const char* command) override;
    void HandleMainMenuCommand(const char* command, hxUserInterface* gui) override;
    int ServerAllowClient(int clientId, int numClients, const char* address, const char* guid, const char* password,
                          const char* privatePassword, char* reason) override;
    void ServerClientConnect(int clientNum, const char* guid) override;
    void ServerClientEnterGame(int clientNum) override;
    void ServerClientDrop(int clientNum) override;
    void ServerSendInitialMessages(int clientNum) override;
    int RepeaterAllowClient(int viewerKey, int numViewers, const char* address, const char* guid, bool isRepeater,
                            const char* password, const char* privatePassword, char* reason) override;
    void RepeaterViewerConnect(int viewerNum) override;
    void RepeaterViewerEnter(int viewerNum) override;
    void RepeaterViewerDrop(int viewerNum) override;
    void RepeaterSendInitialMessages(int viewerNum) override;
    // The initial messages players and viewers share: client i's slot and spawn identifier, and
    // every portal's state, as many as `out` holds when `reservedBytes` of it are kept back.
    void WriteClientSlotMessage(hxBitMsg& out, int clientNum) const;
    void WriteAllPortalsMessage(hxBitMsg& out, int reservedBytes) const;
    // Message 2, a chat line, from its beginning: the server's and the relay's are one form.
    static void WriteChatMessage(hxBitMsg& out, const char* name, const char* text, const char* suffix);
    void ServerWriteClientSnapshot(int clientNum, int sequence, hxBitMsg* msg, unsigned* clientsInPVS,
                                   int numPVSClients, int lastSnapshotFrame) override;
    bool ServerAckSnapshot(int clientNum, int sequence) override;
    void ServerProcessClientReliableMessage(int clientNum, const hxBitMsg* msg) override;
    bool RepeaterAckViewerSnapshot(int viewerNum, int sequence) override;
    void RepeaterProcessViewerReliableMessage(int viewerNum, const hxBitMsg* msg) override;
    void ClientReadSnapshot(int clientNum, int sequence, int gameFrame, int gameTime, int commandCount,
                            int timeOffset, const hxBitMsg* msg) override;
    bool ClientAckSnapshot(int clientNum, int sequence) override;
    void ClientHandleReliableMessage(int clientNum, const hxBitMsg* msg) override;
    hxGameReturn ClientRunFrame(int clientNum, const hxUserCmd* userCmds, bool lastPredictFrame,
                                uint8_t* outFlags) override;
    // A relay runs no game frame of its own: the match counts as having run one here.
    void ClientRunMatchFrame() override {
        if (!isMultiplayer) return;
        if (isRepeater) multiplayerGame.ranAFrame = true;
        multiplayerGame.CommonFrame();
    }
    void ClientUpdateIcons() override;
    bool ReportAdminPasswordResult(bool ok) override;
    bool IsMapCompatibleWithGameType(const char* map, const char* gameType) override;
    void FormatClientScore(int clientNum, char* buffer, int size) override;
    void PrintMatchMessage(int clientNum, int team) override;
    bool HandleDownloadRequest(const char* ip, const char* guid, const char* paks, char* reply) override;
    bool AllowHttpDownload(const char* ip, const char* file) override;
    void SetViewEffect(int type, float time, float value) override;
    wzClientEffect* PlayEffect(const wzDeclEffect* effect, const hxVec3& origin, const hxMat3& axis, bool loop,
                               const hxVec3& endOrigin, bool broadcast, bool predicted, int category,
                               const hxVec4& tint) override;
    void GetPlayerView(hxVec3* origin, hxMat3* axis) override;
    hxVec3 GetGravityAtPoint(const hxVec3* point, int extra) override;
    bool ClipTraceBounds(hxTrace* out, const hxVec3& start, const hxVec3& end, const hxBounds* bounds,
                         int contentMask) override;
    void SpawnClientEntityFromDef(const char* definitionName, int lifetime, const hxVec3& origin, const hxMat3& axis,
                                  const hxVec3& velocity, const hxVec3& angularVelocity) override;
    // The debris object a definition describes, spawned; null (after a warning) when none is made.
    wzClientMoveable* SpawnClientMoveable(const hxDict& def);
    // An object of the class (the definition's "spawnclass" when null), client-side classes
    // included, spawned from the definition; null when none could be made.
    hxClass* SpawnClassDef(const hxDict& def, const char* className = nullptr);
    void DebugHudSetString(const char* key, const char* value) override;
    void DebugHudSetFloat(const char* key, float value) override;
    void DebugHudSetInt(const char* key, int value) override;
    const char* DebugHudGetString(const char* key) override;
    int DebugHudGetInt(const char* key) override;
    float DebugHudGetFloat(const char* key) override;
    bool IsDebugHudOn() override;
    bool GetClientView(hxVec3* origin, hxMat3* axis, int clientNum, hxVec3* angleDelta,
                       int askingClient) override;
    void SetClientView(const hxVec3* origin, const hxMat3* axis, int clientNum) override;
    bool IsClientPlaying(int clientNum) override;
    void SetViewComments(const char* text) override;
    void GetClientName(int clientNum, char out[64]) override;
    void GetClientClan(int clientNum, char out[64]) override;
    void SetFriend(int clientNum, bool isFriend) override;
    const char* GetGameTypeDisplayName(const char* gameType) override;
    void ShowAdminConsoleText(const char* text) override { multiplayerGame.AddAdminConsoleText(text); }
    void ListEntityStats(const hxCmdArgs& args) override;
    void SetClientGuid(int clientNum, const char* guid) override;
    bool IsMultiplayer() override { return isMultiplayer; }
    bool IsCinematicActive() override { return inCinematic; }
    void PopulateBanListGui(hxUserInterface* gui) override;
    void RemoveFromBanList(const char* guid) override;
    void AddToBanList(const char* guid) override;
    hxClientGuid GetClientGuid(int clientNum) override;
    void RefreshLocalPlayerWeaponDisplay() override;
    void ReportPasswordValid() override;
    bool SetDemoState(int state, bool serverDemo, bool timeDemo) override;
    void SetRepeaterState(bool repeater, bool repeaterClient) override;
    void WriteDemoNetworkState(hxFile* file, int clientNum) override;
    void ReadDemoNetworkState(int gameTime, hxFile* file, int clientNum) override;
    bool ValidateDemoProtocol(int minor, int demoMinor) override;
    // Whether the demo's view (the followed client, else the local player) sees one of the areas.
    bool DemoViewInPVS(const int* areas, int count);
    void ServerWriteRepeaterSnapshot(int sequence, hxBitMsg* msg, int lastSnapshotFrame) override;
    void RepeaterReadServerSnapshot(int sequence, int gameFrame, int gameTime, const hxBitMsg* msg) override;
    void RepeaterWriteViewerSnapshot(int viewerNum, int sequence, hxBitMsg* msg, unsigned* clientsInPVS,
                                     int numPVSClients, const hxPlayerViewPoint* viewPoint,
                                     int lastSnapshotFrame) override;
    void RepeaterFrameHook() override {}
    void ViewerReadSnapshot(int sequence, int gameFrame, int gameTime, int timeOffset, const hxBitMsg* msg) override;
    int GetFollowedClient() override;
    // This module has no bots.
    void RequestBotInput(int clientNum, hxUserCmd* cmd) override;
    const char* GetLoadingGuiName(const char*) override { return nullptr; }
    void FillLoadingGui(hxUserInterface*) override {}
    void WriteSnapshotForClient(hxClientSnapshotState* state, int sequence, hxBitMsg* msg, hxEntity* viewEntity,
                                int ownClient, int instance, bool usePVS, const hxBounds* viewBounds,
                                int lastSnapshotFrame) override;
    void ClientHitScan(const hxBitMsg* msg) override;
    int GetNumGravityAreas() override;
    hxEntity* GetGravityArea(int index) override;
    void SetGravityArea(int index, hxEntity* area) override;
    void AddGravityArea(hxEntity* area) override;
    int GetGravityAreaIndexForPoint(const hxVec3* point) override;
    bool InGravityArea(hxEntity* entity) override;
    int GetGravityAreaIndexForEntity(hxEntity* entity) override;
    hxVec3 GetCurrentGravity(hxEntity* entity) override;
    bool ClientEntityInGravityArea(wzClientEntity* entity) override;
    int GetGravityAreaIndexForClientEntity(wzClientEntity* entity) override;
    hxVec3 GetCurrentGravityForClientEntity(wzClientEntity* entity) override;
    hxEntity* SpawnEntityFromMapText(const char* typeName) override;
    void RemoveEntitiesByName(const char* name) override;

    // ---- The object itself ---------------------------------------------------------------------
    // Every member back to its state before a map.
    void Clear();
    // The game's console commands; shutting them down removes every command flagged as the game's.
    void InitConsoleCommands();
    void ShutdownConsoleCommands();
    // Tells the collision model manager to drop the models of the loaded map.
    void FreeCollisionMap();

    // For client 32 the relay viewer's player in slot 4095, for 0-31 the player in that slot;
    // null when the slot holds something else or nothing.
    hxPlayer* GetLocalPlayer() const;
    // The gate of the cheat commands.
    bool CheatsAllowed(bool requirePlayer);

    // Each formats into 1024 bytes (longer text is cut) and hands the text to the engine.
    void Printf(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void DeveloperPrintf(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void Warning(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void DeveloperWarning(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    // Ends the map, except inside the editor, where it is a warning and returns.
    void Error(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));

    // ---- Spawning from definitions -------------------------------------------------------------
    // In multiplayer the "_mp" variant of a definition wins when it exists.
    const hxDecl* FindEntityDef(const char* name, bool makeDefault = true) const;
    const hxDict* FindEntityDefDict(const char* name, bool makeDefault = true) const;
    bool InhibitEntitySpawn(const hxDict& args) const;
    bool SpawnEntityDef(const hxDict& args, hxEntity** out = nullptr);
    // A spawner counts the definitions it may create; anything else counts when its
    // definition asks to ("report_stats").
    void RecordEntityStats(const char* classname, const hxDict& def);
    hxEntity* SpawnEntityType(const hxClassType& type, const hxDict* args = nullptr);
    hxEntity* SpawnEntityByDefName(const char* defName, const hxDict* extra = nullptr);
    // Entity `num` as a client spawns it from a snapshot's base, with the server's spawn identifier
    // and definition (one of `numDefs`); null after the map error of a definition it can not spawn.
    hxEntity* SpawnSnapshotEntity(int num, int spawnId, int defIndex, int numDefs);
    void SpawnMapEntities(int instance, uint16_t* mapEntityNumbers = nullptr, int* spawnCountOut = nullptr);

    // ---- Map load and shutdown -----------------------------------------------------------------
    void LoadMap(const char* mapName, int randSeed);
    void MapClear(bool clearClients, int instance = -1);
    // Restarts all instances (-1) or one without reloading the map; players stay.
    void MapRestart(int instance);
    // The game script's "vexa_main", run once as a map starts and at each restart.
    void StartMapScript();
    // Advances the map cycle; true when `si_map` changed to another map.
    bool NextMap();
    // A restart that first checks the server settings: in place, or "nextMap" for the engine.
    void MapRestartChecked(int instance);
    // A server (dedicated or with a local player) that has a map loaded.
    bool ServesAMap() const;
    static void MapRestart_f(const hxCmdArgs& args);
    static void NextMap_f(const hxCmdArgs& args);
    static void VerifyServerSettings_f(const hxCmdArgs& args);
    // Instance identifiers run below this.
    int NumInstances() const;

    // ---- Relay viewers -------------------------------------------------------------------------
    struct hxViewerRecord {
        bool connected = false;
        bool inGame = false;
        bool isPrivate = false;
        bool isRepeater = false;
        hxVec3 viewOrigin = hxVec3(0.0f, 0.0f, 0.0f);
        int followedClient = -1;
        int viewArea = -1;
        // The chat lines this viewer may still have passed on to the others.
        hxChatBudget chatBudget;
    };
    // Keeps the records below the new size; shrinking below a connected viewer is an error.
    void ResizeViewerTable(int count);
    const hxViewerRecord* ViewerRecord(int viewerNum) const;
    bool IsRepeater() const { return isRepeater; }
    bool IsRepeaterClient() const { return isRepeaterClient; }
    void UpdateViewerCounts();
    // Each relay frame: the table follows "ri_maxViewers" and the views the engine's viewpoints.
    void UpdateViewerViews(const hxPlayerViewPoint* viewPoints);

    // ---- Server info and user info -------------------------------------------------------------
    void UpdateRepeaterInfo(bool send);
    bool ServerInfoNeedsMapChange() const;
    int GetNextClientNum(int clientNum) const;
    void CopyClientUserInfo(int clientNum, const char* key, char out[64]);
    hxPlayer* GetClientByCmdArgs(const hxCmdArgs& args) const;

    // ---- The game frame ------------------------------------------------------------------------
    void SortActiveEntities();
    // Puts an active entity first in the think order. Asked during the think walk, the move
    // waits for the walk's end, so that nothing thinks twice or not at all in that frame.
    void MoveToFrontOfActive(hxEntity* entity);
    void RunPendingFrontMoves();
    void DrawSlowThink(hxEntity* entity);
    // Unlinks every active entity without think flags when some lost their last flag.
    void SweepInactiveEntities();
    bool CheckPortalSkyVisible(const hxEntity* entity) const;
    void RunClipStatistics();
    void RunDebugInfo();
    // The snapshot's entities near the client's player with the bits each used.
    void DrawSnapshotEntities(int clientNum);
    // Every entity but the world near the local player, boxed and named ("g_showEntityInfo").
    void DrawEntityInfo();
    // Each entity near the point with arrows to its targets, fainter with distance.
    void DrawTargetLinks(const hxVec3& origin, const hxMat3& textAxis);

    // ---- Snapshots and unreliable messages ----------------------------------------------------
    // Map start: every slot's snapshots, bases and queues cleared, entityDefBits computed.
    void ResetNetworkState();
    // Map shutdown: the snapshot pools release their blocks.
    void FreeNetworkState();
    // Whose view a client sees from its own entity: a spectator's followed client when that one
    // has an entity, else the entity itself (null stays null).
    hxEntity* FollowedView(hxEntity* own) const;
    // The PVS of the areas a view's physics bounds touch; without a view, of the origin's.
    hxPVSHandle AllocViewPVS(const hxEntity* view);
    // The writer by view entity number: -1 sends every player's private state.
    void WriteSnapshotForView(hxClientSnapshotState* state, int sequence, hxBitMsg* msg, int viewEntityNum,
                              int ownClient, int instance, bool usePVS, int lastSnapshotFrame,
                              const hxBounds* viewBounds = nullptr);
    // To every client that sees one of the areas (-1 none; no area: everybody).
    void SendUnreliableMessagePVS(const hxBitMsg& msg, const hxEntity* entity, int area1, int area2);
    // To one client and the clients spectating it.
    void ServerSendUnreliableMessageToClient(const hxBitMsg& msg, int clientNum);
    // The relay's copies for its viewers: each in-game viewer whose view the header's filter
    // lets through gets header and message.
    void RepeaterForwardUnreliableMessage(const hxBitMsg& msg, int clientNum, const hxBitMsg& header);
    void RepeaterForwardUnreliableMessagePVS(const hxBitMsg& msg, const int* areas, int count, const hxBitMsg& header);
    void RepeaterQueueUnreliableMessage(int viewerNum, const hxBitMsg& msg, const hxBitMsg& header);
    // One message of a snapshot's queue, on a client.
    void ProcessUnreliableMessage(const hxBitMsg& msg);
    // The queue of a snapshot, each message in order.
    void ProcessUnreliableMessages(hxBitMsg& msg);
    // Voice data of a client passed on to the clients that may hear it (messages 32 + channel).
    void ForwardVoiceData(int clientNum, const hxBitMsg& msg, int channel);
    // Client: the entities of the last snapshot read, in reading order, and what the debug HUD
    // shows of the snapshots read ("snap_ents", "snap_size").
    hxLinkNode<hxEntity> snapshotEntities;
    int snapshotEntityCount = 0;
    int snapshotByteCount = 0;

    // ---- Reliable messages -------------------------------------------------------------------
    // To one client (-1 all) as message 2; a line for everybody or the local client is also
    // printed to the local chat.
    void ServerSendChatMessage(int to, const char* name, const char* text, const char* suffix);
    // A message about an entity only to the clients in its instance (no entity: to all).
    void ServerSendInstanceReliableMessage(const hxEntity* entity, int to, const hxBitMsg& msg);
    void ServerSendInstanceReliableMessageExcluding(const hxEntity* entity, int excluded, const hxBitMsg& msg);
    void ServerProcessEntityNetworkEventQueue();
    void ClientProcessEntityNetworkEventQueue();
    void NetworkEventWarning(const hxEntityNetEvent& event, const char* fmt, ...) const
        __attribute__((format(printf, 3, 4)));
    // A warning that a client's message set off: a hostile client sends as many as its packets
    // hold, so a few show in each window and the next one shown counts those held back.
    void ClientMessageWarning(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    // Message 18 after its number; sender -1 on a client.
    void ReadEntityNetEvent(int sender, hxBitMsg& msg);
    void RunEntityNetworkEventQueue(bool server);
    void ClearEventQueue();
    // Whether the client's address passed the remote-console password check.
    bool ClientIsAdmin(int clientNum) const;
    void ServerSendBanList(int clientNum);
    void RelayReliableMessage(int id, const hxBitMsg& msg, int start, const hxPrefixDecision& decision);
    int GetClientNumByGuid(const char* guid) const;

    // ---- The ban list ---------------------------------------------------------------------------
    // Every query loads "banlist.txt" first when it is not loaded; loading appends to the list.
    void LoadBanList();
    struct hxBanEntry;
    // Appends the file's entries; a damaged entry is skipped, a broken length ends the reading.
    void ReadBanList(hxFile* file, hxList<hxBanEntry>& into) const;
    // Only when the list changed. Merged first with what the file holds now (another server may
    // share the save path), then written whole or not at all; a failed write keeps the mark for
    // the next try and is told to the operator.
    void SaveBanList();
    // Takes in the bans another server added to the file, and drops those it lifted, since this
    // server last read or wrote it. True when the list changed.
    bool MergeBanListFile();
    void FreeBanList();
    void EnsureBanListLoaded();
    const hxBanEntry* GetBanEntry(int index);
    int GetNumBans();
    bool IsGuidBanned(const char* guid);
    bool IsNameBanned(const char* name);

    // ---- Effects, decals and instant-hit shots -------------------------------------------------
    // The effect a key of the definition names, with its chance, surface-type and multiplayer
    // variants; null for none.
    const wzDeclEffect* GetEffect(const hxDict& def, const char* key, const wzDeclMatType* surfaceType);
    void ProjectDecal(const hxVec3& origin, const hxVec3& direction, float depth, bool parallel, float size,
                      const char* material, float angle = 0.0f);
    void SplatDecal(const hxEntity* entity, const hxVec3& origin, const hxVec3& direction, float size,
                    const char* material);
    void PlayWhizbyEffect(const hxVec3& start, const hxVec3& end, const hxEntity* owner, const hxEntity* hitEntity);
    // One instant-hit shot; the entity hit last, or null.
    hxEntity* HitScan(const hxDict& def, const hxVec3& origin, const hxVec3& direction, const hxVec3& effectOrigin,
                      hxEntity* owner, float power, hxEntity* ignore, int areas[2]);

    // ---- Map instances ---------------------------------------------------------------------------
    // -1 takes the next free identifier; an existing instance is returned as it is.
    wzInstance* AddInstance(int id = -1, bool deferPopulate = false);
    void RemoveInstance(int id);
    void ClearInstances();
    // All instances (-1) or one; then the locations, the spawn spots and the posted events.
    void PopulateInstances(int index);
    int GetInstanceFirstIndex(int id) const;
    void RecordInstanceFirstIndex(int id);
    // A client's map cleared for a move into another instance; its players and kept entities stay.
    void ClearMapForInstance();
    static void ListMapEntities_f(const hxCmdArgs& args);
    // Deletes every instance and empties the spot and location lists (map shutdown, Clear).
    void FreeInstancesAndSpots();

    // ---- Spawn spots and locations -----------------------------------------------------------
    void InitializeSpawns();
    hxPlayerStart* SelectSpawnPoint(hxPlayer* player);
    void SpreadLocations();
    hxLocationEntity* AddLocation(const hxVec3& point, const char* name);
    hxLocationEntity* LocationForPoint(const hxVec3& point) const;
    void AddCurrentTeamSpawnSpot(hxPlayerStart* spot, int team);
    void ClearCurrentTeamSpawnSpots();
    void FreeLocations();

    // ---- Radius damage and push --------------------------------------------------------------
    void RadiusDamage(const hxVec3& origin, hxEntity* inflictor, hxEntity* attacker, hxEntity* ignoreDamage,
                      hxEntity* ignorePush, const char* damageDefName, float damagePower = 1.0f,
                      int* hitCount = nullptr);
    void RadiusPush(const hxVec3& origin, float radius, float push, hxEntity* inflictor, hxEntity* ignore,
                    float inflictorPushScale, bool upward);
    void RadiusPushClipModel(hxEntity* inflictor, const hxVec3& origin, float push, const hxClipModel* clipModel);
    // Kills what stands where the actor materializes; a player still in its teleporter only
    // learns who telefragged it.
    void Telefrag(hxEntity* actor, bool noDamage);

    // ---- Views and cinematics -----------------------------------------------------------------
    void SetCamera(hxEntity* newCamera);
    hxEntity* GetCamera() const { return camera; }
    // Starts skipping the running cinematic: a "disconnect" camera disconnects and an
    // "instantSkip" one stops at once (both false); otherwise the sound is muted and the frames
    // run ahead for at most "g_cinematicMaxSkipTime" seconds (true).
    bool SkipCinematic();
    void SetPortalSky(hxEntity* sky) { portalSkyEntity = sky; }
    hxEntity* GetPortalSky() const { return portalSkyVisible ? portalSkyEntity : nullptr; }
    // Both in degrees, for the render aspect.
    void CalcFov(float baseFov, float& horizontalFov, float& verticalFov) const;
    // "showExit" to the HUD the local player sees: its vehicle's when seated.
    void ShowExitHint();

    // ---- Small queries ---------------------------------------------------------------------------
    void AlertAI(hxEntity* entity);
    hxEntity* GetAlertActor() const;
    hxEntity* GetAlertEntity() const;
    bool IsBuyingEnabled() const;
    bool IsWeaponsStayOn() const;
    int GameState() const { return gameState; }
    const hxVec3& GetGravity() const { return gravity; }
    void SetSkill(int value);
    const hxMaterial* GetGlobalMaterial() const { return globalMaterial; }
    void SetGlobalMaterial(const hxMaterial* material) { globalMaterial = material; }
    // True for an empty item name and for activators that are not players.
    bool RequirementMet(hxEntity* activator, const char* itemName, bool remove);

    // The navigation sets: null outside the range or for a set without its file.
    int NumAAS() const { return aasList.Num(); }
    hxAAS* GetAAS(int index) const;
    hxAAS* FindAASByName(const char* typeName) const;
    bool SetAASAreaState(const hxBounds& bounds, int areaContents, bool disabled);
    // The handle of the first set, -1 without sets; every set takes the obstacle.
    int AddAASObstacle(const hxBounds& bounds);
    void RemoveAASObstacle(int handle);
    void ClearAASObstacles();
    void InitAASFiles();

    bool InPlayerPVS(const hxEntity* entity) const;
    bool InPlayerConnectedArea(const hxEntity* entity) const;
    void FreePlayerPVS();

    // Runs the script function at once on the kept frame-command thread, the entity as self.
    void CallFrameCommand(hxEntity* entity, hxScriptFunction* function);
    void CallFrameCommand(hxEntity* entity, const char* functionName);
    // Tells every client (unless this is one) and sets the game's own render world.
    void SetPortalState(int portal, int blockingBits);
    // The parsed map, parsed again from its name when it was resolved or lost its primitives.
    hxMapFile* GetLevelMap();

    // ---- Media precaching --------------------------------------------------------------------
    void WriteOggBuildScript();

    // ---- The entity registry -------------------------------------------------------------------
    void RegisterEntity(hxEntity* entity);
    void UnregisterEntity(hxEntity* entity);
    void RegisterClientEntity(wzClientEntity* entity);
    void UnregisterClientEntity(wzClientEntity* entity);
    // A client entity's handle: its spawn number above the 12 bits of its slot; 0 unregistered.
    hxEntityHandle ClientEntityHandle(const wzClientEntity* entity) const;
    // The client entity while its slot still holds the handle's spawn number, else null.
    wzClientEntity* ClientEntityFromHandle(const hxEntityHandle& handle) const;
    // Every registered client entity's frame, in registration order.
    void RunClientEntityFrames();
    int32_t GetSpawnId(const hxEntity* entity) const;
    int GetSpawnCount() const { return spawnCount; }
    hxEntity* GetClientByNum(int clientNum) const;
    hxEntity* FindEntity(const char* name) const;
    void AddEntityToHash(const char* name, hxEntity* entity);
    bool RemoveEntityFromHash(const char* name, hxEntity* entity);
    hxEntity* FindEntityUsingDef(hxEntity* from, const char* defName) const;
    hxEntity* GetTraceEntity(const hxTrace& trace) const;
    int GetTargets(const hxDict& args, hxList<hxEntityHandle>& list, const char* prefix) const;
    int EntitiesWithinRadius(const hxVec3& origin, float radius, hxEntity** entityList) const;
    void SkipEntityIndex();
    int EntityMemoryEstimate() const;
    static void EntityNameCompletion(const hxCmdArgs& args, hxCompletionCallback callback);
    // Empties both registries as a map load does.
    void ResetEntityRegistry();
    // The key of an entity name in the name hash: signed character values, whatever char is.
    static int NameHashKey(const char* name);
    static uint32_t FoldedNameKey(const char* name, size_t length);

    // ---- Clip worlds ---------------------------------------------------------------------------
    hxClip* GetEntityClipWorld(const hxEntity* entity) const;
    int AddClipWorld(int id);
    void RemoveClipWorld(int id);
    void RemoveAllClipWorlds();
    bool Translation(const hxEntity* ent, hxTrace& results, const hxVec3& start, const hxVec3& end,
                     const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask, const hxEntity* passEntity,
                     const hxEntity* passEntity2 = nullptr) const;
    bool Rotation(const hxEntity* ent, hxTrace& results, const hxVec3& start, const hxRotation& rotation,
                  const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask, const hxEntity* passEntity) const;
    bool Motion(const hxEntity* ent, hxTrace& results, const hxVec3& start, const hxVec3& end,
                const hxRotation& rotation, const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                const hxEntity* passEntity) const;
    // sinceOwnMotion as hxClip::CollectContacts has it.
    int Contacts(const hxEntity* ent, hxContactInfo* contacts, int maxContacts, const hxVec3& start,
                 const hxVec3& dir, float depth, const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                 const hxEntity* passEntity, bool sinceOwnMotion = false) const;
    int Contents(const hxEntity* ent, const hxVec3& start, const hxClipModel* mdl, const hxMat3& trmAxis,
                 int contentMask, const hxEntity* passEntity) const;
    bool TranslationEntities(const hxEntity* ent, hxTrace& results, const hxVec3& start, const hxVec3& end,
                             const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                             const hxEntity* passEntity, const hxEntity* passEntity2 = nullptr) const;
    void TranslationModel(const hxEntity* ent, hxTrace& results, const hxVec3& start, const hxVec3& end,
                          const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask, hxCollisionModel* model,
                          const hxVec3& modelOrigin, const hxMat3& modelAxis) const;
    void RotationModel(const hxEntity* ent, hxTrace& results, const hxVec3& start, const hxRotation& rotation,
                       const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask, hxCollisionModel* model,
                       const hxVec3& modelOrigin, const hxMat3& modelAxis) const;
    int ContactsModel(const hxEntity* ent, hxContactInfo* contacts, int maxContacts, const hxVec3& start,
                      const hxVec3& dir, float depth, const hxClipModel* mdl, const hxMat3& trmAxis, int contentMask,
                      hxCollisionModel* model, const hxVec3& modelOrigin, const hxMat3& modelAxis) const;
    int ContentsModel(const hxEntity* ent, const hxVec3& start, const hxClipModel* mdl, const hxMat3& trmAxis,
                      int contentMask, hxCollisionModel* model, const hxVec3& modelOrigin,
                      const hxMat3& modelAxis) const;
    int EntitiesTouchingBounds(const hxEntity* ent, const hxBounds& bounds, int contentMask, hxEntity** entityList,
                               int maxCount) const;
    int ClipModelsTouchingBounds(const hxEntity* ent, const hxBounds& bounds, int contentMask,
                                 hxClipModel** clipModelList, int maxCount) const;
    int PlayersTouchingBounds(const hxEntity* ent, const hxBounds& bounds, int contentMask, hxPlayer** entityList,
                              int maxCount) const;
    bool ContactFeatureWinding(const hxEntity* ent, hxFixedWinding& winding, const hxClipModel* mdl,
                               const hxContactInfo& contact) const;
    const hxBounds& GetWorldBounds(const hxEntity* ent) const;
    bool TracePoint(const hxEntity* ent, hxTrace& results, const hxVec3& start, const hxVec3& end, int contentMask,
                    const hxEntity* passEntity) const;
    bool TraceBounds(const hxEntity* ent, hxTrace& results, const hxVec3& start, const hxVec3& end,
                     const hxBounds& bounds, int contentMask, const hxEntity* passEntity) const;
    bool SpotIsOccupied(const hxPlayer* player, const hxEntity* spot) const;

    // ---- Members -------------------------------------------------------------------------------
    // The gravity areas of the map, in the order they spawned.
    hxList<wzGravityArea*> gravityAreas;
    hxEntityHandle lastAIAlertActor;
    int lastAIAlertActorTime = 0;
    hxEntityHandle lastAIAlertEntity;
    int lastAIAlertEntityTime = 0;
    // The user info of each relay viewer, and whether the record is in use.
    hxList<hxDict> viewerUserInfo;
    hxList<bool> viewerInUse;
    std::vector<hxViewerRecord> viewerRecords;
    int numViewers = 0;
    // Connection keys of the engine's relay: admitted with the private password, and relays.
    hxList<int> privateViewerKeys;
    hxList<int> repeaterViewerKeys;
    hxDict serverInfo;
    hxDict repeaterInfo;
    int numClients = 0;
    hxDict userInfo[MAX_CLIENTS];
    const hxUserCmd* frameUserCmds = nullptr;
    hxDict persistentInfo[MAX_CLIENTS];

    hxEntity* entities[MAX_GENTITIES];
    int32_t spawnIds[MAX_GENTITIES];
    int firstFreeIndex = 0;
    int minFreeEntityIndex = MAX_CLIENTS;
    int numEntities = 0;
    int spawnCount = 1;
    hxLinkNode<hxEntity> spawnedEntities;
    hxHashIndex entityHash{1024, MAX_GENTITIES};
    // The case-folded key of the name each number went into the hash under: names equal without
    // regard to case have equal folded keys, so a look-up compares only the names whose keys match.
    uint32_t entityFoldedKeys[MAX_GENTITIES];
    hxDict spawnArgs;
    uint8_t mapSpawnedFlags[MAX_GENTITIES];
    hxList<hxEntityHandle> mapTextEntities;
    // Lights of ambient materials: never in snapshots, so a client treats each as present in
    // every one. A light leaves the list when it is destroyed.
    hxList<hxEntity*> ambientLightEntities;
    // Objects of other classes than entities that spawning made; deleted when the map is cleared.
    hxList<hxClass*> spawnedObjects;
    // The object whose spawn runs; an entity's destructor clears it, so that a failed spawn can
    // tell whether the map's shutdown on the way has deleted the object already.
    const hxClass* objectBeingSpawned = nullptr;
    int entityListChangeTime = 0;

    hxLinkNode<hxEntity> activeEntities;
    // The frame's think walk over activeEntities.
    hxThinkOrder thinkOrder;
    // Entities of the active list whose think flags went to 0 this frame; the frame sweeps
    // them out when it is not 0.
    int numEntitiesToDeactivate = 0;
    bool sortBindTeams = false;
    bool sortPushers = false;
    // Front moves asked while the think walk ran, in the order asked.
    hxList<hxEntityHandle> pendingFrontMoves;

    wzClientEntity* clientEntities[MAX_GENTITIES];
    int32_t clientSpawnIds[MAX_GENTITIES];
    int firstFreeClientIndex = 0;
    int numClientEntities = 0;
    int clientSpawnCount = 1;
    hxLinkNode<wzClientEntity> clientSpawnedEntities;

    hxProgram program;
    hxThread* frameCommandThread = nullptr;
    // A material that every render view uses in place of its own; null for none.
    const hxMaterial* globalMaterial = nullptr;
    // Spawn arguments of the entities spawned while "g_keepEntityStats" is set, newest first.
    hxList<hxDict> entityStats;
    hxRandom random;
    hxVec3 gravity;
    float globalShaderParms[12];
    int frameNum = 0;
    int previousTime = 0;
    int gameTime = 0;
    static constexpr int CLIENT_WARNING_BURST = 8;
    static constexpr int CLIENT_WARNING_WINDOW_MS = 10000;
    mutable hxPrintLimit clientWarnings{CLIENT_WARNING_BURST, CLIENT_WARNING_WINDOW_MS};
    int frameMsec = 0;
    int ticRate = 0;
    int realClientTime = 0;
    int localClientNum = 0;
    int gameType = 0;
    // Dead zone: players may neither move nor fire while it is on (read by the player).
    bool deadZoneFreeze = false;
    bool isMultiplayer = false;
    bool isServer = false;
    bool isClient = false;
    bool isListenServer = false;
    bool isRepeater = false;
    bool isRepeaterClient = false;
    bool isTVClient = false;
    int gameState = GAMESTATE_UNINITIALIZED;
    hxMapFile* mapFile = nullptr;
    hxRenderWorld* renderWorld = nullptr;
    hxStr mapFileName;
    hxStr mapBaseName;
    hxStr sessionCommand;
    bool inCinematic = false;
    bool skipCinematic = false;
    int cinematicSkipTime = 0;
    int cinematicStopTime = 0;
    int cinematicMaxSkipTime = 0;
    hxEntity* camera = nullptr;
    hxEntity* portalSkyEntity = nullptr;
    hxPVS gamePVS;
    hxPVSHandle clientPVS[MAX_CLIENTS];
    hxPVSHandle playerPVS;
    hxPVSHandle playerConnectedAreas;
    hxList<hxAAS*> aasList;
    hxList<hxStr> aasNames;
    hxList<hxClip*> clipWorlds;
    // The one push solver of the game, shared by every pusher.
    hxPushSolver push;
    hxMultiplayerGame multiplayerGame;
    hxEntity* world = nullptr;
    hxDict persistentLevelInfo;
    int vacuumAreaNum = -1;
    bool newFrame = false;
    int nextGibTime = 0;
    bool banListLoaded = false;
    bool banListChanged = false;
    char clientGuids[MAX_CLIENTS][12];
    int followedClient = -1;
    int demoState = 0;
    int entityDefBits = 0;   // width of an entity-definition index in snapshots
    bool serverDemo = false;   // the demo recorded or played is a server demo
    bool timeDemo = false;
    int demoProtocol = 0;      // the protocol minor number of the demo being played

    // Filled with a corrected user info for the engine; valid until the next such call.
    hxDict correctedUserInfo;
    // The server-info changes that found the map incompatible with the game type in a row.
    int incompatibleMapCount = 0;

    int toolsInput = 0;
    bool isLastFrame = false;
    hxEntity* currentThinkingEntity = nullptr;
    bool freePlayerPVS = false;
    bool portalSkyVisible = false;
    // The last difference seen between a relay's frame number and the game's.
    int repeaterFrameOffset = 0;

    // Map instances, indexed by identifier; empty slots are null.
    hxList<wzInstance*> instances;
    // Server: firstFreeIndex right after each instance was populated.
    hxList<int> instanceFirstIndices;
    // Client: the first entity number of its instance's map entities, as received.
    int clientInstanceFirstIndex = MAX_CLIENTS;
    // Every team spot and every deathmatch spot; the team spots of marine (0) and vornak (1);
    // the spots the assault points give each team for now.
    hxList<hxPlayerStart*> spawnSpots;
    hxList<hxPlayerStart*> teamSpawnSpots[2];
    hxList<hxPlayerStart*> currentTeamSpawnSpots[2];
    // One per render-world area: the location entity naming it, or null.
    hxLocationEntity** locationEntities = nullptr;
    int numLocationAreas = 0;
    // Sound files of shaking sound shaders, collected while "com_makingBuild" is set.
    hxList<hxStr> shakeSounds;

    // Entity events waiting for their time: from clients on a server, from the server on a
    // client; on a server each client's count of them.
    hxEventQueue eventQueue;
    int queuedEvents[MAX_CLIENTS] = {};
    int lastAckedEventSequence = 0;
    struct hxBanEntry {
        hxStr name;
        hxStr guid;
    };
    hxList<hxBanEntry> banList;
    // The file at the save path as this server last read or wrote it: what differs from it now
    // is another server's doing.
    hxList<hxBanEntry> banListOnDisk;
    // Of the last client frame: the flag passed in and whether the frame was new.
    bool lastPredictFrame = false;
    const hxUserCmd* clientUserCmds = nullptr;

    // The game's server-browser filter: the mod column, with no ordering.
    hxServerFilter modFilter;

    // The main menu's filter of the server browser by mod: the distinct lower-case mods of the
    // scanned servers, sorted without case, and the one filtered by (-1 or outside: none).
    hxList<hxStr> modList;
    int selectedMod = -1;
    // Rebuilds modList from the browser, keeping the selected mod by name.
    void BuildModList();
    // The filter's exclusion test: true hides a server that runs another mod than the selected.
    bool FilterServerByMod(int entry) const;

    // ---- Votes and the server-admin settings ask this of the server info ---------------------
    // True when a server-info variable is missing from serverInfo, or "si_pure", "si_map" or
    // "si_fps" differs from it: the change needs the map started again.
    bool ServerInfoNeedsRestart() const;
    // The client's lag meter, fed by the snapshots it reads and drawn over the player's view.
    hxNetGraph netGraph;
};

extern hxGameLocal gameLocal;

// Formats into its own 1024 bytes and hands the text to hxGameLocal::Error.
void gameError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Copied from the import record; every part of the module reaches the engine through these.
extern hxSys* sys;
extern hxCommon* common;
extern hxCmdSystem* cmdSystem;
extern hxCVarSystem* cvarSystem;
extern hxFileSystem* fileSystem;
extern hxNetworkSystem* networkSystem;
extern hxRenderSystem* renderSystem;
extern hxSoundSystem* soundSystem;
extern hxRenderModelManager* renderModelManager;
extern hxUserInterfaceManager* uiManager;
extern hxDeclManager* declManager;
extern hxAASFileManager* AASFileManager;
extern hxCollisionModelManager* collisionModelManager;
// The colour a think of `ms` milliseconds is drawn in against the timing limit: green fading
// to red, red from three times the limit.
hxVec4 SlowThinkColor(double ms, float limit);
extern wzBSEManager* bse;

// The module's one export (the version script hides everything else).
extern "C" __attribute__((visibility("default"))) hxGameExport* GetGameAPI(hxGameImport* import);

// The module's one game-edit object, handed to the engine in the export record.
hxGameEdit* GameEditLocal();
