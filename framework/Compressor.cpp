// The compressor family's common forwarding, the pass-through compressor, the bit stream that
// the word coders share, and the zero-run coder of network payloads.
#include "framework/Compressor.h"

#include "baselib/Lib.h"
#include "framework/Common.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Initialised without a file, so that a stream used before Init has a tree and a dictionary.
hxCompressor* Fresh(hxCompressor* c) {
    c->Init(nullptr, true, 8);
    return c;
}

}  // namespace

hxCompressor* hxCompressor::AllocNone() { return Fresh(new hxCompressor_None()); }
hxCompressor* hxCompressor::AllocRunLength_ZeroBased() { return Fresh(new hxCompressor_RunLength_ZeroBased()); }
hxCompressor* hxCompressor::AllocHuffman() { return Fresh(new hxCompressor_Huffman()); }
hxCompressor* hxCompressor::AllocLZSS() { return Fresh(new hxCompressor_LZSS()); }
hxCompressor* hxCompressor::AllocLZW() { return Fresh(new hxCompressor_LZW()); }

const char* hxCompressor::GetName() { return file ? file->GetName() : ""; }
const char* hxCompressor::GetFullPath() { return file ? file->GetFullPath() : ""; }
int hxCompressor::Length() { return file ? file->Length() : 0; }
uint32_t hxCompressor::Timestamp() { return file ? file->Timestamp() : 0; }
int hxCompressor::Tell() { return file ? file->Tell() : 0; }

void hxCompressor::ForceFlush() {
    if (file) file->ForceFlush();
}

void hxCompressor::Flush() {
    if (file) file->Flush();
}

int hxCompressor::Seek(int32_t, int) {
    hxLib::commonService->Error("cannot seek on hxCompressor");
    return -1;
}

void hxCompressor_None::Init(hxFile* f, bool doCompress, int) {
    file = f;
    compress = doCompress;
}

int hxCompressor_None::Read(void* outData, int outLength) {
    if (compress || outLength <= 0 || !file) return 0;
    return file->Read(outData, outLength);
}

int hxCompressor_None::Write(const void* inData, int inLength) {
    if (!compress || inLength <= 0 || !file) return 0;
    return file->Write(inData, inLength);
}

// ---------------------------------------------------------------------------------------------
// Bit stream. readByte counts the bytes taken from the read side; while readBit is not 0 the
// byte being read is readByte - 1. The write side counts the same way.

void hxCompressor_BitStream::Init(hxFile* f, bool doCompress, int length) {
    hxCompressor_None::Init(f, doCompress, length);
    wordLength = std::clamp(length, MIN_WORD_LENGTH, MAX_WORD_LENGTH);
    readTotalBytes = readLength = readByte = readBit = 0;
    readData = nullptr;
    readFileEnded = false;
    writeTotalBytes = writeLength = writeByte = writeBit = 0;
    writeData = nullptr;
}

void hxCompressor_BitStream::BeginWriteSide() {
    if (writeLength != 0) return;
    writeData = buffer;
    writeLength = BUFFER_SIZE;
    writeByte = writeBit = 0;
}

void hxCompressor_BitStream::InitCompress(const void* inData, int inLength) {
    readData = static_cast<const uint8_t*>(inData);
    readLength = std::max(inLength, 0);
    readByte = readBit = 0;
    BeginWriteSide();
}

void hxCompressor_BitStream::RefillBuffer() {
    const int got = file ? file->Read(buffer, BUFFER_SIZE) : 0;
    readLength = std::clamp(got, 0, BUFFER_SIZE);
    readByte = 0;
    if (readLength == 0) readFileEnded = true;
}

bool hxCompressor_BitStream::ReadFileEnded() {
    if (!readFileEnded && readData == buffer && readBit == 0 && readByte >= readLength) RefillBuffer();
    return readFileEnded;
}

