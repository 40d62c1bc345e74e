// hxDict: pairs over pooled strings, their lookup, copying, moving and checksum.
#include "baselib/containers/Dict.h"

#include "baselib/Checksum.h"
#include "baselib/Lib.h"
#include "baselib/containers/TextKey.h"
#include "baselib/math/Angles.h"
#include "baselib/math/Math.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "framework/Common.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

hxStrPool hxDict::keyPool;
hxStrPool hxDict::valuePool;

namespace {

constexpr int DICT_HASH_SIZE = 128;
constexpr int DICT_GRANULARITY = 16;
constexpr int SMALL_DICT_SCAN = 8;

bool IsEmptyKey(const char* key) { return key == nullptr || key[0] == '\0'; }

}  // namespace

hxDict::hxDict() : argHash(DICT_HASH_SIZE, DICT_GRANULARITY) {
    args.SetGranularity(DICT_GRANULARITY);
    argHash.SetGranularity(DICT_GRANULARITY);
}

hxDict::hxDict(const hxDict& other) : hxDict() { Assign(other); }

void hxDict::Init() {
    keyPool.SetCaseSensitive(false);
    valuePool.SetCaseSensitive(true);
}

void hxDict::Shutdown() {
    keyPool.Clear();
    valuePool.Clear();
}

const hxKeyValue* hxDict::PairAt(int index) const {
    if (index < 0 || index >= args.Num()) return nullptr;
    return &args[index];
}

// Keys equal without case have the same hash and length, which each pair keeps beside its
// strings: those two reject almost every other pair without a read of its pooled key, and the
// text itself (the pooled one, or compared eight characters at a time) is read on a full match.
int hxDict::FindIndex(const char* key, size_t length, uint32_t hash) const {
    const hxKeyValue* const pairs = args.Ptr();
    const auto same = [pairs, key, length, hash](int i) {
        const hxKeyValue& kv = pairs[i];
        if (kv.keyHash != hash || kv.keyLength != length) return false;
        const char* text = kv.key->Text();
        return text == key || hxTextKey::EqualNoCase(text, key, length);
    };
    // A few pairs are scanned in place: the chain heads would cost a cache line of their own.
    // Keys are unique without case, so the first match is the one the chain would find.
    if (args.Num() <= SMALL_DICT_SCAN) {
        for (int i = 0; i < args.Num(); i++) {
            if (same(i)) return i;
        }
        return -1;
    }
    return argHash.FindFirst(static_cast<int>(hash), same);
}

int hxDict::FindIndex(const char* key) const {
    if (IsEmptyKey(key)) return -1;
    const size_t length = std::strlen(key);
    return FindIndex(key, length, KeyHash(key, length));
}

const hxKeyValue* hxDict::FindKey(const char* key) const {
    if (IsEmptyKey(key)) {
        hxLib::commonService->Warning("hxDict::FindKey: empty key");
        return nullptr;
    }
    const int i = FindIndex(key);
    return i < 0 ? nullptr : &args[i];
}

int hxDict::FindKeyIndex(const char* key) const {
    if (IsEmptyKey(key)) {
        hxLib::commonService->Warning("hxDict::FindKeyIndex: empty key");
        return -1;
    }
    return FindIndex(key);
}

const hxKeyValue* hxDict::MatchPrefix(const char* prefix, const hxKeyValue* previous) const {
    if (prefix == nullptr) prefix = "";
    const int length = static_cast<int>(strlen(prefix));
    int start = 0;
    if (previous != nullptr) {
        const int found = args.FindIndex(*previous);
        start = found < 0 ? 1 : found + 1;
    }
    for (int i = start; i < args.Num(); i++) {
        if (hxStr::CompareNoCaseLimited(args[i].key->Text(), prefix, length) == 0) return &args[i];
    }
    return nullptr;
}

const char* hxDict::GetString(const char* key, const char* defaultText) const {
    const hxKeyValue* kv = FindKey(key);
    return kv != nullptr ? kv->value->Text() : defaultText;
}

