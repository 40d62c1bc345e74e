// Program entry, the main loop, platform start-up, the two ways out (Sys_Quit, Sys_Error), the
// debug output, the single-instance lock and the platform's console commands.
#include "sys/Input.h"
#include "sys/Platform.h"

#include "sys/CpuFeatures.h"
#include "sys/SysCVars.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/heap/Heap.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/Tools.h"
#include "renderer/backend/GLConfig.h"
#include "sys/GLWindow.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

hxPlatformState platformState;

hxCVar win_viewlog("win_viewlog", "0", CVF_SYSTEM | CVF_INTEGER, "");
hxCVar win_outputDebugString("win_outputDebugString", "1", CVF_SYSTEM | CVF_BOOL, "");
hxCVar win_outputEditString("win_outputEditString", "1", CVF_SYSTEM | CVF_BOOL, "");
hxCVar win_sysErrorNoWait("win_sysErrorNoWait", "0", CVF_SYSTEM | CVF_BOOL,
                          "allows the game to exit immediately on a fatal error");
hxCVar win_allowMultipleInstances("win_allowMultipleInstances", "0", CVF_SYSTEM | CVF_BOOL,
                                  "allow multiple instances running concurrently");
hxCVar win_enableFPUExceptions("win_enableFPUExceptions", "0", CVF_SYSTEM | CVF_BOOL, "enable FPU exceptions");
hxCVar win_username("win_username", "", CVF_SYSTEM | CVF_INIT, "windows user name");
hxCVar sys_arch("sys_arch", "", CVF_SYSTEM | CVF_INIT, "");
hxCVar sys_cpustring("sys_cpustring", "detect", CVF_SYSTEM | CVF_INIT, "");
hxCVar sys_opticalMedia("sys_opticalMedia", "detect", CVF_SYSTEM | CVF_INIT,
                        "holds a list of optical drives in the system");
hxCVar win_viewlog_xpos("win_viewlog_xpos", "0", CVF_SYSTEM | CVF_ARCHIVE | CVF_INTEGER, "");
hxCVar win_viewlog_ypos("win_viewlog_ypos", "0", CVF_SYSTEM | CVF_ARCHIVE | CVF_INTEGER, "");
hxCVar win_viewlog_update_count("win_viewlog_update_count", "10", CVF_SYSTEM | CVF_ARCHIVE | CVF_INTEGER,
                                "number of lines before main window refresh to trigger view log refresh");

