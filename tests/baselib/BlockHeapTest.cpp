// The free tree against a sorted multiset, and the block heap against plain copies of every
// block's contents through random allocate, resize and free sequences.
#include "baselib/heap/BlockHeap.h"
#include "tests/support/NullSys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <vector>

namespace {

// The tree is given pointers, so the tests tell items apart by address.
struct Item {
    int id;
};
using ItemTree = hxBTree<Item, 128>;
using ItemNode = ItemTree::Node;

// Walks the tree: children ascend, inner keys are the largest key below, every node has at
// most four children and its links agree; returns the leaves in order.
void CheckSubtree(const ItemNode* node, std::vector<const ItemNode*>& leaves, int depth,
                  int& leafDepth) {
    // A leaf is a node with an object. The first one reached fixes the depth, which starts at -1,
    // and every later leaf must match it.
    if (node->object != nullptr) {
        leaves.push_back(node);
        if (leafDepth < 0) leafDepth = depth;
        EXPECT_EQ(depth, leafDepth) << "leaves at different depths";
        return;
    }
    // A failed ASSERT leaves only this call; the callers up the recursion go on, so one fault can
    // be reported more than once.
    ASSERT_LE(node->numChildren, ItemTree::kMaxChildren);
    int count = 0;
    const ItemNode* prev = nullptr;
    for (const ItemNode* c = node->firstChild; c != nullptr; c = c->next) {
        ASSERT_EQ(c->parent, node);
        ASSERT_EQ(c->prev, prev);
        if (prev != nullptr) {
            // Equal neighbours are allowed, since several leaves may have the same key.
            ASSERT_LE(prev->key, c->key);
        }
        CheckSubtree(c, leaves, depth + 1, leafDepth);
        prev = c;
        count++;
    }
    // This also covers an empty root, where both prev and lastChild are null.
    ASSERT_EQ(node->lastChild, prev);
    ASSERT_EQ(count, node->numChildren);
    // The root's key is not checked: no parent searches by it, and an empty root has no child to
    // take a key from.
    if (prev != nullptr && node->parent != nullptr) {
        ASSERT_EQ(node->key, prev->key);
    }
}

// Returns the leaves in key order, so a caller can compare their number with what it added.
std::vector<const ItemNode*> CheckTree(const ItemTree& tree) {
    std::vector<const ItemNode*> leaves;
    int leafDepth = -1;
    EXPECT_EQ(tree.GetRoot()->parent, nullptr);
    CheckSubtree(tree.GetRoot(), leaves, 0, leafDepth);
    return leaves;
}

}  // namespace

TEST(BTreeTest, FindsLikeAMultisetThroughRandomAddsAndRemoves) {
    ItemTree tree;
    tree.Init();
    std::mt19937 random(7);
    std::vector<Item> items(3000);
    // Maps each key to the leaves added under it, while live holds the same leaves in an order
    // that allows a random pick.
    std::multimap<int, ItemNode*> oracle;
    std::vector<ItemNode*> live;

    for (int step = 0; step < 20000; step++) {
        // Adds win at 65% in the first half and lose at 35% in the second, so the tree grows
        // toward the 3000 limit and then shrinks again. An empty list forces an add.
        bool add = live.empty() || (random() % 100) < (step < 10000 ? 65u : 35u);
        if (add && live.size() < items.size()) {
            // With 400 keys for up to 3000 leaves, duplicates are common, which is the hard case
            // for splits and removals.
            int key = static_cast<int>(random() % 400);
            // The slot follows the number of live leaves, so after removals two leaves can share
            // one Item; the tree has to remove by node, not by object.
            Item* item = &items[live.size() % items.size()];
            ItemNode* leaf = tree.Add(item, key);
            ASSERT_EQ(leaf->key, key);
            ASSERT_EQ(leaf->object, item);
            oracle.emplace(key, leaf);
            live.push_back(leaf);
        } else if (!live.empty()) {
            size_t index = random() % live.size();
            ItemNode* leaf = live[index];
            auto range = oracle.equal_range(leaf->key);
            // Only the entry of this very leaf goes; erasing by key would drop every duplicate.
            for (auto it = range.first; it != range.second; ++it) {
                if (it->second == leaf) {
                    oracle.erase(it);
                    break;
                }
            }
            tree.Remove(leaf);
            // The last entry fills the gap, which avoids shifting the list; its order does not
            // matter.
            live[index] = live.back();
            live.pop_back();
        }
        // Probes reach 419 while keys stop at 399, so the case where nothing is large enough is
        // tested too.
        int probe = static_cast<int>(random() % 420);
        const ItemNode* found = tree.FindSmallestAtLeast(probe);
        auto lower = oracle.lower_bound(probe);
        if (lower == oracle.end()) {
            ASSERT_EQ(found, nullptr) << "step " << step;
        } else {
            ASSERT_NE(found, nullptr) << "step " << step;
            // Only the keys are compared, because among equal keys the tree and the multimap may
            // choose different leaves.
            ASSERT_EQ(found->key, lower->first) << "step " << step;
        }
        // The full walk visits every node, so it runs only now and then.
        if (step % 500 == 0) {
            auto leaves = CheckTree(tree);
            ASSERT_EQ(leaves.size(), oracle.size());
        }
    }

    while (!live.empty()) {
        tree.Remove(live.back());
        live.pop_back();
    }
    // The root node remains when the last leaf goes, so the tree can be used again without another
    // Init.
    EXPECT_EQ(tree.GetRoot()->numChildren, 0);
    EXPECT_EQ(tree.GetRoot()->firstChild, nullptr);
    EXPECT_EQ(tree.GetPool().GetAllocCount(), 1);   // just the root
    EXPECT_EQ(tree.FindSmallestAtLeast(0), nullptr);
}

