// hxCommonLocal: the engine's common object. Start-up and shutdown, the frame and the
// asynchronous tick, printing, errors and the console log, the command line and the common
// commands. Tests reach the parts through this declaration; everything else uses hxCommon.
#pragma once

#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/StringTable.h"
#include "framework/Common.h"

#include <atomic>
#include <cstdint>
#include <vector>

class hxFile;

// One record of the asynchronous timing ring; the last three fields have no reader.
struct hxAsyncStats {
    int32_t startMs;       // milliseconds since program start when the tic began
    int32_t sinceLastMs;   // since the start of the previous tic
    int32_t durationMs;
    int32_t reserved[3];
};
static_assert(sizeof(hxAsyncStats) == 24);

// One language: its name, its strings and whether voice-over files exist for it.
struct hxLanguage {
    hxStr name;
    hxStringTable strings;
    bool voice = false;
};

class hxCommonLocal final : public hxCommon {
public:
    static constexpr int MAX_CONSOLE_LINES = 32;
    static constexpr int MAX_PRINT_MSG = 4096;
    static constexpr int MAX_ASYNC_STATS = 1024;
    static constexpr int MAX_RESYNC_TICS = 10;

    hxCommonLocal();

    void Init(int argc, const char* const* argv, const char* cmdline) override;
    void Shutdown() override;
    void Quit() override;
    bool IsStarted() const override { return fullyInitialized; }
    void Frame() override;
    void LoadingFrame(bool executeCommands, bool runNetwork) override;
    void AsyncTick() override;
    void ApplyCommandLineSets(const char* match, bool once) override;
    int GetGameTicRate() const override;
    int GetGameTicMsec() const override;
    int FrameTime() const override { return frameTime; }
    bool DebugDrawEnabled() const override { return debugDrawEnabled; }
    void SetDebugDrawEnabled(bool enabled) override { debugDrawEnabled = enabled; }
    const char* LastErrorText() const override { return errorMessage; }
    void OpenEditorTool(int tool, const void* parms) override;
    bool IsEditorInputFocus() const override { return editorFocus; }
    void* ToolsQuery(int query, void* arg) override;
    void SetEditorInputFocus(bool focus) override;
    void WriteConfigFile(const char* fileName) override;
    void WriteFlaggedVariables(int flags, const char* setCmd, const char* fileName) override;
    void RunToolsFrame() override;
    void SetGuiTime(int milliseconds) override;
    void NotifyTools(int kind, const void* a, const void* b) override;
    bool IsEditorActive() const override;
    void ReservedOperation1(int) override {}
    void ReservedOperation2() override {}
    void UnloadToolsModule() override;
    void StartPrintCapture(char* buffer, int size, void (*flush)(const char*), int flag) override;
    void EndPrintCapture() override;
    void SetRefreshOnPrint(bool refresh) override { refreshOnPrint = refresh; }

    void Printf(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3);
    void VPrintf(const char* fmt, va_list args) override HX_PRINTF_LIKE(2, 0);
    void DeveloperPrintf(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3);
    void DeveloperWarning(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3);
    void Warning(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3);
    void ReservedOperation3() override {}
    void PhaseNotice(const char*) override {}
    [[noreturn]] void Error(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3);
    [[noreturn]] void FatalError(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3);
    void ReservedOperation4() override {}

    hxLanguageEntry GetLanguageKeyValue(int index, int language) override;
    const char* GetLocalizedString(const char* name, int language = -1) override;
    int LanguageCount() const override;
    int LanguageStringCount(int language) const override;
    const char* GetLanguageName(int language) const override;
    bool LanguageHasVoice(int language) const override;
    const char* GetKeyForBinding(const char* command) override;
    const char* KeyBindingText(const char* keyName) override;
    int ButtonState(int button) override;
    int KeyState(int key) override;
    int SpecLevelForType(int type) const override { return type == 3 ? 5 : type == 2 ? 4 : 3; }
    void SetSpecLevel(int level) override { specLevel = level; }
    bool IsPrintCaptureFlagged() const override { return captureFlush != nullptr && captureFlag != 0; }
    bool DebugHudActive() const override { return gameDebugHud; }
    void ExporterLoaded() override {}

    // Command line.
    void SplitCommandLine(int argc, const char* const* argv);
    bool QueueCommandLine();
    bool TakeSafeModeLine();
    void StartToolsFromCommandLine();
    int ConsoleLineCount() const { return consoleLineCount; }
    const hxCmdArgs& ConsoleLine(int index) const { return consoleLines[index]; }