void hxCompressor_BitStream::InitDecompress(void* outData, int outLength) {
    if (readLength == 0) {
        RefillBuffer();
        readBit = 0;
        readData = buffer;
    }
    writeData = static_cast<uint8_t*>(outData);
    writeLength = std::max(outLength, 0);
    writeByte = writeBit = 0;
}

// The remaining bits have no room in the caller's output: only the counters move on.
void hxCompressor_BitStream::DropWriteBits(int numBits) {
    const int64_t position = WriteBitPosition() + numBits;
    const int newByte = int((position + 7) / 8);
    writeTotalBytes += newByte - writeByte;
    writeByte = newByte;
    writeBit = int(position & 7);
}

void hxCompressor_BitStream::WriteBits(int value, int numBits) {
    if (writeBit == 0 && numBits == 8 && writeByte < writeLength) {
        writeData[writeByte++] = uint8_t(value);
        writeTotalBytes++;
        return;
    }
    // Short fields with four bytes of room from the position go in one store: the partly filled
    // byte keeps its bits, the bytes after it are written whole (the byte loop would clear them
    // on the way anyway).
    if (numBits > 0 && numBits <= 24) {
        const int64_t position = WriteBitPosition();
        const int64_t index = position >> 3;
        if (index + 4 <= writeLength) {
            const uint32_t offset = uint32_t(position & 7);
            const uint32_t kept = offset != 0 ? writeData[index] : 0u;
            const uint32_t word = kept | ((uint32_t(value) & ((1u << numBits) - 1)) << offset);
            uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
            std::memcpy(writeData + index, bytes, 4);
            const int64_t end = position + numBits;
            const int newByte = int((end + 7) >> 3);
            writeTotalBytes += newByte - writeByte;
            writeByte = newByte;
            writeBit = int(end & 7);
            return;
        }
    }
    if (numBits <= 0) return;
    numBits = std::min(numBits, 32);
    uint32_t bits = uint32_t(value);
    while (numBits > 0) {
        if (writeBit == 0) {
            if (writeByte >= writeLength) {
                if (WriteSideIsBuffer()) {
                    if (file) file->Write(buffer, writeByte);
                    writeByte = 0;
                    writeLength = BUFFER_SIZE;
                } else {
                    DropWriteBits(numBits);
                    return;
                }
            }
            writeData[writeByte] = 0;
            writeByte++;
            writeTotalBytes++;
        } else if (writeByte > writeLength) {
            // Already past the caller's output: nothing more is stored.
            DropWriteBits(numBits);
            return;
        }
        const int put = std::min(8 - writeBit, numBits);
        writeData[writeByte - 1] |= uint8_t((bits & ((1u << put) - 1)) << writeBit);
        bits = put < 32 ? bits >> put : 0;
        numBits -= put;
        writeBit = (writeBit + put) & 7;
    }
}

int64_t hxCompressor_BitStream::ReadBitPosition() const {
    return readBit ? int64_t(readByte - 1) * 8 + readBit : int64_t(readByte) * 8;
}

int64_t hxCompressor_BitStream::WriteBitPosition() const {
    return writeBit ? int64_t(writeByte - 1) * 8 + writeBit : int64_t(writeByte) * 8;
}

void hxCompressor_BitStream::SetReadBitPosition(int64_t position) {
    const int newByte = int((position + 7) / 8);
    readTotalBytes += newByte - readByte;
    readByte = newByte;
    readBit = int(position & 7);
}

