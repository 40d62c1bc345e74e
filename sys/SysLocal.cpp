// hxSysLocal: the platform service on POSIX and Linux.
#include "sys/Sys.h"

#include "sys/CpuFeatures.h"
#include "sys/GLWindow.h"
#include "sys/Input.h"
#include "sys/KeyMap.h"
#include "sys/Platform.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

// Implements the hxSys interface as a thin layer: most calls go straight to the Sys_, IN_ and
// GLimp_ functions, while the clock, memory pinning and file calls use the C library and the
// system directly. The class adds no data members, so state such as the key queue and the active
// flag lives behind those functions and in platformState. The file methods check their arguments
// before the C library sees them and report failure by return value. Code outside reaches the
// object through hxSysInstance.
class hxSysLocal final : public hxSys {
public:
    void DebugPrint(const char* fmt, ...) override {
        va_list args;
        va_start(args, fmt);
        DebugPrintArgs(fmt, args);
        va_end(args);
    }

    void DebugPrintArgs(const char* fmt, va_list args) override {
        // Longer messages are cut to 4095 characters. No line break is added, so the caller
        // supplies its own.
        char text[4096];
        vsnprintf(text, sizeof(text), fmt, args);
        fputs(text, stderr);
    }

    // A monotonic nanosecond clock stands in for the time-stamp counter: it rises steadily
    // at a known rate on every machine, virtual ones included.
    double ReadClockTicks() override {
        // Five seconds and 250 nanoseconds give 5000000250. A double holds whole nanoseconds
        // exactly up to 2^53, about 104 days of clock time; beyond that the low digits are
        // rounded.
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
    }

    // Ticks per second of ReadClockTicks: a tick difference divided by this is a time in seconds.
    // The two must change together.
    double ProcessorSpeedTicks() override { return 1e9; }

    // What detection found, or what sys_cpustring forced.
    int ProcessorFeatures() override { return Sys_ProcessorFlags(); }

    const char* ProcessorDescription() override { return Sys_ProcessorDescription(); }
    const char* DescribeFPUState() override { return Sys_FPUStateText(); }
    bool IsFpuStackEmpty() override { return Sys_FPUStackIsEmpty(); }
    void SetFlushToZero(bool on) override { SetCpuFlushToZero(on); }
    void SetDenormalsAreZero(bool on) override { SetCpuDenormalsAreZero(on); }
    void SetFPUPrecision(int precision) override { Sys_FPUSetPrecision(precision); }

    // A negative length is refused before the cast, which would turn it into a huge size. mlock
    // works on whole pages and can fail at the process's locked-memory limit, so false is an
    // ordinary result.
    bool PinMemory(const void* address, int length) override {
        return length >= 0 && mlock(address, static_cast<size_t>(length)) == 0;
    }

    // Locks do not nest: one munlock releases a page however often it was pinned, including for
    // another block that shares the page.
    bool UnpinMemory(const void* address, int length) override {
        return length >= 0 && munlock(address, static_cast<size_t>(length)) == 0;
    }

    void CaptureCallStack(uintptr_t* addresses, int count) override { Sys_CaptureCallStack(addresses, count); }
    const char* FormatCallStack(const uintptr_t* addresses, int count) override {
        return Sys_FormatCallStack(addresses, count);
    }
    const char* DumpCallStack(int count) override {
        uintptr_t addresses[64];
        // The count is clamped to the local array, 0 to 64. The returned text is the static buffer
        // of Sys_FormatCallStack, so the next formatting call overwrites it.
        if (count > 64) count = 64;
        if (count < 0) count = 0;
        Sys_CaptureCallStack(addresses, count);
        return Sys_FormatCallStack(addresses, count);
    }
    void IdleHook() override {}

