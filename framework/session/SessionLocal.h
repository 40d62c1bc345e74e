// hxSessionLocal: the engine's one session. Its members, the map spawn data the network layer
// fills, the command log and its file records, and the render-demo tokens. The operations are
// split by concern: Session.cpp (life cycle), SessionFrame.cpp, SessionMapChange.cpp,
// SessionGui.cpp, SessionMsgBox.cpp, SessionScreen.cpp, SessionDemo.cpp; the menus' words in
// SessionMenu*.cpp, SessionCommands.cpp, SessionSaveGames.cpp, SessionDevGuis.cpp, SessionViewNotes.cpp.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/containers/List.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "framework/DemoTokens.h"
#include "framework/session/Session.h"
#include "framework/UsercmdGen.h"
#include "matchmod/Game.h"
#include "renderer/RenderDefs.h"

#include <cstdint>
#include <memory>

class hxCmdArgs;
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

// One view note as its file gives it.
struct hxViewNote {
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxMat3 axis{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    hxStr user, date, version, category, assignedTo, comments;
    bool completed = false;
};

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
    void ApplyMultiplayerSettings() override;
    // The pointer is the console's or the editor's while either is open, else the game's.
    void UpdateMouseCapture();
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
    void InitMpSettingsGui() override;
    void SetLoadingInfo(const char* text) override;
    void UpdateLoadIcons(const char* image) override;
    void FillMainMenuGuiState() override;
    void StoreServerInfo(const hxDict* serverInfo) override;
    void ExitGuiChat() override;
    void LoadUberMessageGui() override;

    // ---- life cycle (Session.cpp) --------------------------------------------------------
    void ResetState();
    // Frees the render world if the session made it, and forgets it either way.
    void ReleaseRenderWorld();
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
    // "recordDemo": records demos/<name>.demo, or the first free demos/demo<NNN>.demo without a
    // name; a second call while recording stops it.
    void RecordDemo(const char* name);
    // demos/<name>, with ".demo" added when the file name has no extension.
    hxStr DemoFileName(const char* name);
    // "playDemo" (mode 0), "timeDemo" (1), "timeDemoQuit" (2) and "aviDemo" (capture): plays
    // demos/<name>.demo in place of whatever the session ran; false when it cannot be read.
    bool StartPlayingRenderDemo(const char* name, int mode, bool capture);
    // "aviGame": captures the running game as demos/<name>/ screenshots and sound, or under the
    // first free game<NNN> without a name; a second call while capturing ends the capture.
    void StartMovieCapture(const char* name);

