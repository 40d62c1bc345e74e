// hxSIMDProcessor: the vector-processing interface every caller reaches through activeSIMD,
// and hxSIMD, which creates, selects and releases the processors behind it.
#pragma once

#include <cstdint>

class hxVec3;

class hxSIMDProcessor {
public:
    hxSIMDProcessor() = default;
    // The order of the virtual operations is shared by every implementation.
    virtual ~hxSIMDProcessor() = default;

    virtual const char* GetName() const = 0;

    // Per-component bounds of count points, starting from 1e30 and -1e30 (left for count <= 0).
    virtual void MinMax(hxVec3& min, hxVec3& max, const hxVec3* src, int count) = 0;

    virtual void Memcpy(void* dst, const void* src, int count) = 0;
    // Fills count bytes with the low byte of value; a count of 0 touches nothing.
    virtual void Memset(void* dst, int value, int count) = 0;

    // Processor feature word this object was chosen for: 0 when constructed, 2 for the
    // generic processor of the library's start-up.
    int32_t cpuid = 0;
};

// The processor every caller uses; null before hxSIMD::CreateGeneric and after hxSIMD::Release.
extern hxSIMDProcessor* activeSIMD;
extern hxSIMDProcessor* genericSIMD;
extern hxSIMDProcessor* cpuSIMD;

class hxSIMD {
public:
    // Creates the generic processor and makes it the active one.
    static void CreateGeneric();
    // Deletes the processors (the generic one once, even when it is also cpuSIMD).
    static void Release();
};