namespace {

volatile sig_atomic_t quitSignal = 0;
std::atomic<bool> inErrorExit{false};
int instanceLockFd = -1;

void QuitSignalHandler(int signalNumber) {
    if (quitSignal != 0) {
        // A second request while the first is handled: the default action ends the process.
        signal(signalNumber, SIG_DFL);
        raise(signalNumber);
        return;
    }
    quitSignal = signalNumber;
}

// The debugger output stands for a debugger's log: it is shown only when one is attached.
bool DebuggerAttached() {
    static const bool attached = [] {
        FILE* f = std::fopen("/proc/self/status", "r");
        if (f == nullptr) return false;
        char line[256];
        bool traced = false;
        while (std::fgets(line, sizeof(line), f) != nullptr) {
            if (std::strncmp(line, "TracerPid:", 10) == 0) {
                traced = std::atoi(line + 10) != 0;
                break;
            }
        }
        std::fclose(f);
        return traced;
    }();
    return attached;
}

void Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Printf(const char* fmt, ...) {
    char text[4096];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    if (hxLib::commonService != nullptr) {
        hxLib::commonService->Printf("%s", text);
    } else {
        Conbuf_AppendText(text);
    }
}

void RefreshOutputFlags() {
    platformState.outputDebugString = win_outputDebugString.BoolValue();
    platformState.outputEditString = win_outputEditString.BoolValue();
    platformState.sysErrorNoWait = win_sysErrorNoWait.BoolValue();
}

void Help_f(const hxCmdArgs&) {
    static const char* const lines[] = {
        "\nCommonly used commands:\n",
        "  spawnServer      - start the server.\n",
        "  disconnect       - shut down the server.\n",
        "  listCmds         - list all console commands.\n",
        "  listCVars        - list all console variables.\n",
        "  kick             - kick a client by number.\n",
        "  gameKick         - kick a client by name.\n",
        "  serverNextMap    - immediately load next map.\n",
        "  serverMapRestart - restart the current map.\n",
        "  serverForceReady - force all players to ready status.\n",
        "\nCommonly used variables:\n",
        "  si_name          - server name (change requires a restart to see)\n",
        "  si_gametype      - type of game.\n",
        // No game type here counts lives, so the frag limit's line says kills only; the map
        // cycle variable is how a server here names its maps in turn.
        "  si_fragLimit     - max kills to win.\n",
        "  si_timeLimit     - maximum time a game will last.\n",
        "  si_warmup        - do pre-game warmup.\n",
        "  si_pure          - pure server.\n",
        "  si_mapCycle      - maps to play in turn, separated by semicolons.\n",
        "  g_mapCycle       - name of .scriptcfg file for cycling maps.\n",
        "See mapcycle.scriptcfg for an example of a mapcyle script.\n\n",
    };
    for (const char* line : lines) Printf("%s", line);
}

void InRestart_f(const hxCmdArgs&) {
    hxSysInstance()->ShutdownInput();
    hxSysInstance()->StartInput();
}

void ExceptionHandler_f(const hxCmdArgs& args) {
    if (args.Argc() > 1) {
        if (std::strcmp(args.Argv(1), "0") == 0) {
            while (Sys_CrashHandlerInstalled()) Sys_UninstallCrashHandler();
        } else {
            Sys_InstallCrashHandler();
        }
    }
    Printf("^7Exception handler is %s\n", Sys_CrashHandlerInstalled() ? "^5installed" : "^1not installed");
}

std::string FormatArgs(const char* fmt, va_list args) {
    char text[4096];
    vsnprintf(text, sizeof(text), fmt, args);
    return text;
}

[[noreturn]] void ErrorExit(const std::string& text) {
    if (inErrorExit.exchange(true)) {
        // An error while the first one is reported: leave at once.
        _exit(1);
    }
    Conbuf_AppendText(text.c_str());
    Conbuf_AppendText("\n");
    Sys_SetErrorText(text.c_str());
    Sys_RestoreTerminal();
    Sys_ShowConsole(1, true);
    platformState.quitRequested.store(true, std::memory_order_release);
    hxSysInstance()->ShutdownInput();
    // The desktop comes back (display mode, gamma) for the console to be read. The back-end
    // thread cannot take its own window down: shutting down would wait for that thread.
    if (GLimp_HasWindow() && !GLimp_OnRenderThread()) GLimp_Shutdown();
    glConfig.isInitialized = false;
    // Someone at a terminal gets to read the error first; a service manager or a pipe does not wait.
    // The flag is the cached one: a fatal error has shut the variables down by now.
    if (!platformState.sysErrorNoWait && isatty(STDIN_FILENO)) {
        char c;
        for (;;) {
            ssize_t n = read(STDIN_FILENO, &c, 1);
            if (n < 0 && errno == EINTR && quitSignal == 0) continue;
            if (n <= 0 || c == '\n') break;
        }
    }
    std::fflush(nullptr);
    _exit(1);
}

}  // namespace

// ---- exits ----

void Sys_Error(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = FormatArgs(fmt, args);
    va_end(args);
    ErrorExit(text);
}

void Sys_ErrorExit(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = FormatArgs(fmt, args);
    va_end(args);
    ErrorExit(text);
}

void Sys_Quit() {
    Sys_StopAsyncThread();
    hxSysInstance()->ShutdownInput();
    Sys_DestroyConsole();
    std::fflush(nullptr);
    // Static objects are not destroyed: the engine has shut down what needs it, and other
    // threads may still hold what they refer to.
    _exit(0);
}

void Sys_InstallQuitSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = QuitSignalHandler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The terminal that closes (a dropped ssh session) ends the server as a typed "quit" would:
    // its default action killed it with its configuration unsaved and its log cut short. A
    // server started under "nohup" was told to outlive its terminal, and keeps ignoring it.
    struct sigaction inherited;
    if (sigaction(SIGHUP, nullptr, &inherited) != 0 || inherited.sa_handler != SIG_IGN) {
        sigaction(SIGHUP, &action, nullptr);
    }
    // A closed terminal or socket must not end the server.
    signal(SIGPIPE, SIG_IGN);
    // Nor a file size limit: a write past it fails (and the log says so) instead of killing it.
    signal(SIGXFSZ, SIG_IGN);
}

bool Sys_QuitSignalled() {
    return quitSignal != 0;
}

// ---- output ----