    // ---- menus (SessionMenu*.cpp, SessionSaveGames.cpp, SessionCommands.cpp) --------------
    // Runs the words of a main-menu command text in order (the save words, the game, the table).
    void HandleMainMenuCommands(const char* text);
    // One main-menu word: its arguments follow the word at `next`; true ends the command text.
    using MenuWordHandler = bool (hxSessionLocal::*)(const hxCmdArgs& args, int& next);
    bool MenuCopyCVar(const hxCmdArgs& args, int& next);
    bool MenuSetActiveMapScreenshot(const hxCmdArgs& args, int& next);
    bool MenuStartGame(const hxCmdArgs& args, int& next);
    bool MenuQuit(const hxCmdArgs& args, int& next);
    bool MenuLoadMod(const hxCmdArgs& args, int& next);
    bool MenuClose(const hxCmdArgs& args, int& next);
    bool MenuMainMenu(const hxCmdArgs& args, int& next);
    bool MenuChatDone(const hxCmdArgs& args, int& next);
    bool MenuUpdateModel(const hxCmdArgs& args, int& next);
    bool MenuCheckUpdate(const hxCmdArgs& args, int& next);
    bool MenuGetMotd(const hxCmdArgs& args, int& next);
    // The browser and friends words (SessionMenuBrowser.cpp).
    int ServerRow() const;
    int FriendRow();
    bool MenuUpdateServers(const hxCmdArgs& args, int& next);
    bool MenuRefreshServers(const hxCmdArgs& args, int& next);
    bool MenuClickServerList(const hxCmdArgs& args, int& next);
    bool MenuToggleFavorite(const hxCmdArgs& args, int& next);
    bool MenuInitServerBrowser(const hxCmdArgs& args, int& next);
    bool MenuSortServers(const hxCmdArgs& args, int& next);
    bool MenuConnect(const hxCmdArgs& args, int& next);
    bool MenuFriendsWord(const hxCmdArgs& args, int& next);
    bool MenuFriendConnect(const hxCmdArgs& args, int& next);
    bool MenuRemoveFriend(const hxCmdArgs& args, int& next);
    bool MenuPlayerClanSearch(const hxCmdArgs& args, int& next);
    bool MenuInetConnect(const hxCmdArgs& args, int& next);
    // The settings words (SessionMenuSettings.cpp).
    bool MenuBind(const hxCmdArgs& args, int& next);
    bool MenuClearBind(const hxCmdArgs& args, int& next);
    bool MenuLoadBinds(const hxCmdArgs& args, int& next);
    bool MenuPlay(const hxCmdArgs& args, int& next);
    bool MenuMusic(const hxCmdArgs& args, int& next);
    bool MenuSound(const hxCmdArgs& args, int& next);
    bool MenuVideo(const hxCmdArgs& args, int& next);
    bool MenuFixupMode(const hxCmdArgs& args, int& next);
    bool MenuSystemCvars(const hxCmdArgs& args, int& next);
    bool MenuExec(const hxCmdArgs& args, int& next);
    bool MenuResetDefaults(const hxCmdArgs& args, int& next);
    bool MenuChooseCrosshair(const hxCmdArgs& args, int& next);
    bool MenuMpSettingsName(const hxCmdArgs& args, int& next);
    // The create-server words (SessionMenuServer.cpp).
    bool MenuMapScan(const hxCmdArgs& args, int& next);
    bool MenuClickMapList(const hxCmdArgs& args, int& next);
    bool MenuCheckPlayers(const hxCmdArgs& args, int& next);
    bool MenuMapDir(const hxCmdArgs& args, int& next);
    bool MenuClickMapLoad(const hxCmdArgs& args, int& next);
    bool MenuGetClientIP(const hxCmdArgs& args, int& next);
    bool MenuStartMultiplayer(const hxCmdArgs& args, int& next);
    bool MenuPopulateBanList(const hxCmdArgs& args, int& next);
    bool MenuRemoveBan(const hxCmdArgs& args, int& next);
    // A waiting message box's answer (its first button's command, "" or null for none).
    const char* AskMenuQuestion(int kind, const char* message, const char* title, const char* fireFirst,
                                const char* fireSecond = nullptr, bool network = false);
    // Tests answer the questions and name the processor through these.
    static inline const char* (*menuQuestion)(int kind, const char* message, const char* title,
                                              const char* fireFirst) = nullptr;
    static double (*processorHz)();
    static int (*processorFlags)();
    void StartSinglePlayerGame(const char* mapName);
    // The console commands of SessionCommands.cpp.
    void RegisterSessionCommands();
    // "disconnect": halts the session and opens the main menu; aborted (the connection screen's
    // abort) never returns to the server browser.
    void DisconnectToMenu(bool aborted);
    // The developer GUIs: each prints "No map loaded!" and does nothing without a map.
    bool DeveloperGuiAllowed();
    void OpenDeveloperGui(hxUserInterface* gui);
    void OpenNotesGui(const char* initWord);
    void ToggleEditCVarsGui();
    void OpenSpawnGui();
    void OpenDedicatedAdminGui();
    void OpenConsoleMainMenu();
    // View notes (SessionViewNotes.cpp): the notes GUIs' words, the files and their reader.
    void HandleNoteCommands(const char* text);
    void SaveViewNote(const char* existing);
    static bool ReadViewNote(const char* name, hxViewNote& note);
    // The fields of a note file's text; false on an unknown key or a missing or malformed value.
    static bool ReadViewNoteText(const char* text, int length, hxViewNote& note);
    // "viewnotes/<map>/<user>-<hex time>.txt", numbered on when taken; empty for a refused name.
    static hxStr NewViewNoteName(const hxStr& map, const char* user, int64_t now);
    hxStr ViewNoteMapName();
    void FillGuiListFromChoiceText(hxUserInterface* gui, const char* text, bool allowEmpty, const char* list);
    void InitViewNotesGui(bool force, const char* mode);
    void BuildViewNotesList();
    void ExportViewNotes();
    void ViewSelectedNote();
    // The small GUIs' words (SessionDevGuis.cpp).
    void HandleIntroMenuCommands(const char* text);
    void HandleRestartMenuCommands(const char* text);
    // Tests see the restart's autosave name, map and filter here instead of a load and map change.
    static inline void (*restartHook)(const char* save, const char* map, const char* filter) = nullptr;
    void HandleInGameCommands(const char* text);
    void HandleEditCVarsCommands(const char* command);
    void FillEditCVarsGuiState(int mask);
    void HandleSpawnGuiCommands(const char* command);
    void PopulateSpawnGUI(const char* category);
    // The console build's menu words (SessionMenuConsole.cpp); true when one was handled.
    bool HandleConsoleMenuCommands(const char* text);
    void AddMapToCycle(const char* availableName, hxListGUI* available, const char* cycleName, hxListGUI* cycle);
    void RemoveMapFromCycle(const char* availableName, hxListGUI* available, const char* cycleName, hxListGUI* cycle);
    // Writes both lists of a pair from availableMaps and cycleMaps.
    void FillMapCyclePair(const char* availableName, hxListGUI* available, const char* cycleName, hxListGUI* cycle);
    // Both pairs filled again from the map cache for the current game type.
    void FillBothMapCyclePairs();
    // "si_mapList" from cycleMaps, each name followed by ';'.
    void RebuildMapCycle();
    void SetSiMapFromCycleList(const char* cycleName);
    // The console build's map lists: maps outside the cycle and the cycle in order.
    hxList<hxStr> availableMaps;
    hxList<hxStr> cycleMaps;
    // The time of the last escape press taken, for the whole process; -1 before the first.
    static inline int lastEscapeMs = -1;
    // The hitch's sleep (the platform's); tests put their own in.
    static void (*hitchSleep)(int ms);
    // What the main menu shows (SessionMenuState.cpp).
    void FillModsList();
    void UpdateCrosshairGuiState();
    void FillPlayerModelGuiState();
    void UpdatePlayerModelGuiState();
    void SetCurrentLevelshot();
    void FillMultiplayerMapList(const char* listName, hxListGUI* list);

