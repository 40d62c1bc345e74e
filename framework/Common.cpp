// The common object: start-up from the program arguments, the game-facing start and stop, the
// engine reload, the shutdown, the command line, the common commands and configuration writing.
#include "framework/CommonLocal.h"

#include "baselib/containers/Completion.h"
#include "baselib/Exception.h"
#include "baselib/simd/Simd.h"
#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/CmdSystemLocal.h"
#include "framework/console/Console.h"
#include "framework/decl/DeclManager.h"
#include "framework/EventLoop.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/GameBinding.h"
#include "framework/console/KeyInput.h"
#include "framework/files/PathValidator.h"
#include "framework/session/SessionLocal.h"
#include "framework/Tools.h"
#include "framework/UsercmdGen.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/ServerBrowserLists.h"
#include "gui/UserInterface.h"
#include "renderer/RenderSystem.h"
#include "sound/SoundSystem.h"
#include "sys/Platform.h"
#include "sys/Sys.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

// "%s %s V%s %s %s" of the product, an empty edition word, the version, the platform and the
// build date.
const char* const hxEngineVersion = "Orvan" " " "" " V" "1.4.2" " " HX_PLATFORM_NAME " " __DATE__;
int comFrameTime = 0;

namespace {

hxCVar si_version("si_version", hxEngineVersion,
                  CVF_MOTD_STATS | CVF_READ_ONLY | CVF_SERVER_INFO | CVF_SYSTEM, "engine version");
// Kept in the configuration, so that a player keeps one GUID: a server's bans and a master
// server's friends lists are by GUID. Not user info: the other players never see it.
hxCVar com_guid("com_guid", "", CVF_ARCHIVE | CVF_SYSTEM | CVF_NOT_CHEAT, "the player's GUID sent to servers");
hxCVar com_allowConsole("com_allowConsole", "0", CVF_ARCHIVE | CVF_SYSTEM | CVF_INTEGER,
                        "allow toggling console with the tilde key (-1 = disallow console)", -1.0f, 1.0f);
hxCVar com_showFPS("com_showFPS", "0", CVF_ARCHIVE | CVF_NOT_CHEAT | CVF_SYSTEM | CVF_INTEGER,
                   "show frames rendered per second", hxCmdSystemLocal::CompleteZeroToTwo);
hxCVar com_showMemoryUsage("com_showMemoryUsage", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOT_CHEAT,
                           "show total and per frame memory usage", CompleteBoolean);
hxCVar com_showAsyncStats("com_showAsyncStats", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOT_CHEAT,
                          "show async network stats", CompleteBoolean);
hxCVar com_showSoundDecoders("com_showSoundDecoders", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOT_CHEAT,
                             "show sound decoders", CompleteBoolean);
hxCVar com_makingBuild("com_makingBuild", "0", CVF_BOOL | CVF_SYSTEM, "1 when making a build", CompleteBoolean);
hxCVar com_skipUltraQuality("com_skipUltraQuality", "0", CVF_BOOL | CVF_SYSTEM,
                            "1 to skip ultra quality when making a build", CompleteBoolean);
hxCVar com_Bundler("com_Bundler", "0", CVF_SYSTEM,
                   "Prepare an XML format Resource Definition File for Dadod Bundler");
hxCVar com_MakeLoadScreens("com_MakeLoadScreens", "0", CVF_SYSTEM, "generate rdf's for xenon load screens");
hxCVar com_QuickLoad("com_QuickLoad", "0", CVF_SYSTEM,
                     "load the game without loading textures and or sounds, 1 = no textures and sounds, "
                     "2 = no textures, 3 = no sounds");
hxCVar com_purgeAll("com_purgeAll", "0", CVF_ARCHIVE | CVF_BOOL | CVF_SYSTEM,
                    "purge everything between level loads", CompleteBoolean);
hxCVar com_updateLoadSize("com_updateLoadSize", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOT_CHEAT,
                          "update the load size after loading a map", CompleteBoolean);
hxCVar com_skipRenderer("com_skipRenderer", "0", CVF_BOOL | CVF_SYSTEM, "skip the renderer completely", CompleteBoolean);
hxCVar com_Limits("com_Limits", "0", CVF_SYSTEM | CVF_NOT_CHEAT, "show engine limits");
hxCVar com_BinaryWrite("com_BinaryWrite", "0", CVF_SYSTEM | CVF_NOT_CHEAT | CVF_INTEGER,
                       "write binary lexed files, 0 = no write, 1 = native write, 2 = byte swapped write");
hxCVar com_BinaryRead("com_BinaryRead", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOT_CHEAT, "read binary lexed files", CompleteBoolean);
hxCVar com_cpuCount("com_cpuCount", "1/1", CVF_MOTD_STATS | CVF_INIT | CVF_SYSTEM | CVF_INTEGER,
                    "holds number of physical and logical processors");
hxCVar com_cpuCaches("com_cpuCaches", "0/0/0", CVF_MOTD_STATS | CVF_INIT | CVF_SYSTEM,
                     "holds the sizes of the first, second and third level caches");
hxCVar com_logMPStats("com_logMPStats", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOT_CHEAT,
                      "Enabled writing of Multiplayer statistics at the end of a match.  Will write to "
                      "StatisticsLog.txt", CompleteBoolean);
hxCVar com_memoryMarker("com_memoryMarker", "-1", CVF_INIT | CVF_SYSTEM | CVF_INTEGER,
                        "used as a marker for memory stats");
hxCVar com_uniqueWarnings("com_uniqueWarnings", "0", CVF_BOOL | CVF_SYSTEM,
                          "activate to allow individual warnings to print only once per level load.", CompleteBoolean);
hxCVar com_showMemAllocTags("com_showMemAllocTags", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOT_CHEAT,
                            "show Mem_Alloc tag statistics -- Debug Only.", CompleteBoolean);
hxCVar subliminal("subliminal", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOT_CHEAT, "", CompleteBoolean);

// The first token of a command line that starts an editor tool, and what it asks for.
struct hxToolLine {
    const char* name;
    int tool;             // 0 starts nothing
    hxCVar* variable;     // set to 1 instead, when not null
};

const hxToolLine toolLines[] = {
    {"editguis", TOOL_GUI_EDITOR, nullptr},
    {"debugger", TOOL_SCRIPT_DEBUGGER, nullptr},
    {"editor", TOOL_LEVEL_EDITOR, nullptr},
    {"editMaterials", TOOL_MATERIAL_EDITOR, nullptr},
    {"modview", TOOL_MODEL_VIEWER, nullptr},
    {"bundler", 0, &com_Bundler},
    {"makeLoadScreens", 0, &com_MakeLoadScreens},
    {"renderbump", 0, nullptr},
    {"dmap", 0, nullptr},
    {"editfx", 0, nullptr},
    {"editReverb", 0, nullptr},
    {"editPlaybacks", 0, nullptr},
    {"logview", 0, nullptr},
    {"entview", 0, nullptr},
    {"renderbumpflatgui", 0, nullptr},
};

bool IsDeveloper() { return hxLib::cvarService->GetCVarBool("developer"); }

// The command handlers.

void Com_Error(const hxCmdArgs& args) {
    if (!IsDeveloper()) {
        hxLib::commonService->Printf("error may only be used in developer mode\n");
        return;
    }
    if (args.Argc() > 1) hxLib::commonService->FatalError("Testing fatal error");
    hxLib::commonService->Error("Testing drop error");
}

void Com_Crash(const hxCmdArgs&) {
    if (!IsDeveloper()) {
        hxLib::commonService->Printf("crash may only be used in developer mode\n");
        return;
    }
    // A write to an unmapped page reaches the crash handler; the address is not null, so the
    // sanitizer build faults for real instead of stopping at its null check.
    volatile int* volatile nowhere = reinterpret_cast<int*>(static_cast<uintptr_t>(16));
    *nowhere = 0x0badc0de;
}

void Com_Freeze(const hxCmdArgs& args) {
    if (args.Argc() != 2) {
        hxLib::commonService->Printf("freeze <seconds>\n");
        return;
    }
    if (!IsDeveloper()) {
        hxLib::commonService->Printf("freeze may only be used in developer mode\n");
        return;
    }
    const float seconds = static_cast<float>(atof(args.Argv(1)));
    const int start = eventLoop.Milliseconds();
    while (static_cast<float>(eventLoop.Milliseconds() - start) * 0.001f <= seconds) {
    }
}

void Com_Quit(const hxCmdArgs&) { hxLib::commonService->Quit(); }

void Com_WriteConfig(const hxCmdArgs& args) {
    if (args.Argc() != 2) {
        hxLib::commonService->Printf("Usage: writeconfig <filename>\n");
        return;
    }
    hxStr name = args.Argv(1);
    // Only a dot in the file name itself counts as an extension.
    const int slash = std::max(name.FindLast('/'), name.FindLast('\\'));
    if (name.FindLast('.') <= slash) name.AppendText(".cfg");
    if (!hxFitsUnderSavePath(name.Text())) {
        hxLib::commonService->Printf("writeConfig: file name too long '%s'\n", name.Text());
        return;
    }
    // A name outside the save path is refused before "Writing" would claim it.
    if (!hxIsSafeRelativePath(name.Text())) {
        hxLib::commonService->Printf("Couldn't write %s.\n", name.Text());
        return;
    }
    if (hxIsProgramDataFile(name.Text())) {
        hxLib::commonService->Printf("Couldn't write %s: the program keeps its own data in it.\n", name.Text());
        return;
    }
    hxLib::commonService->Printf("Writing %s.\n", name.Text());
    hxLib::commonService->WriteConfigFile(name.Text());
}

void Com_ReloadEngine(const hxCmdArgs& args) {
    CommonLocal().ReloadEngine(hxStr::CompareNoCase(args.Argv(1), "menu") == 0);
}

void Com_StartMainMenu(const hxCmdArgs&) {
    if (session != nullptr) session->StartMultiplayerMenu("playIntro");
}

void Com_WriteConfiguration(const hxCmdArgs&) { CommonLocal().WriteConfigurationIfModified(); }

void Com_ChangeCVar(const hxCmdArgs& args, bool increment) {
    if (args.Argc() < 4) return;
    hxCVar* var = hxLib::cvarService->FindCVar(args.Argv(1));
    if (var == nullptr) return;
    float amount = static_cast<float>(atof(args.Argv(2)));
    float limit = static_cast<float>(atof(args.Argv(3)));
    // No step or limit at all, as with too few arguments: a "nan" would pass every comparison
    // and an integer variable would read it as 0.
    if (std::isnan(amount) || std::isnan(limit)) return;
    // Past the float range the text would be "inf", which an integer variable also reads as 0:
    // the largest float saturates it toward the limit instead.
    amount = std::clamp(amount, -FLT_MAX, FLT_MAX);
    limit = std::clamp(limit, -FLT_MAX, FLT_MAX);
    float value = var->FloatValue();
    if (increment) {
        value += amount;
        if (value > limit) value = limit;
    } else {
        value -= amount;
        if (value < limit) value = limit;
    }
    value = std::clamp(value, -FLT_MAX, FLT_MAX);
    hxLib::cvarService->SetCVarFloat(args.Argv(1), value, 0);
}

// Servers keep at most 11 characters of a GUID. Letters and digits only: no form of the
// address bans' "ip:" keys, and nothing a console line would split.
constexpr int PLAYER_GUID_LENGTH = 11;

// Gives a player without a GUID a new random one; the next frame writes it to the configuration.
void EnsurePlayerGuid() {
    if (com_guid.StringValue()[0] != '\0') return;
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint8_t random[PLAYER_GUID_LENGTH] = {};
    if (getrandom(random, sizeof(random), 0) != ssize_t(sizeof(random))) {
        uint32_t state = uint32_t(time(nullptr)) ^ (uint32_t(getpid()) << 16);
        for (uint8_t& b : random) {
            state = state * 1664525u + 1013904223u;
            b = uint8_t(state >> 24);
        }
    }
    char guid[PLAYER_GUID_LENGTH + 1];
    for (int i = 0; i < PLAYER_GUID_LENGTH; i++) guid[i] = alphabet[random[i] % (sizeof(alphabet) - 1)];
    guid[PLAYER_GUID_LENGTH] = '\0';
    com_guid.SetString(guid);
}

}  // namespace

