// hxVecX storage, the temporary pool and the element operations.
#include "baselib/math/VecX.h"

#include "baselib/heap/Heap.h"
#include "baselib/math/Math.h"
#include "baselib/text/Str.h"

#include <bit>
#include <cstring>

// Gives hxVecX its storage, which is in one of three states read from p and alloced: an owned heap
// block, a borrowed pointer marked by alloced -1, or a slice of tempPool. SetTempSize hands out
// slices by advancing tempIndex and counting them in tempLiveCount, and ReleaseStorage undoes
// whichever state applies. The pool counters are plain statics shared by all vectors, without
// locking.
alignas(16) float hxVecX::tempPool[hxVecX::TEMP_POOL_FLOATS];
int hxVecX::tempIndex = 0;
int hxVecX::tempLiveCount = 0;

float* hxAllocFloats(int count) {
    if (count <= 0) return nullptr;
    return static_cast<float*>(MemoryAllocAligned(static_cast<size_t>(count) * sizeof(float), hxVecX::MEMORY_TAG));
}

void hxFreeFloats(float* block) {
    MemoryFreeAligned(block);
}

// The members start out empty, so SetSize gives the copy a heap block of its own, even when other
// is borrowed or a temporary.
hxVecX::hxVecX(const hxVecX& other) {
    SetSize(other.size);
    if (size > 0) std::memcpy(p, other.p, static_cast<size_t>(size) * sizeof(float));
}

// A pool slice only changes its owner here, so tempLiveCount stays as it is; the emptied source
// has a null p and releases nothing later.
hxVecX::hxVecX(hxVecX&& other) noexcept : size(other.size), alloced(other.alloced), p(other.p) {
    other.size = 0;
    other.alloced = 0;
    other.p = nullptr;
}

// Owned blocks go back to the heap; a pool temporary only stops counting as live, and when the
// last one goes the pool starts over, so a live temporary is never handed out twice.
void hxVecX::ReleaseStorage() {
    if (p == nullptr) return;
    if (InTempPool(p)) {
        if (--tempLiveCount <= 0) {
            tempLiveCount = 0;
            tempIndex = 0;
        }
    } else if (alloced != -1) {
        hxFreeFloats(p);
    }
    p = nullptr;
    alloced = 0;
}


hxVecX& hxVecX::operator=(const hxVecX& other) {
    if (this != &other) {
        // Borrowed storage is never replaced, so assigning to such a vector writes through to the
        // caller's buffer.
        SetSize(other.size);
        if (size > 0) std::memcpy(p, other.p, static_cast<size_t>(size) * sizeof(float));
    }
    if (tempLiveCount == 0) tempIndex = 0;
    return *this;
}

hxVecX hxVecX::operator-() const {
    hxVecX m;
    m.SetTempSize(size);
    for (int i = 0; i < size; i++) {
        m.p[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(p[i]) ^ 0x80000000u);
    }
    return m;
}

void hxVecX::Reallocate(int c) {
    ReleaseStorage();
    p = hxAllocFloats(c);
    alloced = c;
}

void hxVecX::Resize(int length) {
    int c = hxRoundFloatCount(length);
    if (alloced < c && alloced != -1) {
        float* block = hxAllocFloats(c);
        int keep = size < length ? size : length;
        if (keep > 0) std::memcpy(block, p, static_cast<size_t>(keep) * sizeof(float));
        // The old block goes only after its elements are copied. Growing from 3 to 6 takes a block
        // of 8, keeps 3 floats and clears just floats 6 and 7.
        ReleaseStorage();
        p = block;
        alloced = c;
    }
    size = length;
    ZeroSpare();
}

void hxVecX::SetData(int length, float* data) {
    ReleaseStorage();
    p = data;
    alloced = -1;
    size = length;
    // This writes past length: with 5 elements, floats 5 to 7 of the caller's buffer become 0.
    ZeroSpare();
}

void hxVecX::SetTempSize(int length) {
    int c = hxRoundFloatCount(length);
    ReleaseStorage();
    if (tempLiveCount == 0) tempIndex = 0;
    // c is a multiple of four, so tempIndex is too, and each slice keeps the pool's 16-byte
    // alignment.
    if (c <= TEMP_POOL_FLOATS - tempIndex && c > 0) {
        p = tempPool + tempIndex;
        tempIndex += c;
        tempLiveCount++;
    } else {
        // Too large for the pool or no room beside the live temporaries: an owned block.
        p = hxAllocFloats(c);
    }
    alloced = c;
    size = length;
    ZeroSpare();
}

void hxVecX::Zero() {
    if (size > 0) std::memset(p, 0, static_cast<size_t>(size) * sizeof(float));
}

const char* hxVecX::ToString(int precision) const { return hxStr::FormatFloatArray(p, size, precision); }

void hxVecX::Random(int seed, float lower, float upper) {
    hxRandom rnd(seed);
    float range = upper - lower;
    for (int i = 0; i < size; i++) p[i] = lower + range * rnd.RandomFloat();
}