    void SelectSimdProcessor();
    void StartGameServices();
    void StopGameServices(bool reloading);
    void ReloadEngine(bool menu);
    void CloseConsoleLog();
    void WriteConfigurationIfModified();
    // The pause before a failed configuration write is tried again.
    static constexpr int CONFIG_RETRY_MS = 5000;
    void WriteSpecConfiguration();
    void RegisterCommands();
    void LoadLanguages();
    void ApplyLanguageSelection();
    void SelectLanguage();
    // The language's record; -1 and numbers out of range give the current one.
    const hxLanguage& Language(int language) const;

    // Machine specification levels.
    void SetMachineSpec();
    void ExecMachineSpec();
    void ExecMultiplayerMachineSpec();

    // The clock of the asynchronous tick and of the error rate, milliseconds since program start;
    // tests hand in their own.
    void SetClock(int (*clock)()) { clockFunction = clock; }
    int Milliseconds() const;
    int TicCount() const { return ticCount.load(std::memory_order_acquire); }
    int FrameCount() const { return frameCount; }
    const hxAsyncStats& AsyncStats(int tic) const { return asyncStats[tic & (MAX_ASYNC_STATS - 1)]; }
    int ErrorState() const { return errorState; }
    // Ends the running map or demo after a map-ending error was caught.
    void HaltSessionAfterError();
    hxFile* ConsoleLog() const { return logFile; }

    // Puts the object back as constructed, for tests that run it more than once.
    void ResetForTests();
    void SetStartedForTests(bool started) { fullyInitialized = started; }

    // Start-up's progress lines over the splash picture. A client's window opens only after
    // them, so the last line is kept and drawn into the window once it is open.
    void ShowSplashLine(const char* text);
    void DrawSplashLine();
    const char* SplashLine() const { return splashLine.Text(); }

private:
    hxStr splashLine;
    void RunAsyncTic();
    void OpenConsoleLog();
    void LogMessage(const char* text);
    void PutInRing(const char* text);
    void FormatIntoRing(const char* fmt, va_list args);
    bool FormatDeveloperText(char* msg, size_t size, const char* fmt, va_list args);
    [[noreturn]] void EndWithFatalError();
    [[noreturn]] void EndWithRecursedError();
    void FlushFullCapture();

    std::atomic<bool> fullyInitialized{false};
    bool refreshOnPrint = false;
    std::atomic<bool> shuttingDown{false};
    bool debugDrawEnabled = true;
    int errorState = ERP_NONE;
    hxFile* logFile = nullptr;
    bool logOpening = false;
    bool logFailed = false;
    bool logWriting = false;
    // The last write to the log failed and the operator has been told.
    bool logWriteFailing = false;
    char logWriteNote[512] = {};
    // The last write of the configuration failed (and was said), at that time.
    bool configWriteFailed = false;
    int configWriteFailedAt = 0;
    // A log name refused as leading outside the save path: no log is tried under it again, but
    // one set after it is.
    char refusedLogName[256] = {};
    // The lock on the open log's file; the log names tried when others hold theirs.
    int logLockFd = -1;
    static constexpr int MAX_SHARED_LOGS = 8;
    bool LockConsoleLog(const char* name);
    void UnlockConsoleLog();
    char errorMessage[MAX_PRINT_MSG] = {};
    char recursedFatalMessage[1024] = {};
    bool recursedError = false;
    char* captureBuffer = nullptr;
    int captureSize = 0;
    void (*captureFlush)(const char*) = nullptr;
    int captureFlag = 0;
    bool editorFocus = false;
    int specLevel = -1;
    bool hadError = false;
    int lastErrorTime = 0;
    int errorCount = 0;

    hxCmdArgs consoleLines[MAX_CONSOLE_LINES];
    int consoleLineCount = 0;
    int droppedConsoleLines = 0;

    std::vector<hxLanguage> languages;   // English first, then in the order found
    int currentLanguage = 0;

    std::atomic<int> ticCount{0};
    int frameCount = 0;
    int frameTime = 0;
    int lastTicTime = 0;
    int lastSpeedsTime = 0;
    bool gameDebugHud = false;
    hxAsyncStats asyncStats[MAX_ASYNC_STATS] = {};
    int (*clockFunction)() = nullptr;
};

// The engine's common object.
hxCommonLocal& CommonLocal();

// A process with net_serverDedicated 0 is a client and opens its window; a dedicated server
// never starts OpenGL.
void Com_StartGraphicsIfClient();
