// hxDeltaBitMsg: each field goes in its plain form to the new base and, when it differs from the
// base (or there is none), in its delta form to the delta message.
#include "baselib/msg/DeltaBitMsg.h"

#include "baselib/Lib.h"
#include "baselib/containers/Dict.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/text/Str.h"
#include "framework/Common.h"

#include <cstring>

// The four messages are kept as pointers, so they must outlive the coding. Their positions are
// left as they are, so each must already be set up for reading or writing. A null base means that
// every field is coded without a comparison; a null newBase skips the plain copy.
void hxDeltaBitMsg::Init(hxBitMsg* baseMsg, hxBitMsg* newBaseMsg, hxBitMsg* writeDeltaMsg, hxBitMsg* readDeltaMsg) {
    base = baseMsg;
    newBase = newBaseMsg;
    writeDelta = writeDeltaMsg;
    readDelta = readDeltaMsg;
    changed = false;
}

void hxDeltaBitMsg::CannotWrite() {
    hxLib::commonService->Error("hxBitMsg::WriteBits: cannot write to message");
}

// An exhausted delta (-1 for the change bit) reads the delta form, which then reads as exhausted.
bool hxDeltaBitMsg::ReadsDeltaForm() {
    // The change bit is consumed only when both a base and a delta exist. Without a base no bit is
    // read and the delta form follows directly, so both ends must agree on whether there is a
    // base. With a base but no delta the base value stands.
    if (base != nullptr && (readDelta == nullptr || readDelta->ReadBits(1) == 0)) {
        return false;
    }
    // Reached with a null readDelta only when base is null too, which leaves no source for the
    // field.
    if (readDelta == nullptr) {
        hxLib::commonService->FatalError("hxBitMsg::ReadBits: cannot read from message");
    }
    changed = true;
    return true;
}

// The base's bytes are compared in a fixed scratch buffer, so longer fields cannot be coded.
void hxDeltaBitMsg::CheckDataLength(const char* operation, int32_t length) const {
    // The limit applies only with a base, since the scratch buffer is filled only then.
    if (base != nullptr && length > kMaxDataLength) {
        hxLib::commonService->Error("hxDeltaBitMsg::%s: length %d > %d", operation, length, kMaxDataLength);
    }
}

// ---- Writing ----------------------------------------------------------------------------


void hxDeltaBitMsg::WriteDelta(int32_t oldValue, int32_t newValue, int32_t numBits) {
    if (newBase != nullptr) {
        newBase->WriteBits(newValue, numBits);
    }
    // The base is read on every call, equal or not, so that its position stays in step with the
    // fields. A negative width reads back sign-extended: -3 written with width -8 is stored as
    // 0xFD and read as -3, so it matches. oldValue plays no part in this decision; it only serves
    // the delta encoding.
    if (WriteChangeBit(base != nullptr && base->ReadBits(numBits) == newValue)) {
        writeDelta->WriteDelta(oldValue, newValue, numBits);
        changed = true;
    }
}

void hxDeltaBitMsg::WriteCounter(int32_t oldValue, int32_t newValue, int32_t width) {
    if (newBase != nullptr) {
        newBase->WriteBits(newValue, width);
    }
    // Widths are positive, so a full 8-bit read gives 0 to 255; 200 matches a stored 200, but the
    // same bits passed as -56 count as changed.
    if (WriteChangeBit(base != nullptr && base->ReadBits(width) == newValue)) {
        switch (width) {
            case 8: writeDelta->WriteCounterDelta8(oldValue, newValue); break;
            case 16: writeDelta->WriteCounterDelta16(oldValue, newValue); break;
            default: writeDelta->WriteCounterDelta32(oldValue, newValue); break;
        }
        changed = true;
    }
}

