// hxMsgQueue: a fixed 16384-byte ring of whole messages, each a 16-bit length (and optionally a
// 32-bit sequence) and its bytes; it travels as one block inside a bit message.
#pragma once

#include <cstdint>

class hxBitMsg;
class hxFile;

class hxMsgQueue {
public:
    static constexpr int32_t kRingSize = 16384;
    static constexpr int32_t kRingMask = kRingSize - 1;
    // Length, sequence and two spare bytes are reserved for every record, sequenced or not.
    static constexpr int32_t kRecordOverhead = 8;

    hxMsgQueue();

    void Init(int32_t sequence);

    int32_t GetSpaceLeft() const;
    int32_t GetTotalSize() const;
    void CopyToBuffer(uint8_t* destination) const;

    bool Add(const uint8_t* data, int32_t length, bool sequenced);
    bool AddPair(const uint8_t* data1, int32_t length1, const uint8_t* data2, int32_t length2, bool sequenced);
    bool Get(uint8_t* data, int32_t size, int32_t& length, bool sequenced);

    void WriteTo(hxBitMsg& msg) const;
    void WriteToAndClear(hxBitMsg& msg);
    void ReadFrom(hxBitMsg& msg);

    void Save(hxFile* file) const;
    void Restore(hxFile* file);

    // Raw ring access without space or emptiness tests; callers stay within GetSpaceLeft and
    // GetTotalSize.
    void WriteByte(uint8_t value);
    void WriteShort(int32_t value);
    void WriteLong(int32_t value);
    void WriteData(const uint8_t* data, int32_t count);
    int32_t ReadByte();
    int32_t ReadShort();
    int32_t ReadLong();
    void ReadData(uint8_t* data, int32_t count);

    uint8_t buffer[kRingSize];
    int32_t first;
    int32_t last;
    int32_t startIndex;
    int32_t endIndex;
};
