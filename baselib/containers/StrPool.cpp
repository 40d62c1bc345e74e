// hxStrPool: lookup, sharing and release of pooled strings.
#include "baselib/containers/StrPool.h"

#include "baselib/containers/TextKey.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kPoolHashSize = 1024;
constexpr int kPoolGranularity = 16;

// The string records of every pool, taken from blocks of kRecordsPerBlock that are never given
// back, through a free list threaded through the released records. A heap block per string cost
// an allocation and a release per name, and the releases of a cleared pool went back to the
// system whenever a large block was freed after them, so the next fill touched every page anew.
// The store is shared by the pools without a lock, under the same one-thread use as their own
// tables. Sanitizer builds keep the heap's own checks on every record.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kStoreRecords = false;
#else
constexpr bool kStoreRecords = true;
#endif
constexpr int kRecordsPerBlock = 1024;

union RecordSlot {
    RecordSlot* next;
    alignas(hxPoolStr) unsigned char storage[sizeof(hxPoolStr)];
};

class RecordStore {
public:
    void* Take() {
        if (free == nullptr) Grow();
        RecordSlot* slot = free;
        free = slot->next;
        return slot->storage;
    }
    void Give(void* record) {
        RecordSlot* slot = static_cast<RecordSlot*>(record);
        slot->next = free;
        free = slot;
    }

private:
    std::vector<RecordSlot*> blocks;   // kept so the blocks stay reachable for leak checkers
    RecordSlot* free = nullptr;

    void Grow() {
        RecordSlot* block = new RecordSlot[kRecordsPerBlock];
        blocks.push_back(block);
        // Threaded so that records come out in address order.
        for (int i = kRecordsPerBlock - 1; i >= 0; i--) {
            block[i].next = free;
            free = &block[i];
        }
    }
};

// Never destroyed: a static dictionary elsewhere may release its strings after this file's
// statics are gone.
RecordStore& Records() {
    static RecordStore* const store = new RecordStore;
    return *store;
}

}  // namespace

hxPoolStr* hxStrPool::NewRecord(const char* text, int index) {
    if constexpr (!kStoreRecords) return new hxPoolStr(text, this, index);
    void* slot = Records().Take();
    try {
        return new (slot) hxPoolStr(text, this, index);
    } catch (...) {
        Records().Give(slot);   // a long text's own block could not be had
        throw;
    }
}

void hxStrPool::DeleteRecord(hxPoolStr* record) {
    if constexpr (!kStoreRecords) {
        delete record;
    } else {
        record->~hxPoolStr();
        Records().Give(record);
    }
}

size_t hxPoolStr::Size() const {
    // A text in the internal buffer has no heap block of its own.
    return sizeof(*this) + (Allocated() == kInternalSize ? 0 : static_cast<size_t>(Allocated()));
}

hxStrPool::hxStrPool() : caseSensitive(true), poolHash(kPoolHashSize, kPoolHashSize), numStrings(0) {
    pool.SetGranularity(kPoolGranularity);
    poolHash.SetGranularity(1024);
}

// Static destruction at exit: strings still held are left alone (after hxDict::Shutdown there are none).
hxStrPool::~hxStrPool() = default;

// Texts of the same length: equal exactly, or as hxStr::CompareNoCase sees them.
bool hxStrPool::Equal(const char* a, const char* b, size_t length) const {
    return caseSensitive ? std::memcmp(a, b, length) == 0 : hxTextKey::EqualNoCase(a, b, length);
}

// Files every string again under its slot, in a table of the given bucket count; the chain table
// keeps its size.
void hxStrPool::Refile(int hashSize) {
    poolHash.Reset(hashSize, poolHash.IndexSize());
    for (int i = 0; i < pool.Num(); i++) {
        if (pool[i] != nullptr) poolHash.Add(static_cast<int>(slotHash[i]), i);
    }
}

