// hxBlockHeap: variable-size blocks carved out of large base blocks, each behind a guarded
// header that catches wrong and repeated releases; free blocks are handed out best fit
// through a free tree keyed by size, and free neighbours within a base block are merged.
#pragma once

#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "baselib/heap/BTree.h"
#include "baselib/heap/Heap.h"
#include "sys/Sys.h"

#include <cstdint>
#include <cstring>

// The header in front of every block. Pointer-sized fields make it 64 bytes on x86-64
// (32 on a 32-bit build); its size keeps the data 16-byte aligned.
struct alignas(16) hxBlockHeapBlock {
    uint32_t guard[3];
    void* owner;                // the hxBlockHeap the block belongs to
    int32_t size;               // data bytes; negative for the first block of a base block
    hxBlockHeapBlock* prev;     // chain of all blocks in address order, base blocks in order taken
    hxBlockHeapBlock* next;
    hxBTreeNode<hxBlockHeapBlock>* node;   // leaf in the free tree while free, else null
};
constexpr int32_t kBlockHeapHeaderSize = sizeof(hxBlockHeapBlock);
static_assert(kBlockHeapHeaderSize % 16 == 0, "data addresses must stay 16-byte aligned");

constexpr uint32_t kBlockHeapGuard0 = 0x11111111;
constexpr uint32_t kBlockHeapGuard1 = 0x22222222;
constexpr uint32_t kBlockHeapGuard2 = 0x33333333;
constexpr int kBlockHeapMemoryTag = 20;

template <class T, int baseBlockSize, int minBlockSize>
class hxBlockHeap {
public:
    using Block = hxBlockHeapBlock;
    using Tree = hxBTree<Block, 128>;

    hxBlockHeap() { Reset(); }
    // Owners unpin with Shutdown; a heap still holding blocks at exit returns them unpinned, as the
    // platform service may be gone by then and the system unpins a process's memory itself.
    ~hxBlockHeap() {
        pinMemory = false;
        Shutdown();
    }
    hxBlockHeap(const hxBlockHeap&) = delete;
    hxBlockHeap& operator=(const hxBlockHeap&) = delete;

    void Init() { freeTree.Init(); }

    T* Alloc(int count) {
        allocCount++;
        if (count <= 0 || static_cast<int64_t>(count) * sizeof(T) > kMaxRequestBytes) return nullptr;
        int32_t size = RoundedBytes(count);
        Block* block = TakeFreeBlock(size);
        if (block == nullptr) return nullptr;
        block = Resize(block, count);
        usedBlockCount++;
        usedBlockBytes += DataSize(block);
        return reinterpret_cast<T*>(DataOf(block));
    }

    void Free(T* p) {
        if (p == nullptr) return;
        Block* block = HeaderOf(p);
        freeCount++;
        usedBlockCount--;
        usedBlockBytes -= DataSize(block);
        GuardedRelease(block);
    }

    // A block of at least count elements holding the block's data; it may be another block.
    // Null when a new base block is needed and growth is off.
    Block* Resize(Block* block, int count) {
        if (count < 0) count = 0;
        if (static_cast<int64_t>(count) * sizeof(T) > kMaxRequestBytes) return nullptr;
        int32_t size = RoundedBytes(count);
        CheckBlock(block);
        if (size > DataSize(block)) {
            Block* next = block->next;
            if (next != nullptr && next->size >= 0 && next->node != nullptr &&
                size <= DataSize(block) + next->size + kBlockHeapHeaderSize) {
                RemoveFree(next);
                AbsorbNext(block);
            } else {
                Block* moved = TakeFreeBlock(size);
                if (moved == nullptr) return nullptr;
                std::memcpy(DataOf(moved), DataOf(block), static_cast<size_t>(DataSize(block)));
                GuardedRelease(block);
                block = moved;
            }
        }

        int32_t remainder = DataSize(block) - size - kBlockHeapHeaderSize;
        if (remainder < minBlockSize) return block;

        Block* rest = reinterpret_cast<Block*>(DataOf(block) + size);
        SetGuard(rest);
        rest->owner = this;
        rest->size = remainder;
        rest->prev = block;
        rest->next = block->next;
        if (block->next != nullptr) {
            block->next->prev = rest;
        } else {
            lastBlock = rest;
        }
        rest->node = nullptr;
        block->next = rest;
        block->size = block->size < 0 ? -size : size;
        GuardedRelease(rest);
        return block;
    }

    // Base blocks that are one free block go back to the system; blocks in use never move.
    void Compact() {
        for (Block* block = firstBlock; block != nullptr;) {
            Block* next = block->next;
            const bool wholeBaseFree = block->size < 0 && block->node != nullptr && (next == nullptr || next->size < 0);
            if (wholeBaseFree) {
                RemoveFree(block);
                if (block->prev != nullptr) {
                    block->prev->next = next;
                } else {
                    firstBlock = next;
                }
                if (next != nullptr) {
                    next->prev = block->prev;
                } else {
                    lastBlock = block->prev;
                }
                const int32_t bytes = DataSize(block) + kBlockHeapHeaderSize;
                baseBlockCount--;
                baseBlockBytes -= bytes;
                if (pinMemory) hxLib::systemService->UnpinMemory(block, bytes);
                MemoryFreeAligned(block);
            }
            block = next;
        }
    }

