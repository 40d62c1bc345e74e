// The memory functions, their statistics, the aligned-block layout, the heap's pages and its
// reserve block, checked through a system allocator the test controls.
#include "baselib/heap/Heap.h"
#include "baselib/simd/Simd.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// A system allocator that shifts its blocks by a chosen offset (to reach every alignment),
// fills them with a pattern, records every request and can refuse requests above a limit.
struct FakeSystem {
    // FakeFree needs the malloc address, which differs from the handed-out one whenever offset is
    // not 0. An entry left here at the end of a test is a leak.
    std::map<void*, void*> real;   // handed-out address -> malloc address
    std::map<void*, size_t> sizes;
    size_t offset = 0;
    // The default lets every size through; 0 refuses any request that is not empty.
    size_t refuseAbove = SIZE_MAX;
    int refuseNext = 0;            // refuse this many requests regardless of size
    size_t lastSize = 0;
    void* lastBlock = nullptr;
    void* lastFreed = nullptr;
};
// The hooks are plain functions without a context argument, so they reach the running test's
// FakeSystem through this pointer. It must be set whenever they can be called.
FakeSystem* fake = nullptr;

void* FakeAlloc(size_t size) {
    // Recorded before either refusal, so lastSize also shows requests that failed.
    fake->lastSize = size;
    // The counted refusals come first, and each uses up one count even if the size limit would
    // have refused the request as well.
    if (fake->refuseNext > 0) {
        fake->refuseNext--;
        return nullptr;
    }
    if (size > fake->refuseAbove) return nullptr;
    uint8_t* base = static_cast<uint8_t*>(std::malloc(size + fake->offset));
    // The non-zero fill makes a missing clear visible to the cleared-allocation test, which could
    // otherwise pass on memory that happened to be zero.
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
    // A failed ASSERT returns from this function at once, so an unknown address never reaches the
    // dereference of it or std::free.
    ASSERT_NE(it, fake->real.end()) << "freed a block the system never handed out";
    std::free(it->second);
    fake->real.erase(it);
    fake->sizes.erase(block);
}

// Runs each test on a fresh heap over the fake system; the library's heap comes back after.
class HeapTest : public testing::Test {
protected:
    // The framework builds a new fixture for each test, so offsets, refusals and records start
    // from their defaults every time.
    FakeSystem system;

