// The memory functions, their statistics, the aligned-block layout, the heap's pages and its
// reserve block, checked through a system allocator the test controls.
#include "baselib/heap/Heap.h"
#include "baselib/simd/Simd.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// A system allocator that shifts its blocks by a chosen offset (to reach every alignment),
// fills them with a pattern, records every request and can refuse requests above a limit.
struct FakeSystem {
    std::map<void*, void*> real;   // handed-out address -> malloc address
    std::map<void*, size_t> sizes;
    size_t offset = 0;
    size_t refuseAbove = SIZE_MAX;
    int refuseNext = 0;            // refuse this many requests regardless of size
    size_t lastSize = 0;
    void* lastBlock = nullptr;
    void* lastFreed = nullptr;
};
FakeSystem* fake = nullptr;

void* FakeAlloc(size_t size) {
    fake->lastSize = size;
    if (fake->refuseNext > 0) {
        fake->refuseNext--;
        return nullptr;
    }
    if (size > fake->refuseAbove) return nullptr;
    uint8_t* base = static_cast<uint8_t*>(std::malloc(size + fake->offset));
    std::memset(base, 0xAB, size + fake->offset);
    void* block = base + fake->offset;
    fake->real[block] = base;
    fake->sizes[block] = size;
    fake->lastBlock = block;
    return block;
}

void FakeFree(void* block) {
    fake->lastFreed = block;
    auto it = fake->real.find(block);
    ASSERT_NE(it, fake->real.end()) << "freed a block the system never handed out";
    std::free(it->second);
    fake->real.erase(it);
    fake->sizes.erase(block);
}

// Runs each test on a fresh heap over the fake system; the library's heap comes back after.
class HeapTest : public testing::Test {
protected:
    FakeSystem system;

    void SetUp() override {
        MemoryShutdown();
        fake = &system;
        MemorySetSystemHooks(FakeAlloc, FakeFree);
        TestCommon().Clear();
    }
    void TearDown() override {
        MemoryShutdown();
        EXPECT_TRUE(system.real.empty()) << system.real.size() << " system blocks leaked";
        MemorySetSystemHooks(nullptr, nullptr);
        fake = nullptr;
        MemoryInit();
    }
};

bool SameStats(const hxMemoryStats& a, const hxMemoryStats& b) {
    return a.count == b.count && a.smallest == b.smallest && a.largest == b.largest &&
           a.total == b.total;
}

}  // namespace

TEST_F(HeapTest, AllocOfZeroReturnsNullAndCountsNothing) {
    MemoryInit();
    hxMemoryStats totalBefore, allocsBefore, freesBefore;
    MemoryGetStats(totalBefore);
    MemoryGetFrameStats(allocsBefore, freesBefore);
    int liveBefore = MemoryHeap()->liveSystemBlocks;

    EXPECT_EQ(MemoryAlloc(0, 3), nullptr);
    EXPECT_EQ(MemoryClearedAlloc(0, 4), nullptr);
    EXPECT_EQ(MemoryAllocAligned(0, 21), nullptr);
    MemoryFree(nullptr);
    MemoryFreeAligned(nullptr);

    hxMemoryStats total, allocs, frees;
    MemoryGetStats(total);
    MemoryGetFrameStats(allocs, frees);
    EXPECT_TRUE(SameStats(total, totalBefore));
    EXPECT_TRUE(SameStats(allocs, allocsBefore));
    EXPECT_TRUE(SameStats(frees, freesBefore));
    EXPECT_EQ(MemoryHeap()->liveSystemBlocks, liveBefore);
}

