// The run is read in one pass for as long as each field is sure to lie inside its messages and to
// fit the new base's room: then no field could meet an exhausted message or an overflow, and
// nothing but the bits is left to do. From the first field that might, the fields go one by one.
#include "baselib/msg/DeltaFieldReader.h"

#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"

#include <bit>
#include <cstring>

namespace {

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// A reading message's bytes and its position in bits.
struct Source {
    const uint8_t* data;
    int64_t size;
    int64_t pos;
};

// The reader's position, when it is a sound one.
bool SourceOf(const hxBitMsg& msg, Source& source) {
    if (msg.readData == nullptr || uint32_t(msg.readBit) >= 8u || msg.readCount < 0) return false;
    const int64_t size = msg.curSize < 0 ? 0 : (msg.curSize > msg.maxSize ? msg.maxSize : msg.curSize);
    const int64_t pos = int64_t(msg.readCount) * 8 - ((8 - msg.readBit) & 7);
    if (pos < 0 || pos > size * 8) return false;
    source = {msg.readData, size, pos};
    return true;
}

void EndSource(hxBitMsg& msg, const Source& source) {
    msg.readCount = int32_t((source.pos + 7) >> 3);
    msg.readBit = int32_t(source.pos & 7);
}

// 57 bits or more from the position, zero past the end, as the bit reader gathers them.
[[gnu::always_inline]] inline uint64_t WordAt(const Source& source) {
    const int64_t index = source.pos >> 3;
    uint64_t word;
    if (index + 8 <= source.size) {
        word = Load64(source.data + index);
    } else if (source.size >= 8) {
        word = Load64(source.data + source.size - 8) >> (8 * (index + 8 - source.size));
    } else {
        word = 0;
        for (int64_t i = index; i < source.size; i++) word |= uint64_t(source.data[i]) << (8 * (i - index));
    }
    return word >> (source.pos & 7);
}

[[gnu::always_inline]] inline int32_t FieldIn(uint64_t word, uint32_t n, bool isSigned) {
    const uint32_t shift = 32 - n;
    const uint32_t top = uint32_t(word) << shift;
    return isSigned ? int32_t(top) >> shift : int32_t(top >> shift);
}

// Whether the writer would take the value as it stands in that width, with no overflow warning.
bool Fits(int32_t value, int32_t numBits) {
    if (numBits == 32) return true;
    if (numBits > 0) return (uint32_t(value) >> numBits) == 0;
    const int32_t n = -numBits;
    return uint32_t((value >> (n - 1)) + 1) <= 1u;
}

// Appends the low n bits of value to the new base, a little-endian word at a time.
inline void AppendToNewBase(int32_t value, uint32_t n, uint8_t* out, int64_t& outIndex, uint64_t& acc, uint32_t& accBits) {
    acc |= uint64_t(uint32_t(value) & (0xFFFFFFFFu >> (32 - n))) << accBits;
    accBits += n;
    if (accBits >= 32) {
        const uint32_t low = uint32_t(acc);
        const uint8_t bytes[4] = {uint8_t(low), uint8_t(low >> 8), uint8_t(low >> 16), uint8_t(low >> 24)};
        std::memcpy(out + outIndex, bytes, 4);
        outIndex += 4;
        acc >>= 32;
        accBits -= 32;
    }
}

bool Overlaps(const uint8_t* a, int64_t aSize, const uint8_t* b, int64_t bSize) {
    const auto x = reinterpret_cast<uintptr_t>(a);
    const auto y = reinterpret_cast<uintptr_t>(b);
    return x < y + uint64_t(bSize) && y < x + uint64_t(aSize);
}

void ReadOneByOne(hxDeltaBitMsg& msg, const hxDeltaField* fields, int32_t count, int32_t* values) {
    for (int32_t i = 0; i < count; i++) {
        values[i] = fields[i].delta ? msg.ReadDelta(values[i], fields[i].numBits) : msg.ReadBits(fields[i].numBits);
    }
}

// The new base's write position and the bits not yet stored.
struct Sink {
    uint8_t* out;
    int64_t index;
    uint64_t acc;
    uint32_t accBits;
    int64_t end;  // the room in bits
};

// The one pass, for a run with or without a base and a new base; the index of the first field
// left for the field-by-field reads.
template <bool HasBase, bool HasNewBase>
int32_t ReadRun(const hxDeltaField* fields, int32_t count, int32_t* values, Source& inOut, Source& oldOut,
                Sink& sink, bool& changedOut) {
    // Local copies: a byte store to the new base could alias the callers' positions, which would
    // then be reloaded after every field.
    Source in = inOut;
    Source old = oldOut;
    uint8_t* const out = sink.out;
    int64_t outIndex = sink.index;
    uint64_t acc = sink.acc;
    uint32_t accBits = sink.accBits;
    bool changed = false;
    // A field whose bits run past the end of a message or the new base's room, one of a width the
    // reader refuses, or an old value the writer would warn about, goes one by one with the rest.
    const int64_t end = in.size * 8;
    const int64_t oldEnd = old.size * 8;
    const int64_t outEnd = sink.end;
    constexpr int64_t flagBits = HasBase ? 1 : 0;
    int32_t i = 0;
    for (; i < count; i++) {
        const int32_t w = fields[i].numBits;
        const bool isSigned = w < 0;
        const uint32_t n = isSigned ? 0u - uint32_t(w) : uint32_t(w);
        if (n - 1u >= 32u || (isSigned && n == 32u)) break;
        if (HasBase && old.pos + n > oldEnd) break;
        if (HasNewBase && (outIndex * 8 + accBits + n > outEnd || (fields[i].delta && !Fits(values[i], w)))) break;
        if (in.pos >= end) break;
        uint64_t word = WordAt(in);
        // The bits this field takes, from its flags: an unchanged field near the end needs only
        // its change bit inside the message. A flag past the end reads as zero here and counts
        // in the bits taken, so the field then goes one by one, as the reader's -1 wants.
        {
            const uint32_t changedBit = HasBase ? uint32_t(word) & 1u : 1u;
            const uint32_t d = fields[i].delta ? 1u : 0u;
            const uint32_t fresh = changedBit & (d == 0 ? 1u : uint32_t(word >> flagBits) & 1u);
            const int64_t taken = flagBits + int64_t(changedBit * d) + int64_t(fresh * n);
            if (in.pos + taken > end) break;
        }
        int32_t value = 0;
        bool deltaForm = true;
        if constexpr (HasBase) {
            value = FieldIn(WordAt(old), n, isSigned);
            old.pos += n;
            deltaForm = (word & 1u) != 0;
            word >>= 1;
            in.pos += 1;
        }
        if (deltaForm) {
            changed = true;
            if (!fields[i].delta) {
                value = FieldIn(word, n, isSigned);
                in.pos += n;
            } else if ((word & 1u) != 0) {
                value = FieldIn(word >> 1, n, isSigned);
                in.pos += n + 1;
            } else {
                value = values[i];
                in.pos += 1;
            }
        }
        values[i] = value;
        if constexpr (HasNewBase) AppendToNewBase(value, n, out, outIndex, acc, accBits);
    }

    inOut = in;
    oldOut = old;
    sink.index = outIndex;
    sink.acc = acc;
    sink.accBits = accBits;
    changedOut = changed;
    return i;
}

// The plain pass: while a message has 64 bits left from its position, a field and its flags (34
// bits at most) lie inside it and one load gathers them. It stops, for the careful pass, at the
// first field nearer the end, of a width the reader refuses, beyond the new base's room or with an
// old value the writer would warn about. The index of that field.
template <bool HasBase, bool HasNewBase>
int32_t ReadPlainRun(const hxDeltaField* fields, int32_t count, int32_t* values, Source& inOut, Source& oldOut,
                     Sink& sink, bool& changedOut) {
    Source in = inOut;
    Source old = oldOut;
    uint8_t* const out = sink.out;
    int64_t outIndex = sink.index;
    uint64_t acc = sink.acc;
    uint32_t accBits = sink.accBits;
    uint32_t changed = 0;
    const int64_t inLimit = in.size * 8 - 64;
    const int64_t oldLimit = old.size * 8 - 64;
    int32_t i = 0;
    for (; i < count; i++) {
        if (in.pos > inLimit || (HasBase && old.pos > oldLimit)) break;
        const int32_t w = fields[i].numBits;
        const bool isSigned = w < 0;
        const uint32_t n = isSigned ? 0u - uint32_t(w) : uint32_t(w);
        const uint32_t d = fields[i].delta ? 1u : 0u;
        if (n - 1u >= 32u || (isSigned && n == 32u)) break;
        if (HasNewBase && (outIndex * 8 + accBits + n > sink.end || (d != 0 && !Fits(values[i], w)))) break;
        uint64_t word = Load64(in.data + (in.pos >> 3)) >> (in.pos & 7);
        uint32_t deltaForm = 1;
        int32_t baseValue = 0;
        if constexpr (HasBase) {
            baseValue = FieldIn(Load64(old.data + (old.pos >> 3)) >> (old.pos & 7), n, isSigned);
            old.pos += n;
            deltaForm = uint32_t(word) & 1u;
            word >>= 1;
            in.pos += 1;
        }
        // A delta field whose change bit is clear keeps its old value and takes one bit.
        const bool keepsOld = d != 0 && (uint32_t(word) & 1u) == 0;
        const int32_t fresh = FieldIn(word >> d, n, isSigned);
        int32_t value = keepsOld ? values[i] : fresh;
        uint32_t taken = d + (keepsOld ? 0u : n);
        if constexpr (HasBase) {
            value = deltaForm != 0 ? value : baseValue;
            taken = deltaForm != 0 ? taken : 0u;
        }
        in.pos += taken;
        changed |= deltaForm;
        values[i] = value;
        if constexpr (HasNewBase) AppendToNewBase(value, n, out, outIndex, acc, accBits);
    }
    inOut = in;
    oldOut = old;
    sink.index = outIndex;
    sink.acc = acc;
    sink.accBits = accBits;
    changedOut = changed != 0;
    return i;
}

// The plain pass as far as it goes, the careful one for the rest.
template <bool HasBase, bool HasNewBase>
int32_t ReadAnyRun(const hxDeltaField* fields, int32_t count, int32_t* values, Source& in, Source& old, Sink& sink,
                   bool& changed) {
    bool plainChanged = false;
    int32_t i = ReadPlainRun<HasBase, HasNewBase>(fields, count, values, in, old, sink, plainChanged);
    bool carefulChanged = false;
    if (i < count) i += ReadRun<HasBase, HasNewBase>(fields + i, count - i, values + i, in, old, sink, carefulChanged);
    changed = plainChanged || carefulChanged;
    return i;
}

}  // namespace