namespace {
hxCommonLocal commonLocal;
}  // namespace

hxCommon* common = &commonLocal;

hxCommonLocal& CommonLocal() { return commonLocal; }

hxCommonLocal::hxCommonLocal() { memset(&hxConsolePrintRing, 0, sizeof(hxConsolePrintRing)); }

void hxCommonLocal::ResetForTests() {
    fullyInitialized = false;
    splashLine = "";
    refreshOnPrint = false;
    shuttingDown = false;
    debugDrawEnabled = true;
    errorState = ERP_NONE;
    logFile = nullptr;
    UnlockConsoleLog();
    logOpening = false;
    logFailed = false;
    logWriting = false;
    logWriteFailing = false;
    logWriteNote[0] = '\0';
    configWriteFailed = false;
    configWriteFailedAt = 0;
    refusedLogName[0] = '\0';
    errorMessage[0] = '\0';
    recursedError = false;
    captureBuffer = nullptr;
    captureSize = 0;
    captureFlush = nullptr;
    captureFlag = 0;
    specLevel = -1;
    hadError = false;
    lastErrorTime = 0;
    errorCount = 0;
    for (hxCmdArgs& line : consoleLines) line = hxCmdArgs();
    consoleLineCount = 0;
    droppedConsoleLines = 0;
    ticCount = 0;
    frameCount = 0;
    frameTime = 0;
    lastTicTime = 0;
    memset(asyncStats, 0, sizeof(asyncStats));
    clockFunction = nullptr;
    memset(&hxConsolePrintRing, 0, sizeof(hxConsolePrintRing));
    // A language a test selected would stay the current one for the next.
    currentLanguage = 0;
}

