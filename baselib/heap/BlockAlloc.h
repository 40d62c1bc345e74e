// hxBlockAlloc: hands out elements of type T from blocks of blockSize elements. It holds no block
// until the first allocation, takes a whole block whenever its free list runs dry and gives the
// blocks back only in Shutdown (or its destructor), so a static allocator allocates nothing at
// load and frees nothing it never took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

template <class T, int blockSize>
class hxBlockAlloc {
public:
    static_assert(blockSize > 0);

    hxBlockAlloc() = default;
    hxBlockAlloc(const hxBlockAlloc&) = delete;
    hxBlockAlloc& operator=(const hxBlockAlloc&) = delete;
    ~hxBlockAlloc() { Shutdown(); }

    // A value-initialised element.
    T* Alloc() {
        if (free == nullptr) {
            Block* block = new Block;
            block->next = blocks;
            blocks = block;
            for (int i = blockSize - 1; i >= 0; i--) {
                block->elements[i].next = free;
                free = &block->elements[i];
            }
            total += blockSize;
        }
        Element* element = free;
        free = element->next;
        active++;
        return new (element->storage) T();
    }

    void Free(T* t) {
        if (t == nullptr) return;
        t->~T();
        Element* element = reinterpret_cast<Element*>(reinterpret_cast<unsigned char*>(t) - offsetof(Element, storage));
        element->next = free;
        free = element;
        active--;
    }

    // Every block back to the heap; elements still handed out are gone with them.
    void Shutdown() {
        while (blocks != nullptr) {
            Block* block = blocks;
            blocks = block->next;
            delete block;
        }
        blocks = nullptr;
        free = nullptr;
        total = 0;
        active = 0;
    }

    int GetTotalCount() const { return total; }
    int GetAllocCount() const { return active; }
    int GetFreeCount() const { return total - active; }
    int NumBlocks() const {
        int n = 0;
        for (const Block* block = blocks; block != nullptr; block = block->next) n++;
        return n;
    }

private:
    struct Element {
        Element* next;
        alignas(T) unsigned char storage[sizeof(T)];
    };
    struct Block {
        Element elements[blockSize];
        Block* next;
    };

    Block* blocks = nullptr;
    Element* free = nullptr;
    int32_t total = 0;
    int32_t active = 0;
};