    void SetUp() override {
        // The existing heap has to go while the hooks it was built with are still set; otherwise
        // its pages would later be handed to FakeFree, which does not know them. The test body
        // then starts without a heap and calls MemoryInit itself when it wants one.
        MemoryShutdown();
        fake = &system;
        MemorySetSystemHooks(FakeAlloc, FakeFree);
        TestCommon().Clear();
    }
    void TearDown() override {
        // The shutdown runs while the fake is still connected, so that the heap's pages go back to
        // it before the leak check. The pointer is cleared after the hooks are replaced, and
        // MemoryInit comes last to build the new heap without the fake.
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
    // MemoryInit may already have changed the statistics, so the test compares against a snapshot
    // instead of fixed numbers.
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
    // The empty state has a very large smallest and a largest of -1, so the first recorded size
    // replaces both.
    EXPECT_TRUE(SameStats(allocs, hxMemoryStats{0, 0x0FFFFFFF, -1, 0}));
    EXPECT_TRUE(SameStats(frees, hxMemoryStats{0, 0x0FFFFFFF, -1, 0}));
    MemoryGetStats(totalBefore);

    void* block = MemoryAlloc(100, 3);
    // The page that MemoryInit took is not part of this count: one allocation after it gives
    // exactly 1.
    EXPECT_EQ(MemoryHeap()->liveSystemBlocks, 1);
    MemoryFree(block);
    EXPECT_EQ(MemoryHeap()->liveSystemBlocks, 0);

    MemoryGetFrameStats(allocs, frees);
    MemoryGetStats(total);
    // The 100 bytes do not show up: the block is counted once with size 0, which leaves smallest,
    // largest and total at 0. The free is recorded the same way.
    EXPECT_TRUE(SameStats(allocs, hxMemoryStats{1, 0, 0, 0}));
    EXPECT_TRUE(SameStats(frees, hxMemoryStats{1, 0, 0, 0}));
    // The totals go down again on a free, unlike the frame statistics, which keep allocations and
    // frees apart until they are cleared.
    EXPECT_EQ(total.count, totalBefore.count);

    MemoryClearFrameStats();
    MemoryGetFrameStats(allocs, frees);
    EXPECT_TRUE(SameStats(allocs, hxMemoryStats{0, 0x0FFFFFFF, -1, 0}));
}

TEST_F(HeapTest, StatUpdateTracksSmallestLargestAndTotal) {
    hxMemoryStats s = {0, 0x0FFFFFFF, -1, 0};
    // 40 replaces both start values, 8 lowers smallest, 300 raises largest, and the total is 40 +
    // 8 + 300 = 348.
    for (int size : {40, 8, 300}) MemoryUpdateStat(s, size);
    EXPECT_TRUE(SameStats(s, hxMemoryStats{3, 8, 300, 348}));
}

TEST_F(HeapTest, ClearedAllocAndCopyStringWithAndWithoutHeap) {
    // The state without a heap has to come first, because nothing in the loop shuts the heap down
    // again.
    for (bool withHeap : {false, true}) {
        if (withHeap) MemoryInit();
        auto* bytes = static_cast<uint8_t*>(MemoryClearedAlloc(77, 4));
        for (int i = 0; i < 77; i++) ASSERT_EQ(bytes[i], 0) << i;
        MemoryFree(bytes);

        char* copy = MemoryCopyString("lexer text");
        EXPECT_STREQ(copy, "lexer text");
        // Ten characters and the terminator. The system sees exactly 11 bytes in both states, so
        // no header is added to such a block.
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
        // Shifting the system address through 0 to 15 reaches every remainder modulo 16, including
        // addresses that are already aligned and still need room for the header.
        for (size_t offset = 0; offset < 16; offset++) {
            system.offset = offset;
            const size_t size = 40;
            auto* block = static_cast<uint8_t*>(MemoryAllocAligned(size, 21));
            uint8_t* sys = static_cast<uint8_t*>(system.lastBlock);
            ASSERT_EQ(system.lastSize, size + kAlignedBlockExtra);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
            // The distance from the system address to the block. The lower bound leaves room for
            // the stored address, and the upper bound keeps the end of the block inside the extra
            // bytes that were requested.
            ptrdiff_t back = block - sys;
            EXPECT_GE(back, static_cast<ptrdiff_t>(kAlignedHeaderSize)) << offset;
            EXPECT_LE(back, static_cast<ptrdiff_t>(kAlignedBlockExtra - 1)) << offset;
            EXPECT_LE(block + size, sys + size + kAlignedBlockExtra);
            // Writing every byte of the block before freeing it shows that the stored system
            // address lies outside the caller's bytes.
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
    // This block was made with a heap and is freed without one. It works because the system
    // address is found from the block itself, not from any heap state.
    MemoryFreeAligned(fromHeap);
    EXPECT_EQ(system.lastFreed, sysA);
    MemoryInit();
    // The opposite case: the new heap has never seen this block and must still pass its address
    // back unchanged.
    MemoryFreeAligned(withoutHeap);
    EXPECT_EQ(system.lastFreed, sysB);
}

TEST_F(HeapTest, FailedRequestsAreFatal) {
    struct Case {
        bool withHeap;
        int which;   // 0 Alloc, 1 ClearedAlloc, 2 CopyString, 3 AllocAligned
        std::string text;
    };
    // Just the aligned allocation with a heap names the size in its error. The cases without a
    // heap come first, since the loop creates the heap once and keeps it.
    const Case cases[] = {
        {false, 0, "Out of memory"}, {false, 1, "Out of memory"}, {false, 2, "Out of memory"},
        {false, 3, "Out of memory"}, {true, 0, "Out of memory"},  {true, 1, "Out of memory"},
        {true, 2, "Out of memory"},  {true, 3, "malloc failure for 500"},
    };
    for (const Case& c : cases) {
        if (c.withHeap && MemoryHeap() == nullptr) MemoryInit();
        // Each case must leave exactly one error, so those of the case before are dropped first.
        TestCommon().Clear();
        // One refusal is enough even with a heap: no reserve block is held in this test, so there
        // is nothing to give up before failing.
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
    // The limit of 5 MB makes the larger attempts fail, and 4 MB is the first halved size under
    // it. It stays in force, so each later reserve in this test is 4 MB too.
    system.refuseAbove = 5u << 20;
    MemoryReserveDefragBlock();
    EXPECT_EQ(TestCommon().printed, "Allocated a 4 mb defrag block\n");
    ASSERT_NE(heap->defragBlock, nullptr);
    void* firstReserve = heap->defragBlock;
    MemoryReserveDefragBlock();   // already held: nothing happens
    EXPECT_EQ(heap->defragBlock, firstReserve);

    // One refused request: the reserve goes, the retry succeeds, a new reserve is taken.
    TestCommon().Clear();
    // The count is used up by the block's own request, which leaves the retry and the new reserve
    // to succeed.
    system.refuseNext = 1;
    void* block = MemoryAllocAligned(1000, 20);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(TestCommon().printed,
              "Freeing defragBlock on alloc of 1000.\nAllocated a 4 mb defrag block\n");
    EXPECT_NE(heap->defragBlock, nullptr);
    MemoryFreeAligned(block);

    // A page request prints the system size on release and the data size in the error.
    TestCommon().Clear();
    // The two refusals hit the request and its retry. The reserve taken afterwards is granted,
    // which is why its message still appears although the page request ends in a fatal error.
    system.refuseNext = 2;
    const uint32_t dataSize = 5000;
    EXPECT_THROW(heap->NewPage(dataSize), hxTestFatalError);
    // The release message shows what was asked of the system: 5000 plus the page header and the
    // alignment slack. The error shows the plain 5000.
    const int systemBytes = static_cast<int>(dataSize + kHeapPageHeaderSize + kHeapPageAlignSlack);
    EXPECT_EQ(TestCommon().printed, "Freeing defragBlock on alloc of " +
                                        std::to_string(systemBytes) +
                                        ".\nAllocated a 4 mb defrag block\n");
    ASSERT_EQ(TestCommon().errors.size(), 1u);
    EXPECT_EQ(TestCommon().errors[0], "malloc failure for 5000");
}

TEST_F(HeapTest, ReserveIsNotHeldWhenNothingCanBeHad) {
    MemoryInit();
    // Set after MemoryInit, which needs a page of its own. From here every halved attempt fails,
    // and the search must end quietly, with no block, message or error.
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
    // The system block holds the page header, the data and some slack, so that the start of the
    // data can be moved up to an 8-byte boundary.
    EXPECT_EQ(system.lastSize, kHeapPageSize + kHeapPageHeaderSize + kHeapPageAlignSlack);
    EXPECT_EQ(heap->defragBlock, nullptr);
    ASSERT_NE(heap->smallPage, nullptr);
    uint8_t* start = reinterpret_cast<uint8_t*>(heap->smallPage);
    // The header sits at the front of the system block, and the data follows it after at most the
    // slack bytes.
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
    // The three pages here and the small page from MemoryInit.
    EXPECT_EQ(heap->livePages, 4);
    EXPECT_EQ(heap->systemRequests, 4);

    heap->ReleasePage(a);
    EXPECT_EQ(heap->sparePage, a);
    // The page pointer is also the address of the system block, so this lookup tells whether the
    // system still holds it.
    EXPECT_EQ(system.real.count(a), 1u);
    // The spare place is taken by a, so b goes back to the system at once.
    heap->ReleasePage(b);
    EXPECT_EQ(heap->sparePage, a);
    EXPECT_EQ(system.real.count(b), 0u);
    heap->ReleasePage(odd);
    EXPECT_EQ(system.real.count(odd), 0u);
    // The spare does not count as live although its memory is still held; what remains is the
    // small page.
    EXPECT_EQ(heap->livePages, 1);

    // A request of another size leaves the spare alone; the full size takes it back.
    hxHeapPage* other = heap->NewPage(2000);
    EXPECT_EQ(heap->sparePage, a);
    // Taking the spare counts as a page request but not as a system request. That gives 6 page
    // requests (the first page, a, b, odd, other, again) against 5 system requests.
    hxHeapPage* again = heap->NewPage(heap->pageSize);
    EXPECT_EQ(again, a);
    EXPECT_EQ(heap->sparePage, nullptr);
    EXPECT_EQ(heap->pageRequests, 6);
    EXPECT_EQ(heap->systemRequests, 5);
    heap->ReleasePage(other);
    // This makes the page the spare once more. The shutdown in TearDown has to free it, or the
    // leak check fails.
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

    // With a count of 0, neither call may touch its null pointers.
    activeSIMD->Memset(nullptr, 0, 0);
    activeSIMD->Memcpy(nullptr, nullptr, 0);
    uint8_t buffer[37];
    // Memset uses just the low byte of the value: 0x1234 fills with 0x34, and -1 with 0xFF.
    for (int value : {-1, 0, 1, 0x1234}) {
        activeSIMD->Memset(buffer, value, 36);
        for (int i = 0; i < 36; i++) ASSERT_EQ(buffer[i], static_cast<uint8_t>(value & 0xFF));
    }
    uint8_t source[37];
    // The largest value is 36 * 7 = 252, so all source bytes differ and a misplaced byte shows in
    // the comparison.
    for (int i = 0; i < 37; i++) source[i] = static_cast<uint8_t>(i * 7);
    // A guard after the 36 copied bytes; a copy that runs one byte too far would overwrite it with
    // 252.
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
    // Release leaves activeSIMD null, so the generic object is created again for whatever runs
    // next.
    hxSIMD::CreateGeneric();
}

// ---- size classes -------------------------------------------------------------------------

namespace {

// Pages of one doubly linked list, checking the links on the way.
std::vector<hxHeapPage*> ListPages(hxHeapPage* first, hxHeapPage* last = nullptr) {
    std::vector<hxHeapPage*> pages;
    hxHeapPage* prev = nullptr;
    for (hxHeapPage* p = first; p != nullptr; p = p->next) {
        EXPECT_EQ(p->prev, prev);
        pages.push_back(p);
        prev = p;
        // A list that loops back on itself would never reach null; the limit ends the walk.
        if (pages.size() > 10000) break;
    }
    // A caller without a tail pointer leaves out last, and the tail is then not checked. For an
    // empty list last must be null too.
    if (last != nullptr || first == nullptr) {
        EXPECT_EQ(last, prev);
    }
    return pages;
}

// Every medium page is on exactly one list; in each page the blocks tile the data, the free
// chain holds exactly the free blocks, no two free blocks are neighbours, and largestFree is
// the size of the chain's head (or 0).
void CheckMedium(hxHeap* heap) {
    auto open = ListPages(heap->mediumOpenFirst, heap->mediumOpenLast);
    auto full = ListPages(heap->mediumFullPages);
    std::set<hxHeapPage*> seen;
    for (auto* p : open) ASSERT_TRUE(seen.insert(p).second);
    for (auto* p : full) ASSERT_TRUE(seen.insert(p).second) << "page on both lists";
    for (hxHeapPage* page : seen) {
        std::set<hxHeapMediumBlock*> freeBlocks;
        // The offset where the next block has to start. Comparing it with each block's address
        // finds both gaps and overlaps, and at the end it must equal the data size rounded down to
        // 8.
        uint32_t covered = 0;
        hxHeapMediumBlock* prev = nullptr;
        for (auto* b = reinterpret_cast<hxHeapMediumBlock*>(page->data); b != nullptr; b = b->next) {
            ASSERT_EQ(b->page, page);
            ASSERT_EQ(b->prev, prev);
            ASSERT_EQ(reinterpret_cast<uint8_t*>(b), page->data + covered);
            if (b->freeBlock) {
                freeBlocks.insert(b);
                if (prev != nullptr) {
                    ASSERT_FALSE(prev->freeBlock) << "free neighbours not merged";
                }
            }
            covered += b->size;
            prev = b;
        }
        ASSERT_EQ(covered, page->dataSize & ~7u);
        // The free chain is in order of use rather than of address, so the two collections are
        // compared as sets.
        std::set<hxHeapMediumBlock*> chain;
        hxHeapMediumBlock* prevFree = nullptr;
        for (auto* b = static_cast<hxHeapMediumBlock*>(page->firstFree); b != nullptr; b = b->nextFree) {
            ASSERT_EQ(b->prevFree, prevFree);
            chain.insert(b);
            prevFree = b;
        }
        ASSERT_EQ(chain, freeBlocks);
        auto* head = static_cast<hxHeapMediumBlock*>(page->firstFree);
        // A value of 0 does not mean that nothing is free: a page whose chain head was taken whole
        // has 0 here and may still have a chain.
        if (page->largestFree != 0) {
            ASSERT_NE(head, nullptr);
            ASSERT_EQ(page->largestFree, head->size);
        }
    }
}

}  // namespace

TEST_F(HeapTest, SmallRequestsShareClassesOfEightBytes) {
    MemoryInit();
    hxHeap* heap = MemoryHeap();
    // Requests up to 14 bytes share the smallest class that holds a pointer-sized free link.
    struct Case {
        uint32_t from, to, index;
    };
    // Class i holds i * 8 + 6 bytes: 14 for class 1, 22 for class 2, 262 for class 32. The ranges
    // test both ends of each class, where an error in the rounding would show.
    const Case cases[] = {{0, 14, 1}, {15, 22, 2}, {23, 30, 3}, {247, 254, 31}, {255, 262, 32}};
    for (const Case& c : cases) {
        for (uint32_t n = c.from; n <= c.to; n++) {
            uint32_t offset = heap->smallPageOffset;
            auto* p = static_cast<uint8_t*>(heap->SmallAllocate(n));
            ASSERT_EQ(p[-2], c.index) << n;
            ASSERT_EQ(p[-1], kSmallMarker);
            // Nothing is freed in this test, so each block is cut fresh and the page offset moves
            // by its whole size. For class 1 that is 16 bytes: 14 usable and 2 of header.
            ASSERT_EQ(heap->smallPageOffset - offset, c.index * 8 + 8) << n;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
            ASSERT_GE(c.index * 8 + 6, std::max(n, kSmallMinRequest));
        }
    }
    static_assert(kSmallMaxRequest == 262);
}

TEST_F(HeapTest, SmallBlocksAreCutInOrderAndReused) {
    MemoryInit();
    hxHeap* heap = MemoryHeap();
    auto* a = static_cast<uint8_t*>(heap->SmallAllocate(1));
    auto* b = static_cast<uint8_t*>(heap->SmallAllocate(4));
    auto* c = static_cast<uint8_t*>(heap->SmallAllocate(8));
    EXPECT_EQ(a, heap->smallPage->data + 8);
    // Requests of 1, 4 and 8 bytes all fall in class 1, whose blocks are 16 bytes apart.
    EXPECT_EQ(b - a, 16);
    EXPECT_EQ(c - b, 16);
    // Fills all 14 usable bytes of b, so that a free-list link written past the end of a would
    // damage the pattern or b's header.
    std::memset(b, 0x3C, 14);

    // The link of a freed block stays inside it: its neighbour's header and bytes are intact.
    heap->SmallFree(a);
    EXPECT_EQ(a[-1], kFreedMarker);
    EXPECT_EQ(b[-2], 1);
    EXPECT_EQ(b[-1], kSmallMarker);
    for (int i = 0; i < 14; i++) ASSERT_EQ(b[i], 0x3C);

    // The class list now runs c, then a, and the next two requests take them in that order.
    heap->SmallFree(c);
    EXPECT_EQ(heap->SmallAllocate(10), c);   // last freed, first reused
    EXPECT_EQ(c[-1], kSmallMarker);
    // A request of 0 bytes still gets a real block at this level, whereas MemoryAlloc returns null
    // for it.
    EXPECT_EQ(heap->SmallAllocate(0), a);
    // b + 16 is c, so the next uncut block begins 16 bytes after that.
    EXPECT_EQ(heap->SmallAllocate(3), b + 16 + 16);   // lists empty again: cut fresh
}

TEST_F(HeapTest, SmallFreeOfABadHeaderIsFatal) {
    MemoryInit();
    hxHeap* heap = MemoryHeap();
    auto* p = static_cast<uint8_t*>(heap->SmallAllocate(20));
    // The byte before the marker selects the free list. An index above the largest class has to be
    // refused before it is used, and the loop below confirms that no list was changed.
    p[-2] = kSmallMaxIndex + 1;
    EXPECT_THROW(heap->SmallFree(p), hxTestFatalError);
    ASSERT_EQ(TestCommon().errors.size(), 1u);
    EXPECT_EQ(TestCommon().errors[0], "SmallFree: invalid memory block");
    for (void* head : heap->smallFreeLists) EXPECT_EQ(head, nullptr);
}

TEST_F(HeapTest, FullSmallPagesMoveAside) {
    MemoryInit();
    hxHeap* heap = MemoryHeap();
    hxHeapPage* first = heap->smallPage;
    const uint32_t step = kSmallMaxRequest + kSmallHeaderSize;
    // The whole number of largest blocks that fit behind the first offset; any remainder is too
    // short for another block.
    const uint32_t perPage = (heap->pageSize - kSmallFirstOffset) / step;
    uint8_t* last = nullptr;
    for (uint32_t i = 0; i < perPage; i++) {
        last = static_cast<uint8_t*>(heap->SmallAllocate(kSmallMaxRequest));
        ASSERT_LE(last + kSmallMaxRequest, first->data + first->dataSize);
    }
    EXPECT_EQ(heap->smallPage, first);
    // One block more than fits. The filled page moves to the full list, and cutting starts again
    // at the front of a new page.
    auto* next = static_cast<uint8_t*>(heap->SmallAllocate(kSmallMaxRequest));
    EXPECT_NE(heap->smallPage, first);
    EXPECT_EQ(heap->smallFullPages, first);
    EXPECT_EQ(next, heap->smallPage->data + 8);
    EXPECT_EQ(heap->livePages, 2);
    (void)last;
}

TEST_F(HeapTest, MediumBlocksAreCutFromTheEndOfAFreshPage) {
    MemoryInit();
    hxHeap* heap = MemoryHeap();
    // 100 bytes are rounded up to a multiple of 8, which is 104, and the block header is added.
    const uint32_t needed = 104 + kMediumHeaderSize;
    auto* p = static_cast<uint8_t*>(heap->MediumAllocate(100));
    hxHeapPage* page = heap->mediumOpenFirst;
    ASSERT_NE(page, nullptr);
    // The block takes the end of the free space, so the rest stays one free block at the front of
    // the page, and its start does not move.
    EXPECT_EQ(p, page->data + (heap->pageSize & ~7u) - needed + kMediumHeaderSize);
    EXPECT_EQ(page->largestFree, (heap->pageSize & ~7u) - needed);
    EXPECT_EQ(p[-1], kMediumMarker);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    CheckMedium(heap);
    heap->MediumFree(p);
    // Reading this byte after the free is valid because the page stays with the heap, as the
    // following checks on it show.
    EXPECT_EQ(p[-1], kFreedMarker);
    EXPECT_EQ(page->largestFree, heap->pageSize & ~7u);
    CheckMedium(heap);
}

TEST_F(HeapTest, MediumNeighboursMerge) {
    MemoryInit();
    hxHeap* heap = MemoryHeap();
    // Each block is cut below the one before, so from high to low addresses they lie keepHigh, a,
    // b, keepLow. The two kept blocks stop a and b from merging with anything else, which makes
    // the sum below exact.
    void* keepHigh = heap->MediumAllocate(500);
    void* a = heap->MediumAllocate(1000);
    void* b = heap->MediumAllocate(2000);
    void* keepLow = heap->MediumAllocate(500);
    hxHeapMediumBlock* blockA = reinterpret_cast<hxHeapMediumBlock*>(static_cast<uint8_t*>(a) -
                                                                     kMediumHeaderSize);
    hxHeapMediumBlock* blockB = reinterpret_cast<hxHeapMediumBlock*>(static_cast<uint8_t*>(b) -
                                                                     kMediumHeaderSize);
    // Taken before the frees, since merging changes the size in the header of b.
    uint32_t sum = blockA->size + blockB->size;
    heap->MediumFree(a);
    heap->MediumFree(b);   // b lies below a and absorbs it
    EXPECT_EQ(blockB->size, sum);
    EXPECT_TRUE(blockB->freeBlock);
    CheckMedium(heap);
    heap->MediumFree(keepHigh);
    heap->MediumFree(keepLow);
    hxHeapPage* page = heap->mediumOpenFirst;
    // With the outer blocks freed as well, everything must have merged back into one block that
    // fills the page.
    EXPECT_EQ(page->largestFree, heap->pageSize & ~7u);
    CheckMedium(heap);
}

// Taking a whole free block sends the page to the full list even with other free blocks in
// it; freeing brings it back to the end of the open list, and further frees on it, while its
// room is still below a worthwhile block, keep both lists intact.
TEST_F(HeapTest, MediumPagesMoveBetweenTheLists) {
    MemoryInit();
    hxHeap* heap = MemoryHeap();
    const uint32_t request = 200 - kMediumHeaderSize;   // needs exactly 200 bytes
    std::vector<void*> blocks;
    for (int i = 0; i < 10; i++) blocks.push_back(heap->MediumAllocate(request));
    hxHeapPage* page = heap->mediumOpenFirst;

    // Both neighbours are in use, so the block cannot merge. largestFree then gives 200, the size
    // of the chain's head, although the uncut part of the page is far larger.
    heap->MediumFree(blocks[3]);   // heads the free chain with its 200 bytes
    EXPECT_EQ(page->largestFree, 200u);
    // The head fits exactly, so no remainder is left to be the new largest block and the page
    // leaves the open list.
    EXPECT_EQ(heap->MediumAllocate(request), blocks[3]);   // taken whole
    EXPECT_EQ(page->largestFree, 0u);
    EXPECT_EQ(heap->mediumFullPages, page);
    EXPECT_EQ(heap->mediumOpenFirst, nullptr);
    EXPECT_NE(page->firstFree, nullptr);   // the rest of the page is still free
    CheckMedium(heap);

    heap->MediumFree(blocks[3]);
    EXPECT_EQ(heap->mediumFullPages, nullptr);
    EXPECT_EQ(heap->mediumOpenLast, page);
    EXPECT_LT(page->largestFree, kMediumSmallestSize);
    CheckMedium(heap);
    // The page is already open, though its largestFree is still small. Taking it for a full page
    // here would link it in a second time and break both lists.
    heap->MediumFree(blocks[6]);
    EXPECT_EQ(heap->mediumFullPages, nullptr);
    EXPECT_EQ(heap->mediumOpenFirst, page);
    EXPECT_EQ(heap->mediumOpenLast, page);
    CheckMedium(heap);

    // Blocks 3 and 6 are already free, and freeing them twice would be an error.
    for (size_t i = 0; i < blocks.size(); i++) {
        if (i != 3 && i != 6) heap->MediumFree(blocks[i]);
    }
    EXPECT_EQ(page->largestFree, heap->pageSize & ~7u);
    CheckMedium(heap);
}

TEST_F(HeapTest, OpenListRotatesToThePageThatServed) {
    MemoryInit();
    hxHeap* heap = MemoryHeap();
    std::vector<void*> blocks;
    blocks.push_back(heap->MediumAllocate(40000));   // page a
    hxHeapPage* a = heap->mediumOpenFirst;
    // A page holds more than 60000 but less than 70000 bytes of requests, so this one needs a
    // second page next to the 40000.
    blocks.push_back(heap->MediumAllocate(30000));   // does not fit a: page b at the head
    hxHeapPage* b = heap->mediumOpenFirst;
    // Page a would have room as well, but b is at the head of the list and is tried first.
    blocks.push_back(heap->MediumAllocate(20000));   // b
    blocks.push_back(heap->MediumAllocate(30000));   // new page c at the head
    hxHeapPage* c = heap->mediumOpenFirst;
    blocks.push_back(heap->MediumAllocate(30000));   // c, leaving it little
    ASSERT_EQ(ListPages(heap->mediumOpenFirst, heap->mediumOpenLast),
              (std::vector<hxHeapPage*>{c, b, a}));
    const uint32_t needed = 20000 + kMediumHeaderSize;
    // The three conditions the next request relies on: the first two pages are too small for it
    // and just the last one can serve.
    ASSERT_LT(c->largestFree, needed);
    ASSERT_LT(b->largestFree, needed);
    ASSERT_GE(a->largestFree, needed);
    blocks.push_back(heap->MediumAllocate(20000));
    // The page that served is now the head, so the next search starts there, and the pages passed
    // over come after it.
    EXPECT_EQ(ListPages(heap->mediumOpenFirst, heap->mediumOpenLast),
              (std::vector<hxHeapPage*>{a, c, b}));
    CheckMedium(heap);
    for (void* p : blocks) heap->MediumFree(p);
    CheckMedium(heap);
}

TEST_F(HeapTest, MediumKeepsContentsThroughRandomSequences) {
    MemoryInit();
    hxHeap* heap = MemoryHeap();
    std::mt19937 random(99);
    struct Live {
        uint8_t* p;
        uint32_t size;
        uint8_t fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 4000; step++) {
        // Slightly more allocations than frees, so the number of live blocks grows and the
        // sequence spreads over several pages.
        if (live.empty() || random() % 100 < 55) {
            // A quarter of the sizes cover nearly the whole medium range and the others stay below
            // 3000, which mixes splits of large and small blocks. A size of 0 can occur too.
            uint32_t size = random() % 4 == 0 ? random() % kMediumMaxRequest : random() % 3000;
            Live l{static_cast<uint8_t*>(heap->MediumAllocate(size)), size,
                   static_cast<uint8_t>(random())};
            std::memset(l.p, l.fill, size);
            live.push_back(l);
        } else {
            size_t i = random() % live.size();
            // Each block has its own fill byte, so an overlap with another block or a header
            // written into it shows up when it is freed.
            for (uint32_t k = 0; k < live[i].size; k++) {
                ASSERT_EQ(live[i].p[k], live[i].fill) << "step " << step;
            }
            heap->MediumFree(live[i].p);
            // The last entry takes the place of the freed one. The order of the list has no
            // meaning, as the index is chosen at random.
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 50 == 0) {
            CheckMedium(heap);
            // A failed ASSERT inside CheckMedium leaves just that function, so the loop has to
            // stop itself before it works on a damaged heap.
            if (HasFatalFailure()) return;
        }
    }
    for (const Live& l : live) heap->MediumFree(l.p);
    CheckMedium(heap);
    for (hxHeapPage* p = heap->mediumOpenFirst; p != nullptr; p = p->next) {
        EXPECT_EQ(p->largestFree, heap->pageSize & ~7u);
    }
}

TEST_F(HeapTest, LargeBlocksTakeAPageEach) {
    MemoryInit();
    hxHeap* heap = MemoryHeap();
    // Keep a spare page, then ask for the one size that fits it exactly.
    heap->ReleasePage(heap->NewPage(heap->pageSize));
    hxHeapPage* spare = heap->sparePage;
    ASSERT_NE(spare, nullptr);
    int systemBefore = heap->systemRequests;
    // With the large header added, the page data is exactly pageSize, the one size for which
    // NewPage hands out the spare.
    auto* p = static_cast<uint8_t*>(heap->LargeAllocate(heap->pageSize - kLargeHeaderSize));
    EXPECT_EQ(heap->sparePage, nullptr);
    EXPECT_EQ(heap->systemRequests, systemBefore);
    EXPECT_EQ(p, spare->data + kLargeHeaderSize);
    EXPECT_EQ(p[-1], kLargeMarker);
    EXPECT_EQ(heap->largePages, spare);

    auto* q = static_cast<uint8_t*>(heap->LargeAllocate(70000));
    EXPECT_EQ(heap->systemRequests, systemBefore + 1);
    EXPECT_EQ(system.lastSize, 70000 + kLargeHeaderSize + kHeapPageHeaderSize + kHeapPageAlignSlack);
    std::memset(q, 1, 70000);
    // New pages are linked in at the head, so the older page follows.
    EXPECT_EQ(heap->largePages->next, spare);

    heap->LargeFree(p);
    // The marker can still be read because this page has the full size and becomes the spare. The
    // page of q goes back to the system when freed, so its marker must not be read.
    EXPECT_EQ(p[-1], kFreedMarker);
    EXPECT_EQ(heap->sparePage, spare);
    EXPECT_EQ(heap->largePages->next, nullptr);
    heap->LargeFree(q);
    EXPECT_EQ(heap->largePages, nullptr);
    EXPECT_EQ(heap->livePages, 1);
}

TEST_F(HeapTest, PrintPagesListsEveryPage) {
    MemoryInit();
    hxHeap* heap = MemoryHeap();
    // LargeAllocate accepts small sizes when called directly. The page has 100 bytes plus the
    // large header, without rounding, and the listing shows that sum.
    void* large = heap->LargeAllocate(100);
    void* medium = heap->MediumAllocate(100);
    TestCommon().Clear();
    heap->PrintPages();
    char expected[512];
    // The expected text uses %p as well, so it matches however the platform writes pointers. The
    // addresses listed are those of the page data, not of the page headers.
    snprintf(expected, sizeof(expected),
             "%p  bytes %-8d  (small heap active page)\n"
             "%p  bytes %-8d  (partially used by medium heap)\n"
             "%p  bytes %-8d  (fully used by large heap)\n"
             "pages allocated : 3\n",
             static_cast<void*>(heap->smallPage->data), static_cast<int>(heap->pageSize),
             static_cast<void*>(heap->mediumOpenFirst->data), static_cast<int>(heap->pageSize),
             static_cast<void*>(heap->largePages->data), static_cast<int>(100 + kLargeHeaderSize));
    EXPECT_EQ(TestCommon().printed, expected);
    heap->LargeFree(large);
    heap->MediumFree(medium);
}
