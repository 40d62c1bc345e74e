// Adaptive Huffman coding of bytes: encoder and decoder update the same tree after every byte,
// so no table is stored; a byte seen for the first time follows the not-yet-transmitted code raw.
#include "framework/Compressor.h"

#include "baselib/Lib.h"
#include "framework/Common.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

void hxCompressor_Huffman::Init(hxFile* f, bool doCompress, int wordLength) {
    hxCompressor_None::Init(f, doCompress, wordLength);
    bloc = blocMax = blocIn = 0;
    blocNode = blocPtrs = 0;
    compressedSize = unCompressedSize = 0;
    numFreeSlots = 0;
    std::memset(seq, 0, sizeof(seq));
    std::memset(loc, 0, sizeof(loc));
    std::memset(nodeList, 0, sizeof(nodeList));
    std::memset(slotList, 0, sizeof(slotList));
    std::memset(freeSlots, 0, sizeof(freeSlots));

    tree = lhead = loc[NYT] = NewNode();
    lhead->symbol = NYT;
    lhead->weight = 0;
}

// The pools hold more than 257 leaves can use; running out means the tree is broken.
hxCompressor_Huffman::Node* hxCompressor_Huffman::NewNode() {
    if (blocNode >= MAX_NODES) hxLib::commonService->FatalError("hxCompressor_Huffman: out of nodes");
    return &nodeList[blocNode++];
}

hxCompressor_Huffman::Node** hxCompressor_Huffman::GetSlot() {
    if (numFreeSlots > 0) return freeSlots[--numFreeSlots];
    if (blocPtrs >= MAX_NODES) hxLib::commonService->FatalError("hxCompressor_Huffman: out of slots");
    return &slotList[blocPtrs++];
}

void hxCompressor_Huffman::FreeSlot(Node** slot) {
    *slot = nullptr;
    freeSlots[numFreeSlots++] = slot;
}

// Exchanges the places of two nodes in the tree; their subtrees go with them.
void hxCompressor_Huffman::Swap(Node* a, Node* b) {
    Node* parentA = a->parent;
    Node* parentB = b->parent;
    if (parentA) {
        if (parentA->left == a) parentA->left = b;
        else parentA->right = b;
    } else {
        tree = b;
    }
    if (parentB) {
        if (parentB->left == b) parentB->left = a;
        else parentB->right = a;
    } else {
        tree = a;
    }
    a->parent = parentB;
    b->parent = parentA;
}

// Exchanges the places of two nodes in the weight list, neighbours or not.
void hxCompressor_Huffman::SwapList(Node* a, Node* b) {
    std::swap(a->next, b->next);
    std::swap(a->prev, b->prev);
    if (a->next == a) a->next = b;
    if (b->next == b) b->next = a;
    if (a->prev == a) a->prev = b;
    if (b->prev == b) b->prev = a;
    if (a->next) a->next->prev = a;
    if (b->next) b->next->prev = b;
    if (a->prev) a->prev->next = a;
    if (b->prev) b->prev->next = b;
}

// One more occurrence below node: it moves to the end of its block before its weight grows,
// which keeps weights non-decreasing along the list, then its parent follows.
void hxCompressor_Huffman::Increment(Node* node) {
    if (!node) return;
    if (node->next && node->next->weight == node->weight) {
        Node* leader = *node->head;
        if (leader != node->parent) Swap(leader, node);
        SwapList(leader, node);
    }
    if (node->prev && node->prev->weight == node->weight) {
        *node->head = node->prev;
    } else {
        FreeSlot(node->head);
    }
    node->weight++;
    if (node->next && node->next->weight == node->weight) {
        node->head = node->next->head;
    } else {
        node->head = GetSlot();
        *node->head = node;
    }
    if (node->parent) {
        Increment(node->parent);
        if (node->prev == node->parent) {
            SwapList(node, node->parent);
            if (*node->head == node) *node->head = node->parent;
        }
    }
}

