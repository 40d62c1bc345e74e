// The memory functions, their statistics and the heap's life, pages and reserve block.
#include "baselib/heap/Heap.h"

#include "baselib/Lib.h"
#include "baselib/simd/Simd.h"
#include "framework/Common.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Null before MemoryInit and again once MemoryShutdown has begun. MemoryAlloc and MemoryFree then
// go straight to the system functions and leave the statistics alone.
hxHeap* memoryHeap = nullptr;

hxSystemAllocFn systemAlloc = std::malloc;
hxSystemFreeFn systemFree = std::free;

// The smallest size starts high and the largest below zero, so the first ordinary size counted
// replaces both. A largest of -1 therefore means that nothing has been counted yet.
constexpr hxMemoryStats kClearedStats = {0, 0x0FFFFFFF, -1, 0};

hxMemoryStats frameAllocs = kClearedStats;
hxMemoryStats frameFrees = kClearedStats;
// Unlike the two frame records, this one is lowered again by MemoryCountFree, so its count and
// total are a running balance.
hxMemoryStats totalAllocs = kClearedStats;

// Should FatalError return, the null result reaches the caller as the result of the allocation.
void* OutOfMemory() {
    hxLib::commonService->FatalError("Out of memory");
    return nullptr;
}

// Lays an aligned block out in a system block of size + kAlignedBlockExtra bytes.
void* PlaceAligned(void* system) {
    // Rounds up to the alignment, which the mask needs to be a power of two, then moves one step
    // further if the gap in front cannot hold the header. With an alignment of 16 and an 8-byte
    // header, 0x1004 becomes 0x1010 with a gap of 12, while 0x1000 has no gap and moves on to
    // 0x1010.
    uintptr_t p = reinterpret_cast<uintptr_t>(system);
    uintptr_t a = (p + kAlignedAlignment - 1) & ~static_cast<uintptr_t>(kAlignedAlignment - 1);
    if (a - p < kAlignedHeaderSize) a += kAlignedAlignment;
    // The system address is kept just in front of the aligned block, because the distance between
    // the two varies and systemFree needs the original address.
    std::memcpy(reinterpret_cast<void*>(a - kAlignedHeaderSize), &system, sizeof(system));
    return reinterpret_cast<void*>(a);
}

void* SystemAddressOfAligned(void* block) {
    void* system;
    std::memcpy(&system, static_cast<uint8_t*>(block) - kAlignedHeaderSize, sizeof(system));
    return system;
}

}  // namespace

// Null restores the standard function for that half. Blocks already taken are released through
// whichever systemFree is set at that time, so change the pair only while no block from the old
// one is outstanding, or keep the two compatible.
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
    // NewPage looks at sparePage and raises pageRequests, systemRequests and livePages, so these
    // fields are set before this call and must not be cleared after it.
    smallPage = NewPage(pageSize);
    smallPageOffset = kSmallFirstOffset;
    defragBlock = nullptr;
    mediumOpenFirst = nullptr;
    mediumOpenLast = nullptr;
    mediumFullPages = nullptr;
    liveSystemBlocks = 0;
}

