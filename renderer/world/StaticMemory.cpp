// The renderer's static memory: aligned blocks that carry their size in front, so the total
// outstanding can be counted without a table.
#include "renderer/world/StaticMemory.h"

#include "baselib/Lib.h"
#include "framework/Common.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// The size lives in a full alignment unit ahead of the block so the block stays 16-byte aligned.
constexpr size_t kAlign = 16;

std::atomic<int64_t> staticBytes{0};

}  // namespace

void* R_StaticAlloc(int bytes) {
    void* base = nullptr;
    if (bytes >= 0) {
        const size_t rounded = (static_cast<size_t>(bytes) + kAlign - 1) & ~(kAlign - 1);
        base = std::aligned_alloc(kAlign, rounded + kAlign);
    }
    if (base == nullptr) {
        if (hxLib::commonService != nullptr) hxLib::commonService->FatalError("R_StaticAlloc failed on %i bytes", bytes);
        std::abort();
    }
    const int64_t size = bytes;
    std::memcpy(base, &size, sizeof(size));
    staticBytes += size;
    return static_cast<uint8_t*>(base) + kAlign;
}

void R_StaticRelease(void* data) {
    if (data == nullptr) return;
    uint8_t* base = static_cast<uint8_t*>(data) - kAlign;
    int64_t size = 0;
    std::memcpy(&size, base, sizeof(size));
    staticBytes -= size;
    std::free(base);
}

int64_t R_StaticAllocatedBytes() { return staticBytes.load(); }