void hxCompressor_Huffman::AddRef(int ch) {
    if (loc[ch]) {
        Increment(loc[ch]);
        return;
    }
    Node* leaf = NewNode();
    Node* internal = NewNode();

    internal->symbol = INTERNAL_NODE;
    internal->weight = 1;
    internal->next = lhead->next;
    if (lhead->next) {
        lhead->next->prev = internal;
        if (lhead->next->weight == 1) {
            internal->head = lhead->next->head;
        } else {
            internal->head = GetSlot();
            *internal->head = internal;
        }
    } else {
        internal->head = GetSlot();
        *internal->head = internal;
    }
    lhead->next = internal;
    internal->prev = lhead;

    leaf->symbol = ch;
    leaf->weight = 1;
    leaf->next = lhead->next;
    lhead->next->prev = leaf;
    lhead->next = leaf;
    leaf->prev = lhead;
    leaf->left = leaf->right = nullptr;
    leaf->head = internal->head;

    if (lhead->parent) {
        if (lhead->parent->left == lhead) lhead->parent->left = internal;
        else lhead->parent->right = internal;
    } else {
        tree = internal;
    }
    internal->right = leaf;
    internal->left = lhead;
    internal->parent = lhead->parent;
    lhead->parent = internal;
    leaf->parent = internal;

    loc[ch] = leaf;
    Increment(internal->parent);
}

void hxCompressor_Huffman::PutBit(int bit) {
    if ((bloc & 7) == 0) seq[bloc >> 3] = 0;
    seq[bloc >> 3] |= uint8_t(bit << (bloc & 7));
    bloc++;
}

// The code of a node is sent from the root down.
void hxCompressor_Huffman::Send(Node* node, Node* child) {
    if (node->parent) Send(node->parent, node);
    if (child) PutBit(node->right == child ? 1 : 0);
}

void hxCompressor_Huffman::Transmit(int ch) {
    if (loc[ch]) {
        if (loc[ch]->parent) Send(loc[ch]->parent, loc[ch]);
        return;
    }
    Transmit(NYT);
    for (int i = 7; i >= 0; i--) PutBit((ch >> i) & 1);
}

// Whole bytes go to the file once more than half the buffer is used, so that the longest
// code always fits after them.
void hxCompressor_Huffman::FlushWholeBytes() {
    const int bytes = int(bloc >> 3);
    if (bytes <= SEQ_SIZE / 2) return;
    if (file) file->Write(seq, bytes);
    compressedSize += bytes;
    seq[0] = seq[bytes];
    bloc &= 7;
}

int hxCompressor_Huffman::Write(const void* inData, int inLength) {
    if (!compress || inLength <= 0) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(inData);
    for (int i = 0; i < inLength; i++) {
        Transmit(in[i]);
        AddRef(in[i]);
        FlushWholeBytes();
    }
    unCompressedSize += inLength;
    return inLength;
}

// A second call has nothing left to write.
void hxCompressor_Huffman::FinishCompress() {
    if (!compress) return;
    const int bytes = int((bloc + 7) >> 3);
    if (bytes != 0) {
        if (file) file->Write(seq, bytes);
        compressedSize += bytes;
    }
    bloc = 0;
}

// seq holds the file's bytes as a ring of 65536; bits past the last byte read are zero.
int hxCompressor_Huffman::GetBit() {
    if (bloc / (SEQ_SIZE * 8) != blocIn) {
        const int got = file ? file->Read(seq, SEQ_SIZE) : 0;
        blocMax += got > 0 ? got : 0;
        blocIn++;
    }
    const int bit = (bloc >> 3) < blocMax ? (seq[(bloc >> 3) & (SEQ_SIZE - 1)] >> (bloc & 7)) & 1 : 0;
    bloc++;
    return bit;
}

int hxCompressor_Huffman::Receive() {
    Node* node = tree;
    while (node && node->symbol == INTERNAL_NODE) node = GetBit() ? node->right : node->left;
    return node ? node->symbol : 0;
}

int hxCompressor_Huffman::Read(void* outData, int outLength) {
    if (compress || outLength < 1) return 0;
    uint8_t* out = static_cast<uint8_t*>(outData);
    if (bloc == 0) {
        const int got = file ? file->Read(seq, SEQ_SIZE) : 0;
        blocMax = got > 0 ? got : 0;
        blocIn = 0;
    }
    int count = 0;
    for (; count < outLength; count++) {
        if (blocMax < bloc / 8) break;
        int ch = Receive();
        if (ch == NYT) {
            ch = 0;
            for (int i = 0; i < 8; i++) ch = (ch << 1) | GetBit();
        }
        out[count] = uint8_t(ch);
        AddRef(ch);
    }
    unCompressedSize += count;
    compressedSize = int(std::min<int64_t>(bloc / 8, INT32_MAX));
    return count;
}

float hxCompressor_Huffman::GetCompressionRatio() const {
    return float((double(unCompressedSize) - double(compressedSize)) * 100.0 / double(unCompressedSize));
}
