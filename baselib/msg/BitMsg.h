// hxBitMsg: the bit stream of the network protocol, in place over a caller-owned buffer. Values of
// 1-32 bits follow without gaps, least significant bit first; byte blocks and texts are byte-aligned.
#pragma once

#include "sys/NetAddress.h"

#include <bit>
#include <cstdint>
#include <cstring>

class hxDict;
class hxVec3;

class hxBitMsg {
public:
    hxBitMsg() = default;

    void Init(uint8_t* data, int32_t length);

    void BeginWriting();
    void BeginReading();

    void SaveWriteState(int32_t& savedCurSize, int32_t& savedWriteBit) const;
    void RestoreWriteState(int32_t savedCurSize, int32_t savedWriteBit);

    int32_t GetNumBitsWritten() const { return curSize * 8 - ((8 - writeBit) & 7); }
    int32_t GetNumBitsRead() const { return readCount * 8 - ((8 - readBit) & 7); }
    int32_t GetRemainingWriteBits() const { return maxSize * 8 - GetNumBitsWritten(); }
    int32_t GetRemainingReadBits() const { return ReadableBytes() * 8 - GetNumBitsRead(); }

    // False when numBits fit; otherwise runs the overflow sequence and returns true.
    bool CheckOverflow(int32_t numBits);
    uint8_t* GetByteSpace(int32_t length);

    void WriteBits(int32_t value, int32_t numBits);
    void WriteData(const void* data, int32_t length);
    void WriteString(const char* text, int32_t maxLength = -1);

    int32_t ReadBits(int32_t numBits);
    int32_t ReadData(void* data, int32_t length);
    int32_t ReadString(char* buffer, int32_t bufferSize);

    // Composite encodings of the protocol.
    void WriteDelta(int32_t oldValue, int32_t newValue, int32_t numBits);
    int32_t ReadDelta(int32_t oldValue, int32_t numBits);
    void WriteCounterDelta8(int32_t oldValue, int32_t newValue);
    void WriteCounterDelta16(int32_t oldValue, int32_t newValue);
    void WriteCounterDelta32(int32_t oldValue, int32_t newValue);
    int32_t ReadCounterDelta8(int32_t oldValue);
    int32_t ReadCounterDelta16(int32_t oldValue);
    int32_t ReadCounterDelta32(int32_t oldValue);
    void WriteAddress(hxNetAddress address);
    void ReadAddress(hxNetAddress& address);
    // Returns whether anything but the two terminators was written.
    bool WriteDictDelta(const hxDict& dict, const hxDict* base);
    // Returns whether any pair was set or removed.
    bool ReadDictDelta(hxDict& dict, const hxDict* base);

    // numBits / 3 bits per component: the sign bit above the rounded magnitude, x highest.
    static int32_t PackDirection(const hxVec3& direction, int32_t numBits);
    static hxVec3 UnpackDirection(int32_t packed, int32_t numBits);

    uint8_t* writeData = nullptr;
    const uint8_t* readData = nullptr;
    int32_t maxSize = 0;
    int32_t curSize = 0;
    int32_t writeBit = 0;
    int32_t readCount = 0;
    int32_t readBit = 0;
    bool allowOverflow = false;
    bool overflowed = false;

private:
    // Bytes a reader may touch: curSize, never past the buffer.
    int32_t ReadableBytes() const { return curSize < 0 ? 0 : (curSize > maxSize ? maxSize : curSize); }
    void Overflow(int64_t bits, int64_t written);
    // A width's field: the low n bits of the value (n = |numBits|), and whether the width is valid
    // and the value in its range, so that the field alone may be written.
    struct Field {
        uint32_t field;
        uint32_t n;
        bool fits;
    };
    static Field FieldOf(int32_t value, int32_t numBits);
    bool StoreField(uint64_t field, uint32_t n);
    bool PeekBits(uint64_t& word) const;
    void SkipPeeked(uint32_t n);
    void WriteBitsSlow(int32_t value, int32_t numBits);
    int32_t ReadBitsSlow(int32_t numBits);
    void WriteCounterDelta(int32_t oldValue, int32_t newValue, int32_t width, int32_t countBits);
    int32_t ReadCounterDelta(int32_t oldValue, int32_t width, int32_t countBits);

    static uint64_t Load64(const uint8_t* p) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        return v;
    }
    static void Store32(uint8_t* p, uint32_t v) {
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
        std::memcpy(p, &v, 4);
    }
};

// The position is kept as curSize and writeBit; with b = writeBit (0 to 7) the partly filled byte
// is curSize - 1 when b is not 0 (else the byte at curSize starts), and after n more bits
// curSize = that byte + (b + n + 7) / 8 and writeBit = (b + n) AND 7: short steps from the old
// fields to the new, so that a run of writes is not held up by the arithmetic between them.

[[gnu::always_inline]] inline hxBitMsg::Field hxBitMsg::FieldOf(int32_t value, int32_t numBits) {
    uint32_t field = uint32_t(value);
    uint32_t n = uint32_t(numBits);
    bool fits;
    if (n - 1u < 32u) {
        fits = (uint64_t(field) >> n) == 0;
    } else {
        // -31 to -1: the value lies in range when all bits from the sign bit up agree.
        n = 0u - n;
        fits = n - 1u < 31u && uint32_t((value >> ((n - 1u) & 31u)) + 1) <= 1u;
        field &= 0xFFFFFFFFu >> ((32u - n) & 31u);
    }
    return {field, n, fits};
}

