// wzIndexBuffer: the 16- or 32-bit triangle indexes of a render mesh, in system memory, a GL
// element-array buffer or both, with locking, base-offset copy-ins, resizing and its text block.
#pragma once

#include <cstddef>
#include <cstdint>

class hxFile;
class hxLexer;

class wzIndexBuffer {
public:
    // Storage flags.
    static constexpr uint32_t SystemMemory = 0x1;
    static constexpr uint32_t VideoMemory = 0x2;
    static constexpr uint32_t Bits16 = 0x4;
    static constexpr uint32_t Dynamic = 0x8;
    // Lock flags.
    static constexpr uint32_t LockRead = 0x1;
    static constexpr uint32_t LockWrite = 0x2;
    static constexpr uint32_t LockDiscard = 0x4;

    wzIndexBuffer() = default;
    ~wzIndexBuffer() { Release(); }
    wzIndexBuffer(const wzIndexBuffer&) = delete;
    wzIndexBuffer& operator=(const wzIndexBuffer&) = delete;

    void Init(int32_t count, uint32_t storageFlags);
    void CreateStorage();
    void Release();
    void Resize(int32_t newCount);

    // count 0 locks to the end; the pointer is at the first locked index.
    bool Lock(int32_t first, int32_t count, uint32_t lock, void** out);
    void Unlock();

    void CopyIndexes(int32_t first, int32_t count, const int32_t* source, int32_t base);
    void CopyRemappedIndexes(int32_t first, int32_t count, const int32_t* table, const int32_t* list, int32_t base);

    // Reads the block after its "IndexBuffer" keyword from a text or token-file lexer; false
    // after a lexer error.
    template <class Lexer> bool Parse(Lexer& lexer);
    void Write(hxFile* file, const char* indent);

    size_t IndexSize() const { return (flags & Bits16) != 0 ? 2 : 4; }
    bool IsEmpty() const { return flags == 0; }
    // The index at i of the system copy (0 without one or outside the buffer).
    uint32_t GetIndex(int32_t i) const;

    uint32_t flags = 0;
    uint32_t lockFlags = 0;
    int32_t indexCount = 0;
    uint32_t glBuffer = 0;
    int32_t lockOffset = 0;
    int32_t lockCount = 0;
    void* lockPointer = nullptr;
    void* systemIndexes = nullptr;
    int32_t usedCount = 0;

private:
    void StoreIndex(void* at, int32_t i, uint32_t value) const;
};
