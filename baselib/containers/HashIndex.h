// hxHashIndex: chains of integer indexes under integer keys, for elements kept elsewhere
// (typically an hxList). Holds no memory until the first addition.
//
// Only a key's low bits (hashMask) choose its bucket, and the bucket table never grows: keys that
// agree in those bits share one chain, so a caller may add under one and look up under another.
// A caller expecting many indexes gives a bucket count to match.
#pragma once

#include "baselib/containers/TextKey.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

class hxHashIndex {
public:
    static constexpr int DEFAULT_HASH_SIZE = 1024;
    static constexpr int DEFAULT_GRANULARITY = 1024;

    hxHashIndex() : hxHashIndex(DEFAULT_HASH_SIZE, DEFAULT_HASH_SIZE) {}
    hxHashIndex(int initialHashSize, int initialIndexSize);
    hxHashIndex(const hxHashIndex& other);
    ~hxHashIndex() { Free(); }

    hxHashIndex& operator=(const hxHashIndex& other);
    // Trades tables with the other index: nothing is allocated or copied.
    void Swap(hxHashIndex& other) {
        std::swap(hashSize, other.hashSize);
        std::swap(hash, other.hash);
        std::swap(indexSize, other.indexSize);
        std::swap(indexChain, other.indexChain);
        std::swap(granularity, other.granularity);
        std::swap(hashMask, other.hashMask);
        std::swap(lookupMask, other.lookupMask);
    }

    size_t Allocated() const { return (static_cast<size_t>(hashSize) + static_cast<size_t>(indexSize)) * sizeof(int); }
    size_t Size() const { return sizeof(*this) + Allocated(); }

    void Allocate(int newHashSize, int newIndexSize);
    void Free();
    // Empties every chain and keeps the memory for reuse.
    void Clear();
    void Reset(int newHashSize, int newIndexSize);
    void SetGranularity(int newGranularity) { granularity = newGranularity; }

    // Empty tables read the shared -1 entry through a zero mask: no test of the state.
    int First(int key) const { return hash[key & hashMask & lookupMask]; }
    int Next(int index) const {
        index &= lookupMask;
        return static_cast<uint32_t>(index) < static_cast<uint32_t>(indexSize) ? indexChain[index] : -1;
    }

    // The first index of key's chain for which match(index) holds, or -1: the walk of First and
    // Next with the tables held in locals. An unallocated index answers -1 from its shared entry
    // before any chain entry is read, so the walk itself needs no lookup mask.
    template <typename Match>
    int FindFirst(int key, Match&& match) const {
        const int* const chain = indexChain;
        const uint32_t size = static_cast<uint32_t>(indexSize);
        for (int i = hash[key & hashMask & lookupMask]; i != -1;) {
            if (match(i)) return i;
            i = static_cast<uint32_t>(i) < size ? chain[i] : -1;
        }
        return -1;
    }

    void Add(int key, int index);
    void Remove(int key, int index);
    // Remove, then renumber every higher index down by one, as a list removal does.
    void RemoveIndex(int key, int index);
    void ResizeIndex(int newIndexSize);

    // 0 (all in one bucket) to 100 (even).
    int GetSpread() const;

    int KeyOfText(const char* text, bool caseSensitive) const;
    // The key before masking, of a text whose length is known; First, Add and Remove mask it.
    static uint32_t TextHash(const char* text, size_t length, bool caseSensitive);
    // The same sum one character at a time, over characters first to end - 1.
    static uint32_t TextHashBytes(const char* text, size_t first, size_t end, bool caseSensitive);

    int HashSize() const { return hashSize; }
    int IndexSize() const { return indexSize; }
    int Granularity() const { return granularity; }
    bool IsAllocated() const { return lookupMask != 0; }

private:
    int hashSize;
    int* hash;
    int indexSize;
    int* indexChain;
    int granularity;
    int hashMask;
    int lookupMask;

    // Never written: Add allocates before it stores anything.
    static int invalidIndex[1];
};

// Eight characters at a time while they are ASCII (where the case table folds only A-Z): with
// S the sum of a word's characters and T the sum of j times its j-th one, the word adds
// (start + 119) * S + T, which is the same sum in the same wrapping arithmetic. Words holding a
// character of 128 or more go one character at a time.
__attribute__((always_inline)) inline uint32_t hxHashIndex::TextHash(const char* text, size_t length,
                                                                   bool caseSensitive) {
    if constexpr (std::endian::native != std::endian::little) {
        return TextHashBytes(text, 0, length, caseSensitive);
    }
    constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
    constexpr uint64_t kSum = 0x0001000100010001ull;
    // The top 16-bit lane of a lane vector times these is the weighted sum of its lanes: the even
    // characters 0, 2, 4, 6 get weights 0, 2, 4, 6 and the odd ones 1, 3, 5, 7.
    constexpr uint64_t kEvenWeights = 6ull | 4ull << 16 | 2ull << 32;
    constexpr uint64_t kOddWeights = 7ull | 5ull << 16 | 3ull << 32 | 1ull << 48;
    uint32_t hashValue = 0;
    const auto add = [&hashValue, text, caseSensitive](uint64_t w, size_t i, size_t n) {
        if (w & 0x8080808080808080ull) {
            hashValue += TextHashBytes(text, i, i + n, caseSensitive);
            return;
        }
        if (!caseSensitive) w = hxTextKey::FoldAZ(w);
        const uint64_t even = w & kLanes;
        const uint64_t odd = (w >> 8) & kLanes;
        const uint32_t sum = uint32_t(((even + odd) * kSum) >> 48);
        const uint32_t weighted = uint32_t((even * kEvenWeights) >> 48) + uint32_t((odd * kOddWeights) >> 48);
        hashValue += (uint32_t(i) + 119) * sum + weighted;
    };
    size_t i = 0;
    for (; i + 8 <= length; i += 8) add(hxTextKey::Load64(text + i), i, 8);
    if (i < length) add(hxTextKey::LoadTail(text, length, length - i), i, length - i);
    return hashValue;
}
