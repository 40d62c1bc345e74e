// The record pool and the array pool: counts, splitting, merging, compaction, misuse.
#include "baselib/containers/BlockPool.h"
#include "baselib/containers/DynamicPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr int B = 65536;
using Pool = hxDynamicPool<int32_t, B>;
constexpr int H = Pool::HEADER_SIZE;

TEST(BlockPoolTest, ANewChunkHandsOutItsLastElementFirst) {
    hxBlockPool<int64_t, 4> pool;
    int64_t* first = pool.Alloc();
    int64_t* second = pool.Alloc();
    EXPECT_EQ(pool.GetTotalCount(), 4);
    EXPECT_EQ(pool.GetAllocCount(), 2);
    EXPECT_LT(second, first);   // stepping down through the chunk
    pool.Free(second);
    EXPECT_EQ(pool.Alloc(), second);   // the free list is a stack
    for (int i = 0; i < 3; i++) pool.Alloc();
    EXPECT_EQ(pool.GetTotalCount(), 8);
    pool.ReleaseAll();
    EXPECT_EQ(pool.GetTotalCount(), 0);
    EXPECT_EQ(pool.GetAllocCount(), 0);
}

TEST(DynamicPoolTest, EmptyRequestsAndNullFreesOnlyCount) {
    Pool pool;
    pool.Init();
    EXPECT_EQ(pool.Alloc(0), nullptr);
    EXPECT_EQ(pool.Alloc(-3), nullptr);
    pool.Free(nullptr);
    EXPECT_EQ(pool.GetAllocCount(), 2);
    EXPECT_EQ(pool.GetFreeCount(), 1);
    EXPECT_EQ(pool.GetNumBaseBlocks(), 0);
    EXPECT_EQ(pool.GetNumUsedBlocks(), 0);
}

TEST(DynamicPoolTest, TheFirstRequestSplitsABaseBlockWhenEnoughRemains) {
    struct Case {
        int count;         // elements of four bytes
        int usedBytes;     // data bytes of the block handed out
        int freeBlocks;
    } cases[] = {
        {1, 16, 1},                                    // rounded to a 16-byte unit
        {100, 400, 1},
        {(B - 2 * H - 1024) / 4, B - 2 * H - 1024, 1},  // exactly 1024 left over
        {(B - 2 * H - 1008) / 4, B - H, 0},             // less: the whole base block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Pool pool;
        pool.Init();
        int32_t* data = pool.Alloc(c.count);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
        EXPECT_EQ(pool.GetNumBaseBlocks(), 1);
        EXPECT_EQ(pool.GetBaseBlockMemory(), B);
        EXPECT_EQ(pool.GetUsedBlockMemory(), c.usedBytes);
        EXPECT_EQ(pool.GetNumFreeBlocks(), c.freeBlocks);
        EXPECT_EQ(pool.GetFreeBlockMemory(), c.freeBlocks ? B - c.usedBytes - 2 * H : 0);
    }
}

TEST(DynamicPoolTest, ARequestAboveTheBaseBlockGetsExactlyItsSize) {
    Pool pool;
    pool.Init();
    pool.Alloc(B);   // 4 B bytes
    EXPECT_EQ(pool.GetBaseBlockMemory(), 4 * B + H);
    EXPECT_EQ(pool.GetNumFreeBlocks(), 0);
}

TEST(DynamicPoolTest, FreedNeighboursMergeInEitherOrderAndCompactReturnsTheBaseBlock) {
    for (bool firstFirst : {true, false}) {
        SCOPED_TRACE(firstFirst);
        Pool pool;
        pool.Init();
        int32_t* a = pool.Alloc(1000);   // 4000 bytes
        int32_t* b = pool.Alloc(1000);
        int32_t* keep = pool.Alloc(1000);
        pool.Free(firstFirst ? a : b);
        pool.Free(firstFirst ? b : a);
        // a and b are one free block of both plus the header between them
        EXPECT_EQ(pool.GetNumFreeBlocks(), 2);
        EXPECT_EQ(pool.Alloc(2000 + H / 4), a);
        EXPECT_EQ(pool.GetNumFreeBlocks(), 1);
        pool.Free(a);
        pool.Free(keep);
        EXPECT_EQ(pool.GetNumFreeBlocks(), 1);
        EXPECT_EQ(pool.GetFreeBlockMemory(), B - H);
        EXPECT_EQ(pool.GetNumEmptyBaseBlocks(), 1);
        pool.Compact();
        EXPECT_EQ(pool.GetNumEmptyBaseBlocks(), 0);
        EXPECT_EQ(pool.GetNumBaseBlocks(), 0);
        EXPECT_EQ(pool.GetBaseBlockMemory(), 0);
        EXPECT_EQ(pool.GetNumFreeBlocks(), 0);
    }
}

TEST(DynamicPoolTest, MisusedPointersThrowAndChangeNothing) {
    Pool pool;
    pool.Init();
    int32_t* a = pool.Alloc(10);
    pool.Alloc(10);
    pool.Free(a);
    const int frees = pool.GetFreeCount();
    const int freeBlocks = pool.GetNumFreeBlocks();
    try {
        pool.Free(a);
        FAIL() << "no throw";
    } catch (const hxException& e) {
        EXPECT_STREQ(e.GetError(), "memory has been freed");
    }
    EXPECT_THROW(pool.Resize(a, 20), hxException);
    EXPECT_EQ(pool.GetFreeCount(), frees);
    EXPECT_EQ(pool.GetNumFreeBlocks(), freeBlocks);

    alignas(16) unsigned char fake[256] = {};
    try {
        pool.Free(reinterpret_cast<int32_t*>(fake + H));
        FAIL() << "no throw";
    } catch (const hxException& e) {
        EXPECT_STREQ(e.GetError(), "memory has invalid identifier");
    }
}

TEST(DynamicPoolTest, GrowingStaysInPlaceOnlyWhenTheNextBlockIsFreeAndLargeEnough) {
    Pool pool;
    pool.Init();
    int32_t* a = pool.Alloc(300);   // 1200 bytes, the rest of the base block free after it
    for (int i = 0; i < 300; i++) a[i] = i;
    int32_t* grown = pool.Resize(a, 3000);
    EXPECT_EQ(grown, a);
    int32_t* wall = pool.Alloc(300);   // right after the grown block
    int32_t* moved = pool.Resize(grown, 6000);
    EXPECT_NE(moved, grown);
    for (int i = 0; i < 300; i++) ASSERT_EQ(moved[i], i);
    EXPECT_EQ(pool.GetResizeCount(), 2);
    EXPECT_EQ(pool.Resize(wall, 0), nullptr);   // a resize to nothing frees
    EXPECT_EQ(pool.GetNumUsedBlocks(), 1);
    // a null pointer resizes as an allocation
    EXPECT_NE(pool.Resize(nullptr, 4), nullptr);
    EXPECT_EQ(pool.GetNumUsedBlocks(), 2);
}

TEST(DynamicPoolTest, ReleaseAllReturnsEverythingAndZeroesTheCounters) {
    Pool pool;
    pool.Init();
    pool.Alloc(100);
    pool.Alloc(B);
    pool.ReleaseAll();
    EXPECT_EQ(pool.GetNumBaseBlocks(), 0);
    EXPECT_EQ(pool.GetAllocCount(), 0);
    EXPECT_EQ(pool.GetNumFreeBlocks(), 0);
    pool.Init();
    EXPECT_NE(pool.Alloc(8), nullptr);
}

}  // namespace
