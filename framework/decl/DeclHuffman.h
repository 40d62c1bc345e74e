// The static Huffman code that keeps declaration texts small in memory: built once from a fixed
// table of byte frequencies, so the packed form is the same on every run and never leaves memory.
#pragma once

#include <cstdint>

constexpr int HUFFMAN_MAX_CODE_WORDS = 8;   // codes of up to 256 bits

extern const uint32_t huffmanFrequencies[256];

void HuffmanBuildTree();
void HuffmanFreeTree();
// Longest code in bits; a text of n bytes packs into at most n * ((longest + 7) / 8) bytes.
int HuffmanMaxCodeLength();
int HuffmanCompressedBound(int length);
// Bytes written to out; maxBytes must be at least HuffmanCompressedBound(length).
int HuffmanCompress(const uint8_t* data, int length, uint8_t* out, int maxBytes);
// Writes exactly length bytes and a terminating zero into out (length + 1 bytes); returns the
// bytes of in consumed. Bits missing at the end of in decode as zero bytes.
int HuffmanDecompress(char* out, int length, const uint8_t* in, int inBytes);
// Running totals since start: bytes given to HuffmanCompress and bytes it produced.
void HuffmanTotals(int64_t& uncompressed, int64_t& compressed);
