// The memory functions, their statistics and the heap's life, pages and reserve block.
#include "baselib/heap/Heap.h"

#include "baselib/Lib.h"
#include "baselib/simd/Simd.h"
#include "framework/Common.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

hxHeap* memoryHeap = nullptr;

hxSystemAllocFn systemAlloc = std::malloc;
hxSystemFreeFn systemFree = std::free;

constexpr hxMemoryStats kClearedStats = {0, 0x0FFFFFFF, -1, 0};

hxMemoryStats frameAllocs = kClearedStats;
hxMemoryStats frameFrees = kClearedStats;
hxMemoryStats totalAllocs = kClearedStats;

void* OutOfMemory() {
    hxLib::commonService->FatalError("Out of memory");
    return nullptr;
}

// Lays an aligned block out in a system block of size + kAlignedBlockExtra bytes.
void* PlaceAligned(void* system) {
    uintptr_t p = reinterpret_cast<uintptr_t>(system);
    uintptr_t a = (p + kAlignedAlignment - 1) & ~static_cast<uintptr_t>(kAlignedAlignment - 1);
    if (a - p < kAlignedHeaderSize) a += kAlignedAlignment;
    std::memcpy(reinterpret_cast<void*>(a - kAlignedHeaderSize), &system, sizeof(system));
    return reinterpret_cast<void*>(a);
}

void* SystemAddressOfAligned(void* block) {
    void* system;
    std::memcpy(&system, static_cast<uint8_t*>(block) - kAlignedHeaderSize, sizeof(system));
    return system;
}

}  // namespace

void MemorySetSystemHooks(hxSystemAllocFn allocFn, hxSystemFreeFn freeFn) {
    systemAlloc = allocFn != nullptr ? allocFn : std::malloc;
    systemFree = freeFn != nullptr ? freeFn : std::free;
}

hxHeap* MemoryHeap() { return memoryHeap; }

// ---- heap life -------------------------------------------------------------------------

hxHeap::hxHeap() { Init(); }

void hxHeap::Init() {
    pageRequests = 0;
    systemRequests = 0;
    pageSize = kHeapPageSize;
    livePages = 0;
    largePages = nullptr;
    sparePage = nullptr;
    for (void*& head : smallFreeLists) head = nullptr;
    smallFullPages = nullptr;
    smallPage = nullptr;
    smallPage = NewPage(pageSize);
    smallPageOffset = kSmallFirstOffset;
    defragBlock = nullptr;
    mediumOpenFirst = nullptr;
    mediumOpenLast = nullptr;
    mediumFullPages = nullptr;
    liveSystemBlocks = 0;
}

hxHeap::~hxHeap() {
    if (smallPage != nullptr) ReleasePage(smallPage);
    smallPage = nullptr;
    for (hxHeapPage** list : {&smallFullPages, &largePages, &mediumOpenFirst, &mediumFullPages}) {
        for (hxHeapPage* page = *list; page != nullptr;) {
            hxHeapPage* next = page->next;
            ReleasePage(page);
            page = next;
        }
        *list = nullptr;
    }
    mediumOpenLast = nullptr;
    DropSparePage();
    if (defragBlock != nullptr) {
        systemFree(defragBlock);
        defragBlock = nullptr;
    }
}

void* hxHeap::Allocate(size_t size) {
    liveSystemBlocks++;
    void* block = systemAlloc(size);
    return block != nullptr ? block : OutOfMemory();
}

void hxHeap::Free(void* block) { systemFree(block); }

void* hxHeap::AllocateAligned(size_t size) {
    void* system = SystemRequestWithReserve(size + kAlignedBlockExtra, static_cast<int>(size),
                                            static_cast<int>(size));
    return PlaceAligned(system);
}

void hxHeap::FreeAligned(void* block) { systemFree(SystemAddressOfAligned(block)); }

int hxHeap::BlockSize(const void*) const { return 0; }

void* hxHeap::SystemRequestWithReserve(size_t bytes, int printedSize, int errorSize) {
    void* block = systemAlloc(bytes);
    if (block == nullptr && defragBlock != nullptr) {
        hxLib::commonService->Printf("Freeing defragBlock on alloc of %i.\n", printedSize);
        systemFree(defragBlock);
        defragBlock = nullptr;
        block = systemAlloc(bytes);
        ReserveDefragBlock();
    }
    if (block == nullptr) {
        hxLib::commonService->FatalError("malloc failure for %i", errorSize);
    }
    return block;
}

// ---- pages ------------------------------------------------------------------------------

hxHeapPage* hxHeap::NewPage(uint32_t dataSize) {
    pageRequests++;
    hxHeapPage* page;
    if (sparePage != nullptr && sparePage->dataSize == dataSize) {
        page = sparePage;
        sparePage = nullptr;
    } else {
        size_t bytes = dataSize + kHeapPageHeaderSize + kHeapPageAlignSlack;
        void* system = SystemRequestWithReserve(bytes, static_cast<int>(bytes),
                                                static_cast<int>(dataSize));
        page = static_cast<hxHeapPage*>(system);
        uintptr_t data = reinterpret_cast<uintptr_t>(system) + kHeapPageHeaderSize;
        data = (data + 7) & ~static_cast<uintptr_t>(7);
        page->data = reinterpret_cast<uint8_t*>(data);
        page->dataSize = dataSize;
        page->largestFree = 0;
        page->firstFree = nullptr;
        systemRequests++;
    }
    page->next = nullptr;
    page->prev = nullptr;
    livePages++;
    return page;
}

