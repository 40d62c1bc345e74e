// The library's memory functions and hxHeap, which counts their blocks, keeps the statistics,
// owns the pages of the small, medium and large size classes and holds a reserve block.
#pragma once

#include <cstddef>
#include <cstdint>

class hxCmdArgs;

// Count, smallest, largest and total of a kind of memory event.
struct hxMemoryStats {
    int32_t count;
    int32_t smallest;
    int32_t largest;
    int32_t total;
};
static_assert(sizeof(hxMemoryStats) == 16);

// The header at the start of every page's system block.
struct hxHeapPage {
    uint8_t* data;          // first 8-byte aligned address past this header
    uint32_t dataSize;      // requested data bytes
    hxHeapPage* next;
    hxHeapPage* prev;
    uint32_t largestFree;   // medium pages: size of the first block of the free chain
    uint32_t onFullList;    // medium pages: 1 while on the list of pages without room
    void* firstFree;        // medium pages: head of the free chain
};
static_assert(sizeof(hxHeapPage) == 48, "the flag sits in the padding after largestFree");

// Sizes that follow from pointer-sized fields (a 32-bit build would have 24-byte page
// headers, 20 extra bytes for aligned blocks and 65512-byte pages).
constexpr size_t kHeapPageHeaderSize = sizeof(hxHeapPage);
constexpr size_t kHeapPageAlignSlack = 7;
constexpr uint32_t kHeapPageSize = 65536 - kHeapPageHeaderSize;
static_assert(kHeapPageSize % 8 == 0, "small blocks rely on an 8-byte multiple");

// An aligned block keeps its system address in the pointer just before it, in every state of
// the heap, so MemoryFreeAligned always finds the right system block.
constexpr size_t kAlignedAlignment = 16;
constexpr size_t kAlignedHeaderSize = sizeof(void*);
constexpr size_t kAlignedBlockExtra = kAlignedAlignment + kAlignedHeaderSize;

// Small class: a 2-byte header (size index, marker) before the caller's bytes. Requests
// below a pointer's size are raised to it, so a freed block can hold its free-list link.
constexpr uint32_t kSmallHeaderSize = 2;
constexpr uint32_t kSmallFirstOffset = 6;   // puts every caller address on 8 bytes
constexpr uint32_t kSmallMinRequest = sizeof(void*);
constexpr uint32_t kSmallMaxIndex = 32;
constexpr uint32_t kSmallListCount = kSmallMaxIndex + 1;
constexpr uint32_t kSmallMaxRequest = kSmallMaxIndex * 8 + 8 - kSmallHeaderSize;  // 262

// Medium class: a header with its marker in the last byte, just before the caller's address.
struct hxHeapMediumBlock {
    hxHeapPage* page;
    uint32_t size;                 // whole block, header included, a multiple of 8
    hxHeapMediumBlock* prev;       // neighbours in address order within the page
    hxHeapMediumBlock* next;
    hxHeapMediumBlock* prevFree;   // the page's chain of free blocks
    hxHeapMediumBlock* nextFree;
    uint32_t freeBlock;
    uint8_t reserved[3];
    uint8_t marker;
};
static_assert(sizeof(hxHeapMediumBlock) == 56 && offsetof(hxHeapMediumBlock, marker) == 55);
constexpr uint32_t kMediumHeaderSize = sizeof(hxHeapMediumBlock);
// A free block worth keeping: 256 bytes past its header.
constexpr uint32_t kMediumSmallestSize = 256 + kMediumHeaderSize;
constexpr uint32_t kMediumMaxRequest = kHeapPageSize - kMediumHeaderSize;

// Large class: the page pointer, then the marker in the header's last byte.
constexpr uint32_t kLargeHeaderSize = 2 * sizeof(void*);

constexpr uint8_t kSmallMarker = 0xAA;
constexpr uint8_t kMediumMarker = 0xBB;
constexpr uint8_t kLargeMarker = 0xCC;
constexpr uint8_t kFreedMarker = 0xDD;

class hxHeap {
public:
    hxHeap();
    ~hxHeap();
    hxHeap(const hxHeap&) = delete;
    hxHeap& operator=(const hxHeap&) = delete;

    void Init();

    // Counted system blocks; every block comes from the system allocator.
    void* Allocate(size_t size);
    void Free(void* block);
    void* AllocateAligned(size_t size);
    void FreeAligned(void* block);
    // The heap does not read the system allocator's sizes, so every block answers 0.
    int BlockSize(const void* block) const;

    hxHeapPage* NewPage(uint32_t dataSize);
    void ReleasePage(hxHeapPage* page);
    void FreePageMemory(hxHeapPage* page);
    void DropSparePage();
    void ReserveDefragBlock();
    void PrintPages() const;

    // Size classes.
    void* SmallAllocate(uint32_t size);
    void SmallFree(void* p);
    void* MediumAllocate(uint32_t size);
    void* MediumTakeFromPage(hxHeapPage* page, uint32_t needed);
    void MediumFree(void* p);
    void* LargeAllocate(uint32_t size);
    void LargeFree(void* p);

    void* smallFreeLists[kSmallListCount];
    hxHeapPage* smallPage;
    uint32_t smallPageOffset;
    hxHeapPage* smallFullPages;
    hxHeapPage* mediumOpenFirst;
    hxHeapPage* mediumOpenLast;
    hxHeapPage* mediumFullPages;
    hxHeapPage* largePages;
    hxHeapPage* sparePage;
    int livePages;
    uint32_t pageSize;
    int pageRequests;
    int systemRequests;
    int liveSystemBlocks;
    void* defragBlock;

private:
    // A system request of the heap; on failure gives up the defrag block once and retries.
    void* SystemRequestWithReserve(size_t bytes, int printedSize, int errorSize);
};

// The system allocator behind every memory function. The engine deliverable installs its own
// pair; null restores malloc and free.
using hxSystemAllocFn = void* (*)(size_t size);
using hxSystemFreeFn = void (*)(void* block);
void MemorySetSystemHooks(hxSystemAllocFn allocFn, hxSystemFreeFn freeFn);

// The global heap; null before MemoryInit and after MemoryShutdown.
hxHeap* MemoryHeap();

void MemoryInit();
void MemoryShutdown();
void MemoryShutdownNoOp();

// The tag names the kind of allocation; it is accepted and ignored.
void* MemoryAlloc(size_t size, int tag);
void* MemoryClearedAlloc(size_t size, int tag);
void MemoryFree(void* block);
void* MemoryAllocAligned(size_t size, int tag);
void MemoryFreeAligned(void* block);
char* MemoryCopyString(const char* text);

void MemoryClearFrameStats();
void MemoryGetFrameStats(hxMemoryStats& allocs, hxMemoryStats& frees);
void MemoryGetStats(hxMemoryStats& stats);
void MemoryReserveDefragBlock();

// Console commands "memoryDump", "memoryDumpCompressed" and "showMemAlloc". Blocks keep no
// owner or tag record here (tags are ignored), so there is nothing to dump or list: they do nothing.
void MemoryDumpCommand(const hxCmdArgs& args);
void MemoryDumpCompressedCommand(const hxCmdArgs& args);
void MemoryShowAllocTagsCommand(const hxCmdArgs& args);

void MemoryUpdateStat(hxMemoryStats& stats, int size);
void MemoryCountAlloc(int size);
void MemoryCountFree(int size);
