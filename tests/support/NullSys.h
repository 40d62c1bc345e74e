// A platform service that does nothing: the base of the test doubles, which override only the
// slots they watch, so a new slot needs no change in each of them.
#pragma once

#include "sys/Sys.h"

#include <vector>

// Answers the platform calls with fixed values and touches no window, file, library or input
// device. Requests that yield a handle fail with zero or null, while state queries describe a
// quiet, active program. The base keeps no state, so queued input is dropped and time stands
// still. The second class builds on it and logs mouse capture requests in a vector that the test
// reads directly.
class hxNullSys : public hxSys {
public:
    void DebugPrint(const char*, ...) override {}
    void DebugPrintArgs(const char*, va_list) override {}
    double ReadClockTicks() override { return 0; }
    // One and not zero, so turning ticks into seconds divides 0 by 1 and gives 0, not a division
    // by zero.
    double ProcessorSpeedTicks() override { return 1; }
    int ProcessorFeatures() override { return 0; }
    const char* ProcessorDescription() override { return ""; }
    const char* DescribeFPUState() override { return ""; }
    bool IsFpuStackEmpty() override { return true; }
    void SetFlushToZero(bool) override {}
    void SetDenormalsAreZero(bool) override {}
    void SetFPUPrecision(int) override {}
    // Reports success without pinning, so callers don't take their failure path.
    bool PinMemory(const void*, int) override { return true; }
    bool UnpinMemory(const void*, int) override { return true; }
    void CaptureCallStack(uintptr_t* addresses, int count) override {
        // Fills all count entries, so a caller never reads uninitialised addresses. The array must
        // have room for count; a count of zero or less writes nothing.
        for (int i = 0; i < count; i++) addresses[i] = 0;
    }
    const char* FormatCallStack(const uintptr_t*, int) override { return ""; }
    const char* DumpCallStack(int) override { return ""; }
    void IdleHook() override {}
    hxLibraryHandle DLL_Open(const char*) override { return 0; }
    void* DLL_Symbol(hxLibraryHandle, const char*) override { return nullptr; }
    void DLL_Unload(hxLibraryHandle) override {}
    void DLL_FileName(const char*, char* buffer, int size) override {
        // Leaves a valid empty string for callers that read the buffer without a check. With size
        // 0 there is no room even for the terminator, so the buffer is not touched.
        if (size > 0) buffer[0] = '\0';
    }
    hxSysEvent BuildMouseButtonEvent(int, bool) override { return hxSysEvent{}; }
    hxSysEvent BuildMouseMoveEvent(int, int) override { return hxSysEvent{}; }
    int MapKey(int, int) override { return 0; }
    void QueueInputEvent(int, bool) override {}
    int QueuedEventCount() override { return 0; }
    // False means no event, and both references stay unwritten. A loop that drains the queue ends
    // at its first call, in line with QueuedEventCount.
    bool PopInputEvent(int&, bool&) override { return false; }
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
    void FocusNativeWindow(hxNativeWindow) override {}
    void DestroyNativeWindow(hxNativeWindow) override {}
    void ShowConsole(int, bool) override {}
    void UpdateConsole() override {}
    void SetConsoleTitle(const char*) override {}
    bool IsAppActive() override { return true; }
    // The clock never advances, so code that waits for time to pass needs a double that overrides
    // this.
    int Milliseconds() override { return 0; }
    void StartInput() override {}
    void ShutdownInput() override {}
    void PollEvents() override {}
    void CaptureMouse(bool) override {}
    // No file ever opens. The other file calls answer as failures or empty transfers for callers
    // that go on regardless.
    FILE* FileOpen(const char*, const char*) override { return nullptr; }
    int FilePrintf(FILE*, const char*) override { return -1; }
    int FileTell(FILE*) override { return -1; }
    int FileSeek(FILE*, int32_t, int) override { return -1; }
    void FileClose(FILE*) override {}
    int FileRead(void*, int, int, FILE*) override { return 0; }
    int FileWrite(const void*, int, int, FILE*) override { return 0; }
    uint32_t FileTimeStamp(FILE*) override { return 0; }
    int IsDirectoryEntry(const hxSysDirectoryEntry*) override { return 0; }
    char* FileGetLine(char*, int, FILE*) override { return nullptr; }
    void FileFlush(FILE*) override {}
    void FileSetBuffering(FILE*, char*, int, int) override {}
    void OpenURL(const char*, bool) override {}
    void LaunchProcess(const char*, bool) override {}
    int ReadEthernetAddress(unsigned char*, int) override { return 0; }
};

// Records each mouse capture the engine asks for, in order.
class hxMouseCaptureSys final : public hxNullSys {
public:
    // Repeated requests are kept, not merged: true, true, false leaves three entries.
    void CaptureMouse(bool capture) override { captures.push_back(capture); }
    std::vector<bool> captures;
};
