// Helpers shared by the parser's sources: its memory tag and token-list plumbing.
#pragma once

#include "baselib/Lib.h"
#include "baselib/heap/Heap.h"
#include "baselib/text/Parser.h"

#include "framework/Common.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace hxParserLocal {

constexpr int kMemoryTag = 4; // the parser's tag for the library's memory functions

inline void* Alloc(int size) { return MemoryAlloc(size, kMemoryTag); }
inline void* ClearedAlloc(int size) { return MemoryClearedAlloc(size, kMemoryTag); }
inline void Free(void* block) { MemoryFree(block); }

inline bool IsPunct(const hxToken& t, const char* text) {
    return t.type == TOKEN_PUNCTUATION && std::strcmp(t.Text(), text) == 0;
}
inline bool TextIs(const hxToken& t, const char* text) { return std::strcmp(t.Text(), text) == 0; }

// Narrows a double to single precision and back; out-of-range magnitudes go to infinity
// (or the largest float) as the hardware rounds them, without an undefined conversion.
inline double RoundToSingle(double d) {
    constexpr double kOverflow = 0x1.ffffffp127; // FLT_MAX plus half an ulp rounds up to infinity
    double a = std::fabs(d);
    if (a > FLT_MAX && a < INFINITY) {
        return std::copysign(a >= kOverflow ? static_cast<double>(INFINITY) : FLT_MAX, d);
    }
    return static_cast<double>(static_cast<float>(d));
}
inline float ToSingle(double d) { return static_cast<float>(RoundToSingle(d)); }

inline void FreeTokens(hxToken* list) {
    while (list) {
        hxToken* t = list;
        list = t->next;
        delete t;
    }
}

// Owns a token list until it is released, so that an error report that throws leaks nothing.
struct TokenList {
    hxToken* head = nullptr;
    hxToken* tail = nullptr;
    TokenList() = default;
    TokenList(const TokenList&) = delete;
    TokenList& operator=(const TokenList&) = delete;
    ~TokenList() { FreeTokens(head); }
    void Append(hxToken* t) {
        t->next = nullptr;
        if (tail) {
            tail->next = t;
        } else {
            head = t;
        }
        tail = t;
    }
    hxToken* Release() {
        hxToken* h = head;
        head = tail = nullptr;
        return h;
    }
};

// Appends to a text built token by token, in time linear in its length.
inline void AppendAmortized(hxStr& out, const hxStr& part) {
    out.ReserveToAppend(part.Length());
    out.AppendString(part);
}
inline void AppendAmortized(hxStr& out, char c) {
    out.ReserveToAppend(1);
    out.AppendChar(c);
}

// The size of a token list being built or held: its tokens and the bytes of their text.
struct ListSize {
    int tokens = 0;
    int64_t bytes = 0;
    void Add(const hxToken& t) {
        tokens++;
        bytes += t.Length();
    }
    bool Within(int maxTokens, int64_t maxBytes) const { return tokens <= maxTokens && bytes <= maxBytes; }
};

// Expansion depth kept in a token's flags while it travels through the token stack.
constexpr uint32_t kDepthShift = 8;
constexpr uint32_t kDepthMask = 0xFFFFu << kDepthShift;
inline int DepthOf(const hxToken& t) { return static_cast<int>((t.flags & kDepthMask) >> kDepthShift); }
inline void SetDepth(hxToken& t, int depth) {
    t.flags = (t.flags & ~kDepthMask) | ((static_cast<uint32_t>(depth) << kDepthShift) & kDepthMask);
}

} // namespace hxParserLocal
