// Names inside paks: the bucket sum, the comparison that ignores case and slash kind, the
// whole-name key, and each pak's open-addressed look-up table built over its bucket chains.
#include "framework/files/FileSystemLocal.h"

#include "baselib/containers/HashIndex.h"
#include "baselib/containers/TextKey.h"

#include <cstring>

int FS_HashPath(const char* name) {
    uint32_t hash = 0;
    for (int i = 0; name[i] != '\0'; i++) {
        char c = hxStr::ToLower(name[i]);
        if (c == '.') break;
        if (c == '\\') c = '/';
        hash += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)) * (i + 119));
    }
    return static_cast<int>(hash & (FS_PAK_HASH_SIZE - 1));
}

bool FS_PathsDiffer(const char* a, const char* b) {
    // Pak names are stored folded already, and most callers ask in the same form.
    while (*a == *b && *a != '\0') {
        a++;
        b++;
    }
    for (;; a++, b++) {
        char c1 = *a, c2 = *b;
        if (c1 >= 'a' && c1 <= 'z') c1 = static_cast<char>(c1 - ('a' - 'A'));
        if (c2 >= 'a' && c2 <= 'z') c2 = static_cast<char>(c2 - ('a' - 'A'));
        if (c1 == '\\' || c1 == ':') c1 = '/';
        if (c2 == '\\' || c2 == ':') c2 = '/';
        if (c1 != c2) return true;
        if (c1 == '\0') return false;
    }
}

