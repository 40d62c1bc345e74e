// hxDeltaBitMsg: writes and reads a record field by field against a base state; only fields that
// differ travel, each behind one change bit, while the new full state is written alongside.
#pragma once

#include "baselib/msg/BitMsg.h"

#include <cstdint>

class hxDict;

class hxDeltaBitMsg {
public:
    // The base's data fields are compared in a scratch buffer of this size.
    static constexpr int32_t kMaxDataLength = 1024;

    void Init(hxBitMsg* base, hxBitMsg* newBase, hxBitMsg* writeDelta, hxBitMsg* readDelta);
    bool HasChanged() const { return changed; }

    void WriteBits(int32_t value, int32_t numBits);
    void WriteDelta(int32_t oldValue, int32_t newValue, int32_t numBits);
    void WriteCounterDelta8(int32_t oldValue, int32_t newValue);
    void WriteCounterDelta16(int32_t oldValue, int32_t newValue);
    void WriteCounterDelta32(int32_t oldValue, int32_t newValue);
    void WriteData(const void* data, int32_t length);
    void WriteString(const char* text, int32_t maxLength = -1);
    void WriteDictDelta(const hxDict& dict);

    int32_t ReadBits(int32_t numBits);
    int32_t ReadDelta(int32_t oldValue, int32_t numBits);
    int32_t ReadCounterDelta8(int32_t oldValue);
    int32_t ReadCounterDelta16(int32_t oldValue);
    int32_t ReadCounterDelta32(int32_t oldValue);
    void ReadData(void* data, int32_t length);
    void ReadString(char* buffer, int32_t bufferSize);
    void ReadDictDelta(hxDict& dict);

    hxBitMsg* base = nullptr;
    hxBitMsg* newBase = nullptr;
    hxBitMsg* writeDelta = nullptr;
    hxBitMsg* readDelta = nullptr;
    bool changed = false;

private:
    // Writes the change bit against the base's plain value; true when the delta form must follow.
    bool WriteChangeBit(bool same);
    static void CannotWrite();
    // Reads the change bit; true (and changed set) when the field's delta form follows.
    bool ReadsDeltaForm();
    // The reads without a delta message: the base's values, or the error when there is no base.
    int32_t ReadBitsFromBase(int32_t numBits);
    int32_t ReadDeltaFromBase(int32_t oldValue, int32_t numBits);
    void CheckDataLength(const char* operation, int32_t length) const;
    void WriteCounter(int32_t oldValue, int32_t newValue, int32_t width);
    int32_t ReadCounter(int32_t oldValue, int32_t width);
};

// A snapshot writes every field of every entity through these: inline, the error out of line.
[[gnu::always_inline]] inline bool hxDeltaBitMsg::WriteChangeBit(bool same) {
    if (writeDelta == nullptr) {
        CannotWrite();
        return false;
    }
    if (base == nullptr) return true;
    writeDelta->WriteBits(same ? 0 : 1, 1);
    return !same;
}

[[gnu::always_inline]] inline void hxDeltaBitMsg::WriteBits(int32_t value, int32_t numBits) {
    if (newBase != nullptr) newBase->WriteBits(value, numBits);
    if (WriteChangeBit(base != nullptr && base->ReadBits(numBits) == value)) {
        writeDelta->WriteBits(value, numBits);
        changed = true;
    }
}

// A snapshot reads every field of every entity through these: inline while there is a delta
// message to read, the base-only path (and its error) out of line. The change bit comes after the
// base's field, and an exhausted change bit (-1) reads the delta form, as ReadsDeltaForm does.
[[gnu::always_inline]] inline int32_t hxDeltaBitMsg::ReadBits(int32_t numBits) {
    if (readDelta == nullptr) return ReadBitsFromBase(numBits);
    int32_t value = 0;
    bool delta = true;
    if (base != nullptr) {
        value = base->ReadBits(numBits);
        delta = readDelta->ReadBits(1) != 0;
    }
    if (delta) {
        changed = true;
        value = readDelta->ReadBits(numBits);
    }
    if (newBase != nullptr) newBase->WriteBits(value, numBits);
    return value;
}

[[gnu::always_inline]] inline int32_t hxDeltaBitMsg::ReadDelta(int32_t oldValue, int32_t numBits) {
    if (readDelta == nullptr) return ReadDeltaFromBase(oldValue, numBits);
    int32_t value = 0;
    bool delta = true;
    if (base != nullptr) {
        value = base->ReadBits(numBits);
        delta = readDelta->ReadBits(1) != 0;
    }
    if (delta) {
        changed = true;
        value = readDelta->ReadDelta(oldValue, numBits);
    }
    if (newBase != nullptr) newBase->WriteBits(value, numBits);
    return value;
}