// A slot's stored hash rejects almost every other text of its chain before its record is read.
int hxStrPool::FindSlot(const char* text, size_t length, uint32_t hash) const {
    const uint32_t* const hashes = slotHash.data();
    const hxPoolStr* const* const slots = pool.Ptr();
    return poolHash.FindFirst(static_cast<int>(hash), [&](int i) {
        if (hashes[i] != hash) return false;
        const hxPoolStr* s = slots[i];
        return s != nullptr && static_cast<size_t>(s->Length()) == length && Equal(s->Text(), text, length);
    });
}

// The chains are filed under the pool's own hash of the whole text, and the bucket table doubles
// whenever the strings outnumber its buckets, so chains stay short however many strings there are.
const hxPoolStr* hxStrPool::AddString(const char* text) {
    if (text == nullptr) text = "";
    const size_t length = std::strlen(text);
    const uint32_t hash = hxTextKey::PoolHash(text, length, caseSensitive);
    const int key = static_cast<int>(hash);
    const int found = FindSlot(text, length, hash);
    if (found != -1) {
        pool[found]->userCount++;
        return pool[found];
    }
    // The list grows by half its size, not by its granularity, and the chain table with it (it
    // would otherwise grow by its 1024-entry granularity): one copy per string in all.
    if (pool.Num() == pool.NumAllocated()) {
        const int grown = pool.Num() + std::max(kPoolGranularity, pool.Num() / 2);
        pool.Resize((grown + kPoolGranularity - 1) / kPoolGranularity * kPoolGranularity);
        if (poolHash.IsAllocated()) poolHash.ResizeIndex(pool.NumAllocated());
        slotHash.reserve(static_cast<size_t>(pool.NumAllocated()));
    }
    hxPoolStr* poolStr = NewRecord(text, pool.Num());
    poolHash.Add(key, pool.Append(poolStr));
    slotHash.push_back(hash);
    numStrings++;
    if (pool.Num() > poolHash.HashSize()) Refile(2 * poolHash.HashSize());
    return poolStr;
}

const hxPoolStr* hxStrPool::ShareString(const hxPoolStr* poolStr) {
    if (poolStr->owner == this) {
        const_cast<hxPoolStr*>(poolStr)->userCount++;
        return poolStr;
    }
    return AddString(poolStr->Text());
}

void hxStrPool::FreeString(const hxPoolStr* poolStr) {
    // Only strings this pool holds are touched: a foreign or stray one must not
    // cost another string its life.
    if (poolStr == nullptr || poolStr->owner != this) return;
    const int i = poolStr->poolIndex;
    if (i < 0 || i >= pool.Num() || pool[i] != poolStr) return;
    if (--pool[i]->userCount > 0) return;

    DeleteRecord(pool[i]);
    pool[i] = nullptr;
    numStrings--;
    const int emptySlots = pool.Num() - numStrings;
    if (emptySlots > 32 && emptySlots > numStrings) Compact();
}

// Closes the empty slots, keeping order, and refiles every string under its new index.
void hxStrPool::Compact() {
    int kept = 0;
    for (int i = 0; i < pool.Num(); i++) {
        if (pool[i] == nullptr) continue;
        pool[i]->poolIndex = kept;
        slotHash[static_cast<size_t>(kept)] = slotHash[static_cast<size_t>(i)];
        pool[kept++] = pool[i];
    }
    while (pool.Num() > kept) pool.RemoveIndex(pool.Num() - 1);
    slotHash.resize(static_cast<size_t>(kept));
    Refile(poolHash.HashSize());
}

void hxStrPool::Clear() {
    for (int i = 0; i < pool.Num(); i++) {
        if (pool[i] == nullptr) continue;
        pool[i]->userCount = 0;
        DeleteRecord(pool[i]);
        pool[i] = nullptr;
    }
    pool.Clear();
    slotHash.clear();
    slotHash.shrink_to_fit();
    // Unallocated, with the bucket count of a new pool.
    poolHash.Reset(kPoolHashSize, poolHash.IndexSize());
    numStrings = 0;
}

size_t hxStrPool::Size() const {
    size_t total = pool.Size() + poolHash.Size();
    ForEach([&total](const hxPoolStr* s) { total += s->Size(); });
    return total;
}
