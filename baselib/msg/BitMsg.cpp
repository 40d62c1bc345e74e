// hxBitMsg: bit fields, byte blocks and texts, and the composite encodings the protocol builds on
// them. Every read stays inside curSize and every write inside maxSize, whatever the fields hold.
#include "baselib/msg/BitMsg.h"

#include "baselib/Lib.h"
#include "baselib/containers/Dict.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "framework/Common.h"

#include <algorithm>
#include <cmath>

void hxBitMsg::Init(uint8_t* data, int32_t length) {
    writeData = data;
    readData = data;
    maxSize = length;
}

void hxBitMsg::BeginWriting() {
    curSize = 0;
    writeBit = 0;
    overflowed = false;
}

void hxBitMsg::BeginReading() {
    readCount = 0;
    readBit = 0;
}

void hxBitMsg::SaveWriteState(int32_t& savedCurSize, int32_t& savedWriteBit) const {
    savedCurSize = curSize;
    savedWriteBit = writeBit;
}

void hxBitMsg::RestoreWriteState(int32_t savedCurSize, int32_t savedWriteBit) {
    curSize = savedCurSize;
    writeBit = savedWriteBit & 7;
    // Later writes OR into the partial byte, so its bits above writeBit must be zero.
    if (writeBit != 0 && writeData != nullptr && curSize >= 1 && curSize <= maxSize) {
        writeData[curSize - 1] &= uint8_t((1u << writeBit) - 1);
    }
}

void hxBitMsg::Overflow(int64_t bits, int64_t written) {
    if (!allowOverflow) {
        hxLib::commonService->FatalError("hxBitMsg: overflow without allowOverflow set: %d > %d*8",
                                         int32_t(bits + written), maxSize);
    }
    if (bits > int64_t(maxSize) * 8) {
        hxLib::commonService->FatalError("hxBitMsg: %i bits is > full message size", int32_t(bits));
    }
    hxLib::commonService->Printf("hxBitMsg: overflow\n");
    curSize = 0;
    writeBit = 0;
    overflowed = true;
}

bool hxBitMsg::CheckOverflow(int32_t numBits) {
    const int64_t written = GetNumBitsWritten();
    if (numBits <= int64_t(maxSize) * 8 - written && written >= 0) {
        return false;
    }
    Overflow(numBits, written);
    return true;
}

uint8_t* hxBitMsg::GetByteSpace(int32_t length) {
    if (writeData == nullptr) {
        hxLib::commonService->FatalError("hxBitMsg::GetByteSpace: cannot write to message");
    }
    if (length < 0) {
        length = 0;
    }
    writeBit = 0;
    // A curSize outside the buffer (set by hand) counts as no room, so the block never lands past it.
    if (curSize < 0 || int64_t(length) > int64_t(maxSize) - curSize) {
        Overflow(int64_t(length) * 8, int64_t(curSize) * 8);
    }
    uint8_t* space = writeData + curSize;
    curSize += length;
    return space;
}

void hxBitMsg::WriteBitsSlow(int32_t value, int32_t numBits) {
    if (writeData == nullptr) {
        hxLib::commonService->Error("hxBitMsg::WriteBits: cannot write to message");
    }
    if (numBits == 0 || numBits < -31 || numBits > 32) {
        hxLib::commonService->Error("hxBitMsg::WriteBits: bad numBits %i", numBits);
    }
    if (numBits != 32) {
        bool overflow;
        if (numBits > 0) {
            overflow = value < 0 || int64_t(value) > (int64_t(1) << numBits) - 1;
        } else {
            const int64_t r = int64_t(1) << (-numBits - 1);
            overflow = value < -r || value > r - 1;
        }
        if (overflow) {
            hxLib::commonService->DeveloperWarning("hxBitMsg::WriteBits: value overflow %d %d", value, numBits);
        }
    }
    int32_t n = numBits < 0 ? -numBits : numBits;
    const int64_t written = GetNumBitsWritten();
    if (written < 0 || n > int64_t(maxSize) * 8 - written) {
        Overflow(n, written);
        return;
    }
    while (n > 0) {
        if (writeBit == 0) {
            writeData[curSize] = 0;
            curSize++;
        }
        const int32_t put = std::min(8 - writeBit, n);
        writeData[curSize - 1] |= uint8_t((uint32_t(value) & ((1u << put) - 1)) << writeBit);
        value >>= put;
        writeBit = (writeBit + put) & 7;
        n -= put;
    }
}

