// hxSIMD_Generic: the portable implementation of every processor operation.
#pragma once

#include "baselib/simd/Simd.h"

class hxSIMD_Generic : public hxSIMDProcessor {
public:
    const char* GetName() const override;

    void MinMax(hxVec3& min, hxVec3& max, const hxVec3* src, int count) override;

    void Memcpy(void* dst, const void* src, int count) override;
    void Memset(void* dst, int value, int count) override;
};