    hxLibraryHandle DLL_Open(const char* path) override { return Sys_DLL_Load(path); }
    void* DLL_Symbol(hxLibraryHandle handle, const char* name) override { return Sys_DLL_GetSymbol(handle, name); }
    void DLL_Unload(hxLibraryHandle handle) override { Sys_DLL_Unload(handle); }
    void DLL_FileName(const char* baseName, char* buffer, int size) override {
        Sys_DLL_FileName(baseName, buffer, size);
    }

    hxSysEvent BuildMouseButtonEvent(int button, bool down) override {
        // Button 1 becomes key 319, with value 1 for down and 0 for up.
        return hxSysEvent{SE_KEY, button + 318, static_cast<int32_t>(down) & 255, 0, nullptr};
    }
    hxSysEvent BuildMouseMoveEvent(int dx, int dy) override { return hxSysEvent{SE_MOUSE, dx, dy, 0, nullptr}; }
    // The window's keys arrive as SDL reports them: scancode and keycode.
    int MapKey(int keyData, int virtualKey) override { return Sys_MapSdlKey(keyData, virtualKey); }
    void QueueInputEvent(int key, bool down) override { Sys_QueueKeyTransition(key, down); }
    int QueuedEventCount() override { return Sys_QueuedKeyTransitions(); }
    bool PopInputEvent(int& key, bool& down) override { return Sys_PopKeyTransition(key, down); }

    // No native window is made through this interface: creation and the device context give null,
    // visibility is false, and the other window calls do nothing. FocusNativeWindow is the
    // exception and is passed on to GLimp_FocusWindow.
    hxNativeWindow CreateNativeWindow(uint32_t, const char*, const char*, uint32_t, int, int, int, int,
                                      hxNativeWindow, void*, hxNativeInstance, void*) override {
        return nullptr;
    }
    hxNativeContext GetNativeWindowDC(hxNativeWindow) override { return nullptr; }
    void ReleaseNativeWindowDC(hxNativeWindow, hxNativeContext) override {}
    void ShowNativeWindow(hxNativeWindow, int) override {}
    void UpdateNativeWindow(hxNativeWindow) override {}
    bool IsNativeWindowVisible(hxNativeWindow) override { return false; }
    void BringWindowToFront(hxNativeWindow) override {}
    void FocusNativeWindow(hxNativeWindow window) override { GLimp_FocusWindow(window); }
    void DestroyNativeWindow(hxNativeWindow) override {}

    void ShowConsole(int level, bool quitOnClose) override { Sys_ShowConsole(level, quitOnClose); }
    void UpdateConsole() override { Sys_UpdateConsole(); }
    void SetConsoleTitle(const char* text) override { Sys_SetConsoleTitle(text); }
    bool IsAppActive() override { return platformState.appActive; }

    int Milliseconds() override { return Sys_ElapsedMs(); }

    void StartInput() override { IN_StartInput(); }
    void ShutdownInput() override { IN_ShutdownInput(); }
    void PollEvents() override { Sys_PollEvents(); }
    void CaptureMouse(bool capture) override { IN_CaptureMouse(capture); }

    FILE* FileOpen(const char* name, const char* mode) override {
        if (!name || !mode) return nullptr;
        return std::fopen(name, mode);
    }

    int FilePrintf(FILE* stream, const char* text) override {
        if (!stream || !text) return -1;
        // The text is an argument and not the format, so a percent sign in it is written as it
        // stands.
        return std::fprintf(stream, "%s", text);
    }

    int FileTell(FILE* stream) override {
        if (!stream) return -1;
        long position = std::ftell(stream);
        // ftell returns a long, so a position beyond INT32_MAX is reported as -1 instead of being
        // cut to a wrong int.
        return position < 0 || position > INT32_MAX ? -1 : static_cast<int>(position);
    }

