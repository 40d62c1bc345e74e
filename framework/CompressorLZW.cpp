// LZW over bytes with codes of 9 to 12 bits: one dictionary for the whole stream, started over
// each time 12-bit codes run out.
#include "framework/Compressor.h"

#include <algorithm>
#include <cstring>

void hxCompressor_LZW::Init(hxFile* f, bool doCompress, int length) {
    hxCompressor_BitStream::Init(f, doCompress, length);
    for (int i = 0; i < LZW_DICT_SIZE; i++) {
        dictionary[i].k = i < LZW_FIRST_CODE ? i : 0;
        dictionary[i].w = -1;
    }
    hashIndex.Clear();
    nextCode = LZW_FIRST_CODE;
    codeBits = LZW_START_BITS;
    blockSize = 0;
    blockIndex = 0;
    w = -1;
    oldCode = -1;
}

int hxCompressor_LZW::AddToDict(int prefix, int k) {
    if (nextCode >= LZW_DICT_SIZE) return -1;
    dictionary[nextCode].k = k;
    dictionary[nextCode].w = prefix;
    hashIndex.Add(prefix ^ k, nextCode);
    return nextCode++;
}

int hxCompressor_LZW::Lookup(int prefix, int k) const {
    if (prefix == -1) return k;
    for (int i = hashIndex.First(prefix ^ k); i != -1; i = hashIndex.Next(i)) {
        if (dictionary[i].k == k && dictionary[i].w == prefix) return i;
    }
    return -1;
}

// True when the dictionary started over.
bool hxCompressor_LZW::BumpBits() {
    if (nextCode == (1 << codeBits)) {
        codeBits++;
        if (codeBits > LZW_MAX_BITS) {
            nextCode = LZW_FIRST_CODE;
            codeBits = LZW_START_BITS;
            hashIndex.Clear();
            return true;
        }
    }
    return false;
}

// Writes the string of a code and returns its first byte. The walk is bounded: a damaged
// stream can link entries into a loop.
int hxCompressor_LZW::WriteChain(int code) {
    uint8_t chain[LZW_DICT_SIZE];
    int n = 0;
    do {
        chain[n++] = uint8_t(dictionary[code].k);
        code = dictionary[code].w;
    } while (code >= 0 && n < LZW_DICT_SIZE);
    for (int i = n - 1; i >= 0; i--) WriteBits(chain[i], 8);
    return chain[n - 1];
}

int hxCompressor_LZW::Write(const void* inData, int inLength) {
    if (!compress || inLength <= 0) return 0;
    InitCompress(inData, inLength);
    for (int i = 0; i < inLength; i++) {
        const int k = ReadBits(8);
        const int code = Lookup(w, k);
        if (code >= 0) {
            w = code;
            continue;
        }
        WriteBits(w, codeBits);
        if (!BumpBits()) AddToDict(w, k);
        w = k;
    }
    return inLength;
}

// Even an empty stream ends with one code: w is then -1, all ones.
void hxCompressor_LZW::FinishCompress() {
    if (!compress) return;
    BeginWriteSide();
    WriteBits(w, codeBits);
    hxCompressor_BitStream::FinishCompress();
}

void hxCompressor_LZW::DecompressBlock() {
    InitDecompress(block, LZW_BLOCK_SIZE);
    while (readLength > 0) {
        const int code = ReadBits(codeBits);
        if (readLength == 0) break;  // the wrapped file is used up
        if (oldCode == -1) {
            WriteBits(code, 8);
            oldCode = code;
        } else {
            int first;
            if (code < nextCode) {
                first = WriteChain(code);
            } else {
                // The code being defined: the previous string and its own first byte.
                first = WriteChain(oldCode);
                WriteBits(first, 8);
            }
            AddToDict(oldCode, first);
            oldCode = BumpBits() ? -1 : code;
        }
        // Room stays for the longest string.
        if (writeByte >= LZW_BLOCK_SIZE - LZW_DICT_SIZE) break;
    }
    blockSize = std::min(writeByte, LZW_BLOCK_SIZE);
    blockIndex = 0;
}

int hxCompressor_LZW::Read(void* outData, int outLength) {
    if (compress || outLength < 1) return 0;
    return ReadBlocks(static_cast<uint8_t*>(outData), outLength, block, blockSize, blockIndex,
                      [this] { DecompressBlock(); });
}
