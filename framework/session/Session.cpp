// The session object: its console variables, start-up, the load pacifier, the sound-world
// choice, the message-box sanity check, and the halt, reset and shutdown paths.
#include "framework/session/SessionLocal.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "collision/CollisionModel.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/CommonLocal.h"
#include "framework/console/Console.h"
#include "framework/GameBinding.h"
#include "framework/console/KeyInput.h"
#include "framework/Tools.h"
#include "framework/async/AsyncClient.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncRelay.h"
#include "framework/async/AsyncServer.h"
#include "framework/async/Demo.h"
#include "framework/async/DownloadServer.h"
#include "framework/async/ServerBrowserLists.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterface.h"
#include "renderer/BSEManagerLocal.h"
#include "renderer/RenderSystem.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystem.h"
#include "sys/Platform.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Null until Init stores the object here; Shutdown clears it again, but only while it still points
// at the object being shut down.
hxSession* session = nullptr;

// ---- console variables ---------------------------------------------------------------------

hxCVar com_showAngles("com_showAngles", "0", CVF_BOOL | CVF_SYSTEM, "");
hxCVar com_minTics("com_minTics", "1", CVF_SYSTEM, "");
hxCVar com_showTics("com_showTics", "0", CVF_BOOL | CVF_SYSTEM, "");
hxCVar com_fixedTic("com_fixedTic", "0", CVF_INTEGER | CVF_SYSTEM, "", 0.0f, 10.0f);
hxCVar com_showDemo("com_showDemo", "0", CVF_BOOL | CVF_SYSTEM, "");
hxCVar com_profileDemo("com_profileDemo", "0", CVF_BOOL | CVF_SYSTEM, "");
hxCVar com_skipGameDraw("com_skipGameDraw", "0", CVF_BOOL | CVF_SYSTEM, "");
hxCVar com_aviDemoSamples("com_aviDemoSamples", "16", CVF_SYSTEM, "");
hxCVar com_aviDemoWidth("com_aviDemoWidth", "256", CVF_SYSTEM, "");
hxCVar com_aviDemoHeight("com_aviDemoHeight", "256", CVF_SYSTEM, "");
hxCVar com_aviDemoTics("com_aviDemoTics", "2", CVF_INTEGER | CVF_SYSTEM, "", 1.0f, 60.0f);
hxCVar com_wipeSeconds("com_wipeSeconds", "1", CVF_SYSTEM, "");
hxCVar com_skipLevelLoadPause("com_skipLevelLoadPause", "0", CVF_BOOL | CVF_NOT_CHEAT | CVF_ARCHIVE, "");
hxCVar com_lastQuicksave("com_lastQuicksave", "Quick0", CVF_ARCHIVE, "");
hxCVar com_allowBadSavegameVersion("com_allowBadSavegameVersion", "0", CVF_BOOL | CVF_SYSTEM,
                                   "For debugging purposes only - so you can attempt to load savegames from a "
                                   "different version - data may not match, may crash game");
hxCVar gui_configServerRate("gui_configServerRate", "0", CVF_INTEGER | CVF_GUI | CVF_READ_ONLY | CVF_ARCHIVE, "");

namespace {

// Declared ahead of its body because the ticSource initializer needs the name, while the
// definition stands near the end of the file.
int RealTicCount();
int RealElapsedMs() { return int(Sys_ElapsedMs()); }
void RealSleepMs(int ms) { Sys_SleepMs(ms); }

// Looks the service up anew on each call, so nothing goes stale when the pointer is set later. The
// result can be null, which MessageBoxAllowed tests for and Init does not.
hxCommon* Common() { return hxLib::commonService; }

}  // namespace

// The game runs this after it changed server-info variables (a map restart, a vote), so that
// the running server's game and its info answers show them.
void RescanSI_f(const hxCmdArgs&) {
    hxSessionLocal& local = SessionLocal();
    // False before Init has finished and after Shutdown, so the command does nothing then.
    if (!local.initialized) return;
    // Emptied first, so that without a cvar system no old keys stay behind; the tic rate then
    // keeps its last value.
    local.ServerInfo().Clear();
    // Stored as a map change stores it, so the tic rate follows "si_fps".
    if (cvarSystem != nullptr) local.StoreServerInfo(cvarSystem->MoveCVarsToDict(CVF_SERVER_INFO));
    // The session's own dictionary is refreshed even when no server runs; the steps below concern
    // a running server only.
    if (!hxAsyncNetwork::serverActive) return;
    // The game is given the address of the session's dictionary, while the query side has a member
    // of its own assigned below. Both steps must follow the refill above, or they would hand on
    // the emptied or old values.
    if (game != nullptr) game->SetServerInfoDict(&local.ServerInfo());
    asyncServer.Queries().serverInfo = local.ServerInfo();
    Sys_SetConsoleTitle(hxLib::cvarService->GetCVarString("si_name"));
}

