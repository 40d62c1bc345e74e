// The renderer's static memory (blocks carrying their size in front, for the outstanding total)
// and the frame memory of the two frame-data records.
#include "renderer/world/RenderMemory.h"

#include "baselib/Lib.h"
#include "baselib/heap/Heap.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "renderer/world/TriSurface.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Hands out renderer memory of two lifetimes and grows screen rectangles. A static block lives
// until it is released and carries its requested size in front, so the release can take it off the
// total without being told. Frame memory is bump-allocated from the block chain of the current one
// of two records. Nothing in it is freed singly: the swap flips to the other record and takes back
// all of that record's blocks at once. The records are made on first use, by an allocation or by a
// swap.
extern hxCVar r_lockSurfaces;

hxStaticAllocStats staticAllocStats;

namespace {

// The size lives in a full alignment unit ahead of the block so the block stays 16-byte aligned.
constexpr size_t kAlign = 16;

std::atomic<int64_t> staticBytes{0};
// The frame's counts: the back-end thread takes static memory too.
std::atomic<int32_t> frameAllocations{0};
std::atomic<int32_t> frameReleases{0};

[[noreturn]] void Fatal(const char* fmt, int value) {
    if (hxLib::commonService != nullptr) hxLib::commonService->FatalError(fmt, value);
    std::abort();
}

hxFrameData* frameData[2] = {nullptr, nullptr};
int currentFrameData = 0;

// The block joins a record's chain, is kept across swaps for reuse and is given back in
// R_ShutdownFrameData. Callers need no null check, as a failed allocation ends in Fatal.
hxFrameMemoryBlock* NewFrameBlock(const char* failure) {
    void* base = MemoryAllocAligned(static_cast<size_t>(MEMORY_BLOCK_SIZE + FRAME_BLOCK_HEADER), 16);
    if (base == nullptr) Fatal(failure, 0);
    auto* block = static_cast<hxFrameMemoryBlock*>(base);
    block->next = nullptr;
    block->size = MEMORY_BLOCK_SIZE;
    block->used = 0;
    block->spare = 0;
    return block;
}

uint8_t* UsableBytes(hxFrameMemoryBlock* block) { return reinterpret_cast<uint8_t*>(block) + FRAME_BLOCK_HEADER; }

}  // namespace

// ---- static memory --------------------------------------------------------------------------

void* R_StaticAlloc(int bytes) {
    staticAllocStats.allocations++;
    frameAllocations.fetch_add(1, std::memory_order_relaxed);
    staticAllocStats.staticAllocCount += bytes;
    void* base = nullptr;
    // A negative size would wrap to a huge one in the cast; with base left null it ends in Fatal
    // instead.
    if (bytes >= 0) {
        // aligned_alloc wants a multiple of the alignment, so the request is rounded up before the
        // header unit is added: 20 bytes become 32, then 48. Zero bytes still give a real block,
        // the header alone.
        const size_t rounded = (static_cast<size_t>(bytes) + kAlign - 1) & ~(kAlign - 1);
        base = std::aligned_alloc(kAlign, rounded + kAlign);
    }
    if (base == nullptr) Fatal("R_StaticAlloc failed on %i bytes", bytes);
    // The size asked for is kept, not the rounded one, and R_StaticRelease subtracts this same
    // number.
    const int64_t size = bytes;
    std::memcpy(base, &size, sizeof(size));
    staticBytes += size;
    return static_cast<uint8_t*>(base) + kAlign;
}

void* R_StaticAllocZeroed(int bytes) {
    void* block = R_StaticAlloc(bytes);
    if (bytes > 0) std::memset(block, 0, static_cast<size_t>(bytes));
    return block;
}

void R_StaticRelease(void* data) {
    if (data == nullptr) return;
    staticAllocStats.releases++;
    frameReleases.fetch_add(1, std::memory_order_relaxed);
    // data must be the very pointer R_StaticAlloc returned, as the size and the true start lie 16
    // bytes ahead of it.
    uint8_t* base = static_cast<uint8_t*>(data) - kAlign;
    int64_t size = 0;
    std::memcpy(&size, base, sizeof(size));
    staticBytes -= size;
    std::free(base);
}

int64_t R_StaticAllocatedBytes() { return staticBytes.load(); }

void R_TakeStaticAllocCounts(int32_t& allocations, int32_t& releases) {
    // Exchange reads and zeroes in one step; a separate load and store would lose what another
    // thread counted in between.
    allocations = frameAllocations.exchange(0, std::memory_order_relaxed);
    releases = frameReleases.exchange(0, std::memory_order_relaxed);
}

// ---- frame memory ---------------------------------------------------------------------------

