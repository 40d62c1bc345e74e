// The session's console commands (precache lists, leaving a game, the GUI tester, the developer
// GUIs, GUI events, impulses and buttons, the hitch and tab completion), the exit from a menu
// back to the game, the single-player refusal of this build, and the dispatch of system events.
#include "framework/session/SessionLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/GameBinding.h"
#include "framework/console/Console.h"
#include "framework/console/EditField.h"
#include "framework/console/KeyInput.h"
#include "framework/UsercmdGen.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/files/PathValidator.h"
#include "gui/UserInterface.h"
#include "renderer/model/ModelManager.h"
#include "sound/SoundSystem.h"
#include "sys/Platform.h"
#include "sys/Sys.h"

#include <algorithm>
#include <cstring>

namespace {

hxCommon* Common() { return hxLib::commonService; }

constexpr int SE_KEY_EVENT = 1;
constexpr int KEY_ESCAPE = 27;
constexpr int KEY_ESCAPE_ALT = 278;
// Escape presses closer together than this are one press.
constexpr int ESCAPE_DEBOUNCE_MS = 500;
// A remote console may send "hitch"; longer holds of the tic's section would stall the server
// at an outsider's word.
constexpr int MAX_HITCH_MS = 10000;

// Only the press counts: a key event whose value2 is not 1 falls through to the ordinary routing
// in DispatchSysEvent, so letting go of escape cannot open a menu.
bool EscapePress(const hxSysEvent* event) {
    return event->type == SE_KEY_EVENT && event->value2 == 1 && IsEscapeKey(event->value);
}

void SaveGameRefreshList_f(const hxCmdArgs&) { SessionLocal().FillLoadGameList(); }

void Disconnect_f(const hxCmdArgs& args) {
    // The word is matched without regard to case. It only matters to DisconnectToMenu, where it
    // rules out the return to the server browser.
    SessionLocal().DisconnectToMenu(args.Argc() > 1 && hxStr::CompareNoCase(args.Argv(1), "aborted") == 0);
}

void WritePrecache_f(const hxCmdArgs& args) {
    if (args.Argc() != 2) {
        Common()->Printf("USAGE: writePrecache <execFile>\n");
        return;
    }
    hxStr name(args.Argv(1));
    // Only a dot in the file name itself counts as an extension, not one of a folder or "..".
    const int slash = std::max(name.FindLast('/'), name.FindLast('\\'));
    // In "maps.v1/list" the last dot is at 4 and the slash at 7, so ".cfg" is added; "list.txt"
    // has its dot after any slash and keeps its own extension.
    if (name.FindLast('.') <= slash) name.AppendText(".cfg");
    // Checked after the extension is added, so the name tested is exactly the name opened below.
    if (!hxIsSafeRelativePath(name.Text())) {
        Common()->Printf("writePrecache: invalid file name '%s'\n", name.Text());
        return;
    }
    hxFileSystem* files = hxLib::fileService;
    hxFile* file = files != nullptr ? files->OpenFileWrite(name.Text(), "fs_savepath", false) : nullptr;
    if (file == nullptr) return;
    // The three writers append to the same open file in this order; a subsystem that is not
    // running just leaves its part out.
    if (declManager != nullptr) declManager->WriteTouchCommands(file);
    if (renderModelManager != nullptr) renderModelManager->WritePrecacheCommands(file);
    if (uiManager != nullptr) uiManager->WriteGuiList(file);
    files->CloseFile(file);
}

void TestGUI_f(const hxCmdArgs& args) {
    hxSessionLocal& local = SessionLocal();
    const char* name = args.Argv(1);
    // An empty name is the way to switch the tester off. While guiTest is set, DispatchSysEvent
    // hands it every event the console does not take.
    if (name[0] == '\0' || uiManager == nullptr) {
        local.guiTest = nullptr;
        return;
    }
    local.guiTest = uiManager->LookupGui(name, true, false, true);
    // Shown alone and handed the events: it opens as the active GUI does.
    if (local.guiTest != nullptr) {
        local.guiTest->SetActivated(true, comFrameTime);
        local.guiTest->SetActive(comFrameTime, true);
    }
}

void CompleteGuiFileName(const hxCmdArgs& args, void (*callback)(const char*)) {
    if (cmdSystem != nullptr) cmdSystem->CompleteFileName(args, callback, "guis/", 0, ".gui", static_cast<const char*>(nullptr));
}

void ViewNotes_f(const hxCmdArgs& args) {
    // The word picks the GUI as well as the command it starts with, so an argument overrides the
    // command's own choice: "viewNotes initQA" opens the same GUI as "QANotes".
    SessionLocal().OpenNotesGui(args.Argc() > 1 ? args.Argv(1) : "init");
}
void BuildNotes_f(const hxCmdArgs& args) {
    SessionLocal().OpenNotesGui(args.Argc() > 1 ? args.Argv(1) : "init2");
}
void QANotes_f(const hxCmdArgs& args) {
    SessionLocal().OpenNotesGui(args.Argc() > 1 ? args.Argv(1) : "initQA");
}
void EditCVars_f(const hxCmdArgs&) { SessionLocal().ToggleEditCVarsGui(); }
void SpawnGUI_f(const hxCmdArgs&) { SessionLocal().OpenSpawnGui(); }
void DedicatedGUI_f(const hxCmdArgs&) { SessionLocal().OpenDedicatedAdminGui(); }

void TabComplete_f(const hxCmdArgs& args) {
    if (args.Argc() < 2) {
        Common()->Printf("TabComplete_f() - Usage\n\ttabComplete <string>\n");
        return;
    }
    // Built in a copy the console's edit line can hold; longer text is cut there.
    hxStr text(args.Argv(1));
    // The first word gets a space after it even when it stands alone, so "tabComplete map" hands
    // "map " to the completion.
    text.AppendChar(' ');
    for (int i = 2; i < args.Argc(); i++) {
        text.AppendChar(' ');
        text.AppendText(args.Argv(i));
    }
    if (text.Length() > MAX_EDIT_LINE - 1) text = text.Prefix(MAX_EDIT_LINE - 1);
    if (console == nullptr) return;
    console->SetInputText(text.Text());
    // Completion works on the console's own input line, so the result has to be read back and
    // printed before the line is emptied again.
    console->CompleteInputLine();
    Common()->Printf("Console Input: %s\n", console->GetInputText());
    console->SetInputText("");
}

void GuiEvent_f(const hxCmdArgs& args) {
    hxUserInterface* gui = SessionLocal().guiActive;
    if (gui == nullptr || args.Argc() < 2) return;
    gui->ForwardNamedEvent(args.Argv(1));
}

void DoImpulse_f(const hxCmdArgs& args) {
    // The prefix is 8 characters long, so for "_impulse25" the number is read from "25". The same
    // length bounds the comparison, which leaves the digits out of it.
    if (args.Argc() < 2 || hxStr::CompareNoCaseLimited(args.Argv(1), "_impulse", 8) != 0) return;
    if (usercmdGen != nullptr) usercmdGen->SetPendingImpulse(ClampedDecimal(args.Argv(1) + 8));
}

void DoButton_f(const hxCmdArgs& args) {
    if (args.Argc() < 3 || usercmdGen == nullptr) return;
    // The sign is an argument of its own, before the button's name: "DoButton + name" holds the
    // button and "DoButton - name" releases it. Any other first character is ignored.
    const char sign = args.Argv(1)[0];
    if (sign == '+') usercmdGen->SetNamedButton(args.Argv(2), true);
    else if (sign == '-') usercmdGen->SetNamedButton(args.Argv(2), false);
}

// The commands that animation frames and map scripts run to film themselves.
void RecordDemo_f(const hxCmdArgs& args) { SessionLocal().RecordDemo(args.Argv(1)); }
void StopRecording_f(const hxCmdArgs&) { SessionLocal().StopRecordingRenderDemo(); }
void AviGame_f(const hxCmdArgs& args) { SessionLocal().StartMovieCapture(args.Argv(1)); }

// Shared by the four playback commands, hence Argv(0) in the usage line. The mode becomes
// timedemoMode, which StopDemoPlayback reads at the end: 0 reports nothing, 1 shows the frame rate
// in a waiting box, 2 prints it and queues "quit".
void PlayDemoCommand(const hxCmdArgs& args, int mode, bool capture) {
    if (args.Argc() < 2) {
        Common()->Printf("USAGE: %s <demoname>\n", args.Argv(0));
        return;
    }
    SessionLocal().StartPlayingRenderDemo(args.Argv(1), mode, capture);
}
void PlayDemo_f(const hxCmdArgs& args) { PlayDemoCommand(args, 0, false); }
void TimeDemo_f(const hxCmdArgs& args) { PlayDemoCommand(args, 1, false); }
void TimeDemoQuit_f(const hxCmdArgs& args) { PlayDemoCommand(args, 2, false); }
void AviDemo_f(const hxCmdArgs& args) { PlayDemoCommand(args, 0, true); }

void CompleteDemoName(const hxCmdArgs& args, void (*callback)(const char*)) {
    if (cmdSystem != nullptr) cmdSystem->CompleteFileName(args, callback, "demos/", 0, ".demo", static_cast<const char*>(nullptr));
}

void Hitch_f(const hxCmdArgs& args) {
    int ms = 100;
    // Without exactly one argument the hitch stays at 100 ms. A given value is held in range: -5
    // becomes 0 and 60000 becomes 10000.
    if (args.Argc() == 2) ms = std::clamp(ClampedDecimal(args.Argv(1)), 0, MAX_HITCH_MS);
    // Sound is silenced before the stall and brought back afterwards in the reverse order, so the
    // mute is lifted only once the sound world is active again.
    if (soundSystem != nullptr) {
        soundSystem->SetMute(true);
        soundSystem->ActivateSoundWorld(false);
    }
    // The section stays locked for the whole sleep; that is what makes this a hitch for the tics
    // and not just a pause of the calling thread. Every path from here must reach the unlock.
    Sys_LockSection(0);
    hxSessionLocal::hitchSleep(ms);
    Sys_UnlockSection(0);
    if (soundSystem != nullptr) {
        soundSystem->ActivateSoundWorld(true);
        soundSystem->SetMute(false);
    }
}

}  // namespace