    // Save games: the ".save", ".tga" and ".txt" trio of one base name under "savegames/".
    struct SaveGameTime {
        int index;
        int64_t time;
    };
    void GetSaveGameList(hxList<hxStr>& names, hxList<SaveGameTime>& times);
    void FillLoadGameList();
    // The word before `next` when it is one of the four save words (then true, whatever came of it).
    bool HandleSaveGameMenuCommand(const hxCmdArgs& args, int& next);
    bool SaveGame(const char* name, bool autosave);
    bool LoadGame(const char* name);
    bool DeleteSaveGame(const char* name);
    // A typed name made into the base name of its files, in place.
    static void ScrubSaveGameName(hxStr& name);
    // The base name stays a plain file name in "savegames/": no separator, "..", ':' or control.
    static bool IsSafeSaveGameName(const char* name);
    // The first four tokens of a save's ".txt" (name, description, screenshot, "nooverwrite");
    // the missing ones empty. Answers how many were read.
    static int ReadSaveDescription(const char* text, int length, hxStr tokens[4]);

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

// A spawn GUI row while the list is filled: the label shown and the definition's name.
struct hxSpawnGuiEntry {
    hxStr friendly;
    hxStr def;
};

// One entry of the map-list cache, built from the map declarations at Init.
struct hxMapListEntry {
    hxStr displayName;
    hxStr declName;
    hxStr loadImage;
    hxStr thumbnail;
    int gameTypeMask = 0;
};
const hxList<hxMapListEntry>& MapListCache();

// The text as one quoted command-line word: quotes, ';', CR and LF dropped.
hxStr MenuCommandArgument(const char* text);

// The players a processor of that clock carries, by a table of "GHz" keys ascending (4 without).
int ProcessorPlayerLimit(const hxDict* table, double gigahertz);

// Looks a material up (made when missing) and gives it the GUI sort, as menu images need.
const hxMaterial* FindGuiMaterial(const char* name);

// The keys that close a GUI.
bool IsEscapeKey(int key);

// Empties the system event queue but for typed console lines.
void ClearInputEvents();

// A decimal text read as an int, clamped to the int range (so "99999999999" is out of any list).
int ClampedDecimal(const char* text);
// A GUI state key read so; the default when the GUI or the key is missing.
int MenuStateInt(const hxUserInterface* gui, const char* key, int defaultValue);

// A text formatted with printf rules, cut at 1023 characters.
hxStr SessionFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// "rescanSI": the server-info variables stored again, and handed to a running server's game.
void RescanSI_f(const hxCmdArgs& args);
// "demoShot": a one-frame render demo and its screenshot.
void DemoShot_f(const hxCmdArgs& args);

// The session's console variables.
extern hxCVar com_showAngles, com_minTics, com_showTics, com_fixedTic, com_showDemo, com_profileDemo,
    com_skipGameDraw, com_aviDemoSamples, com_aviDemoWidth, com_aviDemoHeight, com_aviDemoTics, com_wipeSeconds,
    com_skipLevelLoadPause;
void BuildMapListCache();
