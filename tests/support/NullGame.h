// hxNullGame: a game object whose every operation past Init and Shutdown does nothing, the base
// of the test modules and test doubles of the game interface.
#pragma once

#include "matchmod/Game.h"

// Gives the game interface harmless answers so that a module or double needs to write only the
// calls it cares about. Commands do nothing, pointers come back null, flags false, numbers and
// vectors zero. Init and Shutdown are not overridden here and stay as hxGame declares them. Since
// the methods are marked override, a changed signature in the interface stops the build instead of
// leaving a stale method that is no longer called.
class hxNullGame : public hxGame {
public:
    void SetLocalClientNum(int) override {}
    // Returns null instead of the dictionary passed in, so a caller that goes on with the result
    // must check it. The information is not kept either: GetClientUserInfo gives null afterwards.
    hxDict* SetClientUserInfo(int, const hxDict*, bool) override { return nullptr; }
    const hxDict* GetClientUserInfo(int) override { return nullptr; }
    hxDict* SetViewerUserInfo(int, const hxDict*) override { return nullptr; }
    bool IsClientInGame(int) override { return false; }
    void ThrottleUserInfoChanges() override {}
    void SetServerInfoDict(const hxDict*) override {}
    hxDict* GetClientPersistentInfo(int) override { return nullptr; }
    void SetClientPersistentInfo(int, const hxDict*) override {}
    void InitMap(const char*, hxRenderWorld*, bool, bool, int) override {}
    // False reports that the save was not loaded, and the file is not read, so its position does
    // not move.
    bool InitFromSaveGame(const char*, hxRenderWorld*, hxFile*) override { return false; }
    void WriteSaveGame(hxFile*, int) override {}
    void ShutdownMap() override {}
    void PrecacheDictMedia(const hxDict*) override {}
    void SpawnPlayer(int) override {}
    // The braces value-initialise the result. A plain local of the type could leave members that
    // have no initialiser of their own with indeterminate values, and the caller would act on
    // them.
    hxGameReturn RunFrame(const hxUserCmd*, int, bool, int) override { return hxGameReturn{}; }
    void RunIdleFrame() override {}
    void RepeaterRunFrame(const hxPlayerViewPoint*, bool, int) override {}
    bool DrawClientView(int) override { return false; }
    int HandleEscapeKey(hxUserInterface**) override { return 0; }
    hxUserInterface* GetMatchGui() override { return nullptr; }
    // Null, not an empty string, so the result must be checked before it is read as text.
    const char* HandleGuiCommand(const char*) override { return nullptr; }
    void HandleMainMenuCommand(const char*, hxUserInterface*) override {}
    // Returns 0 whatever the client sends and leaves the last buffer unwritten. A caller that
    // shows this text must have set it beforehand, and a test of refused clients must override the
    // method.
    int ServerAllowClient(int, int, const char*, const char*, const char*, const char*, char*) override { return 0; }
    void ServerClientConnect(int, const char*) override {}
    void ServerClientEnterGame(int) override {}
    void ServerClientDrop(int) override {}
    void ServerSendInitialMessages(int) override {}
    int RepeaterAllowClient(int, int, const char*, const char*, bool, const char*, const char*, char*) override { return 0; }
    void RepeaterViewerConnect(int) override {}
    void RepeaterViewerEnter(int) override {}
    void RepeaterViewerDrop(int) override {}
    void RepeaterSendInitialMessages(int) override {}
    // Adds nothing to the message, so its size is the same before and after the call. The matching
    // ClientReadSnapshot reads nothing, which keeps a writer and a reader built on this class in
    // step.
    void ServerWriteClientSnapshot(int, int, hxBitMsg*, unsigned*, int, int) override {}
    bool ServerAckSnapshot(int, int) override { return false; }
    void ServerProcessClientReliableMessage(int, const hxBitMsg*) override {}
    bool RepeaterAckViewerSnapshot(int, int) override { return false; }
    void RepeaterProcessViewerReliableMessage(int, const hxBitMsg*) override {}
    void ClientReadSnapshot(int, int, int, int, int, int, const hxBitMsg*) override {}
    bool ClientAckSnapshot(int, int) override { return false; }
    void ClientHandleReliableMessage(int, const hxBitMsg*) override {}
    hxGameReturn ClientRunFrame(int, const hxUserCmd*, bool, uint8_t*) override { return hxGameReturn{}; }
    void ClientRunMatchFrame() override {}
    void ClientUpdateIcons() override {}
    bool ReportAdminPasswordResult(bool) override { return false; }
    bool IsMapCompatibleWithGameType(const char*, const char*) override { return false; }
    // The buffer is not even terminated, so the caller must initialise it before using it as text.
    void FormatClientScore(int, char*, int) override {}
    void PrintMatchMessage(int, int) override {}
    // False, with the reply buffer left as the caller had it.
    bool HandleDownloadRequest(const char*, const char*, const char*, char*) override { return false; }
    bool AllowHttpDownload(const char*, const char*) override { return false; }
    void SetViewEffect(int, float, float) override {}
    // No effect object is made, so a caller that keeps the result to stop or move the effect holds
    // null.
    wzClientEffect* PlayEffect(const wzDeclEffect*, const hxVec3&, const hxMat3&, bool, const hxVec3&, bool, bool, int, const hxVec4&) override { return nullptr; }
    // Neither output is written; position and axis keep the values they had before the call.
    void GetPlayerView(hxVec3*, hxMat3*) override {}
    hxVec3 GetGravityAtPoint(const hxVec3*, int) override { return hxVec3(0.0f, 0.0f, 0.0f); }
    // False, with the trace result not filled in. Its fields must not be read unless the caller
    // set them first.
    bool ClipTraceBounds(hxTrace*, const hxVec3&, const hxVec3&, const hxBounds*, int) override { return false; }
    void SpawnClientEntityFromDef(const char*, int, const hxVec3&, const hxMat3&, const hxVec3&, const hxVec3&) override {}
    void DebugHudSetString(const char*, const char*) override {}
    void DebugHudSetFloat(const char*, float) override {}
    void DebugHudSetInt(const char*, int) override {}
    // Values given to the three setters are not stored: after DebugHudSetInt("x", 5),
    // DebugHudGetInt("x") still gives 0, and the string form gives null.
    const char* DebugHudGetString(const char*) override { return nullptr; }
    int DebugHudGetInt(const char*) override { return 0; }
    float DebugHudGetFloat(const char*) override { return 0.0f; }
    bool IsDebugHudOn() override { return false; }
    // False goes with untouched outputs, also after SetClientView, which drops the view it is
    // given.
    bool GetClientView(hxVec3*, hxMat3*, int, hxVec3*, int) override { return false; }
    void SetClientView(const hxVec3*, const hxMat3*, int) override {}
    bool IsClientPlaying(int) override { return false; }
    void SetViewComments(const char*) override {}
    // Writes nothing, as does GetClientClan; the caller's array must already hold a terminated
    // string.
    void GetClientName(int, char*) override {}
    void GetClientClan(int, char*) override {}
    void SetFriend(int, bool) override {}
    const char* GetGameTypeDisplayName(const char*) override { return nullptr; }
    void ShowAdminConsoleText(const char*) override {}
    void ListEntityStats(const hxCmdArgs&) override {}
    void SetClientGuid(int, const char*) override {}
    bool IsMultiplayer() override { return false; }
    bool IsCinematicActive() override { return false; }
    void PopulateBanListGui(hxUserInterface*) override {}
    void RemoveFromBanList(const char*) override {}
    void AddToBanList(const char*) override {}
    // A value-initialised identifier for any client number, so clients cannot be told apart by it,
    // and one given through SetClientGuid does not come back.
    hxClientGuid GetClientGuid(int) override { return hxClientGuid{}; }
    void RefreshLocalPlayerWeaponDisplay() override {}
    void ReportPasswordValid() override {}
    bool SetDemoState(int, bool, bool) override { return false; }
    void SetRepeaterState(bool, bool) override {}
    // Writing and reading demo state both leave the file alone, so data stored around these calls
    // stays aligned.
    void WriteDemoNetworkState(hxFile*, int) override {}
    void ReadDemoNetworkState(int, hxFile*, int) override {}
    bool ValidateDemoProtocol(int, int) override { return false; }
    void ServerWriteRepeaterSnapshot(int, hxBitMsg*, int) override {}
    void RepeaterReadServerSnapshot(int, int, int, const hxBitMsg*) override {}
    void RepeaterWriteViewerSnapshot(int, int, hxBitMsg*, unsigned*, int, const hxPlayerViewPoint*, int) override {}
    void RepeaterFrameHook() override {}
    void ViewerReadSnapshot(int, int, int, int, const hxBitMsg*) override {}
    int GetFollowedClient() override { return 0; }
    // The command is not filled in, so the caller must clear it before the call or old input is
    // used again.
    void RequestBotInput(int, hxUserCmd*) override {}
    const char* GetLoadingGuiName(const char*) override { return nullptr; }
    void FillLoadingGui(hxUserInterface*) override {}
    void WriteSnapshotForClient(hxClientSnapshotState*, int, hxBitMsg*, hxEntity*, int, int, bool, const hxBounds*, int) override {}
    void ClientHitScan(const hxBitMsg*) override {}
    // With no areas, a loop over them does not run and GetGravityArea gives null. The index
    // look-ups still answer 0, which here does not stand for an existing area; AddGravityArea does
    // not change that.
    int GetNumGravityAreas() override { return 0; }
    hxEntity* GetGravityArea(int) override { return nullptr; }
    void SetGravityArea(int, hxEntity*) override {}
    void AddGravityArea(hxEntity*) override {}
    int GetGravityAreaIndexForPoint(const hxVec3*) override { return 0; }
    bool InGravityArea(hxEntity*) override { return false; }
    int GetGravityAreaIndexForEntity(hxEntity*) override { return 0; }
    hxVec3 GetCurrentGravity(hxEntity*) override { return hxVec3(0.0f, 0.0f, 0.0f); }
    bool ClientEntityInGravityArea(wzClientEntity*) override { return false; }
    int GetGravityAreaIndexForClientEntity(wzClientEntity*) override { return 0; }
    hxVec3 GetCurrentGravityForClientEntity(wzClientEntity*) override { return hxVec3(0.0f, 0.0f, 0.0f); }
    // Null means no entity was spawned; the map text is not looked at.
    hxEntity* SpawnEntityFromMapText(const char*) override { return nullptr; }
    void RemoveEntitiesByName(const char*) override {}
};