TEST_F(HeapTest, FrameAndTotalStatisticsCountBlocksOfSizeZero) {
    MemoryInit();
    hxMemoryStats allocs, frees, total, totalBefore;
    MemoryGetFrameStats(allocs, frees);
    EXPECT_TRUE(SameStats(allocs, hxMemoryStats{0, 0x0FFFFFFF, -1, 0}));
    EXPECT_TRUE(SameStats(frees, hxMemoryStats{0, 0x0FFFFFFF, -1, 0}));
    MemoryGetStats(totalBefore);

    void* block = MemoryAlloc(100, 3);
    EXPECT_EQ(MemoryHeap()->liveSystemBlocks, 1);
    MemoryFree(block);
    EXPECT_EQ(MemoryHeap()->liveSystemBlocks, 0);

    MemoryGetFrameStats(allocs, frees);
    MemoryGetStats(total);
    EXPECT_TRUE(SameStats(allocs, hxMemoryStats{1, 0, 0, 0}));
    EXPECT_TRUE(SameStats(frees, hxMemoryStats{1, 0, 0, 0}));
    EXPECT_EQ(total.count, totalBefore.count);

    MemoryClearFrameStats();
    MemoryGetFrameStats(allocs, frees);
    EXPECT_TRUE(SameStats(allocs, hxMemoryStats{0, 0x0FFFFFFF, -1, 0}));
}

TEST_F(HeapTest, StatUpdateTracksSmallestLargestAndTotal) {
    hxMemoryStats s = {0, 0x0FFFFFFF, -1, 0};
    for (int size : {40, 8, 300}) MemoryUpdateStat(s, size);
    EXPECT_TRUE(SameStats(s, hxMemoryStats{3, 8, 300, 348}));
}

TEST_F(HeapTest, ClearedAllocAndCopyStringWithAndWithoutHeap) {
    for (bool withHeap : {false, true}) {
        if (withHeap) MemoryInit();
        auto* bytes = static_cast<uint8_t*>(MemoryClearedAlloc(77, 4));
        for (int i = 0; i < 77; i++) ASSERT_EQ(bytes[i], 0) << i;
        MemoryFree(bytes);

        char* copy = MemoryCopyString("lexer text");
        EXPECT_STREQ(copy, "lexer text");
        EXPECT_EQ(system.lastSize, 11u);
        MemoryFree(copy);
        char* empty = MemoryCopyString("");
        EXPECT_STREQ(empty, "");
        MemoryFree(empty);
    }
}

// Every alignment of the system address, in both heap states: the block is 16-byte aligned,
// its system address sits between a pointer's size and the extra bytes before it, it fits
// in the system block, and freeing passes exactly that system address back.
TEST_F(HeapTest, AlignedBlocksHaveOneLayoutInBothStates) {
    for (bool withHeap : {false, true}) {
        system.offset = 0;   // pages want the system allocator's own alignment
        if (withHeap) MemoryInit();
        for (size_t offset = 0; offset < 16; offset++) {
            system.offset = offset;
            const size_t size = 40;
            auto* block = static_cast<uint8_t*>(MemoryAllocAligned(size, 21));
            uint8_t* sys = static_cast<uint8_t*>(system.lastBlock);
            ASSERT_EQ(system.lastSize, size + kAlignedBlockExtra);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
            ptrdiff_t back = block - sys;
            EXPECT_GE(back, static_cast<ptrdiff_t>(kAlignedHeaderSize)) << offset;
            EXPECT_LE(back, static_cast<ptrdiff_t>(kAlignedBlockExtra - 1)) << offset;
            EXPECT_LE(block + size, sys + size + kAlignedBlockExtra);
            std::memset(block, 0x5A, size);
            MemoryFreeAligned(block);
            EXPECT_EQ(system.lastFreed, sys);
        }
    }
}

TEST_F(HeapTest, AlignedBlockSurvivesAChangeOfHeapState) {
    MemoryInit();
    void* fromHeap = MemoryAllocAligned(64, 22);
    void* sysA = system.lastBlock;
    MemoryShutdown();
    void* withoutHeap = MemoryAllocAligned(64, 22);
    void* sysB = system.lastBlock;
    MemoryFreeAligned(fromHeap);
    EXPECT_EQ(system.lastFreed, sysA);
    MemoryInit();
    MemoryFreeAligned(withoutHeap);
    EXPECT_EQ(system.lastFreed, sysB);
}