void hxDeltaBitMsg::WriteCounterDelta8(int32_t oldValue, int32_t newValue) { WriteCounter(oldValue, newValue, 8); }
void hxDeltaBitMsg::WriteCounterDelta16(int32_t oldValue, int32_t newValue) { WriteCounter(oldValue, newValue, 16); }
void hxDeltaBitMsg::WriteCounterDelta32(int32_t oldValue, int32_t newValue) { WriteCounter(oldValue, newValue, 32); }

void hxDeltaBitMsg::WriteData(const void* data, int32_t length) {
    CheckDataLength("WriteData", length);
    // Clamped before the length is converted to size_t, where a negative value would become huge.
    if (length < 0) {
        length = 0;
    }
    if (newBase != nullptr) {
        newBase->WriteData(data, length);
    }
    bool same = false;
    if (base != nullptr) {
        uint8_t scratch[kMaxDataLength];
        // A base that holds fewer bytes than the field differs from it; bytes it did not fill are
        // never compared.
        const int32_t got = base->ReadData(scratch, length);
        same = got == length && (length <= 0 || std::memcmp(scratch, data, size_t(length)) == 0);
    }
    if (WriteChangeBit(same)) {
        writeDelta->WriteData(data, length);
        changed = true;
    }
}

void hxDeltaBitMsg::WriteString(const char* text, int32_t maxLength) {
    if (newBase != nullptr) {
        newBase->WriteString(text, maxLength);
    }
    bool same = false;
    if (base != nullptr) {
        char baseText[1024];
        base->ReadString(baseText, sizeof(baseText));
        // Null text compares as empty. The base text is cut to its 1024-byte buffer, so a longer
        // text never matches and goes out in delta form each time.
        same = hxStr::Compare(baseText, text != nullptr ? text : "") == 0;
    }
    if (WriteChangeBit(same)) {
        writeDelta->WriteString(text, maxLength);
        changed = true;
    }
}

// Dictionaries have no change bit of their own: the pair encoding shows what differs, and an equal
// dictionary costs just its terminators. The new base gets the dictionary coded against nothing,
// so it can later be read back without another base.
void hxDeltaBitMsg::WriteDictDelta(const hxDict& dict) {
    if (writeDelta == nullptr) {
        hxLib::commonService->Error("hxBitMsg::WriteBits: cannot write to message");
    }
    if (newBase != nullptr) {
        newBase->WriteDictDelta(dict, nullptr);
    }
    if (base != nullptr) {
        hxDict baseDict;
        base->ReadDictDelta(baseDict, nullptr);
        changed = writeDelta->WriteDictDelta(dict, &baseDict);
    } else {
        writeDelta->WriteDictDelta(dict, nullptr);
        changed = true;
    }
}

// ---- Reading ----------------------------------------------------------------------------

int32_t hxDeltaBitMsg::ReadBitsFromBase(int32_t numBits) {
    // Read before the change bit is looked at, since the base must move past this field even when
    // the delta replaces it. With 10 in the base, a change bit of 0 gives 10; a 1 followed by the
    // field 12 gives 12.
    const int32_t baseValue = base != nullptr ? base->ReadBits(numBits) : 0;
    const int32_t value = ReadsDeltaForm() ? readDelta->ReadBits(numBits) : baseValue;
    if (newBase != nullptr) {
        newBase->WriteBits(value, numBits);
    }
    return value;
}

int32_t hxDeltaBitMsg::ReadDeltaFromBase(int32_t oldValue, int32_t numBits) {
    const int32_t baseValue = base != nullptr ? base->ReadBits(numBits) : 0;
    // Two flags can precede the value: the change bit against the base, then the delta's own flag
    // against oldValue. With base 5 and oldValue 7, the bits 1 and 0 yield 7 without a field.
    const int32_t value = ReadsDeltaForm() ? readDelta->ReadDelta(oldValue, numBits) : baseValue;
    if (newBase != nullptr) {
        newBase->WriteBits(value, numBits);
    }
    return value;
}

