// hxCompressor: files that compress what is written to them into another file and decompress
// what is read from it. No stream carries a header, a length or an end marker; bits go least
// significant first.
#pragma once

#include "baselib/containers/HashIndex.h"
#include "framework/files/File.h"

#include <cstdint>
#include <cstring>

class hxCompressor : public hxFile_Common {
public:
    // New objects with no file, set to compress; the caller deletes them.
    static hxCompressor* AllocNone();
    static hxCompressor* AllocRunLength_ZeroBased();
    static hxCompressor* AllocHuffman();
    static hxCompressor* AllocLZSS();
    static hxCompressor* AllocLZW();

    const char* GetName() override;
    const char* GetFullPath() override;
    int Length() override;
    uint32_t Timestamp() override;
    int Tell() override;
    void ForceFlush() override;
    void Flush() override;
    // A compressed stream has no positions to go to.
    int Seek(int32_t offset, int origin) override;

    // The wrapped file is not owned; wordLength is the size of the coded words in bits.
    virtual void Init(hxFile* f, bool compress, int wordLength) = 0;
    virtual hxFile* GetFile() = 0;
    // Writes out what is still pending; called once after the last Write.
    virtual void FinishCompress() = 0;
    // Percent of the uncompressed size saved.
    virtual float GetCompressionRatio() const = 0;

protected:
    hxFile* file = nullptr;
    bool compress = true;
};

class hxCompressor_None : public hxCompressor {
public:
    int Read(void* outData, int outLength) override;
    int Write(const void* inData, int inLength) override;

    void Init(hxFile* f, bool compress, int wordLength) override;
    hxFile* GetFile() override { return file; }
    void FinishCompress() override {}
    float GetCompressionRatio() const override { return 0.0f; }
};

// Bit-level reading and writing staged through one fixed buffer. The read side is the caller's
// input when compressing and the buffer when decompressing; the write side the other way round.
class hxCompressor_BitStream : public hxCompressor_None {
public:
    static constexpr int BUFFER_SIZE = 65536;
    // Word sizes the word coders accept; Init clamps to them.
    static constexpr int MIN_WORD_LENGTH = 1;
    static constexpr int MAX_WORD_LENGTH = 16;

    void Init(hxFile* f, bool compress, int wordLength) override;
    void FinishCompress() override;
    float GetCompressionRatio() const override;

    // The number of leading bits (least significant first in each byte) that agree, at most maxBits.
    static int CompareBits(const uint8_t* src1, int bitOffset1, const uint8_t* src2, int bitOffset2,
                           int maxBits);

protected:
    void InitCompress(const void* inData, int inLength);
    void InitDecompress(void* outData, int outLength);
    // 1 to 32 bits of value, from its bit 0 upward.
    void WriteBits(int value, int numBits);
    int ReadBits(int numBits);
    void UnreadBits(int numBits);

    // Bit positions of the cursors within the read and the write side.
    int64_t ReadBitPosition() const;
    int64_t WriteBitPosition() const;
    bool WriteSideIsBuffer() const { return writeData == buffer; }
    // Sets the write side to the buffer unless a stream is already being written.
    void BeginWriteSide();
    // Moves the write counters on without storing: the caller's output is full.
    void DropWriteBits(int numBits);
    void SetReadBitPosition(int64_t position);
    // Copies decoded bytes out of a block, decoding the next one whenever it runs out; fewer than
    // outLength only when decoding gives an empty block.
    template <typename Decode>
    static int ReadBlocks(uint8_t* out, int outLength, const uint8_t* block, const int& blockSize, int& blockIndex,
                          Decode decode) {
        if (blockSize == 0) decode();
        int copied = 0;
        for (;;) {
            const int available = blockSize - blockIndex;
            const int wanted = outLength - copied;
            if (wanted < available) {
                std::memcpy(out + copied, block + blockIndex, size_t(wanted));
                blockIndex += wanted;
                return outLength;
            }
            std::memcpy(out + copied, block + blockIndex, size_t(available));
            copied += available;
            decode();
            if (blockSize == 0) return copied;
            if (copied == outLength) return outLength;
        }
    }

    int wordLength = 8;

    int readTotalBytes = 0;
    int readLength = 0;
    int readByte = 0;
    int readBit = 0;
    const uint8_t* readData = nullptr;
    // The wrapped file had nothing more to give: what is read from here on is filler.
    bool readFileEnded = false;

    int writeTotalBytes = 0;
    int writeLength = 0;
    int writeByte = 0;
    int writeBit = 0;
    uint8_t* writeData = nullptr;

    uint8_t buffer[BUFFER_SIZE];

    // True when the wrapped file has run out; at a byte boundary with the buffer used up it asks
    // the file first.
    bool ReadFileEnded();

private:
    void RefillBuffer();
};

