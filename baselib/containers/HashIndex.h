// hxHashIndex: chains of integer indexes under integer keys, for elements kept elsewhere
// (typically an hxList). Holds no memory until the first addition.
#pragma once

#include <cstddef>
#include <cstdint>

class hxHashIndex {
public:
    static constexpr int DEFAULT_HASH_SIZE = 1024;
    static constexpr int DEFAULT_GRANULARITY = 1024;

    hxHashIndex() : hxHashIndex(DEFAULT_HASH_SIZE, DEFAULT_HASH_SIZE) {}
    hxHashIndex(int initialHashSize, int initialIndexSize);
    hxHashIndex(const hxHashIndex& other);
    ~hxHashIndex() { Free(); }

    hxHashIndex& operator=(const hxHashIndex& other);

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

    void Add(int key, int index);
    void Remove(int key, int index);
    // Remove, then renumber every higher index down by one, as a list removal does.
    void RemoveIndex(int key, int index);
    void ResizeIndex(int newIndexSize);

    // 0 (all in one bucket) to 100 (even).
    int GetSpread() const;

    int KeyOfText(const char* text, bool caseSensitive) const;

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