int32_t hxDeltaBitMsg::ReadCounter(int32_t oldValue, int32_t width) {
    const int32_t baseValue = base != nullptr ? base->ReadBits(width) : 0;
    int32_t value = baseValue;
    if (ReadsDeltaForm()) {
        switch (width) {
            case 8: value = readDelta->ReadCounterDelta8(oldValue); break;
            case 16: value = readDelta->ReadCounterDelta16(oldValue); break;
            default: value = readDelta->ReadCounterDelta32(oldValue); break;
        }
    }
    // The decoded value is stored at full width, not as a counter delta, so reading it back needs
    // no oldValue.
    if (newBase != nullptr) {
        newBase->WriteBits(value, width);
    }
    return value;
}

int32_t hxDeltaBitMsg::ReadCounterDelta8(int32_t oldValue) { return ReadCounter(oldValue, 8); }
int32_t hxDeltaBitMsg::ReadCounterDelta16(int32_t oldValue) { return ReadCounter(oldValue, 16); }
int32_t hxDeltaBitMsg::ReadCounterDelta32(int32_t oldValue) { return ReadCounter(oldValue, 32); }

void hxDeltaBitMsg::ReadData(void* data, int32_t length) {
    CheckDataLength("ReadData", length);
    if (length <= 0) {
        length = 0;
    }
    uint8_t* out = static_cast<uint8_t*>(data);
    uint8_t scratch[kMaxDataLength];
    // The scratch bytes are used only when ReadsDeltaForm returns false, which requires a base, so
    // they are never copied unfilled.
    const int32_t baseGot = base != nullptr ? base->ReadData(scratch, length) : 0;
    int32_t got;
    if (ReadsDeltaForm()) {
        got = readDelta->ReadData(out, length);
    } else {
        got = baseGot;
        if (out != nullptr && got > 0) {
            std::memcpy(out, scratch, size_t(got));
        }
    }
    // Bytes that neither message held read as zero, never as what the scratch buffer left.
    if (out != nullptr && got < length) {
        // For a length of 8 with 5 bytes received, the last 3 are cleared, and the new base then
        // stores the same 8 bytes.
        std::memset(out + got, 0, size_t(length - got));
    }
    if (newBase != nullptr) {
        if (out != nullptr) {
            newBase->WriteData(out, length);
        } else {
            std::memset(newBase->GetByteSpace(length), 0, size_t(length));
        }
    }
}

void hxDeltaBitMsg::ReadString(char* buffer, int32_t bufferSize) {
    char baseText[1024];
    if (base != nullptr) {
        base->ReadString(baseText, sizeof(baseText));
    }
    if (ReadsDeltaForm()) {
        readDelta->ReadString(buffer, bufferSize);
    } else {
        hxStr::Copynz(buffer, baseText, bufferSize);
    }
    if (newBase != nullptr) {
        // With a size below 1 the buffer has no room even for a terminator, so it is not read and
        // an empty text keeps the field in place.
        newBase->WriteString(bufferSize >= 1 ? buffer : "");
    }
}

void hxDeltaBitMsg::ReadDictDelta(hxDict& dict) {
    if (base != nullptr) {
        hxDict baseDict;
        base->ReadDictDelta(baseDict, nullptr);
        if (readDelta != nullptr) {
            changed = readDelta->ReadDictDelta(dict, &baseDict);
        } else {
            // Without a delta the result is the base's dictionary, and changed keeps its value.
            dict.Assign(baseDict);
        }
    } else {
        if (readDelta == nullptr) {
            hxLib::commonService->FatalError("hxBitMsg::ReadBits: cannot read from message");
        }
        readDelta->ReadDictDelta(dict, nullptr);
        // Without a base the dictionary counts as changed even when no pair arrived.
        changed = true;
    }
    if (newBase != nullptr) {
        // Written last because dict must first hold the complete result, not just the pairs that
        // differed.
        newBase->WriteDictDelta(dict, nullptr);
    }
}