int hxCompressor_BitStream::ReadBits(int numBits) {
    if (readBit == 0 && numBits == 8 && readByte < readLength) {
        readTotalBytes++;
        return readData[readByte++];
    }
    // Short fields with four readable bytes from the position come from one load.
    if (numBits > 0 && numBits <= 24) {
        const int64_t position = ReadBitPosition();
        const int64_t index = position >> 3;
        if (index + 4 <= readLength) {
            const uint8_t* p = readData + index;
            const uint32_t word = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
            SetReadBitPosition(position + numBits);
            return int((word >> (position & 7)) & ((1u << numBits) - 1));
        }
    }
    if (numBits <= 0) return 0;
    numBits = std::min(numBits, 32);
    uint32_t value = 0;
    int got = 0;
    while (got < numBits) {
        const int missing = numBits - got;
        if (readBit == 0) {
            if (readByte >= readLength) {
                if (readData == buffer) {
                    RefillBuffer();
                } else {
                    // The end of the caller's input: the missing bits are zero.
                    SetReadBitPosition(ReadBitPosition() + missing);
                    return int(value);
                }
            }
            readByte++;
            readTotalBytes++;
        }
        const int get = std::min(8 - readBit, missing);
        // Past the end of the input or of the wrapped file the bits read as zero.
        const uint32_t byte = readByte - 1 < readLength ? readData[readByte - 1] : 0;
        value |= ((byte >> readBit) & ((1u << get) - 1)) << got;
        got += get;
        readBit = (readBit + get) & 7;
    }
    return int(value);
}

void hxCompressor_BitStream::UnreadBits(int numBits) {
    SetReadBitPosition(std::max<int64_t>(ReadBitPosition() - std::max(numBits, 0), 0));
}

int hxCompressor_BitStream::CompareBits(const uint8_t* src1, int bitOffset1, const uint8_t* src2, int bitOffset2,
                                        int maxBits) {
    int i = 0;
    if ((bitOffset1 & 7) == (bitOffset2 & 7) && maxBits > 16) {
        // Bits up to the next byte boundary, then whole words and bytes, then the tail.
        for (; i < maxBits && ((bitOffset1 + i) & 7) != 0; i++) {
            const int b1 = (src1[(bitOffset1 + i) >> 3] >> ((bitOffset1 + i) & 7)) & 1;
            const int b2 = (src2[(bitOffset2 + i) >> 3] >> ((bitOffset2 + i) & 7)) & 1;
            if (b1 != b2) return i;
        }
        const uint8_t* p1 = src1 + ((bitOffset1 + i) >> 3);
        const uint8_t* p2 = src2 + ((bitOffset2 + i) >> 3);
        while (maxBits - i >= 32) {
            uint32_t a, b;
            std::memcpy(&a, p1, 4);
            std::memcpy(&b, p2, 4);
            if (a != b) break;
            p1 += 4;
            p2 += 4;
            i += 32;
        }
        while (maxBits - i >= 8) {
            if (*p1 != *p2) {
                return i + std::countr_zero(unsigned(*p1 ^ *p2));
            }
            p1++;
            p2++;
            i += 8;
        }
    }
    for (; i < maxBits; i++) {
        const int b1 = (src1[(bitOffset1 + i) >> 3] >> ((bitOffset1 + i) & 7)) & 1;
        const int b2 = (src2[(bitOffset2 + i) >> 3] >> ((bitOffset2 + i) & 7)) & 1;
        if (b1 != b2) break;
    }
    return i;
}

void hxCompressor_BitStream::FinishCompress() {
    if (!compress) return;
    if (writeByte > 0 && WriteSideIsBuffer() && file) file->Write(buffer, writeByte);
    writeLength = writeByte = writeBit = 0;
}

// In floating point: the byte counts times 100 overflow an int past 21 MB.
float hxCompressor_BitStream::GetCompressionRatio() const {
    const double in = compress ? readTotalBytes : writeTotalBytes;
    const double out = compress ? writeTotalBytes : readTotalBytes;
    return float((in - out) * 100.0 / in);
}

// ---------------------------------------------------------------------------------------------
// Zero runs: a non-zero word stands for itself; the zero word is followed by the number of
// further zero words, so a run of n zeros costs two words for n up to 2^wordLength.

