// The portable processor operations.
#include "baselib/simd/SimdGeneric.h"

#include <cstring>

const char* hxSIMD_Generic::GetName() const { return "generic code"; }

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
