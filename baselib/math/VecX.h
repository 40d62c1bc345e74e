// hxVecX: single-precision vector whose size is chosen at run time, in 16-byte aligned storage
// that is owned, borrowed (SetData) or taken from a static pool of temporaries.
#pragma once

#include <cstdint>

// 16-byte aligned scratch of the given byte count on the calling function's stack; valid until
// that function returns. The solvers keep every working array here instead of on the heap.
#define HX_ALLOCA16(bytes) (__builtin_alloca_with_align(static_cast<size_t>(bytes) + 16, 128))

// Floats in a block for n elements: always a multiple of four so SIMD loops need no tail.
inline int hxRoundFloatCount(int n) { return (n + 3) & ~3; }

// Zeroes the floats from n up to hxRoundFloatCount(n), at most three; written out so that no
// library call is made for them.
inline void hxZeroFloatSpare(float* p, int n) {
    const int spare = hxRoundFloatCount(n) - n;
    if (spare > 0) p[n] = 0.0f;
    if (spare > 1) p[n + 1] = 0.0f;
    if (spare > 2) p[n + 2] = 0.0f;
}

class hxVecX {
public:
    static constexpr int TEMP_POOL_FLOATS = 1024;
    static constexpr int MEMORY_TAG = 21;

    hxVecX() = default;
    explicit hxVecX(int length) { SetSize(length); }
    hxVecX(int length, float* data) { SetData(length, data); }
    hxVecX(const hxVecX& other);
    // Takes over the storage, pool temporaries included; lets operators return them by value.
    hxVecX(hxVecX&& other) noexcept;
    ~hxVecX() { ReleaseStorage(); }

    // Copies the elements; the pool starts over once no temporary is alive.
    hxVecX& operator=(const hxVecX& other);

    float operator[](int i) const { return p[i]; }
    float& operator[](int i) { return p[i]; }

    // Temporary with every sign bit flipped (0 becomes -0); assign it at once.
    hxVecX operator-() const;

    int GetSize() const { return size; }
    int GetAlloced() const { return alloced; }
    const float* ToFloatPtr() const { return p; }
    float* ToFloatPtr() { return p; }

    // Inline: the solvers set the same small sizes again every step, and the call outweighed the work.
    void SetSize(int length) {
        const int c = hxRoundFloatCount(length);
        if (alloced < c && alloced != -1) Reallocate(c);
        size = length;
        ZeroSpare();
    }
    // Keeps the first min(old, new) elements; new ones are not cleared.
    void Resize(int length);
    // Borrows 16-byte aligned storage that the caller keeps alive and large enough.
    void SetData(int length, float* data);
    void SetTempSize(int length);
    void Zero();
    void Zero(int length) { SetSize(length); Zero(); }
    void Random(int seed, float lower = 0.0f, float upper = 1.0f);
    void Random(int length, int seed, float lower = 0.0f, float upper = 1.0f) {
        SetSize(length);
        Random(seed, lower, upper);
    }
    const char* ToString(int precision = 2) const;

    // Temporaries live here; a temporary that does not fit beside the live ones goes to the heap.
    alignas(16) static float tempPool[TEMP_POOL_FLOATS];
    static int tempIndex;
    static int tempLiveCount;

    static bool InTempPool(const float* ptr) { return ptr >= tempPool && ptr < tempPool + TEMP_POOL_FLOATS; }

    int32_t size = 0;
    int32_t alloced = 0;   // floats in the block, or -1 when the storage is borrowed
    float* p = nullptr;

private:
    void ReleaseStorage();
    // A fresh block of c floats in place of the old, whose elements are dropped.
    void Reallocate(int c);
    // Vector loops read whole groups of four: the at most three floats past the last are zero.
    void ZeroSpare() { hxZeroFloatSpare(p, size); }
};

// Shared by hxVecX and hxMatX: owned blocks of 16-byte aligned floats.
float* hxAllocFloats(int count);
void hxFreeFloats(float* block);