namespace {

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

// 0x80 in each byte of w that equals c, 0 in the others.
inline uint64_t BytesEqual(uint64_t w, uint8_t c) {
    const uint64_t x = w ^ (0x0101010101010101ull * c);
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Eight characters as FS_PathsDiffer sees them: A-Z in one case, '\\' and ':' as '/'.
inline uint64_t FoldNameWord(uint64_t w) {
    w = hxTextKey::FoldAZ(w);
    return w ^ (BytesEqual(w, '\\') >> 7) * ('\\' ^ '/') ^ (BytesEqual(w, ':') >> 7) * (':' ^ '/');
}

// The 128-bit product's halves folded together: every input bit reaches most output bits.
inline uint64_t MulFold(uint64_t a, uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// Sixteen folded characters a step, with the length, so that names FS_PathsDiffer calls equal
// get one key; the words of a step fold in parallel, and a step costs one product.
uint32_t NameKeyOf(const char* name, size_t length) {
    constexpr uint64_t kFirst = 0xA0761D6478BD642Full, kSecond = 0xE7037ED1A0B428DBull;
    uint64_t h = (uint64_t(length) + 1) * 0x9E3779B97F4A7C15ull;
    size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        const uint64_t a = FoldNameWord(hxTextKey::Load64(name + i));
        const uint64_t b = FoldNameWord(hxTextKey::Load64(name + i + 8));
        h = MulFold(a ^ kFirst, b ^ h ^ kSecond);
    }
    const size_t rest = length - i;
    uint64_t a = 0, b = 0;
    if (rest > 8) {
        a = FoldNameWord(hxTextKey::Load64(name + i));
        b = FoldNameWord(hxTextKey::LoadTail(name, length, rest - 8));
    } else if (rest > 0) {
        a = FoldNameWord(hxTextKey::LoadTail(name, length, rest));
    }
    h = MulFold(a ^ kFirst, b ^ h ^ kSecond);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

uint32_t FS_NameKey(const char* name) { return NameKeyOf(name, std::strlen(name)); }

// FS_HashPath's sum is the library's text hash without case of the characters before the first
// '.', but with '\\' counted as '/'.
void FS_HashPathAndKey(const char* name, int& hash, uint32_t& key) {
    const size_t length = std::strlen(name);
    const void* dot = std::memchr(name, '.', length);
    const size_t summed = dot != nullptr ? static_cast<size_t>(static_cast<const char*>(dot) - name) : length;
    uint32_t sum = hxHashIndex::TextHash(name, summed, false);
    for (const char* s = static_cast<const char*>(std::memchr(name, '\\', summed)); s != nullptr;
         s = static_cast<const char*>(std::memchr(s + 1, '\\', summed - static_cast<size_t>(s + 1 - name)))) {
        sum -= (static_cast<uint32_t>(s - name) + 119) * static_cast<uint32_t>('\\' - '/');
    }
    hash = static_cast<int>(sum & (FS_PAK_HASH_SIZE - 1));
    key = NameKeyOf(name, length);
}

namespace {

static_assert(sizeof(hxPak::LookupRecord) == 64, "a record is one cache line");

// The slot a key starts its probe at: the high bits of the key's product, which all its bits
// reach.
inline uint32_t LookupHome(uint32_t key, uint32_t shift) { return static_cast<uint32_t>((key * 0x9E3779B1ull) & 0xFFFFFFFFu) >> shift; }

// Eight characters folded as FoldNameWord does, with the places of ':' gathered into colons.
inline uint64_t FoldQueryWord(uint64_t w, uint64_t& colons) {
    w = hxTextKey::FoldAZ(w);
    const uint64_t colon = BytesEqual(w, ':');
    colons |= colon;
    return w ^ (BytesEqual(w, '\\') >> 7) * ('\\' ^ '/') ^ (colon >> 7) * (':' ^ '/');
}

// The first n (at most kLookupInline) characters of name, folded, against a record's.
inline bool FoldedPrefixEqual(const char* folded, const char* name, size_t n, uint64_t& colons) {
    uint64_t differ = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        differ |= FoldQueryWord(hxTextKey::Load64(name + i), colons) ^ hxTextKey::Load64(folded + i);
    }
    if (i < n) differ |= FoldQueryWord(hxTextKey::LoadTail(name, n, n - i), colons) ^ hxTextKey::Load64(folded + i);
    return differ == 0;
}

const hxPakEntry* ChainFind(const hxPak& pak, const char* name, int hash, uint32_t key) {
    for (const hxPakEntry* entry = pak.buckets[hash]; entry != nullptr; entry = entry->next) {
        if (entry->key == key && !FS_PathsDiffer(entry->name.Text(), name)) return entry;
    }
    return nullptr;
}

// The first entry of the name's bucket equal to it; hash is the name's bucket, or -1 when not
// summed yet. Names equal without a ':' in either sum alike, so the probe's first equal entry is
// the chain's; where a ':' may sum an equal name into another bucket, the chain answers.
const hxPakEntry* LookupFind(const hxPak& pak, const char* name, size_t length, uint32_t key, int hash) {
    constexpr size_t kInline = hxPak::kLookupInline;
    for (uint32_t s = LookupHome(key, pak.lookupShift);; s = (s + 1) & pak.lookupMask) {
        const hxPak::LookupSlot slot = pak.lookupSlots[s];
        if (slot.entry == 0) return nullptr;
        if (slot.key != key) continue;
        const hxPak::LookupRecord& record = pak.lookupRecords[slot.entry - 1];
        if (record.length != length) continue;
        uint64_t colons = record.colon;
        if (!FoldedPrefixEqual(record.folded, name, length < kInline ? length : kInline, colons)) continue;
        const hxPakEntry* entry = &pak.entries[slot.entry - 1];
        if (length > kInline) {
            if (FS_PathsDiffer(entry->name.Text() + kInline, name + kInline)) continue;
            if (std::memchr(name + kInline, ':', length - kInline) != nullptr) colons = 1;
        }
        if (colons != 0) return ChainFind(pak, name, hash >= 0 ? hash : FS_HashPath(name), key);
        return entry;
    }
}

}  // namespace

void hxPak::BuildLookup(int used) {
    delete[] lookupSlots;
    delete[] lookupRecords;
    lookupSlots = nullptr;
    lookupRecords = nullptr;
    // Entry numbers must fit a slot's 32 bits; a pak beyond that keeps the chains.
    if (used < 0 || used > entryCount || used > (1 << 28)) return;
    const uint32_t count = static_cast<uint32_t>(used);
    // At most two thirds full: probes stay short, mostly inside one cache line, and the slots
    // stay small enough to sit in cache.
    uint32_t bits = 1;
    while ((1u << bits) < count + count / 2) bits++;
    const uint32_t size = 1u << bits;
    lookupShift = 32 - bits;
    lookupMask = size - 1;
    lookupSlots = new LookupSlot[size]();
    lookupRecords = new LookupRecord[count > 0 ? count : 1];
    // A chain runs from its latest entry to its first, so the entries from the last go in in
    // chain order: the probe meets an earlier entry of a chain first.
    for (uint32_t number = count; number-- > 0;) {
        const hxPakEntry& entry = entries[number];
        uint32_t s = LookupHome(entry.key, lookupShift);
        while (lookupSlots[s].entry != 0) s = (s + 1) & lookupMask;
        lookupSlots[s] = {entry.key, number + 1};
        LookupRecord& record = lookupRecords[number];
        std::memset(&record, 0, sizeof(record));
        const char* name = entry.name.Text();
        const size_t length = std::strlen(name);
        record.length = static_cast<uint32_t>(length);
        record.colon = std::memchr(name, ':', length) != nullptr;
        std::memcpy(record.folded, name, length < kLookupInline ? length : kLookupInline);
        for (size_t i = 0; i < kLookupInline; i += 8) {
            const uint64_t word = FoldNameWord(hxTextKey::Load64(record.folded + i));
            std::memcpy(record.folded + i, &word, sizeof(word));
        }
    }
}

const hxPakEntry* hxPak::Find(const char* relativePath, int hash, uint32_t key) const {
    if (lookupSlots == nullptr) return ChainFind(*this, relativePath, hash, key);
    return LookupFind(*this, relativePath, std::strlen(relativePath), key, hash);
}

const hxPakEntry* hxPak::Find(const char* relativePath) const {
    const size_t length = std::strlen(relativePath);
    const uint32_t key = NameKeyOf(relativePath, length);
    if (lookupSlots == nullptr) return ChainFind(*this, relativePath, FS_HashPath(relativePath), key);
    return LookupFind(*this, relativePath, length, key, -1);
}