bool hxDict::GetString(const char* key, const char* defaultText, const char** out) const {
    const hxKeyValue* kv = FindKey(key);
    *out = kv != nullptr ? kv->value->Text() : defaultText;
    return kv != nullptr;
}

const char* hxDict::RandomPrefixValue(const char* prefix, hxRandom& random, const char* defaultText) const {
    constexpr int MAX_CANDIDATES = 2048;
    const char* candidates[MAX_CANDIDATES];
    int count = 0;
    for (const hxKeyValue* kv = MatchPrefix(prefix); kv != nullptr && count < MAX_CANDIDATES; kv = MatchPrefix(prefix, kv)) {
        candidates[count++] = kv->value->Text();
    }
    if (count == 0) return defaultText;
    return candidates[random.RandomIntBelow(count)];
}

// A null default reads as the empty text rather than reaching atoi.
bool hxDict::GetInt(const char* key, const char* defaultText, int& out) const {
    const char* text;
    const bool found = GetString(key, defaultText != nullptr ? defaultText : "", &text);
    out = atoi(text);
    return found;
}

bool hxDict::GetFloat(const char* key, const char* defaultText, float& out) const {
    const char* text;
    const bool found = GetString(key, defaultText != nullptr ? defaultText : "", &text);
    out = static_cast<float>(atof(text));
    return found;
}

bool hxDict::GetBool(const char* key, const char* defaultText, bool& out) const {
    const char* text;
    const bool found = GetString(key, defaultText != nullptr ? defaultText : "", &text);
    out = atoi(text) != 0;
    return found;
}

int hxDict::GetInt(const char* key, const char* defaultText) const {
    int value;
    GetInt(key, defaultText, value);
    return value;
}

float hxDict::GetFloat(const char* key, const char* defaultText) const {
    float value;
    GetFloat(key, defaultText, value);
    return value;
}

bool hxDict::GetBool(const char* key, const char* defaultText) const {
    bool value;
    GetBool(key, defaultText, value);
    return value;
}

bool hxDict::GetVec2(const char* key, const char* defaultText, hxVec2& out) const {
    const char* text;
    const bool found = GetString(key, defaultText != nullptr ? defaultText : "0 0", &text);
    out.Zero();
    sscanf(text, "%f %f", &out.x, &out.y);
    return found;
}

bool hxDict::GetVector(const char* key, const char* defaultText, hxVec3& out) const {
    const char* text;
    const bool found = GetString(key, defaultText != nullptr ? defaultText : "0 0 0", &text);
    out.Zero();
    sscanf(text, "%f %f %f", &out.x, &out.y, &out.z);
    return found;
}

bool hxDict::GetVec4(const char* key, const char* defaultText, hxVec4& out) const {
    const char* text;
    const bool found = GetString(key, defaultText != nullptr ? defaultText : "0 0 0 0", &text);
    out.Zero();
    sscanf(text, "%f %f %f %f", &out.x, &out.y, &out.z, &out.w);
    return found;
}

bool hxDict::GetAngles(const char* key, const char* defaultText, hxAngles& out) const {
    const char* text;
    const bool found = GetString(key, defaultText != nullptr ? defaultText : "0 0 0", &text);
    out.Zero();
    sscanf(text, "%f %f %f", &out.pitch, &out.yaw, &out.roll);
    return found;
}

bool hxDict::GetMatrix(const char* key, const char* defaultText, hxMat3& out) const {
    const char* text;
    const bool found = GetString(key, defaultText != nullptr ? defaultText : "1 0 0 0 1 0 0 0 1", &text);
    out = hxMat3::IDENTITY;
    sscanf(text, "%f %f %f %f %f %f %f %f %f", &out[0].x, &out[0].y, &out[0].z, &out[1].x, &out[1].y, &out[1].z,
           &out[2].x, &out[2].y, &out[2].z);
    return found;
}

