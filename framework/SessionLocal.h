// hxSessionLocal: the engine's one session. Its members, the map spawn data the network layer
// fills, the command log and its file records, and the render-demo tokens. The operations are
// split by concern: Session.cpp (life cycle), SessionFrame.cpp, SessionMapChange.cpp,
// SessionGui.cpp, SessionMsgBox.cpp, SessionScreen.cpp, SessionDemo.cpp.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "framework/DemoTokens.h"
#include "framework/Session.h"
#include "framework/UsercmdGen.h"
#include "matchmod/Game.h"
#include "renderer/RenderDefs.h"

#include <cstdint>
#include <memory>

class hxCVar;
class hxDemoFile;
class hxFile;
class hxListGUI;
class hxMaterial;

// The state a map is spawned from: filled by the network layer before it asks for a change.
struct hxMapSpawnData {
    hxDict serverInfo;
    hxDict syncedInfo;
    hxDict relayInfo;
    hxDict clientUserInfo[SESSION_MAX_CLIENTS];
    hxDict clientPersistentInfo[SESSION_MAX_CLIENTS];
    hxUserCmd spawnUserCmds[SESSION_MAX_CLIENTS];
};

// One logged tic: the command it ran with and the game's consistency value for it.
struct hxCommandLogEntry {
    hxUserCmd cmd;
    int32_t consistencyHash;
};

// One hour at 60 tics per second.
constexpr int COMMAND_LOG_ENTRIES = 216000;

// A command-demo record: the user command's fields at their in-memory offsets (padding bytes
// zero), multi-byte fields little-endian, then the 32-bit consistency value.
constexpr int COMMAND_DEMO_RECORD_SIZE = 44;
void WriteCommandDemoRecord(const hxUserCmd& cmd, int32_t consistency, uint8_t out[COMMAND_DEMO_RECORD_SIZE]);
void ReadCommandDemoRecord(const uint8_t in[COMMAND_DEMO_RECORD_SIZE], hxUserCmd& cmd, int32_t& consistency);

// A full reload of the loaded map reads about this much.
constexpr int RELOAD_LOAD_BYTES = 31457280;
constexpr int MAX_LOAD_ICONS = 20;

class hxSessionLocal final : public hxSession {
public:
    hxSessionLocal();
    ~hxSessionLocal() override;
    hxSessionLocal(const hxSessionLocal&) = delete;
    hxSessionLocal& operator=(const hxSessionLocal&) = delete;

    // ---- the interface -------------------------------------------------------------------
    void Init() override;
    void Shutdown() override;
    void HaltSession() override;
    void RefreshScreen(bool outOfSequence) override;
    void LoadPacifier() override;
    void BeginNewGame(const char* mapName) override;
    bool IsMapSpawned() const override { return mapSpawned; }
    bool IsRestoringSave() const override { return restoringSave; }
    hxRenderWorld* RenderWorld() const override { return renderWorld; }
    hxDemoFile* RenderDemoBeingWritten() const override { return writeDemo; }
    void Frame() override;
    bool IsNetworkGame() const override;
    int GameFrameRate() const override { return gameTicRate; }
    bool DispatchSysEvent(const hxSysEvent* event) override;
    void StartMultiplayerMenu(const char* eventName) override;
    bool StartMultiplayerMenuAlt(const char* eventName) override;
    void SetGUI(hxUserInterface* gui, hxGuiCommandHandler handler) override;
    hxUserInterface* ActiveGui() const override { return guiActive; }
    int ChooseSoundWorld(bool wanted, bool* mainMenuActive) override;
    const char* KeysForBinding(const char* commandText) override;
    void GuiFrameEvents() override;
    const char* MessageBox(int kind, const char* message, const char* title = nullptr, bool wait = false,
                           const char* fireFirst = nullptr, const char* fireSecond = nullptr,
                           bool network = false) override;
    void CloseMessageBox() override;
    void DownloadProgressBox(hxBackgroundDownload* download, const char* title, int progressFrom,
                             int progressTo) override;
    void AddTimeOffset(int ms) override { hitchMs += ms; }
    void SetStatsPromptPending(bool pending) override { statsPromptPending = pending; }
    bool StatsPromptPending() const override { return statsPromptPending; }
    void ComposeMapTitle(hxStr& out) override;
    int DemoCounter() const override { return demoCounter; }
    void InitMpSettingsGui() override {}
    void SetLoadingInfo(const char* text) override;
    void UpdateLoadIcons(const char* image) override;
    void FillMainMenuGuiState() override {}
    void StoreServerInfo(const hxDict* serverInfo) override;
    void ExitGuiChat() override {}
    void LoadUberMessageGui() override;