// Runs of zero words become the zero word and the run length minus one.
class hxCompressor_RunLength_ZeroBased : public hxCompressor_BitStream {
public:
    int Read(void* outData, int outLength) override;
    int Write(const void* inData, int inLength) override;
};

// Adaptive Huffman coding of bytes; encoder and decoder grow the same tree as bytes pass.
class hxCompressor_Huffman : public hxCompressor_None {
public:
    static constexpr int NYT = 256;            // the leaf of values not yet transmitted
    static constexpr int INTERNAL_NODE = 257;
    static constexpr int MAX_NODES = 768;      // 257 leaves need at most 513
    static constexpr int SEQ_SIZE = 65536;

    int Read(void* outData, int outLength) override;
    int Write(const void* inData, int inLength) override;

    void Init(hxFile* f, bool compress, int wordLength) override;
    void FinishCompress() override;
    float GetCompressionRatio() const override;

private:
    struct Node {
        Node* left;
        Node* right;
        Node* parent;
        Node* next;   // the weight list: weights never decrease along next
        Node* prev;
        Node** head;  // slot shared by a block of equal weights, holding its leader
        int weight;
        int symbol;
    };

    Node** GetSlot();
    void FreeSlot(Node** slot);
    Node* NewNode();
    void Swap(Node* a, Node* b);
    void SwapList(Node* a, Node* b);
    void Increment(Node* node);
    void AddRef(int ch);
    void PutBit(int bit);
    int GetBit();
    void Send(Node* node, Node* child);
    void Transmit(int ch);
    int Receive();
    void FlushWholeBytes();

    uint8_t seq[SEQ_SIZE];
    int64_t bloc = 0;  // a decoder's bit cursor runs over the whole stream
    int blocMax = 0;
    int64_t blocIn = 0;
    int blocNode = 0;
    int blocPtrs = 0;
    int compressedSize = 0;
    int unCompressedSize = 0;

    Node* tree = nullptr;
    Node* lhead = nullptr;
    Node* loc[NYT + 1];
    Node nodeList[MAX_NODES];
    Node* slotList[MAX_NODES];
    Node** freeSlots[MAX_NODES];
    int numFreeSlots = 0;
};

// LZSS over independent blocks of 65535 bytes: a flag bit, then a literal word or an
// 11-bit distance and a 5-bit length.
class hxCompressor_LZSS : public hxCompressor_BitStream {
public:
    static constexpr int BLOCK_SIZE = 65535;
    static constexpr int HASH_SIZE = 1024;

    int Read(void* outData, int outLength) override;
    int Write(const void* inData, int inLength) override;

    void Init(hxFile* f, bool compress, int wordLength) override;
    void FinishCompress() override;

protected:
    virtual void CompressBlock();
    virtual void DecompressBlock();

private:
    bool FindMatch(int startWord, int startValue, int& wordOffset, int& numWords);
    void AddToHash(int index, int hash);
    int GetWordFromBlock(int wordOffset) const;

    int offsetBits = 11;
    int lengthBits = 5;
    int minMatchWords = 3;

    uint8_t block[BLOCK_SIZE];
    int blockSize = 0;
    int blockIndex = 0;

    int hashTable[HASH_SIZE];
    int hashNext[BLOCK_SIZE * 8];  // one entry per word, for words down to one bit
};

// LZW with 9- to 12-bit codes over bytes; the dictionary restarts when 12 bits run out.
class hxCompressor_LZW : public hxCompressor_BitStream {
public:
    static constexpr int LZW_BLOCK_SIZE = 32767;
    static constexpr int LZW_START_BITS = 9;
    static constexpr int LZW_MAX_BITS = 12;
    static constexpr int LZW_DICT_SIZE = 1 << LZW_MAX_BITS;
    static constexpr int LZW_FIRST_CODE = 1 << (LZW_START_BITS - 1);

    int Read(void* outData, int outLength) override;
    int Write(const void* inData, int inLength) override;

    void Init(hxFile* f, bool compress, int wordLength) override;
    void FinishCompress() override;

private:
    int AddToDict(int w, int k);
    int Lookup(int w, int k) const;
    bool BumpBits();
    int WriteChain(int code);
    void DecompressBlock();

    struct Entry {
        int k;  // the last byte of the string
        int w;  // the code of the string without it, -1 for none
    };
    Entry dictionary[LZW_DICT_SIZE];
    hxHashIndex hashIndex{1024, 1024};

    int nextCode = LZW_FIRST_CODE;
    int codeBits = LZW_START_BITS;

    uint8_t block[LZW_BLOCK_SIZE + 1];
    int blockSize = 0;
    int blockIndex = 0;

    int w = -1;
    int oldCode = -1;
};