// Sorted by key (with case) so that the order of setting does not matter.
uint32_t hxDict::Checksum() const {
    hxList<hxKeyValue> sorted = args;
    sorted.Sort([](const hxKeyValue* a, const hxKeyValue* b) {
        return hxStr::Compare(a->key->Text(), b->key->Text());
    });
    uint32_t crc;
    Crc32Init(crc);
    for (int i = 0; i < sorted.Num(); i++) {
        const hxStr& key = sorted[i].Key();
        const hxStr& value = sorted[i].Value();
        Crc32Update(crc, key.Text(), static_cast<uint32_t>(key.Length()));
        Crc32Update(crc, value.Text(), static_cast<uint32_t>(value.Length()));
    }
    Crc32Final(crc);
    return crc;
}

void hxDict::Print() const {
    for (int i = 0; i < args.Num(); i++) {
        hxLib::commonService->Printf("%s = %s\n", args[i].key->Text(), args[i].value->Text());
    }
}

size_t hxDict::Allocated() const {
    size_t total = args.Allocated() + argHash.Allocated();
    for (int i = 0; i < args.Num(); i++) total += args[i].Size();
    return total;
}

void hxDict::AppendPair(const hxPoolStr* key, const hxPoolStr* value, uint32_t keyHash) {
    hxKeyValue kv;
    kv.key = key;
    kv.value = value;
    kv.keyHash = keyHash;
    kv.keyLength = static_cast<uint32_t>(key->Length());
    // Past a few steps the list grows by half its size, and the chain table with it: steps of 16
    // would copy both once every 16 pairs, as the square of the pairs in all.
    if (args.Num() == args.NumAllocated() && args.Num() >= 4 * DICT_GRANULARITY) {
        const int grown = args.Num() + args.Num() / 2;
        args.Resize((grown + DICT_GRANULARITY - 1) / DICT_GRANULARITY * DICT_GRANULARITY);
        argHash.ResizeIndex(args.NumAllocated());
    }
    argHash.Add(static_cast<int>(keyHash), args.Append(kv));
}

void hxDict::Set(const char* key, const char* value) {
    if (IsEmptyKey(key)) return;
    if (value == nullptr) value = "";
    const size_t length = std::strlen(key);
    const uint32_t hash = KeyHash(key, length);
    const int i = FindIndex(key, length, hash);
    if (i >= 0) {
        // The new value is taken before the old one goes, so an unchanged text keeps its string;
        // the same text of this dictionary's own pool is that string already.
        const hxPoolStr* old = args[i].value;
        if (old->GetPool() == &valuePool && std::strcmp(old->Text(), value) == 0) return;
        args[i].value = valuePool.AddString(value);
        valuePool.FreeString(old);
        return;
    }
    const hxPoolStr* pooledKey = keyPool.AddString(key);
    AppendPair(pooledKey, valuePool.AddString(value), hash);
}

void hxDict::SetInt(const char* key, int value) {
    // "%i"'s text, without the format parse.
    char text[16];
    *std::to_chars(text, text + sizeof(text) - 1, value).ptr = '\0';
    Set(key, text);
}

void hxDict::SetBool(const char* key, bool value) { Set(key, value ? "1" : "0"); }

void hxDict::SetFloat(const char* key, float value) {
    // "%f"'s text: six decimals, rounded from the exact value; printf spells what is no number.
    char text[64];
    if (std::isfinite(value)) {
        *std::to_chars(text, text + sizeof(text) - 1, static_cast<double>(value), std::chars_format::fixed, 6).ptr = '\0';
    } else {
        snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    }
    Set(key, text);
}

// Three numbers with at most two decimals, as the vector's own text form prints them.
void hxDict::SetVector(const char* key, const hxVec3& value) {
    const float components[3] = {value.x, value.y, value.z};
    Set(key, hxStr::FormatFloatArray(components, 3, 2));
}