    // ---- life cycle (Session.cpp) --------------------------------------------------------
    void ResetState();
    bool MessageBoxAllowed();
    // The spawn data's server info and the user info of client slot n (0..31).
    hxDict& ServerInfo() { return spawnData.serverInfo; }
    hxDict& UserInfo(int n) { return spawnData.clientUserInfo[n]; }
    // The common tic length: 1000 / the tic rate, in whole milliseconds.
    int TicMsec() const { return 1000 / gameTicRate; }

    // ---- frame (SessionFrame.cpp) --------------------------------------------------------
    void RunOneGameTic(int frameFlag);
    // The clock the frame paces against; tests put their own in.
    static int (*ticSource)();
    static int (*msSource)();
    static void (*sleepMs)(int ms);

    // ---- map change (SessionMapChange.cpp) -----------------------------------------------
    // Loads the map "si_map" of the server info names; false when an error ended the load (the
    // session is then mapless and out of the map change).
    bool ChangeMap(bool noFadeWipe = false, bool keepMuted = false);
    void GoToMap(const char* mapName, const char* entityFilter);
    void ReleaseMap();
    void SetUpLoadingScreen(const char* mapName, const char* filter);
    int ExpectedLoadBytes(const char* mapName, const char* filter);
    void StoreLoadBytes(const char* mapName, const char* filter, int bytes);
    void ClearLoadIcons();
    void ShowServerInfoOnLoadingScreen();
    void RunFramesForOneSecond();
    // Kept for the network layer and its tests: the loaded map is spawned.
    bool MapRunning() const { return mapSpawned; }

    // ---- GUI (SessionGui.cpp) ------------------------------------------------------------
    void HandleGuiEvent(const hxSysEvent* event);
    void DispatchCommand(hxUserInterface* gui, const char* text, bool doIngame);

    // ---- message box (SessionMsgBox.cpp) -------------------------------------------------
    void HandleMsgCommands(const char* command);
    // One engine frame while a modal box waits (the common object's); tests put their own in.
    static void (*modalFrame)(bool executeCommands, bool runNetwork);

    // ---- screen (SessionScreen.cpp) ------------------------------------------------------
    void DrawScreen();
    void BeginWipe(const char* materialName, bool hold);
    void FinishWipe();
    void DrawWipe();
    void DrawAngleGraph();
    int LocalClientNumber();

    // ---- render demos (SessionDemo.cpp) --------------------------------------------------
    void StartRecordingRenderDemo(const char* demoName);
    void StopRecordingRenderDemo();
    void AdvanceDemoPlayback(bool singleFrameOnly);
    void StopDemoPlayback();
    void EndMovieCapture();
    void WriteMovieFrames();
    // The first name of the pattern (with one %i) no file has, from 0 to 998.
    hxStr FindFreeDemoName(const char* pattern);