void hxBitMsg::WriteData(const void* data, int32_t length) {
    uint8_t* space = GetByteSpace(length);
    if (length > 0) {
        std::memcpy(space, data, size_t(length));
    }
}

void hxBitMsg::WriteString(const char* text, int32_t maxLength) {
    if (text == nullptr) {
        GetByteSpace(1)[0] = '\0';
        return;
    }
    int64_t length = int64_t(std::strlen(text));
    if (maxLength >= 0 && length >= maxLength) {
        length = maxLength - 1;
    }
    if (length < 0) {
        length = 0;
    }
    if (length > int64_t(INT32_MAX) - 1) {
        length = int64_t(INT32_MAX) - 1;
    }
    uint8_t* space = GetByteSpace(int32_t(length) + 1);
    std::memcpy(space, text, size_t(length));
    space[length] = '\0';
}

int32_t hxBitMsg::ReadBitsSlow(int32_t numBits) {
    if (readData == nullptr) {
        hxLib::commonService->FatalError("hxBitMsg::ReadBits: cannot read from message");
    }
    if (numBits == 0 || numBits < -31 || numBits > 32) {
        hxLib::commonService->FatalError("hxBitMsg::ReadBits: bad numBits %i", numBits);
    }
    const int32_t n = numBits < 0 ? -numBits : numBits;
    // The last bytes of a message (fewer than eight from the position) are gathered into a word
    // whose missing bytes are zero, so a record's final fields need no byte loop either.
    if (uint32_t(readBit) < 8u) {
        const int32_t bit = readBit;
        const int32_t index = readCount - (bit != 0);
        const int32_t size = ReadableBytes();
        if (index >= 0 && index < size && int64_t(n) <= int64_t(size - index) * 8 - bit) {
            uint64_t word = 0;
            if (size - index >= 8) {
                word = Load64(readData + index);
            } else if (size >= 8) {
                // The message's last eight bytes, shifted down to start at the position.
                word = Load64(readData + size - 8) >> (8 * (index + 8 - size));
            } else {
                for (int32_t i = index; i < size; i++) word |= uint64_t(readData[i]) << (8 * (i - index));
            }
            const uint32_t end = uint32_t(bit) + uint32_t(n);
            readCount = index + int32_t((end + 7) >> 3);
            readBit = int32_t(end & 7);
            const uint32_t shift = 32 - uint32_t(n);
            const uint32_t top = uint32_t(word >> bit) << shift;
            return numBits < 0 ? int32_t(top) >> shift : int32_t(top >> shift);
        }
    }
    const int64_t bitsRead = int64_t(readCount) * 8 - ((8 - readBit) & 7);
    if (readCount < 0 || n > int64_t(ReadableBytes()) * 8 - bitsRead) {
        return -1;
    }
    readBit &= 7;
    uint32_t value = 0;
    int32_t got = 0;
    while (got < n) {
        if (readBit == 0) {
            readCount++;
        }
        const int32_t get = std::min(8 - readBit, n - got);
        value |= ((uint32_t(readData[readCount - 1]) >> readBit) & ((1u << get) - 1)) << got;
        got += get;
        readBit = (readBit + get) & 7;
    }
    if (numBits < 0 && (value >> (n - 1)) & 1) {
        value |= ~(0xFFFFFFFFu >> (32 - n));
    }
    return int32_t(value);
}

