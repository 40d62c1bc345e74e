// hxDict: the system's key/value dictionary of texts. Keys match without regard to the case of
// A-Z, pairs keep the order of their first setting, and both texts live in the deliverable's pools.
#pragma once

#include "baselib/containers/HashIndex.h"
#include "baselib/containers/List.h"
#include "baselib/containers/StrPool.h"
#include "baselib/containers/TextKey.h"

#include <cstddef>
#include <cstdint>

class hxAngles;
class hxCmdArgs;
class hxFile;
class hxMat3;
class hxParser;
class hxRandom;
class hxVec2;
class hxVec3;
class hxVec4;

class hxKeyValue {
public:
    const hxStr& Key() const { return *key; }
    const hxStr& Value() const { return *value; }
    const hxPoolStr* KeyString() const { return key; }
    const hxPoolStr* ValueString() const { return value; }

    bool operator==(const hxKeyValue& other) const { return key == other.key && value == other.value; }

    size_t Size() const { return sizeof(*this) + key->Size() + value->Size(); }

private:
    friend class hxDict;
    friend struct hxDictTestAccess;

    const hxPoolStr* key = nullptr;
    const hxPoolStr* value = nullptr;
    // The key's hash without case and its length, beside the pair: a lookup rejects every other key
    // of its chain without reading the pooled string.
    uint32_t keyHash = 0;
    uint32_t keyLength = 0;
};

class hxDict {
public:
    hxDict();
    hxDict(const hxDict& other);
    ~hxDict() { Clear(); }
    hxDict& operator=(const hxDict& other) {
        Assign(other);
        return *this;
    }

    int Count() const { return args.Num(); }
    const hxKeyValue* PairAt(int index) const;
    const hxKeyValue* FindKey(const char* key) const;
    int FindKeyIndex(const char* key) const;
    const hxKeyValue* MatchPrefix(const char* prefix, const hxKeyValue* previous = nullptr) const;
    const char* RandomPrefixValue(const char* prefix, hxRandom& random, const char* defaultText) const;

    const char* GetString(const char* key, const char* defaultText = "") const;
    bool GetInt(const char* key, const char* defaultText, int& out) const;
    bool GetFloat(const char* key, const char* defaultText, float& out) const;
    bool GetBool(const char* key, const char* defaultText, bool& out) const;
    int GetInt(const char* key, const char* defaultText = "0") const;
    float GetFloat(const char* key, const char* defaultText = "0") const;
    bool GetBool(const char* key, const char* defaultText = "0") const;
    // The out value starts at zero (the identity for a matrix); numbers missing from the text leave it so.
    bool GetVec2(const char* key, const char* defaultText, hxVec2& out) const;
    bool GetVector(const char* key, const char* defaultText, hxVec3& out) const;
    bool GetVec4(const char* key, const char* defaultText, hxVec4& out) const;
    bool GetAngles(const char* key, const char* defaultText, hxAngles& out) const;
    bool GetMatrix(const char* key, const char* defaultText, hxMat3& out) const;

    uint32_t Checksum() const;
    void Print() const;
    size_t Allocated() const;

    void Set(const char* key, const char* value);
    void SetInt(const char* key, int value);
    void SetBool(const char* key, bool value);
    void SetFloat(const char* key, float value);
    void SetVector(const char* key, const hxVec3& value);
    void Delete(const char* key);
    void Clear();
    // Frees the key index and sizes the next one: for an empty dictionary that will hold few keys.
    void ResetHash(int hashSize, int indexSize) { argHash.Reset(hashSize, indexSize); }

    void Assign(const hxDict& other);
    void Copy(const hxDict& other);
    void SetDefaults(const hxDict& other);
    void TransferKeyValues(hxDict& other);

    // Text, file and buffer forms (DictText.cpp).
    bool Parse(hxParser& parser);
    void WriteToFileHandle(hxFile* file) const;
    void ReadFromFileHandle(hxFile* file);
    int WriteToBuffer(uint8_t* buffer, int maxSize) const;
    void ReadFromBuffer(const uint8_t* buffer, int size);

    // The deliverable's pools, shared by all its dictionaries.
    static hxStrPool keyPool;
    static hxStrPool valuePool;

    static void Init();
    static void Shutdown();
    static void ListKeys(const hxCmdArgs& args);
    static void ListValues(const hxCmdArgs& args);
    static void ShowMemoryUsage(const hxCmdArgs& args);

private:
    friend struct hxDictTestAccess;

    hxList<hxKeyValue> args;
    hxHashIndex argHash;

    // The hash a key is filed and found under: equal for keys equal without case.
    static uint32_t KeyHash(const char* key, size_t length) { return hxTextKey::NoCaseHash(key, length); }
    int FindIndex(const char* key) const;
    int FindIndex(const char* key, size_t length, uint32_t hash) const;
    // The value or the default in out; true when the key exists.
    bool GetString(const char* key, const char* defaultText, const char** out) const;
    void AppendPair(const hxPoolStr* key, const hxPoolStr* value, uint32_t keyHash);
    void ReleaseAll();
};
