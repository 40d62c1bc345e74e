// The platform layer's free functions: program entry and exit, threads and locks, the event
// queue, the terminal console, paths, libraries, processor facts and the crash handler.
#pragma once

#include "sys/Sys.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <ctime>

template <class T> class hxList;
class hxStr;

#define HX_SYS_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// ---- Program entry, exit and the main loop ----

// Memory status in MB (and the load in percent).
struct hxMemoryStatus {
    int memoryLoad;
    int totalPhysical;
    int availablePhysical;
    int totalPageFile;
    int availablePageFile;
    int totalVirtual;
    int availableVirtual;
    int availableExtendedVirtual;
};

// State the platform layer shares between its parts and threads.
struct hxPlatformState {
    bool appActive = true;
    int32_t cpuFlags = 0;
    bool outputDebugString = true;    // copy printed lines to the debugger output (stderr, when traced)
    bool outputEditString = true;     // copy printed lines to the console (stdout)
    bool sysErrorNoWait = false;
    bool wasActive = true;
    int32_t inactiveSince = 0;
    bool exitSequence = false;
    std::atomic<bool> quitRequested{false};   // tells "Async" to stop
    hxMemoryStatus startMemoryStatus{};       // taken at entry, before the engine allocates
};
extern hxPlatformState platformState;

// The body of main: starts the engine and runs the main loop until Sys_Quit or Sys_Error.
// Returns only for "+debugger" (0) or when the common object is missing (1).
int hxSysMain(int argc, const char* const* argv);
// One pass of the main loop (platform frame, FPU mask, tools hook, console, common frame).
void Sys_MainLoopPass();
void Sys_PlatformFrame();

// Platform start-up; the common initialisation calls it once the console variables and
// commands exist.
void Sys_Init();
// The socket layer's start-up: the table of local interfaces (sys/Net.h).
void Sys_InitNetworking();
// Ends the process with exit code 1; waits for a line first only when stdin is a terminal and
// win_sysErrorNoWait is 0.
[[noreturn]] void Sys_Error(const char* fmt, ...) HX_SYS_PRINTF(1, 2);
// Orderly exit with code 0: stops "Async", restores the terminal.
[[noreturn]] void Sys_Quit();
// True when another instance holds the single-instance lock.
bool Sys_OtherInstanceRunning();
// Turns a completed console line into an SE_CONSOLE event; a nested call returns at once.
void Sys_PollEvents();
void Sys_PumpMessages();
bool Sys_ShouldThrottle();

// Printed lines: to stderr when outputDebugString is set, to the console when outputEditString is.
void Sys_DebugOutput(const char* fmt, ...) HX_SYS_PRINTF(1, 2);
// At most 4095 characters to the debugger output (stderr), unconditionally.
void Sys_DebugPrintf(const char* fmt, ...) HX_SYS_PRINTF(1, 2);
void Sys_DebugVPrintf(const char* fmt, va_list args);

void Sys_SleepMs(int ms);
// Milliseconds since the first call; the first call returns 0.
int32_t Sys_ElapsedMs();
// The milliseconds from then to now on that count, right across its wrap after 24.8 days of
// running, where a plain int difference overflows and an ordered comparison turns over.
inline int32_t Sys_MsBetween(int32_t then, int32_t now) { return int32_t(uint32_t(now) - uint32_t(then)); }
// That count ms later (or earlier, for ms below 0), wrapping as the count does.
inline int32_t Sys_MsAfter(int32_t time, int32_t ms) { return int32_t(uint32_t(time) + uint32_t(ms)); }
// The same count read from the system's coarse clock: a few milliseconds behind at most and
// never below 0, for times where that is fine (idle stamps); much cheaper to read.
int32_t Sys_ElapsedMsCoarse();

// SIGINT and SIGTERM ask for a clean quit: the main loop sees it and quits with status 0.
void Sys_InstallQuitSignals();
bool Sys_QuitSignalled();

// ---- Threads, locks and the asynchronous timer thread ----

typedef unsigned int (*hxThreadFunction)(void* parameter);

struct hxThreadRecord {
    const char* name = nullptr;
    uintptr_t handle = 0;     // 0 when the thread could not be created or was waited for
    uint32_t systemId = 0;
};