namespace {

// The leading decimal digits of a text.
int LeadingInteger(const char* text) { return std::atoi(text != nullptr ? text : ""); }

}  // namespace

// Replaceable time hooks. Plain function addresses initialize them, so they are set before any
// constructor of a global object runs. Code that needs the time should go through them, as
// LoadPacifier does with msSource, or a substituted clock would be bypassed.
int (*hxSessionLocal::ticSource)() = RealTicCount;
int (*hxSessionLocal::msSource)() = RealElapsedMs;
void (*hxSessionLocal::sleepMs)(int) = RealSleepMs;

// ---- the object ----------------------------------------------------------------------------

hxSessionLocal::hxSessionLocal() : commandLog(new hxCommandLogEntry[COMMAND_LOG_ENTRIES]) { ResetState(); }

hxSessionLocal::~hxSessionLocal() { ReleaseRenderWorld(); }

// Created on the first call and never deleted, so the reference stays valid while other globals
// are being destroyed at exit. The destructor therefore does not run for this object; Shutdown is
// what releases its resources.
hxSessionLocal& SessionLocal() {
    static hxSessionLocal* const local = new hxSessionLocal;
    return *local;
}

// Server and client roles count; an active asyncRepeater alone does not make this true.
bool hxSessionLocal::IsNetworkGame() const { return hxAsyncNetwork::serverActive || hxAsyncNetwork::clientActive; }

// Destroys the world only when Init created it; a world that was set from elsewhere is merely
// forgotten. Both fields are cleared, so repeated calls are harmless, and Shutdown relies on that:
// it calls this directly and again through ResetState.
void hxSessionLocal::ReleaseRenderWorld() {
    if (ownsRenderWorld && renderWorld != nullptr && renderSystem != nullptr) renderSystem->DestroyRenderWorld(renderWorld);
    renderWorld = nullptr;
    ownsRenderWorld = false;
}

// A reset frees the world the session made: only clearing the pointer would lose it, and the next
// map change would make another.
void hxSessionLocal::ResetState() {
    ReleaseRenderWorld();
    insideRefresh = inMapChange = loadScreenWait = objectiveFailed = restoringSave = false;
    syncOneFrame = mapSpawned = movieCapture = msgRunning = msgIgnoreButtons = wipeHold = false;
    statsPromptPending = true;
    saveFileToRestore = nullptr;
    commandDemoFile = nullptr;
    readDemo = writeDemo = nullptr;
    uberMessageGui = nullptr;
    // The GUI pointers are dropped here, not freed. The list GUIs are not touched at all, since
    // Shutdown has to return those to uiManager itself.
    guiActive = guiMainMenu = guiWarning = guiRestartMenu = guiLoading = guiIntro = guiGameOver = nullptr;
    guiTest = guiTakeNotes2 = guiTakeNotesQA = guiDedicatedAdmin = guiConsoleMainMenu = guiMpSettings = nullptr;
    guiTakeNotes = guiEditCvars = guiSpawn = guiMsg = guiMsgRestore = nullptr;
    guiCommandHandler = nullptr;
    renderDemoVersion = demoCounter = hitchMs = timedemoMode = lastPacifierMs = loadBytesExpected = 0;
    emptyDrawCount = wipeStopTic = 0;
    // Start 1 after stop 0 is an empty interval, so no wipe is in progress. HaltSession writes the
    // same pair, and the two places must agree.
    wipeStartTic = 1;
    loadedMapName.SetEmpty();
    loadedEntityFilter.SetEmpty();
    movieName.SetEmpty();
    msgFireBack[0].SetEmpty();
    msgFireBack[1].SetEmpty();
    loadGameList.Clear();
    modsList.Clear();
}

