// The record pool and the array pool: counts, splitting, merging, compaction, misuse.
#include "baselib/containers/BlockPool.h"
#include "baselib/containers/DynamicPool.h"
#include "baselib/Lib.h"
#include "tests/support/NullSys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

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

TEST(DynamicPoolTest, ShrinkingSplitsInPlaceAndTheRestJoinsTheFreeBlockAfterIt) {
    struct Case {
        int from, to;      // elements of four bytes
        int usedBytes;     // the block's data bytes after the resize
    } cases[] = {
        {3000, 100, 400},    // 11600 bytes come free beside the free rest of the base block
        {3000, 2900, 12000}, // 400 bytes over: too few to split, the block keeps its size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        Pool pool;
        pool.Init();
        int32_t* a = pool.Alloc(c.from);
        for (int i = 0; i < c.to; i++) a[i] = i;
        int32_t* shrunk = pool.Resize(a, c.to);
        EXPECT_EQ(shrunk, a);
        for (int i = 0; i < c.to; i++) ASSERT_EQ(shrunk[i], i);
        EXPECT_EQ(pool.GetUsedBlockMemory(), c.usedBytes);
        EXPECT_EQ(pool.GetNumFreeBlocks(), 1);
        EXPECT_EQ(pool.GetFreeBlockMemory(), B - c.usedBytes - 2 * H);
        // the free block starts right after the kept data
        EXPECT_EQ(pool.Alloc(4), a + c.usedBytes / 4 + H / 4);
    }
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

// Records what the pool pins and unpins.
class PinRecorder : public hxNullSys {
public:
    bool PinMemory(const void* address, int length) override {
        pins.push_back({address, length});
        return true;
    }
    bool UnpinMemory(const void* address, int length) override {
        unpins.push_back({address, length});
        return true;
    }
    std::vector<std::pair<const void*, int>> pins, unpins;
};

TEST(DynamicPoolTest, APinnedPoolPinsEachBaseBlockWholeAndUnpinsWhatItReturns) {
    PinRecorder recorder;
    hxSys* const saved = hxLib::systemService;
    hxLib::systemService = &recorder;
    {
        Pool pool;
        pool.Init();
        pool.SetPinMemory(true);
        int32_t* small = pool.Alloc(10);
        int32_t* large = pool.Alloc(B);   // a base block of its own, 4 B bytes plus the header
        ASSERT_EQ(recorder.pins.size(), 2u);
        using Range = std::pair<const void*, int>;
        EXPECT_EQ(recorder.pins[0], Range(reinterpret_cast<uint8_t*>(small) - H, B));
        EXPECT_EQ(recorder.pins[1], Range(reinterpret_cast<uint8_t*>(large) - H, 4 * B + H));
        pool.Free(large);
        pool.Compact();
        ASSERT_EQ(recorder.unpins.size(), 1u);
        EXPECT_EQ(recorder.unpins[0], recorder.pins[1]);
        pool.ReleaseAll();
        ASSERT_EQ(recorder.unpins.size(), 2u);
        EXPECT_EQ(recorder.unpins[1], recorder.pins[0]);
        // Released, the pool forgets the flag: new base blocks are not pinned.
        pool.Init();
        pool.Alloc(10);
        EXPECT_EQ(recorder.pins.size(), 2u);
        // A pool destroyed while pinned (a global at exit) does not call the platform any more.
        pool.SetPinMemory(true);
        pool.Alloc(B);
        EXPECT_EQ(recorder.pins.size(), 3u);
    }
    EXPECT_EQ(recorder.unpins.size(), 2u);
    hxLib::systemService = saved;
}

// A plain list model of the pool: blocks in address order, best fit by size with the block freed
// last first among equals, merging never across base blocks.
class PoolModel {
public:
    explicit PoolModel(int baseSize) : baseSize(baseSize) {}
    // Offset of the handed-out block's data from its base block's start, and which base block.
    std::pair<int, int> Alloc(int bytes) {
        int best = -1;
        for (int i = 0; i < static_cast<int>(blocks.size()); i++) {
            const Block& b = blocks[size_t(i)];
            if (!b.free || b.size < bytes) continue;
            if (best < 0 || b.size < blocks[size_t(best)].size ||
                (b.size == blocks[size_t(best)].size && b.stamp > blocks[size_t(best)].stamp)) {
                best = i;
            }
        }
        if (best < 0) {
            const int total = bytes + H > baseSize ? bytes + H : baseSize;
            blocks.push_back({numBases++, 0, total - H, true, 0});
            best = static_cast<int>(blocks.size()) - 1;
        }
        Block& b = blocks[size_t(best)];
        b.free = false;
        const std::pair<int, int> at{b.offset, b.base};
        if (b.size - bytes - H >= 1024) {
            const Block rest{b.base, b.offset + H + bytes, b.size - bytes - H, false, 0};
            b.size = bytes;
            blocks.insert(blocks.begin() + best + 1, rest);
            Free(rest.base, rest.offset);
        }
        return at;
    }
    void Free(int base, int offset) {
        size_t i = 0;
        while (blocks[i].base != base || blocks[i].offset != offset) i++;
        blocks[i].free = true;
        blocks[i].stamp = ++clock;
        if (i + 1 < blocks.size() && blocks[i + 1].base == base && blocks[i + 1].free) {
            blocks[i].size += blocks[i + 1].size + H;
            blocks.erase(blocks.begin() + long(i) + 1);
        }
        if (i > 0 && blocks[i - 1].base == base && blocks[i - 1].free) {
            blocks[i - 1].size += blocks[i].size + H;
            blocks[i - 1].stamp = clock;
            blocks.erase(blocks.begin() + long(i));
        }
    }
    int FreeCount() const {
        int n = 0;
        for (const Block& b : blocks) n += b.free;
        return n;
    }

private:
    struct Block {
        int base, offset, size;
        bool free;
        int stamp;
    };
    std::vector<Block> blocks;
    int baseSize;
    int numBases = 0;
    int clock = 0;
};

// Thousands of random requests and frees, some of equal sizes, checked block by block against
// the model: the free index must hand out exactly the best fit, and no data may be overwritten.
template <int baseSize>
void CheckRandomMixAgainstTheModel() {
    using Pool = hxDynamicPool<int32_t, baseSize>;
    constexpr int B = baseSize;
    Pool pool;
    pool.Init();
    PoolModel model(B);
    struct Live {
        int32_t* data;
        int count, base, offset;
    };
    std::vector<Live> live;
    std::map<int, uint8_t*> bases;   // model base index -> real base start
    uint32_t state = 2463534242u;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int step = 0; step < 6000; step++) {
        SCOPED_TRACE(step);
        if (!live.empty() && (next() % 100 < 48 || live.size() > 300)) {
            const size_t k = next() % live.size();
            const Live l = live[k];
            for (int i = 0; i < l.count; i++) ASSERT_EQ(l.data[i], l.offset ^ i);
            pool.Free(l.data);
            model.Free(l.base, l.offset);
            live[k] = live.back();
            live.pop_back();
        } else {
            const uint32_t r = next();
            // Few distinct sizes give many equal keys; now and then one above the base block.
            const int count = r % 97 == 0 ? B / 2 : r % 5 == 0 ? 250 : 4 * (1 + static_cast<int>(r % 900));
            int32_t* data = pool.Alloc(count);
            ASSERT_NE(data, nullptr);
            const auto [offset, base] = model.Alloc(Pool::BytesFor(count));
            if (bases.count(base) == 0) bases[base] = reinterpret_cast<uint8_t*>(data) - H - offset;
            ASSERT_EQ(reinterpret_cast<uint8_t*>(data), bases[base] + offset + H);
            for (int i = 0; i < count; i++) data[i] = offset ^ i;
            live.push_back({data, count, base, offset});
        }
        ASSERT_EQ(pool.GetNumFreeBlocks(), model.FreeCount());
        // Every byte of the base blocks is a header, used data or free data.
        ASSERT_EQ(pool.GetUsedBlockMemory() + pool.GetFreeBlockMemory() +
                      H * (pool.GetNumUsedBlocks() + pool.GetNumFreeBlocks()),
                  pool.GetBaseBlockMemory());
    }
    for (const Live& l : live) pool.Free(l.data);
    EXPECT_EQ(pool.GetNumUsedBlocks(), 0);
    EXPECT_EQ(pool.GetNumFreeBlocks(), pool.GetNumBaseBlocks());
    EXPECT_EQ(pool.GetNumEmptyBaseBlocks(), pool.GetNumBaseBlocks());
}