// Hitch_f sleeps through this pointer, so the wait can be replaced without touching the command.
// It must not be null when the command runs.
void (*hxSessionLocal::hitchSleep)(int ms) = Sys_SleepMs;

bool IsEscapeKey(int key) { return key == KEY_ESCAPE || key == KEY_ESCAPE_ALT; }

void hxSessionLocal::RegisterSessionCommands() {
    if (cmdSystem == nullptr) return;
    constexpr int SYSTEM = CMDFLAG_SYSTEM;
    constexpr int SYSTEM_CHEAT = CMDFLAG_SYSTEM | CMDFLAG_CHEAT;
    cmdSystem->AddCommand("SaveGameRefreshList", SaveGameRefreshList_f, SYSTEM, "refresh the gui's save list");
    cmdSystem->AddCommand("writePrecache", WritePrecache_f, SYSTEM_CHEAT, "writes precache commands");
    cmdSystem->AddCommand("disconnect", Disconnect_f, SYSTEM, "disconnects from a game");
    cmdSystem->AddCommand("demoShot", DemoShot_f, SYSTEM, "writes a screenshot for a demo");
    cmdSystem->AddCommand("testGUI", TestGUI_f, SYSTEM, "tests a gui", CompleteGuiFileName);
    // The setting is read once, at registration: changing fs_game later neither adds nor removes
    // this command, whereas DispatchSysEvent looks at it again on each escape press.
    if (hxStr::CompareNoCase(hxLib::cvarService->GetCVarString("fs_game"), "virezorizov") == 0)
        cmdSystem->AddCommand("dedicatedGUI", DedicatedGUI_f, SYSTEM, "Show the dedicated server GUI for Dadod");
    cmdSystem->AddCommand("viewNotes", ViewNotes_f, SYSTEM, "notes about the current map");
    cmdSystem->AddCommand("buildNotes", BuildNotes_f, SYSTEM, "build notes about the current map");
    cmdSystem->AddCommand("QANotes", QANotes_f, SYSTEM, "qa notes about the current map");
    cmdSystem->AddCommand("editCVars", EditCVars_f, SYSTEM, "edit cvars");
    cmdSystem->AddCommand("spawnGUI", SpawnGUI_f, SYSTEM, "spawn gui");
    cmdSystem->AddCommand("tabComplete", TabComplete_f, SYSTEM, "tab completes it's argument");
    cmdSystem->AddCommand("GuiEvent", GuiEvent_f, SYSTEM, "call a named event in the active gui");
    cmdSystem->AddCommand("rescanSI", RescanSI_f, SYSTEM, "internal - rescan serverinfo cvars and tell game");
    cmdSystem->AddCommand("DoImpulse", DoImpulse_f, SYSTEM, "perform an impulse via a cmd");
    cmdSystem->AddCommand("DoButton", DoButton_f, SYSTEM, "perform an button via a cmd");
    cmdSystem->AddCommand("hitch", Hitch_f, SYSTEM_CHEAT, "hitches the game");
    cmdSystem->AddCommand("recordDemo", RecordDemo_f, SYSTEM, "records a render demo, or stops the one recording");
    cmdSystem->AddCommand("stopRecording", StopRecording_f, SYSTEM, "stops recording a render demo");
    cmdSystem->AddCommand("aviGame", AviGame_f, SYSTEM, "captures the game as screenshots and sound, or ends it");
    cmdSystem->AddCommand("playDemo", PlayDemo_f, SYSTEM, "plays back a render demo", CompleteDemoName);
    cmdSystem->AddCommand("timeDemo", TimeDemo_f, SYSTEM, "times a render demo", CompleteDemoName);
    cmdSystem->AddCommand("timeDemoQuit", TimeDemoQuit_f, SYSTEM, "times a render demo and quits", CompleteDemoName);
    cmdSystem->AddCommand("aviDemo", AviDemo_f, SYSTEM, "captures a render demo as screenshots and sound", CompleteDemoName);
}

