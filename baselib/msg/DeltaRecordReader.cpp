// The out-of-line ends of a record's pass: its setup, which checks every bound a whole record
// could meet once, and its close; and the field-by-field reads for whatever a pass does not take.
#include "baselib/msg/DeltaRecordReader.h"

#include "baselib/msg/BitMsg.h"

#include <algorithm>
#include <cstring>

namespace delta_record {

namespace {

// A reading message's bytes and position, when the position is a sound one.
bool SourceOf(const hxBitMsg& msg, const uint8_t*& data, int64_t& size, int64_t& pos) {
    if (msg.readData == nullptr || uint32_t(msg.readBit) >= 8u || msg.readCount < 0) return false;
    size = msg.curSize < 0 ? 0 : (msg.curSize > msg.maxSize ? msg.maxSize : msg.curSize);
    pos = int64_t(msg.readCount) * 8 - ((8 - msg.readBit) & 7);
    data = msg.readData;
    return pos >= 0 && pos <= size * 8;
}

void EndSource(hxBitMsg& msg, int64_t pos) {
    msg.readCount = int32_t((pos + 7) >> 3);
    msg.readBit = int32_t(pos & 7);
}

bool Overlaps(const uint8_t* a, int64_t aSize, const uint8_t* b, int64_t bSize) {
    const auto x = reinterpret_cast<uintptr_t>(a);
    const auto y = reinterpret_cast<uintptr_t>(b);
    return x < y + uint64_t(bSize) && y < x + uint64_t(aSize);
}

}  // namespace

bool Begin(hxDeltaBitMsg& msg, int64_t valueBits, Pass& pass) {
    hxBitMsg* const base = msg.base;
    hxBitMsg* const newBase = msg.newBase;
    hxBitMsg* const delta = msg.readDelta;
    if (delta == nullptr || delta == base || delta == newBase || (base != nullptr && base == newBase)) return false;
    pass = Pass{};
    if (!SourceOf(*delta, pass.in, pass.inSize, pass.inPos)) return false;
    if (base != nullptr && !SourceOf(*base, pass.old, pass.oldSize, pass.oldPos)) return false;
    if (newBase != nullptr) {
        const int32_t bit = newBase->writeBit;
        if (newBase->writeData == nullptr || uint32_t(bit) >= 8u) return false;
        pass.outIndex = int64_t(newBase->curSize) - (bit != 0);
        // So is the new base's room: the writer would overflow somewhere in the record.
        if (pass.outIndex < 0 || pass.outIndex * 8 + bit + valueBits > int64_t(newBase->maxSize) * 8 ||
            Overlaps(newBase->writeData, newBase->maxSize, pass.in, pass.inSize) ||
            (base != nullptr && Overlaps(newBase->writeData, newBase->maxSize, pass.old, pass.oldSize))) {
            return false;
        }
        pass.out = newBase->writeData;
        // The partly filled byte is ORed into, as the writer does.
        if (bit != 0) {
            pass.firstByte = pass.out[pass.outIndex];
            pass.acc = pass.firstByte;
            pass.accBits = uint32_t(bit);
        }
        // The field patches load and store whole words, so the copy wants eight bytes past the
        // record in both.
        const int64_t recordBytes = (bit + valueBits + 7) >> 3;
        if (base != nullptr && (pass.oldPos & 7) == bit &&
            pass.outIndex + recordBytes + 8 <= int64_t(newBase->maxSize) &&
            (pass.oldPos >> 3) + recordBytes + 8 <= int64_t(base->maxSize)) {
            pass.copied = true;
            pass.outShift = pass.outIndex * 8 + bit - pass.oldPos;
        }
    }
    return true;
}

void CopyBase(Pass& pass, int64_t valueBits) {
    const int64_t from = pass.oldPos >> 3;
    // A base too short for the record fails the pass; its bytes that there are still go over.
    const int64_t bytes = std::min((int64_t(pass.accBits) + valueBits + 7) >> 3, pass.oldSize - from);
    if (bytes > 0) std::memcpy(pass.out + pass.outIndex, pass.old + from, size_t(bytes));
}

void Commit(hxDeltaBitMsg& msg, const Pass& pass, bool changed) {
    EndSource(*msg.readDelta, pass.inPos);
    if (msg.base != nullptr) EndSource(*msg.base, pass.oldPos);
    if (hxBitMsg* const newBase = msg.newBase; newBase != nullptr && pass.copied) {
        // The record's last byte ends in zeros and its first keeps what the new base held below
        // (and above) the record's start, as the writer leaves them.
        const int64_t end = pass.oldPos + pass.outShift;
        newBase->curSize = int32_t((end + 7) >> 3);
        newBase->writeBit = int32_t(end & 7);
        if (newBase->writeBit != 0) pass.out[newBase->curSize - 1] &= uint8_t((1u << newBase->writeBit) - 1u);
        if (pass.accBits != 0) {
            uint8_t& first = pass.out[pass.outIndex];
            first = uint8_t((first & ~((1u << pass.accBits) - 1u)) | pass.firstByte);
        }
    } else if (newBase != nullptr) {
        const uint32_t tail = (pass.accBits + 7) >> 3;
        for (uint32_t k = 0; k < tail; k++) pass.out[pass.outIndex + k] = uint8_t(pass.acc >> (8 * k));
        newBase->curSize = int32_t(pass.outIndex + tail);
        newBase->writeBit = int32_t(pass.accBits & 7);
    }
    if (changed) msg.changed = true;
}

void Undo(hxDeltaBitMsg& msg, const Pass& pass) {
    // The word stores may have rewritten the partly filled byte; the bytes after it lie past the
    // new base's end.
    if (msg.newBase != nullptr && msg.newBase->writeBit != 0) pass.out[msg.newBase->curSize - 1] = pass.firstByte;
}

void ReadOneByOne(hxDeltaBitMsg& msg, const hxDeltaRecordField* fields, size_t count, int32_t runtimeBits,
                  int32_t* values) {
    for (size_t i = 0; i < count; i++) {
        const hxDeltaRecordField& f = fields[i];
        if (f.presentIf >= 0 && values[f.presentIf] == 0) {
            values[i] = 0;
            continue;
        }
        const int32_t numBits = f.numBits != 0 ? f.numBits : runtimeBits;
        if (f.delta) {
            const int32_t old = f.oldFrom >= 0 ? values[f.oldFrom] : (f.oldFrom == -1 ? values[i] : 0);
            values[i] = msg.ReadDelta(old, numBits);
        } else {
            values[i] = msg.ReadBits(numBits);
        }
    }
}

}  // namespace delta_record
