// hxCommon: the engine's common object as both deliverables see it. The order of the
// virtual operations is part of the contract between the engine and the game module.
#pragma once

#include <cstdarg>
#include <cstdint>

#define HX_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))

class hxCmdArgs;

// The error being handled; the names are printed in the error line.
enum hxErrorParm : int32_t {
    ERP_NONE = 0,
    ERP_FATAL = 1,        // shut down and exit
    ERP_DROP = 2,         // end the current map, back to the frame
    ERP_DISCONNECT = 3,   // as ERP_DROP without the banner
};

// One entry of a language's strings, by its place in the table; both texts empty past its end.
struct hxLanguageEntry {
    const char* key;
    const char* value;
};

class hxCommon {
public:
    virtual ~hxCommon() = default;

    virtual void Init(int argc, const char* const* argv, const char* cmdline) = 0;
    virtual void Shutdown() = 0;
    virtual void Quit() = 0;
    virtual bool IsStarted() const = 0;
    virtual void Frame() = 0;
    virtual void LoadingFrame(bool executeCommands, bool runNetwork) = 0;
    virtual void AsyncTick() = 0;
    virtual void ApplyCommandLineSets(const char* match, bool once) = 0;
    virtual int GetGameTicRate() const = 0;
    virtual int GetGameTicMsec() const = 0;
    virtual int FrameTime() const = 0;
    virtual bool DebugDrawEnabled() const = 0;
    virtual void SetDebugDrawEnabled(bool enabled) = 0;
    virtual const char* LastErrorText() const = 0;
    virtual void OpenEditorTool(int tool, const void* parms) = 0;
    virtual bool IsEditorInputFocus() const = 0;
    virtual void* ToolsQuery(int query, void* arg) = 0;
    virtual void SetEditorInputFocus(bool focus) = 0;
    virtual void WriteConfigFile(const char* fileName) = 0;
    virtual void WriteFlaggedVariables(int flags, const char* setCmd, const char* fileName) = 0;
    virtual void RunToolsFrame() = 0;
    virtual void SetGuiTime(int milliseconds) = 0;
    virtual void NotifyTools(int kind, const void* a, const void* b) = 0;
    virtual bool IsEditorActive() const = 0;
    virtual void ReservedOperation1(int arg) = 0;
    virtual void ReservedOperation2() = 0;
    virtual void UnloadToolsModule() = 0;
    virtual void StartPrintCapture(char* buffer, int size, void (*flush)(const char*), int flag) = 0;
    virtual void EndPrintCapture() = 0;
    virtual void SetRefreshOnPrint(bool refresh) = 0;

    virtual void Printf(const char* fmt, ...) HX_PRINTF_LIKE(2, 3) = 0;
    virtual void VPrintf(const char* fmt, va_list args) = 0;
    virtual void DeveloperPrintf(const char* fmt, ...) HX_PRINTF_LIKE(2, 3) = 0;
    virtual void DeveloperWarning(const char* fmt, ...) HX_PRINTF_LIKE(2, 3) = 0;
    virtual void Warning(const char* fmt, ...) HX_PRINTF_LIKE(2, 3) = 0;
    virtual void ReservedOperation3() = 0;
    virtual void PhaseNotice(const char* text) = 0;
    // Neither returns to the caller: Error throws hxException, FatalError ends the program.
    virtual void Error(const char* fmt, ...) HX_PRINTF_LIKE(2, 3) = 0;
    virtual void FatalError(const char* fmt, ...) HX_PRINTF_LIKE(2, 3) = 0;
    virtual void ReservedOperation4() = 0;

    // A language index of -1 (or one out of range) is the current language.
    virtual hxLanguageEntry GetLanguageKeyValue(int index, int language) = 0;
    virtual const char* GetLocalizedString(const char* name, int language = -1) = 0;
    virtual int LanguageCount() const = 0;
    virtual int LanguageStringCount(int language) const = 0;
    virtual const char* GetLanguageName(int language) const = 0;
    virtual bool LanguageHasVoice(int language) const = 0;
    virtual const char* GetKeyForBinding(const char* command) = 0;
    virtual const char* KeyBindingText(const char* keyName) = 0;
    virtual int ButtonState(int button) = 0;
    virtual int KeyState(int key) = 0;
    virtual int SpecLevelForType(int type) const = 0;
    virtual void SetSpecLevel(int level) = 0;
    virtual bool IsPrintCaptureFlagged() const = 0;
    // The game's last answer on whether its debug HUD is on; the render system feeds the HUD
    // its frame counts while it is.
    virtual bool DebugHudActive() const = 0;
    // The model exporter's library has taken the engine's services.
    virtual void ExporterLoaded() = 0;
};

// The last 16 lines printed (each cut to 255 characters) and the slot written next; the crash
// report prints them oldest first. Written by the main thread only, without a lock.
struct hxPrintRing {
    static constexpr int LINES = 16;
    static constexpr int LINE_SIZE = 256;
    char lines[LINES][LINE_SIZE];
    int next;
};
extern hxPrintRing hxConsolePrintRing;

// "Orvan  V1.4.2 linux-x86_64 <build date>", formatted at program start.
extern const char* const hxEngineVersion;
// The frame time in milliseconds (tic count times tic length), updated by each frame.
extern int comFrameTime;

// The deliverable's common object; each deliverable defines it (the game module copies the
// engine's from the import record).
extern hxCommon* common;