TEST(BTreeTest, EqualKeysFindTheOneAddedLast) {
    ItemTree tree;
    tree.Init();
    Item items[10];
    ItemNode* last = nullptr;
    // Ten equal keys exceed the four children of one node, so the rule has to hold across splits
    // as well.
    for (Item& item : items) last = tree.Add(&item, 128);
    tree.Add(&items[0], 64);
    // The smallest key of at least 100 is 128, held by ten leaves; the one added last must win.
    EXPECT_EQ(tree.FindSmallestAtLeast(100), last);
    EXPECT_EQ(tree.FindSmallestAtLeast(64)->key, 64);
    EXPECT_EQ(tree.FindSmallestAtLeast(129), nullptr);
    CheckTree(tree);
}

TEST(BTreeTest, PoolHandsOutAChunkLastElementFirst) {
    hxBlockPool<std::array<int, 4>, 128> pool;
    auto* first = pool.Alloc();
    auto* second = pool.Alloc();
    EXPECT_EQ(pool.GetTotalCount(), 128);
    EXPECT_EQ(pool.GetAllocCount(), 2);
    EXPECT_LT(second, first);
    pool.Free(second);
    // A freed element is handed out again before unused ones of the chunk.
    EXPECT_EQ(pool.Alloc(), second);
    // 2 + 126 use up the chunk of 128 exactly, so the next request must bring a second chunk.
    for (int i = 0; i < 126; i++) pool.Alloc();
    EXPECT_EQ(pool.GetTotalCount(), 128);
    pool.Alloc();
    EXPECT_EQ(pool.GetTotalCount(), 256);
    EXPECT_EQ(pool.GetAllocCount(), 129);
}

namespace {

// The size of a base block with its header, so the largest request a normal one can serve is kBase
// - H.
constexpr int kBase = 16384;
// A leftover becomes a free block of its own only if it has at least this many data bytes after
// its header; a smaller one stays with the allocated block.
constexpr int kMinRemainder = 256;
constexpr int H = kBlockHeapHeaderSize;
using ByteHeap = hxBlockHeap<uint8_t, kBase, kMinRemainder>;

struct HeapFixture : testing::Test {
    ByteHeap heap;
    // The heap must be initialised before the first Alloc.
    void SetUp() override { heap.Init(); }

    static hxBlockHeapBlock* Header(uint8_t* p) { return ByteHeap::HeaderOf(p); }