    void Shutdown() {
        for (Block* block = firstBlock; block != nullptr; block = block->next) {
            if (block->node == nullptr) block = GuardedRelease(block);
        }
        while (firstBlock != nullptr) {
            Block* block = firstBlock;
            firstBlock = block->next;
            if (pinMemory) {
                hxLib::systemService->UnpinMemory(block, DataSize(block) + kBlockHeapHeaderSize);
            }
            MemoryFreeAligned(block);
        }
        freeTree.Shutdown();
        Reset();
    }

    static Block* HeaderOf(T* p) {
        return reinterpret_cast<Block*>(reinterpret_cast<uint8_t*>(p) - kBlockHeapHeaderSize);
    }
    static uint8_t* DataOf(Block* block) {
        return reinterpret_cast<uint8_t*>(block) + kBlockHeapHeaderSize;
    }
    static int32_t DataSize(const Block* block) {
        return block->size < 0 ? -block->size : block->size;
    }

    const Tree& GetFreeTree() const { return freeTree; }

    Block* firstBlock;
    Block* lastBlock;
    bool allowGrowth;
    bool pinMemory;
    uint32_t guard[3];
    int32_t baseBlockCount;
    int32_t baseBlockBytes;
    int32_t usedBlockCount;
    int32_t usedBlockBytes;
    int32_t freeBlockCount;
    int32_t freeBlockBytes;
    int32_t allocCount;
    int32_t resizeCount;
    int32_t freeCount;

private:
    // Larger requests could not be described by the 32-bit sizes of the headers.
    static constexpr int64_t kMaxRequestBytes = INT32_MAX / 2;

    static int32_t RoundedBytes(int count) {
        int64_t bytes = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(T));
        return static_cast<int32_t>((bytes + 15) & ~int64_t{15});
    }

    void Reset() {
        firstBlock = nullptr;
        lastBlock = nullptr;
        allowGrowth = true;
        pinMemory = false;
        guard[0] = kBlockHeapGuard0;
        guard[1] = kBlockHeapGuard1;
        guard[2] = kBlockHeapGuard2;
        baseBlockCount = baseBlockBytes = 0;
        usedBlockCount = usedBlockBytes = 0;
        freeBlockCount = freeBlockBytes = 0;
        allocCount = resizeCount = freeCount = 0;
    }

    void SetGuard(Block* block) const { std::memcpy(block->guard, guard, sizeof(guard)); }

    void CheckBlock(const Block* block) const {
        if (block->node != nullptr) throw hxException("memory has been freed");
        if (block->guard[0] != kBlockHeapGuard0 || block->guard[1] != kBlockHeapGuard1 ||
            block->guard[2] != kBlockHeapGuard2) {
            throw hxException("memory has invalid identifier");
        }
        if (block->owner != this) throw hxException("memory was allocated with different allocator");
    }

    // The best-fitting free block, else a new base block; null when growth is off.
    Block* TakeFreeBlock(int32_t size) {
        typename Tree::Node* leaf = freeTree.FindSmallestAtLeast(size);
        if (leaf != nullptr) {
            Block* block = leaf->object;
            RemoveFree(block);
            return block;
        }
        if (!allowGrowth) return nullptr;

        int32_t bytes = size + kBlockHeapHeaderSize;
        if (bytes < baseBlockSize) bytes = baseBlockSize;
        Block* block = static_cast<Block*>(MemoryAllocAligned(static_cast<size_t>(bytes),
                                                              kBlockHeapMemoryTag));
        // The whole block, oversized ones too: that is what Compact and Shutdown unpin.
        if (pinMemory) hxLib::systemService->PinMemory(block, bytes);
        SetGuard(block);
        block->owner = this;
        block->size = -(bytes - kBlockHeapHeaderSize);
        block->next = nullptr;
        block->prev = lastBlock;
        if (lastBlock != nullptr) {
            lastBlock->next = block;
        } else {
            firstBlock = block;
        }
        lastBlock = block;
        block->node = nullptr;
        baseBlockCount++;
        baseBlockBytes += bytes;
        return block;
    }

    void RemoveFree(Block* block) {
        freeTree.Remove(block->node);
        block->node = nullptr;
        freeBlockCount--;
        freeBlockBytes -= DataSize(block);
    }

    // A header swallowed by a merge is marked as freed, so a second release of its block is
    // reported instead of corrupting the block that now holds it.
    static hxBTreeNode<Block>* AbsorbedMark() {
        static hxBTreeNode<Block> mark{};
        return &mark;
    }

    // Merges block->next, which is free and already out of the tree, into block.
    void AbsorbNext(Block* block) {
        Block* next = block->next;
        int32_t merged = DataSize(block) + next->size + kBlockHeapHeaderSize;
        block->size = block->size < 0 ? -merged : merged;
        block->next = next->next;
        if (next->next != nullptr) {
            next->next->prev = block;
        } else {
            lastBlock = block;
        }
        next->node = AbsorbedMark();
    }

    // Checks the block, merges it with free neighbours of its base block and files it as
    // free; returns the free block that holds it.
    Block* GuardedRelease(Block* block) {
        CheckBlock(block);
        Block* next = block->next;
        if (next != nullptr && next->size >= 0 && next->node != nullptr) {
            RemoveFree(next);
            AbsorbNext(block);
        }
        Block* prev = block->prev;
        if (prev != nullptr && block->size >= 0 && prev->node != nullptr) {
            RemoveFree(prev);
            AbsorbNext(prev);
            block = prev;
        }
        block->node = freeTree.Add(block, DataSize(block));
        freeBlockCount++;
        freeBlockBytes += DataSize(block);
        return block;
    }

    Tree freeTree;
};
