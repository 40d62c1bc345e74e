// hxBlockPool: fixed-size records handed out from chunks of N, recycled through a free list, so
// that many small records of one kind never reach the heap one by one.
#pragma once

#include <cstddef>
#include <new>

template <typename T, int N>
class hxBlockPool {
public:
    hxBlockPool() = default;
    ~hxBlockPool() { ReleaseAll(); }
    hxBlockPool(const hxBlockPool&) = delete;
    hxBlockPool& operator=(const hxBlockPool&) = delete;

    // A record with unspecified contents; the last element of a new chunk goes out first.
    T* Alloc() {
        if (free == nullptr) {
            Chunk* chunk = static_cast<Chunk*>(::operator new(sizeof(Chunk)));
            chunk->next = chunks;
            chunks = chunk;
            for (int i = 0; i < N; i++) {
                chunk->elements[i].next = free;
                free = &chunk->elements[i];
            }
            total += N;
        }
        active++;
        Element* element = free;
        free = element->next;
        element->next = nullptr;
        return reinterpret_cast<T*>(element->data);
    }
    void Free(T* record) {
        if (record == nullptr) return;
        Element* element = reinterpret_cast<Element*>(reinterpret_cast<unsigned char*>(record) - offsetof(Element, data));
        element->next = free;
        free = element;
        active--;
    }
    // Every chunk goes back to the heap; records handed out become invalid.
    void ReleaseAll() {
        while (chunks != nullptr) {
            Chunk* next = chunks->next;
            ::operator delete(chunks);
            chunks = next;
        }
        free = nullptr;
        total = 0;
        active = 0;
    }
    int GetTotalCount() const { return total; }
    int GetAllocCount() const { return active; }

private:
    // One link word in front of the record.
    struct Element {
        Element* next;
        alignas(T) unsigned char data[sizeof(T)];
    };
    struct Chunk {
        Element elements[N];
        Chunk* next;
    };
    Chunk* chunks = nullptr;
    Element* free = nullptr;
    int total = 0;
    int active = 0;
};
