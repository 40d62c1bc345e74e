// hxStrPool: lookup, sharing and release of pooled strings.
#include "baselib/containers/StrPool.h"

#include <algorithm>

size_t hxPoolStr::Size() const {
    // A text in the internal buffer has no heap block of its own.
    return sizeof(*this) + (Allocated() == kInternalSize ? 0 : static_cast<size_t>(Allocated()));
}

hxStrPool::hxStrPool() : caseSensitive(true), numStrings(0) {
    pool.SetGranularity(16);
    poolHash.SetGranularity(1024);
}

// Static destruction at exit: strings still held are left alone (after hxDict::Shutdown there are none).
hxStrPool::~hxStrPool() = default;

bool hxStrPool::Equal(const char* a, const char* b) const {
    return (caseSensitive ? hxStr::Compare(a, b) : hxStr::CompareNoCase(a, b)) == 0;
}

const hxPoolStr* hxStrPool::AddString(const char* text) {
    if (text == nullptr) text = "";
    const int key = poolHash.KeyOfText(text, caseSensitive);
    for (int i = poolHash.First(key); i != -1; i = poolHash.Next(i)) {
        if (pool[i] != nullptr && Equal(pool[i]->Text(), text)) {
            pool[i]->userCount++;
            return pool[i];
        }
    }
    hxPoolStr* poolStr = new hxPoolStr(text, this, pool.Num());
    poolHash.Add(key, pool.Append(poolStr));
    numStrings++;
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

    delete pool[i];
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
        pool[kept++] = pool[i];
    }
    while (pool.Num() > kept) pool.RemoveIndex(pool.Num() - 1);
    poolHash.Free();
    for (int i = 0; i < pool.Num(); i++) poolHash.Add(poolHash.KeyOfText(pool[i]->Text(), caseSensitive), i);
}

void hxStrPool::Clear() {
    for (int i = 0; i < pool.Num(); i++) {
        if (pool[i] == nullptr) continue;
        pool[i]->userCount = 0;
        delete pool[i];
        pool[i] = nullptr;
    }
    pool.Clear();
    poolHash.Free();
    numStrings = 0;
}

size_t hxStrPool::Size() const {
    size_t total = pool.Size() + poolHash.Size();
    ForEach([&total](const hxPoolStr* s) { total += s->Size(); });
    return total;
}