int32_t hxBitMsg::ReadData(void* data, int32_t length) {
    readBit = 0;
    // A negative length, or one past what is left, never reaches the copy.
    const int32_t left = readCount < 0 ? 0 : std::max(ReadableBytes() - readCount, 0);
    const int32_t count = std::clamp(length, 0, left);
    if (data != nullptr && count > 0) {
        std::memcpy(data, readData + readCount, size_t(count));
    }
    readCount += count;
    return count;
}

int32_t hxBitMsg::ReadString(char* buffer, int32_t bufferSize) {
    readBit = 0;
    int32_t stored = 0;
    // Texts are byte-aligned: the bytes are scanned in place, as the byte reads would take them
    // (a NUL or 255 ends the text and is consumed; the end of the message ends it too).
    if (readData != nullptr && readCount >= 0) {
        const int32_t end = ReadableBytes();
        int32_t at = readCount;
        const int32_t room = buffer != nullptr ? bufferSize - 1 : 0;
        // A word at a time while the buffer takes the whole word: bytes equal to b are the high
        // bits of matches(w, b), exact up to the first match (a borrow only runs upwards), so
        // the first end byte is found and a '%' before it sends the word to the byte loop.
        constexpr uint64_t ONES = 0x0101010101010101ull;
        constexpr uint64_t HIGHS = 0x8080808080808080ull;
        auto matches = [](uint64_t w, uint64_t b) {
            const uint64_t x = w ^ (b * ONES);
            return (x - ONES) & ~x & HIGHS;
        };
        while (at + 8 <= end && stored + 8 <= room) {
            // Load64 gives the first byte lowest whatever the machine's order.
            const uint64_t w = Load64(readData + at);
            const uint64_t ends = matches(w, 0) | matches(w, 255);
            const uint64_t percents = matches(w, '%');
            if (ends == 0) {
                if (percents != 0) break;
                std::memcpy(buffer + stored, readData + at, 8);
                stored += 8;
                at += 8;
                continue;
            }
            const int first = std::countr_zero(ends) / 8;
            if ((percents & ((uint64_t(1) << (8 * first)) - 1)) != 0) break;
            std::memcpy(buffer + stored, readData + at, 8);
            stored += first;
            readCount = at + first + 1;
            buffer[stored] = '\0';
            return stored;
        }
        while (at < end) {
            const uint8_t c = readData[at++];
            if (c == 0 || c == 255) break;
            if (stored < room) buffer[stored++] = c == '%' ? '.' : char(c);
        }
        readCount = at;
        if (buffer != nullptr && bufferSize >= 1) buffer[stored] = '\0';
        return stored;
    }
    for (;;) {
        const int32_t c = ReadBits(8);
        if (c == -1 || c == 0 || c == 255) {
            break;
        }
        if (buffer != nullptr && stored < bufferSize - 1) {
            buffer[stored++] = c == '%' ? '.' : char(c);
        }
    }
    if (buffer != nullptr && bufferSize >= 1) {
        buffer[stored] = '\0';
    }
    return stored;
}

// ---- Composite encodings ----------------------------------------------------------------

// A changed value's flag and field go out as one field of n + 1 bits (the flag lowest), the same
// bits as the two writes; a width, value or room the single field cannot take goes the two ways.
void hxBitMsg::WriteDelta(int32_t oldValue, int32_t newValue, int32_t numBits) {
    if (oldValue == newValue) {
        WriteBits(0, 1);
        return;
    }
    const Field f = FieldOf(newValue, numBits);
    if (f.fits && StoreField((uint64_t(f.field) << 1) | 1u, f.n + 1)) {
        return;
    }
    WriteBits(1, 1);
    WriteBits(newValue, numBits);
}

