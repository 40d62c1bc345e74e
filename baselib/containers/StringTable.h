// hxStringTable: one language's localized strings, "#str_" keys to texts. Entries stay in the
// order added; of two entries with the same key the later one is found.
#pragma once

#include "baselib/containers/HashIndex.h"
#include "baselib/text/Str.h"

#include <cstdint>
#include <vector>

class hxStringTable {
public:
    static constexpr int MIN_HASH_SIZE = 1024;

    hxStringTable() = default;
    hxStringTable(const hxStringTable& other) = default;
    hxStringTable& operator=(const hxStringTable& other) = default;

    int Num() const { return static_cast<int>(entries.size()); }
    // None outside 0 to Num() - 1.
    const char* GetKey(int index) const;
    const char* GetValue(int index) const;

    void Clear();
    // Appends the file's pairs (after emptying the table when clear is set); false when the file
    // cannot be read or is empty.
    bool Load(const char* fileName, bool clear);
    // Appends one pair; the caller has checked that the key begins with "#str_".
    void Add(const char* key, const char* value);
    // Texts that are not "#str_" keys come back as they are; an unknown key too, with a warning.
    const char* GetString(const char* text) const;

    // The decimal value of the characters after "#str_", in wrapping arithmetic.
    static uint32_t KeyHash(const char* key);

private:
    struct Entry {
        hxStr key;
        hxStr value;
        uint32_t hash;
    };
    std::vector<Entry> entries;
    // The buckets grow with the entries so chains stay short; the later of two equal keys still
    // comes first in its chain.
    hxHashIndex index{MIN_HASH_SIZE, MIN_HASH_SIZE};

    void Rehash(int hashSize);
};
