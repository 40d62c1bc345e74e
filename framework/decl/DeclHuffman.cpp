// The declaration-text Huffman code: tree building from the frequency table, the code table,
// and packing and unpacking least significant bit first within each byte.
#include "framework/decl/DeclHuffman.h"

#include <cstring>

// Bytes that never occur in declaration text count 1; the others are shaped like the tabs,
// blanks, lower-case words, quotes, braces and numbers of typical declaration files.
const uint32_t huffmanFrequencies[256] = {
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 495542, 217767, 1, 1, 217767, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    300544, 100, 100146, 500, 20, 200, 100, 800,
    8000, 8000, 3000, 800, 20000, 15000, 55000, 85000,
    60000, 60000, 30000, 30000, 30000, 30000, 30000, 30000,
    30000, 30000, 1500, 1000, 300, 2000, 300, 50,
    20, 10400, 2400, 4400, 6000, 14787, 2800, 3200,
    3800, 8800, 160, 1200, 6800, 5200, 8000, 8400,
    4800, 240, 8400, 9600, 10000, 4400, 1200, 1400,
    800, 1600, 200, 1500, 300, 1500, 20, 90000,
    10, 260000, 60000, 110000, 150000, 369681, 70000, 80000,
    95000, 220000, 4000, 30000, 170000, 130000, 200000, 210000,
    120000, 6000, 210000, 240000, 250000, 110000, 30000, 35000,
    20000, 40000, 5000, 40000, 100, 40000, 10, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
};

namespace {

struct HuffmanNode {
    int symbol;   // the byte of a leaf, -1 for an inner node
    uint32_t count;
    HuffmanNode* next;
    HuffmanNode* children[2];
};

struct HuffmanCode {
    uint32_t bits[HUFFMAN_MAX_CODE_WORDS];
    int numBits;
};

// 256 leaves and 255 inner nodes, kept in one block.
HuffmanNode nodes[511];
HuffmanNode* root = nullptr;
HuffmanCode codes[256];
int maxCodeLength = 0;
int64_t totalUncompressed = 0;
int64_t totalCompressed = 0;

// Before the first node whose count is not smaller, so the newest of equal counts comes first.
void InsertSorted(HuffmanNode*& list, HuffmanNode* node) {
    HuffmanNode** link = &list;
    while (*link != nullptr && (*link)->count < node->count) link = &(*link)->next;
    node->next = *link;
    *link = node;
}

void AssignCodes(const HuffmanNode* node, HuffmanCode code, int depth) {
    if (node->symbol >= 0) {
        code.numBits = depth;
        codes[node->symbol] = code;
        if (depth > maxCodeLength) maxCodeLength = depth;
        return;
    }
    AssignCodes(node->children[0], code, depth + 1);
    code.bits[depth >> 5] |= 1u << (depth & 31);
    AssignCodes(node->children[1], code, depth + 1);
}

}  // namespace

void HuffmanBuildTree() {
    HuffmanNode* list = nullptr;
    int used = 0;
    for (int i = 0; i < 256; i++) {
        HuffmanNode* leaf = &nodes[used++];
        *leaf = HuffmanNode{i, huffmanFrequencies[i], nullptr, {nullptr, nullptr}};
        InsertSorted(list, leaf);
    }
    for (int i = 0; i < 255; i++) {
        HuffmanNode* first = list;
        HuffmanNode* second = first->next;
        list = second->next;
        HuffmanNode* inner = &nodes[used++];
        *inner = HuffmanNode{-1, first->count + second->count, nullptr, {first, second}};
        InsertSorted(list, inner);
    }
    root = list;
    // The totals count from the start of the manager that built the code.
    totalUncompressed = 0;
    totalCompressed = 0;
    maxCodeLength = 0;
    HuffmanCode empty;
    std::memset(&empty, 0, sizeof(empty));
    AssignCodes(root, empty, 0);
}

void HuffmanFreeTree() { root = nullptr; }

int HuffmanMaxCodeLength() { return maxCodeLength; }

int HuffmanCompressedBound(int length) { return length * ((maxCodeLength + 7) / 8); }

int HuffmanCompress(const uint8_t* data, int length, uint8_t* out, int maxBytes) {
    if (root == nullptr) HuffmanBuildTree();
    // A 64-bit accumulator flushed a byte at a time; a code word adds at most 32 bits.
    uint64_t pending = 0;
    int pendingBits = 0;
    int written = 0;
    auto put = [&](uint32_t value, int numBits) {
        pending |= static_cast<uint64_t>(value) << pendingBits;
        pendingBits += numBits;
        while (pendingBits >= 8) {
            if (written < maxBytes) out[written] = static_cast<uint8_t>(pending);
            written++;
            pending >>= 8;
            pendingBits -= 8;
        }
    };
    for (int i = 0; i < length; i++) {
        const HuffmanCode& code = codes[data[i]];
        int word = 0;
        for (; (word + 1) * 32 <= code.numBits; word++) put(code.bits[word], 32);
        const int rest = code.numBits & 31;
        if (rest != 0) put(code.bits[word] & ((1u << rest) - 1u), rest);
    }
    if (pendingBits > 0) {
        if (written < maxBytes) out[written] = static_cast<uint8_t>(pending);
        written++;
    }
    if (written > maxBytes) written = maxBytes;
    totalUncompressed += length;
    totalCompressed += written;
    return written;
}

int HuffmanDecompress(char* out, int length, const uint8_t* in, int inBytes) {
    if (root == nullptr) HuffmanBuildTree();
    int bit = 0;
    const int totalBits = inBytes * 8;
    for (int i = 0; i < length; i++) {
        const HuffmanNode* node = root;
        while (node->symbol < 0) {
            int b = 0;
            if (bit < totalBits) b = (in[bit >> 3] >> (bit & 7)) & 1;
            bit++;
            node = node->children[b];
        }
        out[i] = static_cast<char>(node->symbol);
    }
    out[length > 0 ? length : 0] = '\0';
    const int consumed = (bit + 7) / 8;
    return consumed < inBytes ? consumed : inBytes;
}

void HuffmanTotals(int64_t& uncompressed, int64_t& compressed) {
    uncompressed = totalUncompressed;
    compressed = totalCompressed;
}