namespace {

// 64 bits from byte index on; the caller keeps index + 8 inside the data.
inline uint64_t Load64(const uint8_t* data, int64_t index) {
    uint64_t v;
    std::memcpy(&v, data + index, 8);
    return v;
}

// Bits collected least significant first and stored four bytes at a time.
struct BitSink {
    uint8_t* out;
    int64_t index;   // byte the collected bits start at
    uint64_t bits;
    int count;

    BitSink(uint8_t* data, int64_t position) : out(data), index(position >> 3), count(int(position & 7)) {
        bits = count != 0 ? out[index] & ((1u << count) - 1) : 0;
    }
    int64_t Position() const { return index * 8 + count; }
    void Put(uint64_t value, int n) {
        bits |= value << count;
        count += n;
        if (count >= 32) {
            const uint32_t word = uint32_t(bits);
            std::memcpy(out + index, &word, 4);
            index += 4;
            bits >>= 32;
            count -= 32;
        }
    }
    // Stores what is left; returns the bit position after the last bit.
    int64_t Flush() {
        const int64_t end = Position();
        for (int i = 0; i < (count + 7) / 8; i++) out[index + i] = uint8_t(bits >> (8 * i));
        return end;
    }
};

// A read cursor holding at least 32 bits ahead in a register.
struct BitWindow {
    const uint8_t* data;
    int64_t pos;
    uint64_t bits;
    int avail;

    BitWindow(const uint8_t* d, int64_t position) : data(d), pos(position) { Load(); }
    void Load() {
        bits = Load64(data, pos >> 3) >> (pos & 7);
        avail = 64 - int(pos & 7);
    }
    void Skip(int n) {
        bits >>= n;
        avail -= n;
        pos += n;
        if (avail < 32) Load();
    }
};

// Loads stay inside the data while the read position is below this many bytes before its end: a
// token moves the position at most 24 bits past the loop's end, and a load takes 8 bytes.
constexpr int64_t WINDOW_MARGIN = 16;

// Encodes words of W bits from bit 0 while the read position is below end; returns the read
// position reached, which is always a token boundary.
template <int W>
int64_t ZeroRunEncode(const uint8_t* in, int64_t end, BitSink& sink) {
    constexpr uint64_t mask = (uint64_t(1) << W) - 1;
    constexpr int64_t maxRun = int64_t(1) << W;
    BitWindow window(in, 0);
    while (window.pos < end) {
        const uint64_t word = window.bits & mask;
        if (word != 0) {
            sink.Put(word, W);
            window.Skip(W);
            continue;
        }
        // The window holds at least 32 bits, more than a capped run.
        const int64_t zeroBits = window.bits == 0 ? 64 : std::countr_zero(window.bits);
        const int64_t n = std::min(zeroBits / W, maxRun);
        sink.Put(uint64_t(n - 1) << W, 2 * W);
        window.Skip(int(n * W));
    }
    return window.pos;
}

// Decodes tokens from bit position pos while it is below inEnd and the output below outEnd
// (each far enough from its end for a whole token); returns the read position reached.
template <int W>
int64_t ZeroRunDecode(const uint8_t* in, int64_t pos, int64_t inEnd, BitSink& sink, int64_t outEnd) {
    constexpr uint64_t mask = (uint64_t(1) << W) - 1;
    BitWindow window(in, pos);
    while (window.pos < inEnd && sink.Position() < outEnd) {
        const uint64_t word = window.bits & mask;
        if (word != 0) {
            sink.Put(word, W);
            window.Skip(W);
            continue;
        }
        sink.Put(0, int((((window.bits >> W) & mask) + 1) * W));
        window.Skip(2 * W);
    }
    return window.pos;
}

template <typename... Args>
int64_t EncodeWords(int w, Args&&... args) {
    switch (w) {
        case 1: return ZeroRunEncode<1>(args...);
        case 2: return ZeroRunEncode<2>(args...);
        default: return ZeroRunEncode<3>(args...);
    }
}

template <typename... Args>
int64_t DecodeWords(int w, Args&&... args) {
    switch (w) {
        case 1: return ZeroRunDecode<1>(args...);
        case 2: return ZeroRunDecode<2>(args...);
        default: return ZeroRunDecode<3>(args...);
    }
}

// Word lengths up to this one go through the register coders above: a capped run, 2^W words of
// W bits, fits in one store of 32 bits.
constexpr int FAST_MAX_WORD_LENGTH = 3;

}  // namespace