// ---- developer GUIs ------------------------------------------------------------------------

bool hxSessionLocal::DeveloperGuiAllowed() {
    // The gate of all the developer GUIs opened below. It prints the reason for a refusal itself,
    // so callers simply return.
    if (mapSpawned) return true;
    Common()->Printf("No map loaded!\n");
    return false;
}

void hxSessionLocal::OpenNotesGui(const char* initWord) {
    if (!DeveloperGuiAllowed()) return;
    const hxStr word(initWord != nullptr ? initWord : "");
    // "initQA" selects guiTakeNotesQA and "init2" selects guiTakeNotes; any other word, "init" and
    // a null one included, keeps guiTakeNotes2.
    hxUserInterface* gui = guiTakeNotes2;
    if (word.CompareNoCase("initQA") == 0) gui = guiTakeNotesQA;
    else if (word.CompareNoCase("init2") == 0) gui = guiTakeNotes;
    SetGUI(gui, nullptr);
    if (console != nullptr) console->Close();
    HandleNoteCommands(word.Text());
    // Activation goes to whichever GUI is active once the note commands have run, and is skipped
    // if there is none.
    if (guiActive != nullptr) guiActive->SetActive(comFrameTime, true);
}

void hxSessionLocal::OpenDeveloperGui(hxUserInterface* gui) {
    // The GUI is made active first, because the "Init" command and the activation both go to
    // guiActive and not to the argument. "Init" runs before the GUI is activated.
    SetGUI(gui, nullptr);
    if (console != nullptr) console->Close();
    if (guiActive != nullptr) {
        DispatchCommand(guiActive, "Init", false);
        guiActive->SetActive(comFrameTime, true);
    }
}