TEST_F(HeapTest, FailedRequestsAreFatal) {
    struct Case {
        bool withHeap;
        int which;   // 0 Alloc, 1 ClearedAlloc, 2 CopyString, 3 AllocAligned
        std::string text;
    };
    const Case cases[] = {
        {false, 0, "Out of memory"}, {false, 1, "Out of memory"}, {false, 2, "Out of memory"},
        {false, 3, "Out of memory"}, {true, 0, "Out of memory"},  {true, 1, "Out of memory"},
        {true, 2, "Out of memory"},  {true, 3, "malloc failure for 500"},
    };
    for (const Case& c : cases) {
        if (c.withHeap && MemoryHeap() == nullptr) MemoryInit();
        TestCommon().Clear();
        system.refuseNext = 1;
        switch (c.which) {
            case 0: EXPECT_THROW(MemoryAlloc(500, 3), hxTestFatalError); break;
            case 1: EXPECT_THROW(MemoryClearedAlloc(500, 3), hxTestFatalError); break;
            case 2: EXPECT_THROW(MemoryCopyString("abc"), hxTestFatalError); break;
            case 3: EXPECT_THROW(MemoryAllocAligned(500, 20), hxTestFatalError); break;
        }
        ASSERT_EQ(TestCommon().errors.size(), 1u);
        EXPECT_EQ(TestCommon().errors[0], c.text) << c.withHeap << c.which;
    }
}

TEST_F(HeapTest, ReserveBlockHalvesUntilGrantedAndIsGivenUpOnce) {
    MemoryInit();
    hxHeap* heap = MemoryHeap();
    EXPECT_EQ(heap->defragBlock, nullptr);
    system.refuseAbove = 5u << 20;
    MemoryReserveDefragBlock();
    EXPECT_EQ(TestCommon().printed, "Allocated a 4 mb defrag block\n");
    ASSERT_NE(heap->defragBlock, nullptr);
    void* firstReserve = heap->defragBlock;
    MemoryReserveDefragBlock();   // already held: nothing happens
    EXPECT_EQ(heap->defragBlock, firstReserve);

    // One refused request: the reserve goes, the retry succeeds, a new reserve is taken.
    TestCommon().Clear();
    system.refuseNext = 1;
    void* block = MemoryAllocAligned(1000, 20);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(TestCommon().printed,
              "Freeing defragBlock on alloc of 1000.\nAllocated a 4 mb defrag block\n");
    EXPECT_NE(heap->defragBlock, nullptr);
    MemoryFreeAligned(block);

    // A page request prints the system size on release and the data size in the error.
    TestCommon().Clear();
    system.refuseNext = 2;
    const uint32_t dataSize = 5000;
    EXPECT_THROW(heap->NewPage(dataSize), hxTestFatalError);
    const int systemBytes = static_cast<int>(dataSize + kHeapPageHeaderSize + kHeapPageAlignSlack);
    EXPECT_EQ(TestCommon().printed, "Freeing defragBlock on alloc of " +
                                        std::to_string(systemBytes) +
                                        ".\nAllocated a 4 mb defrag block\n");
    ASSERT_EQ(TestCommon().errors.size(), 1u);
    EXPECT_EQ(TestCommon().errors[0], "malloc failure for 5000");
}

TEST_F(HeapTest, ReserveIsNotHeldWhenNothingCanBeHad) {
    MemoryInit();
    system.refuseAbove = 0;
    MemoryReserveDefragBlock();
    EXPECT_EQ(MemoryHeap()->defragBlock, nullptr);
    EXPECT_EQ(TestCommon().printed, "");
}

TEST_F(HeapTest, InitTakesOneSmallPage) {
    MemoryInit();
    hxHeap* heap = MemoryHeap();
    EXPECT_EQ(heap->livePages, 1);
    EXPECT_EQ(heap->pageRequests, 1);
    EXPECT_EQ(heap->systemRequests, 1);
    EXPECT_EQ(heap->pageSize, kHeapPageSize);
    EXPECT_EQ(heap->smallPageOffset, kSmallFirstOffset);
    EXPECT_EQ(system.lastSize, kHeapPageSize + kHeapPageHeaderSize + kHeapPageAlignSlack);
    EXPECT_EQ(heap->defragBlock, nullptr);
    ASSERT_NE(heap->smallPage, nullptr);
    uint8_t* start = reinterpret_cast<uint8_t*>(heap->smallPage);
    EXPECT_GE(heap->smallPage->data, start + kHeapPageHeaderSize);
    EXPECT_LE(heap->smallPage->data, start + kHeapPageHeaderSize + kHeapPageAlignSlack);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(heap->smallPage->data) % 8, 0u);
}