    // Chain links agree, the blocks of each base block tile it, no two free blocks of one base block are
    // neighbours, and the counters match what the chain holds.
    void CheckChain() {
        int freeCount = 0, freeBytes = 0, usedCount = 0, usedBytes = 0, baseCount = 0,
            baseBytes = 0;
        hxBlockHeapBlock* prev = nullptr;
        for (hxBlockHeapBlock* b = heap.firstBlock; b != nullptr; b = b->next) {
            ASSERT_EQ(b->prev, prev);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(ByteHeap::DataOf(b)) % 16, 0u);
            int size = ByteHeap::DataSize(b);
            baseBytes += size + H;   // the blocks of a base block tile it
            // A negative size marks the first block of a base block. The chain must begin with
            // such a block, since the other branch reads prev.
            if (b->size < 0) {
                baseCount++;
            } else {
                // Any other block begins exactly where the data of its predecessor ends, with no
                // gap and no overlap.
                ASSERT_EQ(reinterpret_cast<uint8_t*>(b), ByteHeap::DataOf(prev) +
                                                             ByteHeap::DataSize(prev));
                if (prev->node != nullptr) {
                    ASSERT_EQ(b->node, nullptr) << "free neighbours were not merged";
                }
            }
            // A node means the block is free, and its key must equal the data size, or a search
            // would hand out a block of the wrong size.
            if (b->node != nullptr) {
                ASSERT_EQ(b->node->object, b);
                ASSERT_EQ(b->node->key, size);
                freeCount++;
                freeBytes += size;
            } else {
                usedCount++;
                usedBytes += size;
            }
            prev = b;
        }
        ASSERT_EQ(heap.lastBlock, prev);
        EXPECT_EQ(heap.freeBlockCount, freeCount);
        EXPECT_EQ(heap.freeBlockBytes, freeBytes);
        EXPECT_EQ(heap.usedBlockCount, usedCount);
        EXPECT_EQ(heap.usedBlockBytes, usedBytes);
        EXPECT_EQ(heap.baseBlockCount, baseCount);
        // Sizes and headers together must give the bytes taken for base blocks, so a split or
        // merge that loses a header shows up here.
        EXPECT_EQ(heap.baseBlockBytes, baseBytes);
    }
};

using BlockHeapTest = HeapFixture;

}  // namespace

TEST_F(BlockHeapTest, CountsOfZeroOrLessReturnNull) {
    EXPECT_EQ(heap.Alloc(0), nullptr);
    EXPECT_EQ(heap.Alloc(-5), nullptr);
    // Refused requests are counted as well, whereas Free ignores null without counting it.
    EXPECT_EQ(heap.allocCount, 2);
    EXPECT_EQ(heap.baseBlockCount, 0);
    EXPECT_EQ(heap.usedBlockCount, 0);
    heap.Free(nullptr);
    EXPECT_EQ(heap.freeCount, 0);
}