// ---- start-up ------------------------------------------------------------------------------

void hxSessionLocal::Init() {
    // The common service, cvarService, uiManager and bseManager are used without a check and must
    // exist by now. The command, render, sound, file and decl systems may be absent, and their
    // steps are then skipped.
    Common()->Printf("----------- Initializing Session ------------\n");
    session = this;
    if (cmdSystem != nullptr) {
        RegisterSessionCommands();
    }

    // A world that is already set is kept and its ownership flag left alone; only one created here
    // is marked as owned.
    if (renderWorld == nullptr && renderSystem != nullptr) {
        renderWorld = renderSystem->CreateRenderWorld();
        ownsRenderWorld = true;
    }
    // Has to follow the creation above, so that sound gets the final pointer, which is null when
    // there is no renderer.
    if (soundSystem != nullptr) soundSystem->SetRenderWorld(renderWorld);
    bseManager->Init();

    guiMainMenu = uiManager->LookupGui("guis/mainmenu.gui", true, false, true);
    guiWarning = nullptr;
    if (hxLib::fileService != nullptr) {
        // The file is opened only to learn whether it exists and is closed at once. Without it
        // guiWarning stays null instead of being looked up.
        if (hxFile* file = hxLib::fileService->OpenFileRead("guis/warning.gui", true, nullptr)) {
            hxLib::fileService->CloseFile(file);
            guiWarning = uiManager->LookupGui("guis/warning.gui", true, false, false);
        }
    }
    mainMenuMapList = uiManager->NewListGui();
    mainMenuMapList->Configure(guiMainMenu, "mapList");

    // Display modes and the aspect list the main menu offers.
    hxStr modes[6];
    // Fills three pairs, choices at even indexes and values at odd ones, in the order of modeKeys:
    // 4:3, 16:9, 16:10. Without a renderer all six stay empty.
    if (renderSystem != nullptr) renderSystem->BuildVideoModeChoices(modes[0], modes[1], modes[2], modes[3], modes[4], modes[5]);
    static const char* const modeKeys[6] = {"4_3_choices", "4_3_values", "16_9_choices", "16_9_values",
                                            "16_10_choices", "16_10_values"};
    if (guiMainMenu != nullptr) {
        for (int i = 0; i < 6; i++) guiMainMenu->SetStateText(modeKeys[i], modes[i].Text());
    }
    // Index 2 * i + 1 picks the values texts 1, 3 and 5, and the number at the front becomes the
    // default: "5;6;7" gives 5. An empty text gives 0, which the next two lines turn into 3 for
    // the second and third aspects only.
    for (int i = 0; i < 3; i++) defaultDisplayMode[i] = LeadingInteger(modes[2 * i + 1].Text());
    if (defaultDisplayMode[1] == 0) defaultDisplayMode[1] = 3;
    if (defaultDisplayMode[2] == 0) defaultDisplayMode[2] = 3;

    hxStr aspectChoices, aspectValues;
    const char* aspects = Common()->GetLocalizedString("#str_200973");
    hxLexer lexer(aspects, int32_t(std::strlen(aspects)), "<ChoiceList>", 0x1884);
    hxToken token;
    // Starts at -1 because it is raised before use, which gives the first name number 0.
    int counter = -1;
    bool first = true;
    while (lexer.ReadToken(&token)) {
        // Separators are passed over before counting, so the counter numbers names and not tokens.
        if (hxStr::Compare(token.Text(), ";") == 0) continue;
        counter++;
        // The counter has already moved on, so a dropped aspect leaves a gap and the others keep
        // their numbers. With names A, B, C and no 16:9 modes, the choices become 'A';'C' and the
        // values 0;2. The first aspect is never dropped.
        if ((counter == 1 && modes[2].Length() == 0) || (counter == 2 && modes[4].Length() == 0)) continue;
        // Written before every kept name but the first, so a dropped one leaves no leading or
        // doubled semicolon.
        if (!first) {
            aspectChoices.AppendText(";");
            aspectValues.AppendText(";");
        }
        first = false;
        aspectChoices.AppendText(SessionFormat("'%s'", token.Text()).Text());
        aspectValues.AppendText(SessionFormat("%d", counter).Text());
    }
    if (guiMainMenu != nullptr) {
        guiMainMenu->SetStateText("aspect_choices", aspectChoices.Text());
        guiMainMenu->SetStateText("aspect_values", aspectValues.Text());
        // Comes after the mode and aspect texts are all set, so one notification covers them.
        guiMainMenu->NotifyStateChanged(comFrameTime);
        // The browser's lists were set up before the menu was loaded: they are shown in it now.
        MainMenuServerLists().SetUp(guiMainMenu, "serverlist", "friendslist");
    }

    guiRestartMenu = uiManager->LookupGui("guis/restart.gui", true, false, true);
    guiGameOver = uiManager->LookupGui("guis/gameover.gui", true, false, true);
    guiMsg = uiManager->LookupGui("guis/msg.gui", true, false, true);

    // The comparison ignores case. For any other fs_game value the GUIs and lists in this block
    // are not created, which is why Shutdown tests each list for null.
    if (hxStr::CompareNoCase(hxLib::cvarService->GetCVarString("fs_game"), "virezorizov") == 0) {
        LoadUberMessageGui();
        guiConsoleMainMenu = uiManager->LookupGui("guis/mainmenu.gui", true, false, true);
        guiDedicatedAdmin = uiManager->LookupGui("guis/dedserveradmin.gui", true, false, true);
        // The same list object was configured for the main menu above; this second call names the
        // admin GUI.
        mainMenuMapList->Configure(guiDedicatedAdmin, "mapList");
        // Pairs the address of each list member with its GUI, so the loop can store the new list
        // straight into the member. The GUI pointers are copied when the table is built, so both
        // GUIs must be looked up before it.
        struct {
            hxListGUI** list;
            hxUserInterface* gui;
            const char* name;
        } const lists[] = {{&playerList, guiDedicatedAdmin, "playerList"},
                           {&availableMapList, guiMainMenu, "availmaplist"},
                           {&linkAvailableMapList, guiMainMenu, "syslinkavailmaplist"},
                           {&mapCycleList, guiMainMenu, "mapcyclelist"},
                           {&linkMapCycleList, guiMainMenu, "syslinkmapcyclelist"},
                           {&quickMatchServerList, guiMainMenu, "quickmatchserverlist"},
                           {&loadGameListGui, guiMainMenu, "loadGame"}};
        for (const auto& entry : lists) {
            *entry.list = uiManager->NewListGui();
            (*entry.list)->Configure(entry.gui, entry.name);
        }
    }

    guiTakeNotes2 = uiManager->LookupGui("guis/takeNotes2.gui", true, false, true);
    guiTakeNotes = uiManager->LookupGui("guis/takeNotes.gui", true, false, true);
    guiTakeNotesQA = uiManager->LookupGui("guis/takeNotesQA.gui", true, false, true);
    guiEditCvars = uiManager->LookupGui("guis/editcvars.gui", true, false, true);
    guiSpawn = uiManager->LookupGui("guis/spawn.gui", true, false, true);
    guiIntro = uiManager->LookupGui("guis/intro.gui", true, false, true);
    whiteMaterial = declManager != nullptr ? declManager->FindMaterial("_white", true) : nullptr;

    guiActive = nullptr;
    guiTest = nullptr;
    BuildMapListCache();
    // Set only once everything above is done, since RescanSI_f takes it as leave to work on the
    // session.
    initialized = true;
    Common()->Printf("session initialized\n");
    Common()->Printf("---------------------------------------------\n");
}