TEST_F(HeapTest, OneFullSizePageIsKeptAsSpare) {
    MemoryInit();
    hxHeap* heap = MemoryHeap();
    hxHeapPage* a = heap->NewPage(heap->pageSize);
    hxHeapPage* b = heap->NewPage(heap->pageSize);
    hxHeapPage* odd = heap->NewPage(1000);
    EXPECT_EQ(heap->livePages, 4);
    EXPECT_EQ(heap->systemRequests, 4);

    heap->ReleasePage(a);
    EXPECT_EQ(heap->sparePage, a);
    EXPECT_EQ(system.real.count(a), 1u);
    heap->ReleasePage(b);
    EXPECT_EQ(heap->sparePage, a);
    EXPECT_EQ(system.real.count(b), 0u);
    heap->ReleasePage(odd);
    EXPECT_EQ(system.real.count(odd), 0u);
    EXPECT_EQ(heap->livePages, 1);

    // A request of another size leaves the spare alone; the full size takes it back.
    hxHeapPage* other = heap->NewPage(2000);
    EXPECT_EQ(heap->sparePage, a);
    hxHeapPage* again = heap->NewPage(heap->pageSize);
    EXPECT_EQ(again, a);
    EXPECT_EQ(heap->sparePage, nullptr);
    EXPECT_EQ(heap->pageRequests, 6);
    EXPECT_EQ(heap->systemRequests, 5);
    heap->ReleasePage(other);
    heap->ReleasePage(again);
}

TEST_F(HeapTest, ShutdownWithoutHeapDoesNothing) {
    EXPECT_EQ(MemoryHeap(), nullptr);
    MemoryShutdown();
    MemoryShutdownNoOp();
    EXPECT_EQ(MemoryHeap(), nullptr);
    EXPECT_TRUE(system.real.empty());
}

TEST(SimdTest, GenericProcessorCopiesAndFills) {
    ASSERT_NE(activeSIMD, nullptr);
    EXPECT_EQ(activeSIMD, genericSIMD);
    EXPECT_EQ(activeSIMD->cpuid, 2);
    EXPECT_STREQ(activeSIMD->GetName(), "generic code");

    activeSIMD->Memset(nullptr, 0, 0);
    activeSIMD->Memcpy(nullptr, nullptr, 0);
    uint8_t buffer[37];
    for (int value : {-1, 0, 1, 0x1234}) {
        activeSIMD->Memset(buffer, value, 36);
        for (int i = 0; i < 36; i++) ASSERT_EQ(buffer[i], static_cast<uint8_t>(value & 0xFF));
    }
    uint8_t source[37];
    for (int i = 0; i < 37; i++) source[i] = static_cast<uint8_t>(i * 7);
    buffer[36] = 0xEE;
    activeSIMD->Memcpy(buffer, source, 36);
    EXPECT_EQ(std::memcmp(buffer, source, 36), 0);
    EXPECT_EQ(buffer[36], 0xEE);
}

TEST(SimdTest, ReleaseClearsAndCreateRestores) {
    hxSIMD::Release();
    EXPECT_EQ(activeSIMD, nullptr);
    EXPECT_EQ(genericSIMD, nullptr);
    EXPECT_EQ(cpuSIMD, nullptr);
    hxSIMD::Release();   // twice is harmless
    hxSIMD::CreateGeneric();
    EXPECT_EQ(activeSIMD, genericSIMD);
    EXPECT_EQ(cpuSIMD, nullptr);
    // The generic object doubling as cpuSIMD is deleted once.
    cpuSIMD = genericSIMD;
    hxSIMD::Release();
    EXPECT_EQ(cpuSIMD, nullptr);
    hxSIMD::CreateGeneric();
}
