// hxHashIndex: allocation, chain maintenance with renumbering, spread and text keys.
#include "baselib/containers/HashIndex.h"

#include "baselib/containers/TextKey.h"
#include "baselib/text/Str.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

int hxHashIndex::invalidIndex[1] = {-1};

namespace {

// A mask only reaches every bucket of a power-of-two table; smaller sizes become 1.
int RoundUpToPowerOfTwo(int n) {
    int p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

}  // namespace

// The bucket count and mask are final from construction: a text key taken before the first
// Add must select the same bucket as one taken after it.
hxHashIndex::hxHashIndex(int initialHashSize, int initialIndexSize)
    : hashSize(RoundUpToPowerOfTwo(initialHashSize)),
      hash(invalidIndex),
      indexSize(initialIndexSize),
      indexChain(invalidIndex),
      granularity(DEFAULT_GRANULARITY),
      hashMask(hashSize - 1),
      lookupMask(0),
      bucketMask(hashSize - 1),
      indexKeys(invalidIndex),
      filed(0),
      keyBits(0) {}

hxHashIndex::hxHashIndex(const hxHashIndex& other)
    : hashSize(0), hash(invalidIndex), indexSize(0), indexChain(invalidIndex),
      granularity(DEFAULT_GRANULARITY), hashMask(-1), lookupMask(0), bucketMask(-1), indexKeys(invalidIndex),
      filed(0), keyBits(0) {
    *this = other;
}

void hxHashIndex::Allocate(int newHashSize, int newIndexSize) {
    Free();
    hashSize = RoundUpToPowerOfTwo(newHashSize);
    indexSize = std::max(newIndexSize, 0);
    hash = new int[hashSize];
    std::fill_n(hash, hashSize, -1);
    // Never an empty array: the shared entry stays the only zero-size stand-in.
    indexChain = new int[std::max(indexSize, 1)];
    std::fill_n(indexChain, std::max(indexSize, 1), -1);
    indexKeys = new int[std::max(indexSize, 1)];
    hashMask = hashSize - 1;
    bucketMask = hashMask;
    lookupMask = -1;
}

void hxHashIndex::Free() {
    if (hash != invalidIndex) {
        delete[] hash;
        hash = invalidIndex;
    }
    if (indexChain != invalidIndex) {
        delete[] indexChain;
        indexChain = invalidIndex;
    }
    if (indexKeys != invalidIndex) {
        delete[] indexKeys;
        indexKeys = invalidIndex;
    }
    lookupMask = 0;
    bucketMask = hashMask;
    filed = 0;
    keyBits = 0;
}

void hxHashIndex::Clear() {
    if (hash == invalidIndex) return;
    std::fill_n(hash, BucketCount(), -1);
    std::fill_n(indexChain, std::max(indexSize, 1), -1);
    filed = 0;
    keyBits = 0;
}

// The mask follows the new size at once, for the same reason as at construction.
void hxHashIndex::Reset(int newHashSize, int newIndexSize) {
    Free();
    hashSize = RoundUpToPowerOfTwo(newHashSize);
    hashMask = hashSize - 1;
    bucketMask = hashMask;
    indexSize = newIndexSize;
}

void hxHashIndex::Add(int key, int index) {
    if (index < 0) return;  // indexes are non-negative; nothing could hold this one
    if (hash == invalidIndex) {
        Allocate(hashSize, std::max(indexSize, index + 1));
    } else if (index >= indexSize) {
        ResizeIndex(index + 1);
    }
    indexKeys[index] = key;
    keyBits |= key;
    const int b = key & bucketMask;
    indexChain[index] = hash[b];
    hash[b] = index;
    if (++filed > BucketCount() && (keyBits & ~bucketMask) != 0) SplitBuckets();
}

// Each bucket's chain is dealt out, head first, to the ends of the buckets it splits into, so
// every new chain lists its indexes in the order the old one did.
void hxHashIndex::SplitBuckets() {
    const int oldCount = BucketCount();
    int mask = bucketMask;
    while (mask + 1 < filed && (keyBits & ~mask) != 0 && mask < (1 << 29)) mask = mask * 2 + 1;
    if (mask == bucketMask) return;
    const int count = mask + 1;
    int* heads = new int[count];
    int* tails = new int[count];
    std::fill_n(heads, count, -1);
    for (int b = 0; b < oldCount; b++) {
        for (int i = hash[b]; i != -1;) {
            const int next = indexChain[i];
            const int nb = indexKeys[i] & mask;
            indexChain[i] = -1;
            if (heads[nb] == -1) {
                heads[nb] = i;
            } else {
                indexChain[tails[nb]] = i;
            }
            tails[nb] = i;
            i = next;
        }
    }
    delete[] tails;
    delete[] hash;
    hash = heads;
    bucketMask = mask;
}

bool hxHashIndex::Unlink(int index) {
    const int b = indexKeys[index] & bucketMask;
    if (hash[b] == index) {
        hash[b] = indexChain[index];
        return true;
    }
    for (int i = hash[b]; i != -1; i = indexChain[i]) {
        if (indexChain[i] == index) {
            indexChain[i] = indexChain[index];
            return true;
        }
    }
    return false;
}

// Only the caller's bucket of the key can hold the index, split or not.
void hxHashIndex::Remove(int key, int index) {
    if (hash == invalidIndex) return;
    if (index < 0 || index >= indexSize) return;
    if (((indexKeys[index] ^ key) & hashMask) == 0 && Unlink(index)) filed--;
    indexChain[index] = -1;
}

void hxHashIndex::RemoveIndex(int key, int index) {
    Remove(key, index);
    if (hash == invalidIndex || index < 0 || index >= indexSize) return;
    int max = index;
    const int buckets = BucketCount();
    for (int i = 0; i < buckets; i++) {
        if (hash[i] >= index) {
            max = std::max(max, hash[i]);
            hash[i]--;
        }
    }
    for (int i = 0; i < indexSize; i++) {
        if (indexChain[i] >= index) {
            max = std::max(max, indexChain[i]);
            indexChain[i]--;
        }
    }
    for (int i = index; i < max; i++) {
        indexChain[i] = indexChain[i + 1];
        indexKeys[i] = indexKeys[i + 1];
    }
    indexChain[max] = -1;
}

void hxHashIndex::ResizeIndex(int newIndexSize) {
    if (newIndexSize <= indexSize) return;
    const int64_t step = std::max(granularity, 1);
    int64_t rounded = (static_cast<int64_t>(newIndexSize) + step - 1) / step * step;
    if (rounded > INT32_MAX) rounded = INT32_MAX;
    const int n = static_cast<int>(rounded);
    if (hash == invalidIndex) {
        indexSize = n;
        return;
    }
    int* chain = new int[n];
    std::copy_n(indexChain, indexSize, chain);
    std::fill(chain + indexSize, chain + n, -1);
    delete[] indexChain;
    indexChain = chain;
    int* keys = new int[n];
    std::copy_n(indexKeys, indexSize, keys);
    delete[] indexKeys;
    indexKeys = keys;
    indexSize = n;
}

// Counted over the caller's buckets: a split bucket's parts all fall in the bucket they came from.
int hxHashIndex::GetSpread() const {
    if (hash == invalidIndex) return 100;
    int total = 0;
    int* counts = new int[hashSize];
    std::fill_n(counts, hashSize, 0);
    const int buckets = BucketCount();
    for (int b = 0; b < buckets; b++) {
        int c = 0;
        for (int i = hash[b]; i != -1; i = indexChain[i]) c++;
        counts[b & hashMask] += c;
        total += c;
    }
    if (total <= 1) {
        delete[] counts;
        return 100;
    }
    const int average = total / hashSize;
    int error = 0;
    for (int b = 0; b < hashSize; b++) {
        const int e = std::abs(counts[b] - average);
        if (e > 1) error += e - 1;
    }
    delete[] counts;
    return 100 - (error * 100) / total;
}

hxHashIndex& hxHashIndex::operator=(const hxHashIndex& other) {
    if (this == &other) return *this;
    const int heldBuckets = hash == invalidIndex ? 0 : BucketCount();
    granularity = other.granularity;
    hashMask = other.hashMask;
    lookupMask = other.lookupMask;
    if (other.lookupMask == 0) {
        hashSize = other.hashSize;
        indexSize = other.indexSize;
        Free();
        return *this;
    }
    hashSize = other.hashSize;
    bucketMask = other.bucketMask;
    filed = other.filed;
    keyBits = other.keyBits;
    if (other.BucketCount() != heldBuckets) {
        if (hash != invalidIndex) delete[] hash;
        hash = new int[other.BucketCount()];
    }
    if (other.indexSize != indexSize || indexChain == invalidIndex) {
        if (indexChain != invalidIndex) delete[] indexChain;
        if (indexKeys != invalidIndex) delete[] indexKeys;
        indexSize = other.indexSize;
        indexChain = new int[std::max(indexSize, 1)];
        indexKeys = new int[std::max(indexSize, 1)];
    }
    std::copy_n(other.hash, other.BucketCount(), hash);
    std::copy_n(other.indexChain, std::max(indexSize, 1), indexChain);
    std::copy_n(other.indexKeys, std::max(indexSize, 1), indexKeys);
    return *this;
}

uint32_t hxHashIndex::TextHashBytes(const char* text, size_t first, size_t end, bool caseSensitive) {
    uint32_t hashValue = 0;
    for (size_t i = first; i < end; i++) {
        const char c = caseSensitive ? text[i] : hxStr::ToLower(text[i]);
        hashValue += (uint32_t(i) + 119) * static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    return hashValue;
}

int hxHashIndex::KeyOfText(const char* text, bool caseSensitive) const {
    return static_cast<int>(TextHash(text, std::strlen(text), caseSensitive)) & hashMask;
}