int hxCommonLocal::Milliseconds() const { return clockFunction != nullptr ? clockFunction() : Sys_ElapsedMs(); }

// ---------------------------------------------------------------------------------------------
// The command line

void hxCommonLocal::SplitCommandLine(int argc, const char* const* argv) {
    consoleLineCount = 0;
    droppedConsoleLines = 0;
    bool dropping = false;
    for (int i = 0; i < argc; i++) {
        const char* arg = argv[i];
        if (arg[0] == '+') {
            // The capacity is 32 lines: later lines are dropped whole, and reported once the
            // console can print.
            if (consoleLineCount == MAX_CONSOLE_LINES) {
                dropping = true;
                droppedConsoleLines++;
                continue;
            }
            dropping = false;
            consoleLines[consoleLineCount++] = hxCmdArgs();
            consoleLines[consoleLineCount - 1].AppendArg(arg + 1);
            continue;
        }
        if (dropping) continue;
        if (consoleLineCount == 0) {
            consoleLines[consoleLineCount++] = hxCmdArgs();
        }
        consoleLines[consoleLineCount - 1].AppendArg(arg);
    }
}

void hxCommonLocal::ApplyCommandLineSets(const char* match, bool once) {
    for (int i = 0; i < consoleLineCount; i++) {
        const hxCmdArgs& line = consoleLines[i];
        if (strcmp(line.Argv(0), "set") != 0) continue;
        if (match != nullptr && hxStr::CompareNoCase(match, line.Argv(1)) != 0) continue;
        hxLib::cvarService->SetCVarString(line.Argv(1), line.Argv(2), 0);
        if (once) {
            for (int j = i; j < consoleLineCount - 1; j++) consoleLines[j] = consoleLines[j + 1];
            consoleLines[--consoleLineCount] = hxCmdArgs();
            i--;
        }
    }
}

