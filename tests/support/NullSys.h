// A platform service that does nothing: the base of the test doubles, which override only the
// slots they watch, so a new slot needs no change in each of them.
#pragma once

#include "sys/Sys.h"

class hxNullSys : public hxSys {
public:
    void DebugPrint(const char*, ...) override {}
    void DebugPrintArgs(const char*, va_list) override {}
    double ReadClockTicks() override { return 0; }
    double ProcessorSpeedTicks() override { return 1; }
    int ProcessorFeatures() override { return 0; }
    void SetFlushToZero(bool) override {}
    void SetDenormalsAreZero(bool) override {}
    bool PinMemory(const void*, int) override { return true; }
    bool UnpinMemory(const void*, int) override { return true; }
    int Milliseconds() override { return 0; }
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
};