TEST_F(BlockHeapTest, FirstAllocationSplitsABaseBlock) {
    uint8_t* p = heap.Alloc(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(heap.baseBlockBytes, kBase);
    // One byte is rounded up to 16, and the sign marks the first block of its base block.
    EXPECT_EQ(Header(p)->size, -16);
    ASSERT_NE(Header(p)->next, nullptr);
    // The rest pays for both headers and the 16 bytes; its size is positive because it is not the
    // first block.
    EXPECT_EQ(Header(p)->next->size, kBase - 2 * H - 16);
    EXPECT_EQ(heap.freeBlockCount, 1);
    EXPECT_EQ(heap.freeBlockBytes, kBase - 2 * H - 16);
    CheckChain();
}

TEST_F(BlockHeapTest, BaseBlockSizesAtTheBoundary) {
    struct Case {
        int count, baseBytes, freeBlocks;
    };
    // One byte over the normal capacity rounds up by 16, and the base block grows with it: 16400
    // bytes in place of 16384.
    const Case cases[] = {
        {kBase - H, kBase, 0},
        {kBase - H + 1, kBase - H + 16 + H, 0},
        {kBase - H - kMinRemainder - H + 1, kBase, 0},   // remainder of 240-ish stays
        {kBase - H - kMinRemainder - H, kBase, 1},       // remainder of exactly 256 splits
    };
    for (const Case& c : cases) {
        // A fresh heap for each case, so that no free remainder of an earlier one can serve the
        // request.
        ByteHeap h;
        h.Init();
        uint8_t* p = h.Alloc(c.count);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(h.baseBlockBytes, c.baseBytes) << c.count;
        EXPECT_EQ(h.freeBlockCount, c.freeBlocks) << c.count;
        if (c.freeBlocks == 1) {
            EXPECT_EQ(h.freeBlockBytes, kMinRemainder);
        }
        std::memset(p, 0x77, static_cast<size_t>(c.count));
    }
}

TEST_F(BlockHeapTest, ThreeNeighboursMergeInEveryOrder) {
    // Starts sorted because next_permutation stops after the last ordering; only so are all six
    // visited.
    std::array<int, 3> order = {0, 1, 2};
    do {
        ByteHeap h;
        h.Init();
        // This block and the one after the three stay in use, so merging must stop at them. It
        // also takes the first place in the base block, which keeps the merged size positive.
        uint8_t* before = h.Alloc(100);
        uint8_t* blocks[3] = {h.Alloc(300), h.Alloc(500), h.Alloc(700)};
        uint8_t* after = h.Alloc(100);
        int sum = 0;
        // Taken before the releases, since merging changes the sizes: 304 + 512 + 704 = 1520.
        for (uint8_t* b : blocks) sum += ByteHeap::DataSize(ByteHeap::HeaderOf(b));
        int freeBefore = h.freeBlockCount;
        for (int i : order) h.Free(blocks[i]);
        EXPECT_EQ(h.freeBlockCount, freeBefore + 1);
        // Whatever the order, the merged block is headed by the lowest of the three.
        hxBlockHeapBlock* merged = ByteHeap::HeaderOf(blocks[0]);
        ASSERT_NE(merged->node, nullptr);
        // Joining three blocks turns two of their headers into data.
        EXPECT_EQ(merged->size, sum + 2 * H);
        EXPECT_EQ(merged->next, ByteHeap::HeaderOf(after));
        EXPECT_EQ(merged->prev, ByteHeap::HeaderOf(before));
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(BlockHeapTest, BlocksOfDifferentBaseBlocksStayApart) {
    // Each request fills a whole base block, so no remainder comes between the two blocks in the
    // chain.
    uint8_t* a = heap.Alloc(kBase - H);
    uint8_t* b = heap.Alloc(kBase - H);
    ASSERT_EQ(heap.baseBlockCount, 2);
    ASSERT_EQ(Header(a)->next, Header(b));
    heap.Free(a);
    heap.Free(b);
    EXPECT_EQ(heap.freeBlockCount, 2);
    // Being neighbours in the chain is not enough to merge: memory of separate base blocks need
    // not be adjacent, so both keep their negative size.
    EXPECT_EQ(Header(a)->size, -(kBase - H));
    EXPECT_EQ(Header(b)->size, -(kBase - H));
    CheckChain();
}

TEST_F(BlockHeapTest, BestFitTakesTheEqualBlockFreedLast) {
    uint8_t* blocks[7];
    // The 16-byte blocks stay in use and keep the freed ones from merging with each other or with
    // the rest of the base block.
    const int sizes[7] = {64, 16, 128, 16, 128, 16, 16};
    for (int i = 0; i < 7; i++) blocks[i] = heap.Alloc(sizes[i]);
    heap.Free(blocks[0]);
    heap.Free(blocks[2]);
    heap.Free(blocks[4]);
    // 100 rounds up to 112, and a 128-byte block is the closest fit. Its 16 spare bytes are too
    // few to split off, so the whole block is handed out.
    EXPECT_EQ(heap.Alloc(100), blocks[4]);
    EXPECT_EQ(heap.Alloc(100), blocks[2]);
    // 50 rounds up to 64, an exact fit, so the large free rest is left alone.
    EXPECT_EQ(heap.Alloc(50), blocks[0]);
    CheckChain();
}

TEST_F(BlockHeapTest, DamagedOrForeignBlocksAreReported) {
    struct Case {
        int damage;   // 0 twice, 1..3 guard word, 4 other heap
        const char* text;
    };
    const Case cases[] = {
        {0, "memory has been freed"},
        {1, "memory has invalid identifier"},
        {2, "memory has invalid identifier"},
        {3, "memory has invalid identifier"},
        {4, "memory was allocated with different allocator"},
    };
    ByteHeap other;
    other.Init();
    for (const Case& c : cases) {
        // Stays in use in front of p, so a freed p is not merged into it and p's header is still
        // there for the Resize check below.
        uint8_t* keep = heap.Alloc(40);
        uint8_t* p = heap.Alloc(40);
        hxBlockHeapBlock* header = Header(p);
        uint32_t saved = 0;
        try {
            if (c.damage == 0) {
                heap.Free(p);
                heap.Free(p);
            } else if (c.damage <= 3) {
                saved = header->guard[c.damage - 1];
                // One flipped bit in any of the three words must be noticed.
                header->guard[c.damage - 1] ^= 0x100;
                heap.Free(p);
            } else {
                other.Free(p);
            }
            // Reached only when the release threw nothing.
            ADD_FAILURE() << "no exception for case " << c.damage;
        } catch (const hxException& e) {
            EXPECT_STREQ(e.GetError(), c.text);
        }
        // The word is repaired first, since the proper release of p would otherwise be refused as
        // well.
        if (c.damage >= 1 && c.damage <= 3) header->guard[c.damage - 1] = saved;
        if (c.damage != 0) heap.Free(p);
        // Resize checks the same way.
        if (c.damage == 0) {
            EXPECT_THROW(heap.Resize(header, 10), hxException);
        }
        heap.Free(keep);
    }
    // The counters of the failed releases were already taken; set them right for the checker.
    heap.usedBlockCount = 0;
    heap.usedBlockBytes = 0;
    other.usedBlockCount = 0;
    other.usedBlockBytes = 0;
    CheckChain();
}

TEST_F(BlockHeapTest, ASecondFreeAfterMergingIsReported) {
    uint8_t* a = heap.Alloc(64);
    uint8_t* b = heap.Alloc(64);
    uint8_t* c = heap.Alloc(64);
    heap.Free(a);
    heap.Free(b);   // merges into a: b's header now lies inside a's data
    try {
        // The header of b is no longer in the chain, yet it must still be recognised as freed
        // rather than released again.
        heap.Free(b);
        ADD_FAILURE() << "second free went through";
    } catch (const hxException& e) {
        EXPECT_STREQ(e.GetError(), "memory has been freed");
    }
    // The refused release had already lowered the counters by one block and 64 bytes, so they are
    // put back before the chain is compared with them.
    heap.usedBlockCount++;
    heap.usedBlockBytes += 64;
    CheckChain();
    heap.Free(c);
    CheckChain();
}

TEST_F(BlockHeapTest, NoGrowthReturnsNull) {
    // There is no base block yet, so without growth even the smallest request has nothing to draw
    // on.
    heap.allowGrowth = false;
    EXPECT_EQ(heap.Alloc(16), nullptr);
    heap.allowGrowth = true;
    uint8_t* p = heap.Alloc(16);
    ASSERT_NE(p, nullptr);
    heap.allowGrowth = false;
    EXPECT_NE(heap.Alloc(1000), nullptr);         // fits in the rest of the base block
    EXPECT_EQ(heap.Alloc(kBase), nullptr);
    // A block that cannot grow where it stands needs a new place, and that is refused for the same
    // reason.
    EXPECT_EQ(heap.Resize(Header(p), kBase), nullptr);
    EXPECT_EQ(heap.baseBlockCount, 1);
}

TEST_F(BlockHeapTest, ResizeGrowsIntoAFreeNeighbourOrMoves) {
    uint8_t* p = heap.Alloc(100);
    for (int i = 0; i < 100; i++) p[i] = static_cast<uint8_t>(i);
    // The rest of the base block is free right after p: grows in place.
    hxBlockHeapBlock* grown = heap.Resize(Header(p), 1000);
    EXPECT_EQ(grown, Header(p));
    EXPECT_GE(ByteHeap::DataSize(grown), 1000);
    uint8_t* q = heap.Alloc(16);   // pins the neighbour
    // With q directly behind it the block cannot reach 3000 bytes in place, so the contents must
    // be copied to a new one.
    hxBlockHeapBlock* moved = heap.Resize(grown, 3000);
    EXPECT_NE(moved, grown);
    uint8_t* data = ByteHeap::DataOf(moved);
    for (int i = 0; i < 100; i++) ASSERT_EQ(data[i], i);
    EXPECT_NE(grown->node, nullptr);   // the old block went back
    heap.Free(q);
}

// Random allocate, resize and free against plain copies of every block's contents.
TEST_F(BlockHeapTest, KeepsContentsThroughRandomSequences) {
    std::mt19937 random(12345);
    // The copy has the requested length, not the rounded block size; the padding behind it is not
    // checked.
    struct Live {
        uint8_t* data;
        std::vector<uint8_t> copy;
    };
    std::vector<Live> live;
    int expectedAllocs = 0;
    for (int step = 0; step < 6000; step++) {
        unsigned choice = random() % 10;
        if (choice < 5 || live.empty()) {
            // One request in eight goes up to 40000 bytes, beyond kBase, so base blocks of special
            // size are mixed with normal ones.
            int count = (random() % 8 == 0) ? static_cast<int>(random() % 40000) + 1
                                            : static_cast<int>(random() % 600) + 1;
            uint8_t* p = heap.Alloc(count);
            expectedAllocs++;
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            ASSERT_GE(ByteHeap::DataSize(Header(p)), count);
            Live l{p, std::vector<uint8_t>(static_cast<size_t>(count))};
            for (auto& byte : l.copy) byte = static_cast<uint8_t>(random());
            std::memcpy(p, l.copy.data(), l.copy.size());
            live.push_back(std::move(l));
        } else if (choice < 7) {
            size_t index = random() % live.size();
            Live& l = live[index];
            int count = static_cast<int>(random() % 2000) + 1;
            // Read before the resize, because the old header may be released or changed by it.
            int before = ByteHeap::DataSize(Header(l.data));
            hxBlockHeapBlock* block = heap.Resize(Header(l.data), count);
            ASSERT_NE(block, nullptr);
            int after = ByteHeap::DataSize(block);
            ASSERT_GE(after, count);
            // Resizing leaves the used counters to the caller.
            heap.usedBlockBytes += after - before;
            l.data = ByteHeap::DataOf(block);
            // Only the shorter of the old and new lengths must survive: shrinking from 500 to 200
            // keeps 200 bytes, growing from 200 to 500 also keeps 200.
            size_t keep = std::min(l.copy.size(), static_cast<size_t>(count));
            ASSERT_EQ(std::memcmp(l.data, l.copy.data(), keep), 0) << "step " << step;
            l.copy.resize(static_cast<size_t>(count));
            // Bytes gained by growing have no promised content, so they get new values in both the
            // copy and the block before the next comparison.
            for (size_t i = keep; i < l.copy.size(); i++) l.copy[i] = static_cast<uint8_t>(random());
            std::memcpy(l.data, l.copy.data(), l.copy.size());
        } else {
            size_t index = random() % live.size();
            heap.Free(live[index].data);
            // The last entry takes the freed one's place. If it is the freed one itself, it is
            // popped right after.
            live[index] = std::move(live.back());
            live.pop_back();
        }
        if (step % 97 == 0) {
            for (const Live& l : live) {
                ASSERT_EQ(std::memcmp(l.data, l.copy.data(), l.copy.size()), 0) << "step " << step;
            }
            CheckChain();
            // A failed ASSERT inside CheckChain leaves only that function, so the test has to ask
            // for it and stop itself.
            if (HasFatalFailure()) return;
        }
    }
    for (const Live& l : live) ASSERT_EQ(std::memcmp(l.data, l.copy.data(), l.copy.size()), 0);
    // Resizes that moved a block must not count as allocations.
    EXPECT_EQ(heap.allocCount, expectedAllocs);
    for (Live& l : live) heap.Free(l.data);
    CheckChain();
    EXPECT_EQ(heap.usedBlockCount, 0);
    EXPECT_EQ(heap.freeBlockCount, heap.baseBlockCount);   // each base block one free block
}

TEST_F(BlockHeapTest, ShutdownReturnsToTheConstructedState) {
    // The 50 blocks of 100 to 1913 bytes are left in use on purpose: Shutdown must release them
    // without a Free for each.
    for (int i = 0; i < 50; i++) heap.Alloc(100 + i * 37);
    // Changed from its default so that the check below shows Shutdown putting it back to true.
    heap.allowGrowth = false;
    heap.Shutdown();
    EXPECT_EQ(heap.firstBlock, nullptr);
    EXPECT_EQ(heap.lastBlock, nullptr);
    EXPECT_TRUE(heap.allowGrowth);
    EXPECT_FALSE(heap.pinMemory);
    EXPECT_EQ(heap.baseBlockCount, 0);
    EXPECT_EQ(heap.usedBlockCount, 0);
    EXPECT_EQ(heap.freeBlockCount, 0);
    EXPECT_EQ(heap.allocCount, 0);
    EXPECT_EQ(heap.guard[0], kBlockHeapGuard0);
    EXPECT_EQ(heap.GetFreeTree().GetRoot(), nullptr);
    // The tree's pool gives back its chunks as well, the root's included, so Init has to build a
    // new root.
    EXPECT_EQ(heap.GetFreeTree().GetPool().GetTotalCount(), 0);
    heap.Init();
    EXPECT_NE(heap.Alloc(10), nullptr);
}

TEST_F(BlockHeapTest, CompactFreesOnlyWhollyFreeBaseBlocks) {
    // Three base blocks: the first and last end up free, the middle one keeps a block in use.
    uint8_t* a = heap.Alloc(kBase - H);
    // The first base block is full, so this opens the second. The large request after it needs a
    // third, while kept still fits in the second.
    uint8_t* b = heap.Alloc(100);
    uint8_t* c = heap.Alloc(kBase - H);
    uint8_t* kept = heap.Alloc(100);
    ASSERT_EQ(heap.baseBlockCount, 3);
    // A pattern to prove that freeing the base blocks on both sides leaves this block's data
    // alone.
    std::memset(kept, 0x5a, 100);
    heap.Free(a);
    heap.Free(b);
    heap.Free(c);
    heap.Compact();
    CheckChain();
    EXPECT_EQ(heap.baseBlockCount, 1);
    EXPECT_EQ(heap.baseBlockBytes, kBase);
    EXPECT_EQ(heap.usedBlockCount, 1);
    // With the first base block gone the chain begins with the freed b, which lies directly before
    // kept.
    EXPECT_EQ(heap.firstBlock, Header(kept)->prev);
    EXPECT_TRUE(std::all_of(kept, kept + 100, [](uint8_t v) { return v == 0x5a; }));
    // The freed room is gone from the free tree: the next large request takes a new base block.
    EXPECT_NE(heap.Alloc(kBase - H), nullptr);
    EXPECT_EQ(heap.baseBlockCount, 2);
    // Now the old middle base block is wholly free and goes too; the one just allocated is in use
    // and stays.
    heap.Free(kept);
    heap.Compact();
    EXPECT_EQ(heap.baseBlockCount, 1);
    CheckChain();
}

// Adds up the lengths and reports success, so a test can compare the bytes pinned with those
// released without touching real memory.
class PinRecorder : public hxNullSys {
public:
    bool PinMemory(const void*, int length) override {
        pinned += length;
        return true;
    }
    bool UnpinMemory(const void*, int length) override {
        unpinned += length;
        return true;
    }
    int64_t pinned = 0, unpinned = 0;
};

// Shutdown gives back every pinned byte; a heap destroyed still holding blocks (a global at exit)
// leaves the platform alone, which may be gone by then.
TEST(BlockHeapPinTest, ShutdownUnpinsAndDestructionDoesNotCallThePlatform) {
    PinRecorder recorder;
    // The service pointer is global, so the previous one is kept and put back at the end;
    // otherwise later code would call a recorder that no longer exists.
    hxSys* const saved = hxLib::systemService;
    hxLib::systemService = &recorder;
    {
        // The heap lives in an inner scope so that its destructor runs while the recorder is still
        // installed and can count calls.
        ByteHeap heap;
        heap.Init();
        heap.pinMemory = true;
        heap.Alloc(100);
        // With its header this request no longer fits in kBase, so pinning is tested for an
        // oversized base block too.
        heap.Alloc(kBase);   // a base block of its own
        EXPECT_GT(recorder.pinned, 0);
        heap.Shutdown();
        EXPECT_EQ(recorder.unpinned, recorder.pinned);

        heap.Init();
        // Set again because Shutdown put it back to false.
        heap.pinMemory = true;
        heap.Alloc(100);
        EXPECT_GT(recorder.pinned, recorder.unpinned);
        // Reset so that the check after the scope sees only what the destructor does.
        recorder.unpinned = 0;
    }
    EXPECT_EQ(recorder.unpinned, 0);
    hxLib::systemService = saved;
}