    int FileSeek(FILE* stream, int32_t offset, int origin) override {
        int whence;
        // Translates the interface's own origin constants into the C library's; an unknown origin
        // fails without moving the stream.
        switch (origin) {
            case SYS_SEEK_SET: whence = SEEK_SET; break;
            case SYS_SEEK_CUR: whence = SEEK_CUR; break;
            case SYS_SEEK_END: whence = SEEK_END; break;
            default: return -1;
        }
        if (!stream) return -1;
        return std::fseek(stream, offset, whence) == 0 ? 0 : -1;
    }

    void FileClose(FILE* stream) override {
        if (stream) std::fclose(stream);
    }

    // Returns whole items, not bytes: with size 4, count 10 and 22 bytes left the result is 5.
    // Zero can mean bad arguments, end of file or an error.
    int FileRead(void* buffer, int size, int count, FILE* stream) override {
        if (!stream || !buffer || size <= 0 || count <= 0) return 0;
        return static_cast<int>(std::fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count), stream));
    }

    // Counts items as FileRead does. The data may still sit in the stream's buffer afterwards, so
    // a write error can show up only at a flush or close.
    int FileWrite(const void* buffer, int size, int count, FILE* stream) override {
        if (!stream || !buffer || size <= 0 || count <= 0) return 0;
        return static_cast<int>(std::fwrite(buffer, static_cast<size_t>(size), static_cast<size_t>(count), stream));
    }

    uint32_t FileTimeStamp(FILE* stream) override {
        struct stat status;
        // Zero stands for a null stream, a failed fstat and a time before 1970 alike; later times
        // are capped at the largest 32-bit value instead of wrapping.
        if (!stream || fstat(fileno(stream), &status) != 0 || status.st_mtime < 0) return 0;
        // Seconds since 1970 fit 32 unsigned bits until 2106.
        return static_cast<uint32_t>(status.st_mtime > INT64_C(0xFFFFFFFF) ? INT64_C(0xFFFFFFFF) : status.st_mtime);
    }

    int IsDirectoryEntry(const hxSysDirectoryEntry* entry) override {
        // The result is the masked attribute bit, not necessarily 1, so callers should test it
        // against zero.
        return entry ? static_cast<int>(entry->attributes & SYS_ATTRIBUTE_DIRECTORY) : 0;
    }

    char* FileGetLine(char* buffer, int size, FILE* stream) override {
        if (!stream || !buffer || size <= 0) return nullptr;
        // fgets stores at most size - 1 characters and keeps the line break, so a text without one
        // is a partial line or the last line. Null means end of file or an error.
        return std::fgets(buffer, size, stream);
    }

    void FileFlush(FILE* stream) override {
        if (stream) std::fflush(stream);
    }

    void FileSetBuffering(FILE* stream, char* buffer, int mode, int size) override {
        int posixMode;
        switch (mode) {
            case SYS_BUFFER_FULL: posixMode = _IOFBF; break;
            case SYS_BUFFER_LINE: posixMode = _IOLBF; break;
            case SYS_BUFFER_NONE: posixMode = _IONBF; break;
            default: return;
        }
        if (!stream) return;
        // A caller's buffer needs its size; without one the stream allocates its own.
        if (posixMode == _IONBF || size <= 0) {
            buffer = nullptr;
            size = 0;
        }
        // setvbuf has to come before any other operation on the stream, and a caller's buffer must
        // stay alive until the stream is closed.
        std::setvbuf(stream, buffer, posixMode, size > 0 ? static_cast<size_t>(size) : 0);
    }

    void OpenURL(const char* url, bool quit) override { Sys_OpenURL(url, quit); }
    void LaunchProcess(const char* path, bool quit) override { Sys_LaunchProcess(path, quit); }
    int ReadEthernetAddress(unsigned char* buffer, int maxLength) override {
        return Sys_ReadEthernetAddress(buffer, maxLength);
    }
};

}  // namespace

// The object is built on the first call, and C++ makes that initialisation happen once even with
// several threads. It lives until program exit, so callers must not delete it.
hxSys* hxSysInstance() {
    static hxSysLocal instance;
    return &instance;
}