void hxReadDeltaFields(hxDeltaBitMsg& msg, const hxDeltaField* fields, int32_t count, int32_t* values) {
    hxBitMsg* const base = msg.base;
    hxBitMsg* const newBase = msg.newBase;
    hxBitMsg* const delta = msg.readDelta;
    if (count <= 0) return;
    if (delta == nullptr || delta == base || delta == newBase || (base != nullptr && base == newBase)) {
        ReadOneByOne(msg, fields, count, values);
        return;
    }
    Source in;
    Source old{};
    if (!SourceOf(*delta, in) || (base != nullptr && !SourceOf(*base, old))) {
        ReadOneByOne(msg, fields, count, values);
        return;
    }
    uint8_t* out = nullptr;
    int64_t outIndex = 0;
    uint64_t acc = 0;
    uint32_t accBits = 0;
    if (newBase != nullptr) {
        const int32_t bit = newBase->writeBit;
        if (newBase->writeData == nullptr || uint32_t(bit) >= 8u) {
            ReadOneByOne(msg, fields, count, values);
            return;
        }
        outIndex = int64_t(newBase->curSize) - (bit != 0);
        if (outIndex < 0 || outIndex + (bit != 0) > int64_t(newBase->maxSize) ||
            Overlaps(newBase->writeData, newBase->maxSize, in.data, in.size) ||
            (base != nullptr && Overlaps(newBase->writeData, newBase->maxSize, old.data, old.size))) {
            ReadOneByOne(msg, fields, count, values);
            return;
        }
        out = newBase->writeData;
        // The partly filled byte is ORed into, as the writer does.
        if (bit != 0) {
            acc = out[outIndex];
            accBits = uint32_t(bit);
        }
    }

    Sink sink{out, outIndex, acc, accBits, newBase != nullptr ? int64_t(newBase->maxSize) * 8 : 0};
    bool changed = false;
    int32_t i;
    if (base != nullptr) {
        i = out != nullptr ? ReadAnyRun<true, true>(fields, count, values, in, old, sink, changed)
                           : ReadAnyRun<true, false>(fields, count, values, in, old, sink, changed);
    } else {
        i = out != nullptr ? ReadAnyRun<false, true>(fields, count, values, in, old, sink, changed)
                           : ReadAnyRun<false, false>(fields, count, values, in, old, sink, changed);
    }
    outIndex = sink.index;
    acc = sink.acc;
    accBits = sink.accBits;

    EndSource(*delta, in);
    if (base != nullptr) EndSource(*base, old);
    if (out != nullptr) {
        const uint32_t tail = (accBits + 7) >> 3;
        for (uint32_t k = 0; k < tail; k++) out[outIndex + k] = uint8_t(acc >> (8 * k));
        newBase->curSize = int32_t(outIndex + tail);
        newBase->writeBit = int32_t(accBits & 7);
    }
    if (changed) msg.changed = true;
    if (i < count) ReadOneByOne(msg, fields + i, count - i, values + i);
}
