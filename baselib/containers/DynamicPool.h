// hxDynamicPool: variable-length arrays of one element type carved from large base blocks, with
// a size-ordered free index, splitting, merging of free neighbours and compaction. The renderer's
// triangle surfaces keep their arrays here.
//
// The free index is in two parts with one order. Sizes below kExactLimit each have a list, the
// block freed last at its head, and a bit per size says whether its list is empty: the best fit is
// two bit scans away. Larger free blocks (the rest of a base block, oversized requests) stay in the
// B-tree, whose keys all lie above those of the lists.
#pragma once

#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "baselib/heap/BTree.h"
#include "baselib/heap/Heap.h"
#include "sys/Sys.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

template <typename T, int baseBlockSize, int minBlockSize = 1024>
class hxDynamicPool {
    struct Header;

public:
    // The header in front of every block's data. It holds three pointers, so on a 64-bit build it
    // is 48 bytes, and a request's data stays 16-byte aligned after it.
    static constexpr int HEADER_SIZE = 48;

    hxDynamicPool() = default;
    // Pools are globals, destroyed after the platform service they pin through: by then nothing
    // is unpinned, the memory simply goes back. Owners release pinned pools with ReleaseAll.
    ~hxDynamicPool() {
        pinMemory = false;
        ReleaseAll();
        freeIndex.Shutdown();
    }
    // Free blocks below this many data bytes are kept in the size lists, one 8-byte head per
    // 16-byte size: whole base blocks up to 64 kB, a pool object of at most 32 kB of heads.
    static constexpr int kExactLimit =
        baseBlockSize < 4096 ? 4096 : baseBlockSize > 65536 ? 65536 : (baseBlockSize + 1023) & ~1023;
    hxDynamicPool(const hxDynamicPool&) = delete;
    hxDynamicPool& operator=(const hxDynamicPool&) = delete;

    // Creates the free index's root; again after ReleaseAll.
    void Init() {
        if (freeIndex.GetRoot() == nullptr) freeIndex.Init();
    }
    void SetPinMemory(bool pin) { pinMemory = pin; }

    T* Alloc(int count) {
        numAllocs++;
        if (count <= 0) return nullptr;
        Init();
        int size;
        Header* block = AllocInternal(count, size);
        block = ResizeInternal(block, count, size);
        DropSpareLeaf();
        numUsedBlocks++;
        usedBlockMemory += size;
        return DataOf(block);
    }
    // The data up to the smaller count survive; they may move.
    T* Resize(T* data, int count) {
        numResizes++;
        if (data == nullptr) return Alloc(count);
        Header* block = HeaderOf(data);
        Check(block);
        if (count <= 0) {
            FreeBlock(block);
            return nullptr;
        }
        int size = BlockSize(block);
        usedBlockMemory -= size;
        block = ResizeInternal(block, count, size);
        DropSpareLeaf();
        usedBlockMemory += size;
        return DataOf(block);
    }
    void Free(T* data) {
        if (data != nullptr) Check(HeaderOf(data));
        numFrees++;
        if (data == nullptr) return;
        FreeBlock(HeaderOf(data));
    }
    // Base blocks that are one free block go back to the heap.
    void Compact() {
        for (Header* block = first; block != nullptr;) {
            Header* next = block->next;
            if (IsEmptyBaseBlock(block)) {
                RemoveFree(block);
                Unlink(block);
                if (pinMemory) Unpin(block, BlockSize(block) + HEADER_SIZE);
                numBaseBlocks--;
                baseBlockMemory -= BlockSize(block) + HEADER_SIZE;
                MemoryFreeAligned(block);
            }
            block = next;
        }
    }
    void ReleaseAll() {
        for (Header* block = first; block != nullptr;) {
            Header* next = block->next;
            if (block->node == nullptr) {
                Check(block);
                FreeInternal(block);
                DropSpareLeaf();
                next = first;   // merges may have removed the following block: start over
                block = first;
                continue;
            }
            block = next;
        }
        for (Header* block = first; block != nullptr;) {
            Header* next = block->next;
            if (pinMemory) Unpin(block, BlockSize(block) + HEADER_SIZE);
            MemoryFreeAligned(block);
            block = next;
        }
        freeIndex.Shutdown();
        for (uint64_t& bits : exactBits) bits = 0;
        exactWords = 0;
        first = last = nullptr;
        pinMemory = false;
        numBaseBlocks = baseBlockMemory = numUsedBlocks = usedBlockMemory = 0;
        numFreeBlocks = freeBlockMemory = numAllocs = numResizes = numFrees = 0;
    }