// Pages go through ReleasePage, which may park one of them as the spare, so DropSparePage has to
// come after the lists. Blocks handed out by Allocate are on no list and are not released here.
hxHeap::~hxHeap() {
    if (smallPage != nullptr) ReleasePage(smallPage);
    smallPage = nullptr;
    for (hxHeapPage** list : {&smallFullPages, &largePages, &mediumOpenFirst, &mediumFullPages}) {
        for (hxHeapPage* page = *list; page != nullptr;) {
            // Read before the release, since ReleasePage may give the memory holding the link back
            // to the system.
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

// The live count raised here is lowered in MemoryFree, not in hxHeap::Free, so calling Free
// directly leaves it unchanged. This path does not draw on the reserve block.
void* hxHeap::Allocate(size_t size) {
    liveSystemBlocks++;
    void* block = systemAlloc(size);
    return block != nullptr ? block : OutOfMemory();
}

void hxHeap::Free(void* block) { systemFree(block); }

// The extra bytes leave room for PlaceAligned to shift the block and store the system address.
// Aligned blocks are counted neither in liveSystemBlocks nor in the statistics.
void* hxHeap::AllocateAligned(size_t size) {
    void* system = SystemRequestWithReserve(size + kAlignedBlockExtra, static_cast<int>(size),
                                            static_cast<int>(size));
    return PlaceAligned(system);
}

void hxHeap::FreeAligned(void* block) { systemFree(SystemAddressOfAligned(block)); }

// The result is 0 for any block, so MemoryAlloc and MemoryFree change the statistics' counts but
// add no bytes to their totals.
int hxHeap::BlockSize(const void*) const { return 0; }

// The two int sizes serve the messages alone; bytes is what is requested.
void* hxHeap::SystemRequestWithReserve(size_t bytes, int printedSize, int errorSize) {
    void* block = systemAlloc(bytes);
    // The reserve is given up so that the request can be tried once more. A new reserve is then
    // sought in what remains, after the retry so that it cannot take the memory the request needs;
    // it may well be smaller than the last.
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
    // A spare is reused only at exactly the same data size. It keeps largestFree, firstFree and
    // onFullList from its last use, which is why MediumAllocate sets all three itself.
    if (sparePage != nullptr && sparePage->dataSize == dataSize) {
        page = sparePage;
        sparePage = nullptr;
    } else {
        size_t bytes = dataSize + kHeapPageHeaderSize + kHeapPageAlignSlack;
        void* system = SystemRequestWithReserve(bytes, static_cast<int>(bytes),
                                                static_cast<int>(dataSize));
        page = static_cast<hxHeapPage*>(system);
        uintptr_t data = reinterpret_cast<uintptr_t>(system) + kHeapPageHeaderSize;
        // Rounds the data address up to a multiple of 8, so an address ending in 0x2C moves to
        // 0x30. The slack in the request covers the up to 7 bytes lost.
        data = (data + 7) & ~static_cast<uintptr_t>(7);
        page->data = reinterpret_cast<uint8_t*>(data);
        page->dataSize = dataSize;
        page->largestFree = 0;
        page->onFullList = 0;
        page->firstFree = nullptr;
        systemRequests++;
    }
    page->next = nullptr;
    page->prev = nullptr;
    livePages++;
    return page;
}

// Keeps one page of the standard size for the next NewPage, which saves a round trip to the system
// when use hovers around a page boundary. The caller must have taken the page off its list or be
// discarding the whole list. The spare does not count as live.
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
    // A reserve already held is kept, whatever its size. Otherwise the request starts at 1 GB and
    // is halved until one succeeds.
    if (defragBlock != nullptr) return;
    // When not even one byte can be had, no reserve is held.
    for (size_t size = size_t{1} << 30; size > 0; size >>= 1) {
        defragBlock = systemAlloc(size);
        if (defragBlock != nullptr) {
            // Whole megabytes, rounded down: 1 GB prints as 1024, and a reserve below 1 MB prints
            // as 0.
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
    // The spare page is neither listed above nor part of this number.
    common->Printf("pages allocated : %d\n", livePages);
}

// ---- memory functions ---------------------------------------------------------------------

void MemoryInit() {
    // The pointer is set once the constructor has finished, so a MemoryAlloc made during
    // construction takes the path without a heap. An earlier heap would be overwritten, not
    // deleted, so shut it down first.
    hxHeap* heap = new hxHeap;
    memoryHeap = heap;
    MemoryClearFrameStats();
}

void MemoryShutdown() {
    hxHeap* heap = memoryHeap;
    // Cleared before the delete, so that a MemoryFree reached from the destructor goes to
    // systemFree instead of a heap being torn down.
    memoryHeap = nullptr;
    delete heap;
}

void MemoryShutdownNoOp() {}

void* MemoryAlloc(size_t size, int) {
    // A request for nothing yields null and is not counted; MemoryFree ignores null in turn, which
    // keeps the counts balanced.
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

// Takes blocks from MemoryAlloc and the functions built on it. An aligned block must go to
// MemoryFreeAligned, because its address is not the one the system handed out.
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

// The text must not be null. An empty text still gets a one-byte block for its terminator, and the
// caller releases the copy with MemoryFree.
char* MemoryCopyString(const char* text) {
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MemoryAlloc(length + 1, 0));
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Without a heap the block has the heap's aligned layout too, not the plain system block: a
// block taken before the heap starts may be freed after it (or the other way), and one layout
// frees right in either state.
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

// Frees build up in the frame record but are taken off the running one, whose smallest and largest
// stay as they were. After allocations of 100 and 40 and a free of the 100, totalAllocs holds
// count 1, total 40 and largest 100, and frameFrees holds count 1 and total 100.
void MemoryCountFree(int size) {
    MemoryUpdateStat(frameFrees, size);
    totalAllocs.count--;
    totalAllocs.total -= size;
}

// ---- size classes ---------------------------------------------------------------------------

namespace {

// A free small block keeps the link to the next one of its size in its first caller bytes.
void* ReadLink(const uint8_t* p) {
    // Copied bytewise, so the address need not be aligned for a pointer.
    void* link;
    std::memcpy(&link, p, sizeof(link));
    return link;
}

void WriteLink(uint8_t* p, void* link) { std::memcpy(p, &link, sizeof(link)); }

hxHeapMediumBlock* MediumBlockOf(void* p) {
    return reinterpret_cast<hxHeapMediumBlock*>(static_cast<uint8_t*>(p) - kMediumHeaderSize);
}

uint8_t* CallerOf(hxHeapMediumBlock* block) {
    return reinterpret_cast<uint8_t*>(block) + kMediumHeaderSize;
}

hxHeapMediumBlock* FirstFree(hxHeapPage* page) {
    return static_cast<hxHeapMediumBlock*>(page->firstFree);
}

// Corrects the head but knows nothing of a tail, so for the open list the caller has to look after
// mediumOpenLast.
void UnlinkPage(hxHeapPage*& first, hxHeapPage* page) {
    if (page->prev != nullptr) {
        page->prev->next = page->next;
    } else {
        first = page->next;
    }
    if (page->next != nullptr) page->next->prev = page->prev;
    page->prev = nullptr;
    page->next = nullptr;
}

void PushPage(hxHeapPage*& first, hxHeapPage* page) {
    page->prev = nullptr;
    page->next = first;
    if (first != nullptr) first->prev = page;
    first = page;
}

// Works on the free links only; prev and next, which join neighbours in address order, stay as
// they are.
void UnlinkFree(hxHeapPage* page, hxHeapMediumBlock* block) {
    if (block->prevFree != nullptr) {
        block->prevFree->nextFree = block->nextFree;
    } else {
        page->firstFree = block->nextFree;
    }
    if (block->nextFree != nullptr) block->nextFree->prevFree = block->prevFree;
    block->prevFree = nullptr;
    block->nextFree = nullptr;
}

void PushFree(hxHeapPage* page, hxHeapMediumBlock* block) {
    block->prevFree = nullptr;
    block->nextFree = FirstFree(page);
    if (block->nextFree != nullptr) block->nextFree->prevFree = block;
    page->firstFree = block;
}

}  // namespace

void* hxHeap::SmallAllocate(uint32_t size) {
    if (size < kSmallMinRequest) size = kSmallMinRequest;
    // Rounds request and two-byte header together up to a multiple of 8. A request of 20 gives 24
    // - 2 = 22 usable bytes and index 2; 22 still fits that class, and 23 moves on to 30 bytes and
    // index 3.
    uint32_t usable = ((size + 9) & ~7u) - kSmallHeaderSize;
    uint32_t index = usable / 8;

    // The most recently freed block of the class is reused first. Its index byte is still in place
    // from when it was carved, so only the marker is renewed.
    if (smallFreeLists[index] != nullptr) {
        uint8_t* block = static_cast<uint8_t*>(smallFreeLists[index]);
        block[1] = kSmallMarker;
        smallFreeLists[index] = ReadLink(block + kSmallHeaderSize);
        return block + kSmallHeaderSize;
    }

    // The rest of the old page is not carved any further. The page moves to smallFullPages and
    // stays there until the destructor, as freed small blocks return to their class list and not
    // to a page.
    if (usable >= pageSize - smallPageOffset) {
        smallPage->next = smallFullPages;
        smallFullPages = smallPage;
        smallPage = NewPage(pageSize);
        smallPageOffset = kSmallFirstOffset;
    }
    uint8_t* block = smallPage->data + smallPageOffset;
    block[0] = static_cast<uint8_t>(index);
    block[1] = kSmallMarker;
    smallPageOffset += usable + kSmallHeaderSize;
    return block + kSmallHeaderSize;
}

void hxHeap::SmallFree(void* p) {
    uint8_t* caller = static_cast<uint8_t*>(p);
    caller[-1] = kFreedMarker;
    uint32_t index = caller[-2];
    // Checked before the index is used on smallFreeLists; a block that fails is put on no list.
    if (index > kSmallMaxIndex) {
        hxLib::commonService->FatalError("SmallFree: invalid memory block");
        return;
    }
    WriteLink(caller, smallFreeLists[index]);
    // The lists hold header addresses, while the link lies in the caller bytes behind the header,
    // as SmallAllocate expects when it takes the block off.
    smallFreeLists[index] = caller - kSmallHeaderSize;
}

void* hxHeap::MediumAllocate(uint32_t size) {
    // Medium sizes include the header, here and in each block's size field. A request of 100
    // becomes 104 plus the header.
    uint32_t needed = ((size + 7) & ~7u) + kMediumHeaderSize;

    hxHeapPage* page = mediumOpenFirst;
    while (page != nullptr && page->largestFree < needed) page = page->next;

    if (page == nullptr) {
        page = NewPage(pageSize);
        PushPage(mediumOpenFirst, page);
        if (mediumOpenLast == nullptr) mediumOpenLast = page;
        page->largestFree = pageSize;
        page->onFullList = 0;
        // The new page starts as a single free block covering all its data, without neighbours, so
        // the common path below can carve it like any other.
        page->firstFree = page->data;
        hxHeapMediumBlock* block = FirstFree(page);
        block->page = page;
        block->size = pageSize & ~7u;
        block->prev = nullptr;
        block->next = nullptr;
        block->prevFree = nullptr;
        block->nextFree = nullptr;
        block->freeBlock = 1;
    }

    void* p = MediumTakeFromPage(page, needed);

    if (page->largestFree >= kMediumSmallestSize) {
        // Rotate the open list to start at this page, the pages ahead of it moving behind.
        if (page != mediumOpenFirst) {
            // With pages A, B, C and B chosen, the list becomes B, C, A, so the next search starts
            // where this one succeeded. The new last page is read from page->prev before that link
            // is cleared.
            mediumOpenLast->next = mediumOpenFirst;
            mediumOpenFirst->prev = mediumOpenLast;
            mediumOpenLast = page->prev;
            mediumOpenLast->next = nullptr;
            page->prev = nullptr;
            mediumOpenFirst = page;
        }
    } else {
        // The tail has to be moved first, since UnlinkPage clears page->prev. For the sole page on
        // the list it becomes null.
        if (page == mediumOpenLast) mediumOpenLast = page->prev;
        UnlinkPage(mediumOpenFirst, page);
        PushPage(mediumFullPages, page);
        page->onFullList = 1;
    }
    return p;
}

void* hxHeap::MediumTakeFromPage(hxHeapPage* page, uint32_t needed) {
    // Looks at the first free block alone, so largestFree must describe that block, and the caller
    // must have checked that it is at least needed bytes.
    hxHeapMediumBlock* free = FirstFree(page);
    hxHeapMediumBlock* taken;
    // A remainder too small to be a block of its own is handed out with the request. The
    // largestFree of 0 then sends the page to the full list in MediumAllocate, until a MediumFree
    // works the value out again.
    if (free->size < needed + kMediumSmallestSize) {
        taken = free;
        UnlinkFree(page, free);
        free->freeBlock = 0;
        page->largestFree = 0;
    } else {
        // Carves from the end, so the free block keeps its address and its place in the free list
        // and merely shrinks. With 4096 bytes free and 128 needed, the taken block starts at
        // offset 3968 and 3968 bytes stay free.
        taken = reinterpret_cast<hxHeapMediumBlock*>(reinterpret_cast<uint8_t*>(free) +
                                                      free->size - needed);
        taken->page = page;
        taken->prev = free;
        taken->next = free->next;
        if (taken->next != nullptr) taken->next->prev = taken;
        taken->prevFree = nullptr;
        taken->nextFree = nullptr;
        taken->size = needed;
        taken->freeBlock = 0;
        free->next = taken;
        free->size -= needed;
        page->largestFree = free->size;
    }
    taken->marker = kMediumMarker;
    return CallerOf(taken);
}

void hxHeap::MediumFree(void* p) {
    static_cast<uint8_t*>(p)[-1] = kFreedMarker;
    hxHeapMediumBlock* block = MediumBlockOf(p);
    hxHeapPage* page = block->page;

    hxHeapMediumBlock* prev = block->prev;
    // A free neighbour in front is already on the free list, so it only grows. The other case
    // files the block itself, and from here on block is the free one in both cases.
    if (prev != nullptr && prev->freeBlock) {
        prev->size += block->size;
        prev->next = block->next;
        if (block->next != nullptr) block->next->prev = prev;
        block = prev;
    } else {
        PushFree(page, block);
        page->largestFree = block->size;
        block->freeBlock = 1;
    }

    hxHeapMediumBlock* next = block->next;
    // Together with the step above this keeps two free blocks from lying side by side. Freeing 128
    // bytes between free blocks of 256 and 64 leaves one of 448.
    if (next != nullptr && next->freeBlock) {
        block->size += next->size;
        block->next = next->next;
        if (next->next != nullptr) next->next->prev = block;
        UnlinkFree(page, next);
    }

    // A merged block larger than the head moves to the front, because MediumTakeFromPage carves
    // from the head and MediumAllocate picks pages by largestFree.
    hxHeapMediumBlock* head = FirstFree(page);
    page->largestFree = head != nullptr ? head->size : 0;
    if (block->size > page->largestFree) {
        page->largestFree = block->size;
        UnlinkFree(page, block);
        PushFree(page, block);
    }

    // A page that came back to the open list with little room is already there: the size
    // it had before this free cannot tell the two lists apart, the flag can.
    if (page->onFullList) {
        page->onFullList = 0;
        UnlinkPage(mediumFullPages, page);
        // Joins at the tail, so MediumAllocate reaches the pages already open first. A page whose
        // blocks are all free also stays on the open list.
        page->prev = mediumOpenLast;
        page->next = nullptr;
        if (mediumOpenLast != nullptr) {
            mediumOpenLast->next = page;
        } else {
            mediumOpenFirst = page;
        }
        mediumOpenLast = page;
    }
}

void* hxHeap::LargeAllocate(uint32_t size) {
    hxHeapPage* page = NewPage(size + kLargeHeaderSize);
    uint8_t* data = page->data;
    // The page's address goes at the start of the header and the marker into its last byte, so the
    // header must be longer than a pointer. LargeFree finds the page through this copy.
    std::memcpy(data, &page, sizeof(page));
    data[kLargeHeaderSize - 1] = kLargeMarker;
    PushPage(largePages, page);
    return data + kLargeHeaderSize;
}

void hxHeap::LargeFree(void* p) {
    uint8_t* caller = static_cast<uint8_t*>(p);
    caller[-1] = kFreedMarker;
    hxHeapPage* page;
    std::memcpy(&page, caller - kLargeHeaderSize, sizeof(page));
    // Unlinked before the release, which may free the page or park it for NewPage, where its links
    // are overwritten.
    UnlinkPage(largePages, page);
    ReleasePage(page);
}

void MemoryDumpCommand(const hxCmdArgs&) {}

void MemoryDumpCompressedCommand(const hxCmdArgs&) {}

void MemoryShowAllocTagsCommand(const hxCmdArgs&) {}
