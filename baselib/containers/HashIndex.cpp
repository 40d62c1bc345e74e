// hxHashIndex: allocation, chain maintenance with renumbering, spread and text keys.
#include "baselib/containers/HashIndex.h"

#include "baselib/containers/TextKey.h"
#include "baselib/text/Str.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

// Keeps chains of indexes in two arrays: a bucket holds the head of its chain, and each index's
// slot in the chain table holds the next index, with -1 as the end. Until the first Add allocates,
// both pointers refer to this one shared entry, and a lookup mask of 0 steers lookups to it. Add,
// Remove and RemoveIndex relink by masked key, while ResizeIndex enlarges only the chain table.
// Text keys are position-weighted character sums cut to the same mask.
int hxHashIndex::invalidIndex[1] = {-1};

namespace {

// A mask only reaches every bucket of a power-of-two table; smaller sizes become 1.
int RoundUpToPowerOfTwo(int n) {
    // Doubling from 1 takes 1000 to 1024, and the cap at 2^30 keeps the shift inside an int.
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
      lookupMask(0) {}

// Starting on the shared entry gives the assignment nothing to delete and makes it allocate both
// tables.
hxHashIndex::hxHashIndex(const hxHashIndex& other)
    : hashSize(0), hash(invalidIndex), indexSize(0), indexChain(invalidIndex),
      granularity(DEFAULT_GRANULARITY), hashMask(-1), lookupMask(0) {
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
    hashMask = hashSize - 1;
    // All bits set lets lookups through to the real buckets.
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
    // The sizes and hashMask stay, so a later Add allocates the same bucket count.
    lookupMask = 0;
}

void hxHashIndex::Clear() {
    // The shared entry is a single int, so filling hashSize entries there would overrun it.
    if (hash == invalidIndex) return;
    std::fill_n(hash, hashSize, -1);
    std::fill_n(indexChain, std::max(indexSize, 1), -1);
}

// The mask follows the new size at once, for the same reason as at construction.
void hxHashIndex::Reset(int newHashSize, int newIndexSize) {
    Free();
    hashSize = RoundUpToPowerOfTwo(newHashSize);
    hashMask = hashSize - 1;
    indexSize = newIndexSize;
}

// An index has one link slot and so can be in one chain only; it must be removed before it is
// added again. With 1024 buckets, Add(5, 0) then Add(1029, 3) both use bucket 5, whose chain then
// reads 3, 0, -1.
void hxHashIndex::Add(int key, int index) {
    if (index < 0) return;  // indexes are non-negative; nothing could hold this one
    if (hash == invalidIndex) {
        Allocate(hashSize, std::max(indexSize, index + 1));
    } else if (index >= indexSize) {
        ResizeIndex(index + 1);
    }
    const int b = key & hashMask;
    indexChain[index] = hash[b];
    hash[b] = index;
}

// An index outside the chain table was never added: there is no entry of its own to clear.
void hxHashIndex::Remove(int key, int index) {
    if (hash == invalidIndex) return;
    if (index < 0 || index >= indexSize) return;
    const int b = key & hashMask;
    if (hash[b] == index) {
        hash[b] = indexChain[index];
    } else {
        for (int i = hash[b]; i != -1; i = indexChain[i]) {
            if (indexChain[i] == index) {
                indexChain[i] = indexChain[index];
                break;
            }
        }
    }
    // The link is cleared whether or not the walk met the index, so key must select the bucket it
    // was added under.
    indexChain[index] = -1;
}

void hxHashIndex::RemoveIndex(int key, int index) {
    Remove(key, index);
    if (hash == invalidIndex || index < 0 || index >= indexSize) return;
    // Tracks the highest index still stored, which bounds the shift of links below.
    int max = index;
    for (int i = 0; i < hashSize; i++) {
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
    // Links move down with their owners. Removing 2 while 3 and 5 remain renames those to 2 and 4,
    // moves slots 3 to 5 into 2 to 4, and empties slot 5.
    for (int i = index; i < max; i++) {
        indexChain[i] = indexChain[i + 1];
    }
    indexChain[max] = -1;
}

void hxHashIndex::ResizeIndex(int newIndexSize) {
    if (newIndexSize <= indexSize) return;
    const int64_t step = std::max(granularity, 1);
    // With a granularity of 1024, a request for 1025 becomes 2048; 64-bit arithmetic keeps the
    // rounding from overflowing.
    int64_t rounded = (static_cast<int64_t>(newIndexSize) + step - 1) / step * step;
    if (rounded > INT32_MAX) rounded = INT32_MAX;
    const int n = static_cast<int>(rounded);
    // Nothing is allocated yet, so only the size is recorded for Add to use.
    if (hash == invalidIndex) {
        indexSize = n;
        return;
    }
    int* chain = new int[n];
    std::copy_n(indexChain, indexSize, chain);
    std::fill(chain + indexSize, chain + n, -1);
    delete[] indexChain;
    indexChain = chain;
    indexSize = n;
}

int hxHashIndex::GetSpread() const {
    if (hash == invalidIndex) return 100;
    int total = 0;
    int* counts = new int[hashSize];
    for (int b = 0; b < hashSize; b++) {
        int c = 0;
        for (int i = hash[b]; i != -1; i = indexChain[i]) c++;
        counts[b] = c;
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
        // A difference of one is free, as the average is truncated. Eight entries in one of four
        // buckets give errors 5, 1, 1 and 1, hence a spread of 0.
        if (e > 1) error += e - 1;
    }
    delete[] counts;
    return 100 - (error * 100) / total;
}

hxHashIndex& hxHashIndex::operator=(const hxHashIndex& other) {
    if (this == &other) return *this;
    granularity = other.granularity;
    hashMask = other.hashMask;
    lookupMask = other.lookupMask;
    if (other.lookupMask == 0) {
        hashSize = other.hashSize;
        indexSize = other.indexSize;
        // Free leaves the sizes just copied in place.
        Free();
        return *this;
    }
    // A table of the right size is reused, since its whole content is overwritten below.
    if (other.hashSize != hashSize || hash == invalidIndex) {
        if (hash != invalidIndex) delete[] hash;
        hashSize = other.hashSize;
        hash = new int[hashSize];
    }
    if (other.indexSize != indexSize || indexChain == invalidIndex) {
        if (indexChain != invalidIndex) delete[] indexChain;
        indexSize = other.indexSize;
        indexChain = new int[std::max(indexSize, 1)];
    }
    std::copy_n(other.hash, hashSize, hash);
    std::copy_n(other.indexChain, std::max(indexSize, 1), indexChain);
    return *this;
}

uint32_t hxHashIndex::TextHashBytes(const char* text, size_t first, size_t end, bool caseSensitive) {
    uint32_t hashValue = 0;
    for (size_t i = first; i < end; i++) {
        const char c = caseSensitive ? text[i] : hxStr::ToLower(text[i]);
        // The weight uses the position in the whole text, not the offset from first, so sums of
        // adjoining pieces add up to the full one. "ab" gives 97 * 119 + 98 * 120 = 23303. The
        // signed cast gives characters from 128 up the same value whether or not plain char is
        // signed.
        hashValue += (uint32_t(i) + 119) * static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    return hashValue;
}

int hxHashIndex::KeyOfText(const char* text, bool caseSensitive) const {
    return static_cast<int>(TextHash(text, std::strlen(text), caseSensitive)) & hashMask;
}
