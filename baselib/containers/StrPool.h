// hxStrPool: one shared, reference-counted copy of each distinct text its users hold.
// Dictionaries keep their keys and values as hxPoolStr references into two such pools.
#pragma once

#include "baselib/containers/HashIndex.h"
#include "baselib/containers/List.h"
#include "baselib/text/Str.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class hxStrPool;

// Created and destroyed only by its pool; holders read it as a text and never change it.
class hxPoolStr : public hxStr {
public:
    const hxStrPool* GetPool() const { return owner; }
    int UserCount() const { return userCount; }
    // The record plus the text's heap block, when it has one.
    size_t Size() const;

private:
    friend class hxStrPool;

    hxPoolStr(const char* text, hxStrPool* pool, int index)
        : hxStr(text),
          owner(pool),
          userCount(1),
          poolIndex(index) {}
    ~hxPoolStr() = default;
    hxPoolStr(const hxPoolStr&) = delete;
    hxPoolStr& operator=(const hxPoolStr&) = delete;

    hxStrPool* owner;
    int userCount;
    int poolIndex;  // slot in the owner's list, so that a release needs no search
};


class hxStrPool {
public:
    hxStrPool();
    ~hxStrPool();
    hxStrPool(const hxStrPool&) = delete;
    hxStrPool& operator=(const hxStrPool&) = delete;

    // Set while the pool is empty: filled strings would stay filed under the other mode's keys.
    void SetCaseSensitive(bool caseSensitive) { this->caseSensitive = caseSensitive; }
    bool IsCaseSensitive() const { return caseSensitive; }

    const hxPoolStr* AddString(const char* text);
    const hxPoolStr* ShareString(const hxPoolStr* poolStr);
    void FreeString(const hxPoolStr* poolStr);
    // Destroys every string regardless of holders: only for shutdown.
    void Clear();

    int Num() const { return numStrings; }
    size_t Size() const;

    // The pooled strings in order of creation.
    template <typename Func>
    void ForEach(Func&& func) const {
        for (int i = 0; i < pool.Num(); i++) {
            if (pool[i] != nullptr) func(static_cast<const hxPoolStr*>(pool[i]));
        }
    }

private:
    bool caseSensitive;
    // A released string leaves an empty slot (still filed in the hash, skipped by lookups) that a
    // later compaction closes: releasing n strings costs O(n) in all, not a list shift and a
    // renumbering of both hash tables for each.
    hxList<hxPoolStr*> pool;
    hxHashIndex poolHash;
    int numStrings;
    // The pool hash of each slot's text, beside the list: a chain walk rejects other texts without
    // touching their records, and a refiling needs no text hashed again.
    std::vector<uint32_t> slotHash;

    hxPoolStr* NewRecord(const char* text, int index);
    void DeleteRecord(hxPoolStr* record);
    bool Equal(const char* a, const char* b, size_t length) const;
    int FindSlot(const char* text, size_t length, uint32_t hash) const;
    void Refile(int hashSize);
    void Compact();
};