bool hxCommonLocal::TakeSafeModeLine() {
    for (int i = 0; i < consoleLineCount; i++) {
        if (hxStr::CompareNoCase(consoleLines[i].Argv(0), "safe") == 0 ||
            hxStr::CompareNoCase(consoleLines[i].Argv(0), "cvar_restart") == 0) {
            consoleLines[i] = hxCmdArgs();
            return true;
        }
    }
    return false;
}

bool hxCommonLocal::QueueCommandLine() {
    bool more = false;
    for (int i = 0; i < consoleLineCount; i++) {
        if (consoleLines[i].Argc() == 0) continue;
        if (hxStr::CompareNoCaseLimited(consoleLines[i].Argv(0), "set", 3) != 0) more = true;
        cmdSystem->BufferCommandArgs(CMDMODE_APPEND, consoleLines[i]);
    }
    return more;
}

void hxCommonLocal::StartToolsFromCommandLine() {
    for (int i = 0; i < consoleLineCount; i++) {
        for (const hxToolLine& tool : toolLines) {
            if (hxStr::CompareNoCase(consoleLines[i].Argv(0), tool.name) != 0) continue;
            hxLib::cvarService->SetCVarBool("r_fullscreen", false, 0);
            if (tool.variable != nullptr) tool.variable->SetBool(true);
            if (tool.tool != 0) OpenEditorTool(tool.tool, nullptr);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

void hxCommonLocal::Init(int argc, const char* const* argv, const char* cmdline) {
    try {
        hxLib::systemService = hxSysInstance();
        hxLib::commonService = this;
        hxLib::cvarService = cvarSystem;
        hxLib::fileService = fileSystem;
        gameDebugHud = false;
        hxLib::Init();

        PhaseNotice("Orvan initialization");

        hxCmdArgs tokens;
        if (cmdline != nullptr) {
            tokens.TokenizeString(cmdline, true, false);
            argv = tokens.GetArgs(&argc);
        }
        SplitCommandLine(argc, argv);

        cmdSystem->Init();
        cvarSystem->Init();
        hxCVar::RegisterStaticVars();

        Printf("%s\n", hxEngineVersion);
        hxCVarHelp::RegisterStaticEntries();
        if (droppedConsoleLines > 0) {
            Printf("WARNING: only %d '+' command lines are kept; %d more were dropped\n", MAX_CONSOLE_LINES,
                   droppedConsoleLines);
        }

        hxKeyInput::InitKeys();
        console->Init();
        Sys_InitPlatform();
        Sys_InitNetworking();

        ApplyCommandLineSets(nullptr, false);

        if (hxLib::cvarService->GetCVarInteger("net_serverDedicated") != 0) {
            hxLib::cvarService->SetCVarInteger("win_viewlog", 1, 0);
        }
        Sys_ShowConsole(hxLib::cvarService->GetCVarInteger("win_viewlog"), true);

        // A second client on one save path would share its configuration and its log: it does
        // not start, and says why with a failure status rather than ending as if it had run.
        if (hxLib::cvarService->GetCVarInteger("net_serverDedicated") == 0 && Sys_AlreadyRunning()) {
            FatalError("another client is running from the save path '%s' (it holds ORVAN.lock there): one client "
                       "runs per save path unless win_allowMultipleInstances is 1\n",
                       Sys_SavePathDefault());
        }

        SelectSimdProcessor();
        RegisterCommands();

        if (argc > 0 && hxStr::CompareNoCase(argv[0], "bundler") == 0) {
            com_makingBuild.SetBool(true);
            com_Bundler.SetBool(true);
        }

        hxLib::fileService->Init();
        StartGameServices();
        Com_StartGraphicsIfClient();
        // The splash belongs to start-up: a window a later "connect" opens does not show it.
        splashLine = "";

        if (!QueueCommandLine() || com_Bundler.BoolValue()) {
            if (session != nullptr && !session->StartMultiplayerMenuAlt("playIntro")) session->StartMultiplayerMenu("playIntro");
        }

        Printf("------ Common Initialization Complete -------\n");
        Printf("\nType 'help' for dedicated server info.\n\n");

        if (com_makingBuild.BoolValue() && !com_Bundler.BoolValue()) {
            cmdSystem->BufferCommandText(CMDMODE_NOW, "reloadImages rebuild");
            cmdSystem->RunBuffer();
        }

        if (declManager != nullptr && hxLib::cvarService->GetCVarBool("com_WriteSingleDeclFile")) {
            declManager->WriteSingleDeclFile();
        }

        ReservedOperation3();
        console->ClearNotifyText();
        fullyInitialized = true;
    } catch (hxException&) {
        Sys_ErrorExit("Error during initialization");
    }
}

void Com_MakeLoadScreenLists();

void hxCommonLocal::StartGameServices() {
    hxLib::fileService->Restart();
    if (declManager != nullptr) declManager->Init();

    StartToolsFromCommandLine();

    // The marker of a machine that was classified already.
    bool detect = false;
    hxFile* marker = hxLib::fileService->OpenExplicitFileRead(hxLib::fileService->RelativePathToOSPath("config.spec", "fs_savepath"));
    if (marker != nullptr) {
        hxLib::fileService->CloseFile(marker);
    } else {
        hxLib::fileService->CloseFile(hxLib::fileService->OpenFileWrite("config.spec", "fs_savepath", false));
        detect = true;
    }
    if (detect) {
        SetMachineSpec();
        ExecMachineSpec();
        hxLib::cvarService->SetCVarInteger("s_numberOfSpeakers", 6, 0);
    }

    renderSystem->Init();
    LoadLanguages();
    eventLoop.Init();

    cmdSystem->BufferCommandText(CMDMODE_APPEND, "exec default.cfg\n");
    cmdSystem->BufferCommandText(CMDMODE_APPEND, "exec editor.cfg\n");
    if (!TakeSafeModeLine()) cmdSystem->BufferCommandText(CMDMODE_APPEND, "exec OrvanConfig.cfg\n");
    cmdSystem->BufferCommandText(CMDMODE_APPEND, "exec autoexec.cfg\n");
    if (com_Bundler.BoolValue()) cmdSystem->BufferCommandText(CMDMODE_APPEND, "exec bundlesettings.cfg\n");
    cmdSystem->RunBuffer();

    // The command line wins over the configuration files.
    ApplyCommandLineSets(nullptr, false);
    ApplyLanguageSelection();

    console->LoadGraphics();
    hxSys::CloseMainWindow();
    cvarSystem->ClearModifiedFlags(CVF_ARCHIVE);
    EnsurePlayerGuid();

    UsercmdGenLocal().Init();

    ShowSplashLine("#str_104346");
    SoundStartup();

    ShowSplashLine("#str_104347");
    hxAsyncNetwork::Init();
    hxAsyncNetwork::StartServerPort();
    // A client's window start turns sound on again (Com_StartGraphicsIfClient).
    if (hxLib::cvarService->GetCVarInteger("net_serverDedicated") != 0) {
        hxLib::cvarService->SetCVarString("s_noSound", "1", 0);
    }

    ShowSplashLine("#str_104349");
    uiManager->Init();
    StartMainMenuServerLists();

    ShowSplashLine("#str_104350");
    Com_LoadGameModule();

    ShowSplashLine("#str_104351");
    SessionLocal().Init();

    if (detect) {
        SetMachineSpec();
        ExecMachineSpec();
        // The level sets the video mode and image settings again; a first start keeps those
        // the command line gave, as every later start does.
        ApplyCommandLineSets(nullptr, false);
    }
    if (com_MakeLoadScreens.BoolValue()) Com_MakeLoadScreenLists();
}

void hxCommonLocal::ShowSplashLine(const char* text) {
    if (text == nullptr || text[0] == '\0') return;
    splashLine = GetLocalizedString(text);
    DrawSplashLine();
}

// A dedicated server never opens a window: there the line is only kept.
void hxCommonLocal::DrawSplashLine() {
    if (splashLine.Length() == 0 || renderSystem == nullptr || !renderSystem->IsGLStarted()) return;
    renderSystem->StartFrame(renderSystem->ScreenWidth(), renderSystem->ScreenHeight());
    renderSystem->SetDrawColor(1.0f, 1.0f, 1.0f, 1.0f);
    const hxMaterial* picture = declManager != nullptr ? declManager->FindMaterial("gfx/splashScreen") : nullptr;
    renderSystem->DrawImageRect(0.0f, 0.0f, 640.0f, 480.0f, 0.0f, 0.0f, 1.0f, 1.0f, picture);
    // Small characters are 8 wide; the colour is the one of the escape "^:".
    const int x = (640 - 8 * splashLine.Length()) / 2;
    const auto* font = console != nullptr ? static_cast<const hxMaterial*>(console->GetFontMaterial()) : nullptr;
    renderSystem->DrawTextSmall(x, 410, splashLine.Text(), hxStr::ColorOfCode(':' - '0'), true, font);
    renderSystem->FinishFrame(nullptr, nullptr, nullptr, nullptr);
}

void hxCommonLocal::StopGameServices(bool reloading) {
    if (soundSystem != nullptr) soundSystem->StopEmittersByIndex(-1);
    UnloadToolsModule();
    hxAsyncNetwork::ShutdownClient();
    SessionLocal().Shutdown();
    uiManager->Shutdown();
    hxAsyncNetwork::Shutdown();
    UsercmdGenLocal().Shutdown();
    eventLoop.Shutdown();
    if (soundSystem != nullptr) soundSystem->Shutdown();
    renderSystem->Shutdown();
    if (declManager != nullptr) declManager->Shutdown();
    Com_UnloadGameModule();
    ReservedOperation4();
    CloseConsoleLog();
    hxLib::fileService->Shutdown(reloading);
}

void hxCommonLocal::ReloadEngine(bool menu) {
    if (!fullyInitialized) return;
    const int smp = R_SuspendSMP();
    hxLib::fileService->SetLoadingAllowed(true);
    Printf("============= ReloadEngine start =============\n");
    if (!menu) Sys_ShowConsole(1, false);
    StopGameServices(true);
    StartGameServices();
    if (!menu && hxLib::cvarService->GetCVarInteger("net_serverDedicated") == 0) Sys_ShowConsole(0, false);
    Printf("============= ReloadEngine end ===============\n");
    if (!cmdSystem->ReplayAfterReload() && menu && session != nullptr) session->StartMultiplayerMenu("");
    hxLib::fileService->SetLoadingAllowed(false);
    R_SetSavedSMPState(smp);
}

void hxCommonLocal::Shutdown() {
    if (shuttingDown.exchange(true)) return;
    // A remote console's "quit" shuts down inside its capture: the shutdown's lines belong on the
    // console and in the log, not in a buffer whose sender is never answered again.
    EndPrintCapture();

    R_SuspendSMP();
    editorTools->Shutdown();
    // The frame writes changed settings only at its start: one changed in the frame that quits
    // ("ui_name x; quit", a menu's set-and-quit) would be lost.
    WriteConfigurationIfModified();
    WriteSpecConfiguration();
    hxAsyncNetwork::ShutdownClient();
    StopGameServices(false);
    Sys_ShutdownCom();

    console->Shutdown();
    hxKeyInput::ShutdownKeys();
    cvarSystem->Shutdown();
    cmdSystem->Shutdown();
    PhaseNotice("Orvan shutdown");
    languages.clear();
    currentLanguage = 0;
    hxLib::ShutDown();
}

void hxCommonLocal::Quit() {
    if (errorState == ERP_NONE) Shutdown();
    Sys_QuitProcess();
}

// ---------------------------------------------------------------------------------------------
// Commands and configuration writing

void Com_RegisterReportCommands();

void hxCommonLocal::RegisterCommands() {
    const int system = CMDFLAG_SYSTEM;
    const int cheat = CMDFLAG_SYSTEM | CMDFLAG_CHEAT;
    cmdSystem->AddCommand("error", Com_Error, cheat, "causes an error");
    cmdSystem->AddCommand("crash", Com_Crash, cheat, "causes a crash");
    cmdSystem->AddCommand("freeze", Com_Freeze, cheat, "freezes the game for a number of seconds");
    cmdSystem->AddCommand("quit", Com_Quit, system, "quits the game");
    cmdSystem->AddCommand("exit", Com_Quit, system, "exits the game");
    cmdSystem->AddCommand("writeConfig", Com_WriteConfig, system, "writes a config file");
    cmdSystem->AddCommand("reloadEngine", Com_ReloadEngine, system,
                          "reloads the engine down to including the file system");
    cmdSystem->AddCommand("setMachineSpec", [](const hxCmdArgs&) { CommonLocal().SetMachineSpec(); }, system,
                          "detects system capabilities and sets com_machineSpec to appropriate value");
    cmdSystem->AddCommand("execMachineSpec", [](const hxCmdArgs&) { CommonLocal().ExecMachineSpec(); }, system,
                          "execs the appropriate config files and sets cvars based on com_machineSpec");
    cmdSystem->AddCommand("StartMainMenu", Com_StartMainMenu, system, "start the main menu");
    cmdSystem->AddCommand("execMPMachineSpec",
                          [](const hxCmdArgs&) { CommonLocal().ExecMultiplayerMachineSpec(); }, system,
                          "sets cvars for multiplayer");
    cmdSystem->AddCommand("testSIMD", hxSIMD::TestCommand, cheat, "test SIMD code");
    cmdSystem->AddCommand("IncrementCVar", [](const hxCmdArgs& args) { Com_ChangeCVar(args, true); }, system,
                          "IncrementCVar <name> <amount> <max>");
    cmdSystem->AddCommand("DecrementCVar", [](const hxCmdArgs& args) { Com_ChangeCVar(args, false); }, system,
                          "DecrementCVar <name> <amount> <min>");
    cmdSystem->AddCommand("WriteConfiguration", Com_WriteConfiguration, system, "WriteConfiguration");
    Com_RegisterReportCommands();
}

namespace {

// Everything written to the file has reached the disk: the stream's buffer taken by the OS and
// the OS's own by the device, so a power cut after the rename cannot leave an empty file.
bool FlushToDisk(hxFile* f) {
    auto* disk = dynamic_cast<hxFile_Permanent*>(f);
    if (disk == nullptr || disk->handle == nullptr) return true;
    if (std::fflush(disk->handle) != 0 || std::ferror(disk->handle) != 0) return false;
    return fsync(fileno(disk->handle)) == 0;
}

// The rename is kept across a power cut only once its folder is on the disk too; a folder that
// cannot be opened or synced leaves the new file in place all the same.
void SyncFolderOf(const hxStr& path) {
    const char* slash = std::strrchr(path.Text(), '/');
    if (slash == nullptr) return;
    const std::string folder = slash == path.Text() ? std::string("/") : std::string(path.Text(), slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Writes a file of variables under the save path for its owner only: the archived variables
// include the server passwords. On disk it is written beside the old file, synced and renamed
// over it, so a crash, a kill, a full disk or a power cut while writing leaves the old file whole
// rather than cut short. The text is formed first and written at once, so that one result tells
// whether all of it was taken. False when the file could not be written.
template <class Write> bool WriteOwnerOnlyFile(const char* fileName, Write write) {
    hxFile* f = nullptr;
    hxStr finalPath, temporaryPath;
    if (hxIsSafeRelativePath(fileName)) {
        finalPath = hxLib::fileService->RelativePathToOSPath(fileName, "fs_savepath");
        // Only a file on disk can be renamed; a file system of another kind, or a name too long
        // for a temporary beside it, takes the file as named. The temporary is this process's
        // own: two servers on one save path writing at once would otherwise write into one
        // temporary, and the file renamed into place could hold a mix of both.
        const hxStr temporaryName = hxStr(fileName) + "." + hxStr(static_cast<int>(getpid())) + ".tmp";
        const bool replace = finalPath[0] == '/' && hxFitsUnderSavePath(temporaryName.Text());
        const hxStr writtenName = replace ? temporaryName : hxStr(fileName);
        f = hxLib::fileService->OpenFileWrite(writtenName.Text(), "fs_savepath", false);
        if (f != nullptr && replace) temporaryPath = f->GetFullPath();
    }
    if (f == nullptr) return false;
    // Made so before anything is written into it.
    const char* osPath = f->GetFullPath();
    if (osPath != nullptr && osPath[0] == '/') chmod(osPath, S_IRUSR | S_IWUSR);
    hxFile_Memory text(fileName);
    write(&text);
    bool written = f->Write(text.GetDataPtr(), text.Length()) == text.Length();
    written = written && FlushToDisk(f);
    hxLib::fileService->CloseFile(f);
    if (temporaryPath.Length() == 0) return written;
    if (!written || std::rename(temporaryPath.Text(), finalPath.Text()) != 0) {
        std::remove(temporaryPath.Text());
        return false;
    }
    SyncFolderOf(finalPath);
    return true;
}

// The bindings and the archived variables: this program's own settings, written whole. Two
// servers on one save path each write their own whole set, the last one kept; a file is never
// left torn or empty by either.
bool WriteConfiguration(const char* fileName) {
    // The name can come from a remote console: only paths under the save path are written.
    return WriteOwnerOnlyFile(fileName, [](hxFile* f) {
        hxKeyInput::WriteBindings(f);
        cvarSystem->WriteFlaggedCVars(CVF_ARCHIVE, "seta", f);
    });
}

}  // namespace

void hxCommonLocal::WriteConfigFile(const char* fileName) {
    if (!WriteConfiguration(fileName)) Printf("Couldn't write %s.\n", fileName);
}

void hxCommonLocal::WriteFlaggedVariables(int flags, const char* setCmd, const char* fileName) {
    if (!WriteOwnerOnlyFile(fileName, [&](hxFile* f) { cvarSystem->WriteFlaggedCVars(flags, setCmd, f); })) {
        Printf("Couldn't write %s.\n", fileName);
    }
}

// The modified mark stays until a write succeeds: a setting changed while the disk is full is
// saved once there is room. A failed write is said once and tried again after a pause (the frame
// would try it at every tic), and at shutdown whatever the pause.
void hxCommonLocal::WriteConfigurationIfModified() {
    if (!fullyInitialized) return;
    if ((cvarSystem->GetModifiedFlags() & CVF_ARCHIVE) == 0) return;
    if (configWriteFailed && !shuttingDown && Milliseconds() - configWriteFailedAt < CONFIG_RETRY_MS) return;
    // Developer prints of the writing stay off the console.
    const bool developer = hxLib::cvarService->GetCVarBool("developer");
    hxLib::cvarService->SetCVarBool("developer", false, 0);
    const char* const fileName = "OrvanConfig.cfg";
    if (WriteConfiguration(fileName)) {
        cvarSystem->ClearModifiedFlags(CVF_ARCHIVE);
        configWriteFailed = false;
    } else {
        if (!configWriteFailed) Printf("Couldn't write %s.\n", fileName);
        configWriteFailed = true;
        configWriteFailedAt = Milliseconds();
    }
    if (session != nullptr) session->FillMainMenuGuiState();
    hxLib::cvarService->SetCVarBool("developer", developer, 0);
}

// ---------------------------------------------------------------------------------------------
// Keys, buttons and the editor tools

const char* hxCommonLocal::GetKeyForBinding(const char* command) { return hxKeyInput::KeyNamesForBinding(command); }

const char* hxCommonLocal::KeyBindingText(const char* keyName) { return hxKeyInput::GetBindingForKeyName(keyName); }

int hxCommonLocal::ButtonState(int button) {
    if (button < 0 || button >= 120) return -1;
    return usercmdGen != nullptr ? usercmdGen->ButtonState(button) : 0;
}

int hxCommonLocal::KeyState(int key) {
    if (key < 0 || key >= hxKeyInput::NUM_KEYS) return -1;
    return usercmdGen != nullptr ? usercmdGen->KeyState(key) : 0;
}

void hxCommonLocal::OpenEditorTool(int tool, const void* parms) {
    ToolsOpenEditorTool(tool, static_cast<const hxDict*>(parms), nullptr);
}

void* hxCommonLocal::ToolsQuery(int, void*) { return ::ToolsQuery(); }

// The game's input takes the mouse only while no editor has the focus.
void hxCommonLocal::SetEditorInputFocus(bool focus) {
    editorFocus = focus;
    if (hxLib::systemService != nullptr) hxLib::systemService->CaptureMouse(!focus);
}

void hxCommonLocal::RunToolsFrame() { ToolsRunFrame(); }

void hxCommonLocal::SetGuiTime(int milliseconds) { uiManager->SetTime(milliseconds); }

void hxCommonLocal::NotifyTools(int kind, const void* a, const void* b) { ToolsNotify(kind, a, b); }

bool hxCommonLocal::IsEditorActive() const { return ToolsIsEditorActive(); }

void hxCommonLocal::UnloadToolsModule() {
    void* module = nullptr;
    ToolsUnloadModule(module, nullptr);
}