constexpr int MAX_THREADS = 10;
constexpr int MAX_CRITICAL_SECTIONS = 4;
// The numbered critical sections and their users.
enum {
    CRITICAL_SECTION_ZERO = 0,    // the asynchronous tick and the sound system
    CRITICAL_SECTION_ONE = 1,     // the sample decoder
    CRITICAL_SECTION_TWO = 2,     // the background download queue
    CRITICAL_SECTION_THREE = 3,
};

// The table every started thread is recorded in (the first MAX_THREADS of them).
extern hxThreadRecord* threadTable[MAX_THREADS];
extern int threadCount;

// Priority 1 above normal, 2 highest, anything else normal (raised only where allowed).
void Sys_StartThread(hxThreadFunction function, void* parameter, int priority, hxThreadRecord& info,
                     const char* name, hxThreadRecord** table, int* count);
void Sys_WaitForThread(hxThreadRecord& info);
// Re-entry by the owning thread is allowed.
void Sys_InitCriticalSections();
void Sys_LockSection(int section);
void Sys_UnlockSection(int section);
// One manual-reset event: created by the first wait; a signal before that is lost.
void Sys_WaitForSignal();
void Sys_Signal();
// Starts "Async": a timer at the common tic length (at most 100 ms) that runs the common tick.
void Sys_StartAsyncThread();
// Stops "Async" and waits for it (part of Sys_Quit).
void Sys_StopAsyncThread();

// ---- The system event queue ----

constexpr int MAX_QUED_EVENTS = 256;
constexpr int MAX_KEY_TRANSITIONS = 250;

void Sys_QueEvent(int type, int value, int value2, int ptrLength, void* ptr);
// The oldest event, or all zeros when none is queued.
hxSysEvent Sys_GetEvent();
void Sys_ClearEvents();
void Sys_PurgeMouseEvents();
// Events queued now.
int Sys_QueuedEvents();

// ---- System helpers ----

// 0 when the library cannot be loaded, or when the loader took it from another file than the
// one named; a bare name is looked for in the working folder only.
hxLibraryHandle Sys_DLL_Load(const char* path);
void* Sys_DLL_GetSymbol(hxLibraryHandle handle, const char* name);
void Sys_DLL_Unload(hxLibraryHandle handle);
// "%sx86.so": the one place that names the game module.
void Sys_DLL_FileName(const char* baseName, char* buffer, int size);

// Names in directory (kept in their real case) matching the extension without case; "/" lists
// sub-folders only, anything else files only. -1 when the folder cannot be read.
int Sys_ListDirectory(const char* directory, const char* extension, hxList<hxStr>& list);
// True when the folder exists afterwards.
bool Sys_MakeDirectory(const char* path);
const char* Sys_WorkingDirectory();
// The executable's folder.
const char* Sys_BasePathDefault();
// $XDG_DATA_HOME/orvan, or ~/.local/share/orvan.
const char* Sys_SavePathDefault();
const char* Sys_CDPathDefault();
const char* Sys_ExecutablePath();
// Local time as "MM/DD/YYYY hh:mmam" (English) or "DD/MM/YYYY HH:MM" (sys_lang otherwise).
const char* Sys_TimeStampText(time_t when);
// The clipboard stays inside this process on a server.
void Sys_CopyToClipboard(const char* text);
// Engine-heap copy cut at the first line break after other text; null when empty.
char* Sys_ClipboardText();

void Sys_GetMemoryStatus(hxMemoryStatus& status);
void Sys_SetWorkingSetSize(int minimumMB, int maximumMB);
// (-1, -1) trims: the heap's free pages go back to the system; other bounds set nothing here.
void Sys_TrimWorkingSet(int minimum, int maximum);
// Total physical memory in MB, rounded to a multiple of 16.
int Sys_SystemRamMB();
int Sys_VideoRamMB();
const char* Sys_GetUserName();
// The English names of the country and language of the default locale (LC_ALL, LC_MESSAGES,
// LANG, the first one set), or "unknown" for each part the locale does not give.
void Sys_LocaleNames(char* country, int countrySize, char* language, int languageSize);

// ---- Processor and FPU ----