void hxHeap::ReleasePage(hxHeapPage* page) {
    if (page->dataSize == pageSize && sparePage == nullptr) {
        sparePage = page;
    } else {
        FreePageMemory(page);
    }
    livePages--;
}

void hxHeap::FreePageMemory(hxHeapPage* page) { systemFree(page); }

void hxHeap::DropSparePage() {
    if (sparePage != nullptr) {
        FreePageMemory(sparePage);
        sparePage = nullptr;
    }
}

void hxHeap::ReserveDefragBlock() {
    if (defragBlock != nullptr) return;
    // When not even one byte can be had, no reserve is held.
    for (size_t size = size_t{1} << 30; size > 0; size >>= 1) {
        defragBlock = systemAlloc(size);
        if (defragBlock != nullptr) {
            hxLib::commonService->Printf("Allocated a %i mb defrag block\n",
                                         static_cast<int>(size / 1048576));
            return;
        }
    }
}

void hxHeap::PrintPages() const {
    hxCommon* common = hxLib::commonService;
    for (const hxHeapPage* p = smallFullPages; p != nullptr; p = p->next) {
        common->Printf("%p  bytes %-8d  (in use by small heap)\n", static_cast<void*>(p->data),
                       static_cast<int>(p->dataSize));
    }
    if (smallPage != nullptr) {
        common->Printf("%p  bytes %-8d  (small heap active page)\n",
                       static_cast<void*>(smallPage->data), static_cast<int>(smallPage->dataSize));
    }
    for (const hxHeapPage* p = mediumFullPages; p != nullptr; p = p->next) {
        common->Printf("%p  bytes %-8d  (completely used by medium heap)\n",
                       static_cast<void*>(p->data), static_cast<int>(p->dataSize));
    }
    for (const hxHeapPage* p = mediumOpenFirst; p != nullptr; p = p->next) {
        common->Printf("%p  bytes %-8d  (partially used by medium heap)\n",
                       static_cast<void*>(p->data), static_cast<int>(p->dataSize));
    }
    for (const hxHeapPage* p = largePages; p != nullptr; p = p->next) {
        common->Printf("%p  bytes %-8d  (fully used by large heap)\n", static_cast<void*>(p->data),
                       static_cast<int>(p->dataSize));
    }
    common->Printf("pages allocated : %d\n", livePages);
}

// ---- memory functions ---------------------------------------------------------------------

void MemoryInit() {
    hxHeap* heap = new hxHeap;
    memoryHeap = heap;
    MemoryClearFrameStats();
}

void MemoryShutdown() {
    hxHeap* heap = memoryHeap;
    memoryHeap = nullptr;
    delete heap;
}

void MemoryShutdownNoOp() {}

void* MemoryAlloc(size_t size, int) {
    if (size == 0) return nullptr;
    if (memoryHeap == nullptr) {
        void* block = systemAlloc(size);
        return block != nullptr ? block : OutOfMemory();
    }
    void* block = memoryHeap->Allocate(size);
    MemoryCountAlloc(memoryHeap->BlockSize(block));
    return block;
}

void* MemoryClearedAlloc(size_t size, int tag) {
    void* block = MemoryAlloc(size, tag);
    // A cleared allocation made before the processors exist still gets its zeroes, and
    // so do the blocks too large for the processor's int count.
    if (activeSIMD != nullptr && size <= static_cast<size_t>(INT32_MAX)) {
        activeSIMD->Memset(block, 0, static_cast<int>(size));
    } else if (block != nullptr) {
        std::memset(block, 0, size);
    }
    return block;
}

void MemoryFree(void* block) {
    if (block == nullptr) return;
    if (memoryHeap != nullptr) {
        MemoryCountFree(memoryHeap->BlockSize(block));
        memoryHeap->liveSystemBlocks--;
        memoryHeap->Free(block);
        return;
    }
    systemFree(block);
}

char* MemoryCopyString(const char* text) {
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MemoryAlloc(length + 1, 0));
    std::memcpy(copy, text, length + 1);
    return copy;
}

void* MemoryAllocAligned(size_t size, int) {
    if (size == 0) return nullptr;
    if (memoryHeap != nullptr) return memoryHeap->AllocateAligned(size);
    void* system = systemAlloc(size + kAlignedBlockExtra);
    return system != nullptr ? PlaceAligned(system) : OutOfMemory();
}

void MemoryFreeAligned(void* block) {
    if (block == nullptr) return;
    if (memoryHeap != nullptr) {
        memoryHeap->FreeAligned(block);
        return;
    }
    systemFree(SystemAddressOfAligned(block));
}

// ---- statistics ---------------------------------------------------------------------------

void MemoryClearFrameStats() {
    frameAllocs = kClearedStats;
    frameFrees = kClearedStats;
}

void MemoryGetFrameStats(hxMemoryStats& allocs, hxMemoryStats& frees) {
    allocs = frameAllocs;
    frees = frameFrees;
}

void MemoryGetStats(hxMemoryStats& stats) { stats = totalAllocs; }

void MemoryReserveDefragBlock() {
    if (memoryHeap != nullptr) memoryHeap->ReserveDefragBlock();
}

void MemoryUpdateStat(hxMemoryStats& stats, int size) {
    stats.count++;
    if (size < stats.smallest) stats.smallest = size;
    if (size > stats.largest) stats.largest = size;
    stats.total += size;
}

void MemoryCountAlloc(int size) {
    MemoryUpdateStat(frameAllocs, size);
    MemoryUpdateStat(totalAllocs, size);
}

void MemoryCountFree(int size) {
    MemoryUpdateStat(frameFrees, size);
    totalAllocs.count--;
    totalAllocs.total -= size;
}
