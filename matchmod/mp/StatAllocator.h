// wzStatAllocator: the statistics manager's record pool, 128 blocks of 1024 bytes handed out in
// turn. A record never straddles two blocks; a reused block takes its old records with it.
#pragma once

#include "baselib/containers/List.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

class wzStat;

// One entry of the manager's record queue: the record and the pool block it lies in.
struct wzStatQueueEntry {
    wzStat* stat = nullptr;
    int32_t block = 0;
    bool operator==(const wzStatQueueEntry& other) const { return stat == other.stat && block == other.block; }
};

inline constexpr int STAT_TYPE_COUNT = 13;

// The manager's record queue, oldest first, as a ring over one array: a reused block's records
// are the oldest run, which leaves from the front without moving the rest. The array grows a
// granularity step at a time, as a list does.
class wzStatQueue {
public:
    wzStatQueue() = default;
    ~wzStatQueue() { Clear(); }
    wzStatQueue(const wzStatQueue&) = delete;
    wzStatQueue& operator=(const wzStatQueue&) = delete;

    int Num() const { return num; }
    int NumAllocated() const { return size; }
    int GetGranularity() const { return granularity; }
    void SetGranularity(int newGranularity) { granularity = newGranularity > 0 ? newGranularity : 16; }

    wzStatQueueEntry& operator[](int index) { return list[Slot(index)]; }
    const wzStatQueueEntry& operator[](int index) const { return list[Slot(index)]; }

    void Append(const wzStatQueueEntry& entry) {
        if (num == size) Grow();
        list[Slot(num)] = entry;
        num++;
    }
    // Takes out count entries from index first on, keeping the order of the rest.
    void RemoveRange(int first, int count) {
        if (first < 0 || count <= 0 || first >= num) return;
        if (count > num - first) count = num - first;
        if (first == 0) {
            head = Slot(count);
        } else {
            for (int i = first; i + count < num; i++) (*this)[i] = (*this)[i + count];
        }
        num -= count;
        if (num == 0) head = 0;
    }
    void Clear() {
        delete[] list;
        list = nullptr;
        size = 0;
        num = 0;
        head = 0;
    }

private:
    int Slot(int index) const {
        assert(index >= 0 && index <= num && size > 0);
        const int at = head + index;
        return at >= size ? at - size : at;
    }
    void Grow() {
        const int newSize = size + granularity;
        auto* grown = new wzStatQueueEntry[newSize];
        for (int i = 0; i < num; i++) grown[i] = (*this)[i];
        delete[] list;
        list = grown;
        size = newSize;
        head = 0;
    }

    wzStatQueueEntry* list = nullptr;
    int size = 0;
    int num = 0;
    int head = 0;
    int granularity = 16;
};

class wzStatAllocator {
public:
    static constexpr int BLOCK_COUNT = 128;
    static constexpr int BLOCK_BYTES = 1024;
    // Records hold a vtable pointer: offsets keep that alignment.
    static constexpr size_t RECORD_ALIGN = alignof(std::max_align_t) < 8 ? alignof(std::max_align_t) : 8;

    struct Placement {
        void* address = nullptr;
        int block = 0;
    };

    // Room for size bytes aligned to align; moving to the next block first cuts the entries of
    // that block out of the queue.
    Placement AllocStat(size_t size, size_t align, wzStatQueue& queue);

    // Allocates and constructs a record of class T (construction registers it) and counts it
    // under its type; the caller appends it to the queue.
    template <typename T, typename... Args>
    std::pair<T*, int> New(wzStatQueue& queue, Args&&... args) {
        static_assert(sizeof(T) <= BLOCK_BYTES, "a record fits in one block");
        static_assert(alignof(T) <= RECORD_ALIGN, "records keep the pool's alignment");
        const Placement at = AllocStat(sizeof(T), alignof(T), queue);
        T* stat = ::new (at.address) T(std::forward<Args>(args)...);
        counts[T::TYPE]++;
        return {stat, at.block};
    }

    void DumpUsage() const;
    void Reset();

    alignas(RECORD_ALIGN) unsigned char blocks[BLOCK_COUNT][BLOCK_BYTES];
    int16_t currentBlock = 0;
    int32_t offset = 0;
    int32_t totalBytes = 0;
    int32_t requests = 0;
    int32_t counts[STAT_TYPE_COUNT] = {};
};