int hxCompressor_RunLength_ZeroBased::Write(const void* inData, int inLength) {
    if (!compress || inLength <= 0) return 0;
    InitCompress(inData, inLength);
    const int64_t endBits = int64_t(readLength) * 8;
    const int64_t maxRun = int64_t(1) << wordLength;

    // Every token needs at most twice the input's words: room for all of them in the buffer
    // means no flush to the wrapped file on the way.
    // The coders below work through ReadBits and WriteBits near the ends of their buffers and
    // through the register coders in between, with the same results.
    if (wordLength <= FAST_MAX_WORD_LENGTH && WriteSideIsBuffer() && readLength > WINDOW_MARGIN &&
        WriteBitPosition() / 8 + 2 * int64_t(inLength) + 16 <= writeLength) {
        const int64_t startByte = writeByte;
        BitSink sink(writeData, WriteBitPosition());
        const int64_t pos = EncodeWords(wordLength, readData, (int64_t(readLength) - WINDOW_MARGIN) * 8, sink);
        const int64_t end = sink.Flush();
        writeByte = int((end + 7) >> 3);
        writeBit = int(end & 7);
        writeTotalBytes += int(writeByte - startByte);
        SetReadBitPosition(pos);
    }

    do {
        const int word = ReadBits(wordLength);
        if (word != 0) {
            WriteBits(word, wordLength);
            continue;
        }
        int64_t n = 0;
        while (n < maxRun) {
            if (ReadBitPosition() >= endBits) {
                // Only zero words lie ahead: take the rest of the run at once.
                SetReadBitPosition(ReadBitPosition() + (maxRun - n) * wordLength);
                n = maxRun;
                break;
            }
            n++;
            if (ReadBits(wordLength) != 0) break;
        }
        WriteBits(0, wordLength);
        WriteBits(int(n - 1), wordLength);
        UnreadBits(wordLength);
    } while (readByte <= readLength);
    return inLength;
}

int hxCompressor_RunLength_ZeroBased::Read(void* outData, int outLength) {
    if (compress || outLength <= 0) return 0;
    InitDecompress(outData, outLength);

    const int64_t inEnd = (int64_t(readLength) - WINDOW_MARGIN) * 8;
    if (wordLength <= FAST_MAX_WORD_LENGTH && readData == buffer && ReadBitPosition() < inEnd && writeLength > 16) {
        const int64_t startByte = writeByte;
        BitSink sink(writeData, WriteBitPosition());
        // A token is read whole from the window, and a whole run fits with a store of room to spare.
        const int64_t outEnd = (int64_t(writeLength) - 8) * 8 - (wordLength << wordLength);
        const int64_t pos = DecodeWords(wordLength, readData, ReadBitPosition(), inEnd, sink, outEnd);
        const int64_t end = sink.Flush();
        writeByte = int((end + 7) >> 3);
        writeBit = int(end & 7);
        writeTotalBytes += int(writeByte - startByte);
        SetReadBitPosition(pos);
    }

    do {
        const int word = ReadBits(wordLength);
        if (word != 0) {
            WriteBits(word, wordLength);
            continue;
        }
        const int count = ReadBits(wordLength) + 1;
        for (int i = 0; i < count; i++) {
            if (writeByte > writeLength) {
                DropWriteBits((count - i) * wordLength);
                break;
            }
            WriteBits(0, wordLength);
        }
    } while (writeByte <= writeLength);
    return writeByte;
}