    // ---- members -------------------------------------------------------------------------
    hxRenderWorld* renderWorld = nullptr;
    // The render world is the session's own (from the render system), not one a test put in.
    bool ownsRenderWorld = false;
    hxDemoFile* readDemo = nullptr;
    hxDemoFile* writeDemo = nullptr;
    int renderDemoVersion = 0;
    hxUserInterface* uberMessageGui = nullptr;
    int hitchMs = 0;
    bool statsPromptPending = true;
    bool inMapChange = false;
    bool loadScreenWait = false;
    int loadBytesExpected = 0;
    hxStr loadInfoText;
    int lastPacifierMs = 0;
    hxMapSpawnData spawnData;
    int clientCount = 0;
    int logIndex = 0;
    std::unique_ptr<hxCommandLogEntry[]> commandLog;
    hxStr loadedMapName;
    hxStr loadedEntityFilter;
    bool mapSpawned = false;
    bool objectiveFailed = false;
    bool insideRefresh = false;
    bool restoringSave = false;
    hxFile* saveFileToRestore = nullptr;
    int demoCounter = 0;
    hxFile* commandDemoFile = nullptr;
    int ticLatch = 0;
    int lastRunTic = 0;
    int demoTic = 0;
    bool syncOneFrame = false;
    bool movieCapture = false;
    hxStr movieName;
    float movieFrameCount = 0.0f;
    int movieFramesWritten = 0;
    int timedemoMode = 0;
    int timedemoStartMs = 0;
    int demoFramesRead = 0;
    hxRenderViewParms demoViews[2] = {};
    int demoViewTime = 0;
    hxUserInterface* guiActive = nullptr;
    hxGuiCommandHandler guiCommandHandler = nullptr;
    hxUserInterface* guiMainMenu = nullptr;
    hxUserInterface* guiWarning = nullptr;
    hxUserInterface* guiRestartMenu = nullptr;
    hxUserInterface* guiLoading = nullptr;
    hxUserInterface* guiIntro = nullptr;
    hxUserInterface* guiGameOver = nullptr;
    hxUserInterface* guiTest = nullptr;
    hxUserInterface* guiTakeNotes2 = nullptr;
    hxUserInterface* guiTakeNotesQA = nullptr;
    hxUserInterface* guiDedicatedAdmin = nullptr;
    hxUserInterface* guiConsoleMainMenu = nullptr;
    hxUserInterface* guiMpSettings = nullptr;
    hxUserInterface* guiTakeNotes = nullptr;
    hxUserInterface* guiEditCvars = nullptr;
    hxUserInterface* guiSpawn = nullptr;
    hxUserInterface* guiMsg = nullptr;
    hxUserInterface* guiMsgRestore = nullptr;
    hxListGUI* mainMenuMapList = nullptr;
    hxListGUI* playerList = nullptr;
    hxListGUI* availableMapList = nullptr;
    hxListGUI* mapCycleList = nullptr;
    hxListGUI* linkAvailableMapList = nullptr;
    hxListGUI* linkMapCycleList = nullptr;
    hxListGUI* quickMatchServerList = nullptr;
    hxListGUI* loadGameListGui = nullptr;
    hxList<hxStr> mapNameCache;
    hxList<hxStr> loadGameList;
    hxList<hxStr> modsList;
    hxStr msgFireBack[2];
    bool msgRunning = false;
    int msgRetIndex = -1;
    bool msgIgnoreButtons = false;
    const hxMaterial* whiteMaterial = nullptr;
    const hxMaterial* wipeMaterial = nullptr;
    int wipeStartTic = 1;
    int wipeStopTic = 0;
    bool wipeHold = false;
    int emptyDrawCount = 0;
    int loadIconCount = 0;
    bool initialized = false;
    int defaultDisplayMode[3] = {0, 0, 0};
    int gameTicRate = 60;

    // Set for the last tic a frame runs; the game reads it as its last-frame flag.
    bool lastTicOfFrame = true;
    // The game's debug HUD was on in the last frame.
    bool debugHudOn = false;
    // The value "si_map" had at the end of the last map change.
    char previousMapName[256] = {};
};

// The engine's session, made on first use and never freed: a static's dictionaries and texts
// would be destroyed after the base library's string pools. Init makes it the session.
hxSessionLocal& SessionLocal();

// One entry of the map-list cache, built from the map declarations at Init.
struct hxMapListEntry {
    hxStr displayName;
    hxStr declName;
    hxStr loadImage;
    hxStr thumbnail;
    int gameTypeMask = 0;
};
const hxList<hxMapListEntry>& MapListCache();

// Empties the system event queue but for typed console lines.
void ClearInputEvents();

// A text formatted with printf rules, cut at 1023 characters.
hxStr SessionFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The session's console variables.
extern hxCVar com_showAngles, com_minTics, com_showTics, com_fixedTic, com_showDemo, com_profileDemo,
    com_skipGameDraw, com_aviDemoSamples, com_aviDemoWidth, com_aviDemoHeight, com_aviDemoTics, com_wipeSeconds,
    com_skipLevelLoadPause;
void BuildMapListCache();