// The count field holds 0 to 2^countBits - 1, one value short of the counts 0 to width, so its top
// value stands for the full width: a change in the top bit then travels as all width bits.
void hxBitMsg::WriteCounterDelta(int32_t oldValue, int32_t newValue, int32_t width, int32_t countBits) {
    const uint32_t diff = uint32_t(oldValue ^ newValue);
    int32_t count = diff == 0 ? 0 : std::min(32 - std::countl_zero(diff), width);
    const int32_t countMax = (1 << countBits) - 1;
    if (count >= countMax) {
        count = width;
    }
    const uint32_t countField = uint32_t(count >= countMax ? countMax : count);
    const uint32_t changed = count == 0 ? 0u : uint32_t(newValue) & (0xFFFFFFFFu >> (32 - count));
    // Both fields are in range by construction: as one field (the count lowest) when it fits.
    if (uint32_t(countBits + count) <= 33u &&
        StoreField((uint64_t(changed) << countBits) | countField, uint32_t(countBits + count))) {
        return;
    }
    WriteBits(int32_t(countField), countBits);
    if (count != 0) {
        WriteBits(int32_t(changed), count);
    }
}

int32_t hxBitMsg::ReadCounterDelta(int32_t oldValue, int32_t width, int32_t countBits) {
    const int32_t countMax = (1 << countBits) - 1;
    uint64_t word;
    // Both fields from one word when eight bytes are readable (a count and at most 32 bits).
    if (PeekBits(word)) {
        int32_t peeked = int32_t(word & uint64_t(countMax));
        if (peeked == 0) {
            SkipPeeked(uint32_t(countBits));
            return oldValue;
        }
        if (peeked == countMax) {
            peeked = width;
        }
        SkipPeeked(uint32_t(countBits + peeked));
        const uint32_t changed = uint32_t(word >> countBits) & (0xFFFFFFFFu >> (32 - peeked));
        if (peeked == 32) {
            return int32_t(changed);
        }
        return int32_t((uint32_t(oldValue) & (0xFFFFFFFFu << peeked)) | changed);
    }
    int32_t count = ReadBits(countBits);
    if (count < 0) {
        return -1;  // exhausted, like any other field
    }
    if (count == 0) {
        return oldValue;
    }
    if (count == (1 << countBits) - 1) {
        count = width;
    }
    const int32_t field = ReadBits(count);
    if (count == 32) {
        return field;
    }
    return int32_t((uint32_t(oldValue) & (0xFFFFFFFFu << count)) | uint32_t(field));
}

void hxBitMsg::WriteCounterDelta8(int32_t oldValue, int32_t newValue) { WriteCounterDelta(oldValue, newValue, 8, 3); }
void hxBitMsg::WriteCounterDelta16(int32_t oldValue, int32_t newValue) { WriteCounterDelta(oldValue, newValue, 16, 4); }
void hxBitMsg::WriteCounterDelta32(int32_t oldValue, int32_t newValue) { WriteCounterDelta(oldValue, newValue, 32, 5); }
int32_t hxBitMsg::ReadCounterDelta8(int32_t oldValue) { return ReadCounterDelta(oldValue, 8, 3); }
int32_t hxBitMsg::ReadCounterDelta16(int32_t oldValue) { return ReadCounterDelta(oldValue, 16, 4); }
int32_t hxBitMsg::ReadCounterDelta32(int32_t oldValue) { return ReadCounterDelta(oldValue, 32, 5); }

void hxBitMsg::WriteAddress(hxNetAddress address) {
    std::memcpy(GetByteSpace(4), address.ip, 4);
    WriteBits(address.port, 16);
}

void hxBitMsg::ReadAddress(hxNetAddress& address) {
    address.type = HX_ADDRESS_IP;
    readBit = 0;
    for (int i = 0; i < 4; i++) {
        address.ip[i] = uint8_t(ReadBits(8));
    }
    address.port = uint16_t(ReadBits(16));
}

