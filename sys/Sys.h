// hxSys: the platform service that both deliverables reach through one pointer.
// Slots are declared in their contract order; the rest of the platform layer adds its own.
#pragma once

#include <cstdarg>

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
};

// The platform layer's one instance, owned by the engine.
hxSys* hxSysInstance();
