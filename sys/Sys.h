// hxSys: the platform service that both deliverables reach through one pointer.
// Slots are declared in their contract order; the rest of the platform layer adds its own.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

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

class hxSys {
public:
    virtual ~hxSys() = default;

    // At most 4095 characters to the debugger output (stderr here).
    virtual void DebugPrint(const char* fmt, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void DebugPrintArgs(const char* fmt, va_list args) = 0;
    // Processor time-stamp counter and its rate; the rate is never 0 here.
    virtual double ReadClockTicks() = 0;
    virtual double ProcessorSpeedTicks() = 0;
    // Feature word detected once at start-up (bit values in sys/CpuFeatures.h).
    virtual int ProcessorFeatures() = 0;
    // Bits 15 and 6 of the calling thread's SSE control and status register.
    virtual void SetFlushToZero(bool on) = 0;
    virtual void SetDenormalsAreZero(bool on) = 0;
    virtual bool PinMemory(const void* address, int length) = 0;
    virtual bool UnpinMemory(const void* address, int length) = 0;
    // Milliseconds counted from the first call.
    virtual int Milliseconds() = 0;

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
};

// The platform layer's one instance, owned by the engine.
hxSys* hxSysInstance();
