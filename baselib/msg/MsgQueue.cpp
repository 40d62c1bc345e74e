// hxMsgQueue: records in a 16384-byte ring. Every index step is masked, and counts that come from
// a message, a file or the ring itself are checked before they move bytes.
#include "baselib/msg/MsgQueue.h"

#include "baselib/Lib.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/simd/Simd.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"

#include <algorithm>
#include <cstring>

hxMsgQueue::hxMsgQueue() : first(0), last(0), startIndex(0), endIndex(0) {}

void hxMsgQueue::Init(int32_t sequence) {
    first = last = sequence;
    startIndex = endIndex = 0;
}

int32_t hxMsgQueue::GetTotalSize() const { return ((endIndex & kRingMask) - (startIndex & kRingMask)) & kRingMask; }

int32_t hxMsgQueue::GetSpaceLeft() const { return kRingMask - GetTotalSize(); }

void hxMsgQueue::CopyToBuffer(uint8_t* destination) const {
    const int32_t start = startIndex & kRingMask;
    const int32_t total = GetTotalSize();
    const int32_t head = std::min(total, kRingSize - start);
    activeSIMD->Memcpy(destination, buffer + start, head);
    if (total > head) {
        activeSIMD->Memcpy(destination + head, buffer, total - head);
    }
}

bool hxMsgQueue::Add(const uint8_t* data, int32_t length, bool sequenced) {
    // In 64 bits, so that a length near the int limit cannot wrap past the test.
    if (length < 0 || static_cast<int64_t>(GetSpaceLeft()) < static_cast<int64_t>(length) + kRecordOverhead) {
        return false;
    }
    WriteShort(length);
    if (sequenced) {
        WriteLong(last);
    }
    last++;
    WriteData(data, length);
    return true;
}

bool hxMsgQueue::AddPair(const uint8_t* data1, int32_t length1, const uint8_t* data2, int32_t length2,
                         bool sequenced) {
    // A block of length 0 or less is skipped, so it adds nothing to the record's length either.
    length1 = std::max(length1, 0);
    length2 = std::max(length2, 0);
    const int64_t total = static_cast<int64_t>(length1) + length2;
    if (static_cast<int64_t>(GetSpaceLeft()) < total + kRecordOverhead) {
        return false;
    }
    const int32_t length = static_cast<int32_t>(total);
    WriteShort(length);
    if (sequenced) {
        WriteLong(last);
    }
    last++;
    WriteData(data1, length1);
    WriteData(data2, length2);
    return true;
}

bool hxMsgQueue::Get(uint8_t* data, int32_t size, int32_t& length, bool sequenced) {
    const bool empty = sequenced ? first == last : GetTotalSize() == 0;
    const int32_t header = sequenced ? 6 : 2;
    if (empty || GetTotalSize() < header) {
        length = 0;
        return false;
    }
    length = ReadShort();
    // A record that claims more than the ring holds can only come from a damaged block.
    if (length > GetTotalSize() - (header - 2)) {
        startIndex = endIndex;
        first = last;
        length = 0;
        return false;
    }
    if (data != nullptr && length > size) {
        hxLib::commonService->Error("hxMsgQueue::Get  buffer size of %d < get size of %d", size, length);
    }
    if (sequenced) {
        ReadLong();
    }
    ReadData(data, length);
    first++;
    return true;
}

void hxMsgQueue::WriteTo(hxBitMsg& msg) const {
    const int32_t total = GetTotalSize();
    msg.WriteBits(total, 16);
    CopyToBuffer(msg.GetByteSpace(total));
}

void hxMsgQueue::WriteToAndClear(hxBitMsg& msg) {
    WriteTo(msg);
    Init(0);
}

void hxMsgQueue::ReadFrom(hxBitMsg& msg) {
    Init(0);
    const int32_t count = msg.ReadBits(16);
    if (count <= 0) {
        msg.ReadData(nullptr, 0);  // aligns as the writer's byte block did
        return;
    }
    // The count comes from outside: more than the ring can hold or than the message still has
    // leaves the queue empty; the block is skipped so the reader keeps its place.
    if (count > kRingMask || count > msg.GetRemainingReadBits() / 8) {
        msg.ReadData(nullptr, count);
        return;
    }
    endIndex = msg.ReadData(buffer, count);
}

void hxMsgQueue::Save(hxFile* file) const {
    file->WriteInt(first);
    file->WriteInt(last);
    file->WriteInt(startIndex & kRingMask);
    file->WriteInt(endIndex & kRingMask);
    const int32_t start = startIndex & kRingMask;
    const int32_t total = GetTotalSize();
    const int32_t head = std::min(total, kRingSize - start);
    file->Write(buffer + start, head);
    if (total > head) {
        file->Write(buffer, total - head);
    }
}

void hxMsgQueue::Restore(hxFile* file) {
    file->ReadInt(first);
    file->ReadInt(last);
    file->ReadInt(startIndex);
    file->ReadInt(endIndex);
    startIndex &= kRingMask;
    endIndex &= kRingMask;
    const int32_t total = GetTotalSize();
    const int32_t head = std::min(total, kRingSize - startIndex);
    file->Read(buffer + startIndex, head);
    if (total > head) {
        file->Read(buffer, total - head);
    }
}

void hxMsgQueue::WriteByte(uint8_t value) {
    buffer[endIndex & kRingMask] = value;
    endIndex = (endIndex + 1) & kRingMask;
}

void hxMsgQueue::WriteShort(int32_t value) {
    WriteByte(uint8_t(value));
    WriteByte(uint8_t(value >> 8));
}

void hxMsgQueue::WriteLong(int32_t value) {
    for (int i = 0; i < 4; i++) {
        WriteByte(uint8_t(uint32_t(value) >> (i * 8)));
    }
}

void hxMsgQueue::WriteData(const uint8_t* data, int32_t count) {
    if (count <= 0) {
        return;
    }
    const int32_t end = endIndex & kRingMask;
    const int32_t head = std::min(count, kRingSize - end);
    std::memcpy(buffer + end, data, size_t(head));
    if (count > head) {
        std::memcpy(buffer, data + head, size_t(std::min(count - head, kRingSize)));
    }
    endIndex = (end + count) & kRingMask;
}

int32_t hxMsgQueue::ReadByte() {
    const int32_t value = buffer[startIndex & kRingMask];
    startIndex = (startIndex + 1) & kRingMask;
    return value;
}

int32_t hxMsgQueue::ReadShort() {
    const int32_t low = ReadByte();
    return low | ReadByte() << 8;
}

int32_t hxMsgQueue::ReadLong() {
    uint32_t value = 0;
    for (int i = 0; i < 4; i++) {
        value |= uint32_t(ReadByte()) << (i * 8);
    }
    return int32_t(value);
}

void hxMsgQueue::ReadData(uint8_t* data, int32_t count) {
    if (count <= 0) {
        return;
    }
    const int32_t start = startIndex & kRingMask;
    if (data != nullptr) {
        const int32_t head = std::min(count, kRingSize - start);
        std::memcpy(data, buffer + start, size_t(head));
        if (count > head) {
            std::memcpy(data + head, buffer, size_t(std::min(count - head, kRingSize)));
        }
    }
    startIndex = (start + count) & kRingMask;
}