bool hxBitMsg::WriteDictDelta(const hxDict& dict, const hxDict* base) {
    bool changed = false;
    if (base != nullptr) {
        for (int i = 0; i < dict.Count(); i++) {
            const hxKeyValue* pair = dict.PairAt(i);
            const hxKeyValue* old = base->FindKey(pair->Key().Text());
            if (old == nullptr || hxStr::Compare(pair->Value().Text(), old->Value().Text()) != 0) {
                WriteString(pair->Key().Text());
                WriteString(pair->Value().Text());
                changed = true;
            }
        }
        WriteString("");
        for (int i = 0; i < base->Count(); i++) {
            const hxKeyValue* pair = base->PairAt(i);
            if (dict.FindKey(pair->Key().Text()) == nullptr) {
                WriteString(pair->Key().Text());
                changed = true;
            }
        }
        WriteString("");
        return changed;
    }
    for (int i = 0; i < dict.Count(); i++) {
        const hxKeyValue* pair = dict.PairAt(i);
        WriteString(pair->Key().Text());
        WriteString(pair->Value().Text());
    }
    WriteString("");
    WriteString("");
    return dict.Count() > 0;
}

bool hxBitMsg::ReadDictDelta(hxDict& dict, const hxDict* base) {
    if (base == nullptr) {
        dict.Clear();
    } else if (base != &dict) {
        dict.Assign(*base);
    }
    char key[1024];
    char value[1024];
    bool changed = false;
    // An exhausted message reads as empty texts, so both loops end.
    while (ReadString(key, sizeof(key)) > 0) {
        ReadString(value, sizeof(value));
        dict.Set(key, value);
        changed = true;
    }
    while (ReadString(key, sizeof(key)) > 0) {
        dict.Delete(key);
        changed = true;
    }
    return changed;
}

// ---- Packed directions ------------------------------------------------------------------

int32_t hxBitMsg::PackDirection(const hxVec3& direction, int32_t numBits) {
    const int32_t n = numBits / 3;
    if (n < 2 || numBits > 32) {
        hxLib::commonService->Error("hxBitMsg::PackDirection: bad numBits %i", numBits);
    }
    const int32_t max = (1 << (n - 1)) - 1;
    const float bias = 0.5f / float(max);
    uint32_t packed = 0;
    for (int i = 0; i < 3; i++) {
        const float v = direction[i];
        const uint32_t sign = std::bit_cast<uint32_t>(v) >> 31;
        // Clamped so that a component above 1 in size (or NaN) cannot spill into its neighbour.
        float magnitude = std::fabs(v);
        magnitude = magnitude >= 0.0f ? std::min(magnitude, 1.0f) : 0.0f;
        const int32_t scaled = std::min(int32_t((bias + magnitude) * float(max)), max);
        packed = (packed << n) | (sign << (n - 1)) | uint32_t(scaled);
    }
    return int32_t(packed);
}

hxVec3 hxBitMsg::UnpackDirection(int32_t packed, int32_t numBits) {
    const int32_t n = numBits / 3;
    if (n < 2 || numBits > 32) {
        hxLib::commonService->Error("hxBitMsg::UnpackDirection: bad numBits %i", numBits);
    }
    const int32_t max = (1 << (n - 1)) - 1;
    const float invMax = 1.0f / float(max);
    // The components stay in registers: a vector written element by element and then read whole
    // waits on its stores.
    const auto component = [&](int i) {
        const uint32_t field = (uint32_t(packed) >> (n * (2 - i))) & ((1u << n) - 1);
        const float sign = (field >> (n - 1)) ? -1.0f : 1.0f;
        return float(field & uint32_t(max)) * sign * invMax;
    };
    const float x = component(0);
    const float y = component(1);
    const float z = component(2);
    // Renormalised with one step of the fast inverse square root, which every peer computes alike.
    const float h = x * x + y * y + z * z;
    const float y0 = std::bit_cast<float>(0x5F3759DFu - (std::bit_cast<uint32_t>(h) >> 1));
    const float r = y0 * (1.5f - (0.5f * h) * (y0 * y0));
    return hxVec3(x * r, y * r, z * r);
}