TEST(DynamicPoolTest, RandomRequestsAndFreesHandOutTheBestFitEveryTime) {
    {
        SCOPED_TRACE("base blocks within the size lists");
        CheckRandomMixAgainstTheModel<B>();
    }
    {
        // Free blocks cross between the size lists and the tree as they split and merge.
        SCOPED_TRACE("base blocks above the size lists");
        static_assert(hxDynamicPool<int32_t, 4 * B>::kExactLimit < 4 * B);
        CheckRandomMixAgainstTheModel<4 * B>();
    }
}

// Free blocks just below, at and above the size the lists end at, each between used walls, and
// the large rest of the base block: a request takes the smallest that fits whichever part of the
// index holds it.
TEST(DynamicPoolTest, TheBestFitCrossesFromTheSizeListsToTheTree) {
    using BigPool = hxDynamicPool<int32_t, 8 * B>;
    constexpr int L = BigPool::kExactLimit;
    struct Case {
        int bytes;     // requested
        int expected;  // free block handed out by size order (3: the rest), -1 a new base block
    } cases[] = {
        {16, 0}, {L - 32, 0}, {L - 16, 0}, {L, 1}, {L + 16, 2}, {L + 32, 3}, {8 * B, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        BigPool pool;
        pool.Init();
        const int sizes[] = {L + 16, L - 16, L};   // freed out of order
        int32_t* holes[3];
        int32_t* wall = nullptr;
        for (int i = 0; i < 3; i++) {
            holes[i] = pool.Alloc(sizes[i] / 4);
            wall = pool.Alloc(4);
        }
        for (int32_t* hole : holes) pool.Free(hole);
        ASSERT_EQ(pool.GetNumFreeBlocks(), 4);
        int32_t* const bySize[] = {holes[1], holes[2], holes[0], wall + 4 + H / 4};
        int32_t* got = pool.Alloc(c.bytes / 4);
        if (c.expected >= 0) {
            EXPECT_EQ(got, bySize[c.expected]);
            EXPECT_EQ(pool.GetNumBaseBlocks(), 1);
        } else {
            EXPECT_EQ(pool.GetNumBaseBlocks(), 2);
        }
    }
}

}  // namespace
