// A record whose fields are known when the program is built, read through a delta message in one
// pass: the same values, positions, new base and change flag as reading its fields one by one,
// with every width, mask and flag a constant and the messages' bounds checked once a record.
#pragma once

#include "baselib/msg/DeltaBitMsg.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

// One field of such a record.
struct hxDeltaRecordField {
    // As the bit reader takes it (1 to 32, or -1 to -31 for a signed field); 0 is the width the
    // caller gives with the read, for a field whose width follows what is loaded.
    int32_t numBits;
    bool delta;
    // For a delta field, the earlier field whose value just read is its old value; -1 takes the
    // old value from the caller's values, OLD_ZERO sends it against 0.
    int32_t oldFrom = -1;
    static constexpr int32_t OLD_ZERO = -2;
    // The earlier field whose value says whether this one was written at all: when it is 0 the
    // field takes no bits anywhere and reads as 0. -1: always written.
    int32_t presentIf = -1;
};

namespace delta_record {

// The messages of one record's pass: the delta message's bytes and bit position, the base's, and
// the new base's write position with its bits not yet stored.
struct Pass {
    const uint8_t* in;
    int64_t inSize;
    int64_t inPos;
    const uint8_t* old;
    int64_t oldSize;
    int64_t oldPos;
    uint8_t* out;
    int64_t outIndex;
    uint64_t acc;
    uint32_t accBits;
    uint8_t firstByte;  // the new base's partly filled byte as it was, for a pass undone
    // The new base starts at the same bit of its byte as the base, both with eight bytes of room
    // past the record: it is the base's bits copied once, and only the fields the delta sends are
    // written over them.
    bool copied;
    int64_t outShift;  // the new base's bit for each of the base's
};

// Sets the pass up for a record of at most valueBits bits of values; false when the messages are
// not ones a single pass may read (no delta message, shared buffers, a new base without room for
// the record), and then the record is read field by field.
bool Begin(hxDeltaBitMsg& msg, int64_t valueBits, Pass& pass);
// Moves the messages on past the record, stores the new base's last bits, and notes a change.
void Commit(hxDeltaBitMsg& msg, const Pass& pass, bool changed);
// Copies the base's bytes that a record of valueBits bits may cover into the new base, for a pass
// with pass.copied.
void CopyBase(Pass& pass, int64_t valueBits);
// Puts back the new base's partly filled byte after a pass given up.
void Undo(hxDeltaBitMsg& msg, const Pass& pass);
// The fields one by one through the message's own reads, widths of 0 taking runtimeBits.
void ReadOneByOne(hxDeltaBitMsg& msg, const hxDeltaRecordField* fields, size_t count, int32_t runtimeBits,
                  int32_t* values);
// Whether the bit reader takes the width in a pass.
constexpr bool PassWidth(int32_t numBits) {
    return (numBits >= 1 && numBits <= 32) || (numBits <= -1 && numBits >= -31);
}
constexpr uint32_t WidthBits(int32_t numBits) { return numBits < 0 ? 0u - uint32_t(numBits) : uint32_t(numBits); }

[[gnu::always_inline]] inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// Eight bytes from index, zero past the message's end: a record is read as if its message went on
// in zeros, and is found afterwards to have stayed inside it or not.
[[gnu::always_inline]] inline uint64_t PaddedWord(const uint8_t* data, int64_t size, int64_t index) {
    if (index + 8 <= size) return Load64(data + index);
    if (index >= size) return 0;
    if (size >= 8) return Load64(data + size - 8) >> (8 * (index + 8 - size));
    uint64_t word = 0;
    for (int64_t i = index; i < size; i++) word |= uint64_t(data[i]) << (8 * (i - index));
    return word;
}

[[gnu::always_inline]] inline void Store64(uint8_t* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// The n bits of a copied base at the base's bit oldBit replaced by the value's low n. Patches go
// in ascending order, so past the field's first byte the new base still holds the base's bytes:
// they are loaded from the base, and only that byte from the new base, since a word loaded across
// the last patch's store would wait for it; eight bytes from the byte are in both buffers' room.
[[gnu::always_inline]] inline void PatchBits(const Pass& pass, int64_t oldBit, int32_t value, uint32_t n) {
    uint8_t* const p = pass.out + ((oldBit + pass.outShift) >> 3);
    const uint32_t shift = uint32_t(oldBit & 7);
    const uint64_t mask = uint64_t(0xFFFFFFFFu >> (32 - n)) << shift;
    const uint64_t word = (Load64(pass.old + (oldBit >> 3)) & ~uint64_t(0xFF)) | p[0];
    Store64(p, (word & ~mask) | ((uint64_t(uint32_t(value)) << shift) & mask));
}

[[gnu::always_inline]] inline int32_t FieldIn(uint64_t word, uint32_t n, bool isSigned) {
    const uint32_t shift = 32 - n;
    const uint32_t top = uint32_t(word) << shift;
    return isSigned ? int32_t(top) >> shift : int32_t(top >> shift);
}

// Whether the writer would take the value as it stands in that width, with no overflow warning.
[[gnu::always_inline]] inline bool Fits(int32_t value, uint32_t n, bool isSigned) {
    if (n == 32) return true;
    if (!isSigned) return (uint32_t(value) >> n) == 0;
    return uint32_t((value >> (n - 1)) + 1) <= 1u;
}

// The state carried from field to field: each message's bits are taken from a 64-bit buffer
// refilled only when the next field might not fit what is left of it, so a run of short or
// unchanged fields costs no load.
struct Cursor {
    uint64_t buffer;
    uint32_t avail;
    int64_t pos;
    uint64_t oldBuffer;
    uint32_t oldAvail;
    int64_t oldPos;
    int64_t outIndex;
    uint64_t acc;
    uint32_t accBits;
    uint32_t changed;
    uint32_t refused;
};

// The value's low n bits onto the new base being written, a 32-bit word stored once filled.
[[gnu::always_inline]] inline void AppendToNewBase(const Pass& pass, Cursor& c, int32_t v, uint32_t n) {
    c.acc |= uint64_t(uint32_t(v) & (0xFFFFFFFFu >> (32 - n))) << c.accBits;
    c.accBits += n;
    if (c.accBits >= 32) {
        const uint32_t low = uint32_t(c.acc);
        const uint8_t bytes[4] = {uint8_t(low), uint8_t(low >> 8), uint8_t(low >> 16), uint8_t(low >> 24)};
        std::memcpy(pass.out + c.outIndex, bytes, 4);
        c.outIndex += 4;
        c.acc >>= 32;
        c.accBits -= 32;
    }
}

template <bool HasBase, bool HasNewBase, bool Copied, bool IsDelta>
[[gnu::always_inline]] inline void Step(const Pass& pass, Cursor& c, uint32_t n, bool isSigned, bool checkOld,
                                        int32_t oldValue, int32_t& value) {
    constexpr uint32_t d = IsDelta ? 1u : 0u;
    if (c.avail < n + d + 1) {
        c.buffer = PaddedWord(pass.in, pass.inSize, c.pos >> 3) >> (c.pos & 7);
        c.avail = 64 - uint32_t(c.pos & 7);
    }
    uint64_t word = c.buffer;
    uint32_t deltaForm = 1;
    if constexpr (HasBase) {
        deltaForm = uint32_t(word) & 1u;
        word >>= 1;
    }
    // A delta field whose change bit is clear keeps its old value and takes one bit.
    const uint32_t fresh = IsDelta ? uint32_t(word) & 1u : 1u;
    int32_t v = fresh != 0 ? FieldIn(word >> d, n, isSigned) : oldValue;
    if constexpr (HasNewBase && IsDelta) {
        if (checkOld && deltaForm != 0 && fresh == 0 && !Fits(oldValue, n, isSigned)) c.refused = 1;
    }
    uint32_t taken = d + fresh * n;
    if constexpr (Copied) {
        if (deltaForm != 0) PatchBits(pass, c.oldPos, v, n);
    }
    if constexpr (HasBase) {
        if (c.oldAvail < n) {
            c.oldBuffer = PaddedWord(pass.old, pass.oldSize, c.oldPos >> 3) >> (c.oldPos & 7);
            c.oldAvail = 64 - uint32_t(c.oldPos & 7);
        }
        const int32_t baseValue = FieldIn(c.oldBuffer, n, isSigned);
        c.oldBuffer >>= n;
        c.oldAvail -= n;
        c.oldPos += n;
        v = deltaForm != 0 ? v : baseValue;
        taken = 1 + (deltaForm != 0 ? taken : 0u);
    }
    c.buffer >>= taken;
    c.avail -= taken;
    c.pos += taken;
    c.changed |= deltaForm;
    value = v;
    if constexpr (HasNewBase && !Copied) AppendToNewBase(pass, c, v, n);
}

// Field I of the record, its width, form and old value's source constants.
template <const auto& Fields, bool HasBase, bool HasNewBase, bool Copied, size_t I>
[[gnu::always_inline]] inline void ReadField(const Pass& pass, Cursor& c, const int32_t* olds, int32_t* read,
                                             uint32_t runtimeN, bool runtimeSigned) {
    constexpr hxDeltaRecordField f = Fields[I];
    constexpr bool runtimeWidth = f.numBits == 0;
    const uint32_t n = runtimeWidth ? runtimeN : WidthBits(f.numBits);
    const bool isSigned = runtimeWidth ? runtimeSigned : f.numBits < 0;
    if constexpr (f.presentIf >= 0) {
        if (read[f.presentIf] == 0) {
            read[I] = 0;
            return;
        }
    }
    int32_t oldValue = 0;
    if constexpr (f.delta && f.oldFrom >= 0) oldValue = read[f.oldFrom];
    if constexpr (f.delta && f.oldFrom == -1) oldValue = olds[I];
    Step<HasBase, HasNewBase, Copied, f.delta>(pass, c, n, isSigned, f.delta && n < 32, oldValue, read[I]);
}

// Fields First + J of the record, one after another.
template <const auto& Fields, bool HasBase, bool HasNewBase, bool Copied, size_t First, size_t... J>
[[gnu::always_inline]] inline void ReadFieldsAt(const Pass& pass, Cursor& c, const int32_t* olds, int32_t* read,
                                                uint32_t runtimeN, bool runtimeSigned, std::index_sequence<J...>) {
    (ReadField<Fields, HasBase, HasNewBase, Copied, First + J>(pass, c, olds, read, runtimeN, runtimeSigned), ...);
}

// The fields of a run read against a base, most of which a delta leaves as they were (a player's
// record changes in its first few fields from frame to frame), go eight at a time.
inline constexpr size_t KEPT_RUN_FIELDS = 8;

// How many fields from First a run takes: up to KEPT_RUN_FIELDS with no presence flag, which
// would make a field's bits depend on a value read; 0 where First has one.
template <const auto& Fields, size_t First>
constexpr size_t KeptRunLength() {
    size_t count = 0;
    while (First + count < Fields.size() && count < KEPT_RUN_FIELDS && Fields[First + count].presentIf < 0) count++;
    return count;
}

// The base's bits of fields First..I-1 of a run: the fixed widths, and how many take the
// caller's width.
template <const auto& Fields, size_t First, size_t I>
constexpr int64_t RunFixedBits() {
    int64_t bits = 0;
    for (size_t k = First; k < I; k++) bits += WidthBits(Fields[k].numBits);
    return bits;
}
template <const auto& Fields, size_t First, size_t I>
constexpr int64_t RunRuntimeFields() {
    int64_t fields = 0;
    for (size_t k = First; k < I; k++) fields += Fields[k].numBits == 0;
    return fields;
}

// Field I of a run found kept whole: its base's value, at its known place in the base, loaded on
// its own rather than after the fields before it.
template <const auto& Fields, bool HasNewBase, bool Copied, size_t First, size_t I>
[[gnu::always_inline]] inline void KeptField(const Pass& pass, Cursor& c, int32_t* read, int64_t start,
                                             uint32_t runtimeN, bool runtimeSigned) {
    constexpr hxDeltaRecordField f = Fields[I];
    constexpr bool runtimeWidth = f.numBits == 0;
    const uint32_t n = runtimeWidth ? runtimeN : WidthBits(f.numBits);
    const bool isSigned = runtimeWidth ? runtimeSigned : f.numBits < 0;
    const int64_t bit =
        start + RunFixedBits<Fields, First, I>() + RunRuntimeFields<Fields, First, I>() * int64_t(runtimeN);
    const int32_t v = FieldIn(PaddedWord(pass.old, pass.oldSize, bit >> 3) >> (bit & 7), n, isSigned);
    read[I] = v;
    if constexpr (HasNewBase && !Copied) AppendToNewBase(pass, c, v, n);
}

// A run of fields read against a base whose delta bits (one a field, first in each) are all
// clear: every field keeps its base's value and takes that one bit, the copied new base already
// holds them, and nothing changed. False, with nothing read, where one of the bits is set.
template <const auto& Fields, bool HasNewBase, bool Copied, size_t First, size_t... J>
[[gnu::always_inline]] inline bool KeptRun(const Pass& pass, Cursor& c, int32_t* read, uint32_t runtimeN,
                                           bool runtimeSigned, std::index_sequence<J...>) {
    constexpr uint32_t count = uint32_t(sizeof...(J));
    if (c.avail < count) {
        c.buffer = PaddedWord(pass.in, pass.inSize, c.pos >> 3) >> (c.pos & 7);
        c.avail = 64 - uint32_t(c.pos & 7);
    }
    if ((c.buffer & ((uint64_t(1) << count) - 1)) != 0) return false;
    c.buffer >>= count;
    c.avail -= count;
    c.pos += count;
    const int64_t start = c.oldPos;
    (KeptField<Fields, HasNewBase, Copied, First, First + J>(pass, c, read, start, runtimeN, runtimeSigned), ...);
    c.oldPos = start + RunFixedBits<Fields, First, First + count>() +
               RunRuntimeFields<Fields, First, First + count>() * int64_t(runtimeN);
    // The next field's base bits are loaded afresh.
    c.oldAvail = 0;
    return true;
}

// Fields I onwards: against a base in runs that are tried whole first, else one by one.
template <const auto& Fields, bool HasBase, bool HasNewBase, bool Copied, size_t I>
[[gnu::always_inline]] inline void ReadFrom(const Pass& pass, Cursor& c, const int32_t* olds, int32_t* read,
                                            uint32_t runtimeN, bool runtimeSigned) {
    if constexpr (I < Fields.size()) {
        constexpr size_t run = HasBase ? KeptRunLength<Fields, I>() : 0;
        if constexpr (run >= 2) {
            if (!KeptRun<Fields, HasNewBase, Copied, I>(pass, c, read, runtimeN, runtimeSigned,
                                                         std::make_index_sequence<run>{})) {
                ReadFieldsAt<Fields, HasBase, HasNewBase, Copied, I>(pass, c, olds, read, runtimeN, runtimeSigned,
                                                                     std::make_index_sequence<run>{});
            }
            ReadFrom<Fields, HasBase, HasNewBase, Copied, I + run>(pass, c, olds, read, runtimeN, runtimeSigned);
        } else {
            ReadField<Fields, HasBase, HasNewBase, Copied, I>(pass, c, olds, read, runtimeN, runtimeSigned);
            ReadFrom<Fields, HasBase, HasNewBase, Copied, I + 1>(pass, c, olds, read, runtimeN, runtimeSigned);
        }
    }
}

// The whole record, unrolled; false when it ran past the end of the delta message or of the base,
// or a kept old value would not fit the new base.
template <const auto& Fields, bool HasBase, bool HasNewBase, bool Copied = false>
bool Run(Pass& pass, const int32_t* olds, int32_t* read, uint32_t runtimeN, bool runtimeSigned, bool& changed) {
    Cursor c{};
    c.pos = pass.inPos;
    c.buffer = PaddedWord(pass.in, pass.inSize, c.pos >> 3) >> (c.pos & 7);
    c.avail = 64 - uint32_t(c.pos & 7);
    c.oldPos = pass.oldPos;
    if constexpr (HasBase) {
        c.oldBuffer = PaddedWord(pass.old, pass.oldSize, c.oldPos >> 3) >> (c.oldPos & 7);
        c.oldAvail = 64 - uint32_t(c.oldPos & 7);
    }
    c.outIndex = pass.outIndex;
    c.acc = pass.acc;
    c.accBits = pass.accBits;
    ReadFrom<Fields, HasBase, HasNewBase, Copied, 0>(pass, c, olds, read, runtimeN, runtimeSigned);
    if (c.pos > pass.inSize * 8 || (HasBase && c.oldPos > pass.oldSize * 8) || c.refused != 0) return false;
    pass.inPos = c.pos;
    pass.oldPos = c.oldPos;
    if constexpr (!Copied) {
        pass.outIndex = c.outIndex;
        pass.acc = c.acc;
        pass.accBits = c.accBits;
    }
    changed = c.changed != 0;
    return true;
}

template <const auto& Fields>
constexpr bool WellFormed() {
    for (size_t i = 0; i < Fields.size(); i++) {
        const hxDeltaRecordField& f = Fields[i];
        if (f.numBits != 0 && !PassWidth(f.numBits)) return false;
        if (f.oldFrom >= int32_t(i) || f.oldFrom < hxDeltaRecordField::OLD_ZERO || (f.oldFrom != -1 && !f.delta) ||
            f.presentIf >= int32_t(i)) {
            return false;
        }
    }
    return true;
}

template <const auto& Fields>
constexpr int64_t FixedBits() {
    return RunFixedBits<Fields, 0, Fields.size()>();
}

}  // namespace delta_record

// Reads the record's fields in order, as msg.ReadBits and msg.ReadDelta would one after another:
// values[i] holds a delta field's old value on entry (unless it comes from an earlier field or is
// 0) and every field's value on return; runtimeBits is the width of the fields of width 0. A
// record that runs past the end of its message, or anything out of the ordinary, is read field by
// field.
template <const auto& Fields>
void hxReadDeltaRecord(hxDeltaBitMsg& msg, int32_t* values, int32_t runtimeBits = 0) {
    using namespace delta_record;
    constexpr size_t count = Fields.size();
    static_assert(count > 0 && WellFormed<Fields>(),
                  "a record's widths, old values and presence flags must be ones a pass takes");
    constexpr int64_t runtimeFields = RunRuntimeFields<Fields, 0, count>();
    int64_t valueBits = FixedBits<Fields>();
    const uint32_t runtimeN = WidthBits(runtimeBits);
    if constexpr (runtimeFields > 0) {
        if (!PassWidth(runtimeBits)) {
            ReadOneByOne(msg, Fields.data(), count, runtimeBits, values);
            return;
        }
        valueBits += runtimeFields * int64_t(runtimeN);
    }
    Pass pass;
    if (!Begin(msg, valueBits, pass)) {
        ReadOneByOne(msg, Fields.data(), count, runtimeBits, values);
        return;
    }
    // The values go out once the pass is known to hold: a local array the compiler keeps in
    // registers, where stores through the caller's pointer would have to wait on the messages'.
    int32_t read[count];
    bool changed = false;
    bool done;
    const bool runtimeSigned = runtimeBits < 0;
    if (pass.copied) {
        CopyBase(pass, valueBits);
        done = Run<Fields, true, true, true>(pass, values, read, runtimeN, runtimeSigned, changed);
    } else if (msg.base != nullptr) {
        done = msg.newBase != nullptr ? Run<Fields, true, true>(pass, values, read, runtimeN, runtimeSigned, changed)
                                      : Run<Fields, true, false>(pass, values, read, runtimeN, runtimeSigned, changed);
    } else {
        done = msg.newBase != nullptr ? Run<Fields, false, true>(pass, values, read, runtimeN, runtimeSigned, changed)
                                      : Run<Fields, false, false>(pass, values, read, runtimeN, runtimeSigned, changed);
    }
    if (!done) {
        Undo(msg, pass);
        ReadOneByOne(msg, Fields.data(), count, runtimeBits, values);
        return;
    }
    for (size_t i = 0; i < count; i++) values[i] = read[i];
    Commit(msg, pass, changed);
}