void Sys_DebugOutput(const char* fmt, ...) {
    char text[4096];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    if (platformState.outputDebugString && DebuggerAttached()) {
        std::fputs(text, stderr);
    }
    if (platformState.outputEditString) {
        Conbuf_AppendText(text);
    }
}

void Sys_DebugPrintf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Sys_DebugVPrintf(fmt, args);
    va_end(args);
}

void Sys_DebugVPrintf(const char* fmt, va_list args) {
    char text[4096];
    vsnprintf(text, sizeof(text), fmt, args);
    std::fputs(text, stderr);
}

// ---- time ----

void Sys_SleepMs(int ms) {
    if (ms <= 0) {
        sched_yield();
        return;
    }
    timespec delay = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR && quitSignal == 0) {
    }
}

namespace {

int64_t ClockMs(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Both clocks count from this instant: the coarse one is the fine one as of the last tick.
int64_t ElapsedBase() {
    static const int64_t base = ClockMs(CLOCK_MONOTONIC);
    return base;
}

// Wraps like the 32-bit counter it stands for, after about 24 days.
int32_t WrapMs(int64_t ms) { return static_cast<int32_t>(static_cast<uint32_t>(ms)); }

}  // namespace

int32_t Sys_ElapsedMs() {
    const int64_t base = ElapsedBase();
    return WrapMs(ClockMs(CLOCK_MONOTONIC) - base);
}

int32_t Sys_ElapsedMsCoarse() {
    const int64_t base = ElapsedBase();
    const int64_t ms = ClockMs(CLOCK_MONOTONIC_COARSE) - base;
    // Within the first tick the coarse clock can still read before the base.
    return WrapMs(ms < 0 ? 0 : ms);
}

// ---- start-up ----

void Sys_Init() {
    if (cmdSystem != nullptr) {
        cmdSystem->AddCommand("in_restart", InRestart_f, CMDFLAG_SYSTEM, "restarts the input system");
        cmdSystem->AddCommand("help", Help_f, CMDFLAG_SYSTEM, "shows help");
        cmdSystem->AddCommand("winExceptionHandler", ExceptionHandler_f, CMDFLAG_SYSTEM,
                              "1 enables the built-in exception handling, 0 disables it.");
    }
    win_username.SetString(Sys_GetUserName());

    utsname names;
    if (uname(&names) == 0) {
        char arch[512];
        std::snprintf(arch, sizeof(arch), "%s %s (%s)", names.sysname, names.release, names.machine);
        sys_arch.SetString(arch);
    } else {
        sys_arch.SetString("Unknown Linux variant");
    }

    // The command line's other "set" lines come after this start-up; a forced processor
    // string has to be in place before detection reads it.
    if (hxLib::commonService != nullptr) hxLib::commonService->ApplyCommandLineSets("sys_cpustring", false);
    bool forced = strcasecmp(sys_cpustring.StringValue(), "detect") != 0;
    Sys_DetectProcessor();
    int caches[3] = {0, 0, 0};
    if (!forced) Sys_CacheSizesKB(caches);

    Printf("%s\n", sys_cpustring.StringValue());
    Printf("%d kB 1st level cache, %d kB 2nd level cache, %d kB 3rd level cache\n", caches[0], caches[1],
           caches[2]);
    Printf("%d MB System Memory\n", Sys_SystemRamMB());
    Printf("%d MB Video Memory\n", Sys_VideoRamMB());
    Printf("%s drive(s) detected\n", sys_opticalMedia.StringValue());

    if (hxLib::cvarService != nullptr) {
        hxLib::cvarService->SetCVarInteger("com_videoRam", Sys_VideoRamMB());
        hxLib::cvarService->SetCVarInteger("com_systemRam", Sys_SystemRamMB());
        hxLib::cvarService->SetCVarFloat("com_cpuSpeed", static_cast<float>(Sys_ClockTicksPerSecond() * 1e-9));
    }
    RefreshOutputFlags();
}

void Sys_ShutdownCom() {}

bool Sys_OtherInstanceRunning() {
    if (win_allowMultipleInstances.BoolValue()) return false;
    if (instanceLockFd >= 0) return false;
    std::string folder = Sys_SavePathDefault();
    Sys_MakeDirectory(folder.c_str());
    std::string path = folder + "/ORVAN.lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return errno == EACCES;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        bool held = errno == EWOULDBLOCK;
        close(fd);
        return held;
    }
    // The lock lasts as long as the process.
    instanceLockFd = fd;
    return false;
}

// ---- the main loop ----