// n bits (1 to 33) of a field whose higher bits are zero, when there are five bytes of room from
// the position; false (nothing written) otherwise. The field's low bits go into the partly filled
// byte (ORed in, as the byte loop does; an empty byte is overwritten) and the rest into the
// following bytes with one 32-bit store that needs no read of the buffer.
[[gnu::always_inline]] inline bool hxBitMsg::StoreField(uint64_t field, uint32_t n) {
    uint8_t* const data = writeData;
    const int32_t size = curSize;
    const int32_t bit = writeBit;
    const int32_t partial = bit != 0;
    const int32_t index = size - partial;
    // A negative index fails the room test as a huge one.
    if (data == nullptr || uint32_t(bit) >= 8u || int64_t(uint32_t(index)) + 5 > int64_t(maxSize)) {
        return false;
    }
    const uint32_t end = uint32_t(bit) + n;
    curSize = index + int32_t((end + 7) >> 3);
    writeBit = int32_t(end & 7);
    uint8_t* const p = data + index;
    const uint8_t kept = p[0] & uint8_t(0u - uint32_t(partial));
    const uint64_t shifted = field << bit;
    p[0] = uint8_t(kept | shifted);
    Store32(p + 1, uint32_t(shifted >> 8));
    return true;
}

// The common case inline: a valid width and an in-range value with room for the field.
// Everything else, errors included, takes the full path.
[[gnu::always_inline]] inline void hxBitMsg::WriteBits(int32_t value, int32_t numBits) {
    const Field f = FieldOf(value, numBits);
    if (f.fits && StoreField(f.field, f.n)) {
        return;
    }
    WriteBitsSlow(value, numBits);
}

// The common case inline: a valid width with eight readable bytes from the position, read as one
// word; the field is moved to the top of 32 bits and shifted back down, arithmetically for a
// signed width. The position moves as for writing. Unsigned and signed widths take separate
// branches, so the common unsigned one does no sign work; a negative index fails the room test
// as a huge one.
[[gnu::always_inline]] inline int32_t hxBitMsg::ReadBits(int32_t numBits) {
    const uint8_t* const data = readData;
    const int32_t count = readCount;
    const int32_t bit = readBit;
    const int32_t index = count - (bit != 0);
    const int32_t size = curSize;
    const bool room = data != nullptr && uint32_t(bit) < 8u && int64_t(uint32_t(index)) + 8 <= int64_t(size) &&
                      size <= maxSize;
    if (uint32_t(numBits) - 1u < 32u) {
        if (room) {
            const uint32_t end = uint32_t(bit) + uint32_t(numBits);
            readCount = index + int32_t((end + 7) >> 3);
            readBit = int32_t(end & 7);
            const uint32_t shift = 32 - uint32_t(numBits);
            return int32_t((uint32_t(Load64(data + index) >> bit) << shift) >> shift);
        }
    } else if (uint32_t(numBits) + 31u < 31u) {  // -31 to -1
        if (room) {
            const uint32_t n = 0u - uint32_t(numBits);
            const uint32_t end = uint32_t(bit) + n;
            readCount = index + int32_t((end + 7) >> 3);
            readBit = int32_t(end & 7);
            const uint32_t shift = 32 - n;
            return int32_t(uint32_t(Load64(data + index) >> bit) << shift) >> shift;
        }
    }
    return ReadBitsSlow(numBits);
}

// The next 57 bits or more from the read position, when eight bytes are readable from it (and the
// position is a sound one); false otherwise.
[[gnu::always_inline]] inline bool hxBitMsg::PeekBits(uint64_t& word) const {
    const int32_t bit = readBit;
    const int32_t index = readCount - (bit != 0);
    const int32_t size = curSize;
    if (readData == nullptr || uint32_t(bit) >= 8u || int64_t(uint32_t(index)) + 8 > int64_t(size) || size > maxSize) {
        return false;
    }
    word = Load64(readData + index) >> bit;
    return true;
}

// Moves the read position on by n bits, as many as a successful PeekBits showed at most.
[[gnu::always_inline]] inline void hxBitMsg::SkipPeeked(uint32_t n) {
    const int32_t bit = readBit;
    const int32_t index = readCount - (bit != 0);
    const uint32_t end = uint32_t(bit) + n;
    readCount = index + int32_t((end + 7) >> 3);
    readBit = int32_t(end & 7);
}

// With a valid width and eight readable bytes from the position, the flag and the field come
// from one word; otherwise the two reads.
[[gnu::always_inline]] inline int32_t hxBitMsg::ReadDelta(int32_t oldValue, int32_t numBits) {
    const uint32_t n = numBits < 0 ? 0u - uint32_t(numBits) : uint32_t(numBits);
    uint64_t word;
    if (n - 1u < 32u && numBits != -32 && PeekBits(word)) {
        if ((word & 1u) == 0) {
            SkipPeeked(1);
            return oldValue;
        }
        SkipPeeked(n + 1);
        const uint32_t shift = 32 - n;
        const uint32_t top = uint32_t(word >> 1) << shift;
        return numBits < 0 ? int32_t(top) >> shift : int32_t(top >> shift);
    }
    if (ReadBits(1) == 0) {
        return oldValue;
    }
    return ReadBits(numBits);
}
