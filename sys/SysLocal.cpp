// hxSysLocal: the platform service on POSIX and Linux.
#include "sys/Sys.h"

#include "sys/CpuFeatures.h"

#include <sys/mman.h>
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
