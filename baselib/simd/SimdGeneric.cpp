// The portable processor operations.
#include "baselib/simd/SimdGeneric.h"

#include "baselib/math/Math.h"
#include "baselib/math/Vector.h"

#include <cstring>

const char* hxSIMD_Generic::GetName() const { return "generic code"; }

// Strict comparisons, tested independently: a NaN component changes neither bound.
void hxSIMD_Generic::MinMax(hxVec3& min, hxVec3& max, const hxVec3* src, int count) {
    min.Set(hxMath::INFINITE, hxMath::INFINITE, hxMath::INFINITE);
    max.Set(-hxMath::INFINITE, -hxMath::INFINITE, -hxMath::INFINITE);
    for (int i = 0; i < count; i++) {
        for (int k = 0; k < 3; k++) {
            float v = src[i][k];
            if (v < min[k]) {
                min[k] = v;
            }
            if (v > max[k]) {
                max[k] = v;
            }
        }
    }
}

// The standard routines forbid a null pointer even for 0 bytes, and callers pass one
// (a cleared allocation of size 0), so an empty range returns before them.
void hxSIMD_Generic::Memcpy(void* dst, const void* src, int count) {
    if (count <= 0) return;
    std::memcpy(dst, src, static_cast<size_t>(count));
}

void hxSIMD_Generic::Memset(void* dst, int value, int count) {
    if (count <= 0) return;
    std::memset(dst, value, static_cast<size_t>(count));
}