void hxDict::Delete(const char* key) {
    const int i = FindIndex(key);
    if (i < 0) return;
    const int k = static_cast<int>(args[i].keyHash);
    keyPool.FreeString(args[i].key);
    valuePool.FreeString(args[i].value);
    args.RemoveIndex(i);
    argHash.RemoveIndex(k, i);
}

void hxDict::ReleaseAll() {
    for (int i = 0; i < args.Num(); i++) {
        keyPool.FreeString(args[i].key);
        valuePool.FreeString(args[i].value);
    }
    args.Clear();
    argHash.Free();
}

void hxDict::Clear() { ReleaseAll(); }

void hxDict::Assign(const hxDict& other) {
    if (&other == this) return;
    ReleaseAll();
    args = other.args;
    argHash = other.argHash;
    for (int i = 0; i < args.Num(); i++) {
        args[i].key = keyPool.ShareString(args[i].key);
        args[i].value = valuePool.ShareString(args[i].value);
    }
}

void hxDict::Copy(const hxDict& other) {
    if (&other == this || other.args.Num() == 0) return;
    for (int n = 0; n < other.args.Num(); n++) {
        const hxKeyValue& kv = other.args[n];
        const int j = FindIndex(kv.key->Text(), kv.keyLength, kv.keyHash);
        if (j >= 0) {
            const hxPoolStr* old = args[j].value;
            args[j].value = valuePool.ShareString(kv.value);
            valuePool.FreeString(old);
        } else {
            AppendPair(keyPool.ShareString(kv.key), valuePool.ShareString(kv.value), kv.keyHash);
        }
    }
}

void hxDict::SetDefaults(const hxDict& other) {
    for (int n = 0; n < other.args.Num(); n++) {
        const hxKeyValue& kv = other.args[n];
        if (FindIndex(kv.key->Text(), kv.keyLength, kv.keyHash) >= 0) continue;
        AppendPair(keyPool.ShareString(kv.key), valuePool.ShareString(kv.value), kv.keyHash);
    }
}

void hxDict::TransferKeyValues(hxDict& other) {
    if (&other == this) return;
    // References move untouched, so every one of them must already belong to this deliverable's
    // pools; the other deliverable's strings would be freed into the wrong pool later.
    for (int i = 0; i < other.args.Num(); i++) {
        if (other.args[i].key->GetPool() != &keyPool || other.args[i].value->GetPool() != &valuePool) {
            hxLib::commonService->FatalError("hxDict::TransferKeyValues: can't transfer values across a DLL boundary");
            return;
        }
    }
    ReleaseAll();
    if (other.args.Num() > 0) {
        args.Resize(other.args.Num());
        for (int i = 0; i < other.args.Num(); i++) args.Append(other.args[i]);
    }
    argHash.Swap(other.argHash);
    other.args.Clear();
    other.argHash.Free();
}

static void ListPool(const hxStrPool& pool, const char* what) {
    hxList<const hxPoolStr*> sorted;
    pool.ForEach([&sorted](const hxPoolStr* s) { sorted.Append(s); });
    sorted.Sort([](const hxPoolStr* const* a, const hxPoolStr* const* b) {
        return hxStr::CompareNoCase((*a)->Text(), (*b)->Text());
    });
    for (int i = 0; i < sorted.Num(); i++) hxLib::commonService->Printf("%s\n", sorted[i]->Text());
    hxLib::commonService->Printf("%5d %s\n", sorted.Num(), what);
}

void hxDict::ListKeys(const hxCmdArgs&) { ListPool(keyPool, "keys"); }

void hxDict::ListValues(const hxCmdArgs&) { ListPool(valuePool, "values"); }

void hxDict::ShowMemoryUsage(const hxCmdArgs&) {
    hxLib::commonService->Printf("%5d KB in %d keys\n", static_cast<int>(keyPool.Size() / 1024), keyPool.Num());
    hxLib::commonService->Printf("%5d KB in %d values\n", static_cast<int>(valuePool.Size() / 1024), valuePool.Num());
}
