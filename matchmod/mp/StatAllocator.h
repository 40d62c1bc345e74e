// wzStatAllocator: the statistics manager's record pool, 128 blocks of 1024 bytes handed out in
// turn. A record never straddles two blocks; a reused block takes its old records with it.
#pragma once

#include "baselib/containers/List.h"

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
    Placement AllocStat(size_t size, size_t align, hxList<wzStatQueueEntry>& queue);

    // Allocates and constructs a record of class T (construction registers it) and counts it
    // under its type; the caller appends it to the queue.
    template <typename T, typename... Args>
    std::pair<T*, int> New(hxList<wzStatQueueEntry>& queue, Args&&... args) {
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
