// hxSys: the platform service that both deliverables reach through one pointer.
// The slots are declared in their contract order (the destructor is slot 0); the free
// functions of the platform layer are in sys/Platform.h.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

// The platform word of both deliverables' version texts: the system and processor this build
// runs on.
#define HX_PLATFORM_NAME "linux-x86_64"

// Origins of hxSys::FileSeek.
enum {
    SYS_SEEK_SET = 0,
    SYS_SEEK_CUR = 1,
    SYS_SEEK_END = 2,
};

// Modes of hxSys::FileSetBuffering, with the values both deliverables pass.
enum {
    SYS_BUFFER_FULL = 0x00,
    SYS_BUFFER_NONE = 0x04,
    SYS_BUFFER_LINE = 0x40,
};

// A directory-entry record: the attribute word is its fourth 32-bit field.
struct hxSysDirectoryEntry {
    uint32_t reserved[3];
    uint32_t attributes;
};
constexpr uint32_t SYS_ATTRIBUTE_DIRECTORY = 0x10;
static_assert(offsetof(hxSysDirectoryEntry, attributes) == 12, "the attribute word is the fourth field");

// Kinds of system event.
enum hxSysEventType : int32_t {
    SE_NONE = 0,
    SE_KEY = 1,       // value key number, value2 1 down / 0 up
    SE_CHAR = 2,      // value the character
    SE_MOUSE = 3,     // value dx, value2 dy
    SE_JOYSTICK = 4,  // value axis, value2 its position
    SE_CONSOLE = 5,   // payload a typed line, payloadLength its length + 1
};

// One queued input event. The payload lives on the engine heap (MemoryAlloc) and belongs to
// whoever takes the event.
struct hxSysEvent {
    int32_t type;
    int32_t value;
    int32_t value2;
    int32_t payloadLength;
    void* payload;
};

// Opaque handles of the window slots; a dedicated server has no windows, so they stay null.
typedef void* hxNativeWindow;
typedef void* hxNativeContext;
typedef void* hxNativeInstance;
// A loaded library; 0 for none.
typedef uintptr_t hxLibraryHandle;

class hxSys {
public:
    virtual ~hxSys() = default;

    // Closes the platform's main window when no render system draws in it (the render system
    // closes its own); not one of the virtual operations, so it keeps the table as it is.
    static void CloseMainWindow();