void hxSessionLocal::LoadUberMessageGui() {
    uberMessageGui = uiManager->LookupGui("guis/ubermsg.gui", true, false, true);
}

// ---- load pacifier -------------------------------------------------------------------------

void hxSessionLocal::LoadPacifier() {
    // Called freely during loading, so it returns at once outside a map change. The insideRefresh
    // test keeps a call made during a screen refresh from starting another one.
    if (!inMapChange || insideRefresh) return;
    const int now = msSource();
    // Limits the work to once per 100 ms: after a run at 5000, a call at 5099 returns and one at
    // 5100 goes on.
    if (now - lastPacifierMs < 100) return;
    // Stamped before the work, so the time spent on refreshing and networking counts towards the
    // next interval.
    lastPacifierMs = now;
    // An expected size of 0 would divide by zero; only the progress value is skipped then, and the
    // refresh and network steps still run.
    if (guiLoading != nullptr && loadBytesExpected != 0 && hxLib::fileService != nullptr) {
        // Share of the expected bytes read so far: 30 million of 120 million gives 0.25. The value
        // is not clamped.
        const float fraction = float(hxLib::fileService->GetReadCounter()) / float(loadBytesExpected);
        guiLoading->SetStateReal("map_loading", fraction);
        guiLoading->NotifyStateChanged(comFrameTime);
    }
    Sys_ReadConsoleLine();
    RefreshScreen(true);
    // A client's server hears from it while the map loads, or drops it as timed out.
    asyncClient.KeepAliveDuringLoad();
    if (hxAsyncNetwork::serverActive) asyncServer.PacketsWhileLoading();
    if (asyncRepeater.IsActive()) asyncRepeater.PacifierUpdate();
    // Pak downloads go on while the server loads: clients fetch the new map's paks meanwhile.
    downloadServer.RunFrame();
}