    int GetNumBaseBlocks() const { return numBaseBlocks; }
    int GetBaseBlockMemory() const { return baseBlockMemory; }
    int GetNumUsedBlocks() const { return numUsedBlocks; }
    int GetUsedBlockMemory() const { return usedBlockMemory; }
    int GetNumFreeBlocks() const { return numFreeBlocks; }
    int GetFreeBlockMemory() const { return freeBlockMemory; }
    int GetAllocCount() const { return numAllocs; }
    int GetResizeCount() const { return numResizes; }
    int GetFreeCount() const { return numFrees; }
    int GetNumEmptyBaseBlocks() const {
        int count = 0;
        for (const Header* block = first; block != nullptr; block = block->next) {
            if (IsEmptyBaseBlock(block)) count++;
        }
        return count;
    }
    // The data bytes of a request: whole 16-byte units.
    static int BytesFor(int count) {
        const int64_t bytes = (static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(T)) + 15) & ~int64_t(15);
        return static_cast<int>(bytes);
    }

private:
    static constexpr uint32_t ID0 = 0x11111111, ID1 = 0x22222222, ID2 = 0x33333333;
    // A header starts on any 16-byte boundary, so it may straddle two cache lines, but each 16-byte
    // third lies in one. What a neighbour's merge test reads (size and free-index leaf) shares the
    // last third, next to the data a new block's user writes first; the list links sit beside it.
    struct Header {
        uint32_t id0, id1;
        hxDynamicPool* owner;
        Header* prev;
        Header* next;
        int32_t size;   // negative for the first block of a base block
        uint32_t id2;
        hxBTreeNode<Header>* node;   // while the block is free: its tree leaf, or the listed mark
    };
    static_assert(sizeof(Header) == HEADER_SIZE && HEADER_SIZE % 16 == 0);
    static_assert(offsetof(Header, size) / 16 == offsetof(Header, node) / 16);

    static T* DataOf(Header* block) { return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(block) + HEADER_SIZE); }
    static Header* HeaderOf(T* data) { return reinterpret_cast<Header*>(reinterpret_cast<uint8_t*>(data) - HEADER_SIZE); }
    static int BlockSize(const Header* block) { return block->size < 0 ? -block->size : block->size; }
    static bool IsBaseStart(const Header* block) { return block->size < 0; }
    static void SetSize(Header* block, int size) { block->size = block->size < 0 ? -size : size; }

    bool IsEmptyBaseBlock(const Header* block) const {
        return IsBaseStart(block) && block->node != nullptr && (block->next == nullptr || IsBaseStart(block->next));
    }

    void Check(const Header* block) const {
        if (block->node != nullptr) throw hxException("memory has been freed");
        if (block->id0 != ID0 || block->id1 != ID1 || block->id2 != ID2) {
            throw hxException("memory has invalid identifier");
        }
    }

    void FreeBlock(Header* block) {
        numUsedBlocks--;
        usedBlockMemory -= BlockSize(block);
        FreeInternal(block);
        DropSpareLeaf();
    }

    static void Pin(const void* block, int bytes) {
        if (hxLib::systemService != nullptr) hxLib::systemService->PinMemory(block, bytes);
    }
    static void Unpin(const void* block, int bytes) {
        if (hxLib::systemService != nullptr) hxLib::systemService->UnpinMemory(block, bytes);
    }

    using Leaf = hxBTreeNode<Header>;

    // Equal sizes: the block inserted last is found first. A block that leaves the index on its
    // way to being merged or split leaves its leaf behind as the spare, and the block inserted next
    // takes it over when the leaf's place in the order suits its size: such a merge or split costs
    // no tree insertion or removal, and the order of the leaves is the same either way.
    void InsertFree(Header* block) {
        const int32_t key = BlockSize(block);
        numFreeBlocks++;
        freeBlockMemory += key;
        if (key < kExactLimit) {
            PushExact(block, key);
            return;
        }
        Leaf* leaf = spareLeaf;
        spareLeaf = nullptr;
        if (leaf != nullptr && FitsAt(leaf, key)) {
            leaf->object = block;
            leaf->key = key;
            // An inner key is the key of its last child.
            for (Leaf* n = leaf; n->next == nullptr && n->parent != nullptr; n = n->parent) n->parent->key = key;
            block->node = leaf;
        } else {
            if (leaf != nullptr) freeIndex.Remove(leaf);
            block->node = freeIndex.Add(block, key);
        }
    }
    void RemoveFree(Header* block) {
        if (BlockSize(block) < kExactLimit) {
            UnlinkExact(block, BlockSize(block));
        } else {
            freeIndex.Remove(block->node);
        }
        ForgetFree(block);
    }
    // Out of the index; a tree leaf stays in the tree as the spare until the operation ends.
    void TakeFree(Header* block) {
        if (BlockSize(block) < kExactLimit) {
            UnlinkExact(block, BlockSize(block));
        } else {
            DropSpareLeaf();
            spareLeaf = block->node;
        }
        ForgetFree(block);
    }

    // A listed free block keeps its list links in its first data bytes (every block has at least
    // 16) and the mark in its node word, so the "freed" check reads the same for both parts.
    static constexpr int kNumExact = kExactLimit / 16;
    static constexpr int kNumWords = kNumExact / 64;
    static_assert(kExactLimit % 1024 == 0 && kNumWords <= 64);
    static_assert(minBlockSize >= 16, "a split-off free block must hold its list links");
    static inline Leaf listedMark{};

    static Header* NextListed(const Header* block) {
        Header* link;
        std::memcpy(&link, reinterpret_cast<const uint8_t*>(block) + HEADER_SIZE, sizeof(link));
        return link;
    }
    static Header* PrevListed(const Header* block) {
        Header* link;
        std::memcpy(&link, reinterpret_cast<const uint8_t*>(block) + HEADER_SIZE + sizeof(link), sizeof(link));
        return link;
    }
    static void SetNextListed(Header* block, Header* link) {
        std::memcpy(reinterpret_cast<uint8_t*>(block) + HEADER_SIZE, &link, sizeof(link));
    }
    static void SetPrevListed(Header* block, Header* link) {
        std::memcpy(reinterpret_cast<uint8_t*>(block) + HEADER_SIZE + sizeof(link), &link, sizeof(link));
    }

    void PushExact(Header* block, int32_t size) {
        const int index = size >> 4;
        const int word = index >> 6;
        const uint64_t bit = uint64_t(1) << (index & 63);
        Header* head = nullptr;
        if (exactBits[word] & bit) {
            head = exactHeads[index];
            SetPrevListed(head, block);
        } else {
            exactBits[word] |= bit;
            exactWords |= uint64_t(1) << word;
        }
        SetNextListed(block, head);
        SetPrevListed(block, nullptr);
        exactHeads[index] = block;
        block->node = &listedMark;
    }
    void UnlinkExact(Header* block, int32_t size) {
        const int index = size >> 4;
        Header* next = NextListed(block);
        Header* prev = PrevListed(block);
        if (next != nullptr) SetPrevListed(next, prev);
        if (prev != nullptr) {
            SetNextListed(prev, next);
        } else {
            exactHeads[index] = next;
            if (next == nullptr) ClearExactBit(index);
        }
    }
    // Takes the head of a list the caller found non-empty.
    Header* PopExact(int index) {
        Header* block = exactHeads[index];
        Header* next = NextListed(block);
        exactHeads[index] = next;
        if (next != nullptr) {
            SetPrevListed(next, nullptr);
        } else {
            ClearExactBit(index);
        }
        return block;
    }
    void ClearExactBit(int index) {
        const int word = index >> 6;
        exactBits[word] &= ~(uint64_t(1) << (index & 63));
        if (exactBits[word] == 0) exactWords &= ~(uint64_t(1) << word);
    }
    // The first non-empty list at or above index, or -1.
    int FindExact(int index) const {
        int word = index >> 6;
        uint64_t bits = exactBits[word] & (~uint64_t(0) << (index & 63));
        if (bits == 0) {
            const uint64_t words = exactWords & (~uint64_t(1) << word);
            if (words == 0) return -1;
            word = std::countr_zero(words);
            bits = exactBits[word];
        }
        return (word << 6) | std::countr_zero(bits);
    }
    void ForgetFree(Header* block) {
        block->node = nullptr;
        numFreeBlocks--;
        freeBlockMemory -= BlockSize(block);
    }
    void DropSpareLeaf() {
        if (spareLeaf != nullptr) freeIndex.Remove(spareLeaf);
        spareLeaf = nullptr;
    }
    // Whether key may stand at leaf: above the leaves before it (a new key goes before its
    // equals), and not above the leaves after it.
    static bool FitsAt(const Leaf* leaf, int32_t key) {
        const Leaf* n = leaf;
        while (n->prev == nullptr && n->parent != nullptr) n = n->parent;
        // An inner node's key is the largest below it.
        if (n->prev != nullptr && n->prev->key >= key) return false;
        n = leaf;
        while (n->next == nullptr && n->parent != nullptr) n = n->parent;
        if (n->next == nullptr) return true;
        for (n = n->next; n->object == nullptr; n = n->firstChild) {
        }
        return n->key >= key;
    }
    void Unlink(Header* block) {
        if (block->prev != nullptr) block->prev->next = block->next; else first = block->next;
        if (block->next != nullptr) block->next->prev = block->prev; else last = block->prev;
    }
    // Takes next (which follows block) into block.
    void Absorb(Header* block, Header* next) {
        SetSize(block, BlockSize(block) + BlockSize(next) + HEADER_SIZE);
        Unlink(next);
    }

    void WriteHeader(Header* block, int32_t size, Header* prev, Header* next) {
        block->id0 = ID0;
        block->id1 = ID1;
        block->id2 = ID2;
        block->owner = this;
        block->size = size;
        block->prev = prev;
        block->next = next;
        block->node = nullptr;
    }

    // size receives the block's data bytes. A found block's size is its key, so handing out a
    // whole free block reads nothing from its header, which is seldom in the cache.
    Header* AllocInternal(int count, int& size) {
        const int bytes = BytesFor(count);
        DropSpareLeaf();
        if (bytes < kExactLimit) {
            const int index = FindExact(bytes >> 4);
            if (index >= 0) {
                Header* block = PopExact(index);
                size = index << 4;
                block->node = nullptr;
                numFreeBlocks--;
                freeBlockMemory -= size;
                return block;
            }
        }
        if (Leaf* leaf = freeIndex.FindSmallestAtLeast(bytes)) {
            Header* block = leaf->object;
            size = leaf->key;
            spareLeaf = leaf;
            block->node = nullptr;
            numFreeBlocks--;
            freeBlockMemory -= size;
            return block;
        }
        const int total = bytes + HEADER_SIZE > baseBlockSize ? bytes + HEADER_SIZE : baseBlockSize;
        Header* block = static_cast<Header*>(MemoryAllocAligned(static_cast<size_t>(total), 0));
        if (pinMemory) Pin(block, total);
        WriteHeader(block, -(total - HEADER_SIZE), last, nullptr);
        if (last != nullptr) last->next = block; else first = block;
        last = block;
        numBaseBlocks++;
        baseBlockMemory += total;
        size = total - HEADER_SIZE;
        return block;
    }

    // The block check is made once where a caller's pointer comes in: the blocks that the internal
    // steps pass on were checked there or were just written by the pool.
    // size holds the block's data bytes on the way in and out.
    Header* ResizeInternal(Header* block, int count, int& size) {
        const int bytes = BytesFor(count);
        if (size < bytes) {
            Header* next = block->next;
            if (next != nullptr && !IsBaseStart(next) && next->node != nullptr &&
                BlockSize(next) + HEADER_SIZE + size >= bytes) {
                TakeFree(next);
                Absorb(block, next);
                size = BlockSize(block);
            } else {
                int grownSize;
                Header* grown = AllocInternal(count, grownSize);
                std::memcpy(DataOf(grown), DataOf(block), static_cast<size_t>(size));
                FreeInternal(block);
                block = grown;
                size = grownSize;
            }
        }
        if (size - bytes - HEADER_SIZE < minBlockSize) return block;
        Header* rest = reinterpret_cast<Header*>(reinterpret_cast<uint8_t*>(DataOf(block)) + bytes);
        WriteHeader(rest, size - bytes - HEADER_SIZE, block, block->next);
        if (block->next != nullptr) block->next->prev = rest; else last = rest;
        block->next = rest;
        SetSize(block, bytes);
        size = bytes;
        FreeInternal(rest);
        return block;
    }

    void FreeInternal(Header* block) {
        Header* next = block->next;
        if (next != nullptr && !IsBaseStart(next) && next->node != nullptr) {
            TakeFree(next);
            Absorb(block, next);
        }
        Header* prev = block->prev;
        if (prev != nullptr && !IsBaseStart(block) && prev->node != nullptr) {
            TakeFree(prev);
            Absorb(prev, block);
            InsertFree(prev);
        } else {
            InsertFree(block);
        }
    }

    Header* first = nullptr;
    Header* last = nullptr;
    // Free blocks by data size; its nodes come from its own block pool, never one heap call a free.
    hxBTree<Header, 128> freeIndex;
    Leaf* spareLeaf = nullptr;
    // A list's head is read only while its bit is set.
    Header* exactHeads[kNumExact];
    uint64_t exactBits[kNumWords] = {};
    uint64_t exactWords = 0;
    bool pinMemory = false;
    int numBaseBlocks = 0, baseBlockMemory = 0, numUsedBlocks = 0, usedBlockMemory = 0;
    int numFreeBlocks = 0, freeBlockMemory = 0, numAllocs = 0, numResizes = 0, numFrees = 0;
};