void hxSessionLocal::ToggleEditCVarsGui() {
    if (!DeveloperGuiAllowed()) return;
    // The null test matters: if guiEditCvars is null and no GUI is open, the two pointers are
    // equal, and the toggle would take that for an open editor.
    if (guiActive != nullptr && guiActive == guiEditCvars) {
        guiActive = nullptr;
        return;
    }
    OpenDeveloperGui(guiEditCvars);
}

void hxSessionLocal::OpenSpawnGui() {
    if (DeveloperGuiAllowed()) OpenDeveloperGui(guiSpawn);
}

void hxSessionLocal::OpenDedicatedAdminGui() {
    if (DeveloperGuiAllowed()) OpenDeveloperGui(guiDedicatedAdmin);
}

void hxSessionLocal::OpenConsoleMainMenu() {
    if (!DeveloperGuiAllowed()) return;
    SetGUI(guiConsoleMainMenu, nullptr);
    // The one step that OpenDeveloperGui does not have: the sound world is activated along with
    // this menu.
    if (soundSystem != nullptr) soundSystem->ActivateSoundWorld(true);
    if (console != nullptr) console->Close();
    if (guiActive != nullptr) {
        DispatchCommand(guiActive, "Init", false);
        guiActive->SetActive(comFrameTime, true);
    }
}

void hxSessionLocal::InitMpSettingsGui() {
    // Without a GUI manager guiMpSettings keeps its former value, and the two state updates below
    // still run.
    if (uiManager != nullptr) guiMpSettings = uiManager->LookupGui("guis/mpsettings.gui", true, false, true);
    FillPlayerModelGuiState();
    UpdateCrosshairGuiState();
}

// ---- leaving a game ------------------------------------------------------------------------

void hxSessionLocal::DisconnectToMenu(bool aborted) {
    // A player who leaves a server's game goes back to the browser; one who aborted joining, or
    // who hosted the game, to the menu's first page.
    const bool returnToBrowser =
        !aborted && !hxAsyncNetwork::serverActive && hxAsyncNetwork::clientActive && guiActive != guiMainMenu;
    // The whole session halts: a listen or dedicated server stops serving the map it releases.
    HaltSession();
    // returnToBrowser had to be worked out before the halt, which ends the very network roles it
    // tests.
    if (guiMainMenu != nullptr) {
        // The state is set ahead of the events, so whatever the menu does on "onActivate" already
        // sees that no game is running.
        guiMainMenu->SetStateText("inGame", "0");
        guiMainMenu->ForwardNamedEvent("onActivate");
        guiMainMenu->ForwardNamedEvent("MusicRestart");
    }
    StartMultiplayerMenu("");
    if (soundSystem != nullptr) soundSystem->SetMute(false);
    if (guiMainMenu != nullptr) {
        // Written on every disconnect, as 0 too, so that a 1 left by an earlier one cannot send
        // the player to the browser. This comes after the menu has been opened.
        guiMainMenu->SetStateInteger("goTo_browser", returnToBrowser ? 1 : 0);
        if (returnToBrowser) guiMainMenu->ForwardNamedEvent("main_to_browser");
    }
}