    // At most 4095 characters to the debugger output (stderr here).
    virtual void DebugPrint(const char* fmt, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void DebugPrintArgs(const char* fmt, va_list args) = 0;

    // Processor time-stamp counter and its rate; the rate is never 0 here.
    virtual double ReadClockTicks() = 0;
    virtual double ProcessorSpeedTicks() = 0;
    // Feature word detected once at start-up (bit values in sys/CpuFeatures.h).
    virtual int ProcessorFeatures() = 0;
    // The current sys_cpustring text.
    virtual const char* ProcessorDescription() = 0;
    // A dump of the calling thread's x87 state, in a static buffer.
    virtual const char* DescribeFPUState() = 0;
    virtual bool IsFpuStackEmpty() = 0;
    // Bits 15 and 6 of the calling thread's SSE control and status register.
    virtual void SetFlushToZero(bool on) = 0;
    virtual void SetDenormalsAreZero(bool on) = 0;
    // x87 precision control from the table {0, 1, 3, 0}, indexed by precision & 3.
    virtual void SetFPUPrecision(int precision) = 0;

    virtual bool PinMemory(const void* address, int length) = 0;
    virtual bool UnpinMemory(const void* address, int length) = 0;

    // Return addresses of the callers, innermost first; the entries past the chain are 0.
    virtual void CaptureCallStack(uintptr_t* addresses, int count) = 0;
    // " -> 0x%016llx" per entry, last entry first, in a static buffer.
    virtual const char* FormatCallStack(const uintptr_t* addresses, int count) = 0;
    virtual const char* DumpCallStack(int count) = 0;
    virtual void IdleHook() = 0;

    // 0 when the library cannot be loaded.
    virtual hxLibraryHandle DLL_Open(const char* path) = 0;
    // Null when the library exports no such symbol.
    virtual void* DLL_Symbol(hxLibraryHandle handle, const char* name) = 0;
    virtual void DLL_Unload(hxLibraryHandle handle) = 0;
    // "<baseName>x86.so", cut to size - 1 characters.
    virtual void DLL_FileName(const char* baseName, char* buffer, int size) = 0;

    virtual hxSysEvent BuildMouseButtonEvent(int button, bool down) = 0;
    virtual hxSysEvent BuildMouseMoveEvent(int dx, int dy) = 0;
    virtual int MapKey(int keyData, int virtualKey) = 0;
    // The ring of key transitions that the user-command generator polls (250 pending at most).
    virtual void QueueInputEvent(int key, bool down) = 0;
    virtual int QueuedEventCount() = 0;
    virtual bool PopInputEvent(int& key, bool& down) = 0;

    // Window slots: this program has no windows, so they do nothing and answer null or false.
    virtual hxNativeWindow CreateNativeWindow(uint32_t exStyle, const char* className, const char* title,
                                              uint32_t style, int x, int y, int width, int height,
                                              hxNativeWindow parent, void* menu, hxNativeInstance instance,
                                              void* parameter) = 0;
    virtual hxNativeContext GetNativeWindowDC(hxNativeWindow window) = 0;
    virtual void ReleaseNativeWindowDC(hxNativeWindow window, hxNativeContext context) = 0;
    virtual void ShowNativeWindow(hxNativeWindow window, int command) = 0;
    virtual void UpdateNativeWindow(hxNativeWindow window) = 0;
    virtual bool IsNativeWindowVisible(hxNativeWindow window) = 0;
    virtual void BringWindowToFront(hxNativeWindow window) = 0;
    virtual void FocusNativeWindow(hxNativeWindow window) = 0;
    virtual void DestroyNativeWindow(hxNativeWindow window) = 0;

    // The terminal console: 0 hidden, 1 shown, 2 minimised.
    virtual void ShowConsole(int level, bool quitOnClose) = 0;
    virtual void UpdateConsole() = 0;
    virtual void SetConsoleTitle(const char* text) = 0;
    virtual bool IsAppActive() = 0;

    // Milliseconds counted from the first call.
    virtual int Milliseconds() = 0;

    virtual void StartInput() = 0;
    virtual void ShutdownInput() = 0;
    virtual void PollEvents() = 0;
    virtual void CaptureMouse(bool capture) = 0;

    // Stdio streams for the file classes. Other processes may read and write an open file.
    // Modes "rb", "wb", "ab" and "r"; null on failure.
    virtual FILE* FileOpen(const char* name, const char* mode) = 0;
    // Writes the text as it stands (never as a format); characters written, negative on failure.
    virtual int FilePrintf(FILE* stream, const char* text) = 0;
    // -1 on failure, and for positions beyond the 32-bit range.
    virtual int FileTell(FILE* stream) = 0;
    // Origin SYS_SEEK_SET, SYS_SEEK_CUR or SYS_SEEK_END; 0 on success, -1 on failure or a bad origin.
    virtual int FileSeek(FILE* stream, int32_t offset, int origin) = 0;
    // Null is accepted.
    virtual void FileClose(FILE* stream) = 0;
    // Whole items moved.
    virtual int FileRead(void* buffer, int size, int count, FILE* stream) = 0;
    virtual int FileWrite(const void* buffer, int size, int count, FILE* stream) = 0;
    // Last modification in seconds since 1970; 0 when the status cannot be read.
    virtual uint32_t FileTimeStamp(FILE* stream) = 0;
    // SYS_ATTRIBUTE_DIRECTORY when the entry is a folder, else 0.
    virtual int IsDirectoryEntry(const hxSysDirectoryEntry* entry) = 0;
    // One line of at most size - 1 characters, its line end kept; null at the end or on error.
    virtual char* FileGetLine(char* buffer, int size, FILE* stream) = 0;
    virtual void FileFlush(FILE* stream) = 0;
    // A null buffer lets the stream choose its own; SYS_BUFFER_NONE takes neither.
    virtual void FileSetBuffering(FILE* stream, char* buffer, int mode, int size) = 0;

    // Both print what was asked and start nothing: a server never runs a browser or a program
    // that the network could have named.
    virtual void OpenURL(const char* url, bool quit) = 0;
    virtual void LaunchProcess(const char* path, bool quit) = 0;
    // Bytes of the first Ethernet adapter's hardware address copied, 0 without one.
    virtual int ReadEthernetAddress(unsigned char* buffer, int maxLength) = 0;
};

// The platform layer's one instance, owned by the engine.
hxSys* hxSysInstance();