// ---- questions -----------------------------------------------------------------------------

int hxSessionLocal::ChooseSoundWorld(bool wanted, bool* mainMenuActive) {
    // A level editor or script debugger in front keeps the game's world playing.
    if (editorTools != nullptr && editorTools->IsToolActive(0x840) != 0) return 1;
    // Tested after the first tool check, so those tools get world 1 even when no sound is wanted.
    // The returns up to the inactive-application test leave *mainMenuActive as the caller set it.
    if (!wanted) return 0;
    // Any other open tool plays in the world kept for the tools.
    if (editorTools != nullptr && editorTools->IsToolActive(-1) != 0) return 3;
    // In the background the answer is 0, but the flag still reports whether the main menu is up.
    if (hxLib::systemService != nullptr && !hxLib::systemService->IsAppActive()) {
        if (mainMenuActive != nullptr) *mainMenuActive = guiActive != nullptr && guiActive == guiMainMenu;
        return 0;
    }
    // The null test matters: with no GUI active and no main menu loaded, the two pointers would
    // compare equal.
    if (guiActive != nullptr && guiActive == guiMainMenu) {
        if (mainMenuActive != nullptr) *mainMenuActive = true;
        return 2;
    }
    if (mainMenuActive != nullptr) *mainMenuActive = false;
    return 1;
}

bool hxSessionLocal::MessageBoxAllowed() {
    // Without a common object there is no one to tell.
    if (Common() == nullptr) return false;
    if (!Common()->IsStarted()) {
        Common()->DeveloperPrintf("message box sanity check: !common->IsInitialized()\n");
        return false;
    }
    if (guiMsg == nullptr) return false;
    // A set guiMsgRestore means a box is already up, and a second one would overwrite what the
    // first has to restore.
    if (guiMsgRestore != nullptr) {
        Common()->DeveloperPrintf("message box sanity check: recursed\n");
        return false;
    }
    if (hxLib::cvarService->GetCVarInteger("net_serverDedicated") != 0) {
        Common()->DeveloperPrintf("message box sanity check: not compatible with dedicated server\n");
        return false;
    }
    return true;
}

void hxSessionLocal::StoreServerInfo(const hxDict* serverInfo) {
    // A null argument keeps the stored dictionary and only works out the rate again. Passing the
    // stored dictionary itself is allowed too, and skips the self-assignment.
    if (serverInfo != nullptr && serverInfo != &spawnData.serverInfo) spawnData.serverInfo = *serverInfo;
    // A rate of 0 or below would make the tic length a division by zero: it counts as missing.
    const int rate = spawnData.serverInfo.GetInt("si_fps", "60");
    // Keeps the rate within 1 to 1000: 30 stays 30, 5000 becomes 1000, and 0 or -5 becomes 60.
    gameTicRate = rate > 0 ? std::min(rate, 1000) : 60;
}

const char* hxSessionLocal::KeysForBinding(const char* commandText) {
    return hxLib::commonService->GetKeyForBinding(commandText);
}

void hxSessionLocal::ComposeMapTitle(hxStr& out) {
    // Replaces whatever the caller had in the text. Map "a" with filter "b" gives "a-b", and
    // without a filter just "a".
    out = loadedMapName;
    if (loadedEntityFilter.Length() > 0) {
        out.AppendText("-");
        out.AppendText(loadedEntityFilter.Text());
    }
}