// ---- leaving a menu ------------------------------------------------------------------------

void hxSessionLocal::ExitGuiChat() {
    // With no active GUI, key presses in a spawned map reach the key bindings again through
    // DispatchSysEvent.
    guiActive = nullptr;
    if (game != nullptr) game->RefreshLocalPlayerWeaponDisplay();
    if (soundSystem != nullptr) soundSystem->ActivateSoundWorld(true);
    if (cvarSystem != nullptr) cvarSystem->SetCVarBool("ui_chat", false);
}

void hxSessionLocal::StartSinglePlayerGame(const char*) {
    Common()->Printf("Dedicated servers cannot start singleplayer games.\n");
}

// ---- system events -------------------------------------------------------------------------

bool hxSessionLocal::DispatchSysEvent(const hxSysEvent* event) {
    // Events are offered in a fixed order: escape with no GUI open, the console, the GUI under
    // test, the active GUI, the console again if no map runs, then the key bindings. The first
    // taker ends the routing.
    if (event == nullptr) return false;
    // A GUI under test counts as open: its escape only switches the tester off.
    if (guiActive == nullptr && guiTest == nullptr && EscapePress(event)) {
        const int now = msSource();
        // -1 means no escape was accepted yet. A swallowed press does not move lastEscapeMs, so
        // the window runs from the last accepted one: after a press at 1000 ms, one at 1400 is
        // dropped and one at 1500 counts.
        if (lastEscapeMs != -1 && now - lastEscapeMs < ESCAPE_DEBOUNCE_MS) return true;
        lastEscapeMs = now;
        if (console != nullptr) console->Close();
        if (game != nullptr) {
            hxUserInterface* gui = nullptr;
            // On 0 nothing more is done here; on 2 the GUI the game stored through the pointer is
            // shown. Any other answer goes on to the menus below, as does a session without a
            // game.
            const int answer = game->HandleEscapeKey(&gui);
            if (answer == 0) return true;
            if (answer == 2) {
                SetGUI(gui, nullptr);
                return true;
            }
        }
        // The ordinary menu opens unless both conditions hold, this fs_game and a spawned map;
        // only then does net_serverDedicated choose between the admin GUI and the console main
        // menu.
        if (hxStr::CompareNoCase(hxLib::cvarService->GetCVarString("fs_game"), "virezorizov") != 0 || !mapSpawned) {
            StartMultiplayerMenu("");
        } else if (hxLib::cvarService->GetCVarBool("net_serverDedicated")) {
            if (guiActive != guiDedicatedAdmin) OpenDedicatedAdminGui();
        } else {
            OpenConsoleMainMenu();
        }
        return true;
    }
    if (console != nullptr && console->ProcessEvent(event, false)) return true;
    if (guiTest != nullptr) {
        // Only the tester is dropped. An active GUI underneath stays as it was and receives the
        // events that follow.
        if (EscapePress(event)) {
            guiTest = nullptr;
            return true;
        }
        const hxStr answer(guiTest->ProcessEvent(event, comFrameTime));
        if (answer.Length() > 0) {
            Common()->Printf("testGui event returned: '%s'\n", answer.Text());
            HandleMainMenuCommands(answer.Text());
        }
        // A GUI under test takes the event even when it answers nothing, so neither the active GUI
        // nor a key binding sees it.
        return true;
    }
    if (guiActive != nullptr) {
        HandleGuiEvent(event);
        return true;
    }
    if (!mapSpawned) {
        // The console refused this event above; here it is offered again with the second argument
        // true. With no map and no GUI the event counts as taken whatever the console answers.
        if (console != nullptr) console->ProcessEvent(event, true);
        return true;
    }
    // Bindings run on presses only. Releases and other kinds of event in a running map are
    // reported as not taken, which leaves them to the caller.
    if (event->type == SE_KEY_EVENT && event->value2 == 1) {
        hxKeyInput::RunKeyBinding(event->value);
        return true;
    }
    return false;
}
