// hxDynamicPool: variable-length arrays of one element type carved from large base blocks, with
// a size-ordered free index, splitting, merging of free neighbours and compaction. The renderer's
// triangle surfaces and the sound system both keep their arrays here.
#pragma once

#include "baselib/Exception.h"
#include "baselib/heap/Heap.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>

template <typename T, int baseBlockSize, int minBlockSize = 1024>
class hxDynamicPool {
    struct Header;

public:
    // The header in front of every block's data. It holds three pointers, so on a 64-bit build it
    // is 48 bytes, and a request's data stays 16-byte aligned after it.
    static constexpr int HEADER_SIZE = 48;

    hxDynamicPool() = default;
    ~hxDynamicPool() { ReleaseAll(); }
    hxDynamicPool(const hxDynamicPool&) = delete;
    hxDynamicPool& operator=(const hxDynamicPool&) = delete;

    void Init() { initialised = true; }
    void SetPinMemory(bool pin) { pinMemory = pin; }

    T* Alloc(int count) {
        numAllocs++;
        if (count <= 0) return nullptr;
        Header* block = AllocInternal(count);
        block = ResizeInternal(block, count);
        numUsedBlocks++;
        usedBlockMemory += BlockSize(block);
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
        usedBlockMemory -= BlockSize(block);
        block = ResizeInternal(block, count);
        usedBlockMemory += BlockSize(block);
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
                FreeInternal(block);
                next = first;   // merges may have removed the following block: start over
                block = first;
                continue;
            }
            block = next;
        }
        for (Header* block = first; block != nullptr;) {
            Header* next = block->next;
            MemoryFreeAligned(block);
            block = next;
        }
        freeIndex.clear();
        first = last = nullptr;
        pinMemory = false;
        numBaseBlocks = baseBlockMemory = numUsedBlocks = usedBlockMemory = 0;
        numFreeBlocks = freeBlockMemory = numAllocs = numResizes = numFrees = 0;
        initialised = false;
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
    struct Header {
        uint32_t id[3];
        int32_t size;   // negative for the first block of a base block
        hxDynamicPool* owner;
        Header* prev;
        Header* next;
        void* node;     // set while the block is free
    };
    static_assert(sizeof(Header) <= HEADER_SIZE && HEADER_SIZE % 16 == 0);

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
        if (block->id[0] != ID0 || block->id[1] != ID1 || block->id[2] != ID2) {
            throw hxException("memory has invalid identifier");
        }
    }

    void FreeBlock(Header* block) {
        numUsedBlocks--;
        usedBlockMemory -= BlockSize(block);
        FreeInternal(block);
    }

    void InsertFree(Header* block) {
        // Before any block of the same size, so the last inserted is found first.
        auto it = freeIndex.emplace_hint(freeIndex.lower_bound(BlockSize(block)), BlockSize(block), block);
        (void)it;
        block->node = this;
        numFreeBlocks++;
        freeBlockMemory += BlockSize(block);
    }
    void RemoveFree(Header* block) {
        auto range = freeIndex.equal_range(BlockSize(block));
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == block) {
                freeIndex.erase(it);
                break;
            }
        }
        block->node = nullptr;
        numFreeBlocks--;
        freeBlockMemory -= BlockSize(block);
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

    Header* AllocInternal(int count) {
        const int bytes = BytesFor(count);
        auto it = freeIndex.lower_bound(bytes);
        if (it != freeIndex.end()) {
            Header* block = it->second;
            RemoveFree(block);
            return block;
        }
        const int total = bytes + HEADER_SIZE > baseBlockSize ? bytes + HEADER_SIZE : baseBlockSize;
        Header* block = static_cast<Header*>(MemoryAllocAligned(static_cast<size_t>(total), 0));
        block->id[0] = ID0;
        block->id[1] = ID1;
        block->id[2] = ID2;
        block->owner = this;
        block->size = -(total - HEADER_SIZE);
        block->next = nullptr;
        block->prev = last;
        block->node = nullptr;
        if (last != nullptr) last->next = block; else first = block;
        last = block;
        numBaseBlocks++;
        baseBlockMemory += total;
        return block;
    }

    Header* ResizeInternal(Header* block, int count) {
        Check(block);
        const int bytes = BytesFor(count);
        if (BlockSize(block) < bytes) {
            Header* next = block->next;
            if (next != nullptr && !IsBaseStart(next) && next->node != nullptr &&
                BlockSize(next) + HEADER_SIZE + BlockSize(block) >= bytes) {
                RemoveFree(next);
                Absorb(block, next);
            } else {
                Header* grown = AllocInternal(count);
                std::memcpy(DataOf(grown), DataOf(block), static_cast<size_t>(BlockSize(block)));
                FreeInternal(block);
                block = grown;
            }
        }
        if (BlockSize(block) - bytes - HEADER_SIZE < minBlockSize) return block;
        Header* rest = reinterpret_cast<Header*>(reinterpret_cast<uint8_t*>(DataOf(block)) + bytes);
        rest->id[0] = ID0;
        rest->id[1] = ID1;
        rest->id[2] = ID2;
        rest->owner = this;
        rest->size = BlockSize(block) - bytes - HEADER_SIZE;
        rest->prev = block;
        rest->next = block->next;
        rest->node = nullptr;
        if (block->next != nullptr) block->next->prev = rest; else last = rest;
        block->next = rest;
        SetSize(block, bytes);
        FreeInternal(rest);
        return block;
    }

    void FreeInternal(Header* block) {
        Check(block);
        Header* next = block->next;
        if (next != nullptr && !IsBaseStart(next) && next->node != nullptr) {
            RemoveFree(next);
            Absorb(block, next);
        }
        Header* prev = block->prev;
        if (prev != nullptr && !IsBaseStart(block) && prev->node != nullptr) {
            RemoveFree(prev);
            Absorb(prev, block);
            InsertFree(prev);
        } else {
            InsertFree(block);
        }
    }

    Header* first = nullptr;
    Header* last = nullptr;
    // Free blocks by data size.
    std::multimap<int, Header*> freeIndex;
    bool pinMemory = false;
    bool initialised = false;
    int numBaseBlocks = 0, baseBlockMemory = 0, numUsedBlocks = 0, usedBlockMemory = 0;
    int numFreeBlocks = 0, freeBlockMemory = 0, numAllocs = 0, numResizes = 0, numFrees = 0;
};