void R_ShutdownFrameData() {
    for (hxFrameData*& record : frameData) {
        if (record == nullptr) continue;
        // The deferred surfaces hang on the record, so they go before it is deleted.
        R_FlushDeferredTriSurfs(record);
        for (hxFrameMemoryBlock* block = record->memory; block != nullptr;) {
            hxFrameMemoryBlock* next = block->next;
            MemoryFreeAligned(block);
            block = next;
        }
        delete record;
        record = nullptr;
    }
}

void R_InitFrameData() {
    R_ShutdownFrameData();
    currentFrameData = 0;
    for (hxFrameData*& record : frameData) {
        record = new hxFrameData{};
        record->memory = NewFrameBlock("R_InitFrameData: Mem_Alloc16() failed");
        record->alloc = record->memory;
        record->memoryHighwater = 0;
    }
    // This does not come back into R_InitFrameData, as frameData[0] is set by now. It leaves
    // record 1 current, or record 0 while r_lockSurfaces is on.
    R_SwapFrameDataRecords();
}

bool R_FrameDataExists() { return frameData[0] != nullptr; }

hxFrameData* R_CurrentFrameDataRecord() {
    if (frameData[0] == nullptr) R_InitFrameData();
    return frameData[currentFrameData];
}

int R_CurrentFrameDataIndex() { return currentFrameData; }

void* R_FrameAlloc(int bytes) {
    hxFrameData* record = R_CurrentFrameDataRecord();
    // An exact multiple grows by a whole unit too: 16 bytes take 32, and so do 20. Zero bytes take
    // 16.
    const int n = (bytes + 16) & ~15;
    hxFrameMemoryBlock* block = record->alloc;
    if (block->size - block->used >= n) {
        uint8_t* out = UsableBytes(block) + block->used;
        block->used += n;
        return out;
    }
    hxFrameMemoryBlock* next = block->next;
    if (next == nullptr) {
        next = NewFrameBlock("R_FrameAlloc: Mem_Alloc16() failed");
        block->next = next;
    }
    // Blocks past alloc are empty, since the swap clears them all, so a request too big for this
    // one would fit in no other.
    if (n > next->size) Fatal("R_FrameAlloc of %i exceeded MEMORY_BLOCK_SIZE", n);
    record->alloc = next;
    next->used = n;
    return UsableBytes(next);
}

void* R_FrameAllocZeroed(int bytes) {
    void* out = R_FrameAlloc(bytes);
    if (bytes > 0) std::memset(out, 0, static_cast<size_t>(bytes));
    return out;
}

void R_UpdateFrameHighwater() {
    hxFrameData* record = R_CurrentFrameDataRecord();
    int total = 0;
    for (hxFrameMemoryBlock* block = record->memory; block != nullptr; block = block->next) {
        total += block->used;
        if (block == record->alloc) break;
    }
    if (total > record->memoryHighwater) record->memoryHighwater = total;
}

void R_SwapFrameDataRecords() {
    if (r_lockSurfaces.BoolValue()) return;
    if (frameData[0] == nullptr) {
        R_InitFrameData();
        return;
    }
    currentFrameData ^= 1;
    hxFrameData* record = frameData[currentFrameData];
    R_FlushDeferredTriSurfs(record);
    // The peak has to be read before the loop below zeroes the used counts it is summed from.
    R_UpdateFrameHighwater();
    record->alloc = record->memory;
    for (hxFrameMemoryBlock* block = record->memory; block != nullptr; block = block->next) block->used = 0;
    record->cmdHead = record->cmdTail = nullptr;
    record->pendingHead = record->pendingTail = nullptr;
}

// ---- screen rectangles ----------------------------------------------------------------------

void hxPixelRect::ExtendToPoint(float x, float y) {
    // The processor's rounding: ties go to even.
    auto round = [](float v) {
        // The comparison is negated because NaN fails every ordering test. The two limits keep the
        // result within int16_t, so the casts below cannot wrap.
        if (!(v >= -32768.0f)) return -32768;   // NaN too
        if (v > 32767.0f) return 32767;
        return static_cast<int>(std::nearbyint(v));
    };
    const int ix = round(x);
    const int iy = round(y);
    // Both sides are tested without an else, because the first point put into an empty rectangle
    // must become minimum and maximum at once: (10.5, 3.5) gives x1 = x2 = 10 and y1 = y2 = 4.
    if (ix < x1) x1 = static_cast<int16_t>(ix);
    if (ix > x2) x2 = static_cast<int16_t>(ix);
    if (iy < y1) y1 = static_cast<int16_t>(iy);
    if (iy > y2) y2 = static_cast<int16_t>(iy);
}