// ---- halt and shutdown ---------------------------------------------------------------------

void hxSessionLocal::HaltSession() {
    // The network roles halt the session's map while they stop; that inner call only releases.
    static bool halting = false;
    // The nested call must leave the flag alone, because the outer call is still running and
    // clears it at its end.
    if (halting) {
        ReleaseMap();
        return;
    }
    halting = true;
    wipeHold = false;
    wipeStopTic = 0;
    wipeStartTic = 1;
    // Released before the network roles stop; their nested calls may come through ReleaseMap
    // again, so it has to bear repetition.
    ReleaseMap();
    if (hxAsyncNetwork::clientActive) asyncClient.DisconnectFromServer();
    asyncServer.Kill();
    asyncRepeater.Kill();
    netDemo.StopIfActive();
    if (soundSystem != nullptr) soundSystem->StopEmittersByIndex(1);
    insideRefresh = inMapChange = loadScreenWait = false;
    // Must be reached on every path out of the outer call. A return added in between would reduce
    // all later halts to a bare ReleaseMap.
    halting = false;
}

void hxSessionLocal::Shutdown() {
    // Capture and message box are ended first, while the map, the render world and the GUIs are
    // still there.
    if (movieCapture) EndMovieCapture();
    CloseMessageBox();
    HaltSession();
    asyncRepeater.Kill();
    bseManager->Shutdown();

    // ResetState would release the world as well, but doing it here lets the sound system be told
    // right away that it is gone.
    ReleaseRenderWorld();
    if (soundSystem != nullptr) soundSystem->SetRenderWorld(nullptr);

    spawnData.serverInfo.Clear();
    spawnData.relayInfo.Clear();
    spawnData.syncedInfo.Clear();
    for (int i = 0; i < SESSION_MAX_CLIENTS; i++) {
        spawnData.clientUserInfo[i].Clear();
        spawnData.clientPersistentInfo[i].Clear();
    }

    // Holds the addresses of the members, so the loop can null each one after freeing it. The main
    // menu's map list must stay first, because the loop compares with lists[0] to decide when to
    // stop the server lists.
    hxListGUI** const lists[] = {&mainMenuMapList, &playerList, &availableMapList, &mapCycleList,
                                 &linkAvailableMapList, &linkMapCycleList, &quickMatchServerList, &loadGameListGui};
    for (hxListGUI** list : lists) {
        if (*list != nullptr) {
            (*list)->ShutdownList();
            uiManager->FreeListGui(*list);
            *list = nullptr;
        }
        // The server lists live on the main menu, whose map list has just gone.
        if (list == lists[0]) StopMainMenuServerLists();
    }
    mapNameCache.Clear();

    // Has to run before the global pointer is cleared below, or the test would fail and both
    // commands would stay registered.
    if (cmdSystem != nullptr && session == this) {
        cmdSystem->RemoveCommand("demoShot");
        cmdSystem->RemoveCommand("rescanSI");
    }
    if (session == this) session = nullptr;
    ResetState();
    // ResetState does not touch this flag, so it is cleared separately.
    initialized = false;
}

// ---- collision loader and console marks ----------------------------------------------------

void SessionUpdateLoadingScreen() { SessionLocal().LoadPacifier(); }

// Output is cut to 1023 characters plus the terminator, so long names are shortened without
// notice. A caller that takes Text() from the returned temporary may use the pointer only within
// that same statement.
hxStr SessionFormat(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    return hxStr(text);
}

namespace {

int RealTicCount() { return CommonLocal().TicCount(); }

}  // namespace

void DemoShot_f(const hxCmdArgs& args) {
    hxSessionLocal& local = SessionLocal();
    hxStr name;
    // The command word counts as an argument, so 2 means exactly one name was given: "demoShot a"
    // writes demos/shot_a.demo. With no name, or with more than one, a free numbered name is
    // looked for.
    if (args.Argc() == 2) name = SessionFormat("demos/shot_%s.demo", args.Argv(1));
    else name = local.FindFreeDemoName("demos/shot%03i.demo");
    local.StartRecordingRenderDemo(name.Text());
    // The refresh between start and stop is what gives the demo its content, so the order of these
    // three calls matters.
    local.RefreshScreen(true);
    local.StopRecordingRenderDemo();
}


