// LZSS over blocks of 65535 bytes: literal words and back references into the same block,
// found through hash chains keyed by a match's first word.
#include "framework/Compressor.h"

#include <algorithm>
#include <cstring>

void hxCompressor_LZSS::Init(hxFile* f, bool doCompress, int length) {
    hxCompressor_BitStream::Init(f, doCompress, length);
    offsetBits = 11;
    lengthBits = 5;
    minMatchWords = (wordLength + 16) / wordLength;
    blockSize = 0;
    blockIndex = 0;
}

void hxCompressor_LZSS::AddToHash(int index, int hash) {
    hashNext[index] = hashTable[hash];
    hashTable[hash] = index;
}

// Bits outside the block read as zero: a damaged distance may point anywhere.
int hxCompressor_LZSS::GetWordFromBlock(int wordOffset) const {
    if (wordOffset < 0) return 0;
    const int64_t start = int64_t(wordOffset) * wordLength;
    constexpr int64_t endBits = int64_t(BLOCK_SIZE) * 8;
    if (start >= endBits) return 0;
    if (wordLength == 8) return block[wordOffset];
    int value = 0;
    const int64_t end = std::min(start + wordLength, endBits);
    for (int64_t bit = start; bit < end; bit++) value |= ((block[bit >> 3] >> (bit & 7)) & 1) << (bit - start);
    return value;
}

bool hxCompressor_LZSS::FindMatch(int startWord, int startValue, int& wordOffset, int& numWords) {
    const int maxMatch = (1 << lengthBits) + minMatchWords - 2;
    int best = minMatchWords - 1;
    const int bottom = std::max(0, startWord - ((1 << offsetBits) - 1));
    const int bitsLeft = blockSize * 8 - startWord * wordLength;
    // Comparing past one word more than the longest match cannot change the choice.
    const int longest = (maxMatch + 1) * wordLength;

    for (int i = hashTable[startValue & (HASH_SIZE - 1)]; i >= bottom; i = hashNext[i]) {
        const int maxBits = std::min({bitsLeft, (startWord - i) * wordLength, longest});
        const int n = CompareBits(block, i * wordLength, block, startWord * wordLength, maxBits);
        if (n > best * wordLength) {
            best = n / wordLength;
            wordOffset = i;
            if (best > maxMatch) {
                best = maxMatch;
                break;
            }
        }
    }
    if (best < minMatchWords) return false;
    numWords = best;
    return true;
}

void hxCompressor_LZSS::CompressBlock() {
    InitCompress(block, blockSize);
    std::fill_n(hashTable, HASH_SIZE, -1);
    // Only the words of this block are ever linked.
    std::fill_n(hashNext, std::min<int64_t>((int64_t(blockSize) * 8 + wordLength - 1) / wordLength, BLOCK_SIZE * 8), -1);

    const int64_t endBits = int64_t(readLength) * 8;
    int startWord = 0;
    // By bit position: a last word that only starts in the last byte still goes out.
    while (ReadBitPosition() < endBits) {
        int word = ReadBits(wordLength);
        int matchWord = 0;
        int matchWords = 0;
        if (FindMatch(startWord, word, matchWord, matchWords)) {
            WriteBits(1, 1);
            WriteBits(startWord - matchWord, offsetBits);
            WriteBits(matchWords - minMatchWords, lengthBits);
            UnreadBits(wordLength);
            for (int j = 0; j < matchWords; j++) {
                word = ReadBits(wordLength);
                AddToHash(startWord, word & (HASH_SIZE - 1));
                startWord++;
            }
        } else {
            WriteBits(0, 1);
            WriteBits(word, wordLength);
            AddToHash(startWord, word & (HASH_SIZE - 1));
            startWord++;
        }
    }
    blockSize = 0;
}

void hxCompressor_LZSS::DecompressBlock() {
    InitDecompress(block, BLOCK_SIZE);
    // The stream has no end marker: the block the data ends in is filled up, but a block begun
    // after the file ran out would be nothing but filler, and a reader asking for a length
    // taken from damaged data would get gigabytes of it.
    if (ReadFileEnded()) {
        blockSize = blockIndex = 0;
        return;
    }
    constexpr int64_t endBits = int64_t(BLOCK_SIZE) * 8;
    int startWord = 0;
    do {
        if (ReadBits(1)) {
            const int distance = ReadBits(offsetBits);
            const int count = ReadBits(lengthBits) + minMatchWords;
            for (int j = 0; j < count; j++) WriteBits(GetWordFromBlock(startWord + j - distance), wordLength);
            startWord += count;
        } else {
            WriteBits(ReadBits(wordLength), wordLength);
            startWord++;
        }
    } while (WriteBitPosition() < endBits);
    blockSize = std::min(writeByte, BLOCK_SIZE);
    blockIndex = 0;
}

int hxCompressor_LZSS::Write(const void* inData, int inLength) {
    if (!compress || inLength <= 0) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(inData);
    int done = 0;
    while (done < inLength) {
        const int n = std::min(inLength - done, BLOCK_SIZE - blockSize);
        std::memcpy(block + blockSize, in + done, size_t(n));
        blockSize += n;
        done += n;
        if (blockSize == BLOCK_SIZE) CompressBlock();
    }
    return inLength;
}

int hxCompressor_LZSS::Read(void* outData, int outLength) {
    if (compress || outLength < 1) return 0;
    return ReadBlocks(static_cast<uint8_t*>(outData), outLength, block, blockSize, blockIndex,
                      [this] { DecompressBlock(); });
}

void hxCompressor_LZSS::FinishCompress() {
    if (!compress) return;
    if (blockSize > 0) CompressBlock();
    hxCompressor_BitStream::FinishCompress();
}
