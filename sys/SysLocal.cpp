// hxSysLocal: the platform service on POSIX and Linux.
#include "sys/Sys.h"

#include "sys/CpuFeatures.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

class hxSysLocal final : public hxSys {
public:
    void DebugPrint(const char* fmt, ...) override {
        va_list args;
        va_start(args, fmt);
        DebugPrintArgs(fmt, args);
        va_end(args);
    }

    void DebugPrintArgs(const char* fmt, va_list args) override {
        char text[4096];
        vsnprintf(text, sizeof(text), fmt, args);
        fputs(text, stderr);
    }

    // A monotonic nanosecond clock stands in for the time-stamp counter: it rises steadily
    // at a known rate on every machine, virtual ones included.
    double ReadClockTicks() override {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
    }

    double ProcessorSpeedTicks() override { return 1e9; }

    int ProcessorFeatures() override {
        static const int32_t features = DetectCpuFeatures();
        return features;
    }

    void SetFlushToZero(bool on) override { SetCpuFlushToZero(on); }
    void SetDenormalsAreZero(bool on) override { SetCpuDenormalsAreZero(on); }

    bool PinMemory(const void* address, int length) override {
        return length >= 0 && mlock(address, static_cast<size_t>(length)) == 0;
    }

    bool UnpinMemory(const void* address, int length) override {
        return length >= 0 && munlock(address, static_cast<size_t>(length)) == 0;
    }

    int Milliseconds() override {
        static const int64_t start = MonotonicMilliseconds();
        // Wraps like the 32-bit clock it stands for, after about 24 days.
        return static_cast<int>(static_cast<uint32_t>(MonotonicMilliseconds() - start));
    }

    FILE* FileOpen(const char* name, const char* mode) override {
        if (!name || !mode) return nullptr;
        return std::fopen(name, mode);
    }

    int FilePrintf(FILE* stream, const char* text) override {
        if (!stream || !text) return -1;
        return std::fprintf(stream, "%s", text);
    }

    int FileTell(FILE* stream) override {
        if (!stream) return -1;
        long position = std::ftell(stream);
        return position < 0 || position > INT32_MAX ? -1 : static_cast<int>(position);
    }

    int FileSeek(FILE* stream, int32_t offset, int origin) override {
        int whence;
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

    int FileRead(void* buffer, int size, int count, FILE* stream) override {
        if (!stream || !buffer || size <= 0 || count <= 0) return 0;
        return static_cast<int>(std::fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count), stream));
    }

    int FileWrite(const void* buffer, int size, int count, FILE* stream) override {
        if (!stream || !buffer || size <= 0 || count <= 0) return 0;
        return static_cast<int>(std::fwrite(buffer, static_cast<size_t>(size), static_cast<size_t>(count), stream));
    }

    uint32_t FileTimeStamp(FILE* stream) override {
        struct stat status;
        if (!stream || fstat(fileno(stream), &status) != 0 || status.st_mtime < 0) return 0;
        // Seconds since 1970 fit 32 unsigned bits until 2106.
        return static_cast<uint32_t>(status.st_mtime > INT64_C(0xFFFFFFFF) ? INT64_C(0xFFFFFFFF) : status.st_mtime);
    }

    int IsDirectoryEntry(const hxSysDirectoryEntry* entry) override {
        return entry ? static_cast<int>(entry->attributes & SYS_ATTRIBUTE_DIRECTORY) : 0;
    }

    char* FileGetLine(char* buffer, int size, FILE* stream) override {
        if (!stream || !buffer || size <= 0) return nullptr;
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
        std::setvbuf(stream, buffer, posixMode, size > 0 ? static_cast<size_t>(size) : 0);
    }

private:
    static int64_t MonotonicMilliseconds() {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
};

}  // namespace

hxSys* hxSysInstance() {
    static hxSysLocal instance;
    return &instance;
}