bool Sys_ShouldThrottle() {
    if (hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarInteger("net_serverDedicated") != 0) {
        return false;
    }
    // An editor tool in another window keeps the engine's at full speed.
    if (hxLib::commonService != nullptr && hxLib::commonService->IsEditorInputFocus()) return false;
    if (platformState.wasActive && !platformState.appActive) {
        platformState.inactiveSince = Sys_ElapsedMs();
    }
    platformState.wasActive = platformState.appActive;
    return !platformState.appActive && Sys_ElapsedMs() - platformState.inactiveSince >= 2000;
}

void Sys_PumpMessages() {
    if (Sys_ShouldThrottle()) Sys_SleepMs(100);
    // SIGINT and SIGTERM are this program's quit message.
    if (quitSignal != 0 && hxLib::commonService != nullptr) {
        hxLib::commonService->Quit();
    }
}

void Sys_PollEvents() {
    static bool polling = false;
    if (polling) return;
    polling = true;
    Sys_PumpMessages();
    IN_PumpEvents();
    Sys_ReadConsoleInput();
    const char* line = Sys_ConsoleInput();
    if (line != nullptr) {
        size_t length = std::strlen(line);
        char* copy = static_cast<char*>(MemoryAlloc(length + 1, 0));
        std::memcpy(copy, line, length + 1);
        Sys_QueEvent(SE_CONSOLE, 0, 0, static_cast<int>(length + 1), copy);
    }
    polling = false;
}

void Sys_PlatformFrame() {
    if (hxLib::cvarService == nullptr || !hxLib::cvarService->IsInitialized()) return;
    if (win_viewlog.IsModified()) {
        bool dedicated = hxLib::cvarService->GetCVarInteger("net_serverDedicated") == 1;
        if (!hxLib::cvarService->GetCVarBool("com_skipRenderer") && !dedicated) {
            Sys_ShowConsole(win_viewlog.IntegerValue(), false);
        }
        win_viewlog.ClearModified();
    }
    RefreshOutputFlags();
}

void Sys_MainLoopPass() {
    Sys_PlatformFrame();
    Sys_FPUEnableExceptions(win_enableFPUExceptions.BoolValue() ? 7 : 0);
    editorTools->PlatformFrame();
    Sys_UpdateConsole();
    if (quitSignal != 0 && hxLib::commonService != nullptr) {
        hxLib::commonService->Quit();
    }
    if (hxLib::commonService != nullptr) hxLib::commonService->Frame();
}

int hxSysMain(int argc, const char* const* argv) {
    // The heap starts inside the common object's Init, so at entry it never is up yet: the note
    // is for a developer under a debugger, and stays off a server's terminal.
    if (MemoryHeap() == nullptr && DebuggerAttached()) {
        Sys_DebugPrintf("Unprotected allocation in DLL detected prior to initialization of memory system\n");
    }
    // Until the heap starts, the memory functions take the C runtime's own routines.
    MemorySetSystemHooks(std::malloc, std::free);
    Sys_GetMemoryStatus(platformState.startMemoryStatus);
    Sys_InstallCrashHandler();
    Sys_InstallQuitSignals();
    Sys_CreateConsole();
    Sys_InitCriticalSections();
    Sys_ElapsedMs();
    Sys_FPUEnableExceptions(0);
    Sys_FPUSetPrecision(1);

    hxCommon* engine = hxLib::commonService;
    if (engine == nullptr) {
        Conbuf_AppendText("no common object to start\n");
        return 1;
    }
    // The arguments after the program's name, each one whole.
    engine->Init(argc > 1 ? argc - 1 : 0, argc > 1 ? argv + 1 : nullptr, nullptr);
    if (hxLib::cvarService != nullptr) {
        Sys_SetCrashReportVersion(hxLib::cvarService->GetCVarString("si_version"));
    }
    Sys_StartAsyncThread();

    bool show = win_viewlog.IntegerValue() != 0;
    if (hxLib::cvarService != nullptr) {
        show = show || hxLib::cvarService->GetCVarBool("com_skipRenderer") ||
               hxLib::cvarService->GetCVarInteger("net_serverDedicated") != 0;
    }
    Sys_ShowConsole(show ? 1 : 0, show);

    for (int i = 1; i < argc; i++) {
        if (std::strstr(argv[i], "+debugger") != nullptr) return 0;
    }
    if (hxSys* sys = hxSysInstance(); sys != nullptr) sys->FocusNativeWindow(GLimp_MainWindow());
    for (;;) {
        Sys_MainLoopPass();
    }
}