int Sys_ProcessorFlags();
const char* Sys_ProcessorDescription();
// Clock rate in Hz (it passes 2^32 on any modern processor).
double Sys_ClockTicksPerSecond();
double Sys_ProcessorMHz();
// Status: 0 no count, 1 hyper-threading enabled, 2 not capable, 3 capable but off, 4 unknown.
int Sys_CountProcessors(int& logicalPerPackage, int& physical);
void Sys_CacheSize(int level, int& sizeKB, int& lineSize);
// The level 1-3 sizes that detection measured; zeros when sys_cpustring was forced.
void Sys_CacheSizesKB(int sizes[3]);
// Detection (or the forced sys_cpustring), its console variables and prints; run by Sys_Init.
void Sys_DetectProcessor();
// The feature word from a sys_cpustring that is not "detect"; nothing is measured.
void Sys_ForceProcessor(const char* cpustring);
// The exceptions named in mask & 0x3F are raised, all others masked, on x87 and SSE alike.
void Sys_FPUEnableExceptions(int mask);
void Sys_FPUSetPrecision(int precision);
bool Sys_FPUStackIsEmpty();
const char* Sys_FPUStateText();

// ---- Crash handler ----

// Writes CrashReports/<month>_<day>/<hour>_<minute>_<program>_<version>.txt with async-signal-
// safe writes (the version's spaces and slashes made underscores; each frame of the call stack a
// module file and the offset inside it), then lets the signal's default action end the process.
void Sys_InstallCrashHandler();
void Sys_UninstallCrashHandler();
bool Sys_CrashHandlerInstalled();
// The report's path, fixed at start-up; the version part is set once the engine knows it.
const char* Sys_CrashReportPath();
void Sys_SetCrashReportVersion(const char* version);
// The common print hands every line here; the report shows the last 15 of the 16 kept.
void Sys_RememberPrintedLine(const char* text);
// The console log's file while one is open (null: none). The crash line is appended to it as to
// the terminal, so the log an operator reads after a crash says what happened and where the
// report is.
void Sys_SetCrashLogPath(const char* osPath);

// ---- Console (the terminal) ----

void Sys_CreateConsole();
// The terminal's settings as the program found them; safe inside a signal handler.
void Sys_RestoreTerminal();
void Sys_DestroyConsole();
void Sys_ShowConsole(int visLevel, bool quitOnClose);
void Sys_UpdateConsole();
void Sys_SetConsoleTitle(const char* text);
// Appends printed text to stdout (colour escapes dropped).
void Conbuf_AppendText(const char* text);
// The completed input lines, each with its line end, or null.
const char* Sys_ConsoleInput();
void Sys_SetErrorText(const char* text);
// Reads what stdin has without blocking; true when a line is complete.
bool Sys_ReadConsoleInput();
// Waits on stdin up to ms milliseconds (0 = do not wait); true when input arrived.
bool Sys_WaitConsoleInput(int ms);
// Feeds bytes as if typed on stdin (the console reader's own parser; tests and fuzzing).
void Sys_ConsoleFeed(const char* bytes, int length);
void Sys_ConsoleReset();

// The names the common code calls some of the above by.
inline void Sys_InitPlatform() { Sys_Init(); }
inline bool Sys_AlreadyRunning() { return Sys_OtherInstanceRunning(); }
inline void Sys_ReadConsoleLine() { Sys_PollEvents(); }
[[noreturn]] inline void Sys_QuitProcess() { Sys_Quit(); }
[[noreturn]] void Sys_ErrorExit(const char* fmt, ...) HX_SYS_PRINTF(1, 2);
// Nothing to release on Linux.
void Sys_ShutdownCom();
// What a Tab typed on the terminal does to the line typed so far; none leaves it as it is.
void Sys_SetConsoleCompleter(void (*complete)(char* line, int size));

// The key-transition ring behind hxSys::QueueInputEvent, QueuedEventCount and PopInputEvent.
void Sys_QueueKeyTransition(int key, bool down);
int Sys_QueuedKeyTransitions();
bool Sys_PopKeyTransition(int& key, bool& down);

// Input devices: a server has none, so every count is 0.
int Sys_KeyboardEventCount();
bool Sys_KeyboardEvent(int index, int& key, bool& down);
int Sys_MouseEventCount();
bool Sys_MouseEvent(int index, int& action, int& value);
int Sys_JoystickEventCount();
bool Sys_JoystickEvent(int index, int& action, int& value);

// The helpers behind hxSys slots 14, 15, 58, 59 and 60.
void Sys_CaptureCallStack(uintptr_t* addresses, int count);
const char* Sys_FormatCallStack(const uintptr_t* addresses, int count);
// Print what was asked and refuse; they never quit.
void Sys_OpenURL(const char* url, bool quit);
void Sys_LaunchProcess(const char* path, bool quit);
int Sys_ReadEthernetAddress(unsigned char* buffer, int maxLength);
